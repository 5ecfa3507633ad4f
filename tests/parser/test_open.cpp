// ProgramJOB::open: result codes, names, version migration with its
// write-backs and backup, robot-type and cooperative reconciliation, and the
// round trip of every motion and flow form through the writer and the
// reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../support/immutable.h"
#include "grammartestutil.h"
#include "jobopen.h"
#include "jobparser.h"
#include "program.h"

namespace {

// Robot type that openJob passes by default; it matches the ROBOTTYPE in kCurrentHeader, so files
// using that header pass the type check.
const char kRobot[] = "R_GENERAL_6S";

// Binary mode with truncation writes the text byte for byte over anything already there, so later
// comparisons with readFile are exact.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool exists(const std::string& path)
{
    return QFile::exists(QString::fromStdString(path));
}

// Counts occurrences by restarting the search one character past each hit, so overlapping matches
// count too: "aa" occurs twice in "aaa".
int countOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Result of one open call: the job (owned here), the error code, and the captured standard output
// and error.
struct Opened {
    std::unique_ptr<ProgramJOB> job;
    // -100 is a value that open never sets, so a test can tell whether open wrote err at all.
    int err = -100;
    std::string out;
    std::string errText;
};

// Wraps ProgramJOB::open, capturing both output streams so tests can search the messages open
// prints.
Opened openJob(const char* path, const char* robotType = kRobot, const char* doubleRobot = "NoCooperative")
{
    Opened o;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ProgramJOB* job = ProgramJOB::open(path, robotType, o.err, doubleRobot);
    o.errText = testing::internal::GetCapturedStderr();
    o.out = testing::internal::GetCapturedStdout();
    if (job) {
        // A successful open is expected to leave the returned job in the global whole_program.
        EXPECT_EQ(whole_program, job);
    } else {
        // A refused job is freed and never left behind.
        EXPECT_EQ(whole_program, nullptr);
    }
    // The test takes ownership of the job and clears the global, so the next open starts from null
    // and this job is freed with the Opened value.
    o.job.reset(job);
    whole_program = nullptr;
    return o;
}

// Each test gets a fresh temporary directory, removed afterwards; path() builds file names inside
// it.
class OpenTest : public testing::Test {
protected:
    // If the temporary directory cannot be created, the test stops before any file is written.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    QTemporaryDir dir;
};

// Header of a file already at version 1.0.5 whose robot type and cooperative flag match the
// defaults, so opening it needs no write-back.
const char kCurrentHeader[] =
    "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\n";

// ---- result codes ----------------------------------------------------------

struct CodeCase {
    // Table row for one open result: the instruction text placed after the current header, and the
    // error code expected.
    const char* name;
    const char* text;
    int err;   // -1: opens
};

class OpenCodes : public OpenTest, public testing::WithParamInterface<CodeCase> {};

TEST_P(OpenCodes, GivesItsCode)
{
    const CodeCase& c = GetParam();
    const std::string file = path("MAIN.JBR");
    // The current header comes before every row's text, so only the instruction part differs
    // between rows.
    writeFile(file, std::string(kCurrentHeader) + c.text);
    Opened o = openJob(file.c_str());
    // A negative c.err marks a row that has to open.
    if (c.err < 0) {
        ASSERT_NE(o.job, nullptr) << o.out << o.errText;
        // A successful open does not touch err, so the sentinel set in Opened survives.
        EXPECT_EQ(o.err, -100);   // left as the caller set it
        // The success message names the full path and ends the line.
        EXPECT_NE(o.out.find("Open and parse file success:" + file + "\n"), std::string::npos);
    } else {
        // Refused rows return no job and report their specific code.
        EXPECT_EQ(o.job, nullptr);
        EXPECT_EQ(o.err, c.err) << o.out;
    }
}

// Codes as the rows show them: 0 for an empty or NOP-only text, 2 for a syntax error, 3 when the
// text does not start with NOP, 4 when it does not end with END, 5 when neither holds. A note line
// before NOP counts as the first line and one after END as the last.
INSTANTIATE_TEST_SUITE_P(Table, OpenCodes, testing::Values(
    CodeCase{"NOP and END", "NOP\nEND\n", -1},
    CodeCase{"only NOP", "NOP\n", 0},
    CodeCase{"empty", "", 0},
    CodeCase{"move first", "MOVJ P0001 VJ = 1 %\nEND\n", 3},
    CodeCase{"no END", "NOP\nMOVJ P0001 VJ = 1 %\n", 4},
    CodeCase{"neither", "MOVJ\nMOVL\n", 5},
    CodeCase{"note before NOP", "##note$$\nNOP\nEND\n", 3},
    CodeCase{"note after END", "NOP\nEND\n##note$$\n", 4},
    CodeCase{"syntax error", "NOP\nMOVJ P0001\nEND\n", 2}),
    RowName());

// Syntax errors are reported twice: a failure message on standard output and the parser's message
// with the line number on standard error.
TEST_F(OpenTest, SyntaxErrorReportsBoth)
{
    const std::string file = path("MAIN.JBR");
    writeFile(file, "NOP\nMOVJ P0001\nEND\n");
    Opened o = openJob(file.c_str());
    EXPECT_EQ(o.err, ovk::kJobOpenSyntax);
    EXPECT_NE(o.out.find("Open and parse file fail: dadada" + file + "\n"), std::string::npos);
    EXPECT_NE(o.errText.find("[VELTA]Parse error:syntax error at line no: 2"), std::string::npos) << o.errText;
}

TEST_F(OpenTest, PathsThatAreNoJobFile)
{
    // A file that does not exist cannot be read.
    const std::string missing = path("NONE.JBR");
    Opened o = openJob(missing.c_str());
    EXPECT_EQ(o.job, nullptr);
    EXPECT_EQ(o.err, ovk::kJobOpenUnreadable);
    // The message names the path and ends with the code 0.
    EXPECT_NE(o.out.find("打开作业文件 " + missing + " 失败\n0"), std::string::npos) << o.out;

    // A directory that has a job extension in its name is still unreadable.
    const std::string directory = path("DIR.JBR");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(directory)));
    o = openJob(directory.c_str());
    EXPECT_EQ(o.job, nullptr);
    EXPECT_EQ(o.err, ovk::kJobOpenUnreadable);

    // No extension: refused before anything is read.
    const std::string bare = path("MAIN");
    // The file exists and is valid, yet without an extension it is refused as a bad argument.
    writeFile(bare, std::string(kCurrentHeader) + "NOP\nEND\n");
    o = openJob(bare.c_str());
    EXPECT_EQ(o.job, nullptr);
    EXPECT_EQ(o.err, ovk::kJobOpenBadArgument);
    // The dot in the directory name does not count as an extension; only the last path component
    // is checked.
    const std::string dottedDir = path("a.b");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dottedDir)));
    writeFile(dottedDir + "/MAIN", std::string(kCurrentHeader) + "NOP\nEND\n");
    o = openJob((dottedDir + "/MAIN").c_str());
    EXPECT_EQ(o.err, ovk::kJobOpenBadArgument);

    // Null arguments.
    const std::string good = path("GOOD.JBR");
    writeFile(good, std::string(kCurrentHeader) + "NOP\nEND\n");
    int err = -100;
    // Each of the three pointer arguments being null is refused on its own with the bad-argument
    // code.
    EXPECT_EQ(ProgramJOB::open(nullptr, kRobot, err, "NoCooperative"), nullptr);
    EXPECT_EQ(err, ovk::kJobOpenBadArgument);
    err = -100;
    EXPECT_EQ(ProgramJOB::open(good.c_str(), nullptr, err, "NoCooperative"), nullptr);
    EXPECT_EQ(err, ovk::kJobOpenBadArgument);
    err = -100;
    EXPECT_EQ(ProgramJOB::open(good.c_str(), kRobot, err, nullptr), nullptr);
    EXPECT_EQ(err, ovk::kJobOpenBadArgument);

    // The lock was released on every path: the next open works.
    o = openJob(good.c_str());
    EXPECT_NE(o.job, nullptr);
}

// The job name is the file name without its extension, and the suffix keeps the dot.
TEST_F(OpenTest, NameAndSuffix)
{
    const std::string file = path("MAIN.JBR");
    writeFile(file, std::string(kCurrentHeader) + "NOP\nEND\n");
    Opened o = openJob(file.c_str());
    ASSERT_NE(o.job, nullptr);
    EXPECT_STREQ(o.job->getJobName(), "MAIN");
    EXPECT_STREQ(o.job->getJobNameSuffix(), ".JBR");

    // A path without "/": the name from the start of the path.
    const QString before = QDir::currentPath();
    // The current directory is changed so a bare file name can be opened.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    o = openJob("MAIN.JBR");
    // The directory is restored before the assertions, so a failing assertion cannot leave later
    // tests in the wrong directory.
    QDir::setCurrent(before);
    ASSERT_NE(o.job, nullptr);
    EXPECT_STREQ(o.job->getJobName(), "MAIN");
    EXPECT_STREQ(o.job->getJobNameSuffix(), ".JBR");
}

// A file already at the current version with matching header fields is opened without any
// write-back.
TEST_F(OpenTest, CurrentFileIsNotWritten)
{
    const std::string file = path("MAIN.JBR");
    const std::string text = std::string(kCurrentHeader) + "NOP\nEND\n";
    writeFile(file, text);
    Opened o = openJob(file.c_str());
    ASSERT_NE(o.job, nullptr);
    // open prints a "Job file:" line for each write-back, so zero such lines means nothing was
    // written.
    EXPECT_EQ(countOf(o.out, "Job file:"), 0) << o.out;
    EXPECT_EQ(readFile(file), text);
    // No backup exists because nothing was written.
    EXPECT_FALSE(exists(file + ".bak"));
    // open prints the cooperative flag it settled on.
    EXPECT_NE(o.out.find("whole_program->getCmdRobotWetherDB()NoCooperative\n"), std::string::npos);
}

// ---- migration -----------------------------------------------------------

// A P position of 14 values 1..14 (the third bound to I001) and an E
// position of 21 values 1..21.
const char kOldPositions[] =
    "P0001 = 1.0,2.0,I001,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0\n"
    "E0001 = 1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0,15.0,16.0,17.0,18.0,19.0,20.0,21.0\n";

// The complete file as it reads after migration, with the date removed by withoutDate: the
// position section heads it, the INTV line gains a trailing space, and the header follows
// //INSTRUCTION with version 1.0.5.
std::string expectedFile(const std::string& positions, const std::string& cooperative)
{
    return "//DIR\n//JOB\n//NAME MAIN\n//POS\n///NPOS 1,0,0,0,0,0\n///POSTYPE PULSE\n///PULSE\n" + positions +
           "INTV I001 = 3 \n//INSTRUCTION\n///DATE -\nROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [" + cooperative +
           "]\nPROVERSION = [1.0.5]\nNOP\nMOVJ P0001 VJ = 50 % PL = 0 ACC = 20 DEC = 20 0\nEND\n";
}

// One migration row: the starting version and header flag, the expected number of write-backs, the
// position lines expected afterwards and the cooperative flag as finally written.
struct MigrationCase {
    const char* from;        // "" for a file without PROVERSION
    const char* cooperative; // DOUBLEROBOT of the file, or null for none
    int writes;
    const char* positions;   // the positions as written afterwards
    const char* finalCooperative;
};

// Both re-layouts: P keeps 14 of its 21 values in the file, E all 21.
const char kBothLayouts[] =
    "E0001 = 1.0,2.0,0.0,0.0,0.0,0.0,0.0,3.0,4.0,5.0,6.0,7.0,8.0,0.0,9.0,10.0,11.0,12.0,13.0,14.0,0.0\n"
    "P0001 = 1.0,2.0,0.0,0.0,0.0,0.0,0.0,I001,4.0,5.0,6.0,7.0,8.0,0.0\n";
// Re-layout B alone.
const char kLayoutB[] =
    "E0001 = 1.0,2.0,3.0,4.0,5.0,0.0,0.0,6.0,7.0,8.0,9.0,10.0,11.0,0.0,12.0,13.0,14.0,15.0,16.0,17.0,0.0\n"
    "P0001 = 1.0,2.0,I001,4.0,5.0,0.0,0.0,6.0,7.0,8.0,9.0,10.0,11.0,0.0\n";
// Untouched.
const char kUntouched[] =
    "E0001 = 1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0,15.0,16.0,17.0,18.0,19.0,20.0,21.0\n"
    "P0001 = 1.0,2.0,I001,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0\n";

class Migration : public OpenTest, public testing::WithParamInterface<MigrationCase> {};

TEST_P(Migration, WritesEveryStepAndKeepsTheOriginal)
{
    const MigrationCase& c = GetParam();
    const std::string file = path("MAIN.JBR");
    // The old file: positions, an INTV line and the robot type, then an optional flag and an
    // optional version, then the instructions.
    std::string text = std::string(kOldPositions) + "INTV I001 = 3\nROBOTTYPE = [R_GENERAL_6S]\n";
    // A null cooperative value leaves out the DOUBLEROBOT line altogether.
    if (c.cooperative)
        text += std::string("DOUBLEROBOT = [") + c.cooperative + "]\n";
    // An empty from value leaves out PROVERSION, giving a file older than any versioned one.
    if (*c.from)
        text += std::string("PROVERSION = [") + c.from + "]\n";
    text += "NOP\nMOVJ P0001 VJ = 50 % PL = 0 ACC = 20 DEC = 20 0\nEND\n";
    writeFile(file, text);

    // The caller asks for NoCooperative, which matches or fills in the flag in every row.
    Opened o = openJob(file.c_str(), kRobot, "NoCooperative");
    ASSERT_NE(o.job, nullptr) << o.out;
    // Each migration step that rewrites the file prints one "Job file:" line with the path; the
    // count has to equal the row's writes exactly.
    EXPECT_EQ(countOf(o.out, "Job file:" + file + "|\n"), c.writes) << o.out;
    EXPECT_EQ(o.job->getProgramVersion(), "1.0.5");
    // After all its steps the file on disk is the expected layout for the row.
    EXPECT_EQ(withoutDate(readFile(file)), expectedFile(c.positions, c.finalCooperative));
    // The original is kept beside the file, byte for byte.
    EXPECT_EQ(readFile(file + ".bak"), text);

    // The job in memory is the migrated one: its move still shares P0001.
    const RobotPos* p = o.job->getPosition("P0001");
    ASSERT_NE(p, nullptr);
    // Command 1 is the move after NOP; it has to point at the job's P0001 even after migration has
    // rearranged that position.
    EXPECT_EQ(o.job->getCommandByPos(1)->getRobotPos(), p);

    // Opening again changes nothing and makes no second backup.
    const std::string after = readFile(file);
    Opened again = openJob(file.c_str());
    ASSERT_NE(again.job, nullptr);
    EXPECT_EQ(countOf(again.out, "Job file:"), 0);
    EXPECT_EQ(readFile(file), after);
    EXPECT_FALSE(exists(file + ".bak1"));
}

// Write counts shrink as the start version grows: 6 writes from an unversioned file with the flag,
// 7 without it (filling in the flag costs one more). From 1.0.0 only layout B applies, and from
// 1.0.1 on the positions stay as they are.
INSTANTIATE_TEST_SUITE_P(EveryVersion, Migration, testing::Values(
    MigrationCase{"", "NoCooperative", 6, kBothLayouts, "NoCooperative"},
    MigrationCase{"", nullptr, 7, kBothLayouts, "NoCooperative"},
    MigrationCase{"1.0.0", "NoCooperative", 5, kLayoutB, "NoCooperative"},
    MigrationCase{"1.0.1", nullptr, 5, kUntouched, "NoCooperative"},
    MigrationCase{"1.0.2", "NoCooperative", 3, kUntouched, "NoCooperative"},
    MigrationCase{"1.0.3", "NoCooperative", 2, kUntouched, "NoCooperative"},
    MigrationCase{"1.0.4", nullptr, 2, kUntouched, "NoCooperative"}),
    // The version it starts from and whether the file names its cooperative
    // flag: from_1_0_0_with_flag, from_none_without_flag.
    [](const testing::TestParamInfo<MigrationCase>& info) {
        return "from_" + caseLabel(info.param.from) + (info.param.cooperative ? "_with_flag" : "_without_flag");
    });

// The file has no PROVERSION, so both re-layouts apply; P0001 holds 21 values here.
TEST_F(OpenTest, RelayoutMovesEveryValueWithItsBinding)
{
    const std::string file = path("MAIN.JBR");
    std::string values;
    // Builds "1.0,2.0,...,21.0".
    for (int i = 1; i <= 21; ++i)
        values += (i > 1 ? "," : "") + std::to_string(i) + ".0";
    writeFile(file, "P0001 = " + values + "\nP0002 = 1.0,2.0,3.0,GD004\nROBOTTYPE = [R_GENERAL_6S]\n"
                    "DOUBLEROBOT = [NoCooperative]\nNOP\nEND\n");
    Opened o = openJob(file.c_str());
    ASSERT_NE(o.job, nullptr) << o.out;
    const RobotPos* p = o.job->getPosition("P0001");
    ASSERT_NE(p, nullptr);
    // Only the first 14 values survive, spread over the 21 slots with zeros in the new ones: value
    // 3, for example, moves from index 2 to index 7.
    const double want[21] = {1, 2, 0, 0, 0, 0, 0, 3, 4, 5, 6, 7, 8, 0, 9, 10, 11, 12, 13, 14, 0};
    for (int i = 0; i < 21; ++i) {
        EXPECT_DOUBLE_EQ(p->data[i], want[i]) << i;
        // Value 0 marks each slot as a plain number rather than a variable binding.
        EXPECT_EQ(p->paraVarData[i]->value, 0) << i;
        EXPECT_DOUBLE_EQ(p->paraVarData[i]->data, want[i]) << i;
    }
    // A variable moves with its value: value 3 becomes 6, then 8.
    const RobotPos* q = o.job->getPosition("P0002");
    ASSERT_NE(q, nullptr);
    // GD004 moves from index 3 to index 8 and keeps its variable kind, code 5.
    EXPECT_EQ(q->paraVarData[8]->varname, "GD004");
    EXPECT_EQ(q->paraVarData[8]->value, 5);
    // The slot the variable left is now a plain number.
    EXPECT_EQ(q->paraVarData[3]->value, 0);
}

// An existing .bak is left alone; the backup of this 1.0.4 file goes to .bak1 instead.
TEST_F(OpenTest, EarlierBackupIsNeverOverwritten)
{
    const std::string file = path("MAIN.JBR");
    writeFile(file + ".bak", "earlier backup");
    const std::string text = "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.4]\nNOP\nEND\n";
    writeFile(file, text);
    Opened o = openJob(file.c_str());
    ASSERT_NE(o.job, nullptr);
    EXPECT_EQ(readFile(file + ".bak"), "earlier backup");
    EXPECT_EQ(readFile(file + ".bak1"), text);
}

using ovktest::ScopedImmutable;

// A write-back that cannot be made once the original is kept (the file
// cannot be changed, whoever writes): the job is handed back as migrated;
// the file stays as it was.
TEST_F(OpenTest, FailedWriteBackLeavesTheFileAndHandsBackTheJob)
{
    const std::string file = path("MAIN.JBR");
    // A 1.0.3 file, so opening it needs at least one write-back.
    const std::string text = "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.3]\nNOP\nEND\n";
    writeFile(file, text);
    ASSERT_EQ(readFile(file), text);
    // The original can be kept beside it, but the file itself not written.
    const ScopedImmutable locked(file);
    // If locked.made is false, the test is skipped and reports locked.why.
    if (!locked.made)
        GTEST_SKIP() << locked.why;
    Opened o = openJob(file.c_str());
    ASSERT_NE(o.job, nullptr) << o.out;
    // A failed write-back does not set err.
    EXPECT_EQ(o.err, -100) << "left as the caller set it";
    EXPECT_EQ(o.job->getProgramVersion(), "1.0.5");
    // Both messages are printed: one for the write that failed and one for the file left as it
    // was.
    EXPECT_NE(o.out.find("Job file not written"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Job file not updated"), std::string::npos) << o.out;
    // After the first failure nothing more is tried.
    EXPECT_EQ(countOf(o.out, "Job file:"), 1) << o.out;
    EXPECT_EQ(readFile(file), text);
    // The backup was made before the failed write and holds the original text.
    EXPECT_EQ(readFile(file + ".bak"), text);
}

// A name the reader took across a line break cannot stand on one line: an
// older file holding one is opened (migrated in memory) but not written
// back with the name changed, and no backup is made.
TEST_F(OpenTest, WriteBackNeverChangesAText)
{
    const std::string file = path("MAIN.JBR");
    // The CALL name contains a line break inside its brackets.
    const std::string text = "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.4]\nNOP\n"
                             "CALL [$a\nb$]\nEND\n";
    writeFile(file, text);
    Opened o = openJob(file.c_str());
    ASSERT_NE(o.job, nullptr) << o.out;
    EXPECT_EQ(o.job->getProgramVersion(), "1.0.5");
    // The message quotes the name with the line break shown as \x0a.
    EXPECT_NE(o.out.find("line 14 holds a text that its line cannot hold as given (\"a\\x0ab\""), std::string::npos)
        << o.out;
    // No write-back is made, so the file stays as given and no backup appears.
    EXPECT_EQ(countOf(o.out, "Job file:"), 0) << o.out;
    EXPECT_EQ(readFile(file), text);
    EXPECT_FALSE(exists(file + ".bak"));
}

// Older jobs on read-only storage still open: migrated in memory, the file
// untouched, no backup attempted beside it.
TEST_F(OpenTest, OldJobInAReadOnlyFolderOpensUnchanged)
{
    // The folder holds an old file with an empty robot type and neither a flag nor a version.
    const std::string folder = path("media");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string file = folder + "/MAIN.JBR";
    const std::string text = std::string(kOldPositions) + "INTV I001 = 3\nROBOTTYPE = []\nNOP\nEND\n";
    writeFile(file, text);
    // The file is made read-only for everyone before the folder is locked too.
    ASSERT_TRUE(::chmod(file.c_str(), 0444) == 0);
    // If locked.made is false, the test is skipped and reports locked.why.
    const ScopedImmutable locked(folder);
    if (!locked.made)
        GTEST_SKIP() << locked.why;

    Opened o = openJob(file.c_str());
    ASSERT_NE(o.job, nullptr) << o.out;
    EXPECT_EQ(o.job->getProgramVersion(), "1.0.5");
    // The empty robot type is taken from the caller and the missing flag becomes NoCooperative,
    // both in memory only.
    EXPECT_EQ(o.job->getCmdRobotType(), kRobot);
    EXPECT_EQ(o.job->getCmdRobotWetherDB(), "NoCooperative");
    const RobotPos* p = o.job->getPosition("E0001");
    ASSERT_NE(p, nullptr);
    // Index 7 of E0001 holds 3.0 only after re-layout, so the job in memory is the migrated one.
    EXPECT_DOUBLE_EQ(p->data[7], 3.0) << "migrated in memory";
    EXPECT_NE(o.out.find("Job file not updated"), std::string::npos) << o.out;
    EXPECT_EQ(countOf(o.out, "Job file:"), 0) << o.out;
    EXPECT_EQ(readFile(file), text);
    // Hidden files are listed too: the folder holds only the job, with no backup or temporary file
    // left beside it.
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden), QStringList{"MAIN.JBR"});
}

// An old file that is then refused is neither migrated on disk nor backed up.
TEST_F(OpenTest, RefusedJobLeavesItsFileUntouched)
{
    const std::string file = path("MAIN.JBR");
    // A file whose robot type is R_SCARA opened as kRobot cannot pass the type check.
    const std::string text = std::string(kOldPositions) + "INTV I001 = 3\nROBOTTYPE = [R_SCARA]\nNOP\nEND\n";
    const struct {
        const char* robotType;
        const char* text;
        const char* cooperative;
    } cases[] = {
        {kRobot, text.c_str(), "NoCooperative"},
        // A current file without flag: it would become NoCooperative.
        {"R_SCARA", "ROBOTTYPE = [R_SCARA]\nPROVERSION = [1.0.5]\nNOP\nEND\n", "Cooperative"},
        {"R_SCARA", "ROBOTTYPE = [R_SCARA]\nDOUBLEROBOT = [Cooperative]\nPROVERSION = [1.0.2]\nNOP\nEND\n",
         "NoCooperative"},
    };
    // In every case the mismatch is found before any write-back or backup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(file, c.text);
        Opened o = openJob(file.c_str(), c.robotType, c.cooperative);
        EXPECT_EQ(o.job, nullptr);
        EXPECT_EQ(o.err, ovk::kJobOpenRobotMismatch);
        EXPECT_EQ(countOf(o.out, "Job file:"), 0) << o.out;
        // The file is compared byte for byte with what was written, so not even a partial
        // migration reaches disk.
        EXPECT_EQ(readFile(file), c.text);
        EXPECT_FALSE(exists(file + ".bak"));
    }
}

// Every write-back keeps the original first, also the ones that only fill
// in the cooperative flag or the robot type of a current file.
TEST_F(OpenTest, CurrentFileFilledInKeepsItsOriginal)
{
    const std::string file = path("MAIN.JBR");
    const std::string noFlag = "ROBOTTYPE = [R_GENERAL_6S]\nPROVERSION = [1.0.5]\nNOP\nEND\n";
    const std::string noType = "ROBOTTYPE = []\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\nNOP\nEND\n";
    for (const std::string& text : {noFlag, noType}) {
        SCOPED_TRACE(text);
        // The backup from the first pass is removed, so the second pass writes .bak again rather
        // than .bak1.
        QFile::remove(QString::fromStdString(file + ".bak"));
        writeFile(file, text);
        Opened o = openJob(file.c_str());
        ASSERT_NE(o.job, nullptr) << o.out;
        // Filling in a single field still takes exactly one write-back, and the original is kept
        // first.
        EXPECT_EQ(countOf(o.out, "Job file:"), 1) << o.out;
        EXPECT_EQ(readFile(file + ".bak"), text);
        EXPECT_NE(readFile(file).find("DOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\n"), std::string::npos);
        // The empty robot type is filled in from kRobot, and the missing flag as NoCooperative.
        EXPECT_NE(readFile(file).find("ROBOTTYPE = [R_GENERAL_6S]\n"), std::string::npos);
    }
}

// ---- robot type and cooperative flag --------------------------------------

TEST_F(OpenTest, CooperativeFlag)
{
    const std::string file = path("MAIN.JBR");
    const std::string noFlag = "ROBOTTYPE = [R_GENERAL_6S]\nPROVERSION = [1.0.5]\nNOP\nEND\n";

    // Refused: the file is not written (the flag is filled in memory only).
    writeFile(file, noFlag);
    // A file without a flag counts as NoCooperative, so a Cooperative caller is refused.
    Opened o = openJob(file.c_str(), kRobot, "Cooperative");
    EXPECT_EQ(o.job, nullptr);
    EXPECT_EQ(o.err, ovk::kJobOpenRobotMismatch);
    EXPECT_EQ(countOf(o.out, "Job file:"), 0);
    EXPECT_EQ(readFile(file), noFlag);

    // Rewritten because a refused open may not be relied on to keep the file.
    writeFile(file, noFlag);
    o = openJob(file.c_str(), kRobot, "NoCooperative");
    ASSERT_NE(o.job, nullptr);
    EXPECT_EQ(o.job->getCmdRobotWetherDB(), "NoCooperative");

    writeFile(file, "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [Cooperative]\nPROVERSION = [1.0.5]\nNOP\nEND\n");
    o = openJob(file.c_str(), kRobot, "NoCooperative");
    EXPECT_EQ(o.err, ovk::kJobOpenRobotMismatch);
    // A file flag that matches the caller's text exactly opens with nothing to write.
    o = openJob(file.c_str(), kRobot, "Cooperative");
    EXPECT_NE(o.job, nullptr);
    EXPECT_EQ(countOf(o.out, "Job file:"), 0);

    // A flag opens only with the same text; without one, only "Cooperative"
    // is refused.
    for (const char* other : {"cooperative", "", "Cooperative "}) {
        o = openJob(file.c_str(), kRobot, other);
        EXPECT_EQ(o.err, ovk::kJobOpenRobotMismatch) << other;
        // Opening noFlag writes the flag into the file, so the Cooperative file is written again
        // at the end of each pass for the next pass.
        writeFile(file, noFlag);
        o = openJob(file.c_str(), kRobot, other);
        ASSERT_NE(o.job, nullptr) << other;
        EXPECT_EQ(o.job->getCmdRobotWetherDB(), "NoCooperative");
        writeFile(file, "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [Cooperative]\nPROVERSION = [1.0.5]\nNOP\nEND\n");
    }
}

TEST_F(OpenTest, RobotType)
{
    const std::string file = path("MAIN.JBR");
    // An empty robot type takes the caller's type, and that is written back once.
    writeFile(file, "ROBOTTYPE = []\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\nNOP\nEND\n");
    Opened o = openJob(file.c_str(), "R_SCARA", "NoCooperative");
    ASSERT_NE(o.job, nullptr);
    EXPECT_EQ(o.job->getCmdRobotType(), "R_SCARA");
    EXPECT_EQ(countOf(o.out, "Job file:"), 1);
    EXPECT_NE(readFile(file).find("ROBOTTYPE = [R_SCARA]\n"), std::string::npos);

    // The type now written in the file is R_SCARA, so opening with kRobot is a mismatch.
    o = openJob(file.c_str(), kRobot, "NoCooperative");
    EXPECT_EQ(o.job, nullptr);
    EXPECT_EQ(o.err, ovk::kJobOpenRobotMismatch);
    // The mismatch message ends with the file name.
    EXPECT_NE(o.out.find("作业中的机器人类型与当前机器人类型不一致 文件名：" + file + "\n"), std::string::npos);
}

// ---- round trip -------------------------------------------------------------

// Every motion and flow form as the writer writes it: read, written by the
// model, and read again, each instruction is the same.
const char* const kWrittenForms[] = {
    "MOVJ P0001 VJ = 50 % PL = 0 ACC = 20 DEC = 20 0",
    "MOVL P0002 V = 100 mm/s PL = 1 ACC = 10.5 DEC = 20 2.5",
    "MOVC P0001 V = 12 cm/s PL = 2 ACC = 1 DEC = 1 0",
    "MOVCA P0001 V = 5 mm/s PL = 0 ACC = 1 DEC = 1 SPIN = 3 0",
    "IMOV P0001 V = 5 mm/sTF PL = 0 ACC = 1 DEC = 1 0",
    "MOVS P0001 V = 5 mm/s PL = 0 ACC = 1 DEC = 1 0",
    "CIL P0001 V = 5 mm/s PL = 0 ACC = 1 DEC = 1 ID = 2 0",
    "MOVJEXT E0001 VJ = 5 % PL = 0 ACC = 1 DEC = 1 0",
    "MOVLEXT P0001 V = 5 mm/s PL = 0 ACC = 1 DEC = 1 SYNC = 2 0",
    "MOVCEXT P0001 V = 5 mm/s PL = 0 ACC = 1 DEC = 1 SYNC = GI001 0",
    "CILEXT_BEGIN  V = 5 mm/s ACC = 1 DEC = 1 ID = 2",
    "CILEXT_MOVE  V = 5 mm/s ACC = 1 DEC = 1",
    "MOVJDOUBLE P0001 VJ = 5 % PL = 0 ACC = 1 DEC = 1 0",
    "MOVLDOUBLE P0001 V = 5 mm/s PL = 0 ACC = 1 DEC = 1 0",
    "MOVCDOUBLE P0001 V = 5 mm/s PL = 0 ACC = 1 DEC = 1 0",
    "MOVCADOUBLE P0001 V = 5 mm/s PL = 0 ACC = 1 DEC = 1 SPIN = D003 0",
    "SAMOV RP0001 V = 5 mm/sUF# PL = 0 ACC = 1 DEC = 1 0",
    "POLISH_EDGE P0001 V = 5 mm/s PL = 0 ACC = 1 DEC = 1 T = 2 ID = 3 ANGLE = 45.5 0",
    "MOVL P$I001 V = I002 PL = B001 ACC = GD001 DEC = D002 I003",
    "MOVJ GP$GI001 VJ = D001 PL = 0 ACC = 1 DEC = 1 0",
    "MOVJ GP0001 VJ = 5 % PL = 0 ACC = 1 DEC = 1 0 DISABLE",
    "USERDEFINE ID = 4",
    "CALL [$a b$]",
    "CALL_LUAFILE [$x.lua$]",
    "PTHREAD_START [$t$] LOCAL",
    "PTHREAD_END [$t$] GLOBAL",
    "PTHREAD_STATE [$t$] GLOBAL I001",
    "PTHREAD_STATE  MainProgram GI002",
    "PAUSERUN ALL",
    "PAUSERUN MAIN",
    "PAUSERUN [$j$]",
    "CONTINUERUN MAIN",
    "CONTINUERUN [$j$]",
    "STOPRUN",
    "RESTARTRUN",
    "TIMER T = 2.5",
    "TIMER T = D[I001]",
    "WAIT {(DIN1 == 1)}",
    "WAIT {(DIN1 == 1)}  T = 2.5",
    "WAIT {(DIN1 == 1)} NOW = 1",
    "WAIT {(DIN1 == 1)}  T = 3 NOW = 0",
    "WAIT {(AIN2 > 1.5)}  F = 0.5 NOW = 1",
    "WAIT {(DIN$I001 != AIN$GI002)}  T = 4  F = 0.25 NOW = 1",
    "CLKSTART ID = 2 GD001",
    "CLKSTOP ID = 2",
    "CLKRESET ID = 2",
    "WHILE {(I001 == 0)}",
    "ENDWHILE",
    "UNTIL {(READ_DOUT3 != READ_DOUT4)}",
    "ENDUNTIL",
    "IF {(I001 == 1) AND (D002 > 2.5)} OR {(DIN3 == 1)}",
    "ELSEIF {(GB003 <= B004) NOT (S[I001] >= I002)} AND {(I001 < AIN4)}",
    "ELSE",
    "ENDIF",
    "LABEL [$L1$]",
    "JUMP [$L1$]",
    "JUMP [$L1$]  WHEN {(I001 == 1)} OR {(I002 == -2) AND (I003 == 3)}",
};

TEST_F(OpenTest, EveryFormWrittenByTheModelReadsBackTheSame)
{
    const std::string file = path("MAIN.JBR");
    // Every key the forms use is defined: P0002 binds its second value to I001, RP0001 is there
    // for SAMOV, and E0001 has 21 values for MOVJEXT.
    std::string text = "P0001 = 1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0\n"
                       "P0002 = 1.0,I001,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0\n"
                       "RP0001 = 1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0\n"
                       "E0001 = 1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0,15.0,16.0,17.0,18.0,19.0,20.0,21.0\n";
    // The current header keeps this first open free of migration, so the commands read are exactly
    // the forms.
    text += kCurrentHeader;
    text += "NOP\n";
    for (const char* line : kWrittenForms)
        text += std::string(line) + "\n";
    text += "END\n";
    writeFile(file, text);

    Opened first = openJob(file.c_str());
    ASSERT_NE(first.job, nullptr) << first.out << first.errText;
    std::vector<Command*> a = commandsOf(*first.job);
    // Two more commands than forms: NOP first and END last.
    ASSERT_EQ(a.size(), std::size(kWrittenForms) + 2);
    // The forms are the writer's own lines.
    for (std::size_t i = 0; i < std::size(kWrittenForms); ++i)
        EXPECT_EQ(a[i + 1]->toString(), kWrittenForms[i]);

    const std::string copy = path("COPY.JBR");
    testing::internal::CaptureStdout();
    // The job is written to a copy with a fixed date; the writer's output is captured and thrown
    // away.
    const bool stored = first.job->storeFile(copy.c_str(), "2024.01.01 00:00:00");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stored);

    Opened second = openJob(copy.c_str());
    ASSERT_NE(second.job, nullptr) << second.out << second.errText;
    // The writer produces a current file, so reading it back needs no write-back.
    EXPECT_EQ(countOf(second.out, "Job file:"), 0);
    std::vector<Command*> b = commandsOf(*second.job);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i]->toString(), a[i]->toString());
        // The JSON form is compared as well, catching fields that toString does not show.
        EXPECT_EQ(jsonText(b[i]->toJson()), jsonText(a[i]->toJson())) << a[i]->toString();
        EXPECT_EQ(b[i]->logout, a[i]->logout);
        // Line numbers are compared as offsets from the first command, so a different number of
        // lines before NOP in the two files does not matter.
        EXPECT_EQ(b[i]->lineNo - b.front()->lineNo, a[i]->lineNo - a.front()->lineNo);
    }
    // Moves share the job's positions in both.
    EXPECT_EQ(b[1]->getRobotPos(), second.job->getPosition("P0001"));
    EXPECT_NE(b[1]->getRobotPos(), nullptr);
}

} // namespace
