#pragma once
// The job-file scanner and parser as host programs link to them: the
// library exports these names. ProgramJOB::open and storeFile do not use
// them; they run a copy of the reader of their own (jobreader.h), so a
// host's parse through these names and the library's reads never meet, and
// a host that defines these names for a parser of its own keeps it to
// itself.
//
// Not reentrant: the scanner, the parser and the globals below are
// process-wide. One parse at a time through them.
//
// A parse: set yyin (or make a buffer with yy_scan_bytes / yy_scan_string)
// and yylineno, call yyparse, then yylex_destroy. yyparse returns 0 with the
// new job program in whole_program (the caller owns it), 1 at the first
// syntax error (reported on standard error), 2 when the parser's stacks
// would exceed 10000 entries or the scanner met a fatal condition (a read
// that fails, no memory; reported on standard error). A failed parse leaves
// whole_program as it was and frees everything it built.
#include <cstddef>
#include <cstdio>

class ProgramJOB;
class PositionSegment;
class VariantSegment;

// The job program of the last successful parse (defined with the model).
extern ProgramJOB* whole_program;
// The position and variable segments of the parse under way; null outside
// a parse.
extern PositionSegment* whole_pos;
extern VariantSegment* whole_var;

int yyparse(void);
void yyerror(const char* message);
int yylex(void);

// Scanner globals.
extern FILE* yyin;
extern FILE* yyout;
extern char* yytext;
extern int yyleng;
extern int yylineno;
extern int yynerrs;
extern int yychar;

// Buffer functions of the scanner.
struct yy_buffer_state;
typedef struct yy_buffer_state* YY_BUFFER_STATE;
void yyrestart(FILE* file);
YY_BUFFER_STATE yy_create_buffer(FILE* file, int size);
void yy_switch_to_buffer(YY_BUFFER_STATE buffer);
void yy_delete_buffer(YY_BUFFER_STATE buffer);
void yy_flush_buffer(YY_BUFFER_STATE buffer);
void yypush_buffer_state(YY_BUFFER_STATE buffer);
void yypop_buffer_state(void);
YY_BUFFER_STATE yy_scan_buffer(char* base, std::size_t size);
YY_BUFFER_STATE yy_scan_string(const char* text);
YY_BUFFER_STATE yy_scan_bytes(const char* bytes, int length);
int yylex_destroy(void);
int yyget_lineno(void);
void yyset_lineno(int lineNumber);
FILE* yyget_in(void);
void yyset_in(FILE* file);
FILE* yyget_out(void);
void yyset_out(FILE* file);
int yyget_leng(void);
char* yyget_text(void);
int yyget_debug(void);
void yyset_debug(int flag);

// Empties the scanner's current buffer (the next scan refills it from its
// file); nothing when there is no buffer.
void clearcurBuff(void);
