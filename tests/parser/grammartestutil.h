#pragma once
// Shared by the instruction-grammar tests: one instruction line through the
// parser, and a partial comparison of JSON forms.
#include <string>

#include <json/value.h>

#include "parsertestutil.h"

// Parses `positions` followed by `line` as a job text. On success the
// single instruction of the line is in `command` (null when the line gave
// none or several).
struct LineOutcome {
    ParseOutcome parse;
    Command* command = nullptr;
};
LineOutcome parseLine(const std::string& line, const std::string& positions = std::string());

// Every member that `want` (JSON text) names must be in `got` with the same
// value; numbers compare as doubles, arrays element by element for the
// elements `want` lists. Failures name the path of the member.
void expectJsonSubset(const std::string& want, const Json::Value& got, const std::string& context);

// Compact JSON text (members in a fixed order) for comparisons.
std::string jsonText(const Json::Value& value);
