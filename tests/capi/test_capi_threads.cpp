// Hosts with several threads, through the exported C functions against the
// simulator: a facade replaced from another thread than its own, reconnects
// while another thread always waits in a blocking query, connects at the
// same moment, a reconnect from the callback inside connect_robot's own
// wait, many threads querying while one reconnects, a power-off from another
// thread during a jog, waits ended by a disconnect, repeated replies
// arriving while the values are copied out, and a jog driven from another
// thread. Loopback addresses 127.0.27.1 to 127.0.27.8 and 127.0.27.14; every
// case runs in a process of its own under CTest.
#include "capitestutil.h"
#include "morerobot.h"
#include "robot.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using capitest::addr;
using capitest::eventually;
using capitest::msBetween;
using capitest::json;
using capitest::parse;
using ovksim::ControllerSimulator;
using ovksim::SimFrame;
using ovksim::SimReply;
using Clock = std::chrono::steady_clock;

namespace {

// Bound of every wait for a condition: things that take milliseconds, on a
// loaded machine under a sanitizer.
constexpr int kBoundMs = 60000;

// Waits (without calling into the library) until `flag` reaches `value`.
bool awaitStep(const std::atomic<int>& flag, int value)
{
    const auto end = Clock::now() + std::chrono::milliseconds(kBoundMs);
    while (flag.load() < value) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The controller reports the servo of robot 1 as running (teach mode is the
// facade's start value).
void reportServoRunning(ControllerSimulator& sim)
{
    ASSERT_TRUE(sim.link().push(0x2003, "{\"mode\":0,\"robot\":1,\"status\":3}\n"));
    ASSERT_TRUE(eventually([] { return get_servo_state() == 3; }, kBoundMs));
}

// Position of a frame with `word` (and, when given, `payload`) in the
// simulator's record; -1 when there is none.
int indexOf(const std::vector<SimFrame>& frames, uint16_t word, const QByteArray& payload = QByteArray())
{
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].word == word && (payload.isNull() || frames[i].payload == payload))
            return static_cast<int>(i);
    return -1;
}

} // namespace

// Thread A connects and jogs; thread B disconnects and connects (the calls
// never overlap). A's facade is freed on A, never under A's running jog
// timer by B, and A's next wait (the library's own delay, which runs A's
// timers) finds nothing freed.
TEST(CapiThreads, AFacadeReplacedFromAnotherThreadIsFreedOnItsOwnThread)
{
    ControllerSimulator sim("127.0.27.1");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;

    std::atomic<int> step{0};
    std::atomic<bool> firstFreed{false};
    std::atomic<std::thread::id> freedOn{};
    std::atomic<std::thread::id> threadA{};

    std::thread a([&] {
        threadA = std::this_thread::get_id();
        if (!connect_robot(addr("127.0.27.1"))) {
            ADD_FAILURE() << "A could not connect";
            step = 1;
            return;
        }
        QObject::connect(gRobot, &QObject::destroyed, [&] {
            freedOn = std::this_thread::get_id();
            firstFreed = true;
        });
        reportServoRunning(sim);
        start_jogging(1, true);
        EXPECT_TRUE(eventually([&] { get_servo_state(); return sim.link().framesWithWord(0x2901).size() >= 2; },
                               kBoundMs));
        step = 1;
        // A stays out of the library while B reconnects.
        if (!awaitStep(step, 2))
            return;
        // A's next wait runs A's timers; the jog timer of the replaced
        // facade is among them.
        Delayms(1000);
        EXPECT_TRUE(eventually([&] { connection_status(); return firstFreed.load(); }, kBoundMs));
        EXPECT_TRUE(connection_status());
        step = 3;
    });
    std::thread b([&] {
        if (!awaitStep(step, 1))
            return;
        disconnect_robot();
        EXPECT_TRUE(connect_robot(addr("127.0.27.1")));
        step = 2;
        // The main thread stays out of the library: Qt would adopt it.
        if (awaitStep(step, 3))
            disconnect_robot();
    });
    b.join();
    a.join();

    EXPECT_TRUE(firstFreed.load());
    EXPECT_EQ(freedOn.load(), threadA.load()) << "freed on the thread it belongs to";
    // Nothing of the first facade's jog reaches the controller after its
    // disconnect.
    const std::vector<SimFrame> frames = sim.link().frames();
    const int notice = indexOf(frames, 0x7277);
    ASSERT_GE(notice, 0);
    for (std::size_t i = static_cast<std::size_t>(notice); i < frames.size(); ++i)
        EXPECT_NE(frames[i].word, 0x2901) << i;
    EXPECT_EQ(sim.link().acceptedCount(), 2);
}

// Some thread is always inside a blocking query while the main thread
// reconnects a hundred times: each replaced facade is freed with its link
// thread and socket, not kept until no call runs anywhere (which never
// comes: two workers take turns, one always inside a call).
TEST(CapiThreads, HundredReconnectsWhileAnotherThreadIsAlwaysInABlockingCall)
{
    constexpr int kWarmUp = 3;
    constexpr int kReconnects = 100;
    ControllerSimulator sim("127.0.27.2");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    // The run-state query is never answered: the worker waits in every call.
    sim.link().setNoReply(0x3D02);
    ASSERT_TRUE(connect_robot(addr("127.0.27.2")));

    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    auto work = [&] {
        while (!stop.load()) {
            const auto t0 = Clock::now();
            get_robot_running_state();
            ++calls;
            // While a reconnect is under way nothing can be waited for.
            if (Clock::now() - t0 < std::chrono::milliseconds(1))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::thread worker(work);
    // The second one starts half a wait later, so that their calls overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(Robot::kSyncWaitTimeoutMs / 2));
    std::thread second(work);
    auto reconnect = [&] {
        disconnect_robot();
        ASSERT_TRUE(connect_robot(addr("127.0.27.2")));
    };
    for (int i = 0; i < kWarmUp; ++i)
        reconnect();
    const int threads = capitest::threadCount();
    const int fds = capitest::fdCount();
    const long long heap = capitest::heapInUse();

    for (int i = 0; i < kReconnects; ++i) {
        SCOPED_TRACE(i);
        reconnect();
    }
    // Looked at while the worker still waits in its queries: what the
    // replaced facades held must not wait for a moment when no call runs.
    const auto settled = [&] {
        connection_status();
        return capitest::threadCount() <= threads + 3 && capitest::fdCount() <= fds + 3;
    };
    EXPECT_TRUE(eventually(settled, kBoundMs))
        << capitest::threadCount() << " threads (" << threads << " before), " << capitest::fdCount() << " fds ("
        << fds << " before)";
    // A facade kept per reconnect, with its link, would add far more.
    const long long grown = capitest::heapInUse() - heap;
    EXPECT_LT(grown, 1024 * 1024) << "heap grew by " << grown << " bytes";
    stop = true;
    worker.join();
    second.join();
    EXPECT_GT(calls.load(), 10) << "the workers kept querying";
    EXPECT_EQ(sim.link().acceptedCount(), 1 + kWarmUp + kReconnects);
    disconnect_robot();
}

// Two threads call connect_robot at the same moment: one connects, the other
// is refused as while connected; no second facade, link or application
// object is made.
TEST(CapiThreads, TwoThreadsConnectingAtOnceMakeOneFacade)
{
    constexpr int kRounds = 5;
    ControllerSimulator sim("127.0.27.3");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    const int threads = capitest::threadCount();

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ready{0};
        std::array<bool, 2> result{};
        std::vector<std::thread> callers;
        for (int i = 0; i < 2; ++i) {
            callers.emplace_back([&, i] {
                ++ready;
                while (ready.load() < 2) {
                }
                result[static_cast<std::size_t>(i)] = connect_robot(addr("127.0.27.3"));
            });
        }
        for (std::thread& t : callers)
            t.join();
        EXPECT_NE(result[0], result[1]) << "exactly one connects";
        EXPECT_EQ(sim.link().acceptedCount(), round + 1);
        // The main thread stays out of the library (Qt would adopt it,
        // after the application object was made on another thread).
        std::thread([] {
            EXPECT_TRUE(connection_status());
            disconnect_robot();
        }).join();
        ASSERT_TRUE(sim.link().waitForDisconnection(kBoundMs));
    }
    // The last facade (stopped, kept until the next connect) has its link
    // thread; nothing else is left.
    EXPECT_TRUE(eventually([&] { return capitest::threadCount() <= threads + 1; }, kBoundMs))
        << capitest::threadCount() << " threads, " << threads << " before";
}

// The controller reports an error right after accepting; the callback
// reconnects inside connect_robot's own wait. The inner call starts the new
// connection and returns without waiting for it; the outer call waits for
// it, reports it, and leaves it the current facade.
TEST(CapiThreads, AReconnectInsideConnectsOwnWait)
{
    ControllerSimulator sim("127.0.27.4");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;

    static std::atomic<int> callbacks{0};
    static std::atomic<bool> inner{false};
    callbacks = 0;
    setErrorHandle([](const char*) {
        if (callbacks++ > 0)
            return;
        disconnect_robot();
        inner = connect_robot(addr("127.0.27.4"));
    });
    std::thread controller([&] {
        if (sim.link().waitForConnection(kBoundMs))
            sim.link().push(0x2B03, "{\"data\":\"servo alarm\",\"type\":1}\n");
    });
    const auto t0 = Clock::now();
    const bool outer = connect_robot(addr("127.0.27.4"));
    const long long took = msBetween(t0, Clock::now());
    controller.join();
    setErrorHandle(nullptr);

    ASSERT_EQ(callbacks.load(), 1);
    EXPECT_FALSE(inner.load()) << "the inner call does not wait for its connection";
    EXPECT_TRUE(outer) << "took " << took << " ms";
    EXPECT_TRUE(connection_status());
    EXPECT_EQ(Robot::currentInstance(), gRobot) << "the live facade stays the current instance";
    EXPECT_EQ(sim.link().acceptedCount(), 2);
    EXPECT_TRUE(sim.link().isConnected());

    // Later calls work as after any connect.
    EXPECT_FALSE(connect_robot(addr("127.0.27.4"))) << "connected already";
    disconnect_robot();
    EXPECT_TRUE(connect_robot(addr("127.0.27.4")));
    EXPECT_EQ(sim.link().acceptedCount(), 3);
    disconnect_robot();
}

// Eight threads query for 30 s while a ninth reconnects every second. The
// controller tags each reply: a position reply carries the frame asked for
// (each thread asks in its own frame) and a count, a variable reply its
// variable's name (each thread has its own) and a count. Every answer of a
// query that no reconnect overlapped is the thread's own and newer than its
// previous one.
TEST(CapiThreads, EveryThreadGetsItsOwnAnswerWhileAnotherReconnects)
{
    constexpr int kPositionThreads = 4;  // frames 0..3
    constexpr int kVariableThreads = 4;  // GD001..GD004
    constexpr auto kRunFor = std::chrono::seconds(30);
    // Used by the reply rules on the simulator thread only; they outlive it.
    std::map<int, int> positionCount;
    std::map<QString, int> variableCount;
    ControllerSimulator sim("127.0.27.5");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;

    sim.link().setReplyRule(0x2F07, [&](const SimFrame& request) {
        const int coord = parse(request.payload).value("coord").toInt();
        const int n = ++positionCount[coord];
        const QJsonArray pos{coord, n, coord, n, coord, n};
        return std::vector<SimReply>{{0x2F08, json(QJsonObject{{"pos", pos}, {"robot", 1}})}};
    });
    sim.link().setReplyRule(0x560B, [&](const SimFrame& request) {
        const QString name = parse(request.payload).value("varName").toString();
        const int n = ++variableCount[name];
        const double value = name.rightRef(3).toInt() * 1000000.0 + n;
        return std::vector<SimReply>{
            {0x560C, json(QJsonObject{{"varName", name}, {"varType", 3}, {"varValue", value}})}};
    });
    ASSERT_TRUE(connect_robot(addr("127.0.27.5")));

    // Even while no reconnect is under way; each reconnect moves it twice.
    std::atomic<int> epoch{0};
    std::atomic<bool> stop{false};
    std::atomic<int> clean{0};
    std::atomic<int> wrong{0};
    std::mutex reportMutex;
    std::vector<std::string> reports;
    auto report = [&](const std::string& what) {
        ++wrong;
        std::lock_guard<std::mutex> lock(reportMutex);
        if (reports.size() < 20)
            reports.push_back(what);
    };

    std::vector<std::thread> queriers;
    for (int k = 0; k < kPositionThreads; ++k) {
        queriers.emplace_back([&, k] {
            double last = 0;
            while (!stop.load()) {
                std::array<double, 6> pos{};
                const int e0 = epoch.load();
                get_current_position(pos.data(), k);
                if (e0 % 2 != 0 || epoch.load() != e0)
                    continue;
                ++clean;
                if (pos[0] != k || pos[2] != k || pos[4] != k || pos[1] != pos[3] || pos[3] != pos[5])
                    report("frame " + std::to_string(k) + " got the position of frame " + std::to_string(pos[0]));
                else if (pos[1] <= last)
                    report("frame " + std::to_string(k) + " got an old position " + std::to_string(pos[1]));
                last = pos[1];
            }
        });
    }
    for (int k = 1; k <= kVariableThreads; ++k) {
        queriers.emplace_back([&, k] {
            const std::string name = "GD00" + std::to_string(k);
            double last = 0;
            while (!stop.load()) {
                const int e0 = epoch.load();
                const double value = get_global_variant(name.c_str());
                if (e0 % 2 != 0 || epoch.load() != e0)
                    continue;
                ++clean;
                if (static_cast<long long>(value) / 1000000 != k || value <= last)
                    report(name + " got " + std::to_string(value) + " after " + std::to_string(last));
                last = value;
            }
        });
    }
    std::thread reconnector([&] {
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ++epoch;
            disconnect_robot();
            while (!connect_robot(addr("127.0.27.5")) && !stop.load()) {
            }
            ++epoch;
        }
    });
    std::this_thread::sleep_for(kRunFor);
    stop = true;
    reconnector.join();
    for (std::thread& t : queriers)
        t.join();

    EXPECT_EQ(wrong.load(), 0);
    for (const std::string& r : reports)
        ADD_FAILURE() << r;
    EXPECT_GE(clean.load(), 8 * 20) << "too few queries outside reconnects to tell";
    disconnect_robot();
}

// servo_power_off from another thread than the facade's ends a running jog:
// no jog step reaches the controller after the power-off's request.
TEST(CapiThreads, PowerOffFromAnotherThreadEndsTheJog)
{
    ControllerSimulator sim("127.0.27.6");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    sim.link().setReply(0x2301, 0x2303, "{\"deadman\":0}\n");
    ASSERT_TRUE(connect_robot(addr("127.0.27.6")));
    reportServoRunning(sim);
    sim.link().clearFrames();

    start_jogging(2, true);
    std::atomic<int> step{0};
    std::thread other([&] {
        if (!sim.link().waitForFrame(0x2901, kBoundMs, 2))
            ADD_FAILURE() << "the jog does not repeat";
        servo_power_off();
        step = 1;
    });
    // The facade's thread keeps processing its events (each call delivers
    // them), so its jog timer would go on firing.
    ASSERT_TRUE(eventually([&] { get_servo_state(); return step.load() == 1; }, kBoundMs));
    capitest::eventually([] { get_servo_state(); return false; }, 1500);
    other.join();

    const std::vector<SimFrame> frames = sim.link().frames();
    const int powerOff = indexOf(frames, 0x2301, "{\"deadman\":0}\n");
    ASSERT_GE(powerOff, 0);
    for (std::size_t i = static_cast<std::size_t>(powerOff); i < frames.size(); ++i)
        EXPECT_NE(frames[i].word, 0x2901) << "a jog step after the power-off, frame " << i;
    EXPECT_FALSE(gRobot->get_jogTimer_state());
    disconnect_robot();
}

// Another thread starts and stops the jog: the first request leaves at once,
// the repeats come from the facade's thread while it processes its events,
// and none follows the stop.
TEST(CapiThreads, AJogStartedAndStoppedFromAnotherThread)
{
    ControllerSimulator sim("127.0.27.14");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    ASSERT_TRUE(connect_robot(addr("127.0.27.14")));
    reportServoRunning(sim);
    sim.link().clearFrames();

    std::atomic<int> step{0};
    std::thread other([&] {
        start_jogging(3, true);
        if (!sim.link().waitForFrame(0x2901, kBoundMs, 3))
            ADD_FAILURE() << "the jog does not repeat";
        stop_jogging(3);
        step = 1;
    });
    // The facade's thread processes its events all along.
    ASSERT_TRUE(eventually([&] { get_servo_state(); return step.load() == 1; }, kBoundMs));
    capitest::eventually([] { get_servo_state(); return false; }, 1000);
    other.join();

    const std::vector<SimFrame> frames = sim.link().frames();
    const int stop = indexOf(frames, 0x2902, "{\"axis\":3}\n");
    ASSERT_GE(stop, 0);
    int jogs = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].word != 0x2901)
            continue;
        ++jogs;
        EXPECT_EQ(frames[i].payload, QByteArray("{\"axis\":3,\"direction\":1}\n"));
        EXPECT_LT(static_cast<int>(i), stop) << "a jog step after the stop";
    }
    EXPECT_GE(jogs, 3);
    EXPECT_FALSE(gRobot->get_jogTimer_state());
    disconnect_robot();
}

// disconnect_robot ends a blocking query waiting on another thread at once,
// and a query on the stopped link does not wait for a reply that cannot come.
TEST(CapiThreads, DisconnectEndsWaitsAndADownLinkAnswersAtOnce)
{
    ControllerSimulator sim("127.0.27.7");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    sim.link().setNoReply(0x3D02);
    sim.link().setNoReply(0x2102);
    ASSERT_TRUE(connect_robot(addr("127.0.27.7")));

    capitest::TimedOutWaits timedOut;
    Clock::time_point returned;
    std::thread waiter([&] {
        get_robot_running_state();
        returned = Clock::now();
    });
    ASSERT_TRUE(sim.link().waitForFrame(0x3D02, kBoundMs));
    const auto asked = Clock::now();
    disconnect_robot();
    waiter.join();
    // Ended by the disconnect, not by its bound (kSyncWaitTimeoutMs).
    EXPECT_EQ(timedOut.count(), 0);
    EXPECT_LT(msBetween(asked, returned), Robot::kSyncWaitTimeoutMs);

    const auto t0 = Clock::now();
    EXPECT_EQ(get_current_mode(), 0);
    EXPECT_EQ(timedOut.count(), 0) << "no wait while the link is down";
    EXPECT_LT(msBetween(t0, Clock::now()), Robot::kSyncWaitTimeoutMs);
}

// The controller answers each position query with its reply followed by
// repeats, which keep arriving while two threads copy the stored position
// out: every copy is one whole reply (six equal values), never a mix.
TEST(CapiThreads, RepeatedRepliesWhileAnotherThreadCopiesTheSameValues)
{
    constexpr int kRepeats = 40;
    constexpr int kQueries = 150;
    std::atomic<int> served{0};  // the reply rule counts; it outlives the simulator
    ControllerSimulator sim("127.0.27.8");
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    sim.link().setReplyRule(0x2F07, [&](const SimFrame&) {
        std::vector<SimReply> replies;
        for (int i = 0; i <= kRepeats; ++i) {
            const double v = ++served;
            const QJsonArray pos{v, v, v, v, v, v};
            replies.push_back({0x2F08, json(QJsonObject{{"pos", pos}, {"robot", 1}})});
        }
        return replies;
    });
    ASSERT_TRUE(connect_robot(addr("127.0.27.8")));

    std::atomic<int> torn{0};
    auto copier = [&] {
        for (int i = 0; i < kQueries; ++i) {
            std::array<double, 6> pos{};
            get_current_position(pos.data(), 0);
            for (double v : pos)
                if (v != pos[0])
                    ++torn;
        }
    };
    std::thread other(copier);
    copier();
    other.join();
    EXPECT_EQ(torn.load(), 0);
    // Queries end on repeats of earlier replies too; enough bursts came to
    // overlap the copies many times.
    EXPECT_GE(served.load(), 10 * (kRepeats + 1));
    disconnect_robot();
}
