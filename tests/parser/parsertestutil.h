#pragma once
// Runs the job-file scanner and parser over a text, as ProgramJOB::open does
// (a file as yyin, yylineno 0, yylex_destroy afterwards), and keeps what the
// parse printed.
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
