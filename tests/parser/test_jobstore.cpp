// storeFile saves only what open opens as saved, where the caller asked:
// jobs of a shape open refuses, values a line cannot hold, paths the locale
// cannot decode, things at the path that are no regular file, a full disk.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <json/value.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "callcommands.h"
#include "commandfactory.h"
#include "flowcommands.h"
#include "iocommands.h"
#include "jobfile.h"
#include "parsertestutil.h"
#include "program.h"
#include "robotpos.h"
#include "timingcommands.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const char kRobot[] = "R_GENERAL_6S";
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A job file with a position, a real variable, a TIMER and a move.
const char kJobText[] = "//DIR\n//JOB\n//NAME J\n//POS\n///NPOS 2,0,0,0,0,0\n///POSTYPE PULSE\n///PULSE\n"
                        "P0001 = 1.5,2.5,3.5\nFLOATV D001 = 2.5000 \n//INSTRUCTION\n///DATE D\n"
                        "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\n"
                        "NOP\nTIMER T = 2.5\nMOVJ P0001 VJ = 50 % PL = 0 ACC = 20 DEC = 20\nEND\n";

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct Stored {
    bool ok;
    std::string out;
};

Stored store(ProgramJOB& job, const std::string& path)
{
    CaptureStdout();
    const bool ok = job.storeFile(path.c_str(), "D");
    return {ok, GetCapturedStdout()};
}

std::unique_ptr<ProgramJOB> openJob(const std::string& path, int* errOut = nullptr)
{
    int err = -100;
    CaptureStdout();
    std::unique_ptr<ProgramJOB> job(ProgramJOB::open(path.c_str(), kRobot, err, "NoCooperative"));
    GetCapturedStdout();
    whole_program = nullptr;
    if (errOut)
        *errOut = err;
    return job;
}

std::vector<std::string> linesOf(const ProgramJOB& job)
{
    std::vector<std::string> lines;
    for (const Command* c : *job.getCmdList())
        lines.push_back(c->toString());
    return lines;
}

// The names in a folder as bytes, sorted bytewise ("." and ".." left out).
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class JobStore : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    // The sample job, opened from a file of its own.
    std::unique_ptr<ProgramJOB> sample()
    {
        const std::string file = path("SAMPLE.JBR");
        writeBytes(file, kJobText);
        std::unique_ptr<ProgramJOB> job = openJob(file);
        EXPECT_NE(job, nullptr);
        return job;
    }

    QTemporaryDir dir;
};

// Jobs that open would refuse, or open with other values, are not saved
// (and nothing is written); each names why. The same job in a sound shape
// is saved and opens with the same lines.
TEST_F(JobStore, OnlyWhatOpenOpensIsSaved)
{
    const struct {
        const char* name;
        void (*spoil)(ProgramJOB&);
        const char* why;
    } cases[] = {
        {"emptied", [](ProgramJOB& j) { j.removeAllCommand(); }, "fewer than two instructions"},
        {"appended after END",
         [](ProgramJOB& j) {
             Command* timer = new TimerCommand();
             j.appendCommand(timer);
         },
         "END is not the last instruction"},
        {"robot type with a line feed", [](ProgramJOB& j) { j.robotTypeSegment->robotType = "R\nNOP"; },
         "the robot type \"R\\x0aNOP\" reads back as \"R NOP\""},
        {"cooperative flag with a bracket",
         [](ProgramJOB& j) { j.robotTypeSegment->wetherDB = "No]Cooperative"; }, "the cooperative flag"},
        {"position under a key the writer does not write",
         [](ProgramJOB& j) {
             RobotPos* moved = j.getPosition("P0001");
             j.getAllPosition()->positions.erase("P0001");
             j.getAllPosition()->positions["X0001"] = moved;
         },
         "position X0001 is not read back"},
        {"format version whose positions open moves", [](ProgramJOB& j) { j.setProgramVersion("1.0.0"); },
         "open moves the values of position P0001 in a file of version 1.0.0"},
        {"position whose kind is cleared once stored",
         [](ProgramJOB& j) { j.getPosition("P0001")->ctype = RobotPos::POS_NONE; },
         "position P0001 has no kind the file holds (kind 0) and would be lost"},
        {"call of a job whose name ends its bracket",
         [](ProgramJOB& j) {
             auto* call = new CallCommand(Command::CMD_CALL);
             call->jobName = "a$b";
             Command* c = call;
             j.insertCommand(1, c);
         },
         "line 16 holds a text that its line cannot hold as given (\"a$b\""},
        {"position value bound to a name with a line break",
         [](ProgramJOB& j) { j.getPosition("P0001")->paraVarData[0]->setParaNameAndValue("D001\nEND"); },
         "position P0001 holds a text that its line cannot hold as given (\"D001\\x0aEND\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ProgramJOB> job = sample();
        ASSERT_NE(job, nullptr);
        c.spoil(*job);
        const std::string file = path("OUT.JBR");
        const Stored s = store(*job, file);
        EXPECT_FALSE(s.ok);
        EXPECT_NE(s.out.find(c.why), std::string::npos) << s.out;
        EXPECT_FALSE(exists(file));
    }

    std::unique_ptr<ProgramJOB> job = sample();
    ASSERT_NE(job, nullptr);
    // open takes no file whose name has no extension.
    for (const char* name : {"NOEXT", "DIR.X/NOEXT"}) {
        const Stored s = store(*job, path(name));
        EXPECT_FALSE(s.ok) << name;
        EXPECT_NE(s.out.find("no file-name extension"), std::string::npos) << s.out;
        EXPECT_FALSE(exists(path(name)));
    }

    Command* timer = new TimerCommand();
    job->insertCommand(job->getCommandCount() - 1, timer);
    const Stored s = store(*job, path("OUT.JBR"));
    ASSERT_TRUE(s.ok) << s.out;
    std::unique_ptr<ProgramJOB> back = openJob(path("OUT.JBR"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(linesOf(*back), linesOf(*job));
}

// A job whose file would be larger than open reads is not saved (checked
// before anything is parsed).
TEST_F(JobStore, NothingLargerThanOpenReadsIsSaved)
{
    // A note of the given size, which the reader would take.
    class LongLine : public Command {
    public:
        explicit LongLine(std::size_t size) : Command(CMD_NOTE), m_line("##" + std::string(size, 'X') + "$$") {}
        std::string toString() const override { return m_line; }

    private:
        std::string m_line;
    };
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("J", kRobot, "NoCooperative"));
    whole_program = nullptr;
    Command* line = new LongLine(ovk::kJobFileMaxBytes);
    job->insertCommand(1, line);
    const Stored s = store(*job, path("BIG.JBR"));
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.out.find("larger than open reads (more than 64 MiB)"), std::string::npos) << s.out.substr(0, 300);
    EXPECT_FALSE(exists(path("BIG.JBR")));
}

// The header texts and position keys the file has no form for are refused
// where they come in, and nothing is taken.
TEST_F(JobStore, TextsAndKeysTheFileCannotHoldAreRefusedWhereTheyComeIn)
{
    std::unique_ptr<ProgramJOB> job = sample();
    ASSERT_NE(job, nullptr);
    for (const char* text : {"R\nNOP", "R\rX", "R]X", "R[X", "R//X", "R\xc3\xa9"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(job->setProgramRobtype(text, "NoCooperative"));
        EXPECT_FALSE(job->setProgramRobtype(kRobot, text));
        EXPECT_FALSE(job->setProgramRobTypeSignal(text));
        EXPECT_FALSE(job->setProgramWetherDB(text));
        EXPECT_EQ(job->getCmdRobotType(), kRobot);
        EXPECT_EQ(job->getCmdRobotWetherDB(), "NoCooperative");
    }
    EXPECT_TRUE(job->setProgramRobtype("R-6 X/2", "Co-op 1"));
    EXPECT_TRUE(job->setProgramRobTypeSignal(""));

    for (const char* key : {"X0001", "P99999", "Q1", "P001", "GP0001", "RP001"}) {
        SCOPED_TRACE(key);
        std::unique_ptr<RobotPos> pos(new RobotPos());
        pos->setPosKey(key);
        pos->ctype = RobotPos::POS_P;
        EXPECT_FALSE(job->insertPosition(key, pos.get()));
        EXPECT_FALSE(job->holdsPosition(pos.get()));
    }
    // A valid key with a kind the file has no line for: the key set
    // directly keeps kind 0.
    for (const int kind : {0, 7, -1}) {
        auto* pos = new RobotPos();
        pos->key = "P0003";
        pos->ctype = static_cast<RobotPos::POSTYPE>(kind);
        if (job->insertPosition("P0003", pos)) {
            ADD_FAILURE() << "kind " << kind << " taken";
            job->erasePosition("P0003");
        }
        EXPECT_FALSE(job->holdsPosition(pos));
        delete pos;
    }
    for (const char* key : {"P0002", "RP0002", "AP0002", "E0002"}) {
        auto* pos = new RobotPos();
        pos->setPosKey(key);
        EXPECT_TRUE(job->insertPosition(key, pos)) << key;
    }
    const Stored s = store(*job, path("OUT.JBR"));
    ASSERT_TRUE(s.ok) << s.out;
    std::unique_ptr<ProgramJOB> back = openJob(path("OUT.JBR"));
    ASSERT_EQ(back, nullptr) << "stored with another robot type";
    int err = -100;
    CaptureStdout();
    back.reset(ProgramJOB::open(path("OUT.JBR").c_str(), "R-6 X/2", err, "Co-op 1"));
    GetCapturedStdout();
    whole_program = nullptr;
    ASSERT_NE(back, nullptr) << err;
    EXPECT_EQ(back->getAllPosition()->positions.size(), 5u);
}

// Puts a DOUT writing `value` (a public member) after NOP.
void withOutput(ProgramJOB& job, double value)
{
    Json::Value json(Json::objectValue);
    json["type"] = int(Command::CMD_DOUT);
    json["groupType"] = "OT#";
    Command* dout = CommandFactory().createCommand(json, nullptr);
    ASSERT_NE(dout, nullptr);
    static_cast<IOCommand*>(dout)->portValue = value;
    job.insertCommand(1, dout);
}

// Not-a-number and infinities are refused where they come in (the
// factory, at the top or nested; the variable setter) and a job holding one
// in a public member is not saved, the value named.
TEST_F(JobStore, NonFiniteValuesAreNeverSavedAsOtherNumbers)
{
    for (const double bad : {kNaN, kInf, -kInf}) {
        const std::string shown = std::isnan(bad) ? "nan" : bad > 0 ? "inf" : "-inf";
        SCOPED_TRACE(shown);
        std::unique_ptr<ProgramJOB> job = sample();
        ASSERT_NE(job, nullptr);
        CommandList& list = *job->getCmdList();
        Command* timer = *std::next(list.begin());
        Command* move = *std::next(list.begin(), 2);
        ASSERT_EQ(timer->type, Command::CMD_TIMER);

        // The factory.
        CommandFactory factory;
        const Json::Value timerJson = timer->toJson();
        const Json::Value moveJson = move->toJson();
        ASSERT_TRUE(timerJson.isMember("duration"));
        ASSERT_TRUE(timerJson["paraTime"].isMember("data"));
        ASSERT_TRUE(moveJson["RobotPos"]["data"].isArray());
        std::unique_ptr<Command> control(factory.createCommand(timerJson, nullptr));
        ASSERT_NE(control, nullptr);
        Json::Value top = timerJson;
        top["duration"] = bad;
        Json::Value binding = timerJson;
        binding["paraTime"]["data"] = bad;
        Json::Value position = moveJson;
        position["RobotPos"]["data"][1] = bad;
        for (const Json::Value* json : {&top, &binding, &position}) {
            CaptureStdout();
            std::unique_ptr<Command> made(factory.createCommand(*json, nullptr));
            const std::string out = GetCapturedStdout();
            EXPECT_EQ(made, nullptr) << json->toStyledString();
            EXPECT_NE(out.find("may not be " + shown), std::string::npos) << out;
        }

        // A DOUT with a finite value is saved (the control for the case
        // below).
        std::unique_ptr<ProgramJOB> control2 = sample();
        ASSERT_NE(control2, nullptr);
        withOutput(*control2, 1.0);
        const Stored fine = store(*control2, path("OUT.JBR"));
        ASSERT_TRUE(fine.ok) << fine.out;
        ASSERT_EQ(::unlink(path("OUT.JBR").c_str()), 0);

        // The setters.
        EXPECT_FALSE(job->setVariantDouble("D002", bad));
        EXPECT_EQ(job->getVariantDOUBLE()->count("D002"), 0u);
        RobotPos filled;
        EXPECT_FALSE(filled.appendValue(bad));
        EXPECT_EQ(filled.valueCount, 0);

        // Public members, each on its own: nothing is written.
        const struct {
            const char* where;
            std::function<void(ProgramJOB&)> spoil;
            std::string why;
        } cases[] = {
            {"time", [&](ProgramJOB& j) { static_cast<TimerCommand*>(*std::next(j.getCmdList()->begin()))->paraTime->data = bad; },
             "line 16 holds a value that is not a finite number (" + shown + ")"},
            {"variable", [&](ProgramJOB& j) { j.variantSegment->doubleVariants["D001"] = bad; },
             "variable D001 holds a value that is not a finite number (" + shown + ")"},
            {"position value", [&](ProgramJOB& j) { j.getPosition("P0001")->data[1] = bad; },
             "position P0001 value 2 holds a value that is not a finite number (" + shown + ")"},
            {"position binding", [&](ProgramJOB& j) { j.getPosition("P0001")->paraVarData[2]->data = bad; },
             "position P0001 value 3 holds a value that is not a finite number (" + shown + ")"},
            {"output value", [&](ProgramJOB& j) { withOutput(j, bad); },
             "line 16 holds a value that is not a finite number (" + shown + ")"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.where);
            std::unique_ptr<ProgramJOB> spoilt = sample();
            ASSERT_NE(spoilt, nullptr);
            c.spoil(*spoilt);
            const Stored s = store(*spoilt, path("OUT.JBR"));
            EXPECT_FALSE(s.ok);
            EXPECT_NE(s.out.find(c.why), std::string::npos) << s.out;
            EXPECT_FALSE(exists(path("OUT.JBR")));
        }
    }
}

// A label in its star form, as a C++ caller sets it, is saved in the form
// the reader keeps it in, and the job opens with the same lines.
TEST_F(JobStore, StarLabelsAreSavedAndOpen)
{
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("J", kRobot, "NoCooperative"));
    whole_program = nullptr;
    auto* label = new JUMPCommand(Command::CMD_LABEL);
    label->label = "*L1";
    auto* jump = new JUMPCommand(Command::CMD_JUMP);
    jump->label = "*L_2";
    Command* a = label;
    Command* b = jump;
    job->insertCommand(1, a);
    job->insertCommand(2, b);
    const Stored s = store(*job, path("L.JBR"));
    ASSERT_TRUE(s.ok) << s.out;
    std::unique_ptr<ProgramJOB> back = openJob(path("L.JBR"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(linesOf(*back), (std::vector<std::string>{"NOP", "LABEL [$L1$]", "JUMP [$L_2$]", "END"}));
    EXPECT_EQ(linesOf(*back), linesOf(*job));
}

// A path that is not UTF-8 names its own file in every step: two names
// that differ in an undecodable byte are two files, each opens as saved,
// and a file with such a name opens.
TEST_F(JobStore, PathsAreUsedByteForByte)
{
    const std::string first = path("job\xff.JBR");
    const std::string second = path("job\xfe.JBR");
    const std::string third = path("other\xe9.JBR");
    std::unique_ptr<ProgramJOB> one = sample();
    std::unique_ptr<ProgramJOB> two = sample();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    Command* extra = new TimerCommand();
    two->insertCommand(1, extra);
    ASSERT_TRUE(store(*one, first).ok);
    ASSERT_TRUE(store(*two, second).ok);
    EXPECT_EQ(readFile(first), one->fileText("D"));
    EXPECT_EQ(readFile(second), two->fileText("D"));
    EXPECT_EQ(namesIn(dir.path().toStdString()), (std::vector<std::string>{"SAMPLE.JBR", "job\xfe.JBR", "job\xff.JBR"}));

    for (const auto& p : {std::make_pair(first, one.get()), std::make_pair(second, two.get())}) {
        int err = -100;
        std::unique_ptr<ProgramJOB> back = openJob(p.first, &err);
        ASSERT_NE(back, nullptr) << err;
        EXPECT_EQ(linesOf(*back), linesOf(*p.second));
    }
    writeBytes(third, kJobText);
    int err = -100;
    EXPECT_NE(openJob(third, &err), nullptr) << err;

    // An older file under such a name is kept under its own name plus
    // ".bak" and written back in place.
    const std::string older = path("old\xe9.JBR");
    std::string text = kJobText;
    text.replace(text.find("[1.0.5]"), 7, "[1.0.4]");
    writeBytes(older, text);
    ASSERT_NE(openJob(older, &err), nullptr) << err;
    EXPECT_EQ(readFile(older + ".bak"), text);
    EXPECT_NE(readFile(older).find("PROVERSION = [1.0.5]"), std::string::npos);
    EXPECT_EQ(namesIn(dir.path().toStdString()),
              (std::vector<std::string>{"SAMPLE.JBR", "job\xfe.JBR", "job\xff.JBR", "old\xe9.JBR", "old\xe9.JBR.bak",
                                        "other\xe9.JBR"}));
}

// Any name the file system holds is saved, reopened and saved again, up to
// its limit of 255 bytes (the temporary file used to be named after the
// target plus 7 bytes, too long from 249 bytes on); nothing is left beside
// it.
TEST_F(JobStore, NamesUpToTheFileSystemsLimitAreSavedAndOpen)
{
    std::unique_ptr<ProgramJOB> job = sample();
    ASSERT_NE(job, nullptr);
    for (const std::size_t length : {248, 249, 252, 255}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'J') + ".JBR";
        const std::string file = path(name);
        ASSERT_TRUE(store(*job, file).ok);
        ASSERT_TRUE(store(*job, file).ok) << "over the file saved before";
        std::unique_ptr<ProgramJOB> back = openJob(file);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(linesOf(*back), linesOf(*job));
        EXPECT_EQ(namesIn(dir.path().toStdString()), (std::vector<std::string>{name, "SAMPLE.JBR"}));
        ASSERT_EQ(::unlink(file.c_str()), 0);
    }
}

// Only a regular file (or a link to one) is replaced: a FIFO, a device
// node or a folder at the path stays as it is and the save is refused with
// the reason; through a link the file it names is written and the link
// stays.
TEST_F(JobStore, OnlyRegularFilesAreReplaced)
{
    std::unique_ptr<ProgramJOB> job = sample();
    ASSERT_NE(job, nullptr);

    const std::string fifo = path("FIFO.JBR");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = path("DIR.JBR");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::vector<std::pair<std::string, mode_t>> odd = {{fifo, S_IFIFO}, {folder, S_IFDIR}};
    const std::string device = path("NULL.JBR");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        odd.emplace_back(device, S_IFCHR);
    else
        std::cout << "no device node (needs root): " << std::strerror(errno) << "\n";
    for (const auto& o : odd) {
        SCOPED_TRACE(o.first);
        const Stored s = store(*job, o.first);
        EXPECT_FALSE(s.ok);
        EXPECT_NE(s.out.find("not a regular file"), std::string::npos) << s.out;
        struct stat info {};
        ASSERT_EQ(::lstat(o.first.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, o.second);
        int err = -100;
        EXPECT_EQ(openJob(o.first, &err), nullptr);
        EXPECT_EQ(err, ovk::kJobOpenUnreadable);
    }

    const std::string target = path("TARGET.JBR");
    const std::string link = path("LINK.JBR");
    writeBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(store(*job, link).ok);
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(target), job->fileText("D"));
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the file keeps its permissions";
}

// Something put at the path while the text is written (here once the
// temporary file is complete, just before the rename) is not replaced: a
// FIFO or a folder stays, the save is refused and nothing is left beside
// it. With nothing put there the same save replaces the file.
TEST_F(JobStore, WhatIsSwappedInDuringTheSaveIsNotReplaced)
{
    std::unique_ptr<ProgramJOB> job = sample();
    ASSERT_NE(job, nullptr);
    const struct {
        const char* name;
        void (*swap)(const std::string&);
        mode_t kind;
    } cases[] = {
        {"FIFO", [](const std::string& at) { ASSERT_EQ(::unlink(at.c_str()) | ::mkfifo(at.c_str(), 0644), 0); },
         S_IFIFO},
        {"folder", [](const std::string& at) { ASSERT_EQ(::unlink(at.c_str()) | ::mkdir(at.c_str(), 0755), 0); },
         S_IFDIR},
        {"nothing", [](const std::string&) {}, S_IFREG},
    };
    const std::string file = path("J.JBR");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file, "old");
        ovk::setJobFileReplaceHook(c.swap);
        const Stored s = store(*job, file);
        ovk::setJobFileReplaceHook(nullptr);
        struct stat info {};
        ASSERT_EQ(::lstat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.kind);
        EXPECT_EQ(s.ok, c.kind == S_IFREG) << s.out;
        if (c.kind == S_IFREG) {
            EXPECT_EQ(readFile(file), job->fileText("D"));
        } else {
            EXPECT_NE(s.out.find("not a regular file (put there during the save)"), std::string::npos) << s.out;
        }
        EXPECT_EQ(namesIn(dir.path().toStdString()), (std::vector<std::string>{"J.JBR", "SAMPLE.JBR"}));
        ::unlink(file.c_str());
        ::rmdir(file.c_str());
    }
}

// A save that fails on a full disk keeps the old file, leaves no temporary
// file behind and gives the system's reason.
TEST_F(JobStore, FullDiskRefusalGivesTheSystemsReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const std::string mountPoint = path("fs");
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
    const ScopedTmpfs fs(mountPoint, "64k");
    if (!fs.mounted())
        GTEST_SKIP() << fs.why();

    const std::string file = mountPoint + "/J.JBR";
    std::unique_ptr<ProgramJOB> job = sample();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(store(*job, file).ok);
    const std::string old = readFile(file);
    // Under a write buffer's size, so that the failure comes when the text
    // is flushed, not while it is written.
    for (int i = 0; i < 300; ++i) {
        Command* timer = new TimerCommand();
        job->insertCommand(1, timer);
    }
    {
        const int fd = ::open((mountPoint + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    const Stored s = store(*job, file);
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.out.find(std::strerror(ENOSPC)), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("Unknown error"), std::string::npos) << s.out;
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(namesIn(mountPoint), (std::vector<std::string>{"J.JBR", "filler"}));
}

} // namespace
