// Hosts as they are written in the field, through the exported C functions
// against the simulator: a message callback that reconnects, several threads
// asking blocking queries at once, a host whose first thread ended before
// another thread connected, and a Qt host that made the facade itself.
// Loopback addresses 127.0.21.1, 127.0.21.3, 127.0.27.10, 127.0.27.13,
// 127.0.56.2, 127.0.56.3, 127.0.56.6, 127.0.61.1, 127.0.61.2, 127.0.63.3
// and 127.0.63.4.
#include "capitestutil.h"
#include "morerobot.h"
#include "robot.h"
#include "tcpconnectmodule.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QString>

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
    // which the callback has just replaced. (The simulator takes the
    // connection in on its own thread, under load after connect_robot has
    // returned.)
    ASSERT_TRUE(sim.link().waitForConnection(kTimeoutMs));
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

// ---- a Qt host that made the facade itself --------------------------------------

// A Qt host's application object and two controllers, A and B.
struct TwoControllers {
    TwoControllers(const char* addressA, const char* addressB) : a(addressA), b(addressB) {}
    bool start()
    {
        MoreRobot::g_CurRobot = 1;
        return a.start() && b.start();
    }
    // The host's own facade for A, started and then stopped by hand, as a
    // Qt host leaves it before it calls connect_robot(A).
    Robot* hostFacadeStoppedAtA()
    {
        Robot* const host = Robot::getInstanceIP(QString::fromStdString(a.address()));
        host->startTcpThread();
        EXPECT_TRUE(eventually([&] { return host->getIsConnected(); }, kTimeoutMs));
        host->getSharePoint()->DisconnectToC();
        EXPECT_TRUE(a.link().waitForDisconnection(kTimeoutMs));
        return host;
    }
    capitest::HostApplication app;
    ControllerSimulator a;
    ControllerSimulator b;
};

// A Qt host made the process's facade for controller A itself; then it calls
// connect_robot for controller B. Before, connect_robot took the host's
// facade as its own: it returned true attached to A (or started the host's
// facade towards A), B never saw a connection, and every later C call went
// to A. Now, while that facade is connected or connecting, the call returns
// false at once and sends nothing; while it is stopped, or was never
// started, the call connects to B. A hears nothing of it either way.
TEST(CapiHost, ConnectRobotNeverReportsSuccessAttachedToAnotherController)
{
    const char* const kA = "127.0.56.2";
    const char* const kB = "127.0.56.3";
    const char* const kSilent = "127.0.56.6";  // nothing listens there
    constexpr uint16_t kIdentityQuery = 0x5052;
    constexpr uint16_t kMarker = 0x7F7F;
    TwoControllers both(kA, kB);
    ASSERT_TRUE(both.start());
    ControllerSimulator& a = both.a;
    ControllerSimulator& b = both.b;

    enum class HostLink { Connected, Connecting, StoppedByHand, NeverStarted };
    const struct {
        const char* what;
        HostLink link;
        bool connects;
    } rows[] = {
        {"host's facade connected to A", HostLink::Connected, false},
        {"host's facade connecting", HostLink::Connecting, false},
        {"host's facade at A stopped by hand", HostLink::StoppedByHand, true},
        {"host's facade for A never started", HostLink::NeverStarted, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Robot* const host = Robot::getInstanceIP(QString::fromLatin1(row.link == HostLink::Connecting ? kSilent : kA));
        if (row.link != HostLink::NeverStarted)
            host->startTcpThread();
        if (row.link == HostLink::Connected || row.link == HostLink::StoppedByHand) {
            ASSERT_TRUE(eventually([&] { return host->getIsConnected(); }, kTimeoutMs));
            // Counted once the simulator has taken the connection in.
            ASSERT_TRUE(a.link().waitForConnection(kTimeoutMs));
        }
        if (row.link == HostLink::StoppedByHand) {
            host->getSharePoint()->DisconnectToC();
            ASSERT_TRUE(a.link().waitForDisconnection(kTimeoutMs));
        }
        const int acceptedA = a.link().acceptedCount();
        const int acceptedB = b.link().acceptedCount();
        a.link().clearFrames();
        b.link().clearFrames();

        const Clock::time_point t0 = Clock::now();
        EXPECT_EQ(connect_robot(addr(kB)), row.connects);
        EXPECT_NE(gRobot, host);
        if (row.connects) {
            ASSERT_NE(gRobot, nullptr);
            EXPECT_EQ(gRobot->getIp(), QString::fromLatin1(kB));
            EXPECT_TRUE(connection_status());
            EXPECT_TRUE(b.link().waitForFrame(kIdentityQuery, kTimeoutMs));
            EXPECT_EQ(b.link().acceptedCount(), acceptedB + 1);
        } else {
            // A connect that waited for a connection takes its five
            // one-second waits.
            EXPECT_LT(msBetween(t0, Clock::now()), 5000) << "the refusal waited";
            EXPECT_EQ(b.link().acceptedCount(), acceptedB);
            EXPECT_FALSE(host->get_handDisConnect()) << "the host's link was stopped";
        }
        if (row.link == HostLink::Connected) {
            // Anything the call sent to A arrives before the host's marker.
            EXPECT_TRUE(host->getIsConnected());
            host->sendCommandData(kMarker, QByteArray());
            EXPECT_TRUE(a.link().waitForFrame(kMarker, kTimeoutMs));
        }
        EXPECT_EQ(a.link().acceptedCount(), acceptedA);
        EXPECT_TRUE(a.link().framesWithWord(kIdentityQuery).empty());

        disconnect_robot();
        if (gRobot != host) {
            host->robot_DisconnectToC();
            delete host;
        }
        if (row.link == HostLink::Connected) {
            ASSERT_TRUE(a.link().waitForDisconnection(kTimeoutMs));
        }
    }
}

// A Qt host made the facade for A and stopped it; connect_robot(A) takes it
// on. When a later connect_robot replaces it, the facade is still the
// host's: the library lets it go and never frees it (the host would hold a
// freed object). The host frees it itself, also after the library has let
// go of it.
TEST(CapiHost, AHostsOwnFacadeTakenOnIsNeverFreedByTheLibrary)
{
    const char* const kA = "127.0.61.1";
    const char* const kB = "127.0.61.2";
    TwoControllers both(kA, kB);
    ASSERT_TRUE(both.start());

    Robot* const host = both.hostFacadeStoppedAtA();
    bool destroyed = false;
    QObject::connect(host, &QObject::destroyed, [&destroyed] { destroyed = true; });

    ASSERT_TRUE(connect_robot(addr(kA)));
    ASSERT_EQ(gRobot, host) << "the stopped facade for the same controller is taken on";
    disconnect_robot();
    ASSERT_TRUE(connect_robot(addr(kB)));
    ASSERT_NE(gRobot, host);
    // Every way the library frees a replaced facade has had its turn: at
    // the outermost C call, and in the deferred deletion of this thread.
    EXPECT_TRUE(connection_status());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(connection_status());
    EXPECT_FALSE(destroyed) << "the library freed the host's facade";
    EXPECT_EQ(host->getIp(), QString::fromLatin1(kA));

    disconnect_robot();
    delete host;
    EXPECT_TRUE(destroyed);
    // The library's own bookkeeping is not upset by the host's delete.
    ASSERT_TRUE(connect_robot(addr(kB)));
    disconnect_robot();
}

// A Qt host made the facade for A, started it and stopped it by hand;
// connect_robot(A) takes it on. Blocking queries from the host thread then
// get their answers, as on a facade the library made: the link reads the
// replies on its own thread. Before, the take-on connected on the calling
// thread, whose socket was read only while that thread ran its events,
// which it never does inside a blocking query: every query ran into its
// bound and returned the value stored before (mode 0 where A answers 2).
TEST(CapiHost, AHostsFacadeTakenOnAnswersBlockingQueries)
{
    const char* const kA = "127.0.63.3";
    const char* const kB = "127.0.63.4";
    TwoControllers both(kA, kB);
    ASSERT_TRUE(both.start());
    both.a.link().setReply(0x2102, 0x2103, QByteArray("{\"mode\":2}\n"));
    both.a.link().setReply(0x2602, 0x2603, QByteArray("{\"speed\":42}\n"));
    Robot* const host = both.hostFacadeStoppedAtA();

    ASSERT_TRUE(connect_robot(addr(kA)));
    ASSERT_EQ(gRobot, host);
    capitest::TimedOutWaits timedOut;
    EXPECT_EQ(get_current_mode(), 2);
    EXPECT_EQ(get_jogging_speed(), 42);
    EXPECT_EQ(get_current_mode(), 2);
    EXPECT_EQ(timedOut.count(), 0) << "a query ran into its bound";

    // The facade goes back to the host, which frees it.
    disconnect_robot();
    ASSERT_TRUE(connect_robot(addr(kB)));
    disconnect_robot();
    delete host;
}

} // namespace
