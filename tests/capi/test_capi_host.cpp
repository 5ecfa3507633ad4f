// Hosts as they are written in the field, through the exported C functions
// against the simulator: a message callback that reconnects, several threads
// waiting on blocking queries at once, and a host whose first thread ended
// before another thread connected. Loopback addresses 127.0.21.1 to
// 127.0.21.3.
#include "capitestutil.h"
#include "morerobot.h"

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

constexpr int kTimeoutMs = 10000;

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

// ---- several waiting threads ----------------------------------------------------

// Each round: thread B asks for the run state (never answered) and thread A,
// once B's request is out, for the jog speed (answered after kFastMs). That
// one reply ends both waits. Each thread then asks at once for motor data;
// only A's speed query (0x2A04) is answered, after kSlowMs, and that reply
// ends both again. So whichever thread takes the rendezvous first after the
// fast reply starts its next wait before the other one has returned: a wait
// must still end on the wake-up that came after its own start.
TEST(CapiHost, EveryWaitingThreadEndsOnTheWakeUpAfterItsOwnRequest)
{
    constexpr int kFastMs = 100;
    constexpr int kSlowMs = 2000;
    // Room for a loaded machine, still far below the slow reply and the
    // bound of a wait.
    constexpr int kMarginMs = 900;
    constexpr int kRounds = 8;

    ControllerSimulator sim("127.0.21.2");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    ASSERT_TRUE(connect_robot(addr("127.0.21.2")));
    ASSERT_TRUE(sim.link().waitForFrame(0x5052, kTimeoutMs));
    sim.link().setReply(0x2602, 0x2603, QByteArray("{\"speed\":7}\n"), kFastMs);
    sim.link().setNoReply(0x3D02);
    sim.link().setReply(0x2A04, 0x2A05, QByteArray("{\"robot\":1,\"vel\":[1,2,3,4,5,6,7]}\n"), kSlowMs);
    sim.link().setNoReply(0x2A0A);

    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        Clock::time_point fastSent, aFirst, bFirst, aSlowSent, aSecond, bSecond;
        std::thread b([&] {
            get_robot_running_state();
            bFirst = Clock::now();
            std::array<double, 7> load{};
            std::array<double, 5> loadSync{};
            get_motor_overload(load.data(), loadSync.data());
            bSecond = Clock::now();
        });
        std::thread a([&] {
            // B's request is out, so B took the rendezvous before it.
            if (!sim.link().waitForFrame(0x3D02, kTimeoutMs, static_cast<std::size_t>(round)))
                ADD_FAILURE() << "no run-state query";
            fastSent = Clock::now();
            get_jogging_speed();
            aFirst = Clock::now();
            std::array<double, 7> vel{}, maxVel{};
            std::array<double, 5> velSync{}, maxVelSync{};
            aSlowSent = Clock::now();
            get_motor_vel(vel.data(), maxVel.data(), velSync.data(), maxVelSync.data());
            aSecond = Clock::now();
        });
        a.join();
        b.join();
        EXPECT_LT(msBetween(fastSent, aFirst), kFastMs + kMarginMs) << "A's own reply ended its wait";
        EXPECT_LT(msBetween(fastSent, bFirst), kFastMs + kMarginMs) << "A's reply ended B's wait";
        EXPECT_LT(msBetween(aSlowSent, aSecond), kSlowMs + kMarginMs);
        EXPECT_LT(msBetween(aSlowSent, bSecond), kSlowMs + kMarginMs);
    }
    EXPECT_EQ(sim.link().framesWithWord(0x2602).size(), static_cast<std::size_t>(kRounds));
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
