#pragma once
// A host program's own configuration reader, made with flex and bison under
// their default names (hostconfig.l, hostconfig.y). Its whole_program,
// whole_pos and whole_var are reached through the accessors below: a test
// source that includes the library's program.h sees that header's
// declaration of whole_program instead.
//
// Built with HOSTCFG_PREFIXED, the same reader is made as a shared library
// that is loaded after libovk_host has to be: its scanner and parser under a
// prefix of their own (flex -P hostcfg, the command-line form of %option
// prefix="hostcfg"; bison -Dapi.prefix={hostcfg}), its globals under names
// of its own (hostconfig.y). The generated code then defines hostcfglex,
// hostcfgtext, hostcfgparse, hostcfglval and so on; the names below let the
// reader's own sources and the tests still write the default ones.
#ifdef HOSTCFG_PREFIXED
#define yyparse hostcfgparse
#define yyerror hostcfgerror
#define yylval hostcfglval
#define yychar hostcfgchar
#define yynerrs hostcfgnerrs
#define YYSTYPE HOSTCFGSTYPE
#define yylex hostcfglex
#define yyin hostcfgin
#define yytext hostcfgtext
#define yyleng hostcfgleng
#define yylineno hostcfglineno
#define yy_scan_string hostcfg_scan_string
#define yylex_destroy hostcfglex_destroy
#endif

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
