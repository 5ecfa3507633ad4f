// The Windows variant library against the simulator: the running line that
// the facade keeps from its construction on, and the Windows names of
// uploaded job files on port 5000. The test program is a native host that
// loaded the library (DllMain made the application object) and pumps window
// messages on the loading thread. Loopback addresses 127.0.23.10 to
// 127.0.23.19; each test case runs in a process of its own.
#include "wintestutil.h"

#include "../support/hosttestutil.h"
#include "robot.h"
#include "tcpupdownfile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using wintest::pumpUntil;
using wintest::retrieveMessage;

constexpr uint16_t kQuery = 0x3503;
constexpr uint16_t kReply = 0x3504;
constexpr uint16_t kInfo = 0x2B05;
using wintest::kWaitMs;

// ---- without a facade --------------------------------------------------------

TEST(WinRunningLineGuard, NoFacadeReturnsZeroAndMakesNone)
{
    EXPECT_EQ(get_job_running_lines(), 0);
    EXPECT_EQ(get_job_running_lines(), 0);
    EXPECT_FALSE(connection_status());
}

// ---- the running line ----------------------------------------------------------

class WinRunningLine : public wintest::WinSimTest {
protected:
    // Sends `payload` as a 0x3504 report, then an info message as a marker,
    // and pumps window messages until the marker has been handled: the
    // report, which arrived before it, has been handled too.
    void report(const QByteArray& payload)
    {
        const std::string marker = "marker " + std::to_string(++markers);
        ASSERT_TRUE(sim->link().push(kReply, payload));
        ASSERT_TRUE(sim->link().push(kInfo, QByteArray("{\"data\":\"") + marker.c_str() + "\"}\n"));
        ASSERT_TRUE(pumpUntil(retrieveMessage, [&] { return show_log() == marker; }, kWaitMs)) << marker;
    }
    int markers = 0;
};

TEST_F(WinRunningLine, ReportBeforeTheFirstQueryIsKept)
{
    connectTo("127.0.23.10");
    sim->link().setNoReply(kQuery);
    // The controller reports line 42 before the host has asked anything.
    report("{\"num\":42}\n");
    EXPECT_TRUE(sim->link().framesWithWord(kQuery).empty());
    EXPECT_EQ(get_job_running_lines(), 42);

    // Then it answers each query with 43: a call returns the line reported
    // before its own request; the answer comes with a later call.
    sim->link().setReply(kQuery, kReply, QByteArray("{\"num\":43}\n"));
    EXPECT_EQ(get_job_running_lines(), 42);
    EXPECT_TRUE(pumpUntil(retrieveMessage, [] { return get_job_running_lines() == 43; }, kWaitMs));
}

TEST_F(WinRunningLine, EachCallSendsOneRequestAndNeverWaits)
{
    connectTo("127.0.23.11");
    sim->link().setNoReply(kQuery);
    // Two calls without a window message between them: two requests, the
    // same value.
    EXPECT_EQ(get_job_running_lines(), 0);
    EXPECT_EQ(get_job_running_lines(), 0);
    ASSERT_TRUE(sim->link().waitForFrame(kQuery, kWaitMs, 2));
    const std::vector<ovksim::SimFrame> frames = sim->link().framesWithWord(kQuery);
    ASSERT_EQ(frames.size(), 2u);
    for (const ovksim::SimFrame& f : frames)
        EXPECT_EQ(f.payload, QByteArray("{\"robot\":1}\n"));
    EXPECT_TRUE(sim->link().rawReceived().contains(ovksim::makeFrame(kQuery, "{\"robot\":1}\n")));

    // An answer handled between two calls is what the second one returns.
    ASSERT_TRUE(sim->link().push(kReply, QByteArray("{\"num\":42}\n")));
    EXPECT_TRUE(pumpUntil(retrieveMessage, [] { return get_job_running_lines() == 42; }, kWaitMs));
}

TEST_F(WinRunningLine, OnlyAUsableNumIsStored)
{
    connectTo("127.0.23.12");
    sim->link().setNoReply(kQuery);
    struct Case {
        QByteArray payload;
        int line;   // the stored line afterwards
    };
    const Case cases[] = {
        {"{\"num\":42}\n", 42},
        {"{\"line\":7}\n", 42},                              // no "num"
        {"{\"num\":\"12\"}", 42},                            // text
        {"{\"num\":[1]}", 42},
        {"{\"num\":{}}", 42},
        {"{\"num\":2147483648}", 42},                        // out of range
        {"{\"num\":1e300}", 42},
        {"[42]", 42},
        {"num 42", 42},
        {"", 42},
        {"{\"num\":7.9}", 7},                                // cut toward zero
        {"{\"num\":-7.9}", -7},
        {"{\"num\":true}", 1},
        {"{\"num\":false}", 0},
        {"{\"num\":2147483647}", 2147483647},
        {"{\"num\":-2147483648}", -2147483647 - 1},
        {QByteArray("{\"num\":5}\0{\"num\":6}", 20), 5},     // up to the first zero byte
        {"{\"num\":9}", 9},
        {"{\"num\":null}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.toStdString());
        report(c.payload);
        EXPECT_EQ(get_job_running_lines(), c.line);
    }
}

TEST_F(WinRunningLine, NewFacadeStartsWithoutTheOldLine)
{
    connectTo("127.0.23.13");
    sim->link().setNoReply(kQuery);
    report("{\"num\":12}\n");
    ASSERT_EQ(get_job_running_lines(), 12);

    disconnect_robot();
    ASSERT_TRUE(connect_robot(capitest::addr("127.0.23.13")));
    EXPECT_EQ(get_job_running_lines(), 0);
}

// ---- upload names ---------------------------------------------------------------

class WinUploadNames : public wintest::WinSimTest {
protected:
    void SetUp() override
    {
        WinSimTest::SetUp();
        ASSERT_TRUE(tmp.isValid());
        store = tmp.path() + QStringLiteral("/robotJob");
        TcpUpDownFile::setStoreBaseDirectory(tmp.path());
    }
    void TearDown() override
    {
        WinSimTest::TearDown();
        TcpUpDownFile::setStoreBaseDirectory(QString());
    }
    // The controller's port 5000 accepts every upload.
    void acceptUploads()
    {
        sim->files().setReply(TcpUpDownFile::kUploadRequest, TcpUpDownFile::kUploadAnswer,
                              QByteArray("{\"answer\":\"yes\"}\n"));
        sim->files().setReply(TcpUpDownFile::kUploadEnd, TcpUpDownFile::kUploadResult,
                              QByteArray("{\"finish\":true}\n"));
    }
    // The upload requests received once `count` files have been sent.
    std::vector<std::string> requestsAfter(std::size_t count)
    {
        std::vector<std::string> out;
        if (!pumpUntil(wintest::messageLoopTurn, [&] {
                return sim->files().framesWithWord(TcpUpDownFile::kUploadEnd).size() >= count;
            }, kWaitMs))
            return out;
        for (const ovksim::SimFrame& f : sim->files().framesWithWord(TcpUpDownFile::kUploadRequest))
            out.push_back(f.payload.toStdString());
        return out;
    }

    QTemporaryDir tmp;
    QString store;
};

TEST_F(WinUploadNames, UploadJobNamesFilesByFixedFolders)
{
    ASSERT_TRUE(ovktest::writeFile(store + "/R1/A.JBR", "a\n"));
    ASSERT_TRUE(ovktest::writeFile(store + "/R2/WELD.JBR", "weld\n"));
    connectTo("127.0.23.15");
    acceptUploads();
    upload_job();
    // Not the controller's reported job folder (the Linux rule, which would
    // send the bare file name while none was reported).
    EXPECT_EQ(requestsAfter(2), (std::vector<std::string>{"{\"name\":\"job/R1/A.JBR\",\"size\":2}\n",
                                                          "{\"name\":\"job/R2/WELD.JBR\",\"size\":5}\n"}));
}

TEST_F(WinUploadNames, PrefixIsComparedCaseSensitively)
{
    // A Qt host's own upload list through the facade: the lower-case prefix
    // is no robot prefix, so its request has no "name".
    ASSERT_TRUE(ovktest::writeFile(store + "/r1/A.JBR", "lower\n"));
    ASSERT_TRUE(ovktest::writeFile(store + "/R1/A.JBR", "upper!\n"));
    ASSERT_TRUE(ovktest::writeFile(store + "/R4/LONG_NAME.JBPG", "x\n"));
    connectTo("127.0.23.16");
    acceptUploads();
    Robot::getInstance()->setUpLoadJobFileName(QStringList{"r1A.JBR", "R1A.JBR", "R4LONG_NAME.JBPG"});
    EXPECT_EQ(requestsAfter(3), (std::vector<std::string>{"{\"size\":6}\n",
                                                          "{\"name\":\"job/R1/A.JBR\",\"size\":7}\n",
                                                          "{\"name\":\"job/R4/LONG_NAME.JBPG\",\"size\":2}\n"}));
}

} // namespace
