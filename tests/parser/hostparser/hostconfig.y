%{
// The grammar of a host program's own configuration reader ("name = number"
// lines): a bison parser with bison's default names (yyparse, yyerror,
// yylval, yychar, yynerrs), compiled as C++ like the library's. It also
// defines a few more names the library exports, as a host's code may:
// whole_program (here its last configuration), whole_pos, whole_var and
// clearcurBuff.
#include <cstdio>
#include <cstdlib>

#include "hostconfig.h"

#ifdef HOSTCFG_PREFIXED
// Loaded after libovk_host, a global under one of the library's exported
// names would be the library's: the prefixed reader keeps its own apart.
#define whole_program hostcfg_whole_program
#define whole_pos hostcfg_whole_pos
#define whole_var hostcfg_whole_var
#define clearcurBuff hostcfg_clear_buffer
#endif

int yylex(void);
void yyerror(const char* message);
extern int yylineno;

HostCalls hostCalls;
HostConfig* whole_program = nullptr;
long whole_pos = 0x5050;
long whole_var = 0x5151;
void clearcurBuff(void)
{
    ++hostCalls.clearBuffer;
}
%}

%code requires {
struct HostConfig;
}

%union {
    char* name;
    int number;
}

%token <name> NAME
%token <number> NUMBER
%destructor { std::free($$); } <name>

%initial-action {
    ++hostCalls.parse;
    delete whole_program;
    whole_program = new HostConfig;
}

%%

config
    : %empty
    | config NAME '=' NUMBER   { whole_program->values[$2] = $4; std::free($2); }
    ;

%%

void yyerror(const char* message)
{
    ++hostCalls.error;
    std::fprintf(stderr, "host configuration: %s at line %d\n", message, yylineno);
}

HostConfig* hostLastConfig()
{
    return whole_program;
}

long hostWholePos()
{
    return whole_pos;
}

long hostWholeVar()
{
    return whole_var;
}
