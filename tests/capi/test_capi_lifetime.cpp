// How long what a host holds lives: calls made while the process exits, a
// disconnect during a connect, a reconnect from the callback inside
// connect_robot's wait (and a report queued while that callback runs), a
// reconnect from the callback of a plain call or of a wait outside any call,
// callbacks after a disconnect from another thread, a replaced facade whose
// thread ends without calling in again, and a reconnect from a callback
// inside a stop.
// Loopback addresses 127.0.38.1 to 127.0.38.10, 127.0.194.3 and 127.0.194.4;
// every case runs in a process of its own under CTest (one of them makes its
// own application object).
#include "capitestutil.h"
#include "globalpointer.h"
#include "linktestutil.h"
#include "morerobot.h"
#include "ovk/hostbacklog.h"
#include "robot.h"
#include "tcpconnectmodule.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using capitest::addr;
using capitest::eventually;
using capitest::msBetween;
using ovksim::ControllerSimulator;
using Clock = std::chrono::steady_clock;

namespace {

// Bound of every wait for something that takes milliseconds or a few
// seconds, on a loaded machine under a sanitizer.
constexpr int kBoundMs = 60000;
// connect_robot's wait for a connection: five waits of one second.
constexpr long long kConnectWaitsMs = 5000;

// Waits, without calling into the library, until `pred` holds.
bool awaitPlain(const std::function<bool()>& pred)
{
    const auto end = Clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

constexpr const char* kErrorReport = "{\"data\":\"servo alarm\",\"type\":1}\n";

// What a child process did: how it ended and what it wrote.
struct ChildRun {
    bool started = false;
    bool hung = false;
    int status = 0;
    std::string output;
};

// Runs `argv` with its output in a file; kills it when it has not ended
// within the bound.
ChildRun runChild(const std::vector<std::string>& args)
{
    ChildRun run;
    char outPath[] = "/tmp/ovk_exit_host_XXXXXX";
    const int out = ::mkstemp(outPath);
    if (out < 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    run.started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out);
    if (run.started) {
        const auto end = Clock::now() + std::chrono::milliseconds(kBoundMs);
        for (;;) {
            const pid_t done = ::waitpid(pid, &run.status, WNOHANG);
            if (done == pid)
                break;
            if (Clock::now() > end) {
                run.hung = true;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &run.status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::ifstream file(outPath);
    std::stringstream text;
    text << file.rdbuf();
    run.output = text.str();
    ::unlink(outPath);
    return run;
}

std::string lastLines(const std::string& text, std::size_t bytes = 6000)
{
    return text.size() <= bytes ? text : text.substr(text.size() - bytes);
}

} // namespace

// Eight threads call in (reads, a blocking query, requests, and one of them
// disconnecting and connecting again) while main returns or calls exit(0):
// the process ends with code 0, without a crash, a hang or a sanitizer
// report, round after round.
TEST(CapiLifetime, EightThreadsCallingInWhileTheProcessExits)
{
    constexpr int kRoundsPerWay = 6;
    ControllerSimulator sim("127.0.38.1");
    ASSERT_TRUE(sim.start());
    sim.link().setReply(0x2102, 0x2103, "{\"mode\":0}\n");
    sim.link().setNoReply(0x3D02);

    const char* const ways[] = {"return", "exit"};
    for (int round = 0; round < 2 * kRoundsPerWay; ++round) {
        const std::string way = ways[round % 2];
        // The moment of leaving moves across a few milliseconds.
        const std::string delayMs = std::to_string((round * 7) % 40);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + way + " after " + delayMs + " ms");
        const ChildRun run = runChild({OVK_EXIT_HOST, "127.0.38.1", way, delayMs});
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.hung) << lastLines(run.output);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
            << (WIFSIGNALED(run.status) ? "signal " + std::to_string(WTERMSIG(run.status))
                                         : "exit code " + std::to_string(WEXITSTATUS(run.status)))
            << "\n" << lastLines(run.output);
        EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << lastLines(run.output);
        EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << lastLines(run.output);
        if (HasFailure())
            break;
    }
}

// A disconnect_robot from another thread while connect_robot waits for a
// controller whose handshake is never answered: the disconnect does not
// wait for the connect's five seconds, and the connect returns false as
// soon as the disconnect has stopped its link.
TEST(CapiLifetime, DisconnectFromAnotherThreadEndsAConnectInProgress)
{
    const char* const address = "127.0.38.2";
    linktest::HangingListener listener;
    std::string why;
    if (!listener.start(address, 6001, why))
        GTEST_SKIP() << "no hanging connection attempts here: " << why;

    std::atomic<bool> connectReturned{false};
    bool connected = true;
    Clock::time_point connectEnded;
    const auto connectAsked = Clock::now();
    std::thread connector([&] {
        connected = connect_robot(addr(address));
        connectEnded = Clock::now();
        connectReturned = true;
    });
    // The connect has made its facade and waits.
    ASSERT_TRUE(awaitPlain([] { return ovk::loadAcquire(gRobot) != nullptr; }));
    std::thread disconnector([] { disconnect_robot(); });
    disconnector.join();
    const auto disconnected = Clock::now();
    connector.join();

    EXPECT_FALSE(connected);
    // The connect would otherwise wait (and the disconnect behind it) for
    // the rest of its five seconds, which by its own clock end no sooner
    // than five seconds after it was called.
    EXPECT_LT(msBetween(connectAsked, disconnected), kConnectWaitsMs);
    EXPECT_LT(msBetween(connectAsked, connectEnded), kConnectWaitsMs);
}

// A host with its own Qt event loop: a timer that fires inside
// connect_robot's wait disconnects, and connect_robot returns false then,
// not after its five seconds.
TEST(CapiLifetime, DisconnectFromATimerInsideTheConnectsWait)
{
    const char* const address = "127.0.38.3";
    linktest::HangingListener listener;
    std::string why;
    if (!listener.start(address, 6001, why))
        GTEST_SKIP() << "no hanging connection attempts here: " << why;
    capitest::HostApplication app;

    std::atomic<int> fired{0};
    QTimer::singleShot(300, [&] {
        ++fired;
        disconnect_robot();
    });
    const auto t0 = Clock::now();
    EXPECT_FALSE(connect_robot(addr(address)));
    const long long took = msBetween(t0, Clock::now());
    EXPECT_EQ(fired.load(), 1);
    // Five waits of a second otherwise: at least five seconds.
    EXPECT_LT(took, kConnectWaitsMs);
    EXPECT_FALSE(connection_status());
}

namespace {

// The message callbacks of the reconnect cases: how deep they are nested on
// the host thread now, the deepest seen, and how many ran.
struct Nesting {
    std::atomic<int> depth{0};
    std::atomic<int> deepest{0};
    std::atomic<int> calls{0};
    void reset()
    {
        depth = 0;
        deepest = 0;
        calls = 0;
    }
    // Returns the number of this callback, from 1.
    int enter()
    {
        const int now = ++depth;
        int seen = deepest.load();
        while (now > seen && !deepest.compare_exchange_weak(seen, now)) {
        }
        return ++calls;
    }
    void leave() { --depth; }
};
Nesting nesting;

// What one connect_robot of a reconnect case saw.
struct ReconnectRound {
    bool result = false;
    bool live = false;          // the current facade's connection as it returned
    bool reportsWentOn = false; // it returned while the controller still reported
};

// A reconnect case runs one connect_robot after another (at most this many),
// until a callback has run inside one. connect_robot returns at the end of
// the wait in which its connection came up, and whether a report reaches
// the host thread before then depends on how late in that wait it came: a
// round in which none did shows nothing and is run again.
constexpr int kReconnectRounds = 5;

// One connect_robot to `address` with `handler` as the message callback,
// while `report` runs on a thread of its own, told by `going` whether to go
// on (until connect_robot has returned, at most kBoundMs). The callback is
// removed before this thread calls in again, so that a report still queued
// then reaches none outside the connect; the link is stopped at the end.
ReconnectRound connectWhileReporting(ControllerSimulator& sim, const char* address, OvkMessageHandler handler,
                                     const std::function<void(const std::function<bool()>& going)>& report)
{
    nesting.reset();
    setErrorHandle(handler);
    std::atomic<bool> returned{false};
    const auto end = Clock::now() + std::chrono::milliseconds(kBoundMs);
    std::thread controller([&] { report([&] { return !returned.load() && Clock::now() < end; }); });
    ReconnectRound round;
    round.result = connect_robot(addr(address));
    round.reportsWentOn = Clock::now() < end;
    round.live = gRobot->getIsConnected();
    returned = true;
    controller.join();
    setErrorHandle(nullptr);
    disconnect_robot();
    EXPECT_TRUE(sim.link().waitForDisconnection(kBoundMs));
    return round;
}

} // namespace

// The callback reconnects on every report, and the controller reports every
// 100 ms on each connection: connect_robot returns while the reports go on,
// and no callback runs inside another one's reconnect.
TEST(CapiLifetime, ACallbackThatReconnectsOnEveryReportDoesNotNest)
{
    const char* const address = "127.0.38.4";
    ControllerSimulator sim(address);
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;

    static Robot* replaced = nullptr;
    static std::atomic<int> notReplaced{0};
    const auto handler = [](const char*) {
        nesting.enter();
        replaced = ovk::loadAcquire(gRobot);
        disconnect_robot();
        connect_robot(addr("127.0.38.4"));
        // connect_robot waits for the facade made here from now on.
        if (ovk::loadAcquire(gRobot) == replaced)
            ++notReplaced;
        nesting.leave();
    };
    int ranInside = 0;
    for (int round = 0; round < kReconnectRounds && ranInside == 0; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        notReplaced = 0;
        const ReconnectRound r = connectWhileReporting(sim, address, handler, [&](const std::function<bool()>& going) {
            while (going()) {
                if (sim.link().isConnected())
                    sim.link().push(0x2B03, kErrorReport);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        EXPECT_TRUE(r.reportsWentOn) << "connect_robot returned only once the reports had stopped";
        EXPECT_LE(nesting.deepest.load(), 1) << "callbacks nested inside a reconnect";
        EXPECT_EQ(notReplaced.load(), 0) << "a reconnect from the callback made no new facade";
        EXPECT_EQ(r.result, r.live) << "the call reports the connection that is current";
        ranInside = nesting.calls.load();
    }
    EXPECT_GE(ranInside, 1) << "no report came inside connect_robot in " << kReconnectRounds << " rounds";
}

// A report that reaches the host thread while the callback of the report
// before it runs (under load two reports often wait there together): the
// disconnect_robot and connect_robot that callback makes deliver nothing, so
// the second report's callback never runs inside them, and as it belongs to
// the facade disconnected it reaches no callback at all. The first callback
// waits until the second report is queued before it calls in.
TEST(CapiLifetime, AReportQueuedWhileACallbackReconnectsRunsNoCallbackInsideIt)
{
    const char* const address = "127.0.38.7";
    ControllerSimulator sim(address);
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;

    static std::atomic<bool> counting{false};
    static std::atomic<int> queuedBehind{0};
    const auto handler = [](const char*) {
        if (nesting.enter() == 1) {
            // Counted on the link thread as the link hands each later report
            // of this facade on, right after the facade's own (queued) call
            // for it has been posted to this thread.
            QObject::connect(ovk::loadAcquire(gRobot)->getSharePoint().data(), &TcpConnectModule::receivedError,
                             [](const QByteArray&) { ++queuedBehind; });
            counting = true;
            awaitPlain([] { return queuedBehind.load() >= 1; });
        }
        disconnect_robot();
        connect_robot(addr("127.0.38.7"));
        nesting.leave();
    };
    int ranInside = 0;
    for (int round = 0; round < kReconnectRounds && ranInside == 0; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        counting = false;
        queuedBehind = 0;
        const ReconnectRound r = connectWhileReporting(sim, address, handler, [&](const std::function<bool()>& going) {
            // One report on the first connection, another once its callback
            // counts.
            while (going() && !sim.link().isConnected())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            sim.link().push(0x2B03, kErrorReport);
            while (going() && !counting.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (counting.load())
                sim.link().push(0x2B03, kErrorReport);
        });
        EXPECT_LE(nesting.deepest.load(), 1) << "a callback ran inside a reconnect's disconnect_robot or connect_robot";
        if (nesting.calls.load() > 0) {
            EXPECT_GE(queuedBehind.load(), 1) << "the second report was not queued while the first callback ran";
            EXPECT_EQ(nesting.calls.load(), 1) << "a report of the facade disconnected reached the callback";
        }
        EXPECT_EQ(r.result, r.live);
        ranInside = nesting.calls.load();
    }
    EXPECT_GE(ranInside, 1) << "no report came inside connect_robot in " << kReconnectRounds << " rounds";
}

// A plain C host polls connection_status; its callback, on the first
// report, disconnects and connects again, and the controller reports every
// 100 ms. That connect_robot waits for its connection itself (no connect is
// waiting around it) and processes the thread's events meanwhile, where the
// new connection's reports arrive: none runs the callback inside the first
// one. They are delivered once it has returned, each once and in the order
// the controller sent them; the callback's connect_robot reports its
// connection. Before, they ran the callback inside the first one.
TEST(CapiLifetime, ReportsWhileACallbackReconnectsWaitUntilItHasReturned)
{
    const char* const address = "127.0.38.8";
    ControllerSimulator sim(address);
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    ASSERT_TRUE(connect_robot(addr(address)));

    // The reports the controller sent on the second connection, by number,
    // and what the callbacks saw, in the order they ran.
    static std::mutex mutex;
    static std::vector<int> sentOnSecond;
    static std::vector<int> delivered;
    static std::atomic<int> reconnected{-1};  // the callback's connect_robot: 0 false, 1 true
    static std::atomic<bool> firstReturned{false};
    sentOnSecond.clear();
    delivered.clear();
    nesting.reset();
    const auto handler = [](const char* text) {
        const int call = nesting.enter();
        {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.push_back(std::atoi(std::strrchr(text, ' ') + 1));
        }
        if (call == 1) {
            disconnect_robot();
            reconnected = connect_robot(addr("127.0.38.8")) ? 1 : 0;
            // Reports of the new connection are on their way to this thread
            // while it is still in here.
            awaitPlain([] {
                std::lock_guard<std::mutex> lock(mutex);
                return sentOnSecond.size() >= 3;
            });
            firstReturned = true;
        }
        nesting.leave();
    };
    setErrorHandle(handler);

    std::atomic<bool> going{true};
    std::thread controller([&] {
        for (int n = 1; going.load(); ++n) {
            const bool second = sim.link().acceptedCount() == 2;
            if (sim.link().push(0x2B05, QByteArray("{\"data\":\"") + QByteArray::number(n) + "\"}\n") && second) {
                std::lock_guard<std::mutex> lock(mutex);
                sentOnSecond.push_back(n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto sentAfterTheFirstReturned = [] {
        std::lock_guard<std::mutex> lock(mutex);
        return firstReturned.load() && sentOnSecond.size() >= 6;
    };
    EXPECT_TRUE(eventually([&] { connection_status(); return sentAfterTheFirstReturned(); }, kBoundMs));
    going = false;
    controller.join();
    // Everything sent has reached the host thread's callback.
    const auto allDelivered = [] {
        std::lock_guard<std::mutex> lock(mutex);
        return !sentOnSecond.empty() && !delivered.empty() && delivered.back() >= sentOnSecond.back();
    };
    EXPECT_TRUE(eventually([&] { connection_status(); return allDelivered(); }, kBoundMs));
    setErrorHandle(nullptr);

    EXPECT_EQ(nesting.deepest.load(), 1) << "a callback ran inside another";
    EXPECT_EQ(reconnected.load(), 1) << "the callback's connect_robot";
    EXPECT_TRUE(connection_status());
    std::lock_guard<std::mutex> lock(mutex);
    // In order and each once; the second connection's reports all of them.
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
    EXPECT_EQ(std::adjacent_find(delivered.begin(), delivered.end()), delivered.end());
    for (int n : sentOnSecond)
        EXPECT_EQ(std::count(delivered.begin(), delivered.end(), n), 1) << "report " << n;
    disconnect_robot();
}

// A plain C host waits in Delayms (a wait outside any C call); its callback
// reconnects on the first two servo errors and, the first time, waits a
// moment itself, so that the new connection's reports are held meanwhile.
// The second callback runs from the first one's reply slot as the held
// reports are delivered, and its reconnect frees the replaced facades that
// nothing holds: not the one whose slot is still below it, which goes on to
// signal the servo error when the delivery is done. Without that hold the
// facade was freed under its own slot.
TEST(CapiLifetime, HeldReportsThatReconnectFreeNoFacadeUnderItsSlot)
{
    const char* const address = "127.0.38.9";
    ControllerSimulator sim(address);
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    ASSERT_TRUE(connect_robot(addr(address)));

    static std::atomic<int> reconnected{0};
    nesting.reset();
    const auto handler = [](const char*) {
        const int call = nesting.enter();
        if (call <= 2) {
            disconnect_robot();
            if (connect_robot(addr("127.0.38.9")))
                ++reconnected;
            if (call == 1)
                Delayms(500);
        }
        nesting.leave();
    };
    setErrorHandle(handler);
    std::atomic<bool> going{true};
    std::thread controller([&] {
        while (going.load()) {
            if (sim.link().isConnected())
                sim.link().push(0x2B03, QByteArray("{\"data\":\"机器人1 伺服报警\",\"type\":24592}\n"));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto end = Clock::now() + std::chrono::milliseconds(kBoundMs);
    while (nesting.calls.load() < 4 && Clock::now() < end)
        Delayms(50);
    going = false;
    controller.join();
    setErrorHandle(nullptr);
    EXPECT_GE(nesting.calls.load(), 4);
    EXPECT_EQ(nesting.deepest.load(), 1);
    EXPECT_EQ(reconnected.load(), 2);
    EXPECT_TRUE(connection_status());
    disconnect_robot();
}

// A message callback that stays a while (it waits processing the thread's
// events, as one that shows a modal message to the operator does) while the
// controller floods its info reports: the reports held meanwhile stay within
// the bound of the host thread's backlog, in number and in bytes; the oldest
// go, and the drop is logged with its count. Those kept are delivered once
// the callback has returned, in order, each once, the newest last. Before,
// every report was held: a callback that waited 10 s while the controller
// reported every millisecond held 10,296 reports.
TEST(CapiLifetime, ReportsHeldWhileACallbackStaysAreBounded)
{
    const char* const address = "127.0.38.10";
    ControllerSimulator sim(address);
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    ASSERT_TRUE(connect_robot(addr(address)));

    // What the callbacks saw, in the order they ran: the report's number and
    // the length of the text.
    static std::mutex mutex;
    static std::vector<std::pair<int, std::size_t>> delivered;
    static std::atomic<bool> inCallback{false};
    static std::atomic<bool> lastHandedOn{false};
    static std::atomic<bool> allHeld{false};
    static std::atomic<long long> heapHeld{0};
    // The drop lines logged while the callback still stayed: a callback that
    // never returns (a modal message) must not hide the drops.
    static std::atomic<const ovktest::DebugLines*> dropLog{nullptr};
    static std::atomic<int> dropLinesWhileStaying{0};
    // Report 0 runs the callback, which stays until the link has handed on
    // the last report and the host thread has run it: a call queued on this
    // thread once the link has queued that report runs after it.
    setErrorHandle([](const char* text) {
        const int n = std::atoi(std::strchr(text, ' ') + 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.emplace_back(n, std::strlen(text));
        }
        if (n != 0)
            return;
        inCallback = true;
        const auto end = Clock::now() + std::chrono::milliseconds(kBoundMs);
        while (!lastHandedOn.load() && Clock::now() < end)
            Delayms(10);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { allHeld = true; }, Qt::QueuedConnection);
        while (!allHeld.load() && Clock::now() < end)
            Delayms(10);
        heapHeld = capitest::heapInUse();
        dropLinesWhileStaying = dropLog.load()->count();
    });
    // Counted on the link thread as the link hands each report on, right
    // after the facade's own (queued) call for it has been posted.
    static std::atomic<int> last{-1};
    static std::atomic<int> dispatched{0};
    const QMetaObject::Connection counting = QObject::connect(
        ovk::loadAcquire(gRobot)->getSharePoint().data(), &TcpConnectModule::receivedInfo,
        [](const QByteArray& payload) {
            const int n = capitest::parse(payload).value("data").toString().section(' ', 0, 0).toInt();
            ++dispatched;
            if (n == last.load())
                lastHandedOn = true;
        });

    const auto report = [](int n, int padding) {
        return QByteArray("{\"data\":\"") + QByteArray::number(n) + ' ' + QByteArray(padding, 'x') + "\"}\n";
    };
    const struct {
        const char* what;
        int padding;   // bytes of text after the number
        int flood;     // reports held at least
        bool countBound;
    } rows[] = {
        {"short reports: at most as many as the backlog", 0, 3 * ovk::kMaxHostBacklogFrames, true},
        {"long reports: at most as many bytes as the backlog", 1000, 12000, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.clear();
        }
        inCallback = false;
        lastHandedOn = false;
        allHeld = false;
        dispatched = 0;
        last = row.flood + 1;
        ovktest::DebugLines dropLines("reports held meanwhile dropped");
        dropLog = &dropLines;
        dropLinesWhileStaying = 0;
        const long long heapBefore = capitest::heapInUse();
        ASSERT_TRUE(sim.link().push(0x2B05, report(0, row.padding)));
        // Reports 1 to `flood` and the last one, pushed as fast as the link
        // takes them, a few hundred ahead at most (so that the simulator's
        // own buffer stays small).
        std::thread controller([&] {
            if (!awaitPlain([] { return inCallback.load(); }))
                return;
            for (int n = 1; n <= last.load(); ++n) {
                if (!sim.link().push(0x2B05, report(n, row.padding)))
                    return;
                if (n % 256 == 0 && !awaitPlain([n] { return dispatched.load() >= n - 512; }))
                    return;
            }
        });
        const auto allDelivered = [] {
            std::lock_guard<std::mutex> lock(mutex);
            return !delivered.empty() && delivered.back().first == last.load();
        };
        EXPECT_TRUE(eventually([&] { connection_status(); return allDelivered(); }, kBoundMs));
        controller.join();

        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_GE(delivered.size(), 2u);
        const int kept = static_cast<int>(delivered.size()) - 1;
        long long keptBytes = 0;
        for (int i = 1; i <= kept; ++i) {
            // The newest, in order, each once.
            EXPECT_EQ(delivered[i].first, last.load() - kept + i) << "delivered " << i;
            keptBytes += static_cast<long long>(delivered[i].second);
        }
        EXPECT_LE(kept, ovk::kMaxHostBacklogFrames);
        EXPECT_LE(keptBytes, ovk::kMaxHostBacklogBytes);
        if (row.countBound)
            EXPECT_EQ(kept, ovk::kMaxHostBacklogFrames);
        else
            EXPECT_LT(kept, ovk::kMaxHostBacklogFrames);
        // Logged with the count: every report held but those kept.
        const QString line = dropLines.last();
        EXPECT_EQ(line.section("oldest first:", 1).trimmed().section(' ', 0, 0).toInt(), last.load() - kept)
            << line.toStdString();
        EXPECT_GT(dropLinesWhileStaying.load(), 0) << "nothing was logged while the callback stayed";
        // In memory as the callback stayed: the reports held, within their
        // bound, and the link's backlog, within its own (the payloads of the
        // last frames handed on go only after their deliveries).
        EXPECT_LT(heapHeld.load() - heapBefore, 3 * ovk::kMaxHostBacklogBytes);
    }
    QObject::disconnect(counting);
    setErrorHandle(nullptr);
    disconnect_robot();
}

// Another thread disconnects while the facade's own thread delivers a
// stream of reports to the callback, which calls in itself: once
// disconnect_robot has returned, no callback of that facade starts.
TEST(CapiLifetime, NoCallbackAfterADisconnectFromAnotherThread)
{
    constexpr int kRounds = 20;
    const char* const address = "127.0.38.5";
    ControllerSimulator sim(address);
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;

    static std::atomic<bool> disconnected{false};
    static std::atomic<int> during{0};
    static std::atomic<int> after{0};
    setErrorHandle([](const char*) {
        if (disconnected.load())
            ++after;
        else
            ++during;
        // A callback that calls in while the other thread disconnects.
        connection_status();
        show_log();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        disconnected = false;
        during = 0;
        ASSERT_TRUE(connect_robot(addr(address)));
        // A report every 2 ms: some are always queued, none piles up.
        std::atomic<bool> reporting{true};
        std::thread controller([&] {
            while (reporting.load()) {
                sim.link().push(0x2B03, kErrorReport);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // Callbacks run on this thread as it calls in.
        ASSERT_TRUE(eventually([] { connection_status(); return during.load() >= 5; }, kBoundMs));
        std::atomic<bool> done{false};
        std::thread other([&] {
            disconnect_robot();
            disconnected = true;
            done = true;
        });
        // Reports keep coming in; this thread delivers them until the
        // disconnect has returned and a while after.
        ASSERT_TRUE(eventually([&] { connection_status(); return done.load(); }, kBoundMs));
        capitest::eventually([] { connection_status(); return false; }, 200);
        other.join();
        reporting = false;
        controller.join();
        ASSERT_TRUE(sim.link().waitForDisconnection(kBoundMs));
    }
    setErrorHandle(nullptr);
    EXPECT_EQ(after.load(), 0) << "callbacks after disconnect_robot returned";
}

// A facade replaced from another thread, whose own thread never calls in
// again and then ends: it is freed as that thread ends, without any other
// call into the library.
TEST(CapiLifetime, AReplacedFacadeIsFreedWhenItsThreadEnds)
{
    const char* const address = "127.0.38.6";
    ControllerSimulator sim(address);
    ASSERT_TRUE(sim.start());

    static std::atomic<bool> freed{false};
    std::atomic<int> step{0};
    std::thread a([&] {
        if (connect_robot(addr(address)))
            QObject::connect(gRobot, &QObject::destroyed, [] { freed = true; });
        step = 1;
        // A stays out of the library until it ends.
        awaitPlain([&] { return step.load() == 2; });
    });
    std::thread b([&] {
        awaitPlain([&] { return step.load() == 1; });
        disconnect_robot();
        EXPECT_TRUE(connect_robot(addr(address)));
        step = 2;
    });
    b.join();
    a.join();
    // Nobody calls in from here on.
    EXPECT_TRUE(awaitPlain([] { return freed.load(); })) << "the replaced facade was kept";
    EXPECT_EQ(sim.link().acceptedCount(), 2);
}

// The host's own work during a stop: queued on the host thread from the
// callback and again each time it runs, so that every delivery of the call,
// the last included, runs it once. It forces Qt's deferred deletions, as a
// Qt host may, and notes whether the replaced facade is gone meanwhile.
namespace {
std::atomic<bool> stopFacadeFreed{false};
std::atomic<bool> stopRunning{false};
std::atomic<bool> freedInsideStop{false};
std::atomic<int> hostWorkRuns{0};
QObject* hostWorkContext = nullptr;

void hostWorkDuringStop()
{
    if (!stopRunning.load())
        return;
    ++hostWorkRuns;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (stopFacadeFreed.load())
        freedInsideStop = true;
    QMetaObject::invokeMethod(hostWorkContext, &hostWorkDuringStop, Qt::QueuedConnection);
}
} // namespace

// A plain C host's callback reconnects, to another controller, inside a
// stop: stop_job delivers the pending report as it ends, servo_power_off
// right after its release is handed over, before it waits for the reply.
// The stop went out on the facade it was called on; that facade lives on
// while the call still uses it (servo_power_off's wait goes on on it after
// the callback) and is released once the call has returned; the new one,
// which the call never held, is kept and answers. Run under ASan, a use of
// the old facade after it was freed would end the test. The call holds the
// old facade to its end, past the wait: the host's own work that forces
// Qt's deferred deletions during the call, the call's last delivery
// included, never finds it freed.
TEST(CapiLifetime, ACallbackThatReconnectsInsideAStop)
{
    ControllerSimulator first("127.0.194.3");
    ControllerSimulator second("127.0.194.4");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    MoreRobot::g_CurRobot = 1;
    first.link().setReply(0x2301, 0x2303, "{\"deadman\":0}\n");
    second.link().setReply(0x2102, 0x2103, "{\"mode\":2}\n");

    QObject hostWork;
    hostWorkContext = &hostWork;
    static std::atomic<bool> reconnected{false};
    static std::atomic<bool> liveInCallback{false};
    nesting.reset();
    setErrorHandle([](const char*) {
        if (nesting.enter() == 1) {
            disconnect_robot();
            reconnected = connect_robot(addr("127.0.194.4"));
            liveInCallback = !stopFacadeFreed.load();
            QMetaObject::invokeMethod(hostWorkContext, &hostWorkDuringStop, Qt::QueuedConnection);
        }
        nesting.leave();
    });
    const struct {
        const char* what;
        void (*stop)();
        uint16_t word;
    } rows[] = {
        {"stop_job", [] { stop_job(); }, 0x2503},
        {"servo_power_off", [] { servo_power_off(); }, 0x2301},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(connect_robot(addr("127.0.194.3")));
        Robot* const old = gRobot;
        stopFacadeFreed = false;
        reconnected = false;
        liveInCallback = false;
        freedInsideStop = false;
        hostWorkRuns = 0;
        nesting.reset();
        QObject::connect(old, &QObject::destroyed, [] { stopFacadeFreed = true; });
        // Teach mode, the servo running: servo_power_off sends its release.
        ASSERT_TRUE(first.link().push(0x2103, "{\"mode\":0}\n"));
        ASSERT_TRUE(first.link().push(0x2003, "{\"mode\":0,\"robot\":1,\"status\":3}\n"));
        ASSERT_TRUE(awaitPlain([old] { return old->get_servo_state() == 3; }));
        // The report waits on the host thread, which makes no call meanwhile.
        // Set on the link thread; the slot captures nothing the link thread
        // would read unordered.
        static std::atomic<bool> handedOn{false};
        handedOn = false;
        const QMetaObject::Connection counting = QObject::connect(
            old->getSharePoint().data(), &TcpConnectModule::receivedInfo,
            [](const QByteArray&) { handedOn = true; });
        ASSERT_TRUE(first.link().push(0x2B05, "{\"data\":\"reconnect\"}\n"));
        ASSERT_TRUE(awaitPlain([] { return handedOn.load(); }));
        QObject::disconnect(counting);

        const std::size_t before = first.link().framesWithWord(row.word).size();
        stopRunning = true;
        row.stop();
        stopRunning = false;
        EXPECT_TRUE(reconnected.load());
        EXPECT_GT(hostWorkRuns.load(), 0);
        EXPECT_FALSE(freedInsideStop.load()) << "the replaced facade was freed while the stop still held it";
        EXPECT_TRUE(liveInCallback.load());
        EXPECT_EQ(nesting.deepest.load(), 1);
        EXPECT_TRUE(first.link().waitForFrame(row.word, kBoundMs, before + 1)) << "the stop did not go out";
        EXPECT_TRUE(eventually([] { connection_status(); return stopFacadeFreed.load(); }, kBoundMs))
            << "the replaced facade was kept";
        EXPECT_NE(gRobot, old);
        EXPECT_TRUE(connection_status());
        EXPECT_EQ(get_current_mode(), 2) << "the new facade did not answer";
        disconnect_robot();
    }
    setErrorHandle(nullptr);
    hostWorkContext = nullptr;
}
