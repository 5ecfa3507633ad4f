// Job files of the layout parse into job programs: positions, variables,
// robot type, version, instruction list, DISABLE, note blocks, line numbers.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "commandfactory.h"
#include "parsertestutil.h"
#include "program.h"

namespace {

// What a small job text must give. Counts of -1 are not checked.
struct LayoutCase {
    const char* name;
    const char* text;
    int result;
    int positions;
    int ints;
    int doubles;
    int bools;
    int commands;
};

class LayoutTable : public testing::TestWithParam<LayoutCase> {};

// Parses the row's text and checks the outcome first: a nonzero expected result needs a null job
// and the parser's syntax-error prefix in stderr. A zero result needs a job, empty stderr and the
// fixed line below on stdout. Only then are the five counts compared.
TEST_P(LayoutTable, ParsesAsSpecified)
{
    const LayoutCase& c = GetParam();
    ParseOutcome p = parseJobText(c.text);
    ASSERT_EQ(p.result, c.result) << c.name << "\nstderr: " << p.err;
    // Failing rows return here, so their count fields are never compared and stay zero in the
    // table.
    if (c.result != 0) {
        EXPECT_EQ(p.job, nullptr);
        EXPECT_NE(p.err.find("[VELTA]Parse error:syntax error at line no: "), std::string::npos) << p.err;
        return;
    }
    ASSERT_NE(p.job, nullptr);
    EXPECT_TRUE(p.err.empty()) << p.err;
    EXPECT_NE(p.out.find("=====作业文件解析完成======"), std::string::npos);
    // Counts are map sizes, not lines read. In "repeated key keeps the first", P001 and P0001 land
    // on one entry, so 1. GP, GE and G lines add nothing.
    EXPECT_EQ(static_cast<int>(p.job->getAllPosition()->positions.size()), c.positions) << c.name;
    EXPECT_EQ(static_cast<int>(p.job->getVariantINT()->size()), c.ints) << c.name;
    EXPECT_EQ(static_cast<int>(p.job->getVariantDOUBLE()->size()), c.doubles) << c.name;
    EXPECT_EQ(static_cast<int>(p.job->getVariantBOOL()->size()), c.bools) << c.name;
    // A DISABLE adds no instruction of its own. "NOP DISABLE\nDISABLE\nEND" gives 2: NOP and END.
    EXPECT_EQ(p.job->getCommandCount(), c.commands) << c.name;
}

// The rows fix the section order the grammar accepts. Positions come first, then IO variables
// (ahead of or after INTV but never after an instruction), then INTV/FLOATV/BOOLV, robot type
// lines, PROVERSION and instructions. Any step backwards is result 1.
INSTANTIATE_TEST_SUITE_P(Table, LayoutTable, testing::Values(
    LayoutCase{"empty file", "", 0, 0, 0, 0, 0, 0},
    LayoutCase{"comments only", "//DIR\n//JOB\n//NAME X\n///NPOS 0,0,0,0,0,0\n", 0, 0, 0, 0, 0, 0},
    LayoutCase{"sections in order",
               "P0001 = 1.0,2\nE0001 = 0.5\nINTV I001 = 5\nFLOATV D001 = 5.\nBOOLV B001 = ON\n"
               "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\nNOP\nEND\n",
               0, 2, 1, 1, 1, 2},
    LayoutCase{"robot type lines in any order and number",
               "DOUBLEROBOT = [A]\nROBOTTYPE = [B]\nDOUBLEROBOT = [C]\nNOP\n", 0, 0, 0, 0, 0, 1},
    LayoutCase{"robot type after version", "PROVERSION = [1.0.5]\nROBOTTYPE = [R]\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"variable after robot type", "ROBOTTYPE = [R]\nINTV I001 = 1\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"position after variable", "INTV I001 = 1\nP0001 = 1.0\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"FLOATV without a point", "FLOATV D001 = 5\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"INTV with a number", "INTV I001 = 5.0\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"first position value a variable", "P0001 = I001, 2.0\n", 0, 1, 0, 0, 0, 0},
    LayoutCase{"IO variables between positions and INTV", "P0001 = 1.0\nX1 = 1 \nY2 = 0\nINTV I001 = 1\nNOP\n",
               0, 1, 1, 0, 0, 1},
    LayoutCase{"IO variable after INTV", "INTV I001 = 1\nX1 = 1\n", 0, 0, 1, 0, 0, 0},
    LayoutCase{"IO variable after an instruction", "NOP\nX1 = 1\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"IO variable with another value", "X1 = 2\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"robot type text", "ROBOTTYPE = [R-6 X]\nDOUBLEROBOT = [0]\nNOP\n", 0, 0, 0, 0, 0, 1},
    LayoutCase{"position without values", "P0001 =\nNOP\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"DISABLE before any instruction", "DISABLE\nNOP\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"DISABLE repeated", "NOP DISABLE\nDISABLE\nEND\n", 0, 0, 0, 0, 0, 2},
    LayoutCase{"global positions are not stored", "GP0001 = 1.0\nGE001 = 2.0\nG001 = 3.0\nP0001 = 4.0\n", 0, 1, 0, 0, 0, 0},
    LayoutCase{"repeated key keeps the first", "P001 = 1.0\nP0001 = 2.0\n", 0, 1, 0, 0, 0, 0},
    LayoutCase{"repeated variable updates", "INTV I001 = 1\nINTV I001 = 2\n", 0, 0, 1, 0, 0, 0},
    LayoutCase{"unknown words between instructions", "NOP HELLO\nworld END\n", 0, 0, 0, 0, 0, 2},
    LayoutCase{"keyword without a form", "NOP\nIOCTL\nEND\n", 1, 0, 0, 0, 0, 0},
    LayoutCase{"token outside every form", "NOP\n=\n", 1, 0, 0, 0, 0, 0}),
    RowName());

TEST(Layout, PositionValuesAndBindings)
{
    // Six values on one line: two numbers, an INT variable, a negative number, a global double and
    // an indexed variable. The S, R and E lines add three more keys.
    ParseOutcome p = parseJobText(
        "P001 = 1.0, 2, I001, -3.5, GD002, D[I003]\n"
        "S001 = 7.0\nR002 = 8.0\nE0003 = 0.0\n");
    ASSERT_EQ(p.result, 0) << p.err;
    const PositionSegment* seg = p.job->getAllPosition();
    ASSERT_EQ(seg->positions.size(), 4u);
    const RobotPos* pos = p.job->getPosition("P0001");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->key, "P0001");
    EXPECT_EQ(pos->ctype, RobotPos::POS_P);
    // Plain numbers land in data and in a binding of kind 0. A variable gives data 0 and a binding
    // that names it: I001 is kind 1, GD002 kind 5, and D[I003] is kind 2 with secondvalue 1.
    EXPECT_EQ(pos->valueCount, 6);
    EXPECT_DOUBLE_EQ(pos->data[0], 1.0);
    EXPECT_DOUBLE_EQ(pos->data[1], 2.0);
    EXPECT_DOUBLE_EQ(pos->data[2], 0.0);
    EXPECT_DOUBLE_EQ(pos->data[3], -3.5);
    EXPECT_EQ(pos->paraVarData[0]->value, 0);
    EXPECT_DOUBLE_EQ(pos->paraVarData[0]->data, 1.0);
    EXPECT_EQ(pos->paraVarData[2]->value, 1);
    EXPECT_EQ(pos->paraVarData[2]->varname, "I001");
    EXPECT_EQ(pos->paraVarData[4]->value, 5);
    EXPECT_EQ(pos->paraVarData[5]->value, 2);
    EXPECT_EQ(pos->paraVarData[5]->secondvalue, 1);
    EXPECT_DOUBLE_EQ(pos->paraVarData[3]->data, -3.5);
    // S001 and R002 are found under RP0001 and AP0002, and after E0003 the next free E number is
    // 4.
    EXPECT_NE(p.job->getPosition("RP0001"), nullptr);
    EXPECT_NE(p.job->getPosition("AP0002"), nullptr);
    EXPECT_EQ(p.job->getNextPositionID(RobotPos::POS_E), 4);
}

TEST(Layout, TwentyOneValuesFitAndTheTwentySecondIsASyntaxError)
{
    // Builds "P0001 = 0.0,1.0,...,20.0", which is 21 values ending at data[20].
    std::string line = "P0001 = 0.0";
    for (int i = 1; i < 21; ++i)
        line += "," + std::to_string(i) + ".0";
    ParseOutcome ok = parseJobText(line + "\nNOP\n");
    ASSERT_EQ(ok.result, 0) << ok.err;
    const RobotPos* pos = ok.job->getPosition("P0001");
    ASSERT_NE(pos, nullptr);
    EXPECT_DOUBLE_EQ(pos->data[20], 20.0);

    // A twenty-second value fails the whole parse whether it is a number or a variable.
    for (const char* extra : {",21.0", ",I001"}) {
        ParseOutcome bad = parseJobText("\n" + line + extra + "\nNOP\n");
        EXPECT_EQ(bad.result, 1) << extra;
        EXPECT_EQ(bad.job, nullptr);
        EXPECT_NE(bad.err.find("[VELTA]Parse error:syntax error at line no: "), std::string::npos) << bad.err;
    }
}

TEST(Layout, VariablesRobotTypeAndVersion)
{
    // ROBOTTYPE appears twice, so the later value is the one kept. The BOOLV lines show that 2 and
    // OFF read as false, while 1 and ON read as true.
    ParseOutcome p = parseJobText(
        "INTV I001 = -7\nFLOATV D001 = 5.0000\nFLOATV GD002 = -0.5\n"
        "BOOLV B001 = 2\nBOOLV B002 = ON\nBOOLV B003 = 1\nBOOLV B004 = OFF\n"
        "ROBOTTYPE = [R_OLD]\nROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [Cooperative]\n"
        "PROVERSION = [1.0.3]\nNOP\nEND\n");
    ASSERT_EQ(p.result, 0) << p.err;
    EXPECT_EQ(p.job->getVariantINT()->at("I001"), -7);
    EXPECT_DOUBLE_EQ(p.job->getVariantDOUBLE()->at("D001"), 5.0);
    EXPECT_DOUBLE_EQ(p.job->getVariantDOUBLE()->at("GD002"), -0.5);
    EXPECT_FALSE(p.job->getVariantBOOL()->at("B001"));
    EXPECT_TRUE(p.job->getVariantBOOL()->at("B002"));
    EXPECT_TRUE(p.job->getVariantBOOL()->at("B003"));
    EXPECT_FALSE(p.job->getVariantBOOL()->at("B004"));
    EXPECT_EQ(p.job->getCmdRobotType(), "R_GENERAL_6S");
    EXPECT_EQ(p.job->getCmdRobotWetherDB(), "Cooperative");
    EXPECT_EQ(p.job->getProgramVersion(), "1.0.3");
    // The parsed robot type and version are also echoed on stdout in these fixed forms.
    EXPECT_NE(p.out.find("robotype =R_GENERAL_6S"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("proVersion =1.0.3"), std::string::npos) << p.out;
}

TEST(Layout, EmptyRobotTypeAndCooperativeFlagAsTheWriterWritesThem)
{
    // Empty brackets give empty strings, and the later empty ROBOTTYPE replaces X, as with any
    // repeat.
    ParseOutcome p = parseJobText("ROBOTTYPE = [X]\nROBOTTYPE = []\nDOUBLEROBOT = []\nPROVERSION = [1.0.5]\nNOP\nEND\n");
    ASSERT_EQ(p.result, 0) << p.err;
    EXPECT_EQ(p.job->getCmdRobotType(), "");
    EXPECT_EQ(p.job->getCmdRobotWetherDB(), "");
}

TEST(Layout, InstructionsLineNumbersAndDisable)
{
    // The same text is run with LF and with CRLF line ends, and both must give the same numbers.
    for (const char* eol : {"\n", "\r\n"}) {
        const std::string e = eol;
        // File lines here: 1 NAME, 2 PROVERSION, 3 NOP, 4 NOP, 5 DISABLE, 6 blank, 7 comment, 8
        // END.
        ParseOutcome p = parseJobText("//NAME J" + e + "PROVERSION = [1.0.5]" + e + "NOP" + e +
                                      "NOP" + e + "DISABLE" + e + e + "// note" + e + "END" + e);
        ASSERT_EQ(p.result, 0) << p.err;
        EXPECT_EQ(p.job->getCmdSegStartLineNo(), 3);
        const auto cmds = commandsOf(*p.job);
        ASSERT_EQ(cmds.size(), 3u);
        EXPECT_EQ(cmds[0]->text, "NOP");
        EXPECT_EQ(cmds[0]->type, Command::CMD_DUMMY);
        EXPECT_FALSE(cmds[0]->logout);
        EXPECT_EQ(cmds[0]->lineNo, 3);
        EXPECT_EQ(cmds[1]->text, "NOP");
        // The DISABLE line marks the NOP before it rather than adding an instruction, and the
        // marked command prints back as "NOP DISABLE".
        EXPECT_TRUE(cmds[1]->logout);
        EXPECT_EQ(cmds[1]->toString(), "NOP DISABLE");
        // The second NOP carries 7, not 4. Its DISABLE, the blank line and the comment are all
        // counted into it.
        EXPECT_EQ(cmds[1]->lineNo, 7);   // counted to the end of END
        EXPECT_EQ(cmds[2]->text, "END");
        EXPECT_EQ(cmds[2]->lineNo, 8);   // a file ending in one line end
    }
}

TEST(Layout, NoteBlockBecomesANoteInstruction)
{
    // The note instruction is always registered: a lost registration fails
    // here rather than passing as a skip.
    ASSERT_TRUE(ovk::findCommandMaker(Command::CMD_NOTE)) << "no maker for the note instruction";
    // The note block spans two file lines and is followed by DISABLE on its closing line.
    ParseOutcome p = parseJobText("NOP\n##first\nsecond$$ DISABLE\nEND\n");
    ASSERT_EQ(p.result, 0) << p.err;
    const auto cmds = commandsOf(*p.job);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[1]->type, Command::CMD_NOTE);
    EXPECT_TRUE(cmds[1]->logout);
    // The note keeps its markers and its inner line break verbatim.
    EXPECT_EQ(cmds[1]->toJson()["note"].asString(), "##first\nsecond$$");
    // The block is numbered by the line it closes on, 3, not the line it opens on.
    EXPECT_EQ(cmds[1]->lineNo, 3);
}

} // namespace
