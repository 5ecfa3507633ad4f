// A host program with a flex/bison parser of its own (a configuration
// reader under flex's and bison's default names, compiled as C++), linked
// against the shared library as a host is: every name of its parser is also
// one the library exports, and the host's definitions take the exported
// names over. The library's job reader must still run its own scanner and
// parser on its own state: storeFile (which reads its text back) and
// ProgramJOB::open work, the host's parser is never called, and its state,
// in the middle of a scan, is as the host left it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "hostconfig.h"
#include "hostconfig.hpp"
#include "hostjob.h"

// The host's flex and bison names (its generated scanner and parser define
// them).
int yylex(void);
extern int yychar;
extern int yynerrs;
extern FILE* yyin;
extern char* yytext;
extern int yyleng;
extern int yylineno;
struct yy_buffer_state;
yy_buffer_state* yy_scan_string(const char* text);
int yylex_destroy(void);

// The host's globals share their names with the library's exported ones, as
// they would in a host built without sanitizers; AddressSanitizer's check
// for one definition per name would stop this program before it starts.
extern "C" const char* __asan_default_options()
{
    return "detect_odr_violation=0";
}

namespace {

// Everything of the host's parser that the library could touch.
struct HostState {
    FILE* in;
    char* text;
    std::string textValue;
    int leng;
    int lineno;
    YYSTYPE lval;
    int chr;
    int nerrs;
    HostConfig* config;
    long pos;
    long var;
    int parseCalls, lexCalls, errorCalls, clearCalls;

    static HostState now()
    {
        return HostState{yyin, yytext, yytext ? std::string(yytext) : std::string(), yyleng, yylineno, yylval,
                         yychar, yynerrs, hostLastConfig(), hostWholePos(), hostWholeVar(), hostCalls.parse,
                         hostCalls.lex, hostCalls.error, hostCalls.clearBuffer};
    }
};

void expectSame(const HostState& a, const HostState& b)
{
    EXPECT_EQ(a.in, b.in);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.textValue, b.textValue);
    EXPECT_EQ(a.leng, b.leng);
    EXPECT_EQ(a.lineno, b.lineno);
    EXPECT_EQ(0, std::memcmp(&a.lval, &b.lval, sizeof a.lval));
    EXPECT_EQ(a.chr, b.chr);
    EXPECT_EQ(a.nerrs, b.nerrs);
    EXPECT_EQ(a.config, b.config);
    EXPECT_EQ(a.pos, b.pos);
    EXPECT_EQ(a.var, b.var);
    EXPECT_EQ(a.parseCalls, b.parseCalls) << "the host's yyparse ran";
    EXPECT_EQ(a.lexCalls, b.lexCalls) << "the host's yylex ran";
    EXPECT_EQ(a.errorCalls, b.errorCalls) << "the host's yyerror ran";
    EXPECT_EQ(a.clearCalls, b.clearCalls) << "the host's clearcurBuff ran";
}

} // namespace

TEST(HostOwnParser, JobsStoreAndOpenBesideTheHostsParserInTheMiddleOfAScan)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();

    // The host reads a configuration file with its parser.
    const std::string configPath = folder + "/host.conf";
    std::ofstream(configPath) << "speed = 20\nlimit = 5\n";
    FILE* config = std::fopen(configPath.c_str(), "r");
    ASSERT_NE(config, nullptr);
    yyin = config;
    ASSERT_EQ(yyparse(), 0);
    ASSERT_NE(hostLastConfig(), nullptr);
    EXPECT_EQ(hostLastConfig()->values["speed"], 20);
    EXPECT_EQ(hostLastConfig()->values["limit"], 5);
    yylex_destroy();
    std::fclose(config);

    // It is in the middle of scanning another text, its input set and its
    // line counted from 100, when it works with jobs.
    FILE* const input = std::fopen(configPath.c_str(), "r");
    ASSERT_NE(input, nullptr);
    yyin = input;
    yy_scan_string("alpha = 1\nbeta = 2\n");
    yylineno = 100;
    ASSERT_EQ(yylex(), NAME);
    ASSERT_STREQ(yylval.name, "alpha");
    std::free(yylval.name);
    yychar = 4242;
    yynerrs = 7;
    const HostState before = HostState::now();

    const std::string jobPath = folder + "/MAIN.JBR";
    const std::unique_ptr<ProgramJOB> job = hostjob::makeJob("MAIN");
    ASSERT_TRUE(job->storeFile(jobPath.c_str(), "2024.01.02 03:04:05"));
    hostjob::Opened opened = hostjob::open(jobPath);
    ASSERT_NE(opened.job, nullptr) << "open failed with " << opened.err;
    EXPECT_EQ(opened.job->toString(), job->toString());
    EXPECT_EQ(opened.job->getCommandCount(), 3);

    // A file the job reader refuses takes the library's own error report.
    const std::string badPath = folder + "/BAD.JBR";
    std::ofstream(badPath) << "NOP\nMOVJ = = =\nEND\n";
    hostjob::Opened bad = hostjob::open(badPath);
    EXPECT_EQ(bad.job, nullptr);
    EXPECT_EQ(bad.err, ovk::kJobOpenSyntax);

    expectSame(before, HostState::now());

    // The host's scan goes on where it stopped, its lines counted on.
    EXPECT_EQ(yylex(), '=');
    EXPECT_EQ(yylex(), NUMBER);
    EXPECT_EQ(yylval.number, 1);
    EXPECT_EQ(yylineno, 100);
    EXPECT_EQ(yylex(), NAME);
    EXPECT_STREQ(yylval.name, "beta");
    std::free(yylval.name);
    EXPECT_EQ(yylineno, 101);
    yylex_destroy();
    std::fclose(input);

    // And its parser still reads its files.
    config = std::fopen(configPath.c_str(), "r");
    ASSERT_NE(config, nullptr);
    yyin = config;
    EXPECT_EQ(yyparse(), 0);
    EXPECT_EQ(hostLastConfig()->values["limit"], 5);
    yylex_destroy();
    std::fclose(config);
    delete hostLastConfig();
}
