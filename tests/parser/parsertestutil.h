#pragma once
// Runs the job-file scanner and parser over a text, as ProgramJOB::open does
// (a file as yyin, yylineno 0, yylex_destroy afterwards), and keeps what the
// parse printed.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "program.h"
#include "../support/scopedtmpfs.h"

struct ParseOutcome {
    int result = -1;
    std::unique_ptr<ProgramJOB> job;   // the parsed job on success
    std::string out;                   // standard output of the parse
    std::string err;                   // standard error of the parse
};

ParseOutcome parseJobText(const std::string& text);
// The same over the file at `path` (which may be anything fopen accepts).
ParseOutcome parseJobFile(const std::string& path);
// The whole file at `path` as bytes (empty when it cannot be read).
std::string readFile(const std::string& path);

// One scanned token: its number and its value (text tokens as text, INTEGER
// and SPEEDUNIT as int, NUMBER as double).
struct ScannedToken {
    int token = 0;
    std::string text;
    int ival = 0;
    double dval = 0.0;
    int line = 0;   // yylineno after the token
};
std::vector<ScannedToken> scanText(const std::string& text);

// `text` with the rest of the line after each `head` ("///DATE ", say)
// replaced by "-": the parts of a job file that differ from save to save.
std::string blankAfter(const std::string& text, const std::string& head);
// The file text with its DATE line's date blanked.
std::string withoutDate(const std::string& text);

// The instructions of a job as a vector.
std::vector<Command*> commandsOf(const ProgramJOB& job);

// A test name for a row of a table of cases: the row's label with every run
// of characters other than letters and digits made one underscore
// ("joint move with PL ACC DEC" gives joint_move_with_PL_ACC_DEC), so that
// the name is readable, the same in every build and every listing, and one
// that a failed case can be re-run by.
inline std::string caseLabel(const std::string& text)
{
    std::string label;
    bool gap = false;
    for (unsigned char c : text) {
        if (!std::isalnum(c)) {
            gap = true;
            continue;
        }
        if (gap && !label.empty())
            label += '_';
        label += static_cast<char>(c);
        gap = false;
    }
    return label.empty() ? "none" : label;
}

// The name generator of a table whose rows carry their label in `name`.
struct RowName {
    template <class Info>
    std::string operator()(const Info& info) const { return caseLabel(info.param.name); }
};
