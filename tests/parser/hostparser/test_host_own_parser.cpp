// A host program with a flex/bison parser of its own (a configuration
// reader under flex's and bison's default names, compiled as C++), linked
// against the shared library as a host is: every name of its parser is also
// one the library exports, and the host's definitions take the exported
// names over. The library's job reader must still run its own scanner and
// parser on its own state: storeFile (which reads its text back) and
// ProgramJOB::open work, the host's parser is never called, and its state,
// in the middle of a scan, is as the host left it.
//
// Built three times, once for each place a host's parser holds (the README
// lists them), named by HOST_PARSER_LAYOUT: in the executable (0); in a
// shared library of the host's loaded before libovk_host (1, linked before
// -lovk_host); in one loaded after it (2), where the default names would be
// bound to the library's and the reader is built under a prefix of its own
// (hostconfig.h).
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "hostconfig.h"
#include "hostconfig.hpp"
#include "hostjob.h"

// Each layout is a program of its own: its suite is named for the layout,
// so that no test name stands for two programs.
#if HOST_PARSER_LAYOUT == 0
#define HOST_PARSER_SUITE HostParserInTheExecutable
#elif HOST_PARSER_LAYOUT == 1
#define HOST_PARSER_SUITE HostParserInALibraryBeforeTheLibrary
#else
#define HOST_PARSER_SUITE HostParserPrefixedInALibraryAfterTheLibrary
#endif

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

// The objects of this process in the order the loader loaded them (and
// searches them for a name), the executable first: their paths ("" for the
// executable), and whether one's segments hold `address`.
struct Loaded {
    std::string path;
    bool holds = false;
};
std::vector<Loaded> loadOrder(const void* address)
{
    struct Search {
        std::uintptr_t address;
        std::vector<Loaded> objects;
    } search{reinterpret_cast<std::uintptr_t>(address), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            Loaded object{info->dlpi_name ? info->dlpi_name : ""};
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && s->address >= start && s->address < start + segment.p_memsz)
                    object.holds = true;
            }
            s->objects.push_back(object);
            return 0;
        },
        &search);
    return search.objects;
}

} // namespace

// The parser this program reaches under the default names is the host's,
// from where this build says it lives: otherwise the case below would try
// another layout than the one it is built for.
TEST(HOST_PARSER_SUITE, TheHostsParserLivesWhereThisBuildPutsIt)
{
    const std::vector<Loaded> order = loadOrder(reinterpret_cast<const void*>(&yyparse));
    int parser = -1;
    int library = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i].holds && parser < 0)
            parser = static_cast<int>(i);
        if (order[i].path.find("/libovk_host.so") != std::string::npos)
            library = static_cast<int>(i);
    }
    ASSERT_GT(library, 0) << "libovk_host is not loaded";
    ASSERT_GE(parser, 0) << "no loaded object holds the parser";
    const std::string where = parser == 0 ? std::string("the executable") : order[parser].path;
#if HOST_PARSER_LAYOUT == 0
    EXPECT_EQ(parser, 0) << "the parser is in " << where;
#else
    EXPECT_GT(parser, 0) << "the parser is in the executable";
    EXPECT_NE(parser, library) << "the parser reached is the library's";
#if HOST_PARSER_LAYOUT == 1
    EXPECT_LT(parser, library) << where << " is loaded after libovk_host";
#else
    EXPECT_GT(parser, library) << where << " is loaded before libovk_host";
#endif
#endif
}

TEST(HOST_PARSER_SUITE, JobsStoreAndOpenBesideTheHostsParserInTheMiddleOfAScan)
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
