// The Windows running-line query against the simulator, the reading of its
// reply, and the Windows names of uploaded job files. Loopback addresses
// 127.0.0.190 to 127.0.0.193; each test case runs in a process of its own.
#include "../capi/capitestutil.h"

#include "jsonwriter.h"
#include "ovk_host_win.h"
#include "robot.h"
#include "tcpupdownfile.h"
#include "winjobnames.h"
#include "winrunningline.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <string>

namespace {

constexpr uint16_t kQuery = 0x3503;
constexpr uint16_t kReply = 0x3504;
constexpr int kWaitMs = 5000;

int runningLine()
{
    return OVK_WIN_NAME(get_job_running_lines)();
}

// ---- without a facade --------------------------------------------------------

TEST(WinRunningLineGuard, NoFacadeReturnsZero)
{
    if (gRobot)
        GTEST_SKIP() << "a facade exists in this process";
    EXPECT_EQ(runningLine(), 0);
    EXPECT_EQ(gRobot, nullptr);   // the query makes no facade
}

// ---- against the simulator -------------------------------------------------

class WinRunningLine : public capitest::SimConnectedTest {};

TEST_F(WinRunningLine, EachCallSendsExactRequestAndReturnsTheLineReportedBefore)
{
    connectTo("127.0.0.190");
    sim->link().setNoReply(kQuery);

    // No reply yet: two calls, two requests, the same value.
    EXPECT_EQ(runningLine(), 0);
    EXPECT_EQ(runningLine(), 0);
    ASSERT_TRUE(sim->link().waitForFrame(kQuery, kWaitMs, 2));
    const QByteArray payload("{\"robot\":1}\n");
    for (const ovksim::SimFrame& f : sim->link().framesWithWord(kQuery))
        EXPECT_EQ(f.payload, payload);
    const QByteArray frame = ovksim::makeFrame(kQuery, payload);
    EXPECT_TRUE(sim->link().rawReceived().contains(frame));

    QByteArray relayed;
    QObject::connect(gRobot, &Robot::robot_JobfiletoLine, [&relayed](QByteArray d) { relayed = d; });
    sim->link().setReply(kQuery, kReply, QByteArray("{\"num\":42}\n"));
    // The answer to this call's request cannot have been handled yet.
    EXPECT_EQ(runningLine(), 0);
    // A later call returns it, within a bounded wait.
    EXPECT_TRUE(capitest::eventually([] { return runningLine() == 42; }, kWaitMs));
    EXPECT_EQ(relayed, QByteArray("{\"num\":42}\n"));

    // A reply without "num" is relayed and leaves the stored line.
    sim->link().setReply(kQuery, kReply, QByteArray("{\"line\":7}\n"));
    EXPECT_TRUE(capitest::eventually(
        [&relayed] {
            runningLine();
            return relayed == QByteArray("{\"line\":7}\n");
        },
        kWaitMs));
    EXPECT_EQ(runningLine(), 42);

    // Any 0x3504 counts, also one that answers no query of ours.
    sim->link().setNoReply(kQuery);
    ASSERT_TRUE(sim->link().push(kReply, QByteArray("{\"num\":-3.9}\n")));
    EXPECT_TRUE(capitest::eventually([] { return runningLine() == -3; }, kWaitMs));
}

TEST_F(WinRunningLine, NewFacadeStartsWithoutTheOldLine)
{
    connectTo("127.0.0.191");
    sim->link().setReply(kQuery, kReply, QByteArray("{\"num\":12}\n"));
    runningLine();
    ASSERT_TRUE(capitest::eventually([] { return runningLine() == 12; }, kWaitMs));

    disconnect_robot();
    sim->link().setNoReply(kQuery);
    ASSERT_TRUE(connect_robot(capitest::addr("127.0.0.191")));
    EXPECT_EQ(runningLine(), 0);
}

// ---- reading the reply ------------------------------------------------------

TEST(WinRunningLineReply, UsableNumOnly)
{
    struct Case {
        QByteArray payload;
        bool stored;
        int line;
    };
    const Case cases[] = {
        {"{\"num\":42}\n", true, 42},
        {"{\"num\":7.9}", true, 7},
        {"{\"num\":-7.9}", true, -7},
        {"{\"num\":true}", true, 1},
        {"{\"num\":false}", true, 0},
        {"{\"num\":2147483647}", true, 2147483647},
        {"{\"num\":-2147483648}", true, -2147483647 - 1},
        {QByteArray("{\"num\":5}\0{\"num\":6}", 20), true, 5},   // up to the first zero byte
        {"{\"num\":2147483648}", false, 0},
        {"{\"num\":1e300}", false, 0},
        {"{\"num\":\"12\"}", false, 0},
        {"{\"num\":[1]}", false, 0},
        {"{\"num\":{}}", false, 0},
        {"{\"num\":null}", false, 0},
        {"{\"line\":3}", false, 0},
        {"[42]", false, 0},
        {"num 42", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        int line = -99;
        EXPECT_EQ(ovk::win::RunningLineStore::readRunningLine(c.payload, line), c.stored)
            << c.payload.toStdString();
        EXPECT_EQ(line, c.stored ? c.line : -99) << c.payload.toStdString();
    }
}

// ---- remote names of uploaded job files -------------------------------------

TEST(WinJobNames, RobotPrefixGivesFixedFolder)
{
    struct Case {
        const char* upload;
        const char* remote;   // null: no remote name
    };
    const Case cases[] = {
        {"R1A.JBR", "job/R1/A.JBR"},
        {"R2WELD.JBR", "job/R2/WELD.JBR"},
        {"R3X.JBP", "job/R3/X.JBP"},
        {"R4LONG_NAME.JBPG", "job/R4/LONG_NAME.JBPG"},
        {"r1A.JBR", nullptr},
        {"R5A.JBR", nullptr},
        {"R0A.JBR", nullptr},
        {"X1A.JBR", nullptr},
        {"R", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        QString remote = QStringLiteral("old");
        const bool named = ovk::win::remoteJobFileName(QString::fromLatin1(c.upload), remote);
        EXPECT_EQ(named, c.remote != nullptr) << c.upload;
        EXPECT_EQ(remote, c.remote ? QString::fromLatin1(c.remote) : QString()) << c.upload;
    }
    // A robot digit from another script is no prefix.
    QString remote;
    EXPECT_FALSE(ovk::win::remoteJobFileName(QStringLiteral("R\u0661A.JBR"), remote));
}

TEST(WinJobNames, UploadRequestByKind)
{
    TcpUpDownFile channel(static_cast<Robot*>(nullptr));
    channel.uploadSize = 1234;
    Json::Value request;

    channel.transType = TRANS_JOB_UPLOAD;
    channel.uploadName = QStringLiteral("R2WELD.JBR");
    ASSERT_TRUE(ovk::win::uploadRequest(channel, request));
    EXPECT_EQ(ovk::compactJson(request), "{\"name\":\"job/R2/WELD.JBR\",\"size\":1234}\n");

    channel.uploadName = QStringLiteral("r1A.JBR");
    ASSERT_TRUE(ovk::win::uploadRequest(channel, request));
    EXPECT_EQ(ovk::compactJson(request), "{\"size\":1234}\n");

    for (TransTypeFun kind : {TRANS_CONFIG_UPLOAD, TRANS_UPLOAD_OTHER}) {
        channel.transType = kind;
        channel.uploadName = QStringLiteral("R1controller.json");
        ASSERT_TRUE(ovk::win::uploadRequest(channel, request));
        EXPECT_EQ(ovk::compactJson(request), "{\"name\":\"R1controller.json\",\"size\":1234}\n");
    }
    for (TransTypeFun kind : {TRANS_SOFTWARE_UPLOAD, TRANS_JOB_DOWNLOAD, TRANS_LOG_DOWNLOAD}) {
        channel.transType = kind;
        EXPECT_FALSE(ovk::win::uploadRequest(channel, request));
    }
}

TEST(WinJobNames, NoRequestPastTheEndOfTheList)
{
    TcpUpDownFile channel(static_cast<Robot*>(nullptr));
    channel.transType = TRANS_JOB_UPLOAD;
    channel.uploadNames = QStringList{QStringLiteral("R1A.JBR")};
    channel.uploadName = QStringLiteral("R1A.JBR");
    channel.uploadIndex = 1;
    ovk::win::sendUpLoadFileRequest(channel);
    EXPECT_FALSE(channel.transferRunning);
    channel.uploadIndex = 0;
    ovk::win::sendUpLoadFileRequest(channel);   // no socket: nothing leaves
    EXPECT_TRUE(channel.transferRunning);
}

} // namespace
