// Hosts as they are written in the field, through the exported C functions
// against the simulator: a message callback that reconnects, several threads
// asking blocking queries at once, and a host whose first thread ended
// before another thread connected. Loopback addresses 127.0.21.1,
// 127.0.21.3, 127.0.27.10 and 127.0.27.13.
#include "capitestutil.h"
#include "morerobot.h"
#include "robot.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using capitest::addr;
using capitest::eventually;
using capitest::msBetween;
using ovksim::ControllerSimulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTimeoutMs = 30000;

// ---- a callback that reconnects -------------------------------------------------

const char* reconnectAddress = "127.0.21.1";
std::atomic<int> reconnectCalls{0};
std::atomic<bool> reconnected{false};

// A host that starts over whenever the controller reports an error.
void reconnectOnError(const char*)
{
    ++reconnectCalls;
    disconnect_robot();
    reconnected = connect_robot(addr(reconnectAddress));
}

TEST(CapiHost, CallbackThatReconnectsDoesNotFreeTheFacadeBelowIt)
{
    ControllerSimulator sim(reconnectAddress);
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    ASSERT_TRUE(connect_robot(addr(reconnectAddress)));
    Robot* const first = gRobot;
    setErrorHandle(&reconnectOnError);

    // A servo error of the selected robot: after the callback the handler
    // still stores the text and signals the servo error on its own facade,
    // which the callback has just replaced.
    ASSERT_TRUE(sim.link().push(0x2B03, QByteArray("{\"data\":\"机器人1 伺服报警\",\"type\":24592}\n")));
    ASSERT_TRUE(eventually([] { connection_status(); return reconnectCalls.load() >= 1; }, kTimeoutMs));
    setErrorHandle(nullptr);

    EXPECT_EQ(reconnectCalls.load(), 1);
    EXPECT_TRUE(reconnected.load());
    EXPECT_NE(gRobot, first);
    EXPECT_TRUE(connection_status());
    EXPECT_EQ(sim.link().acceptedCount(), 2);
    // The new facade works: a query is answered.
    sim.link().setReply(0x2602, 0x2603, QByteArray("{\"speed\":42}\n"));
    EXPECT_EQ(get_jogging_speed(), 42);
    disconnect_robot();
}

// ---- a query from the callback -------------------------------------------------

std::atomic<int> speedSeenInCallback{-1};
void askSpeed(const char*)
{
    speedSeenInCallback = get_jogging_speed();
}

// The callback runs inside a C call of the host thread and asks a blocking
// query of its own: it gets its answer, and the outer call goes on.
TEST(CapiHost, AQueryFromTheCallbackGetsItsAnswer)
{
    ControllerSimulator sim("127.0.27.13");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    ASSERT_TRUE(connect_robot(addr("127.0.27.13")));
    sim.link().setReply(0x2602, 0x2603, QByteArray("{\"speed\":33}\n"));
    setErrorHandle(&askSpeed);
    ASSERT_TRUE(sim.link().push(0x2B05, QByteArray("{\"data\":\"hello\"}\n")));
    EXPECT_TRUE(eventually([] { connection_status(); return speedSeenInCallback.load() != -1; }, kTimeoutMs));
    setErrorHandle(nullptr);
    EXPECT_EQ(speedSeenInCallback.load(), 33);
    EXPECT_EQ(show_log(), "hello");
    sim.link().setReply(0x2602, 0x2603, QByteArray("{\"speed\":34}\n"));
    EXPECT_EQ(get_jogging_speed(), 34);
    disconnect_robot();
}

// ---- several querying threads --------------------------------------------------

// Thread B asks for the run state, which the controller never answers; thread
// A, once B's request is out, asks for the jog speed, answered at once. A's
// reply must not end B's wait (B would copy a run state stored before), and
// A gets its own answer while B still waits: queries wait side by side.
TEST(CapiHost, AReplyEndsOnlyTheWaitOfItsOwnQuery)
{
    ControllerSimulator sim("127.0.27.10");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    ASSERT_TRUE(connect_robot(addr("127.0.27.10")));
    sim.link().setReply(0x2602, 0x2603, QByteArray("{\"speed\":7}\n"));
    sim.link().setNoReply(0x3D02);

    Clock::time_point bAsked, bDone, aDone;
    int speed = 0;
    std::thread b([&] {
        bAsked = Clock::now();
        get_robot_running_state();
        bDone = Clock::now();
    });
    std::thread a([&] {
        if (!sim.link().waitForFrame(0x3D02, kTimeoutMs))
            ADD_FAILURE() << "no run-state query";
        speed = get_jogging_speed();
        aDone = Clock::now();
    });
    a.join();
    b.join();
    EXPECT_EQ(speed, 7);
    EXPECT_GE(msBetween(bAsked, bDone), Robot::kSyncWaitTimeoutMs - 100) << "B's wait ended on A's reply";
    EXPECT_LT(aDone, bDone) << "A waited for B's query to end";
    disconnect_robot();
}

// ---- a later host thread --------------------------------------------------------

std::mutex messagesMutex;
std::vector<std::string> messages;
void collect(const char* text)
{
    std::lock_guard<std::mutex> lock(messagesMutex);
    messages.emplace_back(text ? text : "<null>");
}
std::size_t messageCount()
{
    std::lock_guard<std::mutex> lock(messagesMutex);
    return messages.size();
}

TEST(CapiHost, ALaterThreadThatConnectsIsTheHostThread)
{
    ControllerSimulator sim("127.0.21.3");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;

    // The first host thread connects, disconnects and ends.
    std::thread first([&] {
        ASSERT_TRUE(connect_robot(addr("127.0.21.3")));
        disconnect_robot();
    });
    first.join();
    ASSERT_TRUE(sim.link().waitForDisconnection(kTimeoutMs));

    // A second thread takes over: its calls deliver the callback and run
    // the jog timer.
    std::thread second([&] {
        setErrorHandle(&collect);
        ASSERT_TRUE(connect_robot(addr("127.0.21.3")));
        ASSERT_TRUE(sim.link().push(0x2B05, QByteArray("{\"data\":\"hello\"}\n")));
        EXPECT_TRUE(eventually([] { connection_status(); return messageCount() == 1; }, kTimeoutMs));

        ASSERT_TRUE(sim.link().push(0x2003, QByteArray("{\"mode\":0,\"robot\":1,\"status\":3}\n")));
        ASSERT_TRUE(eventually([] { return get_servo_state() == 3; }, kTimeoutMs));
        start_jogging(2, true);
        EXPECT_TRUE(eventually([&] { get_servo_state(); return sim.link().framesWithWord(0x2901).size() >= 3; },
                               kTimeoutMs));
        stop_jogging(2);
        EXPECT_TRUE(sim.link().waitForFrame(0x2902, kTimeoutMs));
        setErrorHandle(nullptr);
        disconnect_robot();
    });
    second.join();

    std::lock_guard<std::mutex> lock(messagesMutex);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), "消息： hello");
}

} // namespace
