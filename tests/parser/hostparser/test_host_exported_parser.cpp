// A host program that uses the job-file scanner and parser the library
// exports (yyin, yylineno, yyparse, yylex, yylval, yytext, whole_program
// and the buffer functions), linked against the shared library as a host
// is. Those names are a copy of the reader of their own: ProgramJOB::open
// and storeFile leave a host's scan through them where it was, and the
// library's own copy is not reachable under any exported name.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "hostjob.h"
#include "jobgrammar.hpp"
#include "jobparser.h"

namespace {

// The names of the symbols the shared library at `path` defines in its
// dynamic symbol table (an ELF file of this machine's class).
std::set<std::string> definedDynamicSymbols(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (file.size() < sizeof(ElfW(Ehdr)))
        return names;
    const char* base = file.data();
    ElfW(Ehdr) header;
    std::memcpy(&header, base, sizeof header);
    if (header.e_shoff == 0 || header.e_shoff + header.e_shnum * sizeof(ElfW(Shdr)) > file.size())
        return names;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    std::memcpy(sections.data(), base + header.e_shoff, header.e_shnum * sizeof(ElfW(Shdr)));
    for (const ElfW(Shdr)& table : sections) {
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size())
            continue;
        const ElfW(Shdr)& strings = sections[table.sh_link];
        for (std::size_t at = 0; at + sizeof(ElfW(Sym)) <= table.sh_size; at += sizeof(ElfW(Sym))) {
            ElfW(Sym) symbol;
            std::memcpy(&symbol, base + table.sh_offset + at, sizeof symbol);
            if (symbol.st_shndx != SHN_UNDEF && symbol.st_name < strings.sh_size)
                names.insert(std::string(base + strings.sh_offset + symbol.st_name));
        }
    }
    return names;
}

class HostExportedParser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
    }

    // A job file written by storeFile.
    std::string storedJob(const char* name)
    {
        const std::string path = folder + "/" + name + ".JBR";
        const std::unique_ptr<ProgramJOB> job = hostjob::makeJob(name);
        EXPECT_TRUE(job->storeFile(path.c_str(), "2024.01.02 03:04:05"));
        return path;
    }

    QTemporaryDir dir;
    std::string folder;
};

} // namespace

TEST_F(HostExportedParser, ParsesAJobFileSetAsYyin)
{
    const std::string path = storedJob("MAIN");
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    whole_program = nullptr;
    yyin = file;
    yylineno = 0;
    EXPECT_EQ(yyparse(), 0);
    yylex_destroy();
    std::fclose(file);
    ASSERT_NE(whole_program, nullptr);
    const std::unique_ptr<ProgramJOB> parsed(whole_program);
    whole_program = nullptr;
    EXPECT_EQ(parsed->toString(), hostjob::makeJob("MAIN")->toString());
}

TEST_F(HostExportedParser, ScansTokensOfAString)
{
    yy_scan_string("MOVJ P0001\nEND");
    yylineno = 0;
    EXPECT_EQ(yylex(), TOK_MOVJ);
    ASSERT_EQ(yylex(), TOK_POSNAME);
    EXPECT_STREQ(yylval.sval, "P0001");
    EXPECT_STREQ(yytext, "P0001");
    std::free(yylval.sval);
    EXPECT_EQ(yylex(), TOK_END);
    EXPECT_EQ(yylineno, 1);
    EXPECT_EQ(yylex(), 0);
    yylex_destroy();
}

// The host holds the exported scanner in the middle of a file while jobs
// are stored, opened and made.
TEST_F(HostExportedParser, StoringAndOpeningJobsLeaveTheHostsScanWhereItWas)
{
    const std::string hostPath = folder + "/host.txt";
    std::ofstream(hostPath) << "NOP\nMOVJ P0001\nEND\n";
    FILE* file = std::fopen(hostPath.c_str(), "r");
    ASSERT_NE(file, nullptr);
    yyin = file;
    yylineno = 0;
    ASSERT_EQ(yylex(), TOK_NOP);
    const int line = yylineno;
    char* const text = yytext;
    const std::string textValue = yytext;

    const std::string path = storedJob("MAIN");
    hostjob::Opened opened = hostjob::open(path);
    ASSERT_NE(opened.job, nullptr) << "open failed with " << opened.err;
    EXPECT_EQ(opened.job->getCommandCount(), 3);
    // The job open hands over, in the exported whole_program.
    EXPECT_EQ(whole_program, opened.job.get());
    const std::unique_ptr<ProgramJOB> made(ProgramJOB::createAndOpen("NEW", hostjob::kRobot, hostjob::kCooperative));
    EXPECT_EQ(whole_program, made.get());
    whole_program = nullptr;

    ASSERT_EQ(yyin, file);
    EXPECT_EQ(yylineno, line);
    EXPECT_EQ(yytext, text);
    EXPECT_EQ(textValue, yytext);
    EXPECT_EQ(yylex(), TOK_MOVJ);
    ASSERT_EQ(yylex(), TOK_POSNAME);
    EXPECT_STREQ(yylval.sval, "P0001");
    std::free(yylval.sval);
    EXPECT_EQ(yylineno, line + 1);
    yylex_destroy();
    std::fclose(file);
}

// The library's own reader is bound inside it: none of its names is among
// the library's dynamic symbols (where a host could take it over or reach
// it), while every name of the exported reader is.
TEST_F(HostExportedParser, OnlyTheExportedReaderHasDynamicSymbols)
{
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&yyparse), &info), 0);
    const std::set<std::string> symbols = definedDynamicSymbols(info.dli_fname);
    ASSERT_FALSE(symbols.empty()) << info.dli_fname;
    for (const char* name : {"yyin", "yyout", "yytext", "yyleng", "yylineno", "yylval", "yychar", "yynerrs",
                             "whole_program", "whole_pos", "whole_var", "_Z7yyparsev", "_Z5yylexv",
                             "_Z7yyerrorPKc", "_Z12clearcurBuffv", "_Z14yy_scan_stringPKc", "_Z13yylex_destroyv",
                             "_Z9yyrestartP8_IO_FILE"})
        EXPECT_EQ(symbols.count(name), 1u) << name << " is not exported by " << info.dli_fname;
    for (const std::string& name : symbols) {
        EXPECT_EQ(name.find("jobreader"), std::string::npos) << name;
        EXPECT_EQ(name.find("jobReader"), std::string::npos) << name;
        EXPECT_EQ(name.find("own_whole_program"), std::string::npos) << name;
    }
}
