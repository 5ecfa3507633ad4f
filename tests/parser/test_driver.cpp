// The parser driver: results, the error report, what a parse leaves behind,
// scanner failures, and the writer's output read back.
#include <cstdio>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "jobparser.h"
#include "parsertestutil.h"
#include "program.h"

namespace {

// yylineno starts at 0, as parseOpenFile sets it, so the fourth line is reported as 3.
TEST(Driver, SyntaxErrorReportNamesTheLineAndTheToken)
{
    // The offending token stands in line 4 counted from 1.
    ParseOutcome p = parseJobText("NOP\nNOP\n// comment\nEND = 5\n");
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.job, nullptr);
    EXPECT_EQ(p.err, "[VELTA]Parse error:syntax error at line no: 3\ntext : =\n");
    EXPECT_EQ(yynerrs, 1);
}

TEST(Driver, FailedParseLeavesNothingBehindAndTheNextParseWorks)
{
    // createAndOpen leaves its job in whole_program, as the assertion shows. parseOpenFile later
    // nulls the slot, so the test deletes the sentinel itself.
    ProgramJOB* sentinel = ProgramJOB::createAndOpen("keep", "R", "NoCooperative");
    ASSERT_EQ(whole_program, sentinel);

    // Fails deep inside: positions, variables and instructions already built
    // (the sanitizer build proves they are released).
    ParseOutcome bad = parseJobText("P0001 = 1.0\nP0002 = 2.0,I001\nINTV I001 = 1\nROBOTTYPE = [R]\n"
                                    "PROVERSION = [1.0.5]\nNOP\nNOP DISABLE\nINTV\n");
    EXPECT_EQ(bad.result, 1);
    EXPECT_EQ(bad.job, nullptr);
    // The partial position and variable tables are released and their globals nulled, so nothing
    // leaks into the next parse.
    EXPECT_EQ(whole_pos, nullptr);
    EXPECT_EQ(whole_var, nullptr);

    // Failure while a position line is open, and at a text token.
    EXPECT_EQ(parseJobText("P0001 = 1.0, 2.0 ROBOTTYPE").result, 1);
    EXPECT_EQ(parseJobText("NOP [abc]").result, 1);

    ParseOutcome good = parseJobText("P0001 = 1.0\nNOP\nEND\n");
    ASSERT_EQ(good.result, 0) << good.err;
    // Two instructions: the NOP and the END.
    EXPECT_EQ(good.job->getCommandCount(), 2);
    EXPECT_EQ(whole_pos, nullptr);
    EXPECT_EQ(whole_var, nullptr);
    delete sentinel;
}

TEST(Driver, WholeProgramIsUntouchedByAFailedParse)
{
    // This calls yyparse directly rather than through parseOpenFile, because that helper nulls
    // whole_program itself. Only the parser alone can show it leaves the sentinel in place.
    ProgramJOB* sentinel = ProgramJOB::createAndOpen("keep", "R", "NoCooperative");
    testing::internal::CaptureStderr();
    yy_scan_string("NOP =");
    EXPECT_EQ(yyparse(), 1);
    yylex_destroy();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(whole_program, sentinel);
    // Cleared before deletion so the global never points at freed memory.
    whole_program = nullptr;
    delete sentinel;
}

TEST(Driver, UnreadableInputFailsWithTwoAndTheProcessGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Some systems open a directory with fopen and fail only on the first read. That failure is
    // what drives flex's "input in flex scanner failed" path and result 2.
    FILE* file = std::fopen(dir.path().toLocal8Bit().constData(), "r");
    if (!file)
        GTEST_SKIP() << "this system does not open directories as files";
    ProgramJOB* before = whole_program;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    yyin = file;
    yylineno = 0;
    const int result = yyparse();
    std::fclose(file);
    yylex_destroy();
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(err, "input in flex scanner failed\n");
    EXPECT_EQ(whole_program, before);
    EXPECT_EQ(whole_pos, nullptr);

    // A clean parse right after the scanner failure shows that yylex_destroy reset the scanner.
    ParseOutcome good = parseJobText("NOP\nEND\n");
    EXPECT_EQ(good.result, 0) << good.err;
}

TEST(Driver, WriterOutputReadsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("J1.JBR").toStdString();

    ProgramJOB* job = ProgramJOB::createAndOpen("J1", "R_GENERAL_6S", "NoCooperative");
    // The test owns this job and deletes it at the end, so the global slot is cleared.
    whole_program = nullptr;
    // Value, variable, value: slot 1 holds the variable D001 in paraVarData, and data[0] and
    // data[2] hold the numbers.
    auto* p = new RobotPos();
    p->setPosKey("P0002");
    p->appendValue(1.5);
    p->appendVariable("D001");
    p->appendValue(-90.25);
    ASSERT_TRUE(job->insertPosition("P0002", p));
    auto* e = new RobotPos();
    e->setPosKey("E0001");
    // 21 values in steps of 0.5, so data[20] is 20 × 0.5 = 10.0.
    for (int i = 0; i < 21; ++i)
        e->appendValue(i * 0.5);
    ASSERT_TRUE(job->insertPosition("E0001", e));
    job->setVariantInt("I001", 42);
    job->setVariantDouble("D001", 2.5);
    job->setVariantBool("B001", true);
    Command* nop = new DummyCommand(Command::CMD_DUMMY, "NOP");
    // logout is written as "NOP DISABLE". Inserted at index 1, it lands between the new job's NOP
    // and END.
    nop->logout = true;
    job->insertCommand(1, nop);

    testing::internal::CaptureStdout();
    const bool stored = job->storeFile(path.c_str(), "2022.08.05 14:03:09");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stored);

    ParseOutcome back = parseJobFile(path);
    ASSERT_EQ(back.result, 0) << back.err;
    ProgramJOB& r = *back.job;
    EXPECT_EQ(r.getCmdRobotType(), "R_GENERAL_6S");
    EXPECT_EQ(r.getCmdRobotWetherDB(), "NoCooperative");
    // The version is supplied by storeFile; the test never sets it.
    EXPECT_EQ(r.getProgramVersion(), "1.0.5");
    EXPECT_EQ(r.getVariantINT()->at("I001"), 42);
    EXPECT_DOUBLE_EQ(r.getVariantDOUBLE()->at("D001"), 2.5);
    EXPECT_TRUE(r.getVariantBOOL()->at("B001"));
    const RobotPos* rp = r.getPosition("P0002");
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(rp->valueCount, 14);
    EXPECT_DOUBLE_EQ(rp->data[0], 1.5);
    EXPECT_EQ(rp->paraVarData[1]->varname, "D001");
    EXPECT_DOUBLE_EQ(rp->data[2], -90.25);
    const RobotPos* re = r.getPosition("E0001");
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(re->valueCount, 21);
    EXPECT_DOUBLE_EQ(re->data[20], 10.0);
    const auto cmds = commandsOf(r);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0]->toString(), "NOP");
    EXPECT_EQ(cmds[1]->toString(), "NOP DISABLE");
    EXPECT_EQ(cmds[2]->toString(), "END");
    // The instruction section begins after 17 lines: 7 header lines, 2
    // positions, 3 variables, //INSTRUCTION, DATE and 3 type/version lines.
    EXPECT_EQ(r.getCmdSegStartLineNo(), 18);
    // The first instruction's line number equals the instruction segment's start.
    EXPECT_EQ(cmds[0]->lineNo, 18);

    // An empty robot type and cooperative flag come back empty.
    ProgramJOB* blank = ProgramJOB::createAndOpen("J2", "", "");
    whole_program = nullptr;
    const std::string path2 = dir.filePath("J2.JBR").toStdString();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(blank->storeFile(path2.c_str(), "2022.08.05 14:03:09"));
    testing::internal::GetCapturedStdout();
    ParseOutcome back2 = parseJobFile(path2);
    ASSERT_EQ(back2.result, 0) << back2.err;
    EXPECT_EQ(back2.job->getCmdRobotType(), "");
    EXPECT_EQ(back2.job->getCmdRobotWetherDB(), "");
    // A freshly created job holds only its NOP and END.
    EXPECT_EQ(back2.job->getCommandCount(), 2);

    delete job;
    delete blank;
}

} // namespace
