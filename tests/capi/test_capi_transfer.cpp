// download_job and upload_job from a plain C host (no Qt application object
// of its own, no event loop: each C call delivers the host thread's events),
// also called on another thread of the host's. Loopback addresses
// 127.0.0.130 to 127.0.0.133, 127.0.98.1 to 127.0.98.6.
#include "storetestutil.h"
#include "hosttestutil.h"
#include "robot.h"
#include "tcpupdownfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <mutex>
#include <ostream>
#include <thread>

using capitest::eventually;
using ovksim::SimFrame;
using ovksim::SimReply;

namespace {

constexpr int kWaitMs = 60000;

using ovktest::json;
using ovktest::parse;
using ovktest::readFile;
using ovktest::writeFile;

} // namespace

// Readable failure output for lists of texts.
void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

class CapiTransfer : public capitest::StoreTest
{
protected:
    // The controller's port 5000 accepts every upload.
    void acceptUploads()
    {
        sim->files().setReply(TcpUpDownFile::kUploadRequest, TcpUpDownFile::kUploadAnswer,
                              json({{"answer", "yes"}}));
        sim->files().setReply(TcpUpDownFile::kUploadEnd, TcpUpDownFile::kUploadResult,
                              json({{"finish", true}}));
    }
    // Serves `content` as the one file `name` in a single block.
    void serveOneFile(const QString& name, const QByteArray& content)
    {
        sim->files().setReply(TcpUpDownFile::kDownloadRequest, TcpUpDownFile::kDownloadAnswer,
                              json({{"answer", "yes"}, {"name", name}, {"size", content.size()}}));
        auto sent = std::make_shared<bool>(false);
        sim->files().setReplyRule(TcpUpDownFile::kDownloadReady, [sent, content](const SimFrame&) {
            if (*sent)
                return std::vector<SimReply>{};
            *sent = true;
            return std::vector<SimReply>{{0x5521, QByteArray("\x00\x01", 2) + content},
                                         {0x5522, QByteArray()}};
        });
    }
    // The controller lists robot 1's job A.JBR (of `content`'s digest) in
    // /ctl/job/R1/ when a synchronisation asks.
    void listOneJob(const QByteArray& content)
    {
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
        sim->link().setReplyRule(TcpUpDownFile::kSyncStart, [md5](const SimFrame&) {
            return std::vector<SimReply>{
                {0x5533, json({{"absolutepath", QJsonArray{"/ctl/job/R1/"}}, {"jobfilenum", QJsonArray{1}}})},
                {0x5534, json({{"robot", 1}, {"listnum", 1},
                               {"jobfilelist", QJsonArray{QJsonObject{{"name", "A.JBR"}, {"MD5", md5}}}}})},
                {0x5535, QByteArray()}};
        });
    }
    // Delivers the host thread's events until `pred` holds.
    bool until(const std::function<bool()>& pred, int timeoutMs = kWaitMs)
    {
        return eventually([&] {
            connection_status();
            return pred();
        }, timeoutMs);
    }
};

// Before any connect_robot: no facade, link or file channel is made for
// the transfer, no application object, and the job store is not touched
// (not even its folders made).
TEST(CapiTransferWithoutFacade, DoesNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TcpUpDownFile::setStoreBaseDirectory(tmp.path());
    ASSERT_TRUE(writeFile(tmp.path() + "/robotJob/R1/A.JBR", "NOP\nEND\n"));
    const QStringList before = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    download_job();
    upload_job();
    EXPECT_EQ(gRobot, nullptr);
    EXPECT_EQ(Robot::_pInstance.load(), nullptr) << "a facade was made";
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "an application object was made";
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(QDir(tmp.path() + "/robotJob").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("R1")});
    EXPECT_EQ(QDir(tmp.path() + "/robotJob/R1").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("A.JBR")});
    EXPECT_EQ(readFile(tmp.path() + "/robotJob/R1/A.JBR"), QByteArray("NOP\nEND\n"));
    TcpUpDownFile::setStoreBaseDirectory(QString());
}

TEST_F(CapiTransfer, DownloadJobSynchronisesFromAPlainCHost)
{
    connectTo("127.0.0.130");
    // The controller has not identified itself: the host's store is used.
    const QString remote = QStringLiteral("/ctl/job/R1/");
    const QByteArray content = "NOP\nEND\n";
    ASSERT_TRUE(writeFile(base + "/robotJob/R1/A.JBR", "older version\n"));
    serveOneFile(remote + "A.JBR", content);
    acceptUploads();

    // A first synchronisation whose lists never come, then a second one: the
    // lists must reach the second object only, and the first ends reported.
    sim->link().setNoReply(TcpUpDownFile::kSyncStart);
    download_job();
    QPointer<TcpUpDownFile> first = gRobot->upDownFile;
    ASSERT_TRUE(first);
    ASSERT_TRUE(sim->link().waitForFrame(TcpUpDownFile::kSyncStart, kWaitMs));

    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    sim->link().setReplyRule(TcpUpDownFile::kSyncStart, [=](const SimFrame&) {
        return std::vector<SimReply>{
            {0x5533, json({{"absolutepath", QJsonArray{remote}}, {"jobfilenum", QJsonArray{1}}})},
            {0x5534, json({{"robot", 1}, {"listnum", 1},
                           {"jobfilelist", QJsonArray{QJsonObject{{"name", "A.JBR"}, {"MD5", md5}}}}})},
            {0x5535, QByteArray()}};
    });
    ovktest::DebugLines replaced("no list from the controller: a new synchronisation replaced it");
    download_job();
    QPointer<TcpUpDownFile> second = gRobot->upDownFile;
    ASSERT_TRUE(second);
    ASSERT_NE(first.data(), second.data());
    EXPECT_EQ(replaced.count(), 1) << "the replaced synchronisation ended without a word";

    ASSERT_TRUE(until([&] { return !second; })) << "the synchronisation ended";
    EXPECT_EQ(readFile(base + "/robotJob/R1/A.JBR"), content);
    ASSERT_TRUE(sim->files().waitForDisconnection(kWaitMs));
    EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kDownloadRequest).size(), 1u);
    EXPECT_EQ(sim->files().acceptedCount(), 1);
    EXPECT_FALSE(first) << "the replaced synchronisation, still waiting for its lists, is gone";
}

TEST_F(CapiTransfer, UploadJobListsPlainFilesNewestFirst)
{
    connectTo("127.0.0.131");
    acceptUploads();
    const QString store = base + "/robotJob";
    ASSERT_TRUE(writeFile(store + "/R3/A.JBR", "a\n", 10));
    ASSERT_TRUE(writeFile(store + "/R3/B.JBR", "bb\n", 500));
    ASSERT_TRUE(writeFile(store + "/R3/C.txt", "ccc\n", 100));
    ASSERT_TRUE(writeFile(store + "/R1/X.JBP", "x\n", 50));
    ASSERT_TRUE(QDir().mkpath(store + "/R3/SUB"));
    ASSERT_TRUE(writeFile(store + "/R3/SUB/IN.JBR", "in\n"));
    ASSERT_TRUE(QFile::link(store + "/R3/A.JBR", store + "/R3/LINK.JBR"));
    ASSERT_TRUE(QDir().mkpath(store + "/R2"));

    upload_job();
    QPointer<TcpUpDownFile> ch = gRobot->upDownFile;
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->uploadNames, (QStringList{"R1X.JBP", "R3A.JBR", "R3C.txt", "R3B.JBR"}));

    ASSERT_TRUE(until([&] { return sim->files().framesWithWord(TcpUpDownFile::kUploadEnd).size() == 4; }));
    QStringList names;
    std::vector<int> sizes;
    for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest)) {
        names << parse(f.payload).value("name").toString();
        sizes.push_back(parse(f.payload).value("size").toInt());
    }
    EXPECT_EQ(names, (QStringList{"X.JBP", "A.JBR", "C.txt", "B.JBR"}));
    EXPECT_EQ(sizes, (std::vector<int>{2, 2, 4, 3}));
    EXPECT_TRUE(until([&] { return !ch; })) << "the finished upload released its object";
}

TEST_F(CapiTransfer, UploadJobWithEmptyFoldersSendsNoFile)
{
    connectTo("127.0.0.132");
    acceptUploads();
    upload_job();
    QPointer<TcpUpDownFile> ch = gRobot->upDownFile;
    ASSERT_TRUE(ch);
    EXPECT_TRUE(ch->uploadNames.isEmpty());
    EXPECT_FALSE(ch->transferRunning);
    // The call does not wait for the connection; it comes all the same.
    EXPECT_TRUE(until([&] { return sim->files().acceptedCount() == 1; })) << "the empty list is passed on as well";
    EXPECT_TRUE(until([&] { return !ch; })) << "the empty upload released its object";
    EXPECT_TRUE(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).empty());
}

// ---- transfers started on another thread ----------------------------------------
// Loopback addresses 127.0.98.1 to 127.0.98.6.

namespace {

struct OtherThreadCase {
    const char* name;
    const char* address;
    bool upload;    // upload_job, otherwise download_job
    bool answers;   // the file port answers; otherwise it accepts and stays silent
};

const OtherThreadCase kOtherThreadCases[] = {
    {"UploadJobAnswered", "127.0.98.1", true, true},
    {"UploadJobSilentFilePort", "127.0.98.2", true, false},
    {"DownloadJobAnswered", "127.0.98.3", false, true},
    {"DownloadJobSilentFilePort", "127.0.98.4", false, false},
};

// The case's name, not its bytes, in failure output.
void PrintTo(const OtherThreadCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class CapiTransferFromAnotherThread : public CapiTransfer, public ::testing::WithParamInterface<OtherThreadCase>
{
};

// upload_job or download_job called on a thread of the host's own, which
// runs no event loop and ends at once: the transfer runs on the host thread
// as the host keeps calling in, to its end (the file arrived, or the file
// port's silence cut it at the answer bound, reported), and its object,
// connection and descriptors go (before: the object was made on the calling
// thread, never moved, never reached its bound, and kept its connection for
// good).
TEST_P(CapiTransferFromAnotherThread, RunsOnTheHostThreadToItsEndAndLetsGo)
{
    const OtherThreadCase& c = GetParam();
    connectTo(c.address);
    // What a first transfer makes once and keeps (Qt's own caches) is
    // settled by an empty upload from the host thread; then the baseline.
    acceptUploads();
    upload_job();
    QPointer<TcpUpDownFile> warm = gRobot->upDownFile;
    ASSERT_TRUE(until([&] { return !warm && sim->files().acceptedCount() == 1; }));
    ASSERT_TRUE(sim->files().waitForDisconnection(kWaitMs));
    connection_status();
    sim->files().clearReplies();
    sim->files().clearFrames();
    const int accepted = sim->files().acceptedCount();
    const int fds = capitest::fdCount();

    const QByteArray content = "NOP\nEND\n";
    if (c.upload) {
        ASSERT_TRUE(writeFile(base + "/robotJob/R1/A.JBR", content));
        if (c.answers)
            acceptUploads();
    } else {
        listOneJob(content);
        if (c.answers)
            serveOneFile(QStringLiteral("/ctl/job/R1/A.JBR"), content);
    }
    ovktest::DebugLines failed(c.upload ? "上传失败" : "程序下载失败");
    QElapsedTimer clock;
    clock.start();
    std::thread caller([&] {
        if (c.upload)
            upload_job();
        else
            download_job();
    });
    caller.join();

    // The end: the controller has the file and answered, or has the job
    // stored here; or the silent port's answer bound has passed, reported.
    const auto ended = [&] {
        if (!c.answers)
            return failed.count() > 0;
        if (c.upload)
            return !sim->files().framesWithWord(TcpUpDownFile::kUploadEnd).empty();
        return readFile(base + "/robotJob/R1/A.JBR") == content;
    };
    ASSERT_TRUE(until([&] { return ended() && !gRobot->upDownFile; }, TcpUpDownFile::kAnswerWaitMs + kWaitMs))
        << "the transfer did not end";
    EXPECT_EQ(failed.count(), c.answers ? 0 : 1);
    if (!c.answers) {
        EXPECT_GE(clock.elapsed(), TcpUpDownFile::kAnswerWaitMs - 1000) << "ended before its answer bound";
    }
    if (c.upload) {
        EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kUploadRequest).size(), 1u);
        EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kUploadEnd).size(), c.answers ? 1u : 0u);
    } else {
        EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kDownloadRequest).size(), 1u);
    }
    EXPECT_EQ(sim->files().acceptedCount() - accepted, 1);
    ASSERT_TRUE(sim->files().waitForDisconnection(kWaitMs)) << "the connection stayed open";
    ASSERT_TRUE(until([&] { return capitest::fdCount() <= fds; }, 10000))
        << capitest::fdCount() - fds << " descriptors more than before";
    EXPECT_EQ(capitest::fdCount(), fds);
}

INSTANTIATE_TEST_SUITE_P(Cases, CapiTransferFromAnotherThread, ::testing::ValuesIn(kOtherThreadCases),
                         [](const ::testing::TestParamInfo<OtherThreadCase>& info) { return info.param.name; });

// The thread that called connect_robot has ended: no thread runs the
// facade's events, so a transfer could never move. upload_job and
// download_job from another thread are refused at once with a debug line:
// no file-channel object, no connection (before: the object was made on
// the calling thread, which runs no event loop, and kept its connection).
TEST_F(CapiTransfer, TransferAfterTheHostThreadEndedIsRefusedAtOnce)
{
    sim = std::make_unique<ovksim::ControllerSimulator>("127.0.98.5");
    ASSERT_TRUE(sim->start());
    bool connected = false;
    std::thread host([&] { connected = connect_robot(capitest::addr("127.0.98.5")); });
    host.join();
    ASSERT_TRUE(connected);
    ASSERT_TRUE(sim->link().waitForFrame(0x5052, kWaitMs));
    acceptUploads();
    ASSERT_TRUE(writeFile(base + "/robotJob/R1/A.JBR", "NOP\nEND\n"));
    const int fds = capitest::fdCount();
    ovktest::DebugLines uploadRefused("upload_job refused: a transfer runs only on the host thread");
    ovktest::DebugLines downloadRefused("download_job refused: a transfer runs only on the host thread");
    upload_job();
    download_job();
    EXPECT_EQ(uploadRefused.count(), 1);
    EXPECT_EQ(downloadRefused.count(), 1);
    EXPECT_EQ(gRobot->upDownFile, nullptr) << "a file-channel object was made";
    EXPECT_EQ(capitest::fdCount(), fds);
    EXPECT_EQ(sim->files().acceptedCount(), 0);
    EXPECT_TRUE(sim->link().framesWithWord(TcpUpDownFile::kSyncStart).empty());
}

// upload_job and download_job on another thread hand their starts to the
// host thread; the link is lost before the host thread calls in again. The
// starts find it down there: nothing starts, as for a call made while it is
// down, and a debug line says so for each (before: each made its object on
// the calling thread at once, never to move).
TEST_F(CapiTransfer, AStartHandedOverThatFindsTheLinkDownStartsNothing)
{
    connectTo("127.0.98.6");
    acceptUploads();
    ASSERT_TRUE(writeFile(base + "/robotJob/R1/A.JBR", "NOP\nEND\n"));
    ovktest::DebugLines notStarted("not started: the link went down before the host thread took the start over");
    std::thread([] {
        upload_job();
        download_job();
    }).join();
    // Lost, as the link itself sees it; nothing here calls into the library
    // meanwhile.
    sim->link().setRefuseConnections(true);
    sim->link().dropConnection();
    ASSERT_TRUE(eventually([&] { return gRobot->linkDown(); }, kWaitMs));
    connection_status();
    EXPECT_EQ(notStarted.count(), 2);
    EXPECT_EQ(gRobot->upDownFile, nullptr) << "a file-channel object was made";
    EXPECT_EQ(sim->files().acceptedCount(), 0);
}
