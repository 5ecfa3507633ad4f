// Connecting, disconnecting, the connection state and the controller's
// messages, through the exported C functions only, against the simulator.
// The process has no Qt application object of its own: connect_robot makes
// one, as it must for a plain C host.
#include "capitestutil.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using capitest::addr;
using capitest::eventually;
using ovksim::ControllerSimulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kIdentityQuery = 0x5052;
constexpr uint16_t kDisconnectNotice = 0x7277;
// Bound of the waits for something that normally takes milliseconds.
constexpr int kBoundMs = 30000;

long long msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class CapiConnection : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Leaves no connected facade behind for the next case when the
        // cases share one process.
        disconnect_robot();
        setErrorHandle(nullptr);
    }
};

TEST_F(CapiConnection, ConnectSendsIdentityQueryAndRefusesASecondConnect)
{
    ControllerSimulator sim("127.0.0.70");
    ASSERT_TRUE(sim.start());

    EXPECT_FALSE(connection_status()) << "no facade yet";
    ASSERT_TRUE(connect_robot(addr("127.0.0.70")));
    EXPECT_TRUE(connection_status());
    EXPECT_TRUE(sim.link().waitForFrame(kIdentityQuery, kBoundMs));
    EXPECT_TRUE(sim.link().framesWithWord(kIdentityQuery).front().payload.isEmpty());

    // Already connected: false at once, nothing sent, the connection stays.
    sim.link().clearFrames();
    const auto t0 = Clock::now();
    EXPECT_FALSE(connect_robot(addr("127.0.0.70")));
    // A connect that waited for a connection would take its five one-second
    // waits, at least five seconds.
    EXPECT_LT(msSince(t0), 5000) << "the refusal must not wait for a connection";
    EXPECT_TRUE(connection_status());
    EXPECT_EQ(sim.link().acceptedCount(), 1);
    EXPECT_TRUE(sim.link().isConnected());
    EXPECT_TRUE(sim.link().framesWithWord(kIdentityQuery).empty());
}

TEST_F(CapiConnection, RefusedAddressFailsAfterTheWaitsAndStopsTheLink)
{
    // Nothing listens at the address while connect_robot tries.
    const auto t0 = Clock::now();
    EXPECT_FALSE(connect_robot(addr("127.0.0.71")));
    EXPECT_GE(msSince(t0), 4500) << "five waits of one second";
    EXPECT_FALSE(connection_status());

    // The link is stopped: a controller that appears now is never called.
    ControllerSimulator late("127.0.0.71");
    ASSERT_TRUE(late.start());
    EXPECT_FALSE(late.link().waitForConnection(4000));
    EXPECT_FALSE(connection_status());

    // A second connect makes a new facade and reaches it.
    EXPECT_TRUE(connect_robot(addr("127.0.0.71")));
    EXPECT_EQ(late.link().acceptedCount(), 1);
}

TEST_F(CapiConnection, NullAddressFailsLikeAnEmptyOne)
{
    EXPECT_FALSE(connect_robot(nullptr));
    EXPECT_FALSE(connection_status());
}

TEST_F(CapiConnection, ConnectAfterDisconnectUsesTheNewAddress)
{
    ControllerSimulator first("127.0.0.72");
    ControllerSimulator second("127.0.0.73");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());

    ASSERT_TRUE(connect_robot(addr("127.0.0.72")));
    disconnect_robot();
    EXPECT_FALSE(connection_status());
    ASSERT_TRUE(first.link().waitForDisconnection(kBoundMs));

    ASSERT_TRUE(connect_robot(addr("127.0.0.73")));
    EXPECT_TRUE(connection_status());
    EXPECT_EQ(second.link().acceptedCount(), 1);
    EXPECT_TRUE(second.link().waitForFrame(kIdentityQuery, kBoundMs));
    EXPECT_EQ(first.link().acceptedCount(), 1) << "the old address is not called again";
}

TEST_F(CapiConnection, DisconnectSendsTheNoticeOnceOverTwoCalls)
{
    ControllerSimulator sim("127.0.0.74");
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(connect_robot(addr("127.0.0.74")));

    disconnect_robot();
    EXPECT_FALSE(connection_status()) << "cleared at once";
    disconnect_robot();
    EXPECT_FALSE(connection_status());

    ASSERT_TRUE(sim.link().waitForFrame(kDisconnectNotice, kBoundMs));
    ASSERT_TRUE(sim.link().waitForDisconnection(kBoundMs));
    const auto notices = sim.link().framesWithWord(kDisconnectNotice);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.front().payload.isEmpty());
    // No reconnection after a manual stop.
    EXPECT_FALSE(sim.link().waitForConnection(2500));
}

// ---- messages ----------------------------------------------------------------

std::vector<std::string> received;
std::thread::id callbackThread;
void collect(const char* text)
{
    received.emplace_back(text ? text : "<null>");
    callbackThread = std::this_thread::get_id();
}

TEST_F(CapiConnection, MessagesReachTheCallbackAndShowLog)
{
    ControllerSimulator sim("127.0.0.75");
    ASSERT_TRUE(sim.start());
    received.clear();
    setErrorHandle(&collect);
    ASSERT_TRUE(connect_robot(addr("127.0.0.75")));
    EXPECT_EQ(show_log(), "") << "no message yet";

    struct Case {
        uint16_t word;
        const char* payload;
        std::string bare;
        std::string withPrefix;
    };
    const Case cases[] = {
        {0x2B03, "{\"data\":\"伺服报警 7\",\"type\":1}\n", "伺服报警 7", "错误： 伺服报警 7"},
        {0x2B04, "{\"data\":\"warn w\"}\n", "warn w", "警告： warn w"},
        {0x2B05, "{\"data\":\"info i\"}\n", "info i", "消息： info i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bare);
        const std::size_t before = received.size();
        ASSERT_TRUE(sim.link().push(c.word, QByteArray(c.payload)));
        // A host without an event loop: the report is delivered when it
        // next calls into the library.
        EXPECT_TRUE(eventually([&] { return show_log() == c.bare; }, kBoundMs));
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received.back(), c.withPrefix);
        EXPECT_EQ(callbackThread, std::this_thread::get_id()) << "callback on the host thread";
    }

    // Without a callback the text is still kept, and nothing is called.
    setErrorHandle(nullptr);
    const std::size_t before = received.size();
    ASSERT_TRUE(sim.link().push(0x2B03, QByteArray("{\"data\":\"quiet\"}\n")));
    EXPECT_TRUE(eventually([] { return show_log() == "quiet"; }, kBoundMs));
    EXPECT_EQ(received.size(), before);
}

// ---- repeated cycles -----------------------------------------------------------

TEST_F(CapiConnection, TwentyCyclesKeepThreadsAndMemoryFlat)
{
    ControllerSimulator sim("127.0.0.76");
    ASSERT_TRUE(sim.start());

    auto cycle = [&] {
        ASSERT_TRUE(connect_robot(addr("127.0.0.76")));
        disconnect_robot();
        ASSERT_TRUE(sim.link().waitForDisconnection(kBoundMs));
    };
    // Warm-up: the application object, Qt's own threads and caches.
    for (int i = 0; i < 3; ++i)
        cycle();
    const int threads = capitest::threadCount();
    const long long heap = capitest::heapInUse();

    for (int i = 0; i < 17; ++i)
        cycle();
    const long long heapAfter = capitest::heapInUse();
    // Qt's threads are detached: one that has just ended may still be leaving
    // the process at either count. Leaked threads would keep it up.
    EXPECT_TRUE(eventually([&] { return capitest::threadCount() <= threads; }, kBoundMs))
        << capitest::threadCount() << " threads, " << threads << " before the cycles";
    // A facade kept per cycle, with its link, would add far more than this
    // over seventeen cycles.
    EXPECT_LT(heapAfter - heap, 128 * 1024) << "heap grew from " << heap << " to " << heapAfter;
    EXPECT_EQ(sim.link().acceptedCount(), 20);
}

} // namespace
