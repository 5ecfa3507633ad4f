// The link under a plain C host (no Qt application object of its own, no
// event loop: each C call delivers the host thread's events): a report
// flood while the host makes no call, and a disconnect while connection
// attempts hang. Loopback addresses 127.0.29.20 to 127.0.29.29.
#include "../capi/capitestutil.h"
#include "capi_internal.h"
#include "linktestutil.h"
#include "tcpconnectmoduleprivate.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using capitest::addr;
using capitest::eventually;
using capitest::heapInUse;
using linktest::DebugLines;
using linktest::HangingListener;

namespace {

// Numbers of the info messages the callback received, in order.
std::vector<long long> g_messages;

void onMessage(const char* text)
{
    const QString s = QString::fromUtf8(text);
    const int colon = s.indexOf(QLatin1Char(':'));
    const int blank = s.indexOf(QLatin1Char(' '));
    g_messages.push_back(s.mid(blank + 1, colon - blank - 1).toLongLong());
}

double secondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

} // namespace

// What waits for the host thread is bounded: the bytes handed on but not yet
// delivered stay below TcpConnectModulePrivate::kMaxHostBacklogBytes plus
// one arrival, so the heap grows by at most that and a few MiB of overhead
// (before: 2.9 GB in 20 s); the next call delivers the backlog at once, and
// every message reaches the callback, in order.
TEST(LinkCHost, ReportFloodAtAnIdleHostStaysBounded)
{
    ovksim::ControllerSimulator sim("127.0.29.20");
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(connect_robot(addr("127.0.29.20")));
    setErrorHandle(&onMessage);
    g_messages.clear();
    const QByteArray pad(60000, 'x');
    const long long before = heapInUse();
    sim.link().startNumberedFlood(0x2B05, [pad](uint64_t n) {
        return QByteArray("{\"data\":\"") + QByteArray::number(static_cast<qulonglong>(n)) + ":" + pad + "\"}\n";
    });

    // 20 s without a call.
    long long most = before;
    const auto idleFrom = std::chrono::steady_clock::now();
    while (secondsSince(idleFrom) < 20.0) {
        most = std::max(most, heapInUse());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const long long bound = TcpConnectModulePrivate::kMaxHostBacklogBytes + 8LL * 1024 * 1024;
    EXPECT_LE(most - before, bound) << "heap grew by " << (most - before) / 1024 << " KiB";
    EXPECT_GT(sim.link().floodFramesSent(), 0u);

    // The next call delivers what waited, and no more than the bound lets
    // wait: one call hands on the backlog and what the reader takes meanwhile
    // (once the host has caught up it reads again, up to the bound), so at
    // most a few backlogs, each within the byte bound plus one arrival. An
    // unbounded backlog is everything 20 s of flood brought: thousands.
    const std::size_t waited = g_messages.size();
    const auto callFrom = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection_status());
    const double callSeconds = secondsSince(callFrom);
    const std::size_t delivered = g_messages.size() - waited;
    const std::size_t frame = pad.size() + 32;
    const std::size_t perBacklog = std::min<std::size_t>(TcpConnectModulePrivate::kMaxHostBacklogFrames,
                                                         TcpConnectModulePrivate::kMaxHostBacklogBytes / frame + 1)
                                   + TcpConnectModulePrivate::kReadBufferBytes / frame + 1;
    EXPECT_GT(delivered, 0u);
    EXPECT_LE(delivered, 3 * perBacklog) << "the next call delivers a bounded backlog";
    RecordProperty("heap_growth_kib", static_cast<int>((most - before) / 1024));
    RecordProperty("next_call_ms", static_cast<int>(callSeconds * 1000));
    RecordProperty("next_call_messages", static_cast<int>(delivered));

    // Every message the controller sent reaches the callback, in order.
    sim.link().stopFlood();
    const uint64_t sent = sim.link().floodFramesSent();
    ASSERT_TRUE(eventually([&] {
        connection_status();
        return g_messages.size() >= sent;
    }, 120000)) << g_messages.size() << " of " << sent;
    EXPECT_EQ(g_messages.size(), sent);
    for (std::size_t i = 0; i < g_messages.size(); ++i)
        ASSERT_EQ(g_messages[i], static_cast<long long>(i));
    setErrorHandle(nullptr);
    disconnect_robot();
}

// The controller is gone and every connection attempt hangs: a disconnect
// returns at once (before: up to the whole attempt, 5 s, and the close
// handed to the attempting thread, 3 s more).
TEST(LinkCHost, DisconnectDuringHangingAttemptsReturnsAtOnce)
{
    const char* const address = "127.0.29.21";
    ovksim::ControllerSimulator sim(address);
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(connect_robot(addr(address)));
    DebugLines attempts("尝试连接IP");
    sim.stop();
    HangingListener listener;
    std::string why;
    if (!listener.start(address, 6001, why)) {
        disconnect_robot();
        GTEST_SKIP() << "no hanging connection attempts here: " << why;
    }
    // An attempt that started after the listener was up is under way.
    const int seen = attempts.count();
    ASSERT_TRUE(eventually([&] {
        connection_status();
        return attempts.count() >= seen + 1;
    }, 60000));
    const auto attemptSeen = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection_status());
    disconnect_robot();
    // Waiting for the attempt would end no sooner than the attempt, 5 s
    // after it started (a coarse timer may end it 5% early), less the few
    // milliseconds in which its start was seen.
    EXPECT_LT(secondsSince(attemptSeen), 0.8 * 5.0) << "the disconnect waited for the attempt under way";
    EXPECT_FALSE(connection_status());
}

// A controller that never answers (its accept queue is full, so the attempt
// hangs): connect_robot gives up after its five one-second waits, while the
// link thread's attempt (started 1.666 s after the link) still runs: the call
// returns before that attempt's own 5 s are over. Before, the failed call's
// stop waited for the attempt to end: 6.7 s in all. The attempt
// is abandoned too: left connecting, it failed when the listener went away
// at the end of the test, and its notifier then ran on Qt's torn-down
// globals while the process exited (a crash seen under ThreadSanitizer,
// whose exit waits a while with the other threads still running).
TEST(LinkCHost, ConnectToAControllerThatNeverAnswersGivesUpAfterItsWait)
{
    const char* const address = "127.0.29.22";
    HangingListener listener;
    std::string why;
    if (!listener.start(address, 6001, why))
        GTEST_SKIP() << "no hanging connection attempts here: " << why;
    // The application object is made once per process, not per connect.
    ovk::capi::ensureApplication();
    // When the link thread starts its attempt (it says so first).
    DebugLines attempts("尝试连接IP");
    std::atomic<bool> done{false};
    std::atomic<double> attemptAt{-1.0};
    const auto from = std::chrono::steady_clock::now();
    std::thread watch([&] {
        while (!done.load() && attemptAt.load() < 0) {
            if (attempts.count() > 0)
                attemptAt.store(secondsSince(from));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_FALSE(connect_robot(addr(address)));
    const double took = secondsSince(from);
    done.store(true);
    watch.join();
    EXPECT_GE(took, 4.9) << "five waits of one second";
    ASSERT_GE(attemptAt.load(), 0.0) << "no connection attempt was made";
    EXPECT_LT(took, attemptAt.load() + TcpConnectModulePrivate::kConnectTimeoutMs / 1000.0)
        << "the call waited for the attempt to end (attempt at " << attemptAt.load() << " s, returned at " << took
        << " s)";
    EXPECT_FALSE(connection_status());
}
