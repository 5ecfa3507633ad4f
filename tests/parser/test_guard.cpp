// A job text replaces a file only when the job-file reader reads it back to
// the same instructions, and replacing it never leaves half a job: on
// storeFile, on open's write-backs, and on a full disk in a folder the user
// may not write.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commandfactory.h"
#include "jobopen.h"
#include "jobparser.h"
#include "parsertestutil.h"
#include "program.h"
#include "robotpos.h"
#include "../support/asnobody.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const char kRobot[] = "R_GENERAL_6S";

// An instruction with a fixed line, standing in for a faulty writer.
class LineCommand : public Command {
public:
    LineCommand(Type type, const std::string& line) : Command(type), m_line(line) {}
    std::string toString() const override { return m_line; }

private:
    std::string m_line;
};

// A disabled instruction with a fixed line (the marker is appended).
Command* disabledLine(Command::Type type, const std::string& line)
{
    auto* c = new LineCommand(type, line + " DISABLE");
    c->logout = true;
    return c;
}

std::unique_ptr<ProgramJOB> jobWith(std::initializer_list<Command*> commands)
{
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("J", kRobot, "NoCooperative"));
    whole_program = nullptr;
    for (Command* c : commands) {
        Command* owned = c;
        job->insertCommand(job->getCommandCount() - 1, owned);
    }
    return job;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// storeFile refuses a text the reader refuses or reads back with other
// instructions, keeps the old file and names the first line at fault.
TEST(StoreGuard, RefusesTextsThatDoNotReadBackAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("J.JBR").toStdString();
    const std::string old = "old bytes, kept\n";
    Json::Value dout;
    dout["type"] = 16;   // its default line has no form in the reader
    const struct {
        const char* name;
        Command* command;
        std::string named;   // the fault message names this line
    } cases[] = {
        {"a line the reader refuses", CommandFactory().createCommand(dout, nullptr), "the reader refuses line 14 \"DOUT (0) 0 T = 0 0\""},
        {"two instructions on one line", new LineCommand(Command::CMD_TIMER, "TIMER T = 1 TIMER T = 2"),
         "line 14 \"TIMER T = 1 TIMER T = 2\" does not read back as its instruction (3 instructions written, 4 read back)"},
        {"another kind", new LineCommand(Command::CMD_TIMER, "STOPRUN"), "line 14 \"STOPRUN\" does not read back"},
        {"no instruction", new LineCommand(Command::CMD_TIMER, ""), "line 14 \"\" does not read back"},
        // The same kinds read back, but not the same program: a comment
        // ends the line early, a text disables the instruction.
        {"a comment ends the guard", new LineCommand(Command::CMD_JUMP, "JUMP *L1 //  WHEN {(I001 == 1)} DISABLE"),
         "line 14 \"JUMP *L1 //  WHEN {(I001 == 1)} DISABLE\" is written differently once read back "
         "(\"JUMP [$L1$]\")"},
        {"a comment ends the time-out",
         new LineCommand(Command::CMD_WAIT, "WAIT {(I001 == 1)} // == 1)}  T = 5 DISABLE"),
         "line 14 \"WAIT {(I001 == 1)} // == 1)}  T = 5 DISABLE\" is written differently once read back"},
        {"a text disables", new LineCommand(Command::CMD_SUB, "SUB 0 5DISABLE"),
         "line 14 \"SUB 0 5DISABLE\" does not read back as its instruction (3 instructions written, 3 read back)"},
        {"a text enables", disabledLine(Command::CMD_TIMER, "TIMER T = 1 //"),
         "line 14 \"TIMER T = 1 // DISABLE\" does not read back as its instruction"},
        {"a value the reader cuts", new LineCommand(Command::CMD_INT, "INT I001 = 2147483648"),
         "line 14 \"INT I001 = 2147483648\" is written differently once read back (\"INT I001 = 2147483647\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.command, nullptr);
        writeFile(path, old);
        std::unique_ptr<ProgramJOB> job = jobWith({c.command});
        CaptureStdout();
        EXPECT_FALSE(job->storeFile(path.c_str(), "D"));
        const std::string out = GetCapturedStdout();
        EXPECT_NE(out.find("Job file not written: " + path + ": "), std::string::npos) << out;
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
        EXPECT_EQ(readFile(path), old);
    }
    // The same job without the faulty line is stored.
    std::unique_ptr<ProgramJOB> good = jobWith({new LineCommand(Command::CMD_TIMER, "TIMER T = 1")});
    CaptureStdout();
    EXPECT_TRUE(good->storeFile(path.c_str(), "D"));
    GetCapturedStdout();
    EXPECT_EQ(readFile(path), good->fileText("D"));
}

// open writes a job back (here to fill in the caller's robot type) only
// when the text opens again and reads back the same; a caller's robot type
// that the reader cannot read leaves the file as it was, and the job is
// opened from memory.
TEST(StoreGuard, OpenDoesNotWriteBackWhatWouldNotOpenAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("J.JBR").toStdString();
    const std::string original = "DOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\nNOP\nTIMER T = 2\nEND\n";
    writeFile(path, original);
    int err = -100;
    CaptureStdout();
    std::unique_ptr<ProgramJOB> job(ProgramJOB::open(path.c_str(), "R]6S", err, "NoCooperative"));
    const std::string out = GetCapturedStdout();
    whole_program = nullptr;
    ASSERT_NE(job, nullptr) << out;
    EXPECT_EQ(job->getCmdRobotType(), "R]6S");
    EXPECT_EQ(job->getCommandCount(), 3);
    EXPECT_EQ(readFile(path), original);
    EXPECT_NE(out.find("Job file not updated, the job is opened as read: " + path), std::string::npos) << out;

    // A robot type the reader takes is written back.
    CaptureStdout();
    job.reset(ProgramJOB::open(path.c_str(), kRobot, err, "NoCooperative"));
    GetCapturedStdout();
    whole_program = nullptr;
    ASSERT_NE(job, nullptr);
    EXPECT_NE(readFile(path).find("ROBOTTYPE = [R_GENERAL_6S]\n"), std::string::npos);
}

// A file too large for the reader is refused with a clear message, before
// anything is parsed.
TEST(StoreGuard, OpenRefusesAFileOverTheSizeCap)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("BIG.JBR").toStdString();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("NOP\nEND\n", f);
        // A sparse file: the size without the bytes.
        ASSERT_EQ(::ftruncate(::fileno(f), 64 * 1024 * 1024 + 1), 0);
        std::fclose(f);
    }
    int err = -100;
    CaptureStdout();
    std::unique_ptr<ProgramJOB> job(ProgramJOB::open(path.c_str(), kRobot, err, "NoCooperative"));
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(job, nullptr);
    EXPECT_EQ(err, ovk::kJobOpenTooLarge);
    EXPECT_NE(out.find("Job file too large to open (more than 64 MiB): " + path), std::string::npos) << out;
}

// What the writer writes the reader reads: IO variables, a position whose
// first value is a variable, robot-type and cooperative texts that are no
// bare names. Such a job is stored, opens, and is stored again byte for
// byte the same.
TEST(StoreGuard, WhatTheWriterWritesReadsBackTheSame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("J.JBR").toStdString();
    const struct {
        const char* robotType;
        const char* cooperative;
    } headers[] = {{"R6", "0"}, {"R-6 X/2", "Co-op 1"}, {kRobot, "NoCooperative"}};
    for (const auto& h : headers) {
        SCOPED_TRACE(h.robotType);
        std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("J", h.robotType, h.cooperative));
        whole_program = nullptr;
        ASSERT_TRUE(job->setVariantIO("X1", true));
        ASSERT_TRUE(job->setVariantIO("Y20", false));
        ASSERT_TRUE(job->setVariantInt("I001", 7));
        ASSERT_TRUE(job->setVariantDouble("D002", 2.5));
        auto* pos = new RobotPos();
        pos->setPosKey("P0001");
        pos->appendVariable("D001");
        pos->appendValue(2.0);
        pos->appendVariable("GI003");
        ASSERT_TRUE(job->insertPosition("P0001", pos));
        Command* timer = new LineCommand(Command::CMD_TIMER, "TIMER T = 1");
        job->insertCommand(1, timer);

        CaptureStdout();
        const bool stored = job->storeFile(path.c_str(), "D");
        const std::string out = GetCapturedStdout();
        ASSERT_TRUE(stored) << out;
        const std::string text = readFile(path);
        EXPECT_NE(text.find("P0001 = D001,2.0,GI003,"), std::string::npos) << text;
        EXPECT_NE(text.find("X1 = 1 \nY20 = 0 \nINTV I001 = 7 \n"), std::string::npos) << text;

        int err = -100;
        CaptureStdout();
        std::unique_ptr<ProgramJOB> opened(ProgramJOB::open(path.c_str(), h.robotType, err, h.cooperative));
        GetCapturedStdout();
        whole_program = nullptr;
        ASSERT_NE(opened, nullptr) << err;
        EXPECT_EQ(opened->getCmdRobotType(), h.robotType);
        EXPECT_EQ(opened->getCmdRobotWetherDB(), h.cooperative);
        EXPECT_TRUE(opened->variantSegment->getIOVariant("X1"));
        EXPECT_EQ(opened->variantSegment->ioVariants.size(), 2u);
        const RobotPos* back = opened->getPosition("P0001");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->paraVarData[0]->varname, "D001");
        CaptureStdout();
        EXPECT_TRUE(opened->storeFile(path.c_str(), "D"));
        GetCapturedStdout();
        EXPECT_EQ(readFile(path), text);
    }
}

// An open whose write-back is refused leaves no backup behind, however
// often the file is opened; one that writes keeps one original.
TEST(StoreGuard, RepeatedOpensWithARefusedWriteBackLeaveNoBackups)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("J.JBR").toStdString();
    const std::string original = "DOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\nNOP\nTIMER T = 2\nEND\n";
    writeFile(path, original);
    for (int i = 0; i < 5; ++i) {
        int err = -100;
        CaptureStdout();
        std::unique_ptr<ProgramJOB> job(ProgramJOB::open(path.c_str(), "R]6", err, "NoCooperative"));
        const std::string out = GetCapturedStdout();
        whole_program = nullptr;
        ASSERT_NE(job, nullptr) << out;
        EXPECT_EQ(out.find("original kept"), std::string::npos) << out;
    }
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"J.JBR"});

    for (int i = 0; i < 3; ++i) {
        int err = -100;
        CaptureStdout();
        std::unique_ptr<ProgramJOB> job(ProgramJOB::open(path.c_str(), "R6", err, "NoCooperative"));
        GetCapturedStdout();
        whole_program = nullptr;
        ASSERT_NE(job, nullptr);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"J.JBR", "J.JBR.bak"}));
    EXPECT_EQ(readFile(path + ".bak"), original);
}

// Stores run as a user who may write the job file but not its folder.
using ovktest::asNobody;

std::unique_ptr<ProgramJOB> timerJob(int count)
{
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("J", kRobot, "NoCooperative"));
    whole_program = nullptr;
    for (int i = 0; i < count; ++i) {
        Command* c = new LineCommand(Command::CMD_TIMER, "TIMER T = " + std::to_string(100000 + i));
        job->insertCommand(job->getCommandCount() - 1, c);
    }
    return job;
}

// In a folder the user may not write, the file is rewritten in place. On a
// full disk the new text is refused before anything is changed (the old
// bytes stay, where the write used to truncate the file and leave part of
// the new text); with room it is written whole, longer or shorter.
TEST(StoreGuard, InPlaceWriteOnAFullDiskKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const std::string why = ovktest::whyNobodyIsOutOfReach();
    if (!why.empty())
        GTEST_SKIP() << "root here cannot write as an ordinary user: " << why;
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(base.path().toLocal8Bit().constData(), 0755), 0);
    const std::string mountPoint = base.filePath("fs").toStdString();
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
    const ScopedTmpfs fs(mountPoint, "128k");
    if (!fs.mounted())
        GTEST_SKIP() << fs.why();

    const std::string folder = mountPoint + "/job";
    const std::string path = folder + "/J.JBR";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::unique_ptr<ProgramJOB> oldJob = timerJob(3000);
    CaptureStdout();
    ASSERT_TRUE(oldJob->storeFile(path.c_str(), "D"));
    GetCapturedStdout();
    const std::string old = readFile(path);
    ASSERT_GT(old.size(), 50000u);

    // Fill the file system.
    const std::string filler = mountPoint + "/filler";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

    std::unique_ptr<ProgramJOB> longer = timerJob(3500);
    CaptureStdout();
    const ovktest::AsNobody stored = asNobody([&] { return longer->storeFile(path.c_str(), "D"); });
    const std::string out = GetCapturedStdout();
    ASSERT_TRUE(stored.became) << stored.why;
    EXPECT_FALSE(stored.ok);
    EXPECT_NE(out.find("no room for the new text"), std::string::npos) << out;
    EXPECT_EQ(readFile(path), old);

    // With room again the longer job is written whole, and a shorter one
    // leaves nothing of the longer behind.
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    CaptureStdout();
    const ovktest::AsNobody longerStored = asNobody([&] { return longer->storeFile(path.c_str(), "D"); });
    GetCapturedStdout();
    ASSERT_TRUE(longerStored.became) << longerStored.why;
    EXPECT_TRUE(longerStored.ok);
    EXPECT_EQ(readFile(path), longer->fileText("D"));
    std::unique_ptr<ProgramJOB> shorter = timerJob(10);
    CaptureStdout();
    const ovktest::AsNobody shorterStored = asNobody([&] { return shorter->storeFile(path.c_str(), "D"); });
    GetCapturedStdout();
    ASSERT_TRUE(shorterStored.became) << shorterStored.why;
    EXPECT_TRUE(shorterStored.ok);
    EXPECT_EQ(readFile(path), shorter->fileText("D"));
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden), QStringList{"J.JBR"});
}

} // namespace
