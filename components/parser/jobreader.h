#pragma once
// The library's own job-file reader: the generated scanner and parser
// compiled once more (jobreader_scanner.cpp, jobreader_parser.cpp) under
// names of their own, hidden inside the library. ProgramJOB::open and the
// read-back of storeFile use this copy only, so a host program that defines
// yyparse, yylex, yylval, yylineno and the rest for a parser of its own
// (which then take the place of the library's exported ones) neither runs
// in place of the library's reader nor has its state written by it. The
// exported yy names (jobparser.h) are a second, complete copy for the hosts
// that use them; the two copies share no state.
//
// Without OVK_JOBREADER_INTERNAL this header declares the hidden copy for
// the library's code that runs it. The two sources that build the copy
// define OVK_JOBREADER_INTERNAL before including it, and then every name of
// the scanner and the parser that is not static is renamed here before the
// generated code declares it: it takes the hidden declaration below (a name
// left out would be defined twice in the library, which the link refuses).
// Not reentrant, like the exported copy: ProgramJOB::mutex_open_jobfile
// serialises its runs.
#include <cstddef>
#include <cstdio>

class ProgramJOB;
class PositionSegment;
class VariantSegment;
struct yy_buffer_state;
union YYSTYPE;

#define OVK_JOBREADER_HIDDEN __attribute__((visibility("hidden")))

// The parser: its entry point (which wraps the generated function), its
// report of a syntax error, its globals, and the result and the sections of
// its parses.
OVK_JOBREADER_HIDDEN int ovk_jobreader_parse(void);
OVK_JOBREADER_HIDDEN int ovk_jobreader_parse_tokens(void);
OVK_JOBREADER_HIDDEN void ovk_jobreader_error(const char* message);
extern OVK_JOBREADER_HIDDEN YYSTYPE ovk_jobreader_lval;
extern OVK_JOBREADER_HIDDEN int ovk_jobreader_char;
extern OVK_JOBREADER_HIDDEN int ovk_jobreader_nerrs;
extern OVK_JOBREADER_HIDDEN ProgramJOB* ovk_jobreader_whole_program;
extern OVK_JOBREADER_HIDDEN PositionSegment* ovk_jobreader_whole_pos;
extern OVK_JOBREADER_HIDDEN VariantSegment* ovk_jobreader_whole_var;

// The scanner and its buffer functions.
OVK_JOBREADER_HIDDEN int ovk_jobreader_lex(void);
extern OVK_JOBREADER_HIDDEN FILE* ovk_jobreader_in;
extern OVK_JOBREADER_HIDDEN FILE* ovk_jobreader_out;
extern OVK_JOBREADER_HIDDEN char* ovk_jobreader_text;
extern OVK_JOBREADER_HIDDEN int ovk_jobreader_leng;
extern OVK_JOBREADER_HIDDEN int ovk_jobreader_lineno;
extern OVK_JOBREADER_HIDDEN int ovk_jobreader_flex_debug;
OVK_JOBREADER_HIDDEN void ovk_jobreader_restart(FILE* file);
OVK_JOBREADER_HIDDEN yy_buffer_state* ovk_jobreader_create_buffer(FILE* file, int size);
OVK_JOBREADER_HIDDEN void ovk_jobreader_switch_to_buffer(yy_buffer_state* buffer);
OVK_JOBREADER_HIDDEN void ovk_jobreader_delete_buffer(yy_buffer_state* buffer);
OVK_JOBREADER_HIDDEN void ovk_jobreader_flush_buffer(yy_buffer_state* buffer);
OVK_JOBREADER_HIDDEN void ovk_jobreader_push_buffer_state(yy_buffer_state* buffer);
OVK_JOBREADER_HIDDEN void ovk_jobreader_pop_buffer_state(void);
OVK_JOBREADER_HIDDEN yy_buffer_state* ovk_jobreader_scan_buffer(char* base, std::size_t size);
OVK_JOBREADER_HIDDEN yy_buffer_state* ovk_jobreader_scan_string(const char* text);
OVK_JOBREADER_HIDDEN yy_buffer_state* ovk_jobreader_scan_bytes(const char* bytes, int length);
OVK_JOBREADER_HIDDEN int ovk_jobreader_lex_destroy(void);
OVK_JOBREADER_HIDDEN int ovk_jobreader_get_lineno(void);
OVK_JOBREADER_HIDDEN void ovk_jobreader_set_lineno(int lineNumber);
OVK_JOBREADER_HIDDEN FILE* ovk_jobreader_get_in(void);
OVK_JOBREADER_HIDDEN void ovk_jobreader_set_in(FILE* file);
OVK_JOBREADER_HIDDEN FILE* ovk_jobreader_get_out(void);
OVK_JOBREADER_HIDDEN void ovk_jobreader_set_out(FILE* file);
OVK_JOBREADER_HIDDEN int ovk_jobreader_get_leng(void);
OVK_JOBREADER_HIDDEN char* ovk_jobreader_get_text(void);
OVK_JOBREADER_HIDDEN int ovk_jobreader_get_debug(void);
OVK_JOBREADER_HIDDEN void ovk_jobreader_set_debug(int flag);
OVK_JOBREADER_HIDDEN void* ovk_jobreader_alloc(std::size_t size);
OVK_JOBREADER_HIDDEN void* ovk_jobreader_realloc(void* block, std::size_t size);
OVK_JOBREADER_HIDDEN void ovk_jobreader_free(void* block);
OVK_JOBREADER_HIDDEN void ovk_jobreader_clear_buffer(void);

// The state of one parse that the scanner, the parser and their caller
// share (parsersupport.h has the exported copy's).
namespace ovk {
OVK_JOBREADER_HIDDEN void jobReaderNoteError(int line);
OVK_JOBREADER_HIDDEN int jobReaderLastErrorLine();
OVK_JOBREADER_HIDDEN void jobReaderSetErrorsQuiet(bool quiet);
OVK_JOBREADER_HIDDEN bool jobReaderErrorsQuiet();
OVK_JOBREADER_HIDDEN void jobReaderNoteScannerFailure();
OVK_JOBREADER_HIDDEN bool jobReaderTakeScannerFailure();
} // namespace ovk

#ifdef OVK_JOBREADER_INTERNAL
#define yyparse ovk_jobreader_parse
#define ovk_parse_job_tokens ovk_jobreader_parse_tokens
#define yyerror ovk_jobreader_error
#define yylval ovk_jobreader_lval
#define yychar ovk_jobreader_char
#define yynerrs ovk_jobreader_nerrs
#define whole_program ovk_jobreader_whole_program
#define whole_pos ovk_jobreader_whole_pos
#define whole_var ovk_jobreader_whole_var
#define yylex ovk_jobreader_lex
#define yyin ovk_jobreader_in
#define yyout ovk_jobreader_out
#define yytext ovk_jobreader_text
#define yyleng ovk_jobreader_leng
#define yylineno ovk_jobreader_lineno
#define yy_flex_debug ovk_jobreader_flex_debug
#define yyrestart ovk_jobreader_restart
#define yy_create_buffer ovk_jobreader_create_buffer
#define yy_switch_to_buffer ovk_jobreader_switch_to_buffer
#define yy_delete_buffer ovk_jobreader_delete_buffer
#define yy_flush_buffer ovk_jobreader_flush_buffer
#define yypush_buffer_state ovk_jobreader_push_buffer_state
#define yypop_buffer_state ovk_jobreader_pop_buffer_state
#define yy_scan_buffer ovk_jobreader_scan_buffer
#define yy_scan_string ovk_jobreader_scan_string
#define yy_scan_bytes ovk_jobreader_scan_bytes
#define yylex_destroy ovk_jobreader_lex_destroy
#define yyget_lineno ovk_jobreader_get_lineno
#define yyset_lineno ovk_jobreader_set_lineno
#define yyget_in ovk_jobreader_get_in
#define yyset_in ovk_jobreader_set_in
#define yyget_out ovk_jobreader_get_out
#define yyset_out ovk_jobreader_set_out
#define yyget_leng ovk_jobreader_get_leng
#define yyget_text ovk_jobreader_get_text
#define yyget_debug ovk_jobreader_get_debug
#define yyset_debug ovk_jobreader_set_debug
#define yyalloc ovk_jobreader_alloc
#define yyrealloc ovk_jobreader_realloc
#define yyfree ovk_jobreader_free
#define clearcurBuff ovk_jobreader_clear_buffer
#define parserNoteError jobReaderNoteError
#define parserLastErrorLine jobReaderLastErrorLine
#define parserSetErrorsQuiet jobReaderSetErrorsQuiet
#define parserErrorsQuiet jobReaderErrorsQuiet
#define parserNoteScannerFailure jobReaderNoteScannerFailure
#define parserTakeScannerFailure jobReaderTakeScannerFailure
#endif
