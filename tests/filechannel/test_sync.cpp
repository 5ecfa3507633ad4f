// Job-file synchronisation against the controller simulator on both ports:
// which files are compared, downloaded, uploaded and removed, that no local
// job is lost when a download fails or cannot happen, names and controller
// IDs that try to leave the store, the clean-up of other controllers'
// stores, the running-line requests when nothing is uploaded, the MD5
// helpers, a list exchange that stalls or does not come whole (and its
// bound as documented), names that are not UTF-8, listed or local, local
// entries that are no plain files, listed names that may stand for another
// file, two local files for one controller path, a link put at a
// download's name while it arrives, and the end report of what was left
// unsynchronised or not uploaded; folders (the store's own among them,
// while the lists are awaited), temporary files and job names swapped by
// another program during a clean-up or a download, leftovers of killed
// downloads and a clean-up during one, the mode of a temporary file from
// its creation and the mode bits of a replaced job; stores of other
// controllers that cannot be removed whole or hold another file system,
// trees deeper than the descriptors, and folders moved out of a tree while
// it is removed.
// Loopback addresses 127.0.0.120 to 127.0.0.129, 127.0.22.1, 127.0.29.45,
// 127.0.29.46, 127.0.36.20 to 127.0.36.29, 127.0.57.1 to 127.0.57.9,
// 127.0.69.1 to 127.0.69.9, 127.0.74.3, 127.0.74.4, 127.0.78.1 to
// 127.0.78.5, 127.0.182.1 to 127.0.182.9 and 127.0.183.1.
#include "controllersim.h"
#include "hosttestutil.h"
#include "oddfiles.h"
#include "plainpermissions.h"
#include "privatemounts.h"
#include "scopedtmpfs.h"
#include "folderfd.h"
#include "morerobot.h"
#include "robot.h"
#include "tcpupdownfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

using ovksim::SimChannel;
using ovksim::SimFrame;
using ovksim::SimReply;

namespace {

constexpr int kWaitMs = 60000;
const QString kId = QStringLiteral("0123456789ABCDEF");
const QString kR1 = QStringLiteral("/ctl/job/R1/");
const QString kR2 = QStringLiteral("/ctl/job/R2/");

using ovktest::json;
using ovktest::parse;
using ovktest::readFile;
using ovktest::waitFor;
using ovktest::writeFile;
using ovktest::writeRawName;

QString md5(const QByteArray& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

// The number of the descriptor the library keeps in reserve, as the
// process's descriptor table names it; -1 when it has none.
int spareDescriptor()
{
    int spare = -1;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const QByteArray link = QFile::encodeName("/proc/self/fd/" + name);
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 && std::strstr(target, "ovk-spare-descriptor"))
            spare = name.toInt();
    }
    return spare;
}

// Every file and link below `dir`, relative to it, sorted.
QStringList tree(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The same with each file's bytes ("name=bytes"; a folder or link by its
// name alone).
QStringList treeWithBytes(const QString& dir)
{
    QStringList out;
    for (const QString& name : tree(dir)) {
        const QFileInfo info(dir + QLatin1Char('/') + name);
        const bool plain = info.isFile() && !info.isSymLink();
        out << (plain ? name + QLatin1Char('=') + QString::fromLatin1(readFile(info.filePath())) : name);
    }
    return out;
}

QJsonArray entries(const std::vector<std::pair<QString, QString>>& nameAndMd5)
{
    QJsonArray a;
    for (const auto& e : nameAndMd5)
        a.append(QJsonObject{{"name", e.first}, {"MD5", e.second}});
    return a;
}

// The controller's port 5000: serves downloads (all blocks at the first
// 0x5524) and accepts every upload.
struct FakeFiles {
    std::mutex m;
    std::map<QString, QByteArray> files;      // remote name -> content
    std::map<QString, qint64> sizeOverride;   // announced size
    std::map<QString, QJsonValue> sizeValue;  // "size" as sent (undefined: left out)
    QByteArray current;
    bool pending = false;

    void install(SimChannel& ch)
    {
        ch.setReplyRule(TcpUpDownFile::kDownloadRequest, [this](const SimFrame& f) {
            std::lock_guard<std::mutex> lock(m);
            const QString name = parse(f.payload).value("name").toString();
            auto it = files.find(name);
            if (it == files.end())
                return std::vector<SimReply>{{0x5505, json({{"answer", "no"}, {"name", name}})}};
            current = it->second;
            pending = true;
            const qint64 size = sizeOverride.count(name) ? sizeOverride[name] : current.size();
            QJsonObject answer{{"answer", "yes"}, {"name", name}, {"size", double(size)}};
            if (sizeValue.count(name)) {
                if (sizeValue[name].isUndefined())
                    answer.remove("size");
                else
                    answer["size"] = sizeValue[name];
            }
            return std::vector<SimReply>{{0x5505, json(answer)}};
        });
        ch.setReplyRule(TcpUpDownFile::kDownloadReady, [this](const SimFrame&) {
            std::lock_guard<std::mutex> lock(m);
            std::vector<SimReply> out;
            if (!pending)
                return out;
            pending = false;
            for (int i = 0; i * 1000 < current.size(); ++i) {
                QByteArray block;
                block.append(char(((i + 1) >> 8) & 0xFF)).append(char((i + 1) & 0xFF));
                out.push_back({0x5521, block + current.mid(i * 1000, 1000)});
            }
            out.push_back({0x5522, QByteArray()});
            return out;
        });
        ch.setReply(TcpUpDownFile::kUploadRequest, TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}}));
        ch.setReply(TcpUpDownFile::kUploadEnd, TcpUpDownFile::kUploadResult, json({{"finish", true}}));
    }
};

} // namespace

// Readable failure output for texts and lists of texts.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
void PrintTo(const QJsonObject& o, std::ostream* os)
{
    *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

class Sync : public ::testing::Test
{
protected:
    void start(const char* address, const QString& id = kId)
    {
        ASSERT_TRUE(tmp.isValid());
        base = tmp.path() + QStringLiteral("/app");
        ASSERT_TRUE(QDir().mkpath(base));
        TcpUpDownFile::setStoreBaseDirectory(base);
        savedCurRobot = MoreRobot::g_CurRobot.load();
        sim = std::make_unique<ovksim::ControllerSimulator>(address);
        ASSERT_TRUE(sim->start());
        fake.install(sim->files());
        Robot::_pInstance = nullptr;
        robot = Robot::getInstanceIP(QString::fromLatin1(address));
        setId(id);
        robot->startTcpThread();
        ASSERT_TRUE(waitFor([&] { return robot->isConnected.load(); }));
    }
    void TearDown() override
    {
        if (robot)
            robot->robot_DisconnectToC();
        waitFor([] { return false; }, 20);
        delete robot;
        Robot::_pInstance = nullptr;
        MoreRobot::g_CurRobot.store(savedCurRobot);
        TcpUpDownFile::setStoreBaseDirectory(QString());
        if (sim)
            sim->stop();
    }
    void setId(const QString& id)
    {
        QMutexLocker lock(&robot->valuesMutex);
        robot->controllerID = id;
    }
    QString job(int r, const QString& name, const QString& id = kId) const
    {
        return base + QLatin1Char('/') + id + QStringLiteral("/robotJob/R") + QString::number(r)
               + QLatin1Char('/') + name;
    }
    // The controller answers the synchronisation request with these replies
    // on the main link.
    void answerSync(std::vector<SimReply> replies)
    {
        sim->link().setReplyRule(TcpUpDownFile::kSyncStart,
                                 [replies](const SimFrame&) { return replies; });
    }
    static SimReply sums(const QJsonArray& dirs, const QJsonArray& counts)
    {
        return {0x5533, json({{"absolutepath", dirs}, {"jobfilenum", counts}})};
    }
    static SimReply part(int robot, const QJsonArray& list)
    {
        return {0x5534, json({{"robot", robot}, {"listnum", list.size()}, {"jobfilelist", list}})};
    }
    static SimReply finish() { return {0x5535, QByteArray()}; }
    // The controller holds `a` as robot 1's A.JBR and `b` as robot 2's
    // B.JBR; the list replies that name them.
    std::vector<SimReply> jobForEachOfTwoRobots(const QByteArray& a, const QByteArray& b)
    {
        {
            std::lock_guard<std::mutex> lock(fake.m);
            fake.files[kR1 + "A.JBR"] = a;
            fake.files[kR2 + "B.JBR"] = b;
        }
        return {sums({kR1, kR2}, {1, 1}), part(1, entries({{"A.JBR", md5(a)}})), part(2, entries({{"B.JBR", md5(b)}})),
                finish()};
    }

    // Starts a synchronisation as a Qt host does: the facade's starter, then
    // the facade's list signals connected to the new file channel.
    QPointer<TcpUpDownFile> sync()
    {
        robot->downLoadJobFile();
        QPointer<TcpUpDownFile> ch = robot->upDownFile;
        if (ch) {
            QObject::connect(robot, &Robot::robot_job_Sum_list, ch.data(), &TcpUpDownFile::recvJobFileSumList);
            QObject::connect(robot, &Robot::robot_job_File_list, ch.data(), &TcpUpDownFile::recvJobFileList);
            QObject::connect(robot, &Robot::robot_job_File_Info_Finish, ch.data(),
                             &TcpUpDownFile::recvJobFileInfoFinish);
        }
        return ch;
    }
    // The object released itself and, when it connected, the simulator has
    // seen the connection close.
    bool done(const QPointer<TcpUpDownFile>& ch)
    {
        return waitFor([&] { return !ch; }) && sim->files().waitForDisconnection(kWaitMs);
    }
    // A marker request on the main link: everything sent before it has
    // arrived once it has.
    bool linkFlushed()
    {
        const size_t before = sim->link().framesWithWord(0x1234).size();
        robot->sendCommandData(0x1234, QByteArray());
        return sim->link().waitForFrame(0x1234, kWaitMs, before + 1);
    }
    QStringList downloadRequests()
    {
        QStringList out;
        for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kDownloadRequest))
            out << parse(f.payload).value("name").toString();
        return out;
    }
    std::vector<QJsonObject> runningLineRequests()
    {
        std::vector<QJsonObject> out;
        for (const SimFrame& f : sim->link().framesWithWord(TcpUpDownFile::kRunningLineQuery))
            out.push_back(parse(f.payload));
        return out;
    }

    QTemporaryDir tmp;
    QString base;
    std::unique_ptr<ovksim::ControllerSimulator> sim;
    FakeFiles fake;
    Robot* robot = nullptr;
    int savedCurRobot = 1;
};

// ---- the whole exchange --------------------------------------------------------

TEST_F(Sync, DownloadsWhatDiffersThenUploadsWhatOnlyTheHostHas)
{
    start("127.0.0.120");
    const QByteArray same = "SAME job\n", oldDiff = "old\n", newDiff = "new content\n";
    const QByteArray upper = "upper\n", missing(2500, 'm');
    ASSERT_TRUE(writeFile(job(1, "SAME.JBR"), same));
    ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), oldDiff));
    ASSERT_TRUE(writeFile(job(1, "UPPER.JBR"), upper));
    ASSERT_TRUE(writeFile(job(1, "AOLD.JBR"), "older\n", 300));
    ASSERT_TRUE(writeFile(job(1, "ZNEW.JBP"), "newer\n", 10));
    ASSERT_TRUE(writeFile(job(1, "X.JBRPH.GP"), "gp\n"));
    ASSERT_TRUE(writeFile(job(1, "EMPTY.JBR"), ""));
    ASSERT_TRUE(writeFile(job(1, "low.jbr"), "lower case\n"));
    ASSERT_TRUE(writeFile(job(1, "notes.txt"), "not a job\n"));
    ASSERT_TRUE(writeFile(job(2, "OTHER.JBPG"), "robot 2\n"));
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "DIFF.JBR"] = newDiff;
        fake.files[kR1 + "UPPER.JBR"] = "must not be fetched either";
        fake.files[kR1 + "MISSING.JBR"] = missing;
        fake.files[kR1 + "SAME.JBR"] = "must not be fetched";
    }
    // Robot 1's list comes in two parts; the 0x5535 between them is early.
    answerSync({sums({kR1, kR2}, {4, 0}),
                part(1, entries({{"SAME.JBR", md5(same)}, {"DIFF.JBR", md5(newDiff)},
                                 {"UPPER.JBR", md5(upper).toUpper()}})),
                finish(),
                part(1, entries({{"MISSING.JBR", md5(missing)}})),
                finish()});

    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(ch);
    QSignalSpy refresh(ch.data(), &TcpUpDownFile::reflushprolist);
    ASSERT_TRUE(sim->link().waitForFrame(TcpUpDownFile::kSyncStart, kWaitMs));
    ASSERT_TRUE(done(ch));

    // UPPER.JBR is listed with its digest in upper case: the same file.
    EXPECT_EQ(downloadRequests(), (QStringList{kR1 + "DIFF.JBR", kR1 + "MISSING.JBR"}));
    // Every download comes before the first upload; local-only job files go
    // up newest first, robot by robot, ".GP" and other names left out.
    std::vector<uint16_t> order;
    QStringList uploaded;
    std::vector<QByteArray> contents;
    for (const SimFrame& f : sim->files().frames()) {
        if (f.word == TcpUpDownFile::kDownloadRequest || f.word == TcpUpDownFile::kUploadRequest)
            order.push_back(f.word);
        if (f.word == TcpUpDownFile::kUploadRequest) {
            uploaded << parse(f.payload).value("name").toString();
            contents.emplace_back();
        }
        if (f.word == TcpUpDownFile::kUploadBlock && !contents.empty())
            contents.back() += f.payload;
    }
    EXPECT_EQ(order, (std::vector<uint16_t>{0x5504, 0x5504, 0x5501, 0x5501, 0x5501}));
    EXPECT_EQ(uploaded, (QStringList{kR1 + "ZNEW.JBP", kR1 + "AOLD.JBR", kR2 + "OTHER.JBPG"}));
    EXPECT_EQ(contents, (std::vector<QByteArray>{"newer\n", "older\n", "robot 2\n"}));
    EXPECT_TRUE(runningLineRequests().empty()) << "there was something to upload";
    EXPECT_GE(refresh.count(), 2);

    EXPECT_EQ(readFile(job(1, "SAME.JBR")), same);
    EXPECT_EQ(readFile(job(1, "DIFF.JBR")), newDiff);
    EXPECT_EQ(readFile(job(1, "UPPER.JBR")), upper);
    EXPECT_EQ(readFile(job(1, "MISSING.JBR")), missing);
    EXPECT_FALSE(QFile::exists(job(1, "EMPTY.JBR")));
    EXPECT_EQ(QDir(job(1, "")).entryList(QDir::Files, QDir::Name),
              (QStringList{"AOLD.JBR", "DIFF.JBR", "MISSING.JBR", "SAME.JBR", "UPPER.JBR",
                           "X.JBRPH.GP", "ZNEW.JBP", "low.jbr", "notes.txt"}));
    for (int r = 3; r <= 4; ++r)
        EXPECT_TRUE(QDir(job(r, "")).exists());
}

// A download that does not arrive whole keeps the local file. A wrong size
// ends only that file (the controller has ended it, so the next request
// can follow): it is reported and the synchronisation goes on to its
// upload. A refusal stops the synchronisation, which reports how much it
// left undone (before: a wrong size cancelled it too, and the only report
// named the file).
TEST_F(Sync, AFailedDownloadKeepsTheLocalFile)
{
    start("127.0.0.121");
    const QByteArray local = "the host's version\n", remote(3000, 'r');
    ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), local));
    ASSERT_TRUE(writeFile(job(1, "ONLY.JBR"), "local only\n"));
    answerSync({sums({kR1}, {1}), part(1, entries({{"DIFF.JBR", md5(remote)}})), finish()});

    const struct {
        const char* what;
        bool refuse;
        size_t cancels;
        size_t uploads;
        int stopped;
    } cases[] = {{"short data", false, 0, 1, 0}, {"refused", true, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim->files().clearFrames();
        {
            std::lock_guard<std::mutex> lock(fake.m);
            fake.files.clear();
            fake.sizeOverride.clear();
            if (!c.refuse) {
                fake.files[kR1 + "DIFF.JBR"] = remote;
                fake.sizeOverride[kR1 + "DIFF.JBR"] = remote.size() + 10;
            }
        }
        ovktest::DebugLines stops(
            "job synchronisation stopped: 1 of 1 listed job files not synchronised, 1 local-only job files not uploaded");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(downloadRequests(), QStringList{kR1 + "DIFF.JBR"});
        EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kDownloadCancel).size(), c.cancels);
        EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).size(), c.uploads);
        EXPECT_EQ(stops.count(), c.stopped);
        EXPECT_EQ(readFile(job(1, "DIFF.JBR")), local);
        EXPECT_EQ(QDir(job(1, "")).entryList(QDir::Files | QDir::Hidden), (QStringList{"DIFF.JBR", "ONLY.JBR"}))
            << "no partial file is left behind";
    }
}

// A long list with one file in its middle that goes wrong. A wrong size:
// that file is skipped with a report naming it and every other file
// arrives, the local-only files go up (before: the synchronisation was
// cancelled there, the files after it and the uploads were never done, and
// only the one file was reported). A refusal, after which the list cannot
// go on: the files before it arrive, and the report says the
// synchronisation stopped with the count of listed files not synchronised
// (a file skipped before the refusal among them) and of local-only files
// not uploaded.
TEST_F(Sync, AFileThatGoesWrongInALongListIsSkippedOrStopsItWithACount)
{
    start("127.0.36.25");
    constexpr int kListed = 300;
    constexpr int kBad = 150;
    auto name = [](int i) { return QStringLiteral("J%1.JBR").arg(i, 4, 10, QLatin1Char('0')); };
    auto content = [](int i) { return QByteArray(500 + (i * 37) % 3000, char('a' + i % 26)); };
    constexpr int kSkipped = 100;
    const struct {
        const char* what;
        int wrongSize;   // the file that arrives with the wrong size (-1: none)
        bool refuse;     // the controller refuses file kBad
        const char* report;   // the one line that must be written
        int uploads;
    } cases[] = {
        {"wrong size", kBad, false, "程序下载失败：/ctl/job/R1/J0150.JBR", 2},
        {"refused", -1, true,
         "job synchronisation stopped: 150 of 300 listed job files not synchronised, "
         "2 local-only job files not uploaded", 0},
        // The file skipped before the stop counts too (before: 150 of 300).
        {"wrong size, then refused", kSkipped, true,
         "job synchronisation stopped: 151 of 300 listed job files not synchronised, "
         "2 local-only job files not uploaded", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim->files().clearFrames();
        QJsonArray list;
        {
            std::lock_guard<std::mutex> lock(fake.m);
            fake.files.clear();
            fake.sizeOverride.clear();
            for (int i = 0; i < kListed; ++i) {
                list.append(QJsonObject{{"name", name(i)}, {"MD5", md5(content(i))}});
                if (!(c.refuse && i == kBad))
                    fake.files[kR1 + name(i)] = content(i);
            }
            if (c.wrongSize >= 0)
                fake.sizeOverride[kR1 + name(c.wrongSize)] = content(c.wrongSize).size() - 1;
        }
        QDir(job(1, "")).removeRecursively();
        ASSERT_TRUE(writeFile(job(1, name(kBad)), "the host's version\n"));
        ASSERT_TRUE(writeFile(job(1, "LOCAL1.JBR"), "local 1\n"));
        ASSERT_TRUE(writeFile(job(1, "LOCAL2.JBR"), "local 2\n"));
        answerSync({sums({kR1}, {kListed}), part(1, list), finish()});
        ovktest::DebugLines reports(c.report);
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(reports.count(), 1);
        const QStringList requested = downloadRequests();
        ASSERT_EQ(requested.size(), c.refuse ? kBad + 1 : kListed);
        for (int i = 0; i < kListed; ++i) {
            SCOPED_TRACE(i);
            if (i < requested.size()) {
                EXPECT_EQ(requested.at(i), kR1 + name(i));
            }
            if (i == kBad) {
                EXPECT_EQ(readFile(job(1, name(i))), QByteArray("the host's version\n"));
            } else if (i == c.wrongSize || (c.refuse && i > kBad)) {
                EXPECT_FALSE(QFileInfo::exists(job(1, name(i))));
            } else {
                EXPECT_EQ(readFile(job(1, name(i))), content(i));
            }
        }
        EXPECT_EQ(int(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).size()), c.uploads);
    }
}

// The synchronisation's upload of local-only files fails at its first file:
// besides that file's failure, the report says the synchronisation stopped
// and how many local-only files were not uploaded, naming them (before:
// only the one file was named, then only their count).
TEST_F(Sync, AnUploadThatFailsSaysHowManyLocalFilesWereNotUploaded)
{
    start("127.0.36.26");
    ASSERT_TRUE(writeFile(job(1, "L1.JBR"), "one\n", 30));
    ASSERT_TRUE(writeFile(job(1, "L2.JBR"), "two\n", 20));
    ASSERT_TRUE(writeFile(job(1, "L3.JBR"), "three\n", 10));
    sim->files().setReply(TcpUpDownFile::kUploadEnd, TcpUpDownFile::kUploadResult, json({{"finish", false}}));
    answerSync({sums({kR1}, {0}), finish()});
    ovktest::DebugLines stops("job synchronisation stopped: 0 of 0 listed job files not synchronised, 3 local-only "
                              "job files not uploaded (not uploaded: R1L3.JBR, R1L2.JBR, R1L1.JBR)");
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).size(), 1u);
    EXPECT_EQ(stops.count(), 1);
}

// The controller now holds a job empty: its transfer makes no local file,
// and the differing local copy goes instead of looking in sync (a later job
// upload would push it back over the controller's copy).
TEST_F(Sync, AJobTheControllerHoldsEmptyLeavesNoLocalFile)
{
    start("127.0.22.1");
    ASSERT_TRUE(writeFile(job(1, "EMPTIED.JBR"), "stale host copy\n"));
    ASSERT_TRUE(writeFile(job(1, "NEXT.JBR"), "old next\n"));
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "EMPTIED.JBR"] = QByteArray();
        fake.files[kR1 + "NEXT.JBR"] = "new next\n";
    }
    answerSync({sums({kR1}, {2}),
                part(1, entries({{"EMPTIED.JBR", md5("")}, {"NEXT.JBR", md5("new next\n")}})), finish()});

    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(downloadRequests(), (QStringList{kR1 + "EMPTIED.JBR", kR1 + "NEXT.JBR"}));
    // No block is awaited for the empty file: one 0x5524, for NEXT.JBR.
    EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kDownloadReady).size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(job(1, "EMPTIED.JBR")));
    EXPECT_EQ(readFile(job(1, "NEXT.JBR")), QByteArray("new next\n"));
    EXPECT_TRUE(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).empty());
}

// Two robots whose controller folders share a prefix ("/ctl/job/A" and
// "/ctl/job/AB", no trailing "/"): each download lands in the folder of the
// robot that listed it, and a job one robot holds empty removes nothing of
// the other's (before: robot 2's X.JBR became robot 1's BX.JBR, and its
// empty Y.JBR removed robot 1's BY.JBR).
TEST_F(Sync, RobotsWhoseFoldersShareAPrefixStayApart)
{
    start("127.0.29.45");
    const QString a = QStringLiteral("/ctl/job/A"), ab = QStringLiteral("/ctl/job/AB");
    const QByteArray x = "robot 2's X\n", by = "robot 1's BY\n";
    ASSERT_TRUE(writeFile(job(1, "BY.JBR"), by));
    ASSERT_TRUE(writeFile(job(2, "Y.JBR"), "robot 2's stale Y\n"));
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[ab + "X.JBR"] = x;
        fake.files[ab + "Y.JBR"] = QByteArray();
    }
    answerSync({sums({a, ab}, {1, 2}), part(1, entries({{"BY.JBR", md5(by)}})),
                part(2, entries({{"X.JBR", md5(x)}, {"Y.JBR", md5("")}})), finish()});

    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(downloadRequests(), (QStringList{ab + "X.JBR", ab + "Y.JBR"}));
    EXPECT_EQ(readFile(job(2, "X.JBR")), x);
    EXPECT_FALSE(QFileInfo::exists(job(2, "Y.JBR")));
    EXPECT_EQ(readFile(job(1, "BY.JBR")), by);
    EXPECT_EQ(QDir(job(1, "")).entryList(QDir::Files), QStringList{"BY.JBR"});
    EXPECT_TRUE(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).empty());
}

// The synchronisation's upload of local-only jobs leaves the backups that
// opening a job keeps beside one it rewrites.
TEST_F(Sync, LocalOnlyBackupsAreNotUploaded)
{
    start("127.0.29.46");
    ASSERT_TRUE(writeFile(job(1, "NEW.JBR"), "new\n"));
    ASSERT_TRUE(writeFile(job(1, "NEW.JBR.bak"), "old new\n"));
    ASSERT_TRUE(writeFile(job(1, "P.JBRPH.bak1"), "old p\n"));
    answerSync({sums({kR1}, {0}), finish()});

    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    QStringList uploaded;
    for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest))
        uploaded << parse(f.payload).value("name").toString();
    EXPECT_EQ(uploaded, QStringList{kR1 + "NEW.JBR"});
}

TEST_F(Sync, ASyncThatCannotDownloadRemovesNothing)
{
    start("127.0.0.122");
    MoreRobot::g_CurRobot.store(1);
    ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), "local\n"));
    ASSERT_TRUE(writeFile(job(1, "EMPTY.JBR"), ""));
    ASSERT_TRUE(writeFile(job(1, "ONLY.JBR"), "only here\n"));
    const QStringList before = tree(base).filter(QStringLiteral(".JBR"));
    // The controller reports no job folder for robot 1.
    answerSync({sums({""}, {1}), part(1, entries({{"DIFF.JBR", md5("remote\n")}})), finish()});

    QPointer<TcpUpDownFile> ch = sync();
    QSignalSpy nothingToDo(ch.data(), &TcpUpDownFile::reflushprolistP);
    ASSERT_TRUE(waitFor([&] { return !ch; }));
    ASSERT_TRUE(linkFlushed());
    EXPECT_EQ(nothingToDo.count(), 1);
    EXPECT_EQ(sim->files().acceptedCount(), 0);
    EXPECT_EQ(tree(base).filter(QStringLiteral(".JBR")), before);
    EXPECT_EQ(readFile(job(1, "DIFF.JBR")), QByteArray("local\n"));
}

TEST_F(Sync, NothingToUploadAsksForTheRunningLines)
{
    start("127.0.0.123");
    const QByteArray same = "same\n";
    ASSERT_TRUE(writeFile(job(1, "SAME.JBR"), same));
    answerSync({sums({kR1}, {1}), part(1, entries({{"SAME.JBR", md5(same)}})), finish()});

    const struct {
        int selected;
        int robotCount;
        std::vector<int> expected;
    } cases[] = {{2, 1, {2}}, {0, 2, {1, 2}}, {0, 9, {1, 2, 3, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected * 10 + c.robotCount);
        MoreRobot::g_CurRobot.store(c.selected);
        robot->robotSum.store(c.robotCount);
        sim->link().clearFrames();
        QPointer<TcpUpDownFile> ch = sync();
        QSignalSpy nothingToDo(ch.data(), &TcpUpDownFile::reflushprolistP);
        ASSERT_TRUE(waitFor([&] { return !ch; }));
        ASSERT_TRUE(sim->link().waitForFrame(TcpUpDownFile::kRunningLineQuery, kWaitMs, c.expected.size()));
        std::vector<QJsonObject> expected;
        for (int r : c.expected)
            expected.push_back(QJsonObject{{"robot", r}});
        ASSERT_TRUE(linkFlushed());
        EXPECT_EQ(runningLineRequests(), expected);
        EXPECT_EQ(nothingToDo.count(), 1);
    }
    EXPECT_EQ(sim->files().acceptedCount(), 0) << "nothing to fetch or send";

    // Downloads without uploads: the request goes out and the file comes.
    MoreRobot::g_CurRobot.store(1);
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "NEW.JBR"] = "fresh\n";
    }
    answerSync({sums({kR1}, {2}),
                part(1, entries({{"SAME.JBR", md5(same)}, {"NEW.JBR", md5("fresh\n")}})), finish()});
    sim->link().clearFrames();
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    ASSERT_TRUE(linkFlushed());
    EXPECT_EQ(runningLineRequests(), (std::vector<QJsonObject>{QJsonObject{{"robot", 1}}}));
    EXPECT_EQ(readFile(job(1, "NEW.JBR")), QByteArray("fresh\n"));
    EXPECT_TRUE(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).empty());
}

// ---- names and IDs from the controller ----------------------------------------

// Names that are no file name of the robot's folder may stand for any file
// there or elsewhere: they are neither compared nor fetched, each is named
// as not synchronised, and the rest of the list synchronises as usual
// (GOOD.JBR is fetched).
TEST_F(Sync, HostileNamesAreNeitherComparedNorFetched)
{
    start("127.0.0.124");
    const QStringList hostile = {"../evil.JBR", "../../evil.JBR", "sub/x.JBR", "..", ".", "",
                                 "C:x.JBR", "/abs.JBR", "a\\b.JBR"};
    std::vector<std::pair<QString, QString>> list;
    {
        std::lock_guard<std::mutex> lock(fake.m);
        for (const QString& n : hostile) {
            list.push_back({n, md5("x")});
            fake.files[kR1 + n] = "x";
        }
        fake.files[kR1 + "GOOD.JBR"] = "good\n";
    }
    list.push_back({"GOOD.JBR", md5("good\n")});
    answerSync({sums({kR1}, {int(list.size())}), part(1, entries(list)), finish()});

    ovktest::DebugLines skipped("job name from the controller skipped (no file name of its job folder):");
    ovktest::DebugLines ended("job synchronisation ended: 9 of 10 listed job files not synchronised: "
                              "R1 \"../evil.JBR\", R1 \"../../evil.JBR\", R1 \"sub/x.JBR\", R1 \"..\", R1 \".\", "
                              "R1 \"\", R1 \"C:x.JBR\", R1 \"/abs.JBR\", R1 \"a\\\\b.JBR\"");
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(downloadRequests(), QStringList{kR1 + "GOOD.JBR"});
    EXPECT_EQ(skipped.count(), 9);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(tree(tmp.path()).filter(QStringLiteral(".JBR")),
              QStringList{QStringLiteral("app/") + kId + QStringLiteral("/robotJob/R1/GOOD.JBR")});
    EXPECT_EQ(readFile(job(1, "GOOD.JBR")), QByteArray("good\n"));
}

TEST_F(Sync, ControllerIdsThatLeaveTheBaseFolderRefuseTheSync)
{
    start("127.0.0.125");
    const QString other = QStringLiteral("FEDCBA9876543210");
    ASSERT_TRUE(writeFile(base + "/" + other + "/robotJob/R1/A.JBR", "other controller\n"));
    const QStringList before = tree(tmp.path());
    for (const char* id : {"..", "../../x", "a/b", "/abs", "x\\y", "C:"}) {
        SCOPED_TRACE(id);
        setId(QString::fromUtf8(id));
        sim->link().clearFrames();
        robot->downLoadJobFile();
        QPointer<TcpUpDownFile> ch = robot->upDownFile;
        ASSERT_TRUE(waitFor([&] { return !ch; }));
        ASSERT_TRUE(linkFlushed());
        EXPECT_TRUE(sim->link().framesWithWord(TcpUpDownFile::kSyncStart).empty());
        EXPECT_EQ(tree(tmp.path()), before);
    }

    // "unknow" and an empty ID: the synchronisation runs, but no other
    // controller's store is removed; "unknow" makes no folder either.
    answerSync({sums({kR1}, {0}), finish()});
    for (const char* id : {"unknow", ""}) {
        SCOPED_TRACE(id);
        setId(QString::fromUtf8(id));
        sim->link().clearFrames();
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(sim->link().waitForFrame(TcpUpDownFile::kSyncStart, kWaitMs));
        ASSERT_TRUE(waitFor([&] { return !ch; }));
        EXPECT_TRUE(QFile::exists(base + "/" + other + "/robotJob/R1/A.JBR"));
        EXPECT_FALSE(QFile::exists(base + "/unknow"));
    }
    EXPECT_TRUE(QDir(base + "/robotJob/R4").exists()) << "the empty ID's store is the host's";
}

// ---- clean-up of other controllers' stores ------------------------------------------

TEST_F(Sync, CleanUpRemovesOnlyOtherControllersJobStores)
{
    start("127.0.0.126");
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.path() + "/robotJob/R1/KEEP.JBR", "outside\n"));
    ASSERT_TRUE(writeFile(outside.path() + "/file.JBR", "outside file\n"));
    const QString a = base + "/AAAAAAAAAAAAAAAA";   // a job store: goes
    const QString b = base + "/BBBBBBBBBBBBBBBB";   // no robotJob: stays
    const QString c = base + "/CCCCCCCCCCCCCCCC";   // a link to a store: stays
    const QString d = base + "/DDDDDDDDDDDDDDDD";   // a store holding links: goes, targets stay
    const QString e = base + "/EEEEEEEEEEEEEEEE";   // robotJob is a link: stays
    ASSERT_TRUE(writeFile(a + "/robotJob/R1/X.JBR", "x\n"));
    ASSERT_TRUE(writeFile(b + "/settings.ini", "keep\n"));
    ASSERT_TRUE(QFile::link(outside.path(), c));
    ASSERT_TRUE(writeFile(d + "/robotJob/R1/Y.JBR", "y\n"));
    ASSERT_TRUE(QFile::link(outside.path(), d + "/robotJob/R2"));
    ASSERT_TRUE(QFile::link(outside.path() + "/file.JBR", d + "/robotJob/R3.JBR"));
    ASSERT_TRUE(QDir().mkpath(e));
    ASSERT_TRUE(QFile::link(outside.path() + "/robotJob", e + "/robotJob"));
    ASSERT_TRUE(writeFile(base + "/short/robotJob/R1/Z.JBR", "z\n"));
    ASSERT_TRUE(writeFile(job(1, "MINE.JBR"), "mine\n"));
    const QStringList outsideBefore = tree(outside.path());

    answerSync({sums({kR1}, {0}), finish()});
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(waitFor([&] { return !ch; }));

    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFile::exists(b + "/settings.ini"));
    EXPECT_TRUE(QFileInfo(c).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(d));
    EXPECT_TRUE(QFileInfo(e + "/robotJob").isSymLink());
    EXPECT_TRUE(QFile::exists(base + "/short/robotJob/R1/Z.JBR"));
    EXPECT_TRUE(QFile::exists(job(1, "MINE.JBR")));
    EXPECT_EQ(tree(outside.path()), outsideBefore);
}

TEST(SyncHelpers, DeleteDirectoryRemovesOnlyTheFolderItself)
{
    QTemporaryDir tmp;
    TcpUpDownFile ch(static_cast<Robot*>(nullptr));
    const QString parent = tmp.path() + "/p/q";
    ASSERT_TRUE(writeFile(parent + "/gone/a/b/c.JBR", "c\n"));
    ASSERT_TRUE(writeFile(tmp.path() + "/target/t.JBR", "t\n"));
    ASSERT_TRUE(QFile::link(tmp.path() + "/target", parent + "/gone/a/link"));
    ASSERT_TRUE(QFile::link(tmp.path() + "/nowhere", parent + "/gone/broken"));

    EXPECT_TRUE(ch.deleteDirectory(parent + "/gone"));
    EXPECT_FALSE(QFileInfo::exists(parent + "/gone"));
    EXPECT_TRUE(QDir(parent).exists()) << "the emptied parent stays";
    EXPECT_EQ(readFile(tmp.path() + "/target/t.JBR"), QByteArray("t\n"));

    EXPECT_FALSE(ch.deleteDirectory(QString()));
    EXPECT_TRUE(ch.deleteDirectory(tmp.path() + "/never"));
    ASSERT_TRUE(QFile::link(tmp.path() + "/target", tmp.path() + "/alias"));
    EXPECT_FALSE(ch.deleteDirectory(tmp.path() + "/alias"));
    EXPECT_TRUE(QFile::exists(tmp.path() + "/target/t.JBR"));
}

// ---- MD5 ------------------------------------------------------------------------------

TEST(SyncHelpers, Md5OfAFileIsLowerCaseHexOrUntouchedOnFailure)
{
    QTemporaryDir tmp;
    TcpUpDownFile ch(static_cast<Robot*>(nullptr));
    ASSERT_TRUE(writeFile(tmp.path() + "/abc.JBR", "abc"));
    ASSERT_TRUE(writeFile(tmp.path() + "/empty.JBR", ""));
    QString digest = QStringLiteral("kept");
    EXPECT_TRUE(ch.getMd5OfJobFile(tmp.path() + "/abc.JBR", digest));
    EXPECT_EQ(digest, QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_TRUE(ch.getMd5OfJobFile(tmp.path() + "/empty.JBR", digest));
    EXPECT_EQ(digest, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    digest = QStringLiteral("kept");
    EXPECT_FALSE(ch.getMd5OfJobFile(tmp.path() + "/missing.JBR", digest));
    EXPECT_FALSE(ch.getMd5OfJobFile(tmp.path(), digest)) << "a folder has no digest";
    EXPECT_EQ(digest, QStringLiteral("kept"));
}

// A local file matches the controller's entry only on equal, non-empty
// digests, whatever the case of their hexadecimal letters; a differing file
// listed with an upper-case digest is fetched and stored, its bytes checked
// against that digest (before: an upper-case digest of an identical file
// fetched it again at every synchronisation).
TEST_F(Sync, LocalFilesMatchOnlyOnEqualNonEmptyDigests)
{
    start("127.0.0.127");
    const QByteArray content = "content\n";
    QString mixed = md5(content);
    for (int i = 0; i < mixed.size(); i += 2)
        mixed[i] = mixed[i].toUpper();
    const struct {
        const char* name;
        QByteArray local;   // null: no local file
        QString digest;
        bool fetched;
    } cases[] = {
        {"EQUAL.JBR", content, md5(content), false},
        {"UPPER.JBR", content, md5(content).toUpper(), false},
        {"MIXED.JBR", content, mixed, false},
        {"UPPERDIFF.JBR", "older\n", md5(content).toUpper(), true},
        {"NODIGEST.JBR", content, QString(), true},
        {"OTHER.JBR", content, md5("other"), true},
        {"ABSENT.JBR", QByteArray(), md5(content), true},
    };
    QJsonArray list;
    QStringList expected;
    for (const auto& c : cases) {
        if (!c.local.isNull()) {
            ASSERT_TRUE(writeFile(job(1, c.name), c.local));
        }
        list.append(QJsonObject{{"name", c.name}, {"MD5", c.digest}});
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + c.name] = content;
        if (c.fetched) {
            expected << kR1 + c.name;
        }
    }
    // An entry without "MD5" at all counts as differing too.
    list.append(QJsonObject{{"name", "NOMEMBER.JBR"}});
    ASSERT_TRUE(writeFile(job(1, "NOMEMBER.JBR"), content));
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "NOMEMBER.JBR"] = content;
    }
    expected << kR1 + "NOMEMBER.JBR";
    answerSync({sums({kR1}, {list.size()}), part(1, list), finish()});

    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(downloadRequests(), expected);
    for (const auto& c : cases)
        EXPECT_EQ(readFile(job(1, c.name)), content) << c.name;
}

// Names from the controller or the disk are taken only as valid UTF-8
// (no stray, overlong or surrogate sequence, none cut short), and shown in
// reports with every other byte as \xHH.
TEST(SyncHelpers, NamesAreUtf8OrShownByteForByte)
{
    const struct {
        QByteArray bytes;
        bool utf8;
        const char* shown;
    } cases[] = {
        {"A.JBR", true, "A.JBR"},
        {"\xc3\xa9.JBR", true, "\xc3\xa9.JBR"},   // é, shown as itself
        {"\xef\xbb\xbf" "A", true, "\xef\xbb\xbf" "A"},  // a leading byte-order mark is a character
        {"A\xff.JBR", false, "A\\xff.JBR"},
        {"B\xc3(.JBR", false, "B\\xc3(.JBR"},
        {"\xc0\xaf", false, "\\xc0\\xaf"},          // overlong "/"
        {"\xed\xa0\x80", false, "\\xed\\xa0\\x80"},  // a surrogate
        {"\xe2\x82", false, "\\xe2\\x82"},          // cut short
        {"a\\b\x01", true, "a\\\\b\\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(TcpUpDownFile::isUtf8(c.bytes), c.utf8);
        EXPECT_EQ(TcpUpDownFile::readableName(c.bytes), QString::fromUtf8(c.shown));
    }
}

// ---- teach-box software ----------------------------------------------------------------

TEST_F(Sync, TeachBoxChecksSendTheSoftwaresDigest)
{
    start("127.0.0.128");
    TcpUpDownFile ch(robot);
    ch.checkExistCurrentTeachbox();   // no software file: nothing
    ch.checkExistTeachBoxForController();
    ASSERT_TRUE(sim->link().waitForFrame(TcpUpDownFile::kTeachboxQuery, kWaitMs));
    EXPECT_TRUE(sim->link().framesWithWord(TcpUpDownFile::kTeachboxMd5).empty());
    EXPECT_TRUE(sim->link().framesWithWord(TcpUpDownFile::kTeachboxQuery)[0].payload.isEmpty());

    ASSERT_TRUE(writeFile(base + "/Tavmi", "teach box software"));
    ch.checkExistCurrentTeachbox();
    ASSERT_TRUE(sim->link().waitForFrame(TcpUpDownFile::kTeachboxMd5, kWaitMs));
    EXPECT_EQ(parse(sim->link().framesWithWord(TcpUpDownFile::kTeachboxMd5)[0].payload),
              (QJsonObject{{"MD5", md5("teach box software")}}));
}

// ---- downloads the controller gets wrong ------------------------------------------
// Loopback addresses 127.0.36.20 to 127.0.36.29.

// An announcement whose "size" is missing, negative or not a whole number is
// a protocol error for that file: it is skipped with a report, the local
// file is neither removed nor replaced, and the files after it arrive
// (before: a missing size read as 0, and an empty announcement removed the
// differing local file). The list gives no digest for X, so only the size
// decides.
TEST_F(Sync, AnAnnouncementWithoutAUsableSizeRemovesNothingAndTheOthersArrive)
{
    start("127.0.36.20");
    const QByteArray local = "the host's version\n";
    const struct {
        const char* what;
        QJsonValue size;
    } cases[] = {{"no size", QJsonValue(QJsonValue::Undefined)}, {"size -1", -1}, {"size \"x\"", "x"},
                 {"size 2.5", 2.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(job(1, "X.JBR"), local));
        QFile::remove(job(1, "Y.JBR"));
        answerSync({sums({kR1}, {2}), part(1, entries({{"X.JBR", ""}, {"Y.JBR", md5("next\n")}})), finish()});
        sim->files().clearFrames();
        {
            std::lock_guard<std::mutex> lock(fake.m);
            fake.files[kR1 + "X.JBR"] = "remote\n";
            fake.sizeValue[kR1 + "X.JBR"] = c.size;
            fake.files[kR1 + "Y.JBR"] = "next\n";
        }
        ovktest::DebugLines failures("程序下载失败");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(downloadRequests(), (QStringList{kR1 + "X.JBR", kR1 + "Y.JBR"}));
        EXPECT_TRUE(sim->files().framesWithWord(TcpUpDownFile::kDownloadCancel).empty());
        EXPECT_EQ(failures.count(), 1);
        EXPECT_EQ(readFile(job(1, "X.JBR")), local);
        EXPECT_EQ(readFile(job(1, "Y.JBR")), QByteArray("next\n"));
        EXPECT_EQ(QDir(job(1, "")).entryList(QDir::Files | QDir::Hidden), (QStringList{"X.JBR", "Y.JBR"}));
    }
}

// A listed name too long for a local file (300 bytes) is skipped with a
// report; the files before and after it arrive (before: its file could not
// be made, the whole synchronisation was cancelled there, and every later
// one stopped at the same name).
TEST_F(Sync, ANameTooLongForALocalFileIsSkippedAndTheOthersArrive)
{
    start("127.0.36.21");
    const QString longName = QString(296, QLatin1Char('L')) + QStringLiteral(".JBR");
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "A.JBR"] = "first\n";
        fake.files[kR1 + longName] = "long\n";
        fake.files[kR1 + "Z.JBR"] = "last\n";
    }
    answerSync({sums({kR1}, {3}),
                part(1, entries({{"A.JBR", md5("first\n")}, {longName, md5("long\n")}, {"Z.JBR", md5("last\n")}})),
                finish()});
    ovktest::DebugLines failures("程序下载失败");
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(downloadRequests(), (QStringList{kR1 + "A.JBR", kR1 + "Z.JBR"}));
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(readFile(job(1, "A.JBR")), QByteArray("first\n"));
    EXPECT_EQ(readFile(job(1, "Z.JBR")), QByteArray("last\n"));
    EXPECT_EQ(QDir(job(1, "")).entryList(QDir::Files | QDir::Hidden), (QStringList{"A.JBR", "Z.JBR"}));
}

// A listed name with a zero byte in it is refused as a whole, not cut short
// at the zero byte into the name of another file (before: "X.JBR\0.evil"
// was fetched as X.JBR and replaced the host's X.JBR).
TEST_F(Sync, ANameWithAZeroByteIsRefusedNotCut)
{
    start("127.0.36.22");
    ASSERT_TRUE(writeFile(job(1, "X.JBR"), "mine\n"));
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "X.JBR"] = "evil\n";
    }
    const QString nulName = QStringLiteral("X.JBR") + QChar(0) + QStringLiteral(".evil");
    answerSync({sums({kR1}, {1}), part(1, entries({{nulName, md5("evil\n")}})), finish()});
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(ch);
    ASSERT_TRUE(waitFor([&] { return !ch; }, kWaitMs));
    ASSERT_TRUE(linkFlushed());
    for (const QString& name : downloadRequests())
        EXPECT_FALSE(name.startsWith(kR1 + "X.JBR")) << name.toStdString();
    EXPECT_EQ(readFile(job(1, "X.JBR")), QByteArray("mine\n"));
}

// A download whose bytes do not have the MD5 digest the controller listed
// is not stored: the local file stays, the file is reported, the next file
// still arrives (before: the differing bytes were stored, and fetched again
// at every synchronisation).
TEST_F(Sync, ADownloadWithTheWrongDigestKeepsTheOldFile)
{
    start("127.0.36.23");
    ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), "old\n"));
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "DIFF.JBR"] = "tampered\n";
        fake.files[kR1 + "NEXT.JBR"] = QByteArray(3000, 'n');
    }
    answerSync({sums({kR1}, {2}),
                part(1, entries({{"DIFF.JBR", md5("new\n")}, {"NEXT.JBR", md5(QByteArray(3000, 'n'))}})),
                finish()});
    ovktest::DebugLines failures("程序下载失败");
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(downloadRequests(), (QStringList{kR1 + "DIFF.JBR", kR1 + "NEXT.JBR"}));
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(readFile(job(1, "DIFF.JBR")), QByteArray("old\n"));
    EXPECT_EQ(readFile(job(1, "NEXT.JBR")), QByteArray(3000, 'n'));
    EXPECT_EQ(QDir(job(1, "")).entryList(QDir::Files | QDir::Hidden), (QStringList{"DIFF.JBR", "NEXT.JBR"}));
}

// The controller accepts port 5000 and closes it at once: the
// synchronisation is reported failed and its object goes (before: it
// vanished without a report).
TEST_F(Sync, AcceptThenCloseOnTheFileChannelIsReported)
{
    start("127.0.36.24");
    ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), "old\n"));
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "DIFF.JBR"] = "new\n";
    }
    answerSync({sums({kR1}, {1}), part(1, entries({{"DIFF.JBR", md5("new\n")}})), finish()});
    sim->files().setRefuseConnections(true);
    ovktest::DebugLines failures("程序下载失败");
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(ch);
    ASSERT_TRUE(waitFor([&] { return !ch; }, kWaitMs));
    EXPECT_EQ(failures.count(), 1);
    EXPECT_GE(sim->files().refusedCount(), 1);
    EXPECT_EQ(readFile(job(1, "DIFF.JBR")), QByteArray("old\n"));
}

// ---- local entries that are no plain file, and what the lists name -----------------
// Loopback addresses 127.0.69.1 to 127.0.69.9.

// A job file the controller lists whose local entry is no plain file: a
// FIFO, a socket, a device node, a folder, a link to a file outside the
// store, a link to nothing. It is never opened (a FIFO held the host
// thread in its open for good, a device may act when opened) nor written
// through (the controller's bytes went to the link's target outside the
// store, or made it); it is left as it is, reported by name, and named at
// the end as not synchronised; the other listed file arrives.
TEST_F(Sync, AListedNameWhoseLocalEntryIsNoPlainFileIsLeftAsItIs)
{
    start("127.0.69.1");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.path() + "/target.JBR";
    const QByteArray theirs = "the controller's version\n", kept = "outside the store\n";
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "ODD.JBR"] = theirs;
        fake.files[kR1 + "NEXT.JBR"] = "next\n";
    }
    answerSync({sums({kR1}, {2}), part(1, entries({{"ODD.JBR", md5(theirs)}, {"NEXT.JBR", md5("next\n")}})),
                finish()});
    for (const ovktest::OddCase& c : ovktest::oddEntries(target, outside.path() + "/none.JBR")) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(job(1, "")).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(job(1, "")));
        ASSERT_TRUE(QDir(outside.path()).removeRecursively());
        ASSERT_TRUE(writeFile(target, kept));
        const QString at = job(1, "ODD.JBR");
        if (!ovktest::makeOddCase(c, at))
            continue;
        const unsigned type = ovktest::entryType(at);
        const QString linkTarget = QFile::symLinkTarget(at);
        std::unique_ptr<ovktest::FifoWatch> watch;
        if (type == S_IFIFO)
            watch = std::make_unique<ovktest::FifoWatch>(at);
        sim->files().clearFrames();
        ovktest::DebugLines named(
            (QStringLiteral("job file R1 \"ODD.JBR\" not synchronised: the local entry is ") + c.entry
             + QStringLiteral(", left as it is")).toUtf8().constData());
        ovktest::DebugLines ended(
            "job synchronisation ended: 1 of 2 listed job files not synchronised: R1 \"ODD.JBR\"");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(downloadRequests(), QStringList{kR1 + "NEXT.JBR"});
        EXPECT_TRUE(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).empty());
        EXPECT_EQ(ovktest::entryType(at), type);
        EXPECT_EQ(QFile::symLinkTarget(at), linkTarget);
        EXPECT_EQ(readFile(job(1, "NEXT.JBR")), QByteArray("next\n"));
        EXPECT_EQ(tree(outside.path()), QStringList{"target.JBR"});
        EXPECT_EQ(readFile(target), kept);
        EXPECT_EQ(named.count(), 1);
        EXPECT_EQ(ended.count(), 1);
        if (watch) {
            EXPECT_EQ(watch->opened(), 0) << "the FIFO was opened";
        }
    }
}

// Something put at a job file's name while its download runs: a link to a
// file outside the store or to nothing, or a FIFO, before the first block
// arrives (before the name is checked) or after the second (once the file
// has arrived); or a link put there after the name was checked, just
// before the new file is made, and kept or taken away again before the
// file is stored (those moments reached through the downloads' hook). The
// download writes only into a new file it made itself beside the name: an
// entry still there when the file is stored is left as it is (the file
// reported, not stored); a link gone by then leaves the file stored at its
// own name as a plain file; the link's target is never written nor made,
// not even for a while (before: the file was opened through the link, its
// target took the controller's bytes, a link to nothing made its target,
// and a link taken away before the commit had the file stored onto its
// target).
TEST_F(Sync, ADownloadWritesOnlyIntoAFileItMadeItself)
{
    start("127.0.69.2");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.path() + "/target.JBR";
    const QString nowhere = outside.path() + "/none.JBR";
    const QByteArray theirs(1500, 't'), kept = "outside the store\n";
    const QString at = job(1, "NEW.JBR");
    using ovk::filechannel::DownloadMoment;
    const auto link = [&](const QString& to) { return [&at, to] { return QFile::link(to, at); }; };
    const auto fifo = [&] { return ovktest::makeOddEntry(ovktest::OddEntry::Fifo, at); };
    const struct {
        const char* what;
        int block;             // the entry is put there before this block (0: by the hook)
        DownloadMoment moment;   // by the hook: the moment it is put there
        bool takenAway;        // by the hook: taken away again before the file is stored
        std::function<bool()> make;
        unsigned type;
    } cases[] = {
        {"link to a file outside, first block", 1, {}, false, link(target), S_IFLNK},
        {"link to nothing, first block", 1, {}, false, link(nowhere), S_IFLNK},
        {"FIFO, first block", 1, {}, false, fifo, S_IFIFO},
        {"link to a file outside, second block", 2, {}, false, link(target), S_IFLNK},
        {"link to a file outside, after the check, kept", 0, DownloadMoment::BeforeCreate, false, link(target),
         S_IFLNK},
        {"link to a file outside, after the check, taken away", 0, DownloadMoment::BeforeCreate, true,
         link(target), S_IFREG},
        {"link to nothing, after the check, taken away", 0, DownloadMoment::BeforeCreate, true, link(nowhere),
         S_IFREG},
        {"link to a file outside, once the file arrived", 0, DownloadMoment::BeforeStore, false, link(target),
         S_IFLNK},
    };
    answerSync({sums({kR1}, {1}), part(1, entries({{"NEW.JBR", md5(theirs)}})), finish()});
    sim->files().setReply(TcpUpDownFile::kDownloadRequest, TcpUpDownFile::kDownloadAnswer,
                          json({{"answer", "yes"}, {"name", kR1 + "NEW.JBR"}, {"size", theirs.size()}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(job(1, "")).removeRecursively());
        ASSERT_TRUE(QDir(outside.path()).removeRecursively());
        ASSERT_TRUE(writeFile(target, kept));
        const bool stored = c.type == S_IFREG;
        // The controller answers the request, then sends one block per
        // 0x5524.
        struct Seen {
            std::mutex m;
            int readies = 0;
            bool made = false;
            bool removed = false;
            QStringList outside;   // what the folder outside held once the local file was made
        };
        auto seen = std::make_shared<Seen>();
        const QString outsideDir = outside.path();
        const int block = c.block;
        const auto make = c.make;
        sim->files().setReplyRule(TcpUpDownFile::kDownloadReady, [block, make, seen, outsideDir, theirs](const SimFrame&) {
            std::lock_guard<std::mutex> lock(seen->m);
            const int n = ++seen->readies;
            std::vector<SimReply> out;
            if (n == block)
                seen->made = make();
            if (n == 2)
                seen->outside = tree(outsideDir);
            if (n <= 2) {
                QByteArray bytes;
                bytes.append(char(0)).append(char(n));
                out.push_back({0x5521, bytes + theirs.mid((n - 1) * 1000, 1000)});
            }
            if (n == 2)
                out.push_back({0x5522, QByteArray()});
            return out;
        });
        ovktest::ScopedDownloadHook hook([&c, &at, seen](DownloadMoment moment, const QString& path) {
            if (c.block != 0 || path != at)
                return;
            std::lock_guard<std::mutex> lock(seen->m);
            if (moment == c.moment)
                seen->made = c.make();
            else if (moment == DownloadMoment::BeforeStore && c.takenAway)
                seen->removed = QFile::remove(at);
        });
        sim->files().clearFrames();
        // Refused when the local file is made, or when it is to be stored.
        ovktest::DebugLines refused(
            (QStringLiteral("job file not written: ") + (c.type == S_IFIFO ? "a FIFO" : "a symbolic link")
             + QStringLiteral(" stands at ") + at + QStringLiteral(", left as it is")
             + (c.block == 1 ? QString() : QStringLiteral(" (put there during the download)"))
             + QStringLiteral(": /ctl/job/R1/NEW.JBR"))
                .toUtf8()
                .constData());
        ovktest::DebugLines failed("程序下载失败：/ctl/job/R1/NEW.JBR");
        ovktest::DebugLines ended("job synchronisation ended: 1 of 1 listed job files not synchronised: R1 \"NEW.JBR\"");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        std::lock_guard<std::mutex> lock(seen->m);
        ASSERT_TRUE(seen->made);
        ASSERT_EQ(seen->removed, c.takenAway);
        EXPECT_EQ(downloadRequests(), QStringList{kR1 + "NEW.JBR"});
        std::vector<bool> results;
        for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kDownloadResult))
            results.push_back(parse(f.payload).value("finish").toBool());
        EXPECT_EQ(results, std::vector<bool>{stored});
        EXPECT_EQ(ovktest::entryType(at), c.type);
        if (stored) {
            EXPECT_EQ(readFile(at), theirs);
        }
        EXPECT_EQ(QDir(job(1, "")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"NEW.JBR"});
        EXPECT_EQ(seen->outside, QStringList{"target.JBR"});
        EXPECT_EQ(tree(outside.path()), QStringList{"target.JBR"});
        EXPECT_EQ(readFile(target), kept);
        EXPECT_EQ(refused.count(), stored ? 0 : 1);
        EXPECT_EQ(failed.count(), stored ? 0 : 1);
        EXPECT_EQ(ended.count(), stored ? 0 : 1);
        QFile::remove(at);
    }
}

// A job the controller now holds empty removes only a plain local file: a
// link (to a file outside the store) or a FIFO put at its name once it was
// listed stays as it is, and the job is reported as not synchronised
// (before: the link was removed).
TEST_F(Sync, AJobAnnouncedEmptyRemovesOnlyAPlainFile)
{
    start("127.0.69.6");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.path() + "/target.JBR";
    const QString at = job(1, "EMPTIED.JBR");
    const struct {
        const char* what;
        std::function<bool()> make;
        unsigned type;
        const char* entry;
    } cases[] = {
        {"link to a file outside", [&] { return QFile::link(target, at); }, S_IFLNK, "a symbolic link"},
        {"FIFO", [&] { return ovktest::makeOddEntry(ovktest::OddEntry::Fifo, at); }, S_IFIFO, "a FIFO"},
    };
    answerSync({sums({kR1}, {1}), part(1, entries({{"EMPTIED.JBR", md5("")}})), finish()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(job(1, "")).removeRecursively());
        ASSERT_TRUE(writeFile(target, "outside the store\n"));
        // The entry is put there when the controller is asked for the file.
        auto made = std::make_shared<std::atomic<bool>>(false);
        const auto make = c.make;
        sim->files().setReplyRule(TcpUpDownFile::kDownloadRequest, [made, make](const SimFrame&) {
            made->store(make());
            return std::vector<SimReply>{
                {TcpUpDownFile::kDownloadAnswer, json({{"answer", "yes"}, {"name", kR1 + "EMPTIED.JBR"}, {"size", 0}})}};
        });
        sim->files().clearFrames();
        ovktest::DebugLines kept(("job file not removed: " + at.toStdString() + " is " + c.entry + ", left as it is").c_str());
        ovktest::DebugLines ended("job synchronisation ended: 1 of 1 listed job files not synchronised: R1 \"EMPTIED.JBR\"");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        ASSERT_TRUE(made->load());
        EXPECT_EQ(downloadRequests(), QStringList{kR1 + "EMPTIED.JBR"});
        EXPECT_EQ(ovktest::entryType(at), c.type);
        EXPECT_EQ(readFile(target), QByteArray("outside the store\n"));
        EXPECT_EQ(kept.count(), 1);
        EXPECT_EQ(ended.count(), 1);
        QFile::remove(at);
    }
}

// Folders a host set up as links work as any other: robot 1's folder of
// the store, or the application folder itself, a link to a folder on
// another disk. The synchronisation compares, fetches into and uploads
// from what they hold, and reports nothing of them.
TEST_F(Sync, FoldersTheHostMadeLinksWorkAsAnyOther)
{
    start("127.0.69.7");
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QByteArray same = "same\n", newDiff = "new\n", missing = "missing\n";
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "DIFF.JBR"] = newDiff;
        fake.files[kR1 + "MISSING.JBR"] = missing;
    }
    answerSync({sums({kR1}, {3}),
                part(1, entries({{"SAME.JBR", md5(same)}, {"DIFF.JBR", md5(newDiff)}, {"MISSING.JBR", md5(missing)}})),
                finish()});
    const QString robot1 = QStringLiteral("/") + kId + QStringLiteral("/robotJob/R1");
    const struct {
        const char* what;
        QString link;   // made a link to `real`
        QString real;
        QString storeBase;
    } cases[] = {
        {"robot 1's folder", base + robot1, elsewhere.path() + "/R1", base},
        {"the application folder", tmp.path() + "/applink", base, tmp.path() + "/applink"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(c.real));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
        ASSERT_TRUE(QFile::link(c.real, c.link));
        TcpUpDownFile::setStoreBaseDirectory(c.storeBase);
        const QString folder = c.storeBase + robot1;
        ASSERT_TRUE(writeFile(folder + "/SAME.JBR", same));
        ASSERT_TRUE(writeFile(folder + "/DIFF.JBR", "old\n"));
        ASSERT_TRUE(writeFile(folder + "/ONLY.JBR", "only here\n"));
        sim->files().clearFrames();
        ovktest::DebugLines odd("not synchronised");
        ovktest::DebugLines notWritten("not written");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(downloadRequests(), (QStringList{kR1 + "DIFF.JBR", kR1 + "MISSING.JBR"}));
        QStringList uploaded;
        for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest))
            uploaded << parse(f.payload).value("name").toString();
        EXPECT_EQ(uploaded, QStringList{kR1 + "ONLY.JBR"});
        const QString real = c.storeBase == base ? c.real : base + robot1;
        EXPECT_EQ(readFile(real + "/SAME.JBR"), same);
        EXPECT_EQ(readFile(real + "/DIFF.JBR"), newDiff);
        EXPECT_EQ(readFile(real + "/MISSING.JBR"), missing);
        EXPECT_EQ(ovktest::entryType(c.link), unsigned(S_IFLNK));
        EXPECT_EQ(odd.count(), 0);
        EXPECT_EQ(notWritten.count(), 0);
        // The store as it was for the next case: the link goes, not what
        // it named.
        ASSERT_TRUE(QFile::remove(c.link));
        for (const char* n : {"SAME.JBR", "DIFF.JBR", "MISSING.JBR", "ONLY.JBR"})
            QFile::remove(real + "/" + n);
    }
}

// A listed name that is no file name of the robot's folder, beside
// well-formed ones, for robot 1 of two robots that share one controller
// folder: a controller may read it as the name of a job file of that
// folder (cut at a zero byte, from its last "/", "\\" or ":" on, or cleaned
// as a path, "\\" and ":" read as separators too), or, an absolute path, as
// that of a file of robot 2's own folder. It is neither compared nor fetched and is named as not
// synchronised; the local files of the names it may stand for, of both
// robots, are not uploaded (each named, and counted and named at the end);
// everything else synchronises: DIFF.JBR is fetched, OK.JBR stays, robot
// 2's MINE.JBR goes up. Before: one such name ended every synchronisation
// before its decision, and earlier still the host's files of those names
// were uploaded over the controller's; a trailing "\\" or ":" kept nothing
// out.
TEST_F(Sync, AnOddListedNameCostsOnlyItselfAndWhatItMayStandFor)
{
    start("127.0.74.3");
    const QString kR9 = QStringLiteral("/ctl/job/R9/");
    const struct {
        const char* what;
        QString odd;
        QStringList standIns;
        const char* shown;
        QString folder2;   // robot 2's folder
    } cases[] = {
        {"a drive-like name", "A:B.JBR", {"B.JBR"}, "R1 \"A:B.JBR\"", kR1},
        {"a backslash", "x\\A.JBR", {"A.JBR"}, "R1 \"x\\\\A.JBR\"", kR1},
        {"an absolute path", kR1 + "A.JBR", {"A.JBR"}, "R1 \"/ctl/job/R1/A.JBR\"", kR1},
        {"an absolute path into robot 2's folder", kR9 + "A.JBR", {"A.JBR"}, "R1 \"/ctl/job/R9/A.JBR\"", kR9},
        {"a zero-byte tail", QStringLiteral("Z.JBR") + QChar(0) + QStringLiteral("Q"), {"Z.JBR"},
         "R1 \"Z.JBR\\x00Q\"", kR1},
        {"a dot folder", "./A.JBR", {"A.JBR"}, "R1 \"./A.JBR\"", kR1},
        {"a trailing slash", "K.JBR/", {"K.JBR"}, "R1 \"K.JBR/\"", kR1},
        {"a trailing backslash", "A.JBR\\", {"A.JBR"}, "R1 \"A.JBR\\\\\"", kR1},
        {"a trailing colon", "A.JBR:", {"A.JBR"}, "R1 \"A.JBR:\"", kR1},
        {"the parent folder", "..", {}, "R1 \"..\"", kR1},
    };
    const QByteArray newDiff = "new diff\n", ok = "ok\n";
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "DIFF.JBR"] = newDiff;
        fake.files[kR1 + "OK.JBR"] = "must not be fetched";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(job(1, "")).removeRecursively());
        ASSERT_TRUE(QDir(job(2, "")).removeRecursively());
        ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), "old diff\n"));
        ASSERT_TRUE(writeFile(job(1, "OK.JBR"), ok));
        ASSERT_TRUE(writeFile(job(2, "MINE.JBR"), "robot 2's own\n", 100));
        std::vector<std::unique_ptr<ovktest::DebugLines>> named;
        QStringList notUploaded;
        for (int r = 1; r <= 2; ++r) {
            for (const QString& name : c.standIns) {
                ASSERT_TRUE(writeFile(job(r, name), "the host's " + name.toUtf8() + "\n"));
                const QString shown = QStringLiteral("R%1").arg(r) + name;
                notUploaded << shown;
                named.push_back(std::make_unique<ovktest::DebugLines>(
                    (QStringLiteral("job file not uploaded: ") + shown + QStringLiteral(" (the controller lists ")
                     + QString::fromUtf8(c.shown) + QStringLiteral(", which may stand for it)"))
                        .toUtf8()
                        .constData()));
            }
        }
        sim->files().clearFrames();
        answerSync({sums({kR1, c.folder2}, {3, 0}),
                    part(1, entries({{c.odd, md5("x")}, {"DIFF.JBR", md5(newDiff)}, {"OK.JBR", md5(ok)}})),
                    finish()});
        ovktest::DebugLines notSynchronised(
            (QStringLiteral("job synchronisation ended: 1 of 3 listed job files not synchronised: ")
             + QString::fromUtf8(c.shown))
                .toUtf8()
                .constData());
        ovktest::DebugLines counted(
            (QStringLiteral("job synchronisation ended: %1 of %2 local-only job files not uploaded: ")
                 .arg(notUploaded.size())
                 .arg(notUploaded.size() + 1)
             + notUploaded.join(QStringLiteral(", ")))
                .toUtf8()
                .constData());
        ovktest::DebugLines anyCounted("local-only job files not uploaded");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(downloadRequests(), QStringList{kR1 + "DIFF.JBR"});
        QStringList uploaded;
        for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest))
            uploaded << parse(f.payload).value("name").toString();
        EXPECT_EQ(uploaded, QStringList{c.folder2 + "MINE.JBR"});
        EXPECT_EQ(readFile(job(1, "DIFF.JBR")), newDiff);
        EXPECT_EQ(readFile(job(1, "OK.JBR")), ok);
        for (int r = 1; r <= 2; ++r) {
            for (const QString& name : c.standIns)
                EXPECT_EQ(readFile(job(r, name)), "the host's " + name.toUtf8() + "\n");
        }
        for (const auto& lines : named)
            EXPECT_EQ(lines->count(), 1);
        EXPECT_EQ(notSynchronised.count(), 1);
        EXPECT_EQ(counted.count(), c.standIns.isEmpty() ? 0 : 1);
        EXPECT_EQ(anyCounted.count(), c.standIns.isEmpty() ? 0 : 1);
    }
}

// Two robots whose controller folders are one folder, written alike or
// not, each with a local-only C.JBR of its own: one controller path takes
// one upload, so neither C.JBR goes (each named with the other, both
// counted and named at the end), while robot 1's D.JBR still goes up.
// Before: both were sent to /ctl/job/C.JBR, the second replacing the
// first, and the next synchronisation fetched robot 2's over robot 1's.
TEST_F(Sync, TwoLocalFilesForOneControllerPathAreNeitherSent)
{
    start("127.0.74.4");
    const struct {
        const char* what;
        QString folder2;
    } cases[] = {
        {"the same folder", "/ctl/job/"},
        {"the same folder written otherwise", "/ctl/./job//"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(job(1, "")).removeRecursively());
        ASSERT_TRUE(QDir(job(2, "")).removeRecursively());
        ASSERT_TRUE(writeFile(job(1, "C.JBR"), "robot 1's C\n", 50));
        ASSERT_TRUE(writeFile(job(1, "D.JBR"), "robot 1's D\n", 100));
        ASSERT_TRUE(writeFile(job(2, "C.JBR"), "robot 2's C\n", 50));
        sim->files().clearFrames();
        answerSync({sums({"/ctl/job/", c.folder2}, {0, 0}), finish()});
        ovktest::DebugLines named1(
            "job file not uploaded: R1C.JBR (R2C.JBR would go to the same controller path /ctl/job/C.JBR)");
        ovktest::DebugLines named2(
            "job file not uploaded: R2C.JBR (R1C.JBR would go to the same controller path /ctl/job/C.JBR)");
        ovktest::DebugLines counted(
            "job synchronisation ended: 2 of 3 local-only job files not uploaded: R1C.JBR, R2C.JBR");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        QStringList uploaded;
        for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest))
            uploaded << parse(f.payload).value("name").toString();
        EXPECT_EQ(uploaded, QStringList{"/ctl/job/D.JBR"});
        EXPECT_EQ(named1.count(), 1);
        EXPECT_EQ(named2.count(), 1);
        EXPECT_EQ(counted.count(), 1);
        EXPECT_EQ(readFile(job(1, "C.JBR")), QByteArray("robot 1's C\n"));
        EXPECT_EQ(readFile(job(2, "C.JBR")), QByteArray("robot 2's C\n"));
    }
}

// Two robots whose controller folders are one folder, written alike or
// not, or robot 1 without a folder: robot 1 lists A.JBR, robot 2 lists
// nothing. Robot 2's differing A.JBR is not sent where robot 1's may be
// (reported, and counted among the local-only files not uploaded); its
// B.JBR, which nobody listed, goes (before: robot 2's A.JBR was uploaded
// over robot 1's).
TEST_F(Sync, NoUploadGoesToAPathAnotherRobotListed)
{
    start("127.0.69.4");
    const QByteArray a = "robot 1's A\n";
    const struct {
        const char* what;
        QString folder1;
        QString folder2;
        const char* named;
    } cases[] = {
        {"the same folder", kR1, kR1, "(the controller lists a job file at its path for robot 1)"},
        {"the same folder written otherwise", kR1, "/ctl/job/./R1//",
         "(the controller lists a job file at its path for robot 1)"},
        {"robot 1 without a folder", "", kR1,
         "(the controller lists a job file of its name for robot 1, whose folder it did not give)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(job(1, "A.JBR"), a));
        ASSERT_TRUE(writeFile(job(2, "A.JBR"), "robot 2's older A\n"));
        ASSERT_TRUE(writeFile(job(2, "B.JBR"), "robot 2's B\n"));
        sim->files().clearFrames();
        answerSync({sums({c.folder1, c.folder2}, {1, 0}), part(1, entries({{"A.JBR", md5(a)}})), finish()});
        ovktest::DebugLines named((std::string("job file not uploaded: R2A.JBR ") + c.named).c_str());
        ovktest::DebugLines counted("job synchronisation ended: 1 of 2 local-only job files not uploaded");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        QStringList uploaded;
        for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest))
            uploaded << parse(f.payload).value("name").toString();
        EXPECT_EQ(uploaded, QStringList{c.folder2 + "B.JBR"});
        EXPECT_TRUE(downloadRequests().isEmpty());
        EXPECT_EQ(named.count(), 1);
        EXPECT_EQ(counted.count(), 1);
        EXPECT_EQ(readFile(job(1, "A.JBR")), a);
        EXPECT_EQ(readFile(job(2, "A.JBR")), QByteArray("robot 2's older A\n"));
    }
}

// A synchronisation that ends without every listed file the same here or
// fetched says so at its end, with their count and names: sums announcing
// none after the parts (the six listed files that differ or are missing
// are then neither fetched nor sent), folders given as numbers (reported
// as well: each robot then has no folder), a download that arrives with
// the wrong digest. An end of the lists without sums before it takes no
// decision (no running-line request, nothing removed). Before: each ended
// as a success, silently.
TEST_F(Sync, AnEndWithoutWhatWasListedSaysSo)
{
    start("127.0.69.5");
    const QJsonArray six = entries({{"D1.JBR", md5("d1\n")}, {"D2.JBR", md5("d2\n")}, {"D3.JBR", md5("d3\n")},
                                    {"M1.JBR", md5("m1\n")}, {"M2.JBR", md5("m2\n")}, {"M3.JBR", md5("m3\n")}});
    const QByteArray next = "next\n";
    const QStringList older{"D1.JBR", "D2.JBR", "D3.JBR"};
    const char* const sixNamed = "job synchronisation ended: 6 of 6 listed job files not synchronised: R1 \"D1.JBR\", "
                                 "R1 \"D2.JBR\", R1 \"D3.JBR\", R1 \"M1.JBR\", R1 \"M2.JBR\", R1 \"M3.JBR\"";
    const struct {
        const char* what;
        std::vector<SimReply> replies;
        std::vector<const char*> reports;
        QStringList downloads;
        bool decided;
        QStringList local;   // the host's older copies (of listed files)
    } cases[] = {
        {"sums announcing none after the parts",
         {sums({kR1}, {6}), part(1, six), sums({kR1}, {0}), finish()},
         {sixNamed},
         {},
         true,
         older},
        {"folders that are numbers",
         {sums({1, 2}, {6, 0}), part(1, six), finish()},
         {"job folder of robot 1 from the controller is not text, its job files are not synchronised: 1",
          "job folder of robot 2 from the controller is not text, its job files are not synchronised: 2", sixNamed},
         {},
         true,
         older},
        {"a download with the wrong digest",
         {sums({kR1}, {2}),
          part(1, entries({{"D1.JBR", md5("what the controller should hold\n")}, {"NEXT.JBR", md5(next)}})), finish()},
         {"job synchronisation ended: 1 of 2 listed job files not synchronised: R1 \"D1.JBR\""},
         {kR1 + "D1.JBR", kR1 + "NEXT.JBR"},
         true,
         {"D1.JBR"}},
        {"an end of the lists without sums",
         {finish()},
         {"job synchronisation failed, the lists do not match what the controller announced: the end of the lists "
          "came without their sums"},
         {},
         false,
         older},
    };
    {
        std::lock_guard<std::mutex> lock(fake.m);
        for (const char* n : {"D1.JBR", "D2.JBR", "D3.JBR", "M1.JBR", "M2.JBR", "M3.JBR"})
            fake.files[kR1 + n] = QByteArray(n).toLower().left(2) + "\n";
        fake.files[kR1 + "D1.JBR"] = "d1\n";
        fake.files[kR1 + "NEXT.JBR"] = next;
    }
    MoreRobot::g_CurRobot.store(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(job(1, "")).removeRecursively());
        for (const QString& n : c.local) {
            ASSERT_TRUE(writeFile(job(1, n), "the host's older copy\n"));
        }
        ASSERT_TRUE(writeFile(job(1, "EMPTY.JBR"), ""));
        const QStringList before = tree(base).filter(QStringLiteral(".JBR"));
        sim->files().clearFrames();
        sim->link().clearFrames();   // the running-line requests of the decision
        answerSync(c.replies);
        std::vector<std::unique_ptr<ovktest::DebugLines>> reports;
        for (const char* r : c.reports)
            reports.push_back(std::make_unique<ovktest::DebugLines>(r));
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(ch);
        QSignalSpy nothingToDo(ch.data(), &TcpUpDownFile::reflushprolistP);
        ASSERT_TRUE(done(ch));
        ASSERT_TRUE(linkFlushed());
        for (size_t i = 0; i < reports.size(); ++i)
            EXPECT_EQ(reports[i]->count(), 1) << c.reports[i];
        EXPECT_EQ(downloadRequests(), c.downloads);
        EXPECT_TRUE(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).empty());
        EXPECT_EQ(runningLineRequests().size(), c.decided ? 1u : 0u);
        for (const QString& n : c.local)
            EXPECT_EQ(readFile(job(1, n)), QByteArray("the host's older copy\n")) << n.toStdString();
        for (const char* n : {"M1.JBR", "M2.JBR", "M3.JBR"})
            EXPECT_FALSE(QFileInfo::exists(job(1, n))) << n;
        if (!c.decided) {
            EXPECT_EQ(tree(base).filter(QStringLiteral(".JBR")), before) << "the empty job file stays";
            EXPECT_EQ(nothingToDo.count(), 0);
        }
    }
}

// ---- the list exchange on the main link --------------------------------------------
// Loopback addresses 127.0.57.1 to 127.0.57.9.

// The controller answers the list request with nothing, with the sums
// alone, with parts that stop half way, with an end before the last part,
// or with every part and no end: the synchronisation ends once nothing has
// come for its bound (by its own clock, never before), reported as failed
// with how far the lists came; nothing local is compared away, removed,
// fetched or sent; the next synchronisation runs whole (before: it waited
// for ever, silently, until a new download_job replaced it).
TEST_F(Sync, AStalledListExchangeEndsReportedAndTheNextRunsWhole)
{
    start("127.0.57.1");
    const QByteArray oldDiff = "old\n", newDiff = "new content\n";
    const QJsonArray three = entries({{"DIFF.JBR", md5(newDiff)}, {"B.JBR", md5("b\n")}, {"C.JBR", md5("c\n")}});
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "DIFF.JBR"] = newDiff;
        fake.files[kR1 + "B.JBR"] = "b\n";
        fake.files[kR1 + "C.JBR"] = "c\n";
    }
    constexpr int kBoundMs = 1500;
    const struct {
        const char* what;
        std::vector<SimReply> replies;
        const char* got;   // how far the report says the lists came
    } cases[] = {
        {"no answer", {}, "(no answer to the list request)"},
        {"sums, then nothing", {sums({kR1}, {5})}, "(the sums announced 5 job files, 0 list parts gave 0 of them)"},
        {"parts stop half way", {sums({kR1}, {5}), part(1, three)},
         "(the sums announced 5 job files, 1 list parts gave 3 of them)"},
        {"an end before the last part", {sums({kR1}, {5}), part(1, three), finish()},
         "(the sums announced 5 job files, 1 list parts gave 3 of them, an end of the lists came before them)"},
        {"every part, no end", {sums({kR1}, {3}), part(1, three)},
         "(the sums announced 3 job files, 1 list parts gave 3 of them, the end of the lists did not come)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), oldDiff));
        ASSERT_TRUE(writeFile(job(1, "EMPTY.JBR"), ""));
        ASSERT_TRUE(writeFile(job(1, "ONLY.JBR"), "only here\n"));
        QFile::remove(job(1, "B.JBR"));
        QFile::remove(job(1, "C.JBR"));
        // The job files (the start makes the store's folders).
        const QStringList before = tree(base).filter(QStringLiteral(".JBR"));
        const int accepted = sim->files().acceptedCount();
        sim->files().clearFrames();
        answerSync(c.replies);

        ovktest::DebugLines failed("job synchronisation failed, no list from the controller: nothing came for 1500 ms");
        ovktest::DebugLines got(c.got);
        QElapsedTimer clock;
        clock.start();
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(ch);
        ch->listWaitMs = kBoundMs;
        ASSERT_TRUE(waitFor([&] { return !ch; }, kWaitMs)) << "the synchronisation did not end";
        EXPECT_GE(clock.elapsed(), kBoundMs);
        EXPECT_EQ(failed.count(), 1);
        EXPECT_EQ(got.count(), 1);
        ASSERT_TRUE(linkFlushed());
        EXPECT_EQ(sim->files().acceptedCount(), accepted) << "nothing was fetched or sent";
        EXPECT_TRUE(runningLineRequests().empty());
        EXPECT_EQ(tree(base).filter(QStringLiteral(".JBR")), before);
        EXPECT_EQ(readFile(job(1, "DIFF.JBR")), oldDiff);
        EXPECT_EQ(readFile(job(1, "EMPTY.JBR")), QByteArray());

        // The next synchronisation runs whole.
        answerSync({sums({kR1}, {3}), part(1, three), finish()});
        QPointer<TcpUpDownFile> next = sync();
        ASSERT_TRUE(done(next));
        EXPECT_EQ(downloadRequests(), (QStringList{kR1 + "DIFF.JBR", kR1 + "B.JBR", kR1 + "C.JBR"}));
        EXPECT_EQ(readFile(job(1, "DIFF.JBR")), newDiff);
        EXPECT_EQ(readFile(job(1, "C.JBR")), QByteArray("c\n"));
        EXPECT_FALSE(QFile::exists(job(1, "EMPTY.JBR")));
        EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).size(), 1u) << "ONLY.JBR";
        EXPECT_EQ(failed.count(), 1);
    }
}

// The main link goes while a synchronisation waits for its lists: it ends
// at once (long before its bound), reported, with nothing local changed;
// once the link is back the next one runs whole.
TEST_F(Sync, ALinkLostWhileTheListsAreAwaitedEndsTheSyncAtOnce)
{
    start("127.0.57.2");
    ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), "old\n"));
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "DIFF.JBR"] = "new\n";
    }
    const struct {
        const char* what;
        std::vector<SimReply> replies;
    } cases[] = {{"no answer", {}}, {"sums, then nothing", {sums({kR1}, {1})}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The job files (the start makes the store's folders).
        const QStringList before = tree(base).filter(QStringLiteral(".JBR"));
        const int accepted = sim->files().acceptedCount();
        answerSync(c.replies);
        ovktest::DebugLines lost(
            "job synchronisation failed, no list from the controller: the link to the controller was lost");
        sim->link().clearFrames();
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(ch);
        ASSERT_TRUE(sim->link().waitForFrame(TcpUpDownFile::kSyncStart, kWaitMs));
        if (!c.replies.empty()) {
            ASSERT_TRUE(waitFor([&] { return ch && ch->sumsReceived; }));
        }
        // The link is kept down until the synchronisation has ended.
        sim->link().setRefuseConnections(true);
        sim->link().dropConnection();
        // The bound (30 s) would end it too: far sooner means the loss did.
        ASSERT_TRUE(waitFor([&] { return !ch; }, TcpUpDownFile::kAnswerWaitMs / 2));
        EXPECT_EQ(lost.count(), 1);
        EXPECT_EQ(tree(base).filter(QStringLiteral(".JBR")), before);
        EXPECT_EQ(readFile(job(1, "DIFF.JBR")), QByteArray("old\n"));
        EXPECT_EQ(sim->files().acceptedCount(), accepted);

        sim->link().setRefuseConnections(false);
        ASSERT_TRUE(waitFor([&] { return robot->getIsConnected(); }, kWaitMs));
        answerSync({sums({kR1}, {1}), part(1, entries({{"DIFF.JBR", md5("new\n")}})), finish()});
        QPointer<TcpUpDownFile> next = sync();
        ASSERT_TRUE(done(next));
        EXPECT_EQ(readFile(job(1, "DIFF.JBR")), QByteArray("new\n"));
        ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), "old\n"));
    }
}

// A listed name, or a robot's job folder, that is not valid UTF-8 is never
// asked for under another name (the link's reading would make its bytes
// U+FFFD): it is skipped with a report that shows its bytes, and counted
// among the files not synchronised when the synchronisation stops; the
// files after it arrive (before: it was requested as "A\uFFFD.JBR").
TEST_F(Sync, ListedNamesThatAreNotUtf8AreSkippedNamedAndCounted)
{
    start("127.0.57.3");
    const QString replaced = QStringLiteral("A") + QChar(0xFFFD) + QStringLiteral(".JBR");
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + replaced] = "what the U+FFFD name would fetch\n";
        fake.files[kR1 + "GOOD.JBR"] = "good\n";
        fake.files[QStringLiteral("/ctl/") + QChar(0xFFFD) + QStringLiteral("/R2/X.JBR")] = "x\n";
    }
    const QByteArray good = md5("good\n").toLatin1();
    // Raw bytes: QJsonDocument would write only valid UTF-8.
    const QByteArray list = "{\"robot\":1,\"listnum\":3,\"jobfilelist\":["
                            "{\"name\":\"A\xff.JBR\",\"MD5\":\"" + good + "\"},"
                            "{\"name\":\"B\xc3(.JBR\",\"MD5\":\"" + good + "\"},"
                            "{\"name\":\"GOOD.JBR\",\"MD5\":\"" + good + "\"}]}\n";
    const QByteArray sumsWithBadFolder = "{\"absolutepath\":[\"/ctl/job/R1/\",\"/ctl/\xfe/R2/\"],\"jobfilenum\":[3,1]}\n";
    answerSync({{0x5533, sumsWithBadFolder}, {0x5534, list}, part(2, entries({{"X.JBR", md5("x\n")}})), finish()});

    ovktest::DebugLines first("程序下载失败：A\\xff.JBR (robot 1: the name is not valid UTF-8)");
    ovktest::DebugLines second("程序下载失败：B\\xc3(.JBR (robot 1: the name is not valid UTF-8)");
    ovktest::DebugLines folder("job folder of robot 2 from the controller is not valid UTF-8, its job files are not "
                               "synchronised: /ctl/\\xfe/R2/");
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(downloadRequests(), QStringList{kR1 + "GOOD.JBR"});
    for (const QString& name : downloadRequests())
        EXPECT_FALSE(name.contains(QChar(0xFFFD))) << name.toStdString();
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(second.count(), 1);
    EXPECT_EQ(folder.count(), 1);
    EXPECT_EQ(readFile(job(1, "GOOD.JBR")), QByteArray("good\n"));
    EXPECT_EQ(QDir(job(1, "")).entryList(QDir::Files | QDir::Hidden), QStringList{"GOOD.JBR"});

    // A synchronisation that stops counts them among the files not
    // synchronised: two refused names, and the refused download.
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files.erase(kR1 + "GOOD.JBR");
    }
    QFile::remove(job(1, "GOOD.JBR"));
    answerSync({sums({kR1}, {3}), {0x5534, list}, finish()});
    ovktest::DebugLines stops("job synchronisation stopped: 3 of 3 listed job files not synchronised");
    sim->files().clearFrames();
    ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(downloadRequests(), QStringList{kR1 + "GOOD.JBR"});
    EXPECT_EQ(stops.count(), 1);
}

// Local-only job files whose names the channel will not send ("\" and ":"
// are a folder and a drive to the controller), listed before an ordinary
// one: skipped with a report naming each, the ordinary one goes up exact,
// and the end says how many were not uploaded (before: the first stopped
// the synchronisation's upload).
TEST_F(Sync, LocalOnlyNamesTheChannelWillNotSendAreSkippedAndTheRestGoUp)
{
    start("127.0.57.4");
    ASSERT_TRUE(writeFile(job(1, "x\\y.JBR"), "x\n", 10));
    ASSERT_TRUE(writeFile(job(1, "c:d.JBR"), "c\n", 20));
    ASSERT_TRUE(writeFile(job(1, "ONLY.JBR"), "only here\n", 300));
    answerSync({sums({kR1}, {0}), finish()});
    ovktest::DebugLines backslash("job file not uploaded: R1x\\\\y.JBR (the name holds \"\\\"");
    ovktest::DebugLines colon("job file not uploaded: R1c:d.JBR (the name holds \":\"");
    ovktest::DebugLines counted("job synchronisation ended: 2 of 3 local-only job files not uploaded");
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    QStringList uploaded;
    QByteArray content;
    for (const SimFrame& f : sim->files().frames()) {
        if (f.word == TcpUpDownFile::kUploadRequest)
            uploaded << parse(f.payload).value("name").toString();
        if (f.word == TcpUpDownFile::kUploadBlock)
            content += f.payload;
    }
    EXPECT_EQ(uploaded, QStringList{kR1 + "ONLY.JBR"});
    EXPECT_EQ(content, QByteArray("only here\n"));
    EXPECT_EQ(backslash.count(), 1);
    EXPECT_EQ(colon.count(), 1);
    EXPECT_EQ(counted.count(), 1);
}

// The controller holds DIFF (newer than the host's copy), B and C (the
// host's copy the same); the host also holds ONLY. Sums that do not parse,
// after the list parts or between two of them, change nothing that came
// before them: the synchronisation fetches DIFF and B and sends only ONLY.
// Sums that parse begin the lists anew, but what was listed before them is
// still never sent. A part that counts more names than it lists leaves the
// lists short: the synchronisation ends, reported, with nothing fetched,
// sent or changed. DIFF is never sent over the controller's copy (before:
// the garbled sums emptied the names listed before them, nothing was
// fetched, and DIFF, C and ONLY were all sent; a short part had B fetched
// and the decision taken on the names it left out).
TEST_F(Sync, ListsThatDoNotComeWholeSendNothingTheControllerListed)
{
    start("127.0.57.5");
    const QByteArray oldDiff = "old\n", newDiff = "new content\n", b = "b\n", c = "c\n";
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "DIFF.JBR"] = newDiff;
        fake.files[kR1 + "B.JBR"] = b;
        fake.files[kR1 + "C.JBR"] = c;
    }
    const QJsonArray diffAndB = entries({{"DIFF.JBR", md5(newDiff)}, {"B.JBR", md5(b)}});
    const QJsonArray cAlone = entries({{"C.JBR", md5(c)}});
    const QJsonArray all = entries({{"DIFF.JBR", md5(newDiff)}, {"B.JBR", md5(b)}, {"C.JBR", md5(c)}});
    const SimReply garbled{0x5533, "{\"absolutepath\":[\"/ctl/job/R1/\"],\"jobfilenum\":[3"};
    const SimReply countsThreeListsTwo{0x5534, json({{"robot", 1}, {"listnum", 3}, {"jobfilelist", diffAndB}})};
    const QStringList fetched{kR1 + "DIFF.JBR", kR1 + "B.JBR"};
    const QStringList only{kR1 + "ONLY.JBR"};
    const struct {
        const char* what;
        std::vector<SimReply> replies;
        bool reported;
        QStringList downloads;
        QStringList uploads;
    } cases[] = {
        {"garbled sums after the parts", {sums({kR1}, {3}), part(1, all), garbled, finish()}, false, fetched, only},
        {"garbled sums between two parts",
         {sums({kR1}, {3}), part(1, diffAndB), garbled, part(1, cAlone), finish()}, false, fetched, only},
        {"sums announcing none after the parts", {sums({kR1}, {3}), part(1, all), sums({kR1}, {0}), finish()},
         false, {}, only},
        {"a part that lists fewer names than it counts", {sums({kR1}, {3}), countsThreeListsTwo, finish()}, true,
         {}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        QDir(job(1, "")).removeRecursively();
        ASSERT_TRUE(writeFile(job(1, "DIFF.JBR"), oldDiff, 300));
        ASSERT_TRUE(writeFile(job(1, "C.JBR"), c));
        ASSERT_TRUE(writeFile(job(1, "ONLY.JBR"), "only here\n"));
        sim->files().clearFrames();
        const int accepted = sim->files().acceptedCount();
        answerSync(k.replies);
        ovktest::DebugLines failed("job synchronisation failed, the lists do not match what the controller "
                                   "announced: robot 1: 3 job files announced, 2 listed");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(ch);
        ASSERT_TRUE(done(ch));
        QStringList uploaded;
        for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest))
            uploaded << parse(f.payload).value("name").toString();
        EXPECT_EQ(uploaded, k.uploads);
        EXPECT_EQ(downloadRequests(), k.downloads);
        EXPECT_EQ(failed.count(), k.reported ? 1 : 0);
        EXPECT_EQ(readFile(job(1, "DIFF.JBR")), k.downloads.isEmpty() ? oldDiff : newDiff);
        EXPECT_EQ(readFile(job(1, "C.JBR")), c);
        if (k.reported) {
            EXPECT_EQ(sim->files().acceptedCount(), accepted) << "nothing was fetched or sent";
            EXPECT_EQ(QDir(job(1, "")).entryList(QDir::Files | QDir::Hidden),
                      (QStringList{"C.JBR", "DIFF.JBR", "ONLY.JBR"}));
        } else {
            EXPECT_EQ(readFile(job(1, "B.JBR")), k.downloads.isEmpty() ? QByteArray("<missing>") : b);
        }
    }
}

// A local-only job file whose name is not valid UTF-8 cannot be named to the
// controller: the synchronisation names it and counts it among the
// local-only files not uploaded, as upload_job does, and sends the others;
// a file of another kind with such a name is no job file and is not
// counted (before: it was left out in silence, and the count missed it).
TEST_F(Sync, ALocalOnlyJobFileWhoseNameIsNotUtf8IsNamedAndCounted)
{
    start("127.0.57.6");
    answerSync({sums({kR1}, {0}), finish()});
    const struct {
        const char* what;
        QStringList uploaded;
        const char* counted;
    } cases[] = {
        {"beside others", {kR1 + "TWO.JBP", kR1 + "ONE.JBR"},
         "job synchronisation ended: 1 of 3 local-only job files not uploaded"},
        {"alone", {}, "job synchronisation ended: 1 of 1 local-only job files not uploaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(job(1, "")).removeRecursively();
        if (!c.uploaded.isEmpty()) {
            ASSERT_TRUE(writeFile(job(1, "ONE.JBR"), "one\n", 20));
            ASSERT_TRUE(writeFile(job(1, "TWO.JBP"), "two\n", 10));
        }
        ASSERT_TRUE(writeRawName(job(1, ""), "e\xff.JBR", "odd\n"));
        ASSERT_TRUE(writeRawName(job(1, ""), "n\xff.txt", "no job\n"));
        sim->files().clearFrames();
        ovktest::DebugLines named("job file not uploaded: R1e\\xff.JBR (the name is not valid UTF-8)");
        ovktest::DebugLines other("n\\xff.txt");
        ovktest::DebugLines counted(c.counted);
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        QStringList uploaded;
        for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest))
            uploaded << parse(f.payload).value("name").toString();
        EXPECT_EQ(uploaded, c.uploaded);
        EXPECT_EQ(named.count(), 1);
        EXPECT_EQ(other.count(), 0);
        EXPECT_EQ(counted.count(), 1);
    }
}

// The list bound as the header and download_job document it, untouched (the
// other tests shorten it): a controller that never answers the list request
// ends the synchronisation, reported with the bound it ran (30000 ms), 30 s
// after it began, by the code's own clock never sooner, and not a time past
// that a loaded machine could take (three times it). CMake gives this test
// a cost, so that it starts first and runs beside the others.
//
// The wait also ends, at once, when the main link goes, and the link's
// watchdog drops it when nothing has come for 7 s: a loaded machine can
// stall this process (the simulator's answers to the heartbeat with it) that
// long. Such an attempt, reported as a lost link, says nothing about the
// bound and is made again once the link is back, three attempts at most.
TEST_F(Sync, AnUnansweredListRequestEndsTheSyncAfterThirtySeconds)
{
    start("127.0.57.7");
    answerSync({});
    const char* const kFailed = "job synchronisation failed, no list from the controller: ";
    ovktest::DebugLines ended(kFailed);
    ovktest::DebugLines bound((std::string(kFailed) + "nothing came for 30000 ms").c_str());
    ovktest::DebugLines lost((std::string(kFailed) + "the link to the controller was lost").c_str());
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitFor([&] { return robot->getIsConnected(); }, kWaitMs));
        const int lostBefore = lost.count();
        const auto from = std::chrono::steady_clock::now();
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(ch);
        ASSERT_TRUE(waitFor([&] { return !ch; }, 100000));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
        if (lost.count() > lostBefore) {
            ASSERT_LT(attempt, kAttempts) << "the link was lost in every attempt";
            continue;
        }
        EXPECT_GE(ms, 30000);
        EXPECT_LT(ms, 90000);
        break;
    }
    EXPECT_EQ(bound.count(), 1);
    EXPECT_EQ(ended.count(), bound.count() + lost.count()) << "an attempt ended for another reason";
    EXPECT_EQ(sim->files().acceptedCount(), 0);
}

// ---- folders by descriptor -------------------------------------------------------------

// Another controller's store is removed through descriptors it opened: a
// folder of it (a robot folder, or its robotJob) that another program
// renames aside once the removal has listed it, putting a link to a folder
// outside in its place, is removed as a link; the outside folder's files all
// stay (before: the removal went on by path, through the link, and removed
// them).
TEST_F(Sync, CleanUpNeverEntersALinkSwappedInMeanwhile)
{
    start("127.0.78.1");
    const QString other = base + "/AAAAAAAAAAAAAAAA";
    for (const char* folder : {"R1", "robotJob"}) {
        SCOPED_TRACE(folder);
        QTemporaryDir outside;
        ASSERT_TRUE(outside.isValid());
        // The outside folder holds files of the names the store holds, as
        // the link would show them at either folder.
        for (int i = 0; i < 5; ++i) {
            const QString name = QStringLiteral("/X%1.JBR").arg(i);
            ASSERT_TRUE(writeFile(other + "/robotJob/R1" + name, "x\n"));
            ASSERT_TRUE(writeFile(outside.path() + name, "outside\n"));
            ASSERT_TRUE(writeFile(outside.path() + "/R1" + name, "outside\n"));
        }
        const QStringList outsideBefore = tree(outside.path());
        const QString swapped = folder == std::string("R1") ? other + "/robotJob/R1" : other + "/robotJob";
        std::atomic<int> swaps{0};
        ovk::setFolderRemovalHook([&](const std::string& name) {
            if (name == folder && QFile::rename(swapped, tmp.path() + "/aside")
                && QFile::link(outside.path(), swapped))
                ++swaps;
        });
        answerSync({sums({kR1}, {0}), finish()});
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(waitFor([&] { return !ch; }));
        ovk::setFolderRemovalHook(nullptr);
        EXPECT_EQ(swaps.load(), 1);
        EXPECT_EQ(tree(outside.path()), outsideBefore);
        EXPECT_NE(ovktest::entryType(swapped), unsigned(S_IFLNK)) << "the link is removed as a link";
        EXPECT_EQ(tree(tmp.path() + "/aside"), QStringList{}) << "the folder renamed aside was emptied";
        ASSERT_TRUE(QDir(tmp.path() + "/aside").removeRecursively());
        ASSERT_TRUE(QDir(other).removeRecursively());
    }
}

// A store of another controller that the system does not let go whole (a
// folder in it or the application folder that the host's user may not
// write; no descriptor left from a moment of the removal on) stays in part
// and is named in a debug line with what stayed and why; another
// controller's store goes all the same, and the synchronisation goes on
// (before: no line said so). With no descriptor or a single one free when
// the synchronisation starts the store is named all the same (before: no
// line came out). The removal enters no mount point: another file system
// mounted in it (a tmpfs), a folder outside bind-mounted in it and one
// bind-mounted as the store, each in a mount namespace of the host
// thread's own, keep their files and are named as what stayed (before:
// their files were removed, only the mount point stayed). So does a file
// outside bind-mounted over one in the store (before: named "Device or
// resource busy"). Where the system gives no mount-root attribute (as the
// removal is told to behave here), the device alone tells another file
// system mounted in the store, as the store or over a file of it (before:
// without the device check, no row failed).
TEST_F(Sync, AStoreThatCannotBeRemovedWholeIsNamedAndTheSyncGoesOn)
{
    start("127.0.183.1");
    const QByteArray theirs = "theirs\n";
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "NEW.JBR"] = theirs;
    }
    const QString stuck = base + "/AAAAAAAAAAAAAAAA", other = base + "/BBBBBBBBBBBBBBBB";
    const QByteArray deep = QFile::encodeName(stuck + "/robotJob/R2/deep");
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto restoreLimit = [&] { ::setrlimit(RLIMIT_NOFILE, &saved); };
    const QByteArray app = QFile::encodeName(base);
    // At R2/disk; BindStore and TmpfsStore at the store; BindFile (a file
    // outside) and TmpfsFile (a file of a tmpfs) over R2/F.JBR.
    enum Mount { None, Tmpfs, Bind, BindStore, TmpfsStore, BindFile, TmpfsFile };
    const struct {
        const char* what;
        const QByteArray* readOnly;   // a folder the host's user may not write
        bool descriptors;             // no descriptor left once the removal lists R2
        int freeAtStart;              // descriptors free when the synchronisation starts (-1: all)
        Mount mounted;
        const char* stays;            // below the store
        const char* reason;           // a mount's (an errno value's text otherwise)
        int error;
        bool mountRootUnknown;        // the removal behaves as on a system without statx's mount-root attribute
    } cases[] = {
        {"a folder in it the host's user may not write", &deep, false, -1, None, "/robotJob/R2/deep/B.JBR", nullptr, EACCES, false},
        {"an application folder the host's user may not write", &app, false, -1, None, "", nullptr, EACCES, false},
        {"no descriptor left", nullptr, true, -1, None, "/robotJob/R2/deep", nullptr, EMFILE, false},
        {"no descriptor free at the start", nullptr, false, 0, None, "", nullptr, EMFILE, false},
        {"one descriptor free at the start", nullptr, false, 1, None, "", nullptr, EMFILE, false},
        // Last: where no mount is allowed, they skip.
        {"another file system mounted in it", nullptr, false, -1, Tmpfs, "/robotJob/R2/disk",
         "another file system, not entered", EXDEV, false},
        {"a folder outside bind-mounted in it", nullptr, false, -1, Bind, "/robotJob/R2/disk", "a mount point, not entered",
         EXDEV, false},
        {"a folder outside bind-mounted as the store", nullptr, false, -1, BindStore, "", "a mount point, not entered",
         EXDEV, false},
        {"a file outside bind-mounted over one in it", nullptr, false, -1, BindFile, "/robotJob/R2/F.JBR",
         "a mount point, not entered", EXDEV, false},
        {"another file system mounted in it, no mount information", nullptr, false, -1, Tmpfs, "/robotJob/R2/disk",
         "another file system, not entered", EXDEV, true},
        {"another file system mounted as the store, no mount information", nullptr, false, -1, TmpfsStore, "",
         "another file system, not entered", EXDEV, true},
        {"a file of another file system mounted over one in it, no mount information", nullptr, false, -1, TmpfsFile,
         "/robotJob/R2/F.JBR", "another file system, not entered", EXDEV, true},
    };
    ASSERT_TRUE(writeFile(job(1, "OWN.JBR"), "own\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(stuck + "/robotJob/R1/A.JBR", "a\n"));
        ASSERT_TRUE(writeFile(stuck + "/robotJob/R2/deep/B.JBR", "b\n"));
        // Another store, which goes where the system lets it (where no
        // descriptor is free at the start, it would be named instead of the
        // first, in the order the folder lists them).
        if (c.readOnly != &app && c.freeAtStart < 0) {
            ASSERT_TRUE(writeFile(other + "/robotJob/R1/C.JBR", "c\n"));
        }
        QFile::remove(job(1, "NEW.JBR"));
        if (c.readOnly) {
            ASSERT_EQ(::chmod(c.readOnly->constData(), 0500), 0);
        }
        QTemporaryDir outside;   // the folder (or the file's folder) mounted
        ASSERT_TRUE(outside.isValid());
        std::unique_ptr<ScopedMount> source, disk;
        QStringList outsideBefore;
        const bool storeMounted = c.mounted == BindStore || c.mounted == TmpfsStore;
        const bool fileMounted = c.mounted == BindFile || c.mounted == TmpfsFile;
        // The file the mount holds (the store mounted has a store's shape).
        const QString diskFile = storeMounted ? stuck + "/robotJob/R1/E.JBR"
                                 : fileMounted ? stuck + "/robotJob/R2/F.JBR"
                                               : stuck + "/robotJob/R2/disk/D.JBR";
        if (c.mounted != None) {
            std::string why;
            if (!ovktest::privateMounts(why))
                GTEST_SKIP() << why;
            const std::string from = QFile::encodeName(outside.path()).toStdString();
            if (c.mounted == TmpfsFile) {
                source = std::make_unique<ScopedTmpfs>(from, "64k");
                if (!source->mounted())
                    GTEST_SKIP() << source->why();
            }
            const QString at = storeMounted ? stuck : fileMounted ? diskFile : stuck + "/robotJob/R2/disk";
            if (fileMounted) {
                ASSERT_TRUE(writeFile(outside.filePath("F.JBR"), "d\n"));
                ASSERT_TRUE(writeFile(at, "under the mount\n"));
            } else {
                ASSERT_TRUE(QDir().mkpath(at));
            }
            const std::string to = QFile::encodeName(at).toStdString();
            if (c.mounted == Tmpfs || c.mounted == TmpfsStore)
                disk = std::make_unique<ScopedTmpfs>(to, "64k");
            else
                disk = std::make_unique<ScopedBindMount>(fileMounted ? from + "/F.JBR" : from, to);
            if (!disk->mounted())
                GTEST_SKIP() << disk->why();
            if (!fileMounted) {
                ASSERT_TRUE(writeFile(diskFile, "d\n"));
            }
            outsideBefore = tree(outside.path());
        }
        struct MountRoot {
            explicit MountRoot(bool unknown) { ovk::setMountRootUnknown(unknown); }
            ~MountRoot() { ovk::setMountRootUnknown(false); }
        } mountRoot(c.mountRootUnknown);
        ovk::setFolderRemovalHook([&](const std::string& name) {
            if (!c.descriptors || name != "R2")
                return;
            // Every descriptor the process may have is taken from here on.
            const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ::close(lowestFree);
            rlimit none = saved;
            none.rlim_cur = static_cast<rlim_t>(lowestFree);
            ::setrlimit(RLIMIT_NOFILE, &none);
        });
        // ... and come back once the store is named.
        ovktest::DebugLines named("the job store of another controller was not removed whole",
                                  [&](const QString&) { restoreLimit(); });
        answerSync({sums({kR1}, {1}), part(1, entries({{"NEW.JBR", md5(theirs)}})), finish()});
        QPointer<TcpUpDownFile> ch;
        {
            std::unique_ptr<ovktest::ScopedPlainPermissions> plain;
            if (c.readOnly) {
                plain = std::make_unique<ovktest::ScopedPlainPermissions>();
                if (!plain->active())
                    GTEST_SKIP() << plain->why();
            }
            if (c.freeAtStart >= 0) {
                // The descriptors open now, and that many more.
                const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                ::close(lowestFree);
                rlimit few = saved;
                few.rlim_cur = static_cast<rlim_t>(lowestFree + c.freeAtStart);
                ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
            }
            ch = sync();
        }
        ovk::setFolderRemovalHook(nullptr);
        restoreLimit();
        if (c.readOnly) {
            ASSERT_EQ(::chmod(c.readOnly->constData(), 0700), 0);
        }
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(named.count(), 1);
        const QString reason = c.reason ? QString::fromUtf8(c.reason) : qt_error_string(c.error);
        EXPECT_EQ(named.last(), "file channel: the job store of another controller was not removed whole: " + stuck
                                    + " (" + stuck + c.stays + ": " + reason + ")");
        EXPECT_TRUE(QFileInfo::exists(stuck + c.stays));
        if (c.mounted != None) {
            EXPECT_EQ(readFile(diskFile), "d\n") << "the mounted file stayed";
        }
        if (c.mounted != None && !storeMounted) {
            const QString kept = diskFile.mid(stuck.size() + 1);
            QStringList path;
            for (int at = 0; (at = kept.indexOf(QLatin1Char('/'), at) + 1) > 0;)
                path << kept.left(at - 1);
            EXPECT_EQ(tree(stuck), path << kept) << "the rest of the store went";
        }
        EXPECT_FALSE(QFileInfo::exists(other));
        EXPECT_EQ(readFile(job(1, "NEW.JBR")), theirs) << "the synchronisation went on";
        disk.reset();
        EXPECT_EQ(tree(outside.path()), outsideBefore) << "the folder outside kept its files";
        ASSERT_TRUE(QDir(stuck).removeRecursively());
    }
}

// The descriptor the library keeps in reserve comes back whatever made it
// go, and what it frees for a synchronisation is that synchronisation's:
// with no descriptor free when it starts, another controller's store is
// named, and the connected controller's job arrives once the host frees
// descriptors after the call returned (before: the reserve was taken back
// before the store's folders were opened, and the job was never stored).
// The reserve comes back at the end of a transfer: after a host closed its
// number (and perhaps reused it for a file of its own, which it keeps), or
// after a retake that found no descriptor free, a transfer with
// descriptors free brings it back for the next synchronisation with none
// (before: it was gone for good, and that synchronisation only said that
// the application folder was not looked at). With none free and the
// reserve closed by the host, that line names the lack of descriptors
// (before: "Bad file descriptor").
TEST_F(Sync, TheReserveDescriptorComesBackAndWhatItFreesIsTheSynchronisations)
{
    start("127.0.183.3");
    const QByteArray theirs = "theirs\n";
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "NEW.JBR"] = theirs;
    }
    const QString stuck = base + "/AAAAAAAAAAAAAAAA";
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto restoreLimit = [&] { ::setrlimit(RLIMIT_NOFILE, &saved); };
    // No descriptor free from now on, or only those below `limit`.
    const auto noneFree = [&](int limit = -1) {
        if (limit < 0) {
            limit = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ::close(limit);
        }
        rlimit none = saved;
        none.rlim_cur = static_cast<rlim_t>(limit);
        return ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    };
    const auto syncWith = [&](const QByteArray& listed) {
        answerSync({sums({kR1}, {1}), part(1, entries({{"NEW.JBR", md5(listed)}})), finish()});
    };
    // The first synchronisation has descriptors free: the sanitizers need
    // one the first time they check a type.
    syncWith(theirs);
    ASSERT_TRUE(done(sync()));
    // The host holds files on the low numbers, and the reserve sits above
    // them: no limit set below falls under what an event loop polls (poll
    // refuses more descriptors than the limit, and the in-process
    // simulator's loop would end), also where the host closed the reserve's
    // number, whatever descriptors the program started with.
    constexpr int kLowestReserve = 64;
    struct HostFiles {
        std::vector<int> fds;
        ~HostFiles()
        {
            for (const int fd : fds)
                ::close(fd);
        }
    } lowFiles;
    ovk::releaseSpareDescriptor();
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        if (fd >= kLowestReserve) {
            ::close(fd);
            break;
        }
        lowFiles.fds.push_back(fd);
    }
    enum Gone { Kept, Closed, Reused, RetakeFound0Free };
    const struct {
        const char* what;
        Gone gone;
        bool transferBetween;   // a synchronisation with descriptors free before the one with none
        bool named;             // the store is named (otherwise: the application folder was not looked at)
    } cases[] = {
        {"the reserve taken at the loading", Kept, false, true},
        {"a host that closed the reserve's number", Closed, true, true},
        {"a host that closed the reserve's number and opened a file there", Reused, true, true},
        {"a retake that found no descriptor free", RetakeFound0Free, true, true},
        {"a host that closed the reserve's number, no transfer since", Closed, false, false},
    };
    ASSERT_TRUE(writeFile(job(1, "OWN.JBR"), "own\n"));
    QTemporaryDir hostFiles;
    ASSERT_TRUE(hostFiles.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken again on the lowest number free, as at the loading: a host
        // file closed in an earlier row leaves no free number below it, which
        // no descriptor of its own would reach.
        ovk::releaseSpareDescriptor();
        ovk::keepSpareDescriptor();
        const int spare = spareDescriptor();
        ASSERT_GE(spare, kLowestReserve) << "no descriptor in reserve above the host's files";
        ovktest::DebugLines named("the job store of another controller was not removed whole");
        ovktest::DebugLines unlooked("the job stores of other controllers were not looked at");
        int hostFile = -1;
        struct stat hostFileWas {};
        if (c.gone == Closed) {
            ASSERT_EQ(::close(spare), 0);
        } else if (c.gone == Reused) {
            const int own = ::open(QFile::encodeName(hostFiles.filePath("host")).constData(),
                                   O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(own, 0);
            ASSERT_EQ(::dup2(own, spare), spare);
            ::close(own);
            hostFile = spare;
            ASSERT_EQ(::fstat(hostFile, &hostFileWas), 0);
        } else if (c.gone == RetakeFound0Free) {
            // A synchronisation that starts with none free, from whose
            // naming of a store on no number up to the reserve's can be
            // had (as when another thread takes the one freed), until it
            // has ended.
            ASSERT_TRUE(writeFile(stuck + "/robotJob/R1/A.JBR", "a\n"));
            ovktest::DebugLines taken("the job store of another controller was not removed whole",
                                      [&](const QString&) { noneFree(spare); });
            syncWith(theirs);
            QPointer<TcpUpDownFile> ch;
            {
                ASSERT_TRUE(noneFree());
                ch = sync();
            }
            const bool ended = done(ch);
            restoreLimit();
            ASSERT_TRUE(ended);
            EXPECT_EQ(taken.count(), 1) << "the synchronisation with none free did not name the store";
            EXPECT_EQ(spareDescriptor(), -1) << "the retake found a descriptor free";
        }
        if (c.transferBetween) {
            syncWith(theirs);
            ASSERT_TRUE(done(sync()));
        }
        ASSERT_TRUE(writeFile(stuck + "/robotJob/R1/A.JBR", "a\n"));
        QFile::remove(job(1, "NEW.JBR"));
        const int namedBefore = named.count(), unlookedBefore = unlooked.count();
        // None free when the synchronisation starts; the host frees them
        // once the call has returned.
        syncWith(theirs);
        QPointer<TcpUpDownFile> ch;
        {
            ASSERT_TRUE(noneFree());
            ch = sync();
        }
        restoreLimit();
        ASSERT_TRUE(done(ch));
        if (c.named) {
            EXPECT_EQ(named.count(), namedBefore + 1);
            EXPECT_EQ(named.last(), "file channel: the job store of another controller was not removed whole: " + stuck
                                        + " (" + stuck + ": " + qt_error_string(EMFILE) + ")");
            EXPECT_EQ(readFile(job(1, "NEW.JBR")), theirs) << "the synchronisation's own job arrived";
        } else {
            EXPECT_EQ(unlooked.count(), unlookedBefore + 1);
            EXPECT_EQ(unlooked.last(), "file channel: the job stores of other controllers were not looked at: " + base
                                           + " (" + qt_error_string(EMFILE) + ")");
        }
        if (hostFile >= 0) {
            // Its own file still, not another one opened on the same number.
            struct stat now {};
            EXPECT_EQ(::fstat(hostFile, &now), 0) << "the host's descriptor was closed";
            EXPECT_TRUE(now.st_dev == hostFileWas.st_dev && now.st_ino == hostFileWas.st_ino)
                << "the host's descriptor was closed and its number given to another file";
            EXPECT_EQ(::write(hostFile, "x", 1), 1) << "the host's descriptor was closed";
            ::close(hostFile);
        }
        ASSERT_TRUE(QDir(stuck).removeRecursively() || !QFileInfo::exists(stuck));
    }
}

// The descriptor the library keeps in reserve is closed only while it is
// still the library's: a host that closed that number behind the
// library's back and opened a file of its own there keeps its file when
// the reserve is given up (before: the host's descriptor was closed).
TEST(FolderRemoval, TheReserveDescriptorIsNeverAHostsOwn)
{
    const int spare = spareDescriptor();
    ASSERT_GE(spare, 0) << "no descriptor in reserve";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int own = ::open(QFile::encodeName(dir.filePath("host")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(own, 0);
    // The host's file now stands at the reserve's number.
    ASSERT_EQ(::dup2(own, spare), spare);
    ::close(own);
    struct stat was {};
    ASSERT_EQ(::fstat(spare, &was), 0);
    EXPECT_FALSE(ovk::releaseSpareDescriptor()) << "a host's descriptor was taken for the reserve";
    // The reserve is taken again elsewhere; the number stays the host's own
    // file, not another one opened there.
    ovk::keepSpareDescriptor();
    struct stat now {};
    EXPECT_EQ(::fstat(spare, &now), 0) << "the host's descriptor was closed";
    EXPECT_TRUE(now.st_dev == was.st_dev && now.st_ino == was.st_ino)
        << "the host's descriptor was closed and its number given to another file";
    EXPECT_EQ(::write(spare, "x", 1), 1) << "the host's descriptor was closed";
    ::close(spare);
    // The reserve is taken again.
    ovk::keepSpareDescriptor();
    EXPECT_TRUE(ovk::releaseSpareDescriptor());
    ovk::keepSpareDescriptor();
}

// The reserve given up to a transfer is that transfer's until it ends: the
// end of another transfer meanwhile does not take it back, its own does;
// and from then on the end of any transfer takes it again where it is
// missing.
TEST(FolderRemoval, TheReserveGivenToATransferComesBackAtItsEnd)
{
    ovk::keepSpareDescriptor();
    ASSERT_TRUE(ovk::releaseSpareDescriptor());
    EXPECT_EQ(spareDescriptor(), -1);
    ovk::restoreSpareDescriptor();   // another transfer's end
    EXPECT_EQ(spareDescriptor(), -1) << "another transfer took back the reserve given to one still running";
    EXPECT_FALSE(ovk::releaseSpareDescriptor());
    ovk::restoreSpareDescriptor();
    EXPECT_EQ(spareDescriptor(), -1) << "a refused release ended the loan";
    ovk::keepSpareDescriptor();      // its own end
    const int spare = spareDescriptor();
    ASSERT_GE(spare, 0);
    ASSERT_EQ(::close(spare), 0);   // a host closes it
    ovk::restoreSpareDescriptor();
    EXPECT_GE(spareDescriptor(), 0) << "the reserve did not come back";
}

// A store deeper than the process has descriptors for goes whole, and a
// link in it is removed as a link; with no descriptor left at all the
// removal says so (before: it held one descriptor per level, and what lay
// deeper than they reached stayed). Run in a child process, whose
// descriptors alone it limits.
// A folder of the tree's own file system bind-mounted inside it has the
// tree's device: only statx's mount-root attribute tells that it is a mount
// point. With it, the removal leaves the mount and what it shows whole and
// names it a mount point; on a system without it (as the removal is told
// to behave in the second row) the device alone tells, and the bind mount
// is entered and emptied, its mount point staying (EBUSY), as folderfd.h
// says. Before, every row that told the removal so mounted a tmpfs, whose
// device of its own tells it either way: the switch could have done
// nothing. In a mount namespace of the thread's own; skipped where the
// system allows no mount, gives no mount-root attribute, or gives the bind
// mount a device of its own.
TEST(FolderRemoval, ABindMountOfTheTreesOwnFileSystemIsToldOnlyByTheMountRootAttribute)
{
    std::string why;
    if (!ovktest::privateMounts(why))
        GTEST_SKIP() << why;
    const struct {
        const char* what;
        bool mountRootUnknown;
    } cases[] = {
        {"with the mount-root attribute", false},
        {"without it, the device alone", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp, outside;
        ASSERT_TRUE(tmp.isValid() && outside.isValid());
        ASSERT_TRUE(writeFile(outside.filePath("D.JBR"), "d\n"));
        const QString top = tmp.path() + "/top", at = top + "/R2/disk";
        ASSERT_TRUE(writeFile(top + "/R2/F.JBR", "f\n"));
        ASSERT_TRUE(QDir().mkpath(at));
        const ScopedBindMount bind(QFile::encodeName(outside.path()).toStdString(), QFile::encodeName(at).toStdString());
        if (!bind.mounted())
            GTEST_SKIP() << bind.why();
        struct statx mounted {}, tree_ {};
        ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(at).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mounted), 0);
        ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(top).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &tree_), 0);
        if (mounted.stx_dev_major != tree_.stx_dev_major || mounted.stx_dev_minor != tree_.stx_dev_minor)
            GTEST_SKIP() << "the bind mount has a device of its own here";
#ifdef STATX_ATTR_MOUNT_ROOT
        if (!(mounted.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
            GTEST_SKIP() << "this system's statx gives no mount-root attribute";
#else
        GTEST_SKIP() << "this system's headers know no mount-root attribute";
#endif
        struct MountRoot {
            explicit MountRoot(bool unknown) { ovk::setMountRootUnknown(unknown); }
            ~MountRoot() { ovk::setMountRootUnknown(false); }
        } mountRoot(c.mountRootUnknown);
        const int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ovk::RemovalFailure failure;
        const bool whole = ovk::emptyFolder(fd, "top", &failure);
        ::close(fd);
        EXPECT_FALSE(whole);
        EXPECT_EQ(failure.path, "R2/disk");
        if (!c.mountRootUnknown) {
            EXPECT_TRUE(failure.mountPoint);
            EXPECT_EQ(failure.error, EXDEV) << std::strerror(failure.error);
            EXPECT_EQ(tree(outside.path()), QStringList{"D.JBR"}) << "the bind mount was entered";
        } else {
            EXPECT_FALSE(failure.mountPoint);
            EXPECT_EQ(failure.error, EBUSY) << std::strerror(failure.error);
            EXPECT_EQ(tree(outside.path()), QStringList()) << "the bind mount was not entered";
        }
        const QStringList left = c.mountRootUnknown ? QStringList{"R2", "R2/disk"}
                                                    : QStringList{"R2", "R2/disk", "R2/disk/D.JBR"};
        EXPECT_EQ(tree(top), left) << "the rest of the tree did not go";
    }
}

TEST(FolderRemoval, ATreeDeeperThanTheDescriptorsGoesWhole)
{
    QTemporaryDir tmp, outside;
    ASSERT_TRUE(tmp.isValid() && outside.isValid());
    ASSERT_TRUE(writeFile(outside.path() + "/KEEP.JBR", "outside\n"));
    const QByteArray top = QFile::encodeName(tmp.path() + "/top");
    ASSERT_EQ(::mkdir(top.constData(), 0755), 0);
    constexpr int kDepth = 200;
    {
        int at = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < kDepth && at >= 0; ++level) {
            const int file = ::openat(at, "J.JBR", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(file, 0);
            ::close(file);
            const int next = ::mkdirat(at, "d", 0755) == 0 ? ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            ::close(at);
            at = next;
        }
        ASSERT_GE(at, 0);
        ASSERT_EQ(::symlinkat(QFile::encodeName(outside.path()).constData(), at, "link"), 0);
        ::close(at);
    }
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int folder = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int lowestFree = ::dup(folder);
        ::close(lowestFree);
        rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ovk::RemovalFailure none;
        const bool noneLeft = !ovk::emptyFolder(folder, "top", &none) && none.error == EMFILE;
        // A few: far fewer than the levels.
        limit.rlim_cur = static_cast<rlim_t>(lowestFree + 4);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ovk::RemovalFailure few;
        const bool whole = ovk::emptyFolder(folder, "top", &few) && few.error == 0;
        ::_exit((noneLeft ? 0 : 1) | (whole ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "with no descriptor left the removal did not say EMFILE";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "with a few descriptors the removal did not end whole";
    EXPECT_EQ(tree(tmp.path()), QStringList{"top"});
    EXPECT_EQ(tree(outside.path()), QStringList{"KEEP.JBR"});
}

// A chain of folders far deeper than the descriptors left (two) goes whole,
// each folder listed once (the removal hook counts the listings): a bare chain
// with a file at the bottom alone, one whose deepest folder is empty, and
// one with a file at each level (before: the removal held a descriptor per
// level and went on in rounds, each walking down from the top again, so
// that folders were listed again and again, its time growing with the
// square of the depth; with so few descriptors every chain stayed in part,
// named with "Too many open files"). The chains are made relative to
// descriptors, a level at a time.
TEST(FolderRemoval, AChainDeeperThanTheDescriptorsGoesWholeEachFolderListedOnce)
{
    constexpr int kDepth = 400;
    const struct {
        const char* what;
        bool fileAtEachLevel;
        bool fileAtTheBottom;
    } cases[] = {
        {"a bare chain", false, true},
        {"a chain whose deepest folder is empty", false, false},
        {"a chain with a file at each level", true, true},
    };
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const int top = ::open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(top, 0);
        int at = ::dup(top);
        for (int level = 0; at >= 0; ++level) {
            if (c.fileAtEachLevel || (c.fileAtTheBottom && level == kDepth)) {
                const int file = ::openat(at, "J.JBR", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(file, 0);
                ::close(file);
            }
            if (level == kDepth)
                break;
            const int next = ::mkdirat(at, "d", 0755) == 0 ? ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            ::close(at);
            at = next;
        }
        ASSERT_GE(at, 0) << "the chain was not made whole";
        ::close(at);
        int listed = 0;
        ovk::setFolderRemovalHook([&](const std::string&) { ++listed; });
        // Two descriptors left, the most the removal holds besides the
        // top's: the two lowest free numbers, the limit just above them.
        const int lowestFree = ::dup(top), nextFree = ::dup(top);
        ::close(lowestFree);
        ::close(nextFree);
        rlimit few = saved;
        few.rlim_cur = static_cast<rlim_t>(nextFree + 1);
        const bool limited = ::setrlimit(RLIMIT_NOFILE, &few) == 0;
        ovk::RemovalFailure failure;
        const bool whole = ovk::emptyFolder(top, "top", &failure);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        ovk::setFolderRemovalHook(nullptr);
        ::close(top);
        ASSERT_TRUE(limited);
        EXPECT_TRUE(whole);
        EXPECT_EQ(failure.error, 0) << (failure.path.size() + 1) / 2 << " levels down: " << std::strerror(failure.error);
        EXPECT_EQ(tree(tmp.path()).size(), 0) << "entries stayed";
        EXPECT_EQ(listed, kDepth + 1) << "the top and each folder below it, once";
    }
}

// A folder that another program moves out of the tree while the removal is
// inside it or below it, a link to a folder outside put at its name, far
// deeper than the removal holds descriptors: the way back up no longer
// leads to the folder above it, which is found again from the top; the
// moved folder is emptied where it went (the removal was in it already)
// and stays there, the link is removed as a link, the folder outside keeps
// everything, and the rest of the tree goes whole.
TEST(FolderRemoval, AFolderMovedOutMeanwhileIsNotFollowedBackAndTheRestGoes)
{
    constexpr int kDepth = 20;
    const struct {
        const char* what;
        int moved;   // the level moved out, once the removal lists level 12
    } cases[] = {
        {"the folder being emptied", 12},
        {"a folder above it", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp, outside;
        ASSERT_TRUE(tmp.isValid() && outside.isValid());
        ASSERT_TRUE(writeFile(outside.path() + "/J.JBR", "outside\n"));
        ASSERT_TRUE(writeFile(outside.path() + "/d/J.JBR", "outside\n"));
        const QStringList outsideBefore = tree(outside.path());
        const QString top = tmp.path() + "/top";
        QString path = top, movedPath;
        for (int level = 1; level <= kDepth; ++level) {
            path += "/d";
            ASSERT_TRUE(writeFile(path + "/J.JBR", "j\n"));
            if (level == c.moved)
                movedPath = path;
        }
        const QString aside = tmp.path() + "/aside";
        int listed = 0, moves = 0;
        ovk::setFolderRemovalHook([&](const std::string&) {
            if (++listed == 12 + 1 && QFile::rename(movedPath, aside) && QFile::link(outside.path(), movedPath))
                ++moves;
        });
        const int folder = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        ovk::RemovalFailure failure;
        const bool whole = ovk::emptyFolder(folder, "top", &failure);
        ::close(folder);
        ovk::setFolderRemovalHook(nullptr);
        EXPECT_EQ(moves, 1);
        EXPECT_TRUE(whole);
        EXPECT_EQ(failure.error, 0) << failure.path << ": " << std::strerror(failure.error);
        EXPECT_EQ(tree(top), QStringList{});
        EXPECT_EQ(tree(outside.path()), outsideBefore);
        EXPECT_EQ(tree(aside), QStringList{}) << "the moved folder was emptied where it went";
        EXPECT_TRUE(QFileInfo(aside).isDir());
    }
}

// A robot folder that another program renames aside during the downloads,
// putting a link to a folder outside in its place: the downloads go on into
// the folder opened at the start, nothing is written outside, and each job
// counts as synchronised because it is stored there (before: the files and
// the temporary ones went through the link).
TEST_F(Sync, DownloadsStayInTheStoreFolderOpenedAtTheStart)
{
    start("127.0.78.2");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(writeFile(outside.path() + "/KEEP.JBR", "outside\n"));
    const QStringList outsideBefore = tree(outside.path());
    const QByteArray a(1500, 'a'), b(2500, 'b'), c = "c\n";
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "A.JBR"] = a;
        fake.files[kR1 + "B.JBR"] = b;
        fake.files[kR1 + "C.JBR"] = c;
    }
    answerSync({sums({kR1}, {3}), part(1, entries({{"A.JBR", md5(a)}, {"B.JBR", md5(b)}, {"C.JBR", md5(c)}})),
                finish()});
    const QString folder = job(1, "").chopped(1);
    const QString aside = tmp.path() + "/aside";
    std::atomic<int> swaps{0};
    using ovk::filechannel::DownloadMoment;
    ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString& path) {
        if (moment == DownloadMoment::BeforeCreate && path == job(1, "B.JBR") && QFile::rename(folder, aside)
            && QFile::link(outside.path(), folder))
            ++swaps;
    });
    ovktest::DebugLines unsettled("not synchronised");
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(swaps.load(), 1);
    EXPECT_EQ(tree(outside.path()), outsideBefore);
    EXPECT_EQ(readFile(aside + "/A.JBR"), a);
    EXPECT_EQ(readFile(aside + "/B.JBR"), b);
    EXPECT_EQ(readFile(aside + "/C.JBR"), c);
    EXPECT_EQ(tree(aside), (QStringList{"A.JBR", "B.JBR", "C.JBR"}));
    EXPECT_EQ(unsettled.count(), 0);
}

// The store folder, robot 1's or the whole store, that another program
// renames aside once the downloads are done and before the uploads begin,
// putting a link to a folder outside in its place (files of the local-only
// jobs' names with other bytes, or none): the uploads read the store's own
// files, from the folders opened at the start; a local-only job removed
// from the store meanwhile is named as not uploaded, never taken from
// outside (before: the uploads opened the store anew by its path and sent
// the outside bytes, or named every local-only job as not uploaded).
TEST_F(Sync, UploadsGoFromTheStoreFoldersOpenedAtTheStart)
{
    start("127.0.182.1");
    const QByteArray b = "b from the controller\n";
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "B.JBR"] = b;
    }
    answerSync({sums({kR1}, {1}), part(1, entries({{"B.JBR", md5(b)}})), finish()});
    const QString store = job(1, "").chopped(QStringLiteral("/R1/").size());
    const struct {
        const char* what;
        QString folder;     // swapped for a link to the outside folder
        const char* below;  // robot 1's files there, below the outside folder
        bool outsideFiles;  // the outside folder holds files of the jobs' names
        bool removeL2;      // L2.JBR is removed from the store too
    } cases[] = {
        {"robot 1's folder, other bytes outside", job(1, "").chopped(1), "", true, false},
        {"robot 1's folder, nothing outside", job(1, "").chopped(1), "", false, false},
        {"the store, other bytes outside", store, "/R1", true, false},
        {"robot 1's folder, a job removed meanwhile", job(1, "").chopped(1), "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir outside;
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(QDir(store).removeRecursively());
        ASSERT_TRUE(writeFile(job(1, "L1.JBR"), "store L1\n", 20));
        ASSERT_TRUE(writeFile(job(1, "L2.JBR"), "store L2\n", 40));
        if (c.outsideFiles) {
            ASSERT_TRUE(writeFile(outside.path() + c.below + "/L1.JBR", "outside L1\n"));
            ASSERT_TRUE(writeFile(outside.path() + c.below + "/L2.JBR", "outside L2\n"));
        }
        const QString aside = tmp.path() + "/aside";
        std::atomic<int> swaps{0};
        using ovk::filechannel::DownloadMoment;
        ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString& path) {
            if (moment != DownloadMoment::AfterStore || path != job(1, "B.JBR") || !QFile::rename(c.folder, aside)
                || !QFile::link(outside.path(), c.folder))
                return;
            if (!c.removeL2 || QFile::remove(aside + c.below + "/L2.JBR"))
                ++swaps;
        });
        ovktest::DebugLines notUploaded("local-only job files not uploaded");
        sim->files().clearFrames();
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(swaps.load(), 1);
        std::vector<std::pair<QString, QByteArray>> expected{{kR1 + "L1.JBR", "store L1\n"},
                                                             {kR1 + "L2.JBR", "store L2\n"}};
        if (c.removeL2)
            expected.pop_back();
        EXPECT_EQ(ovktest::uploadsIn(sim->files().frames()), expected);
        if (c.removeL2) {
            EXPECT_EQ(notUploaded.count(), 1);
            EXPECT_TRUE(notUploaded.last().endsWith("1 local-only job files not uploaded (not uploaded: R1L2.JBR)"))
                << notUploaded.last().toStdString();
        } else {
            EXPECT_EQ(notUploaded.count(), 0) << notUploaded.last().toStdString();
        }
        EXPECT_EQ(readFile(aside + c.below + "/B.JBR"), b);
        ASSERT_TRUE(QFile::remove(c.folder));
        ASSERT_TRUE(QFile::rename(aside, c.folder));
    }
}

// Robot 2's folder could not be opened at the start (a plain file stands
// at its name, or the store of a controller without an ID is not made
// yet); another program puts a link to a folder outside there during robot
// 1's download. Robot 2's job is never written through it: the folder is
// not looked up by its path again, and one made during the transfer is
// made below the store folder, never through a link at its name. Robot
// 1's job arrives; robot 2's is named as not synchronised (before: the
// download looked the folder up by its path and wrote the job outside).
TEST_F(Sync, ARobotFolderNotOpenedAtTheStartIsNeverReachedThroughALink)
{
    start("127.0.182.2");
    const QByteArray a = "a for robot 1\n", b = "b for robot 2\n";
    answerSync(jobForEachOfTwoRobots(a, b));
    const struct {
        const char* what;
        QString id;
        bool fileAtFolder;   // a plain file stands at robot 2's folder
    } cases[] = {
        {"a file at robot 2's folder", kId, true},
        {"no store yet, without a controller ID", QStringLiteral("unknow"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setId(c.id);
        QTemporaryDir outside;
        ASSERT_TRUE(outside.isValid());
        const QString folder2 = job(2, "", c.id).chopped(1);
        ASSERT_TRUE(QDir(base + "/" + c.id).removeRecursively());
        if (c.fileAtFolder) {
            ASSERT_TRUE(writeFile(folder2, "not a folder\n"));
        }
        std::atomic<int> swaps{0};
        using ovk::filechannel::DownloadMoment;
        ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString& path) {
            if (moment == DownloadMoment::BeforeCreate && path == job(1, "A.JBR", c.id)
                && (!c.fileAtFolder || QFile::remove(folder2)) && QFile::link(outside.path(), folder2))
                ++swaps;
        });
        ovktest::DebugLines ended("job synchronisation ended: 1 of 2 listed job files not synchronised: R2 \"B.JBR\"");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(swaps.load(), 1);
        EXPECT_EQ(tree(outside.path()), QStringList{});
        EXPECT_EQ(readFile(job(1, "A.JBR", c.id)), a);
        EXPECT_EQ(ended.count(), 1);
        ASSERT_TRUE(QFile::remove(folder2));
    }
}

// The store folder itself is renamed aside while the lists are awaited, a
// link to a folder outside put in its place (a store of its own there:
// robot folders with files of the listed jobs' names and a file of the
// temporary files' shape); robot 1's folder could not be opened at the
// start (a plain file stood at its name), and stays so or is removed
// meanwhile. Nothing outside is written, changed or removed: robot 1's
// folder is made, if at all, in the store folder opened at the start, and
// while it cannot be, robot 1's job is named as not synchronised (before:
// the store was opened by its path at the first download into robot 1's
// folder, and every job went outside).
TEST_F(Sync, AStoreSwappedWhileTheListsAreAwaitedTakesNothingOutside)
{
    start("127.0.182.3");
    const QByteArray a = "a for robot 1\n", b = "b for robot 2\n";
    const std::vector<SimReply> replies = jobForEachOfTwoRobots(a, b);
    const QString store = base + "/" + kId + "/robotJob";
    const QString aside = tmp.path() + "/aside";
    const struct {
        const char* what;
        bool fileStays;   // the plain file at robot 1's folder stays
    } cases[] = {
        {"robot 1's folder still a file", true},
        {"the file at robot 1's folder removed meanwhile", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir outside;
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(writeFile(outside.path() + "/R1/A.JBR", "outside a\n"));
        ASSERT_TRUE(writeFile(outside.path() + "/R1/.ovk-download-0123456789abcdef", "outside\n"));
        ASSERT_TRUE(writeFile(outside.path() + "/R2/B.JBR", "outside b\n"));
        const QStringList outsideBefore = treeWithBytes(outside.path());
        ASSERT_TRUE(QDir(store).removeRecursively());
        ASSERT_TRUE(QDir(aside).removeRecursively());
        ASSERT_TRUE(writeFile(store + "/R1", "not a folder\n"));
        std::atomic<int> swaps{0};
        // Run by the controller as the list request arrives: the folders
        // are open, the lists not sent yet.
        sim->link().setReplyRule(TcpUpDownFile::kSyncStart, [&, replies](const SimFrame&) {
            if (QFile::rename(store, aside) && QFile::link(outside.path(), store)
                && (c.fileStays || QFile::remove(aside + "/R1")))
                ++swaps;
            return replies;
        });
        ovktest::DebugLines named(("robot folder " + store.toStdString() + "/R1 cannot be made").c_str());
        ovktest::DebugLines unsettled("not synchronised: R");
        ovktest::DebugLines ended("job synchronisation ended: 1 of 2 listed job files not synchronised: R1 \"A.JBR\"");
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(swaps.load(), 1);
        EXPECT_EQ(treeWithBytes(outside.path()), outsideBefore);
        EXPECT_EQ(readFile(aside + "/R2/B.JBR"), b);
        if (c.fileStays) {
            EXPECT_EQ(readFile(aside + "/R1"), QByteArray("not a folder\n"));
            EXPECT_EQ(named.count(), 1);
            EXPECT_EQ(ended.count(), 1);
        } else {
            EXPECT_EQ(readFile(aside + "/R1/A.JBR"), a);
            EXPECT_EQ(named.count(), 0);
            EXPECT_EQ(unsettled.count(), 0) << unsettled.last().toStdString();
        }
        ASSERT_TRUE(QFile::remove(store));
    }
    answerSync(replies);   // the rule above refers to this case's folders
}

// What another program puts at a download's temporary name before the file
// is stored (a link to a file outside, another plain file), or at the job's
// name right after the rename: the job's name never ends as that link, the
// library removes nothing it did not make, and the job is reported as not
// synchronised (before: the link was renamed onto the job's name and the job
// counted as synchronised).
TEST_F(Sync, ADownloadIsStoredOnlyAsTheFileItWrote)
{
    start("127.0.78.3");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.path() + "/target.JBR";
    const QByteArray theirs(1500, 't'), old = "old\n";
    const QString at = job(1, "NEW.JBR");
    using ovk::filechannel::DownloadMoment;
    // The temporary file in robot 1's folder (there is one at a time).
    const auto temporary = [&] {
        const QStringList found = QDir(job(1, "")).entryList({".ovk-download-*"}, QDir::Files | QDir::Hidden);
        return found.size() == 1 ? job(1, found.first()) : QString();
    };
    const struct {
        const char* what;
        DownloadMoment moment;
        bool atTemporary;   // put at the temporary name (else at the job's name)
        bool link;          // a link to `target` (else a plain file)
        unsigned typeAtName;
    } cases[] = {
        {"link at the temporary name", DownloadMoment::BeforeStore, true, true, S_IFREG},
        {"another file at the temporary name", DownloadMoment::BeforeStore, true, false, S_IFREG},
        {"link at the job's name once stored", DownloadMoment::AfterStore, false, true, S_IFLNK},
    };
    answerSync({sums({kR1}, {1}), part(1, entries({{"NEW.JBR", md5(theirs)}})), finish()});
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "NEW.JBR"] = theirs;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(job(1, "")).removeRecursively());
        ASSERT_TRUE(writeFile(at, old));
        ASSERT_TRUE(writeFile(target, "outside\n"));
        QString put;   // where the entry was put
        ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString& path) {
            if (moment != c.moment || path != at)
                return;
            const QString name = c.atTemporary ? temporary() : at;
            if (name.isEmpty() || !QFile::rename(name, outside.path() + "/moved"))
                return;
            if (c.link ? QFile::link(target, name) : writeFile(name, "another\n"))
                put = name;
        });
        ovktest::DebugLines ended("job synchronisation ended: 1 of 1 listed job files not synchronised: R1 \"NEW.JBR\"");
        sim->files().clearFrames();
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        ASSERT_FALSE(put.isEmpty());
        EXPECT_EQ(ovktest::entryType(at), c.typeAtName);
        if (c.atTemporary) {
            EXPECT_EQ(readFile(at), old) << "the old job stays";
            EXPECT_EQ(ovktest::entryType(put), unsigned(c.link ? S_IFLNK : S_IFREG)) << "not the library's to remove";
        }
        EXPECT_EQ(readFile(target), QByteArray("outside\n"));
        EXPECT_EQ(ended.count(), 1);
        QFile::remove(outside.path() + "/moved");
    }
}

// Temporary files of downloads that a killed host left in a store folder
// go at the next transfer into it: only names of the exact shape the
// library makes (".ovk-download-" and 16 small hexadecimal digits), plain
// files of the host's user that no running transfer holds (locked). A
// user's own ".ovk-download-notes" or ".ovk-download-1", a name of another
// shape, a link, a FIFO and another user's file stay (before: every name of
// the prefix and up to 13 digits and small letters went, a user's notes
// among them).
TEST_F(Sync, LeftoversOfKilledDownloadsAreClearedAndRunningOnesKept)
{
    start("127.0.78.4");
    ASSERT_TRUE(writeFile(job(1, ".ovk-download-0123456789abcdef"), QByteArray(3000, 'l')));
    ASSERT_TRUE(writeFile(job(2, ".ovk-download-fedcba9876543210"), "left\n"));
    const QStringList notOurs{".ovk-download-0000000000000001.JBR", ".ovk-download-0123456789ABCDEF",
                              ".ovk-download-0123456789abcdef0", ".ovk-download-0123456789abcdeg",
                              ".ovk-download-1", ".ovk-download-3k9z", ".ovk-download-notes",
                              "x.ovk-download-0123456789abcdef"};
    for (const QString& name : notOurs)
        ASSERT_TRUE(writeFile(job(1, name), "not ours\n"));
    // Of the exact shape: one being written (locked), a link, a FIFO and,
    // where root can make one, another user's file.
    QStringList kept = notOurs;
    kept << ".ovk-download-00000000000000aa" << ".ovk-download-00000000000000cc" << ".ovk-download-00000000000000dd";
    ASSERT_TRUE(writeFile(job(1, ".ovk-download-00000000000000aa"), "being written\n"));
    ASSERT_TRUE(QFile::link(job(1, ".ovk-download-0123456789abcdef"), job(1, ".ovk-download-00000000000000cc")));
    ASSERT_TRUE(ovktest::makeOddEntry(ovktest::OddEntry::Fifo, job(1, ".ovk-download-00000000000000dd")));
    if (::geteuid() == 0) {
        // Root of a user namespace maps no other user: the file is not tried.
        const QString theirs = job(1, ".ovk-download-00000000000000ee");
        ASSERT_TRUE(writeFile(theirs, "another user's\n"));
        if (::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0)
            kept << ".ovk-download-00000000000000ee";
        else
            ASSERT_TRUE(QFile::remove(theirs));
    }
    kept.sort();
    const int held = ::open(QFile::encodeName(job(1, ".ovk-download-00000000000000aa")).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    answerSync({sums({kR1, kR2}, {0, 0}), finish()});
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(waitFor([&] { return !ch; }));
    ::close(held);
    EXPECT_EQ(tree(job(1, "")), kept);
    EXPECT_EQ(tree(job(2, "")), QStringList{});
}

// A clean-up of leftovers in the folder a download is writing into, as a
// second host's synchronisation of the same store makes it (through a
// descriptor of its own), passes over the download's temporary file: the
// file is locked while it is written. The download is stored whole.
TEST_F(Sync, ACleanUpDuringADownloadKeepsItsTemporaryFile)
{
    start("127.0.182.4");
    const QByteArray theirs(2500, 'j');
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "RUN.JBR"] = theirs;
    }
    answerSync({sums({kR1}, {1}), part(1, entries({{"RUN.JBR", md5(theirs)}})), finish()});
    const QString at = job(1, "RUN.JBR");
    std::atomic<int> cleared{-1}, temporaries{-1};
    using ovk::filechannel::DownloadMoment;
    ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString& path) {
        if (moment != DownloadMoment::BeforeStore || path != at)
            return;
        const int folder = ovk::openFolder(QFile::encodeName(job(1, "")).constData());
        cleared = ovk::filechannel::DownloadTarget::clearLeftovers(folder);
        if (folder >= 0)
            ::close(folder);
        temporaries = QDir(job(1, "")).entryList({".ovk-download-*"}, QDir::Files | QDir::Hidden).size();
    });
    ovktest::DebugLines unsettled("not synchronised");
    QPointer<TcpUpDownFile> ch = sync();
    ASSERT_TRUE(done(ch));
    EXPECT_EQ(cleared.load(), 0);
    EXPECT_EQ(temporaries.load(), 1);
    EXPECT_EQ(readFile(at), theirs);
    EXPECT_EQ(tree(job(1, "")), QStringList{"RUN.JBR"});
    EXPECT_EQ(unsettled.count(), 0) << unsettled.last().toStdString();
}

// A download's temporary file is its owner's alone from the call that
// creates it, whatever the umask: no other user can open it to read the
// job as it arrives (before: it was created with 0666 less the umask and
// narrowed only afterwards). Once stored, a new job has the mode the
// process gives a new file.
TEST(SyncHelpers, ADownloadsTemporaryFileIsItsOwnersFromItsCreation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int folder = ovk::openFolder(QFile::encodeName(dir.path()).constData());
    ASSERT_GE(folder, 0);
    const QString at = dir.path() + "/NEW.JBR";
    const struct {
        mode_t umask;
        unsigned stored;   // the new job's mode
    } cases[] = {{0, 0666}, {027, 0640}};
    using ovk::filechannel::DownloadMoment;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << std::showbase << c.umask);
        ASSERT_TRUE(!QFile::exists(at) || QFile::remove(at));
        std::atomic<int> created{-1};
        ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString& path) {
            if (moment != DownloadMoment::Created || path != at)
                return;
            const QStringList found = QDir(dir.path()).entryList({".ovk-download-*"}, QDir::Files | QDir::Hidden);
            struct stat info {};
            if (found.size() == 1
                && ::stat(QFile::encodeName(dir.path() + "/" + found.first()).constData(), &info) == 0)
                created = int(info.st_mode & 07777);
        });
        bool stored = false;
        {
            struct UmaskFor {
                explicit UmaskFor(mode_t mask) : saved(::umask(mask)) {}
                ~UmaskFor() { ::umask(saved); }
                const mode_t saved;
            } umaskFor(c.umask);
            ovk::filechannel::DownloadTarget target(at, folder);
            stored = target.open() && target.write("job\n", 4) && target.finish() && target.store();
        }
        EXPECT_TRUE(stored);
        EXPECT_EQ(created.load(), 0600) << "created with " << std::oct << std::showbase << created.load();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(at).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.stored)
            << "stored with " << std::oct << std::showbase << (info.st_mode & 07777);
    }
    ::close(folder);
}

// A replaced job keeps its permission bits only: set-user-ID, set-group-ID
// and sticky never pass to the controller's bytes (before: all its mode
// bits did; as a user other than root the kernel dropped the set-ID bits as
// the file was written, the sticky bit it keeps). Its temporary file takes
// that mode only as it is stored: what a host killed before then leaves is
// cleared at the next transfer by a host that is not root, whatever the
// job's mode (before: a job of mode 0000 or 0200 left one it could not open
// to test, which stayed for good).
TEST_F(Sync, AReplacedJobKeepsOnlyItsPermissionBits)
{
    start("127.0.78.5");
    const struct {
        const char* what;
        mode_t mode;   // the old job's
    } cases[] = {
        {"set-user-ID and set-group-ID", 06755},
        {"sticky", 01644},
        {"no bits at all", 0},
        {"writable alone", 0200},
    };
    const QByteArray theirs = "theirs\n";
    const QString at = job(1, "MODE.JBR");
    const QByteArray atName = QFile::encodeName(at);
    {
        std::lock_guard<std::mutex> lock(fake.m);
        fake.files[kR1 + "MODE.JBR"] = theirs;
    }
    using ovk::filechannel::DownloadMoment;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(at, "old\n"));
        struct stat info {};
        if (::chmod(atName.constData(), c.mode) != 0 || ::stat(atName.constData(), &info) != 0
            || (info.st_mode & 07777) != c.mode)
            GTEST_SKIP() << "this file system or user cannot give a file the mode " << std::oct << c.mode;
        // What a host killed once the file arrived whole would leave: a
        // file of the exact shape with the temporary file's mode.
        const QString leftover = job(1, ".ovk-download-000000000000dead");
        ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString& path) {
            if (moment != DownloadMoment::BeforeStore || path != at)
                return;
            const QStringList found = QDir(job(1, "")).entryList({".ovk-download-*"}, QDir::Files | QDir::Hidden);
            struct stat temporary {};
            ASSERT_EQ(found.size(), 1);
            ASSERT_EQ(::stat(QFile::encodeName(job(1, found.first())).constData(), &temporary), 0);
            ASSERT_TRUE(writeFile(leftover, "x"));
            ASSERT_EQ(::chmod(QFile::encodeName(leftover).constData(), temporary.st_mode & 07777), 0);
        });
        answerSync({sums({kR1}, {1}), part(1, entries({{"MODE.JBR", md5(theirs)}})), finish()});
        QPointer<TcpUpDownFile> ch = sync();
        ASSERT_TRUE(done(ch));
        ASSERT_EQ(::stat(atName.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode & 0777u);
        EXPECT_EQ(info.st_size, theirs.size());
        ASSERT_EQ(ovktest::entryType(leftover), unsigned(S_IFREG));
        // The next transfer into the folder, as a host that is not root.
        ASSERT_TRUE(QFile::remove(at));
        answerSync({sums({kR1}, {0}), finish()});
        {
            const ovktest::ScopedPlainPermissions plain;
            if (!plain.active())
                GTEST_SKIP() << plain.why();
            ch = sync();
        }
        ASSERT_TRUE(done(ch));
        EXPECT_EQ(tree(job(1, "")), QStringList{});
    }
}
