// libFuzzer target: arbitrary bytes as a job file through the scanner and
// the parser. Besides the sanitizers (no crash, no leak), every run checks
// that the parse ends with 0, 1 or 2, that a failed parse leaves
// whole_program alone and the section pointers cleared, and that a second
// parse of a small good file works after it. A job the reader accepts is
// written, the written text read again and written once more: it must read,
// hold the same kinds of instructions with the same disabled flags and give
// the same text (the writer and the reader agree on everything the reader
// takes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

#include "jobparser.h"
#include "program.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "parser check failed: %s\n", what);
    std::abort();
}

int parseBytes(const char* bytes, int size)
{
    yy_scan_bytes(bytes, size);
    yylineno = 0;
    const int result = yyparse();
    yylex_destroy();
    return result;
}

std::string kinds(const ProgramJOB& job)
{
    std::string out;
    for (const Command* c : *job.getCmdList())
        out += std::to_string(int(c->type)) + (c->logout ? "d," : ",");
    return out;
}

// The job's text, read again, written again: the same text.
void checkWrittenReadsBack(const ProgramJOB& job)
{
    const std::string text = job.fileText("D");
    if (parseBytes(text.data(), static_cast<int>(text.size())) != 0 || !whole_program)
        fail("the written text of an accepted job does not read");
    const std::unique_ptr<ProgramJOB> again(whole_program);
    whole_program = nullptr;
    if (kinds(*again) != kinds(job))
        fail("the written text reads back with other instructions");
    if (again->fileText("D") != text)
        fail("the written text reads back to a job written differently");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The model's setters and the start rule report on standard output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return -1;
    whole_program = nullptr;
    const int result = parseBytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (result != 0 && result != 1 && result != 2)
        fail("result outside 0..2");
    if (whole_pos || whole_var)
        fail("section pointers outlive the parse");
    if (result == 0) {
        if (!whole_program)
            fail("success without a job program");
        const std::unique_ptr<ProgramJOB> job(whole_program);
        whole_program = nullptr;
        checkWrittenReadsBack(*job);
    } else if (whole_program) {
        fail("failed parse set whole_program");
    }

    static const char good[] = "P0001 = 1.0,I001\nINTV I001 = 1\nNOP\nEND\n";
    if (parseBytes(good, static_cast<int>(sizeof good - 1)) != 0 || !whole_program)
        fail("a good file does not parse after this input");
    if (whole_program->getCommandCount() != 2 || !whole_program->getPosition("P0001"))
        fail("a good file parses wrongly after this input");
    delete whole_program;
    whole_program = nullptr;
    return 0;
}
