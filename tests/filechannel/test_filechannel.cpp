// The file channel against the controller simulator: job uploads (block
// split, results, refusal), downloads (sequence rules, size checks, empty
// files), cancel and lost connections, names from the controller that
// try to leave the local store, and local entries that are no plain files.
#include "controllersim.h"
#include "hosttestutil.h"
#include "oddfiles.h"
#include "scopedtmpfs.h"
#include "robot.h"
#include "tcpupdownfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using ovksim::SimChannel;
using ovksim::SimFrame;
using ovksim::SimReply;

namespace {

constexpr int kWaitMs = 60000;

using ovktest::DebugLines;
using ovktest::json;
using ovktest::parse;
using ovktest::readFile;
using ovktest::waitFor;
using ovktest::writeFile;

QByteArray pattern(int size, int seed = 0)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return b;
}

size_t count(SimChannel& ch, uint16_t word)
{
    return ch.framesWithWord(word).size();
}

// The controller's side of downloads: answers 0x5504 with 0x5505 and sends
// blocks for each 0x5524, one at a time (or all at once in burst mode).
struct FakeController {
    std::mutex m;
    std::map<QString, QByteArray> files;        // remote name -> content
    std::map<QString, qint64> sizeOverride;     // announced size
    std::map<QString, QString> nameOverride;    // name put in the answer
    int blockSize = 1000;
    bool burst = false;          // every block and 0x5522 at the first 0x5524
    int duplicateSeq = 0;        // this block goes out twice
    int stallAfterBlocks = -1;   // stop answering after this many blocks
    bool noisyAnswers = false;   // answers follow garbage and a bad-CRC frame, split in pieces
    std::set<QString> noBlocks;  // announced with their size, ended without a block
    bool doubleAnswer = false;   // every 0x5505 goes out twice
    bool doubleEnd = false;      // every 0x5522 goes out twice
    bool endOnEveryReady = false; // a 0x5524 after the last block always gets a 0x5522
    // state of the file being sent
    QByteArray current;
    int sentBlocks = 0;
    int totalBlocks = 0;
    bool endSent = true;
    std::vector<bool> finishes;

    void install(SimChannel& ch)
    {
        ch.setReplyRule(TcpUpDownFile::kDownloadRequest, [this, &ch](const SimFrame& f) {
            std::vector<SimReply> out = answer(f);
            if (!noisyAnswers || out.empty())
                return out;
            const QByteArray frame = ovksim::makeFrame(out[0].word, out[0].payload);
            ch.pushRaw(QByteArray("\x4e\x00garbage", 9)
                       + ovksim::makeFrame(0x5505, json({{"answer", "no"}}), /*corruptCrc*/ true));
            ch.pushSplit(frame, {1, 5, frame.size() - 2}, 20);
            return std::vector<SimReply>{};
        });
        installBlocks(ch);
    }
    std::vector<SimReply> answer(const SimFrame& f)
    {
        std::lock_guard<std::mutex> lock(m);
        const QString name = parse(f.payload).value("name").toString();
        auto it = files.find(name);
        if (it == files.end())
            return std::vector<SimReply>{{0x5505, json({{"answer", "no"}, {"name", name}, {"size", 0}})}};
        current = it->second;
        sentBlocks = 0;
        totalBlocks = noBlocks.count(name) ? 0 : (current.size() + blockSize - 1) / blockSize;
        endSent = false;
        const qint64 size = sizeOverride.count(name) ? sizeOverride[name] : current.size();
        const QString answered = nameOverride.count(name) ? nameOverride[name] : name;
        const SimReply reply{0x5505, json({{"answer", "yes"}, {"name", answered},
                                           {"size", static_cast<double>(size)}})};
        if (doubleAnswer)
            return std::vector<SimReply>{reply, reply};
        return std::vector<SimReply>{reply};
    }
    void installBlocks(SimChannel& ch)
    {
        ch.setReplyRule(TcpUpDownFile::kDownloadReady, [this](const SimFrame&) {
            std::lock_guard<std::mutex> lock(m);
            std::vector<SimReply> out;
            if (endSent) {
                if (endOnEveryReady)
                    out.push_back({0x5522, QByteArray()});
                return out;
            }
            if (burst) {
                for (int i = 0; i < totalBlocks; ++i)
                    out.push_back(block(i));
                out.push_back({0x5522, QByteArray()});
                endSent = true;
                return out;
            }
            if (stallAfterBlocks >= 0 && sentBlocks >= stallAfterBlocks)
                return out;
            if (sentBlocks < totalBlocks) {
                out.push_back(block(sentBlocks));
                if (sentBlocks + 1 == duplicateSeq)
                    out.push_back(block(sentBlocks));
                ++sentBlocks;
            } else {
                out.push_back({0x5522, QByteArray()});
                if (doubleEnd)
                    out.push_back({0x5522, QByteArray()});
                endSent = true;
            }
            return out;
        });
        ch.setReplyRule(TcpUpDownFile::kDownloadResult, [this](const SimFrame& f) {
            std::lock_guard<std::mutex> lock(m);
            finishes.push_back(parse(f.payload).value("finish").toBool());
            return std::vector<SimReply>{};
        });
    }
    SimReply block(int index) const
    {
        const quint16 seq = static_cast<quint16>((index + 1) & 0xFFFF);
        QByteArray payload;
        payload.append(static_cast<char>(seq >> 8));
        payload.append(static_cast<char>(seq & 0xFF));
        payload.append(current.mid(index * blockSize, blockSize));
        return {0x5521, payload};
    }
    std::vector<bool> results()
    {
        std::lock_guard<std::mutex> lock(m);
        return finishes;
    }
};

} // namespace

class FileChannel : public ::testing::Test
{
protected:
    void start(const char* address)
    {
        ASSERT_TRUE(tmp.isValid());
        base = tmp.path() + QStringLiteral("/app");
        ASSERT_TRUE(QDir().mkpath(base));
        TcpUpDownFile::setStoreBaseDirectory(base);
        sim = std::make_unique<ovksim::ControllerSimulator>(address);
        ASSERT_TRUE(sim->start());
        Robot::_pInstance = nullptr;
        robot = Robot::getInstanceIP(QString::fromLatin1(address));
        addr = QHostAddress(QString::fromLatin1(address));
    }
    void TearDown() override
    {
        waitFor([] { return false; }, 20);
        delete robot;
        Robot::_pInstance = nullptr;
        TcpUpDownFile::setStoreBaseDirectory(QString());
        if (sim)
            sim->stop();
    }
    SimChannel& files() { return sim->files(); }
    // The object has released itself and the simulator has seen the
    // connection close (so it has read every frame sent before).
    bool released(const QPointer<TcpUpDownFile>& ch, int timeoutMs = kWaitMs)
    {
        return waitFor([&] { return !ch; }, timeoutMs) && files().waitForDisconnection(timeoutMs);
    }
    QString jobPath(int r, const QString& name) const
    {
        return base + QStringLiteral("/robotJob/R") + QString::number(r) + QLatin1Char('/') + name;
    }
    // Accepts every upload request; `results` gives the 0x5513 "finish" of
    // each file in turn (true once they run out).
    void acceptUploads(const QString& answer = QStringLiteral("yes"), std::vector<bool> results = {})
    {
        files().setReply(TcpUpDownFile::kUploadRequest, TcpUpDownFile::kUploadAnswer,
                         json({{"answer", answer}}));
        auto shared = std::make_shared<std::vector<bool>>(std::move(results));
        auto index = std::make_shared<size_t>(0);
        files().setReplyRule(TcpUpDownFile::kUploadEnd, [shared, index](const SimFrame&) {
            const bool ok = *index < shared->size() ? (*shared)[*index] : true;
            ++*index;
            return std::vector<SimReply>{{TcpUpDownFile::kUploadResult, json({{"finish", ok}})}};
        });
    }
    // The frames of the upload, file by file: request payload and the blocks.
    struct Sent {
        QJsonObject request;
        std::vector<QByteArray> blocks;
        bool ended = false;
    };
    std::vector<Sent> uploads()
    {
        std::vector<Sent> out;
        for (const SimFrame& f : files().frames()) {
            if (f.word == TcpUpDownFile::kUploadRequest)
                out.push_back({parse(f.payload), {}, false});
            else if (f.word == TcpUpDownFile::kUploadBlock && !out.empty())
                out.back().blocks.push_back(f.payload);
            else if (f.word == TcpUpDownFile::kUploadEnd && !out.empty())
                out.back().ended = true;
        }
        return out;
    }
    // A file channel prepared for a job download of `names` (robot 1's
    // remote folder "/ctl/job/R1/").
    TcpUpDownFile* jobDownloader(const QStringList& names)
    {
        auto* ch = new TcpUpDownFile(robot);
        ch->setReleaseWhenDone(true);
        ch->transType = TRANS_JOB_DOWNLOAD;
        ch->jobRemoteDir[0] = QStringLiteral("/ctl/job/R1/");
        ch->jobDownloadNames = names;
        return ch;
    }
    // Lives until the simulator has stopped: its reply rules point to it.
    FakeController& newController()
    {
        controllers.push_back(std::make_unique<FakeController>());
        return *controllers.back();
    }
    QStringList entries(const QString& dir) const
    {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir tmp;
    QString base;
    std::vector<std::unique_ptr<FakeController>> controllers;
    std::unique_ptr<ovksim::ControllerSimulator> sim;
    Robot* robot = nullptr;
    QHostAddress addr;
};

// ---- names ----------------------------------------------------------------------

TEST(FileChannelNames, OnlyBareNamesStayInTheirFolder)
{
    const struct {
        const char* name;
        bool bare;
    } cases[] = {
        {"PROG.JBR", true}, {"a b.JBP", true}, {"焊接.JBR", true},
        {"", false}, {".", false}, {"..", false}, {"../x", false}, {"a/b", false},
        {"a\\b", false}, {"C:x", false}, {"C:", false}, {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TcpUpDownFile::isBareName(name), c.bare);
        const QString path = TcpUpDownFile::childPath(QStringLiteral("/store/R1"), name);
        EXPECT_EQ(path.isEmpty(), !c.bare);
        if (c.bare) {
            EXPECT_EQ(path, QStringLiteral("/store/R1/") + name);
        }
    }
    EXPECT_EQ(TcpUpDownFile::isBareName(QString(QChar(0)) + "x"), false);
    EXPECT_EQ(TcpUpDownFile::pathUnder(QStringLiteral("/s"), QStringLiteral("R1/A.JBR")),
              QStringLiteral("/s/R1/A.JBR"));
    EXPECT_TRUE(TcpUpDownFile::pathUnder(QStringLiteral("/s"), QStringLiteral("R1/../../x")).isEmpty());
    EXPECT_TRUE(TcpUpDownFile::pathUnder(QStringLiteral("/s"), QStringLiteral("/x")).isEmpty());
}

TEST(FileChannelNames, ControllerIdAndRemoteNamesMapIntoTheStore)
{
    QTemporaryDir tmp;
    TcpUpDownFile::setStoreBaseDirectory(tmp.path());
    Robot::_pInstance = nullptr;
    Robot facade{QString()};
    TcpUpDownFile ch(&facade);
    ch.transType = TRANS_JOB_DOWNLOAD;
    ch.jobRemoteDir[1] = QStringLiteral("/ctl/job/R2/");

    // No ID yet: the host's store.
    EXPECT_EQ(ch.getFileDirFullName(QStringLiteral("/ctl/job/R2/A.JBR")),
              tmp.path() + QStringLiteral("/robotJob/R2/A.JBR"));
    const struct {
        const char* id;
        const char* remote;
        const char* expected;   // relative to the base; empty: refused
    } cases[] = {
        {"0123456789ABCDEF", "/ctl/job/R2/A.JBR", "/0123456789ABCDEF/robotJob/R2/A.JBR"},
        {"0123456789ABCDEF", "/ctl/job/R2/../../../x.JBR", ""},
        {"0123456789ABCDEF", "/ctl/job/R2/sub/x.JBR", ""},
        {"0123456789ABCDEF", "/ctl/job/R2/", ""},
        {"0123456789ABCDEF", "/ctl/job/R3/A.JBR", ""},
        {"..", "/ctl/job/R2/A.JBR", ""},
        {"a/b", "/ctl/job/R2/A.JBR", ""},
        {"/tmp", "/ctl/job/R2/A.JBR", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.remote);
        {
            QMutexLocker lock(&facade.valuesMutex);
            facade.controllerID = QString::fromUtf8(c.id);
        }
        const QString got = ch.getFileDirFullName(QString::fromUtf8(c.remote));
        if (*c.expected)
            EXPECT_EQ(got, tmp.path() + QString::fromUtf8(c.expected));
        else
            EXPECT_TRUE(got.isEmpty()) << got.toStdString();
    }
    TcpUpDownFile::setStoreBaseDirectory(QString());
}

TEST(FileChannelNames, NeverMakesAFacade)
{
    Robot::_pInstance = nullptr;
    {
        TcpUpDownFile ch;
        EXPECT_EQ(ch.facade(), nullptr);
        ch.setUpLoadJobFileName({QStringLiteral("R1A.JBR")});
        EXPECT_FALSE(ch.getTcpSocketState());
        EXPECT_FALSE(ch.transferRunning);
    }
    EXPECT_EQ(Robot::currentInstance(), nullptr);
}

// ---- upload -----------------------------------------------------------------------

TEST_F(FileChannel, UploadSplitsFilesIntoBlocksOfAtMost2048Bytes)
{
    start("127.0.0.100");
    const std::vector<int> sizes = {0, 1, 2048, 2049, 4097};
    QStringList names;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const QString name = QStringLiteral("F%1.JBR").arg(i);
        ASSERT_TRUE(writeFile(jobPath(1, name), pattern(sizes[i], int(i))));
        names << QStringLiteral("R1") + name;
    }
    acceptUploads();
    {
        QMutexLocker lock(&robot->valuesMutex);
        robot->uploadAnswer = QStringLiteral("yes");   // an earlier consent
    }
    QSignalSpy pings(robot, &Robot::setLastPingTime);

    robot->setUpLoadJobFileName(names);
    QPointer<TcpUpDownFile> ch = robot->upDownFile;
    ASSERT_TRUE(ch);
    QSignalSpy done(ch.data(), &TcpUpDownFile::reflushprolist);
    ASSERT_TRUE(released(ch)) << "the finished upload releases its object";
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(robot->upDownFile, nullptr);
    EXPECT_TRUE(files().waitForDisconnection(kWaitMs));

    const std::vector<Sent> sent = uploads();
    ASSERT_EQ(sent.size(), sizes.size());
    const std::vector<std::vector<int>> expectedBlocks = {{}, {1}, {2048}, {2048, 1}, {2048, 2048, 1}};
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        // No remote folder known: the bare name goes out.
        EXPECT_EQ(sent[i].request.value("name").toString(), QStringLiteral("F%1.JBR").arg(i));
        EXPECT_EQ(sent[i].request.value("size").toInt(), sizes[i]);
        std::vector<int> blockSizes;
        QByteArray all;
        for (const QByteArray& b : sent[i].blocks) {
            blockSizes.push_back(b.size());
            all += b;
        }
        EXPECT_EQ(blockSizes, expectedBlocks[i]);
        EXPECT_EQ(all, pattern(sizes[i], int(i)));
        EXPECT_TRUE(sent[i].ended);
    }
    // The earlier "yes" was withdrawn before the first request; every frame
    // kept the main link's watchdog fed.
    EXPECT_EQ(robot->uploadAnswer, QStringLiteral("no"));
    EXPECT_GE(pings.count(), 5 * 2);
    QMutexLocker lock(&robot->valuesMutex);
    EXPECT_TRUE(robot->lastDataRecvTime.isValid());
}

TEST_F(FileChannel, UploadRequestNamesTheControllersJobFolder)
{
    start("127.0.0.101");
    ASSERT_TRUE(writeFile(jobPath(3, "PROG.JBR"), "abc"));
    ASSERT_TRUE(writeFile(base + "/robotJob/X1/PROG.JBR", "abcd"));
    acceptUploads();
    TcpUpDownFile ch(robot);   // a host's own object stays alive
    ch.jobRemoteDir[2] = QStringLiteral("/ctl/job/R3/");
    ch.setUpLoadJobFileName({QStringLiteral("R3PROG.JBR"), QStringLiteral("X1PROG.JBR")});
    ASSERT_TRUE(waitFor([&] { return count(files(), TcpUpDownFile::kUploadEnd) == 2; }));
    ASSERT_TRUE(waitFor([&] { return !ch.transferRunning && ch.uploadIndex == 2; }));
    const std::vector<Sent> sent = uploads();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].request, (QJsonObject{{"name", "/ctl/job/R3/PROG.JBR"}, {"size", 3}}));
    EXPECT_EQ(sent[1].request, (QJsonObject{{"size", 4}}));
    EXPECT_TRUE(ch.getTcpSocketState()) << "a host's object keeps its connection";
}

TEST_F(FileChannel, UploadStopsOnRefusalFailureOrMissingFile)
{
    start("127.0.0.102");
    ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), pattern(3000)));
    ASSERT_TRUE(writeFile(jobPath(1, "B.JBR"), pattern(10)));

    struct Case {
        const char* what;
        QString answer;
        std::vector<bool> results;
        QStringList names;
        size_t requests;
        size_t blocks;
        const char* stopped;   // the report of a list that stops at a file that does not open
    };
    const std::vector<Case> cases = {
        {"refused", "no", {}, {"R1A.JBR", "R1B.JBR"}, 1, 0, nullptr},
        {"first file fails", "yes", {false}, {"R1A.JBR", "R1B.JBR"}, 1, 2, nullptr},
        // A file that does not open when its turn comes stops the list
        // there, with the count (the files after it are not skipped to).
        {"second file missing", "yes", {}, {"R1A.JBR", "R1GONE.JBR", "R1B.JBR"}, 1, 2,
         "job upload stopped: 2 of 3 job files not uploaded"},
        {"first file missing", "yes", {}, {"R1GONE.JBR", "R1B.JBR"}, 0, 0,
         "job upload stopped: 2 of 2 job files not uploaded"},
        {"name leaves the store", "yes", {}, {"R1../../../etc/passwd"}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files().clearFrames();
        acceptUploads(c.answer, c.results);
        DebugLines stopped(c.stopped ? c.stopped : "job upload stopped");
        robot->setUpLoadJobFileName(c.names);
        QPointer<TcpUpDownFile> ch = robot->upDownFile;
        ASSERT_TRUE(released(ch));
        EXPECT_TRUE(files().waitForDisconnection(kWaitMs));
        EXPECT_EQ(count(files(), TcpUpDownFile::kUploadRequest), c.requests);
        EXPECT_EQ(count(files(), TcpUpDownFile::kUploadBlock), c.blocks);
        if (c.stopped) {
            EXPECT_EQ(stopped.count(), 1);
        }
    }
}

TEST_F(FileChannel, SecondUploadOnTheSameObjectIsRefusedWhileOneRuns)
{
    start("127.0.0.103");
    ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), "x"));
    files().setNoReply(TcpUpDownFile::kUploadRequest);   // the answer never comes
    TcpUpDownFile ch(robot);
    ch.setUpLoadJobFileName({QStringLiteral("R1A.JBR")});
    ASSERT_TRUE(waitFor([&] { return count(files(), TcpUpDownFile::kUploadRequest) == 1; }));
    EXPECT_TRUE(ch.transferRunning);
    ch.setUpLoadJobFileName({QStringLiteral("R1A.JBR")});
    waitFor([] { return false; }, 200);
    EXPECT_EQ(count(files(), TcpUpDownFile::kUploadRequest), 1u);
    ch.stopDownloadFile();
    EXPECT_FALSE(ch.transferRunning);
}

// ---- download ---------------------------------------------------------------------

TEST_F(FileChannel, JobDownloadFollowsTheSequenceRules)
{
    start("127.0.0.104");
    FakeController& ctl = newController();
    ctl.files[QStringLiteral("/ctl/job/R1/A.JBR")] = pattern(2500, 1);
    ctl.files[QStringLiteral("/ctl/job/R1/EMPTY.JBR")] = QByteArray();
    ctl.files[QStringLiteral("/ctl/job/R1/B.JBR")] = pattern(10, 2);
    ctl.duplicateSeq = 2;   // blocks 1, 2, 2, 3
    ctl.noisyAnswers = true; // the reader skips garbage and a bad CRC, joins pieces
    ctl.install(files());
    ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), "old content"));
    ASSERT_TRUE(writeFile(jobPath(1, "EMPTY.JBR"), "kept"));

    QPointer<TcpUpDownFile> ch = jobDownloader({"/ctl/job/R1/A.JBR", "/ctl/job/R1/EMPTY.JBR",
                                                 "/ctl/job/R1/B.JBR"});
    QSignalSpy refresh(ch.data(), &TcpUpDownFile::reflushprolist);
    ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
    ASSERT_TRUE(released(ch));
    EXPECT_TRUE(files().waitForDisconnection(kWaitMs));

    EXPECT_EQ(readFile(jobPath(1, "A.JBR")), pattern(2500, 1));
    EXPECT_EQ(readFile(jobPath(1, "B.JBR")), pattern(10, 2));
    // A job the controller holds empty leaves no local file: an old local
    // copy would otherwise be pushed back by the next upload.
    EXPECT_FALSE(QFileInfo::exists(jobPath(1, "EMPTY.JBR")));
    EXPECT_EQ(entries(base + "/robotJob/R1"), (QStringList{"A.JBR", "B.JBR"}));
    EXPECT_EQ(ctl.results(), (std::vector<bool>{true, true}));
    // A: 1 after the announcement + 3 blocks (the repeated block 2 goes
    // unanswered); EMPTY: none; B: 1 + 1.
    EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadReady), 6u);
    std::vector<uint16_t> words;
    for (const SimFrame& f : files().frames())
        if (f.word == TcpUpDownFile::kDownloadRequest || f.word == TcpUpDownFile::kDownloadReady)
            words.push_back(f.word);
    EXPECT_EQ(words, (std::vector<uint16_t>{0x5504, 0x5524, 0x5524, 0x5524, 0x5524, 0x5504, 0x5504,
                                            0x5524, 0x5524}));
    EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadCancel), 0u);
    EXPECT_EQ(refresh.count(), 0);
}

TEST_F(FileChannel, SequenceNumbersWrapAfter65535)
{
    start("127.0.0.105");
    FakeController& ctl = newController();
    ctl.blockSize = 1;
    ctl.burst = true;
    const QByteArray content = pattern(65537, 3);   // blocks 1..65535, 0, 1
    ctl.files[QStringLiteral("/ctl/job/R1/LONG.JBR")] = content;
    ctl.install(files());
    QPointer<TcpUpDownFile> ch = jobDownloader({"/ctl/job/R1/LONG.JBR"});
    ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
    ASSERT_TRUE(released(ch, 120000));
    EXPECT_EQ(ctl.results(), (std::vector<bool>{true}));
    EXPECT_EQ(readFile(jobPath(1, "LONG.JBR")), content);
}

// A job whose bytes do not match its announced size, or that the controller
// ends without a block after announcing a size, is not stored: the local
// file stays, the controller gets {"finish": false}, the file is reported,
// and the list goes on to the next file (before: a wrong size cancelled the
// whole list, and a file ended without a block was passed over without a
// result or a report, leaving the local file stale as if in sync).
TEST_F(FileChannel, AJobThatDoesNotArriveWholeIsReportedAndTheListGoesOn)
{
    start("127.0.0.106");
    const struct {
        const char* what;
        qint64 delta;   // announced size minus bytes sent
        bool noBlock;   // ended without a block
        int refreshes;
    } cases[] = {{"one byte short", 1, false, 1}, {"one byte over", -1, false, 1},
                 {"ended without a block", 0, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files().clearFrames();
        FakeController& ctl = newController();
        ctl.files[QStringLiteral("/ctl/job/R1/A.JBR")] = pattern(1500);
        ctl.sizeOverride[QStringLiteral("/ctl/job/R1/A.JBR")] = 1500 + c.delta;
        if (c.noBlock)
            ctl.noBlocks.insert(QStringLiteral("/ctl/job/R1/A.JBR"));
        ctl.files[QStringLiteral("/ctl/job/R1/B.JBR")] = pattern(2100, 8);
        ctl.install(files());
        ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), "old content"));
        QFile::remove(jobPath(1, "B.JBR"));
        DebugLines failures("程序下载失败");
        QPointer<TcpUpDownFile> ch = jobDownloader({"/ctl/job/R1/A.JBR", "/ctl/job/R1/B.JBR"});
        QSignalSpy refresh(ch.data(), &TcpUpDownFile::reflushprolist);
        ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
        ASSERT_TRUE(released(ch));
        EXPECT_EQ(ctl.results(), (std::vector<bool>{false, true}));
        EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadCancel), 0u);
        EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadRequest), 2u) << "the list goes on";
        EXPECT_EQ(failures.count(), 1);
        EXPECT_EQ(refresh.count(), c.refreshes);
        EXPECT_EQ(readFile(jobPath(1, "A.JBR")), QByteArray("old content"));
        EXPECT_EQ(readFile(jobPath(1, "B.JBR")), pattern(2100, 8));
        EXPECT_EQ(entries(base + "/robotJob/R1"), (QStringList{"A.JBR", "B.JBR"})) << "no partial file left";
        EXPECT_TRUE(files().waitForDisconnection(kWaitMs));
    }
}

// A job that does not fit its destination (the file system fills up while
// it arrives) is not stored: the local file stays, the controller gets
// {"finish": false}, the report gives the system's reason, and the next
// file arrives (before: the report said the job had arrived with other than
// its announced bytes, as if the controller had sent too few).
TEST_F(FileChannel, AJobThatDoesNotFitItsDestinationIsReportedWithTheReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    start("127.0.36.10");
    const QString folder = base + QStringLiteral("/robotJob/R1");
    ASSERT_TRUE(QDir().mkpath(folder));
    const ScopedTmpfs fs(folder.toStdString(), "64k");
    if (!fs.mounted())
        GTEST_SKIP() << fs.why();
    FakeController& ctl = newController();
    ctl.files[QStringLiteral("/ctl/job/R1/BIG.JBR")] = pattern(256 * 1024);
    ctl.files[QStringLiteral("/ctl/job/R1/SMALL.JBR")] = pattern(3000, 5);
    ctl.install(files());
    ASSERT_TRUE(writeFile(jobPath(1, "BIG.JBR"), "old content"));
    DebugLines reasons(std::strerror(ENOSPC));
    QPointer<TcpUpDownFile> ch = jobDownloader({"/ctl/job/R1/BIG.JBR", "/ctl/job/R1/SMALL.JBR"});
    ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
    ASSERT_TRUE(released(ch));
    EXPECT_EQ(reasons.count(), 1);
    EXPECT_EQ(ctl.results(), (std::vector<bool>{false, true}));
    EXPECT_EQ(readFile(jobPath(1, "BIG.JBR")), QByteArray("old content"));
    EXPECT_EQ(readFile(jobPath(1, "SMALL.JBR")), pattern(3000, 5));
    EXPECT_EQ(entries(folder), (QStringList{"BIG.JBR", "SMALL.JBR"})) << "no partial file left";
}

// A frame that is not of the file being downloaded ends no file: a doubled
// end, which comes after the next file was asked for, and a doubled answer,
// which taken twice would acknowledge one block ahead so that the
// controller's end for the extra acknowledgement closed the next file
// (before: in both cases the second file was passed over, never stored and
// not reported).
TEST_F(FileChannel, StrayFramesOfOneFileEndNoOther)
{
    start("127.0.36.8");
    const struct {
        const char* what;
        bool doubleEnd;
        bool doubleAnswer;
    } cases[] = {{"doubled end", true, false}, {"doubled answer", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files().clearFrames();
        FakeController& ctl = newController();
        ctl.files[QStringLiteral("/ctl/job/R1/X.JBR")] = pattern(2500, 3);
        ctl.files[QStringLiteral("/ctl/job/R1/Y.JBR")] = pattern(1200, 4);
        ctl.doubleEnd = c.doubleEnd;
        ctl.doubleAnswer = c.doubleAnswer;
        ctl.endOnEveryReady = true;
        ctl.install(files());
        ASSERT_TRUE(writeFile(jobPath(1, "X.JBR"), "old x"));
        ASSERT_TRUE(writeFile(jobPath(1, "Y.JBR"), "old y"));
        DebugLines failures("程序下载失败");
        QPointer<TcpUpDownFile> ch = jobDownloader({"/ctl/job/R1/X.JBR", "/ctl/job/R1/Y.JBR"});
        ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
        ASSERT_TRUE(released(ch));
        EXPECT_EQ(readFile(jobPath(1, "X.JBR")), pattern(2500, 3));
        EXPECT_EQ(readFile(jobPath(1, "Y.JBR")), pattern(1200, 4));
        EXPECT_EQ(ctl.results(), (std::vector<bool>{true, true}));
        EXPECT_EQ(failures.count(), 0);
        EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadCancel), 0u);
        // One acknowledgement per announcement and per block: 1 + 3 for X,
        // 1 + 2 for Y.
        EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadReady), 7u);
    }
}

TEST_F(FileChannel, CancelAndLostConnectionKeepTheOldFile)
{
    start("127.0.0.107");
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "connection dropped" : "cancelled");
        files().clearFrames();
        FakeController& ctl = newController();
        ctl.files[QStringLiteral("/ctl/job/R1/A.JBR")] = pattern(5000);
        ctl.stallAfterBlocks = 2;
        ctl.install(files());
        ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), "old content"));
        QPointer<TcpUpDownFile> ch = jobDownloader({"/ctl/job/R1/A.JBR"});
        ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
        // Two blocks are in: a temporary file exists next to the old one.
        ASSERT_TRUE(waitFor([&] { return count(files(), TcpUpDownFile::kDownloadReady) == 3; }));
        ASSERT_TRUE(ch);
        if (drop)
            files().dropConnection();
        else
            ch->colseCurrentOperation(QStringLiteral("test"));
        ASSERT_TRUE(released(ch));
        EXPECT_TRUE(files().waitForDisconnection(kWaitMs));
        EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadCancel), drop ? 0u : 1u);
        EXPECT_EQ(readFile(jobPath(1, "A.JBR")), QByteArray("old content"));
        EXPECT_EQ(entries(base + "/robotJob/R1"), QStringList{"A.JBR"});
    }
}

TEST_F(FileChannel, HostileNamesFromTheControllerWriteNothingOutsideTheStore)
{
    start("127.0.0.108");
    FakeController& ctl = newController();
    ctl.burst = true;
    const QString evil = QStringLiteral("/ctl/job/R1/../../../evil.JBR");
    ctl.files[evil] = pattern(100);
    ctl.files[QStringLiteral("/ctl/job/R1/GOOD.JBR")] = pattern(50);
    ctl.files[QStringLiteral("/ctl/job/R1/C.JBR")] = pattern(20);
    ctl.nameOverride[QStringLiteral("/ctl/job/R1/C.JBR")] = QStringLiteral("/ctl/job/R1/../x.JBR");
    ctl.install(files());

    // A name outside the job folders is not stored; its end advances the list.
    QPointer<TcpUpDownFile> ch = jobDownloader({evil, "/ctl/job/R1/GOOD.JBR", "/ctl/job/R1/C.JBR"});
    ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
    ASSERT_TRUE(released(ch));
    EXPECT_EQ(readFile(jobPath(1, "GOOD.JBR")), pattern(50));
    EXPECT_EQ(ctl.results(), (std::vector<bool>{true})) << "the unstored name gets no result";
    // The answer naming another file than the one asked for cancels.
    EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadCancel), 1u);

    QStringList everything;
    QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        everything << QDir(tmp.path()).relativeFilePath(it.next());
    EXPECT_EQ(everything, QStringList{"app/robotJob/R1/GOOD.JBR"});
}

TEST_F(FileChannel, ConfigurationDownloadOfAnEmptyAndAFullFile)
{
    start("127.0.0.109");
    FakeController& ctl = newController();
    ctl.files[QStringLiteral("zero.cfg")] = QByteArray();
    ctl.files[QStringLiteral("robot.cfg")] = pattern(1200);
    ctl.install(files());
    const QString dir = base + QStringLiteral("/config");
    auto* raw = new TcpUpDownFile(robot);
    raw->setReleaseWhenDone(true);
    QPointer<TcpUpDownFile> ch = raw;
    ch->transType = TRANS_CONFIG_DOWNLOAD;
    ch->setDownloadFileNameList(dir, 2, {"zero.cfg", "robot.cfg"});
    ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
    ASSERT_TRUE(released(ch));
    // The empty file: 0x5524, then {"finish": true} without a local file.
    EXPECT_EQ(ctl.results(), (std::vector<bool>{true, true}));
    EXPECT_EQ(entries(dir), QStringList{"robot.cfg"});
    EXPECT_EQ(readFile(dir + "/robot.cfg"), pattern(1200));
    EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadReady), 1u + 3u);
}

// A folder a host picks for configuration downloads is cleared of the
// leftovers of killed downloads as a job store is: only names of the exact
// shape the library makes; a user's own ".ovk-download-notes" and
// ".ovk-download-1" stay (before: they went). Loopback address
// 127.0.183.10.
TEST_F(FileChannel, AConfigurationDownloadClearsOnlyItsOwnLeftovers)
{
    start("127.0.183.10");
    FakeController& ctl = newController();
    ctl.files[QStringLiteral("robot.cfg")] = pattern(1200);
    ctl.install(files());
    const QString dir = base + QStringLiteral("/config");
    for (const char* name : {".ovk-download-0123456789abcdef", ".ovk-download-notes", ".ovk-download-1"})
        ASSERT_TRUE(writeFile(dir + "/" + name, "x\n"));
    auto* raw = new TcpUpDownFile(robot);
    raw->setReleaseWhenDone(true);
    QPointer<TcpUpDownFile> ch = raw;
    ch->transType = TRANS_CONFIG_DOWNLOAD;
    ch->setDownloadFileNameList(dir, 1, {"robot.cfg"});
    ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
    ASSERT_TRUE(released(ch));
    EXPECT_EQ(entries(dir), (QStringList{".ovk-download-1", ".ovk-download-notes", "robot.cfg"}));
}

// A configuration download's connection that fails because no descriptor
// is free for its socket, and one whose temporary file cannot be made for
// the same lack, each name the reason on their debug line: the socket's
// error (the one a socket of the test's own gets then) and the system's
// (EMFILE). Before: "socket连接失败....." alone, and for the file only
// "无法创建配置文件【...】". The limit is lowered to the lowest free number
// only while the socket, or the file, is made (the simulator in this
// process needs no descriptor meanwhile), after a download with
// descriptors free has made every check the sanitizers make on the way.
// Loopback address 127.0.182.11.
TEST_F(FileChannel, AConnectionOrTemporaryFileThatFindsNoDescriptorFreeNamesTheReason)
{
    using ovk::filechannel::DownloadMoment;
    start("127.0.182.11");
    FakeController& ctl = newController();
    ctl.files[QStringLiteral("robot.cfg")] = pattern(1200);
    ctl.install(files());
    const QString dir = base + QStringLiteral("/config");
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto noneFree = [&] {
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest < 0)
            return false;
        ::close(lowest);
        rlimit none = saved;
        none.rlim_cur = static_cast<rlim_t>(lowest);
        return ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    };
    const auto restore = [&] { ::setrlimit(RLIMIT_NOFILE, &saved); };
    // Starts a download of robot.cfg; `connect` makes the connection.
    const auto download = [&](const std::function<void(TcpUpDownFile*)>& connect) {
        auto* raw = new TcpUpDownFile(robot);
        raw->setReleaseWhenDone(true);
        QPointer<TcpUpDownFile> ch = raw;
        ch->transType = TRANS_CONFIG_DOWNLOAD;
        ch->setDownloadFileNameList(dir, 1, {"robot.cfg"});
        connect(raw);
        return waitFor([&] { return !ch; }, kWaitMs);
    };
    const auto connectNow = [&](TcpUpDownFile* ch) { ch->startConnecthost(addr, TcpUpDownFile::kFilePort); };

    ASSERT_TRUE(download(connectNow));
    ASSERT_EQ(readFile(dir + "/robot.cfg"), pattern(1200)) << "the download with descriptors free failed";
    ASSERT_TRUE(files().waitForDisconnection(kWaitMs));

    {
        SCOPED_TRACE("no descriptor free for the socket");
        // What a socket says that finds none free.
        QTcpSocket probe;
        const bool probed = noneFree();
        probe.connectToHost(addr, TcpUpDownFile::kFilePort);
        restore();
        ASSERT_TRUE(probed);
        ASSERT_EQ(probe.error(), QAbstractSocket::SocketResourceError) << qPrintable(probe.errorString());
        const DebugLines failed("socket连接失败");
        bool limited = false;
        ASSERT_TRUE(download([&](TcpUpDownFile* ch) {
            limited = noneFree();
            connectNow(ch);
            restore();
        }));
        ASSERT_TRUE(limited);
        EXPECT_EQ(failed.count(), 1);
        EXPECT_TRUE(failed.last().contains("(" + probe.errorString() + ")")) << qPrintable(failed.last());
    }
    {
        SCOPED_TRACE("no descriptor free for the temporary file");
        ASSERT_TRUE(QFile::remove(dir + "/robot.cfg"));
        const DebugLines named("file channel: file cannot be created");
        const DebugLines failed("无法创建配置文件", [&](const QString&) { restore(); });
        bool limited = false;
        {
            ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString&) {
                if (moment == DownloadMoment::BeforeCreate)
                    limited = noneFree();
            });
            const bool ended = download(connectNow);
            restore();
            ASSERT_TRUE(ended);
        }
        ASSERT_TRUE(limited);
        EXPECT_EQ(failed.count(), 1);
        EXPECT_EQ(named.count(), 1);
        EXPECT_TRUE(named.last().contains(QString::fromLocal8Bit(std::strerror(EMFILE))))
            << qPrintable(named.last());
        EXPECT_EQ(entries(dir), QStringList()) << "a file was left";
    }
}

TEST_F(FileChannel, LogListFromTheMainLinkDrivesTheDownload)
{
    start("127.0.0.110");
    robot->startTcpThread();
    ASSERT_TRUE(waitFor([&] { return robot->isConnected.load(); }));
    FakeController& ctl = newController();
    ctl.files[QStringLiteral("/var/log/a.log")] = pattern(3000, 5);
    ctl.files[QStringLiteral("/var/log/../../b.log")] = pattern(10);
    ctl.install(files());
    const QString dir = base + QStringLiteral("/logs");

    auto* raw = new TcpUpDownFile(robot);
    raw->setReleaseWhenDone(true);
    QPointer<TcpUpDownFile> ch = raw;
    ch->transType = TRANS_LOG_DOWNLOAD;
    ch->startDownLoadLogFromController(2, dir);
    ASSERT_TRUE(waitFor([&] { return count(sim->link(), TcpUpDownFile::kLogListRequest) == 1; }));
    EXPECT_EQ(parse(sim->link().framesWithWord(TcpUpDownFile::kLogListRequest)[0].payload),
              (QJsonObject{{"num", 2}}));

    // The controller's list (a UTF-8 name included) as the facade relays it.
    {
        std::lock_guard<std::mutex> lock(ctl.m);
        ctl.files[QString::fromUtf8("/var/log/日志.log")] = pattern(5);
    }
    ch->recvControlLogList(json({{"absolutepath", "/var/log/"}, {"logfilenum", 2},
                                 {"logfilelist", QJsonArray{"a.log", QString::fromUtf8("日志.log")}}}));
    ASSERT_TRUE(released(ch));
    EXPECT_EQ(ctl.results(), (std::vector<bool>{true, true}));
    EXPECT_EQ(count(files(), TcpUpDownFile::kLogDownloadEnd), 1u);
    EXPECT_EQ(readFile(dir + "/a.log"), pattern(3000, 5));
    EXPECT_EQ(readFile(dir + QString::fromUtf8("/日志.log")), pattern(5));

    // A log name leaving the folder cancels at its first block.
    files().clearFrames();
    raw = new TcpUpDownFile(robot);
    raw->setReleaseWhenDone(true);
    ch = raw;
    ch->transType = TRANS_LOG_DOWNLOAD;
    ch->localDir = dir;
    ch->recvControlLogList(json({{"absolutepath", "/var/log/"}, {"logfilelist", QJsonArray{"../../b.log"}}}));
    ASSERT_TRUE(released(ch));
    EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadCancel), 1u);
    EXPECT_FALSE(QFile::exists(tmp.path() + "/b.log"));
    EXPECT_FALSE(QFile::exists(base + "/b.log"));
    robot->robot_DisconnectToC();
}

// ---- local entries that are no plain file -------------------------------------------
// Loopback addresses 127.0.69.10 to 127.0.69.19.

// Every local file a transfer reads is opened only when it is a plain file,
// never through a link at its name (but for the software file, which the
// host names itself), and never so that the open can wait: a job upload,
// the software file, a configuration upload's files and a digest. A FIFO (before: the open held the host thread for good), a
// socket, a device node (before: opened, and sent as an empty job), a
// folder, a link to a file outside the store (before: that file was sent)
// and a link to nothing are left as they are, with a report naming them.
TEST_F(FileChannel, TransfersReadOnlyPlainFiles)
{
    start("127.0.69.10");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.path() + "/target.JBR";
    ASSERT_TRUE(writeFile(target, "outside the store\n"));
    ASSERT_TRUE(writeFile(jobPath(1, "B.JBR"), "b\n"));
    const QString at = jobPath(1, "ODD.JBR");
    for (const ovktest::OddCase& c : ovktest::oddEntries(target, outside.path() + "/none.JBR")) {
        SCOPED_TRACE(c.what);
        QFile::remove(at);
        ::rmdir(QFile::encodeName(at).constData());
        if (!ovktest::makeOddCase(c, at))
            continue;
        const unsigned type = ovktest::entryType(at);
        std::unique_ptr<ovktest::FifoWatch> watch;
        if (type == S_IFIFO)
            watch = std::make_unique<ovktest::FifoWatch>(at);
        DebugLines notOpened(("file not opened: " + at.toStdString()).c_str());

        // The host's job upload, the odd entry first: it stops there.
        files().clearFrames();
        acceptUploads();
        robot->setUpLoadJobFileName({QStringLiteral("R1ODD.JBR"), QStringLiteral("R1B.JBR")});
        QPointer<TcpUpDownFile> ch = robot->upDownFile;
        ASSERT_TRUE(released(ch));
        EXPECT_EQ(count(files(), TcpUpDownFile::kUploadRequest), 0u);

        // The software file: the host names it itself, so a link it set up
        // to a plain file is followed; nothing else is opened.
        TcpUpDownFile own(robot);
        const bool linkToFile = type == S_IFLNK && QFileInfo(at).exists();
        EXPECT_EQ(own.SetDirAndFileFullNameTeachbox(at), linkToFile);
        EXPECT_EQ(own.getFileTotalSize(), linkToFile ? qint64(std::strlen("outside the store\n")) : 0);

        // A configuration upload whose one file is the odd entry: nothing
        // is readable, nothing is announced.
        files().clearFrames();
        auto* raw = new TcpUpDownFile(robot);
        raw->setReleaseWhenDone(true);
        ch = raw;
        ch->transType = TRANS_CONFIG_UPLOAD;
        ch->setUploadFileNameList(1, {QStringLiteral("ODD.JBR")}, jobPath(1, ""));
        ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
        ASSERT_TRUE(released(ch));
        EXPECT_EQ(count(files(), TcpUpDownFile::kUploadRequest), 0u);

        // A digest.
        QString digest = QStringLiteral("kept");
        EXPECT_FALSE(own.getMd5OfJobFile(at, digest));
        EXPECT_EQ(digest, QStringLiteral("kept"));

        EXPECT_EQ(ovktest::entryType(at), type);
        EXPECT_EQ(readFile(target), QByteArray("outside the store\n"));
        EXPECT_EQ(notOpened.count(), linkToFile ? 1 : 2) << "the job upload and the software file";
        if (watch) {
            EXPECT_EQ(watch->opened(), 0) << "the FIFO was opened";
        }
    }
}

// A configuration or log download whose local file's name holds a link, to
// a file outside the folder or to nothing: the download is cancelled with
// a report, nothing is written through the link or made outside, and the
// link stays (before: the file outside took the controller's bytes, or was
// made). A link put there after the name was checked, just before the
// download makes its new file, and taken away again before the file is
// stored (those moments reached through the downloads' hook): the file is
// stored at its own name, and the link's target is neither written nor
// made (before: the file was opened through the link and stored onto its
// target).
TEST_F(FileChannel, ConfigurationAndLogDownloadsNeverWriteThroughALink)
{
    start("127.0.69.11");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.path() + "/target";
    FakeController& ctl = newController();
    ctl.burst = true;
    ctl.files[QStringLiteral("robot.cfg")] = pattern(1500);
    ctl.files[QStringLiteral("/var/log/a.log")] = pattern(1500, 3);
    ctl.install(files());
    const QString dir = base + QStringLiteral("/local");
    const struct {
        const char* what;
        TransTypeFun kind;
        const char* name;
        bool dangling;
        bool meanwhile;   // put after the check, taken away before the file is stored
    } cases[] = {
        {"configuration, link to a file outside", TRANS_CONFIG_DOWNLOAD, "robot.cfg", false, false},
        {"configuration, link to nothing", TRANS_CONFIG_DOWNLOAD, "robot.cfg", true, false},
        {"log, link to a file outside", TRANS_LOG_DOWNLOAD, "a.log", false, false},
        {"log, link to nothing", TRANS_LOG_DOWNLOAD, "a.log", true, false},
        {"configuration, link to a file outside meanwhile", TRANS_CONFIG_DOWNLOAD, "robot.cfg", false, true},
        {"log, link to nothing meanwhile", TRANS_LOG_DOWNLOAD, "a.log", true, true},
    };
    using ovk::filechannel::DownloadMoment;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(dir).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QDir(outside.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(outside.path()));
        if (!c.dangling) {
            ASSERT_TRUE(writeFile(target, "outside the folder\n"));
        }
        const QString at = dir + "/" + c.name;
        std::atomic<int> moments{0};
        ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString& path) {
            if (!c.meanwhile || path != at)
                return;
            if (moment == DownloadMoment::BeforeCreate ? QFile::link(target, at)
                : moment == DownloadMoment::BeforeStore  ? QFile::remove(at)
                                                         : false)
                ++moments;
        });
        if (!c.meanwhile) {
            ASSERT_TRUE(QFile::link(target, at));
        }
        files().clearFrames();
        DebugLines refused(
            ("file not written: a symbolic link stands at " + at.toStdString() + ", left as it is").c_str());
        auto* raw = new TcpUpDownFile(robot);
        raw->setReleaseWhenDone(true);
        QPointer<TcpUpDownFile> ch = raw;
        ch->transType = c.kind;
        if (c.kind == TRANS_CONFIG_DOWNLOAD) {
            ch->setDownloadFileNameList(dir, 1, {QString::fromLatin1(c.name)});
            ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
        } else {
            ch->localDir = dir;
            ch->recvControlLogList(json({{"absolutepath", "/var/log/"}, {"logfilelist", QJsonArray{c.name}}}));
        }
        ASSERT_TRUE(released(ch));
        EXPECT_EQ(moments.load(), c.meanwhile ? 2 : 0);
        EXPECT_EQ(count(files(), TcpUpDownFile::kDownloadCancel), c.meanwhile ? 0u : 1u);
        EXPECT_EQ(refused.count(), c.meanwhile ? 0 : 1);
        if (c.meanwhile) {
            EXPECT_EQ(ovktest::entryType(at), unsigned(S_IFREG));
            EXPECT_EQ(readFile(at), c.kind == TRANS_CONFIG_DOWNLOAD ? pattern(1500) : pattern(1500, 3));
        } else {
            EXPECT_EQ(ovktest::entryType(at), unsigned(S_IFLNK));
            EXPECT_EQ(QFile::symLinkTarget(at), target);
        }
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QString::fromLatin1(c.name)});
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  c.dangling ? QStringList{} : QStringList{"target"});
        if (!c.dangling) {
            EXPECT_EQ(readFile(target), QByteArray("outside the folder\n"));
        }
    }
}

// The folder of a configuration download, which another program renames
// aside once the first file is stored, putting a link to a folder outside
// in its place: the next file, of the same list or of a list queued after
// it into the same folder, goes into the folder opened at the start,
// nothing outside (before: a queued list opened its folder anew by its
// path, through the link).
TEST_F(FileChannel, DownloadsStayInTheFolderTheTransferOpened)
{
    start("127.0.182.10");
    FakeController& ctl = newController();
    ctl.burst = true;
    ctl.files[QStringLiteral("a.cfg")] = pattern(1500, 1);
    ctl.files[QStringLiteral("b.cfg")] = pattern(1500, 2);
    ctl.install(files());
    const QString dir = base + QStringLiteral("/config");
    const QString aside = tmp.path() + QStringLiteral("/aside");
    const struct {
        const char* what;
        bool queued;   // b.cfg comes in a list queued after a.cfg's
    } cases[] = {
        {"one list", false},
        {"a list queued into the same folder", true},
    };
    using ovk::filechannel::DownloadMoment;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir outside;
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(QDir().mkpath(dir));
        std::atomic<int> swaps{0};
        ovktest::ScopedDownloadHook hook([&](DownloadMoment moment, const QString& path) {
            if (moment == DownloadMoment::AfterStore && path == dir + "/a.cfg" && QFile::rename(dir, aside)
                && QFile::link(outside.path(), dir))
                ++swaps;
        });
        auto* raw = new TcpUpDownFile(robot);
        raw->setReleaseWhenDone(true);
        QPointer<TcpUpDownFile> ch = raw;
        ch->transType = TRANS_CONFIG_DOWNLOAD;
        if (c.queued) {
            ch->setDownloadFileNameList(dir, 1, {"a.cfg"});
            ch->appendDownFile(TRANS_CONFIG_DOWNLOAD, dir, 1, {"b.cfg"});
        } else {
            ch->setDownloadFileNameList(dir, 2, {"a.cfg", "b.cfg"});
        }
        ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
        ASSERT_TRUE(released(ch));
        EXPECT_EQ(swaps.load(), 1);
        EXPECT_EQ(entries(outside.path()), QStringList{});
        EXPECT_EQ(entries(aside), (QStringList{"a.cfg", "b.cfg"}));
        EXPECT_EQ(readFile(aside + "/b.cfg"), pattern(1500, 2));
        ASSERT_TRUE(QFile::remove(dir));
        ASSERT_TRUE(QDir(aside).removeRecursively());
    }
}

// ---- a controller that stops reading ---------------------------------------------


TEST_F(FileChannel, LargeUploadReachesAReadingControllerWhole)
{
    start("127.0.20.10");
    DebugLines failures("上传失败");
    // A file far above what waits in the socket at a time: the blocks go
    // out as the controller takes them, none is left out.
    const int big = 10 * 1024 * 1024;
    ASSERT_TRUE(writeFile(jobPath(1, "BIG.JBR"), pattern(big, 3)));
    acceptUploads();
    robot->setUpLoadJobFileName({QStringLiteral("R1BIG.JBR")});
    QPointer<TcpUpDownFile> ch = robot->upDownFile;
    ASSERT_TRUE(ch);
    qint64 mostWaiting = 0;
    ASSERT_TRUE(waitFor([&] {
        if (ch)
            mostWaiting = std::max(mostWaiting, ch->tcpSocket->bytesToWrite());
        return !ch;
    }, 120000));
    ASSERT_TRUE(files().waitForDisconnection(kWaitMs));
    std::vector<Sent> sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    QByteArray all;
    for (const QByteArray& b : sent[0].blocks)
        all += b;
    EXPECT_EQ(all.size(), big);
    EXPECT_TRUE(all == pattern(big, 3));
    EXPECT_TRUE(sent[0].ended);
    EXPECT_EQ(failures.count(), 0);
    EXPECT_LE(mostWaiting, TcpUpDownFile::kUploadWindowBytes + ovk::kMaxFrameSize);
}

// The controller consents, stops reading and then closes port 5000 while
// the upload waits for room: the transfer ends as a failed one, no end
// marker follows, and the object goes (before: the wait inside the sending
// loop handled the close, freed the file and the loop read through it).
TEST_F(FileChannel, ControllerClosingWhileTheUploadWaitsForRoomFailsIt)
{
    start("127.0.29.40");
    DebugLines failures("上传失败");
    ASSERT_TRUE(writeFile(jobPath(1, "BIG.JBR"), pattern(32 * 1024 * 1024, 5)));
    files().setReplyRule(TcpUpDownFile::kUploadRequest, [this](const SimFrame&) {
        files().setStopReading(true);
        files().dropConnectionAfter(2500);
        return std::vector<SimReply>{{TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}})}};
    });
    robot->setUpLoadJobFileName({QStringLiteral("R1BIG.JBR")});
    QPointer<TcpUpDownFile> ch = robot->upDownFile;
    ASSERT_TRUE(ch);
    ASSERT_TRUE(waitFor([&] { return !ch; }, 60000));
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(count(files(), TcpUpDownFile::kUploadEnd), 0u);
}

// A controller that consents and then takes nothing: the transfer is
// cancelled once nothing moved for kDrainWaitMs, reported as a failed one,
// without the end marker, and its connection and buffers go with it.
TEST_F(FileChannel, StalledUploadIsCancelledAndReported)
{
    start("127.0.29.41");
    DebugLines failures("上传失败");
    ASSERT_TRUE(writeFile(jobPath(1, "BIG.JBR"), pattern(16 * 1024 * 1024, 7)));
    files().setReplyRule(TcpUpDownFile::kUploadRequest, [this](const SimFrame&) {
        files().setStopReadingAfter(256 * 1024);
        return std::vector<SimReply>{{TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}})}};
    });
    robot->setUpLoadJobFileName({QStringLiteral("R1BIG.JBR")});
    QPointer<TcpUpDownFile> ch = robot->upDownFile;
    ASSERT_TRUE(ch);
    ASSERT_TRUE(waitFor([&] { return !ch; }, 60000));
    EXPECT_EQ(failures.count(), 1);
    files().setStopReading(false);
    ASSERT_TRUE(files().waitForDisconnection(kWaitMs));
    EXPECT_EQ(count(files(), TcpUpDownFile::kUploadEnd), 0u);
}

// A host that ran no events for longer than kDrainWaitMs while its upload
// was stuck starts another: the stuck one is cancelled by the start itself.
TEST_F(FileChannel, ANewStartCancelsAStuckUpload)
{
    start("127.0.29.42");
    ASSERT_TRUE(writeFile(jobPath(1, "BIG.JBR"), pattern(16 * 1024 * 1024, 9)));
    ASSERT_TRUE(writeFile(jobPath(1, "SMALL.JBR"), pattern(3000, 1)));
    files().setReplyRule(TcpUpDownFile::kUploadRequest, [this](const SimFrame&) {
        files().setStopReadingAfter(256 * 1024);
        return std::vector<SimReply>{{TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}})}};
    });
    robot->setUpLoadJobFileName({QStringLiteral("R1BIG.JBR")});
    QPointer<TcpUpDownFile> stuck = robot->upDownFile;
    ASSERT_TRUE(stuck);
    ASSERT_TRUE(waitFor([&] { return files().framesWithWord(TcpUpDownFile::kUploadBlock).size() > 0; }, 30000));
    ASSERT_TRUE(waitFor([&] { return stuck && stuck->tcpSocket->bytesToWrite() > 0; }, 30000));
    // The host is busy elsewhere: no events run.
    std::this_thread::sleep_for(std::chrono::milliseconds(TcpUpDownFile::kDrainWaitMs + 500));
    ASSERT_TRUE(stuck);
    EXPECT_TRUE(stuck->transferUnderWay());

    files().setStopReading(false);
    acceptUploads();
    DebugLines failures("上传失败");
    robot->setUpLoadJobFileName({QStringLiteral("R1SMALL.JBR")});
    // Cancelled by the start (and freed already when the start's connection
    // wait ran this thread's events).
    EXPECT_EQ(failures.count(), 1);
    if (stuck) {
        EXPECT_FALSE(stuck->transferUnderWay());
        EXPECT_EQ(stuck->tcpSocket->state(), QAbstractSocket::UnconnectedState);
    }
    QPointer<TcpUpDownFile> next = robot->upDownFile;
    ASSERT_TRUE(next);
    EXPECT_NE(next.data(), stuck.data());
    ASSERT_TRUE(waitFor([&] { return !stuck && !next; }, 60000));
    const std::vector<Sent> sent = uploads();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.back().ended);
    EXPECT_EQ(sent.back().request.value("size").toInt(), 3000);
}

// ---- exact transfers at the controller's pace -------------------------------------
// Loopback addresses 127.0.36.1 to 127.0.36.19.

// A controller that reads slowly but steadily, for longer than the answer
// bound: the whole file and the end marker reach it and its answer is taken,
// nothing is reported failed (before: the answer timer ran from the moment
// the last bytes left the socket for the system's send queue, and cut the
// upload after 30 s while the controller was still reading).
TEST_F(FileChannel, SlowSteadyReaderGetsTheWholeUploadAndItsAnswer)
{
    start("127.0.36.1");
    DebugLines failures("上传失败");
    // About 40 s at 20 KB/s.
    const QByteArray content = pattern(800 * 1000, 11);
    ASSERT_TRUE(writeFile(jobPath(1, "SLOW.JBR"), content));
    acceptUploads();
    files().setReplyRule(TcpUpDownFile::kUploadRequest, [this](const SimFrame&) {
        files().setReadRate(20 * 1000);
        return std::vector<SimReply>{{TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}})}};
    });
    robot->setUpLoadJobFileName({QStringLiteral("R1SLOW.JBR")});
    QPointer<TcpUpDownFile> ch = robot->upDownFile;
    ASSERT_TRUE(ch);
    QSignalSpy done(ch.data(), &TcpUpDownFile::reflushprolist);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(released(ch, 120000));
    EXPECT_GT(clock.elapsed(), TcpUpDownFile::kAnswerWaitMs) << "the reader was not slow enough to test";
    EXPECT_EQ(failures.count(), 0);
    EXPECT_EQ(done.count(), 1);
    const std::vector<Sent> sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    QByteArray all;
    for (const QByteArray& b : sent[0].blocks)
        all += b;
    EXPECT_TRUE(all == content);
    EXPECT_TRUE(sent[0].ended);
}

// The file changes between the request (which announced 10,000 bytes) and
// the controller's consent: exactly the announced bytes of the file opened
// for the request go out, or the upload fails before its end marker
// (before: the count came from the file's size at consent, so a grown file
// sent 18,000 bytes and a shrunk one 3,000 bytes behind a valid end marker).
// A file written in place since it was opened (grown here) fails too; one
// replaced by a rename is not the file opened, whose bytes go out whole.
TEST_F(FileChannel, UploadSendsExactlyTheAnnouncedBytesOfTheFileItOpened)
{
    start("127.0.36.2");
    const QByteArray original = pattern(10000, 1);
    const struct {
        const char* what;
        std::function<void(const QString&)> change;
        bool whole;   // the announced bytes go out and the upload ends
    } cases[] = {
        {"grows", [](const QString& p) {
             QFile f(p);
             if (f.open(QIODevice::Append))
                 f.write(pattern(8000, 2));
         }, false},
        {"shrinks", [](const QString& p) { QFile::resize(p, 3000); }, false},
        {"is replaced", [](const QString& p) {
             writeFile(p + ".new", pattern(18000, 3));
             ::rename(QFile::encodeName(p + ".new").constData(), QFile::encodeName(p).constData());
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files().clearFrames();
        const QString path = jobPath(1, "A.JBR");
        ASSERT_TRUE(writeFile(path, original));
        DebugLines failures("上传失败");
        acceptUploads();
        files().setReplyRule(TcpUpDownFile::kUploadRequest, [&c, path](const SimFrame&) {
            c.change(path);
            return std::vector<SimReply>{{TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}})}};
        });
        robot->setUpLoadJobFileName({QStringLiteral("R1A.JBR")});
        QPointer<TcpUpDownFile> ch = robot->upDownFile;
        ASSERT_TRUE(released(ch));
        const std::vector<Sent> sent = uploads();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].request.value("size").toInt(), 10000);
        QByteArray all;
        for (const QByteArray& b : sent[0].blocks)
            all += b;
        EXPECT_EQ(sent[0].ended, c.whole);
        EXPECT_EQ(failures.count(), c.whole ? 0 : 1);
        if (c.whole)
            EXPECT_TRUE(all == original) << all.size() << " bytes sent";
        else
            EXPECT_LE(all.size(), 10000);
    }
}

// The folder an upload reads from, which another program renames aside
// once the upload has opened and listed it, just before the first file is
// opened, putting a link to a folder outside in its place (files of the
// same names, other bytes): the controller gets the store's bytes, from the
// folder opened at the start, never the outside ones (before: each file was
// opened by its path, through the link; later, a folder of a name other
// than R1..R4 still was, at each file's turn).
TEST_F(FileChannel, UploadsReadOnlyTheFolderOpenedAtTheStart)
{
    start("127.0.78.10");
    const struct {
        const char* what;
        QString folder;
        std::function<QPointer<TcpUpDownFile>()> upload;
    } cases[] = {
        {"job upload", jobPath(1, ""),
         [this] {
             robot->setUpLoadJobFileName({QStringLiteral("R1A.JBR"), QStringLiteral("R1B.JBR")});
             return QPointer<TcpUpDownFile>(robot->upDownFile);
         }},
        {"job upload from a folder of another name", base + "/robotJob/X1/",
         [this] {
             robot->setUpLoadJobFileName({QStringLiteral("X1A.JBR"), QStringLiteral("X1B.JBR")});
             return QPointer<TcpUpDownFile>(robot->upDownFile);
         }},
        {"configuration upload", base + "/config/",
         [this] {
             QPointer<TcpUpDownFile> ch = new TcpUpDownFile(robot);
             ch->setReleaseWhenDone(true);
             ch->transType = TRANS_CONFIG_UPLOAD;
             ch->setUploadFileNameList(2, {QStringLiteral("A.JBR"), QStringLiteral("B.JBR")}, base + "/config");
             ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
             return ch;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir outside;
        ASSERT_TRUE(outside.isValid());
        for (const char* name : {"A.JBR", "B.JBR"}) {
            ASSERT_TRUE(writeFile(c.folder + name, QByteArray("store ") + name));
            ASSERT_TRUE(writeFile(outside.path() + "/" + name, QByteArray("outside ") + name));
        }
        const QString folder = QDir::cleanPath(c.folder);
        const QString aside = tmp.path() + "/aside";
        std::atomic<int> swaps{0};
        TcpUpDownFile::setUploadOpenHook([&](const QString&) {
            if (swaps.load() == 0 && QFile::rename(folder, aside) && QFile::link(outside.path(), folder))
                ++swaps;
        });
        files().clearFrames();
        acceptUploads();
        QPointer<TcpUpDownFile> ch = c.upload();
        ASSERT_TRUE(released(ch));
        TcpUpDownFile::setUploadOpenHook(nullptr);
        EXPECT_EQ(swaps.load(), 1);
        std::vector<QByteArray> sentBytes;
        for (const Sent& sent : uploads()) {
            QByteArray all;
            for (const QByteArray& b : sent.blocks)
                all += b;
            sentBytes.push_back(all);
        }
        EXPECT_EQ(sentBytes, (std::vector<QByteArray>{"store A.JBR", "store B.JBR"}));
        ASSERT_TRUE(QFile::remove(folder));
        ASSERT_TRUE(QFile::rename(aside, folder));
    }
}

// A large job rewritten in place with other bytes of the same size while its
// blocks go out: the controller would hold old and new bytes, so the upload
// fails with a report and sends no end marker (before: the mix went out
// behind a valid end marker and was taken as the file). It fails at the
// batch of blocks after the change, well before the end: the controller
// reads nothing while the file is rewritten, so until then no more than the
// sockets' buffers hold (a few MiB) has gone out, not the whole file.
TEST_F(FileChannel, AFileRewrittenInPlaceDuringItsUploadFailsIt)
{
    start("127.0.36.9");
    constexpr int size = 32 * 1024 * 1024;
    const QString path = jobPath(1, "BIG.JBR");
    ASSERT_TRUE(writeFile(path, pattern(size, 1)));
    acceptUploads();
    // At the first block the host's editor writes the file again, in place.
    auto rewritten = std::make_shared<std::atomic<bool>>(false);
    files().setReplyRule(TcpUpDownFile::kUploadBlock, [path, rewritten](const SimFrame&) {
        if (!rewritten->exchange(true)) {
            QFile f(path);
            if (f.open(QIODevice::ReadWrite))
                f.write(pattern(size, 2));
        }
        return std::vector<SimReply>{};
    });
    DebugLines failures("上传失败");
    robot->setUpLoadJobFileName({QStringLiteral("R1BIG.JBR")});
    QPointer<TcpUpDownFile> ch = robot->upDownFile;
    ASSERT_TRUE(released(ch));
    EXPECT_TRUE(rewritten->load());
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(count(files(), TcpUpDownFile::kUploadEnd), 0u);
    qint64 sent = 0;
    for (const SimFrame& f : files().framesWithWord(TcpUpDownFile::kUploadBlock))
        sent += f.payload.size();
    EXPECT_LT(sent, size / 2) << "the upload stopped only at its end";
    EXPECT_EQ(QFileInfo(path).size(), size);
}

// The controller's result comes while the blocks are still being sent: the
// upload ends as a failed one, without its end marker, and the next file is
// neither announced nor sent (before: the result was taken, the next file
// opened and announced, and its bytes went out as the tail of the first).
TEST_F(FileChannel, AResultBeforeTheLastBlockFailsTheUpload)
{
    start("127.0.36.3");
    ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), pattern(16 * 1024 * 1024, 4)));
    ASSERT_TRUE(writeFile(jobPath(1, "B.JBR"), QByteArray(5000, 'B')));
    DebugLines failures("上传失败");
    // Reads nothing from the consent on, so the blocks of A cannot all leave
    // before the host has seen the result.
    files().setReplyRule(TcpUpDownFile::kUploadRequest, [this](const SimFrame&) {
        files().setStopReading(true);
        return std::vector<SimReply>{{TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}})},
                                     {TcpUpDownFile::kUploadResult, json({{"finish", true}})}};
    });
    robot->setUpLoadJobFileName({QStringLiteral("R1A.JBR"), QStringLiteral("R1B.JBR")});
    QPointer<TcpUpDownFile> ch = robot->upDownFile;
    ASSERT_TRUE(ch);
    EXPECT_TRUE(waitFor([&] { return failures.count() > 0; }, 15000));
    // Then it reads everything the host still sends.
    files().setStopReading(false);
    ASSERT_TRUE(released(ch));
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(count(files(), TcpUpDownFile::kUploadRequest), 1u);
    EXPECT_EQ(count(files(), TcpUpDownFile::kUploadEnd), 0u);
    for (const SimFrame& f : files().framesWithWord(TcpUpDownFile::kUploadBlock))
        ASSERT_FALSE(f.payload.contains(QByteArray(64, 'B')));
}

// A controller that never answers the request but sends a frame of an
// unknown word every 2 s: the frames move nothing on, so the upload is
// cancelled once the answer bound has passed, reported, and its object and
// connection go (before: every frame restarted the answer timer, the upload
// waited for ever).
TEST_F(FileChannel, UnknownFramesDoNotKeepAStuckUploadAlive)
{
    start("127.0.36.4");
    ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), pattern(3000)));
    DebugLines failures("上传失败");
    files().setReplyRule(TcpUpDownFile::kUploadRequest, [this](const SimFrame&) {
        files().startTrickle(0x7777, json({{"noise", 1}}), 2000);
        return std::vector<SimReply>{};
    });
    robot->setUpLoadJobFileName({QStringLiteral("R1A.JBR")});
    QPointer<TcpUpDownFile> ch = robot->upDownFile;
    ASSERT_TRUE(ch);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitFor([&] { return !ch; }, TcpUpDownFile::kAnswerWaitMs + 25000));
    EXPECT_GE(clock.elapsed(), TcpUpDownFile::kAnswerWaitMs - 1000);
    EXPECT_EQ(failures.count(), 1);
    ASSERT_TRUE(files().waitForDisconnection(kWaitMs));
    EXPECT_EQ(count(files(), TcpUpDownFile::kUploadBlock), 0u);
}

// A controller that accepts port 5000 and closes at once, with a FIN or a
// reset: an upload and a job download are each reported failed and their
// objects go (before: the object deleted itself inside its connection wait
// and nothing was reported; then the upload's report left out the file's
// name).
TEST_F(FileChannel, AcceptThenCloseIsReportedAsAFailedTransfer)
{
    start("127.0.36.5");
    ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), pattern(3000)));
    files().setRefuseConnections(true);
    for (const bool reset : {false, true}) {
        files().setCloseWithReset(reset);
        {
            SCOPED_TRACE(reset ? "upload, reset" : "upload, close");
            // The report names the file, though no request was sent.
            const QByteArray report = (QStringLiteral("程序:") + jobPath(1, "A.JBR")
                                       + QStringLiteral(" 上传失败！")).toUtf8();
            DebugLines failures(report.constData());
            robot->setUpLoadJobFileName({QStringLiteral("R1A.JBR")});
            QPointer<TcpUpDownFile> ch = robot->upDownFile;
            ASSERT_TRUE(waitFor([&] { return !ch; }, kWaitMs));
            EXPECT_EQ(failures.count(), 1);
        }
        {
            SCOPED_TRACE(reset ? "download, reset" : "download, close");
            DebugLines failures("程序下载失败");
            QPointer<TcpUpDownFile> ch = jobDownloader({"/ctl/job/R1/A.JBR"});
            ch->startConnecthost(addr, TcpUpDownFile::kFilePort);
            ASSERT_TRUE(waitFor([&] { return !ch; }, kWaitMs));
            EXPECT_EQ(failures.count(), 1);
        }
    }
    EXPECT_GE(files().refusedCount(), 4);
    EXPECT_EQ(readFile(jobPath(1, "A.JBR")), pattern(3000));
}

// ---- the upload pump at any calling rhythm -----------------------------------------
// Loopback addresses 127.0.36.6 to 127.0.36.9.

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Keeps every core busy while it lives (the machine a host runs on is
// rarely idle).
class BusyCores
{
public:
    BusyCores()
    {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores()
    {
        stop_.store(true);
        for (std::thread& t : threads_)
            t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace

// A host that runs its events every millisecond uploads a large file again
// and again to a controller that reads everything as it comes: with every
// core busy alongside, and with a small send buffer for the host's socket
// (the system then holds few bytes, so the pump waits for room far more
// often). Each upload arrives whole, ends with its marker and is answered
// (before: now and then the pump's last flush emptied the socket inside its
// own bytesWritten, the next bytesWritten never came, and the upload stopped
// partway until the answer bound failed it).
TEST_F(FileChannel, UploadsCompleteWithAHostThatCallsInEveryMillisecond)
{
    start("127.0.36.6");
    // Fewer bytes where a sanitizer makes every byte cost many times more.
    const int size = (kSanitized ? 8 : 16) * 1024 * 1024;
    const QByteArray content = pattern(size, 21);
    ASSERT_TRUE(writeFile(jobPath(1, "BIG.JBR"), content));
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Md5);
    acceptUploads();
    const struct {
        const char* what;
        bool busyCores;
        int sendBuffer;   // bytes; 0: the system's default
        int runs;
    } cases[] = {{"every core busy", true, 0, kSanitized ? 3 : 6},
                 {"small send buffer", false, 4096, kSanitized ? 4 : 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DebugLines failures("上传失败");
        std::unique_ptr<BusyCores> busy;
        if (c.busyCores)
            busy = std::make_unique<BusyCores>();
        for (int run = 0; run < c.runs; ++run) {
            SCOPED_TRACE(run);
            files().clearFrames();
            robot->setUpLoadJobFileName({QStringLiteral("R1BIG.JBR")});
            QPointer<TcpUpDownFile> ch = robot->upDownFile;
            ASSERT_TRUE(ch);
            // Connected by now; the blocks follow the controller's consent.
            if (c.sendBuffer > 0)
                ch->tcpSocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, c.sendBuffer);
            ASSERT_TRUE(ovktest::processEventsUntil([&] { return !ch; }, 120000, 1, true));
            ASSERT_EQ(failures.count(), 0);
            ASSERT_TRUE(files().waitForDisconnection(kWaitMs));
            QCryptographicHash got(QCryptographicHash::Md5);
            qint64 bytes = 0;
            for (const SimFrame& f : files().framesWithWord(TcpUpDownFile::kUploadBlock)) {
                got.addData(f.payload);
                bytes += f.payload.size();
            }
            EXPECT_EQ(bytes, size);
            EXPECT_EQ(got.result(), digest);
            EXPECT_EQ(count(files(), TcpUpDownFile::kUploadEnd), 1u);
        }
    }
}

// The one bytesWritten that would wake the pump is lost: the upload waits
// for room (the controller has stopped reading), the controller then takes
// everything, and the socket's buffer is emptied by a flush whose
// bytesWritten nobody sees (as Qt emits none for a flush made inside its own
// bytesWritten emission). The upload still goes on to its end at once
// (before: it waited for a signal that never came until the answer bound
// failed it).
TEST_F(FileChannel, UploadGoesOnAfterALostBytesWritten)
{
    start("127.0.36.7");
    const int size = 8 * 1024 * 1024;
    const QByteArray content = pattern(size, 22);
    ASSERT_TRUE(writeFile(jobPath(1, "BIG.JBR"), content));
    acceptUploads();
    files().setReplyRule(TcpUpDownFile::kUploadRequest, [this](const SimFrame&) {
        files().setStopReadingAfter(256 * 1024);
        return std::vector<SimReply>{{TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}})}};
    });
    DebugLines failures("上传失败");
    robot->setUpLoadJobFileName({QStringLiteral("R1BIG.JBR")});
    QPointer<TcpUpDownFile> ch = robot->upDownFile;
    ASSERT_TRUE(ch);
    // The pump waits for room: the socket holds bytes the system cannot take.
    ASSERT_TRUE(waitFor([&] {
        return ch && ch->pumping && ch->tcpSocket->bytesToWrite() > 0 && ch->untakenBytes() > ch->tcpSocket->bytesToWrite()
               && files().bytesRead() >= 256 * 1024;
    }, kWaitMs));
    // From here on no event of this thread runs until the socket is empty.
    files().setStopReading(false);
    QElapsedTimer clock;
    clock.start();
    while (ch->tcpSocket->bytesToWrite() > 0) {
        // The system's queue drains as the controller reads; then the
        // socket's bytes go to the system without a bytesWritten.
        while (ch->untakenBytes() > ch->tcpSocket->bytesToWrite()) {
            ASSERT_LT(clock.elapsed(), kWaitMs) << "the controller does not read";
            std::this_thread::yield();
        }
        ch->tcpSocket->blockSignals(true);
        ch->tcpSocket->flush();
        ch->tcpSocket->blockSignals(false);
    }
    ASSERT_TRUE(ch->pumping);

    ASSERT_TRUE(released(ch));
    EXPECT_EQ(failures.count(), 0);
    QByteArray all;
    for (const SimFrame& f : files().framesWithWord(TcpUpDownFile::kUploadBlock))
        all += f.payload;
    EXPECT_EQ(all.size(), size);
    EXPECT_TRUE(all == content);
    EXPECT_EQ(count(files(), TcpUpDownFile::kUploadEnd), 1u);
}


// ---- starts on another thread --------------------------------------------------
// Loopback addresses 127.0.98.10 to 127.0.98.11.

namespace {

// Open file descriptors of the process (the listing's own left out).
int openDescriptors()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    return static_cast<int>(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size()) - 1;
}

} // namespace

// A host's own channel lives on the thread that made it; its socket and
// timers work only there, and only while that thread runs an event loop. A
// start on another thread, or on a thread that runs none, could never move,
// reach its bounds or end: each is refused at once with a debug line, no
// connection is made and no descriptor kept, and the channel is left as it
// was (before: the start went ahead on that thread and its connection and
// folders stayed for good).
TEST_F(FileChannel, AStartNoThreadCouldRunIsRefusedAtOnce)
{
    start("127.0.98.10");
    acceptUploads();
    ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), pattern(3000)));
    ASSERT_TRUE(QDir().mkpath(base + "/logs"));
    TcpUpDownFile channel(robot);
    const struct {
        const char* what;
        const char* refused;   // the debug line's start
        std::function<void(TcpUpDownFile&)> start;
    } rows[] = {
        {"job upload", "file channel: the job upload refused",
         [](TcpUpDownFile& ch) { ch.setUpLoadJobFileName({QStringLiteral("R1A.JBR")}); }},
        {"job synchronisation", "file channel: the job synchronisation refused",
         [](TcpUpDownFile& ch) { ch.startDownLoadJobFileFromController(); }},
        {"log download", "file channel: the log download refused",
         [this](TcpUpDownFile& ch) { ch.startDownLoadLogFromController(3, base + "/logs"); }},
        {"connection", "file channel: the connection refused",
         [this](TcpUpDownFile& ch) { ch.startConnecthost(addr, sim->files().port()); }},
    };
    const int fds = openDescriptors();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DebugLines refused(row.refused);
        // Made here, started on another thread.
        std::thread([&] { row.start(channel); }).join();
        EXPECT_EQ(refused.count(), 1);
        EXPECT_TRUE(refused.last().contains("called on another thread")) << refused.last().toStdString();
        // Made and started on a thread that runs no event loop.
        DebugLines noLoop(row.refused);
        std::thread([&] {
            TcpUpDownFile own(robot);
            row.start(own);
        }).join();
        EXPECT_EQ(noLoop.count(), 1);
        EXPECT_TRUE(noLoop.last().contains("runs no Qt event loop")) << noLoop.last().toStdString();
        EXPECT_FALSE(channel.transferUnderWay());
        EXPECT_EQ(channel.tcpSocket->state(), QAbstractSocket::UnconnectedState);
    }
    // What this thread's events would carry out of a start is delivered.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(files().acceptedCount(), 0) << "a refused start connected";
    EXPECT_EQ(openDescriptors(), fds);
}

// The facade's upload starter called on a thread of the host's that runs no
// event loop and ends at once: the start is handed to the facade's thread,
// where the upload's object is made and runs to its end as this thread
// processes its events; the file arrives and the object, its connection
// and its descriptors go (before: the object was made on the calling
// thread and never moved).
TEST_F(FileChannel, TheFacadesUploadStarterOnAnotherThreadRunsOnTheFacadesThread)
{
    start("127.0.98.11");
    acceptUploads();
    const QByteArray content = pattern(5000, 3);
    ASSERT_TRUE(writeFile(jobPath(1, "A.JBR"), content));
    const int fds = openDescriptors();
    std::thread([this] { robot->setUpLoadJobFileName({QStringLiteral("R1A.JBR")}); }).join();
    // The object, once seen, lives on the facade's thread.
    QPointer<TcpUpDownFile> ch;
    ASSERT_TRUE(waitFor([&] {
        ch = robot->upDownFile;
        return ch || count(files(), TcpUpDownFile::kUploadEnd) > 0;
    }, kWaitMs));
    if (ch) {
        EXPECT_EQ(ch->thread(), robot->thread());
    }
    ASSERT_TRUE(waitFor([&] { return !robot->upDownFile && count(files(), TcpUpDownFile::kUploadEnd) == 1; },
                        kWaitMs));
    ASSERT_TRUE(files().waitForDisconnection(kWaitMs));
    const std::vector<Sent> sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    QByteArray all;
    for (const QByteArray& b : sent[0].blocks)
        all += b;
    EXPECT_TRUE(all == content);
    EXPECT_TRUE(waitFor([&] { return openDescriptors() <= fds; }, 10000));
    EXPECT_EQ(openDescriptors(), fds);
}
