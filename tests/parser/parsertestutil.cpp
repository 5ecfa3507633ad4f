/*
 * Runs the library's exported job scanner and parser over test texts and files, and offers helpers
 * for comparing saved job files. parseJobText puts the text in a temporary file, and parseJobFile
 * opens a path. Both pass the open FILE to parseOpenFile, which sets yyin, resets yylineno, runs
 * yyparse with both output streams captured, closes the file and tears down the scanner. It takes
 * ownership of whole_program only when the parse succeeded and produced a new job. scanText drives
 * yylex alone over a byte buffer, and blankAfter and withoutDate mask the lines that change from
 * save to save.
 */
#include "parsertestutil.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "jobgrammar.hpp"
#include "jobparser.h"
#include "parsersupport.h"

namespace {

ParseOutcome parseOpenFile(FILE* file)
{
    ParseOutcome outcome;
    // Remembered so that a pointer already in the slot is never adopted. Wrapping it in the
    // outcome's unique_ptr would give it a second owner.
    ProgramJOB* before = whole_program;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    yyin = file;
    yylineno = 0;
    // Result 0 means success, 1 a syntax error, and 2 a scanner input failure, as the driver tests
    // show.
    outcome.result = yyparse();
    if (file)
        std::fclose(file);
    yylex_destroy();
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    // A failed parse or an unchanged slot leaves outcome.job null.
    if (outcome.result == 0 && whole_program != before) {
        outcome.job.reset(whole_program);
    }
    // The test owns the job now; never leave the slot dangling.
    whole_program = nullptr;
    return outcome;
}

} // namespace

ParseOutcome parseJobText(const std::string& text)
{
    // A real FILE lets the scanner read the text exactly as it reads a job file.
    FILE* file = std::tmpfile();
    if (!file) {
        ADD_FAILURE() << "no temporary file";
        return ParseOutcome();
    }
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), file);
    // Writing leaves the position at the end, so without this rewind the scanner would see an
    // empty input.
    std::rewind(file);
    return parseOpenFile(file);
}

ParseOutcome parseJobFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return ParseOutcome();
    }
    return parseOpenFile(file);
}

std::vector<ScannedToken> scanText(const std::string& text)
{
    std::vector<ScannedToken> tokens;
    // Taking an explicit length lets texts with embedded NUL bytes be scanned whole.
    yy_scan_bytes(text.data(), static_cast<int>(text.size()));
    yylineno = 0;
    for (;;) {
        const int token = yylex();
        if (token == 0)
            break;
        ScannedToken t;
        t.token = token;
        // Text tokens carry a malloc'd sval, which is copied and then freed here. A null sval
        // becomes an empty string.
        if (ovk::parserTokenOwnsText(token)) {
            t.text = yylval.sval ? yylval.sval : "";
            std::free(yylval.sval);
        } else if (token == TOK_INTEGER || token == TOK_SPEEDUNIT) {
            t.ival = yylval.ival;
        } else if (token == TOK_NUMBER) {
            t.dval = yylval.dval;
        }
        t.line = yylineno;
        tokens.push_back(t);
    }
    yylex_destroy();
    return tokens;
}

std::vector<Command*> commandsOf(const ProgramJOB& job)
{
    std::vector<Command*> list;
    if (job.getCmdList()) {
        for (Command* c : *job.getCmdList())
            list.push_back(c);
    }
    return list;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string blankAfter(const std::string& text, const std::string& head)
{
    std::string out;
    std::size_t from = 0;
    // For example, text "A\n///DATE x\nB" with head "///DATE " yields "A\n///DATE -\nB". The copy
    // resumes at the newline after the head.
    for (std::size_t at; (at = text.find(head, from)) != std::string::npos;) {
        out.append(text, from, at - from).append(head).append("-");
        from = text.find('\n', at + head.size());
        // A head on a final line with no newline drops the rest of the text, so the result ends in
        // "-".
        if (from == std::string::npos)
            return out;
    }
    return out.append(text, from, std::string::npos);
}

std::string withoutDate(const std::string& text)
{
    return blankAfter(text, "///DATE ");
}
