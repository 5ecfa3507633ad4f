// Job-file transfers from a plain C host (no Qt application object of its
// own, no event loop: each C call delivers the host thread's events):
// a controller that reads slowly, one that stops reading mid-upload, and
// what upload_job sends, names it will not send, a refused file port.
// Loopback addresses 127.0.29.30 to 127.0.29.39, 127.0.57.10 to
// 127.0.57.19 and 127.0.182.20 to 127.0.182.29.
#include "../capi/storetestutil.h"
#include "hosttestutil.h"
#include "robot.h"
#include "tcpupdownfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <ostream>
#include <vector>

using capitest::eventually;
using capitest::heapInUse;
using ovksim::SimFrame;
using ovksim::SimReply;
using ovktest::DebugLines;
using ovktest::json;
using ovktest::parse;
using ovktest::writeFile;
using ovktest::writeRawName;

void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 13 + seed) & 0xFF);
    return b;
}

class TransferHost : public capitest::StoreTest
{
protected:
    QString job(int r, const char* name) const
    {
        return base + QStringLiteral("/robotJob/R") + QString::number(r) + QLatin1Char('/') + QLatin1String(name);
    }
    // Every upload is accepted and its result reported finished.
    void acceptUploads()
    {
        sim->files().setReply(TcpUpDownFile::kUploadRequest, TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}}));
        sim->files().setReply(TcpUpDownFile::kUploadEnd, TcpUpDownFile::kUploadResult, json({{"finish", true}}));
    }
    // The blocks the controller received after the last request, joined.
    QByteArray lastUpload() const
    {
        QByteArray all;
        for (const SimFrame& f : sim->files().frames()) {
            if (f.word == TcpUpDownFile::kUploadRequest)
                all.clear();
            else if (f.word == TcpUpDownFile::kUploadBlock)
                all += f.payload;
        }
        return all;
    }
    // upload_job, its events delivered until its object has gone: the names
    // it asked the controller to take.
    QStringList uploadJobNames()
    {
        upload_job();
        QPointer<TcpUpDownFile> ch = gRobot->upDownFile;
        EXPECT_TRUE(ch);
        EXPECT_TRUE(calling([&] { return !ch; }, 60000));
        QStringList names;
        for (const SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest))
            names << parse(f.payload).value("name").toString();
        return names;
    }
    // Calls into the library (which delivers its events) until `pred`
    // holds; the longest call is kept.
    bool calling(const std::function<bool()>& pred, int timeoutMs)
    {
        return eventually([&] {
            const auto from = std::chrono::steady_clock::now();
            connection_status();
            longestCall = std::max(longestCall, capitest::msBetween(from, std::chrono::steady_clock::now()));
            return pred();
        }, timeoutMs);
    }

    long long longestCall = 0;
};

} // namespace

// A controller that reads a few hundred KB/s: the upload takes as long as
// it takes, but no C call blocks longer than the drain bound meanwhile
// (before: the call that delivered the controller's consent sent the whole
// file in one go, blocked for most of the transfer).
TEST_F(TransferHost, SlowControllerBlocksNoCall)
{
    connectTo("127.0.29.30");
    const QByteArray content = pattern(12 * 1024 * 1024, 1);
    ASSERT_TRUE(writeFile(job(1, "BIG.JBR"), content));
    acceptUploads();
    sim->files().setReadRate(500 * 1000);
    upload_job();
    QPointer<TcpUpDownFile> ch = gRobot->upDownFile;
    ASSERT_TRUE(ch);
    ASSERT_TRUE(calling([&] { return !ch; }, 120000));
    EXPECT_LT(longestCall, TcpUpDownFile::kDrainWaitMs);
    RecordProperty("longest_call_ms", static_cast<int>(longestCall));
    ASSERT_TRUE(sim->files().waitForFrame(TcpUpDownFile::kUploadEnd, 30000));
    EXPECT_TRUE(lastUpload() == content);
}

// The controller consents and then stops reading: the upload is cancelled
// once nothing moved for the drain bound, reported as failed, without the
// end marker; the next upload goes through, and the process holds no more
// descriptors or heap than before (before: the first upload sent its end
// marker over a hole and then waited for ever, holding its socket and
// 4 MiB of unsent bytes).
TEST_F(TransferHost, StalledUploadIsCancelledReportedAndTheNextOneWorks)
{
    connectTo("127.0.29.31");
    ASSERT_TRUE(writeFile(job(1, "BIG.JBR"), pattern(16 * 1024 * 1024, 2)));
    // Settle what the first transfer makes once and keeps (Qt's own
    // caches), then take the baseline.
    acceptUploads();
    upload_job();
    QPointer<TcpUpDownFile> warm = gRobot->upDownFile;
    ASSERT_TRUE(calling([&] { return !warm; }, 120000));
    ASSERT_TRUE(sim->files().waitForDisconnection(30000));
    connection_status();
    // What the simulator records is not the library's.
    sim->files().clearFrames();
    sim->link().clearFrames();
    const int fds = capitest::fdCount();
    const long long heap = heapInUse();

    DebugLines failures("上传失败");
    sim->files().setReplyRule(TcpUpDownFile::kUploadRequest, [this](const SimFrame&) {
        sim->files().setStopReadingAfter(256 * 1024);
        return std::vector<SimReply>{{TcpUpDownFile::kUploadAnswer, json({{"answer", "yes"}})}};
    });
    upload_job();
    QPointer<TcpUpDownFile> stuck = gRobot->upDownFile;
    ASSERT_TRUE(stuck);
    ASSERT_TRUE(calling([&] { return !stuck; }, 60000));
    EXPECT_EQ(failures.count(), 1);
    EXPECT_TRUE(sim->files().framesWithWord(TcpUpDownFile::kUploadEnd).empty());

    sim->files().setStopReading(false);
    ASSERT_TRUE(sim->files().waitForDisconnection(30000));
    acceptUploads();
    upload_job();
    QPointer<TcpUpDownFile> next = gRobot->upDownFile;
    ASSERT_TRUE(calling([&] { return !next; }, 120000));
    ASSERT_TRUE(sim->files().waitForDisconnection(30000));
    EXPECT_TRUE(lastUpload() == pattern(16 * 1024 * 1024, 2));
    EXPECT_EQ(failures.count(), 1);
    connection_status();
    sim->files().clearFrames();
    sim->link().clearFrames();
    EXPECT_EQ(capitest::fdCount(), fds);
    EXPECT_LE(heapInUse() - heap, 1024 * 1024) << "heap grew by " << (heapInUse() - heap) / 1024 << " KiB";
}

// upload_job sends job files, never the backups that opening a job keeps
// beside one it rewrites, nor hidden files (as the synchronisation): those
// stay behind unnamed, in its listing of the files too. Before: a hidden
// file whose name is not valid UTF-8 was named as not uploaded, where every
// other hidden file was passed over; the listing named the backups, and a
// backup whose name is not valid UTF-8 was named as not uploaded.
TEST_F(TransferHost, UploadJobLeavesBackupsAndHiddenFilesBehind)
{
    connectTo("127.0.29.32");
    acceptUploads();
    ASSERT_TRUE(writeFile(job(1, "A.JBR"), "a\n", 100));
    ASSERT_TRUE(writeFile(job(1, "A.JBR.bak"), "old a\n", 90));
    ASSERT_TRUE(writeFile(job(1, "A.JBR.bak1"), "older a\n", 80));
    ASSERT_TRUE(writeFile(job(2, "B.JBP.bak12"), "old b\n", 70));
    ASSERT_TRUE(writeFile(job(2, "C.bakery.JBR"), "c\n", 60));
    ASSERT_TRUE(writeFile(job(2, ".hidden.JBR"), "hidden\n", 50));
    ASSERT_TRUE(writeRawName(job(3, ""), ".h\xff.JBR", "hidden\n"));
    ASSERT_TRUE(writeRawName(job(4, ""), "\xff.JBR.bak2", "old\n"));
    DebugLines named("not uploaded");
    DebugLines listed("upload_job: files");
    EXPECT_EQ(uploadJobNames(), (QStringList{"A.JBR", "C.bakery.JBR"}));
    EXPECT_EQ(named.count(), 0);
    EXPECT_EQ(listed.count(), 1);
    EXPECT_EQ(listed.last().toStdString(), R"(upload_job: files ("R1A.JBR", "R2C.bakery.JBR"))");
}

// Robot 1's folder, which another program renames aside once upload_job
// has listed it, putting a link to a folder outside in its place (files of
// the same names with other bytes, or none): the controller gets the
// store's own bytes, from the folders the listing opened; a file removed
// from the store meanwhile is named as not uploaded, never taken from
// outside (before: the channel opened the folders anew by their paths).
TEST_F(TransferHost, UploadJobSendsFromTheFoldersItListed)
{
    connectTo("127.0.182.20");
    acceptUploads();
    const QString folder = job(1, "").chopped(1);
    const QString aside = base + "/aside";
    const struct {
        const char* what;
        bool outsideFiles;   // the outside folder holds files of the same names
        bool removeB;        // B.JBR is removed from the store too
    } cases[] = {
        {"other bytes outside", true, false},
        {"nothing outside", false, false},
        {"a file removed meanwhile", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir outside;
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(QDir(base + "/robotJob").removeRecursively());
        ASSERT_TRUE(writeFile(job(1, "A.JBR"), "store A\n", 10));
        ASSERT_TRUE(writeFile(job(1, "B.JBR"), "store B\n", 20));
        ASSERT_TRUE(writeFile(job(2, "C.JBR"), "store C\n", 30));
        if (c.outsideFiles) {
            ASSERT_TRUE(writeFile(outside.path() + "/A.JBR", "outside A\n"));
            ASSERT_TRUE(writeFile(outside.path() + "/B.JBR", "outside B\n"));
        }
        int swaps = 0;
        DebugLines listed("upload_job: files", [&](const QString&) {
            if (QFile::rename(folder, aside) && QFile::link(outside.path(), folder)
                && (!c.removeB || QFile::remove(aside + "/B.JBR")))
                ++swaps;
        });
        DebugLines stopped("job upload stopped: 2 of 3 job files not uploaded: R1B.JBR, R2C.JBR");
        sim->files().clearFrames();
        upload_job();
        QPointer<TcpUpDownFile> ch = gRobot->upDownFile;
        ASSERT_TRUE(ch);
        ASSERT_TRUE(calling([&] { return !ch; }, 60000));
        ASSERT_TRUE(sim->files().waitForDisconnection(30000));
        EXPECT_EQ(swaps, 1);
        std::vector<std::pair<QString, QByteArray>> expected{{"A.JBR", "store A\n"}};
        if (!c.removeB)
            expected.insert(expected.end(), {{"B.JBR", "store B\n"}, {"C.JBR", "store C\n"}});
        EXPECT_EQ(ovktest::uploadsIn(sim->files().frames()), expected);
        EXPECT_EQ(stopped.count(), c.removeB ? 1 : 0);
        ASSERT_TRUE(QFile::remove(folder));
        ASSERT_TRUE(QFile::rename(aside, folder));
    }
}

// upload_job sends bare names: robot 1's A.JBR and robot 2's would both go
// to the controller's A.JBR, the second over the first. Neither goes (each
// named with the other, both counted and named at the end); the rest goes.
// Before: both were sent, robot 2's left in place without a word.
TEST_F(TransferHost, UploadJobSendsNoTwoFilesToOneControllerName)
{
    connectTo("127.0.29.33");
    acceptUploads();
    ASSERT_TRUE(writeFile(job(1, "A.JBR"), "robot 1's A\n", 10));
    ASSERT_TRUE(writeFile(job(1, "B.JBR"), "robot 1's B\n", 20));
    ASSERT_TRUE(writeFile(job(2, "A.JBR"), "robot 2's A\n", 30));
    ASSERT_TRUE(writeFile(job(3, "C.JBR"), "robot 3's C\n", 40));
    DebugLines named1("job file not uploaded: R1A.JBR (R2A.JBR would go to the same controller path A.JBR)");
    DebugLines named2("job file not uploaded: R2A.JBR (R1A.JBR would go to the same controller path A.JBR)");
    DebugLines counted("job upload ended: 2 of 4 job files not uploaded: R1A.JBR, R2A.JBR");
    EXPECT_EQ(uploadJobNames(), (QStringList{"B.JBR", "C.JBR"}));
    EXPECT_EQ(sim->files().framesWithWord(TcpUpDownFile::kUploadEnd).size(), 2u);
    EXPECT_EQ(named1.count(), 1);
    EXPECT_EQ(named2.count(), 1);
    EXPECT_EQ(counted.count(), 1);
}

// ---- names the channel will not send, a refused file port ------------------------
// Loopback addresses 127.0.57.10 to 127.0.57.19.

// A job file whose name holds "\" or ":" (legal names here, but a folder or
// a drive to the controller), or is not valid UTF-8, listed before an
// ordinary file: it is skipped with a report that shows its name, the
// ordinary file arrives exact, and the end of the list says how many were
// not uploaded (before: the first two stopped the upload with an empty path
// in the report, and the third was left out without a word).
TEST_F(TransferHost, UploadJobSkipsNamesItWillNotSendAndUploadsTheRest)
{
    connectTo("127.0.57.10");
    acceptUploads();
    const QByteArray content = pattern(5000, 7);
    const struct {
        QByteArray name;     // as bytes on the disk
        const char* shown;   // in the report
        const char* why;
    } cases[] = {
        {"a\\b.JBR", "R1a\\\\b.JBR", "the name holds \"\\\", a folder separator to the controller"},
        {"c:d.JBR", "R1c:d.JBR", "the name holds \":\", a drive to the controller"},
        {"e\xff.JBR", "R1e\\xff.JBR", "the name is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        QDir(base + "/robotJob").removeRecursively();
        ASSERT_TRUE(writeFile(job(1, "OK.JBR"), content, 100));
        // Written newer than OK.JBR: it comes first in the list.
        ASSERT_TRUE(writeRawName(job(1, ""), c.name, "odd\n"));
        sim->files().clearFrames();
        const QByteArray skipped = QByteArray("job file not uploaded: ") + c.shown + " (" + c.why + ")";
        DebugLines named(skipped.constData());
        DebugLines counted("job upload ended: 1 of 2 job files not uploaded");
        EXPECT_EQ(uploadJobNames(), QStringList{"OK.JBR"});
        EXPECT_TRUE(lastUpload() == content);
        EXPECT_EQ(named.count(), 1);
        EXPECT_EQ(counted.count(), 1);
    }
}

// With the file port refused, upload_job returns before the connection's
// fate is known (it is reported once the host's events run: the connection
// failure and the upload's failure, each once), as the header says of both
// transfer calls (before: it waited for the connection inside the call, and
// reported the failure before returning).
TEST_F(TransferHost, UploadJobReturnsAtOnceWhenTheFilePortIsRefused)
{
    // Nothing listens on port 5000 of this address.
    sim = std::make_unique<ovksim::ControllerSimulator>("127.0.57.11", 6001, 5001);
    ASSERT_TRUE(sim->start());
    ASSERT_TRUE(connect_robot("127.0.57.11"));
    ASSERT_TRUE(writeFile(job(1, "A.JBR"), pattern(100, 3)));
    DebugLines refused("socket连接失败");
    const QByteArray report = (QStringLiteral("程序:") + job(1, "A.JBR") + QStringLiteral(" 上传失败！")).toUtf8();
    DebugLines failed(report.constData());
    upload_job();
    EXPECT_EQ(refused.count(), 0) << "upload_job waited for the connection";
    EXPECT_EQ(failed.count(), 0);
    QPointer<TcpUpDownFile> ch = gRobot->upDownFile;
    ASSERT_TRUE(ch);
    ASSERT_TRUE(calling([&] { return !ch; }, 30000));
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(sim->files().acceptedCount(), 0);
}
