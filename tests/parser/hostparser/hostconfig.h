#pragma once
// A host program's own configuration reader, made with flex and bison under
// their default names (hostconfig.l, hostconfig.y). Its whole_program,
// whole_pos and whole_var are reached through the accessors below: a test
// source that includes the library's program.h sees that header's
// declaration of whole_program instead.
#include <map>
#include <string>

struct HostConfig {
    std::map<std::string, int> values;
};

// How often the reader's functions ran.
struct HostCalls {
    int parse = 0;
    int lex = 0;
    int error = 0;
    int clearBuffer = 0;
};
extern HostCalls hostCalls;

// The reader's whole_program (the configuration of its last parse, null
// before the first), whole_pos and whole_var.
HostConfig* hostLastConfig();
long hostWholePos();
long hostWholeVar();
