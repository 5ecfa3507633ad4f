// What the reader accepts, open writes back in a form the reader reads to
// the same instructions: every keyword the scanner knows, used alone, and
// the lines whose written form used to differ from what was read.
#include <cctype>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "condition.h"
#include "callcommands.h"
#include "flowcommands.h"
#include "jobparser.h"
#include "parsertestutil.h"
#include "program.h"

namespace {

const char kRobot[] = "R_GENERAL_6S";

// The keywords of the scanner, taken from its rules ("WORD" at the start of
// a rule line), so that a keyword added later is covered too.
std::vector<std::string> scannerKeywords()
{
    std::ifstream in(OVK_SCANNER_RULES);
    std::set<std::string> words;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '"')
            continue;
        std::size_t end = 1;
        while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
            ++end;
        if (end > 1 && end < line.size() && line[end] == '"')
            words.insert(line.substr(1, end - 1));
    }
    return std::vector<std::string>(words.begin(), words.end());
}

std::string normalised(const std::string& text)
{
    return blankAfter(withoutDate(text), "//NAME ");
}

struct Opened {
    std::unique_ptr<ProgramJOB> job;
    int err = -100;
    std::string out;
};

Opened openJob(const std::string& path)
{
    Opened o;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    o.job.reset(ProgramJOB::open(path.c_str(), kRobot, o.err, "NoCooperative"));
    testing::internal::GetCapturedStderr();
    o.out = testing::internal::GetCapturedStdout();
    whole_program = nullptr;
    return o;
}

class Agreement : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A file of an older version (no PROVERSION line) holding `lines`
    // between NOP and END: open migrates it and writes it back, and opening
    // the written file again gives the same instructions and, written once
    // more, the same text. Empty when `lines` are no job the reader accepts
    // (`accepted` false) or all holds; else what went wrong.
    std::string writeBackIsStable(const std::string& lines, bool& accepted,
                                  std::unique_ptr<ProgramJOB>* second = nullptr)
    {
        const std::string path = dir.filePath("OLD.JBR").toStdString();
        const std::string original =
            "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\nNOP\n" + lines + "\nEND\n";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << original;
        }
        Opened first = openJob(path);
        accepted = first.job != nullptr;
        if (!accepted)
            return std::string();
        const std::string written = readFile(path);
        if (written == original)
            return "not written back:\n" + first.out;
        Opened again = openJob(path);
        if (!again.job)
            return "the written file does not open (code " + std::to_string(again.err) + "):\n" + written;
        if (commandsOf(*again.job).size() != commandsOf(*first.job).size())
            return "the written file holds " + std::to_string(commandsOf(*again.job).size()) + " instructions, not "
                   + std::to_string(commandsOf(*first.job).size()) + ":\n" + written;
        for (std::size_t i = 0; i < commandsOf(*first.job).size(); ++i) {
            if (commandsOf(*again.job)[i]->type != commandsOf(*first.job)[i]->type)
                return "instruction " + std::to_string(i) + " reads back as another kind:\n" + written;
        }
        const std::string path2 = dir.filePath("AGAIN.JBR").toStdString();
        testing::internal::CaptureStdout();
        const bool stored = again.job->storeFile(path2.c_str(), "D");
        const std::string storeOut = testing::internal::GetCapturedStdout();
        if (!stored)
            return "the opened job is not stored: " + storeOut;
        if (normalised(readFile(path2)) != normalised(written))
            return "written differently the second time:\n--- first\n" + written + "--- second\n" + readFile(path2);
        if (second)
            *second = std::move(again.job);
        return std::string();
    }

    QTemporaryDir dir;
};

TEST_F(Agreement, EveryBareKeywordTheReaderTakesIsWrittenBackTheSame)
{
    const std::vector<std::string> words = scannerKeywords();
    ASSERT_GT(words.size(), 300u);
    int accepted = 0;
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        bool taken = false;
        EXPECT_EQ(writeBackIsStable(word, taken), "");
        accepted += taken;
    }
    // NOP, the moves, the PH_ moves, POSSET and its kin, the block ends ...
    EXPECT_GT(accepted, 80);
}

// Lines that the reader accepts and that used to be written back in another
// form: one that it refuses, one with an empty slot, or one that means
// something else.
TEST_F(Agreement, LinesWrittenBackAsTheyWereRead)
{
    const std::string huge = "1" + std::string(400, '0') + ".0";
    const struct {
        const char* name;
        std::string lines;
    } cases[] = {
        {"<> in a condition", "IF {(I001 <> 5)}\nENDIF\nWHILE (D001 <> 2.5)\nENDWHILE\nUNTIL (I001 <> 5)\nENDUNTIL"},
        {"PH_ move alone", "PH_TOLOCALSAFEPOS\nPH_REACHDROPPOS ID = 3"},
        {"bare position calculations", "POSSET\nPOSADD\nPOSSUB\nPOSADDALL\nPOSSUBALL\nPOSSETALL"},
        {"position calculations without a position", "POSADD UF 2 10\nPOSSETALL 1 2.5 I001"},
        {"SEARCH_CALC shape other than its type's",
         "SEARCH_CALC PART = 0 TYPE = 9 P0001 P4002\nSEARCH_CALC PART = 0 TYPE = 0 P0001 P0002 P0003\n"
         "SEARCH_CALC PART = 3 TYPE = 1 P0001 P0002 P0003 P0004 2 5"},
        {"literal beyond the double range", "TIMER T = " + huge + "\nDOUBLE D001 = -" + huge},
        {"NUL inside a bracketed name", std::string("CALL [$a\0b$]\nPRINTMSG #x\0y#", 27)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool accepted = false;
        std::unique_ptr<ProgramJOB> again;
        EXPECT_EQ(writeBackIsStable(c.lines, accepted, &again), "");
        EXPECT_TRUE(accepted);
    }
}

// A condition that means "not equal" stays that comparison: read, written
// and read again it is the comparison 0, written "<>", never ">".
TEST_F(Agreement, NotEqualStaysNotEqual)
{
    bool accepted = false;
    std::unique_ptr<ProgramJOB> again;
    ASSERT_EQ(writeBackIsStable("IF {(I001 <> 5)}\nENDIF", accepted, &again), "");
    ASSERT_TRUE(again);
    const std::vector<Command*> commands = commandsOf(*again);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[1]->toString(), "IF {(I001 <> 5)}");
    const Json::Value json = commands[1]->toJson();
    EXPECT_EQ(json["ifconditionArrayFINAL"]["conditionGroup"][0][0]["logicType"].asInt(), 0);
}

} // namespace
