// Parsing a job file of 100,000 instruction lines, next to the scanner alone
// over the same file: lines per second for both, so the parser's own cost
// (tables, actions, building the job program) shows as their ratio.
//
// The instruction lines are a typical mix: moves to the job's positions
// (with speed, PL, ACC, DEC and time), a condition, a wait, NOP with
// DISABLE and comments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "jobgrammar.hpp"
#include "jobparser.h"
#include "parsersupport.h"
#include "program.h"

namespace {

// The leading NOP, the 99,998 generated lines and END add up to this count, which BM_ParseJobFile
// checks against the job's command count.
const int kInstructionLines = 100000;

const std::string& jobFilePath()
{
    // The file is written on the first call only; later calls find the path set and return it at
    // once.
    static std::string path;
    if (!path.empty())
        return path;
    char name[] = "/tmp/ovk_bench_jobXXXXXX";
    // mkstemp replaces the XXXXXX in `name`, so `path` later holds the created file's real name.
    const int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    FILE* f = fdopen(fd, "w");
    std::fputs("//DIR\n//JOB\n//NAME BENCH\n//POS\n///NPOS 99998,0,0,0,0,0\n///POSTYPE PULSE\n///PULSE\n", f);
    // Positions P0001 to P0100; the moves below pick one as i % 100 + 1, which stays in that
    // range.
    for (int i = 1; i <= 100; ++i) {
        std::fprintf(f, "P%04d = %d.50,-90.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0\n", i, i);
    }
    std::fputs("INTV I001 = 5 \nFLOATV D001 = 2.5000 \nBOOLV B001 = 1 \n//INSTRUCTION\n"
               "///DATE 2022.08.05 14:03:09\nROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\n"
               "PROVERSION = [1.0.5]\n", f);
    std::fputs("NOP\n", f);
    // i runs from 1 to 99,998 and cycles through eight line kinds; for example, i = 4 writes a
    // MOVJ to P0005.
    for (int i = 1; i < kInstructionLines - 1; ++i) {
        switch (i % 8) {
        case 0: std::fputs("NOP\n", f); break;
        case 1: std::fputs("NOP DISABLE\n", f); break;
        case 2: std::fputs("NOP // step\n", f); break;
        case 3: std::fputs("  NOP\r\n", f); break;
        case 4: std::fprintf(f, "MOVJ P%04d VJ = 50 %% PL = 0 ACC = 20 DEC = 20 0\n", i % 100 + 1); break;
        case 5: std::fprintf(f, "MOVL P%04d V = 250.5 mm/s PL = 3 ACC = I001 DEC = 20 0\n", i % 100 + 1); break;
        case 6: std::fputs("IF {(I001 == 1) AND (D001 > 2.5)} OR {(DIN3 == 1)}\n", f); break;
        default: std::fputs("WAIT {(DIN1 == 1)}  T = 2.5\n", f); break;
        }
    }
    std::fputs("END\n", f);
    std::fclose(f);
    path = name;
    // Registered once, since every later call returns before reaching here.
    std::atexit([] { std::remove(jobFilePath().c_str()); });
    return path;
}

void BM_ScanOnly(benchmark::State& state)
{
    const std::string& path = jobFilePath();
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "r");
        yyin = f;
        // The line count is reset so each pass starts from the same state.
        yylineno = 0;
        int tokens = 0;
        // The loop stops at end of input (0 or less) or at the error token.
        for (int t = yylex(); t > 0 && t != TOK_YYerror; t = yylex()) {
            // Tokens that carry scanner-allocated text are freed here; without this, every pass
            // would leak that text.
            if (ovk::parserTokenOwnsText(t))
                std::free(yylval.sval);
            ++tokens;
        }
        std::fclose(f);
        // This releases the scanner's buffer, so the next pass reads its freshly opened file from
        // the start.
        yylex_destroy();
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kInstructionLines) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);

void BM_ParseJobFile(benchmark::State& state)
{
    const std::string& path = jobFilePath();
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "r");
        yyin = f;
        yylineno = 0;
        const int result = yyparse();
        std::fclose(f);
        yylex_destroy();
        // yyparse leaves the built program in whole_program; a failed or short parse stops the
        // benchmark.
        if (result != 0 || !whole_program || whole_program->getCommandCount() != kInstructionLines) {
            state.SkipWithError("the generated job file did not parse");
            break;
        }
        // Freed inside the loop, so each pass's timing includes the release.
        delete whole_program;
        whole_program = nullptr;
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kInstructionLines) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseJobFile)->Unit(benchmark::kMillisecond);

} // namespace
