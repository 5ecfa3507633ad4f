#include "program.h"
#include "../support/asnobody.h"
#include "../support/immutable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>


namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// An instruction with a fixed line, standing in for any family.
class LineCommand : public Command {
public:
    explicit LineCommand(const std::string& line) : Command(CMD_TIMER), m_line(line) {}
    std::string toString() const override { return m_line + toDisableString(); }

private:
    std::string m_line;
};

RobotPos* position(const char* key)
{
    RobotPos* p = new RobotPos;
    p->setPosKey(key);
    return p;
}

TEST(JobWriter, NewJobFileByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("J1.JBR").toStdString();
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen(path.c_str(), "R_GENERAL_6S", "NoCooperative"));
    whole_program = nullptr;
    CaptureStdout();
    EXPECT_TRUE(job->storeFile("2022.08.05 14:03:09"));
    EXPECT_EQ(GetCapturedStdout().rfind("Job file:" + path + "|\n", 0), 0u);
    EXPECT_EQ(readFile(QString::fromStdString(path)),
              "//DIR\n"
              "//JOB\n"
              "//NAME " + path + "\n"
              "//POS\n"
              "///NPOS 0,0,0,0,0,0\n"
              "///POSTYPE PULSE\n"
              "///PULSE\n"
              "//INSTRUCTION\n"
              "///DATE 2022.08.05 14:03:09\n"
              "ROBOTTYPE = [R_GENERAL_6S]\n"
              "DOUBLEROBOT = [NoCooperative]\n"
              "PROVERSION = [1.0.5]\n"
              "NOP\n"
              "END\n");
    // Nothing but the job file is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(JobWriter, SectionsPositionsVariablesAndInstructions)
{
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("J1", "R", "1"));
    whole_program = nullptr;
    RobotPos* p = position("P0002");
    p->paraVarData[0]->data = 90.0;
    p->paraVarData[1]->setParaNameAndValue("D001");
    job->insertPosition("P0002", p);
    job->insertPosition("RP0001", position("RP0001"));
    job->insertPosition("E0001", position("E0001"));
    job->insertPosition("AP0001", position("AP0001"));
    // Global and kind-less positions never reach the file.
    job->getAllPosition()->positions["GE0001"] = position("GE0001");
    job->getAllPosition()->positions["GP0001"] = position("GP0001");
    job->getAllPosition()->positions["A1"] = position("A1");

    job->setVariantBool("B001", true);
    job->setVariantDouble("D002", 1.0);
    job->setVariantDouble("D001", 2.5);
    // Names the reader cannot read back: the setters refuse them, so they
    // are put into the segment directly to see what the writer makes.
    EXPECT_FALSE(job->setVariantInt("X", 5));
    EXPECT_FALSE(job->setVariantIO("X", true));
    EXPECT_FALSE(job->setVariantIO("IO0", false));
    job->variantSegment->setIntVariant("X", 5);
    job->variantSegment->setIOVariant("X", true);
    job->variantSegment->setIOVariant("IO0", false);
    EXPECT_TRUE(job->setProgramVersion("1.0.3"));

    for (int i = 0; i < 5; ++i) {
        Command* c = new LineCommand("TIMER T = " + std::to_string(i));
        job->insertCommand(job->getCommandCount() - 1, c);
    }
    job->getCommandByPos(2)->logout = true;

    const std::string zeros13 = ",0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0";
    std::string zeros20;
    for (int i = 0; i < 20; ++i)
        zeros20 += ",0.0";
    const std::string positions = "AP0001 = 0.0" + zeros13 + "\n"
                                  + "E0001 = 0.0" + zeros20 + "\n"
                                  + "P0002 = 90.0,D001" + zeros13.substr(4) + "\n"
                                  + "RP0001 = 0.0" + zeros13 + "\n";
    const std::string variables = "IO0 = 0 \nX = 1 \nINTV X = 5 \nFLOATV D001 = 2.5000 \nFLOATV D002 = 1.0000 \n"
                                  "BOOLV B001 = 1 \n";
    const std::string instructions = "NOP\nTIMER T = 0\nTIMER T = 1 DISABLE\nTIMER T = 2\nTIMER T = 3\n"
                                     "TIMER T = 4\nEND\n";
    EXPECT_EQ(job->toString(), positions + variables + instructions);

    QTemporaryDir dir;
    const QString path = dir.filePath("J.JBR");
    EXPECT_EQ(job->fileText("D"), "//DIR\n//JOB\n//NAME J1\n//POS\n///NPOS 5,0,0,0,0,0\n///POSTYPE PULSE\n///PULSE\n"
                                      + positions + variables
                                      + "//INSTRUCTION\n///DATE D\nROBOTTYPE = [R]\nDOUBLEROBOT = [1]\n"
                                        "PROVERSION = [1.0.3]\n"
                                      + instructions);
    // The reader has no form for the IO variable IO0 or for an int variable
    // named X: such a job is not written.
    CaptureStdout();
    EXPECT_FALSE(job->storeFile(path.toLocal8Bit().constData(), "D"));
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Job file not written: " + path.toStdString() + ": the reader refuses line 12 \"IO0 = 0 \""),
              std::string::npos)
        << out;
    EXPECT_FALSE(QFile::exists(path));

    job->variantSegment->ioVariants.clear();
    job->variantSegment->intVariants.clear();
    job->setProgramWetherDB("Cooperative");
    // Nor is a job holding a kind-less position, which the file would lose.
    CaptureStdout();
    EXPECT_FALSE(job->storeFile(path.toLocal8Bit().constData(), "D"));
    EXPECT_NE(GetCapturedStdout().find("position A1 has no kind the file holds (kind 0) and would be lost"),
              std::string::npos);
    EXPECT_FALSE(QFile::exists(path));
    delete job->getAllPosition()->positions["A1"];
    job->getAllPosition()->positions.erase("A1");
    CaptureStdout();
    EXPECT_TRUE(job->storeFile(path.toLocal8Bit().constData(), "D"));
    GetCapturedStdout();
    EXPECT_EQ(readFile(path), "//DIR\n//JOB\n//NAME J1\n//POS\n///NPOS 5,0,0,0,0,0\n///POSTYPE PULSE\n///PULSE\n"
                                  + positions + "FLOATV D001 = 2.5000 \nFLOATV D002 = 1.0000 \nBOOLV B001 = 1 \n"
                                  + "//INSTRUCTION\n///DATE D\nROBOTTYPE = [R]\nDOUBLEROBOT = [Cooperative]\n"
                                    "PROVERSION = [1.0.3]\n"
                                  + instructions);
}

TEST(JobWriter, EdgeHeadersAndInjectedLineBreaks)
{
    ProgramJOB empty;   // no NOP/END at all
    empty.jobName = "A\nMOVJ P0001";
    // A robot type a header line cannot hold is refused where it comes
    // in; put into the segment directly it is still written on one line.
    EXPECT_FALSE(empty.setProgramRobtype("R\r\nX", "0"));
    EXPECT_EQ(empty.getCmdRobotType(), "");
    empty.robotTypeSegment->setCurrentRobottype("R\r\nX", "0");
    EXPECT_FALSE(empty.setVariantInt("I1\nDOUT", 1));
    empty.variantSegment->setIntVariant("I1\nDOUT", 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("E.JBR");
    // Broken lines stay one line each; the variable line has no form in
    // the reader, so the job is not written.
    CaptureStdout();
    EXPECT_FALSE(empty.storeFile(path.toLocal8Bit().constData(), nullptr));
    GetCapturedStdout();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(empty.fileText(""), "//DIR\n//JOB\n//NAME A MOVJ P0001\n//POS\n///NPOS -2,0,0,0,0,0\n///POSTYPE PULSE\n"
                              "///PULSE\nINTV I1 DOUT = 1 \n//INSTRUCTION\n///DATE \nROBOTTYPE = [R  X]\n"
                              "DOUBLEROBOT = [0]\nPROVERSION = [1.0.5]\n");

    // A job without variable, note and robot-type segments still gets its
    // header lines; without instructions it is not saved, as open refuses
    // it.
    ProgramJOB two(new CommandSegment, new PositionSegment);
    two.jobName = "T";
    const QString path2 = dir.filePath("T.JBR");
    EXPECT_EQ(two.fileText("D"), "//DIR\n//JOB\n//NAME T\n//POS\n///NPOS -2,0,0,0,0,0\n///POSTYPE PULSE\n///PULSE\n"
                                 "//INSTRUCTION\n///DATE D\nROBOTTYPE = []\nDOUBLEROBOT = []\nPROVERSION = [1.0.5]\n");
    CaptureStdout();
    EXPECT_FALSE(two.storeFile(path2.toLocal8Bit().constData(), "D"));
    GetCapturedStdout();
    EXPECT_FALSE(QFile::exists(path2));
    two.commandSegment->appendCommand(new DummyCommand(Command::CMD_DUMMY, "NOP"));
    two.commandSegment->appendCommand(new DummyCommand(Command::CMD_DUMMY, "END"));
    CaptureStdout();
    EXPECT_TRUE(two.storeFile(path2.toLocal8Bit().constData(), "D"));
    GetCapturedStdout();
    EXPECT_EQ(readFile(path2), "//DIR\n//JOB\n//NAME T\n//POS\n///NPOS 0,0,0,0,0,0\n///POSTYPE PULSE\n///PULSE\n"
                               "//INSTRUCTION\n///DATE D\nROBOTTYPE = []\nDOUBLEROBOT = []\nPROVERSION = [1.0.5]\n"
                               "NOP\nEND\n");
}

TEST(JobWriter, FailedWritesReportFalseAndKeepTheOldFile)
{
    QTemporaryDir dir;
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("J", "R", "NoCooperative"));
    whole_program = nullptr;

    // A folder that cannot exist: its parent is a regular file.
    const QString blocker = dir.filePath("file");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::string bad = (blocker + "/J.JBR").toStdString();
    CaptureStdout();
    EXPECT_FALSE(job->storeFile(bad.c_str(), "D"));
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("Job file:" + bad + "|\n", 0), 0u);
    EXPECT_NE(out.find("Job file not written"), std::string::npos);

    CaptureStdout();
    EXPECT_FALSE(job->storeFile(nullptr, "D"));
    EXPECT_FALSE(job->storeFile("", "D"));
    GetCapturedStdout();

    // An existing job file in a folder that refuses new entries (immutable,
    // which stops root as well): the old file stays whole.
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString target = locked + "/J.JBR";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents\n");
    }
    const ovktest::ScopedImmutable unchangeable(locked.toStdString());
    if (!unchangeable.made)
        GTEST_SKIP() << unchangeable.why;
    CaptureStdout();
    EXPECT_FALSE(job->storeFile(target.toLocal8Bit().constData(), "D"));
    GetCapturedStdout();
    EXPECT_EQ(readFile(target), "old contents\n");
}

// Stores `job` to `path` as a user who may write the file but not its
// folder: root drops to nobody in a child process, anyone else is such a
// user already once the folder is read-only.
ovktest::AsNobody storeAsUnprivileged(ProgramJOB& job, const QString& path)
{
    const auto store = [&] { return job.storeFile(path.toLocal8Bit().constData(), "D"); };
    if (::geteuid() == 0)
        return ovktest::asNobody(store);
    ovktest::AsNobody self;
    self.became = true;
    self.ok = store();
    return self;
}

// A job file the user may write, in a folder the user may not write: no
// temporary file can be made beside it, so the file is written in place.
// A file the user may not write either is refused and stays whole.
TEST(JobWriter, WritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    // Root is stopped by no permission: it tries as another user.
    if (::geteuid() == 0) {
        const std::string why = ovktest::whyNobodyIsOutOfReach();
        if (!why.empty())
            GTEST_SKIP() << "root here cannot try as an ordinary user: " << why;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/J.JBR";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents\n");
    }
    const QFileDevice::Permissions readAll = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions enterAll = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), readAll | enterAll | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, readAll | enterAll));
    ASSERT_TRUE(QFile::setPermissions(target, readAll | QFileDevice::WriteOwner | QFileDevice::WriteGroup
                                                  | QFileDevice::WriteOther));
    struct Restore {
        QString folder;
        ~Restore() { QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }
    } restore{folder};

    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("J", "R", "NoCooperative"));
    whole_program = nullptr;
    CaptureStdout();
    const ovktest::AsNobody stored = storeAsUnprivileged(*job, target);
    GetCapturedStdout();
    ASSERT_TRUE(stored.became) << stored.why;
    EXPECT_TRUE(stored.ok);
    const std::string written = readFile(target);
    EXPECT_EQ(written.substr(0, 6), "//DIR\n");
    EXPECT_EQ(written.substr(written.size() < 8 ? 0 : written.size() - 8), "NOP\nEND\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"J.JBR"});

    ASSERT_TRUE(QFile::setPermissions(target, readAll));
    CaptureStdout();
    const ovktest::AsNobody refused = storeAsUnprivileged(*job, target);
    GetCapturedStdout();
    ASSERT_TRUE(refused.became) << refused.why;
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(readFile(target), written);
}

TEST(JobWriter, ReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("J.JBR");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10000, 'x'));
    }
    ProgramJOB job;
    job.initialize("R", "NoCooperative");
    CaptureStdout();
    EXPECT_TRUE(job.storeFile(target.toLocal8Bit().constData(), "D"));
    GetCapturedStdout();
    const std::string text = readFile(target);
    EXPECT_EQ(text.substr(text.size() - 8), "NOP\nEND\n");
    EXPECT_EQ(text.find('x'), std::string::npos);
}

// Threads store jobs to one path while another opens it and one more
// stores a job holding a not-a-number: every sound save succeeds, the NaN
// job is refused every time (what one thread's writer meets never counts
// for another), every open reads one whole job, and no temporary file is
// left behind.
TEST(JobWriter, ConcurrentStoresAndOpensOfOnePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("J.JBR").toStdString();
    const int kWriters = 4;
    const int kRounds = 25;
    std::vector<std::unique_ptr<ProgramJOB>> jobs;
    for (int k = 0; k <= kWriters; ++k) {
        jobs.emplace_back(ProgramJOB::createAndOpen("J", "R", "NoCooperative"));
        whole_program = nullptr;
        for (int i = 0; i < 10 * (k + 1); ++i) {
            Command* c = new LineCommand("TIMER T = " + std::to_string(i + 1));
            jobs.back()->insertCommand(1, c);
        }
    }
    ProgramJOB& bad = *jobs.back();
    ASSERT_TRUE(bad.setVariantDouble("D001", 1.0));
    (*bad.getVariantDOUBLE())["D001"] = std::nan("");

    CaptureStdout();
    ASSERT_TRUE(jobs[0]->storeFile(path.c_str(), "D"));
    std::atomic<int> stored{0};
    std::atomic<int> refused{0};
    std::atomic<int> writersLeft{kWriters + 1};
    std::atomic<int> opened{0};
    std::atomic<int> torn{0};
    std::string firstFault;   // the reader thread's own
    std::vector<std::thread> threads;
    for (int k = 0; k <= kWriters; ++k) {
        threads.emplace_back([&, k] {
            for (int r = 0; r < kRounds; ++r) {
                if (jobs[static_cast<std::size_t>(k)]->storeFile(path.c_str(), "D"))
                    ++stored;
                else
                    ++refused;
            }
            --writersLeft;
        });
    }
    threads.emplace_back([&] {
        // Opens until every writer is done, and once more after.
        bool last = false;
        while (!last) {
            last = writersLeft.load() == 0;
            int err = -100;
            std::unique_ptr<ProgramJOB> job(ProgramJOB::open(path.c_str(), "R", err, "NoCooperative"));
            if (!job) {
                if (torn++ == 0)
                    firstFault = "open refused, code " + std::to_string(err) + "\n" + readFile(QString::fromStdString(path));
                continue;
            }
            const int between = job->getCommandCount() - 2;
            if (between % 10 != 0 || between < 10 || between > 10 * kWriters) {
                if (torn++ == 0)
                    firstFault = std::to_string(between) + " instructions between NOP and END";
            }
            ++opened;
        }
    });
    for (std::thread& t : threads)
        t.join();
    whole_program = nullptr;
    GetCapturedStdout();
    EXPECT_EQ(stored.load(), kWriters * kRounds);
    EXPECT_EQ(refused.load(), kRounds);
    EXPECT_EQ(torn.load(), 0) << firstFault;
    EXPECT_GT(opened.load(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"J.JBR"});
}

TEST(JobWriter, SysTimeFormat)
{
    const std::string t = getSysTime();
    const std::string shape = "dddd.dd.dd dd:dd:dd";
    ASSERT_EQ(t.size(), shape.size()) << t;
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_TRUE(shape[i] == 'd' ? (t[i] >= '0' && t[i] <= '9') : t[i] == shape[i]) << t;
}

} // namespace
