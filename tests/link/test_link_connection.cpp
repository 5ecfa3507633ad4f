// Connection life of the controller link against the controller simulator:
// first attempt, heartbeat, watchdog, reconnect, manual stop and start,
// change of address and shutdown.
#include "controllersim.h"
#include "linktestutil.h"
#include "tcpconnectmodule.h"
#include "tcpconnectmoduleprivate.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace linktest;
using ovksim::Clock;
using ovksim::ControllerSimulator;

namespace {

constexpr quint16 kPort = 6001;
constexpr int kPeriod = 300000; // socket check 1666 ms, watchdog 2000 ms

struct Link {
    explicit Link(const char* address) : module(std::make_unique<TcpConnectModule>(address, kPort, kPeriod))
    {
        QObject::connect(module.get(), &TcpConnectModule::connectSucceed, [this](int s) { notices.add(s); });
        QObject::connect(module.get(), &TcpConnectModule::receivedData,
                         [this](quint16 w, QByteArray d) { received.add(w, d); });
    }
    // The logs outlive the link object whose signals feed them.
    NoticeLog notices;
    FrameLog received;
    std::unique_ptr<TcpConnectModule> module;
};

} // namespace

TEST(LinkConnection, ConnectsAfterOneCheckAndKeepsAnsweredHeartbeats)
{
    ControllerSimulator sim("127.0.0.10");
    ASSERT_TRUE(sim.start());
    Link link("127.0.0.10");

    EXPECT_FALSE(link.module->sendCommand(0x2002, "{}\n")) << "nothing may be sent before the thread runs";
    ASSERT_TRUE(link.module->startTcpThread());
    const auto started = Clock::now();
    EXPECT_TRUE(link.module->startTcpThread()) << "a second start returns at once";
    EXPECT_FALSE(link.module->sendCommand(0x2002, "{}\n")) << "nothing may be sent before the link connects";

    ASSERT_TRUE(sim.link().waitForConnection(30000));
    const double firstAttempt = secondsBetween(started, sim.link().acceptTimes().at(0));
    EXPECT_GE(firstAttempt, 1.5) << "the first attempt waits for the first socket check";
    EXPECT_LE(firstAttempt, 10.0) << "bound for a loaded machine";
    ASSERT_TRUE(pollUntil([&] { return link.notices.count(1) == 1; }, 30000));

    // Six heartbeats span about ten seconds: more than the watchdog allows
    // for silence, so the answers must be what keeps the link up.
    ASSERT_TRUE(pollUntil([&] { return sim.link().framesWithWord(0x7266).size() >= 6; }, 30000));
    const auto beats = sim.link().framesWithWord(0x7266);
    const QRegularExpression shape(QStringLiteral("^\\{\"time\":(\\d{10})\\}\\n$"));
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const auto match = shape.match(QString::fromUtf8(beats[i].payload));
        ASSERT_TRUE(match.hasMatch()) << beats[i].payload.toStdString();
        const qint64 sent = match.captured(1).toLongLong();
        EXPECT_LE(qAbs(sent - QDateTime::currentSecsSinceEpoch()), 30);
        if (i > 0) {
            const double gap = secondsBetween(beats[i - 1].time, beats[i].time);
            EXPECT_LE(gap, 6.0) << "heartbeat " << i;
        }
    }
    // One beat per socket check (1.666 s), never more: a late timer may fire
    // its next beat early to catch up, so two beats can come close together,
    // but k beats after any beat are at least k - 1 checks later.
    const double check = kPeriod / 180 / 1000.0;
    for (std::size_t i = 0; i < beats.size(); ++i)
        for (std::size_t k = 2; i + k < beats.size(); ++k)
            EXPECT_GE(secondsBetween(beats[i].time, beats[i + k].time), 0.95 * (k - 1) * check)
                << "heartbeats " << i << " and " << i + k;
    EXPECT_EQ(sim.link().acceptedCount(), 1);
    EXPECT_TRUE(sim.link().isConnected());
    EXPECT_EQ(link.notices.count(0), 0);

    // Destroying a connected link ends its thread and its connection promptly.
    const auto destroyStart = Clock::now();
    link.module.reset();
    EXPECT_LE(secondsBetween(destroyStart, Clock::now()), double(TcpConnectModulePrivate::kStopWaitMs) / 1000);
    EXPECT_TRUE(sim.link().waitForDisconnection(30000));
}

TEST(LinkConnection, SilentControllerIsDroppedAfterSevenToNineSecondsAndReconnected)
{
    ControllerSimulator sim("127.0.0.11");
    ASSERT_TRUE(sim.start());
    sim.setHeartbeatAnswer(false);
    Link link("127.0.0.11");
    ASSERT_TRUE(link.module->startTcpThread());

    ASSERT_TRUE(sim.link().waitForConnection(30000));
    const auto connectedAt = sim.link().acceptTimes().at(0);
    ASSERT_TRUE(pollUntil([&] { return link.notices.count(1) == 1; }, 30000));

    // The next check may follow the drop within milliseconds: a second
    // connection counts as having seen the drop.
    ASSERT_TRUE(sim.link().waitUntil(
        [&] { return !sim.link().isConnected() || sim.link().acceptedCount() >= 2; }, 30000));
    const auto droppedAt = Clock::now();
    // The watchdog ticks every 2 s and drops at 7 s of silence: 7 to 9 s
    // after the last sign of life, later on a loaded machine.
    const double silence = secondsBetween(connectedAt, droppedAt);
    EXPECT_GE(silence, 6.9);
    EXPECT_LE(silence, 20.0);
    EXPECT_TRUE(pollUntil([&] { return link.notices.count(0) >= 1; }, 30000));

    // The next socket check makes the connection again.
    ASSERT_TRUE(sim.link().waitUntil([&] { return sim.link().acceptedCount() >= 2; }, 30000));
    EXPECT_LE(secondsBetween(droppedAt, sim.link().acceptTimes().at(1)), 10.0);
    EXPECT_TRUE(pollUntil([&] { return link.notices.count(1) == 2; }, 30000));
}

TEST(LinkConnection, FileChannelTrafficKeepsASilentLinkUp)
{
    ControllerSimulator sim("127.0.0.21");
    ASSERT_TRUE(sim.start());
    sim.setHeartbeatAnswer(false);
    Link link("127.0.0.21");
    ASSERT_TRUE(link.module->startTcpThread());
    ASSERT_TRUE(sim.link().waitForConnection(30000));

    const auto until = Clock::now() + std::chrono::milliseconds(10500);
    while (Clock::now() < until) {
        link.module->setLastPingTime(QDateTime::currentDateTime());
        idleFor(500);
    }
    EXPECT_TRUE(sim.link().isConnected());
    EXPECT_EQ(sim.link().acceptedCount(), 1);
    EXPECT_EQ(link.notices.count(0), 0);
}

TEST(LinkConnection, RefusingControllerSeesOneAttemptPerCheck)
{
    ControllerSimulator sim("127.0.0.12");
    ASSERT_TRUE(sim.start());
    sim.link().setRefuseConnections(true);
    Link link("127.0.0.12");
    ASSERT_TRUE(link.module->startTcpThread());

    std::vector<Clock::time_point> attempts;
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(sim.link().waitUntil([&] { return sim.link().refusedCount() >= n; }, 30000)) << "attempt " << n;
        attempts.push_back(Clock::now());
        EXPECT_EQ(sim.link().refusedCount(), n) << "one attempt per check";
    }
    for (std::size_t i = 1; i < attempts.size(); ++i)
        EXPECT_LE(secondsBetween(attempts[i - 1], attempts[i]), 10.0) << "attempt " << i;
    // Seen by polling, and a late check may be followed by an early one: two
    // attempts can look close, but k attempts after any are k - 1 checks later.
    const double check = kPeriod / 180 / 1000.0;
    for (std::size_t i = 0; i < attempts.size(); ++i)
        for (std::size_t k = 2; i + k < attempts.size(); ++k)
            EXPECT_GE(secondsBetween(attempts[i], attempts[i + k]), 0.95 * (k - 1) * check)
                << "attempts " << i << " and " << i + k;
    // Every lost attempt is reported (twice: the loss and the reconnect mark).
    EXPECT_TRUE(pollUntil([&] { return link.notices.count(0) >= 6; }, 30000));
    // A refused attempt is connected for a moment (accepted, then closed):
    // with the controller gone, no attempt connects any more, and once the
    // last one has been seen closed a frame is refused, not queued.
    sim.stop();
    ASSERT_TRUE(pollUntil([&] { return !link.module->isLinkConnected(); }, 30000));
    EXPECT_FALSE(link.module->sendCommand(0x2002, "{}\n"));
}

TEST(LinkConnection, ManualStopHoldsAndManualStartConnectsAtOnce)
{
    ControllerSimulator sim("127.0.0.16");
    ASSERT_TRUE(sim.start());
    Link link("127.0.0.16");
    ASSERT_TRUE(link.module->startTcpThread());
    ASSERT_TRUE(sim.link().waitForConnection(30000));
    ASSERT_TRUE(pollUntil([&] { return link.notices.count(1) == 1; }, 30000));

    link.module->DisconnectToC();
    EXPECT_TRUE(link.module->get_handDisConnect());
    EXPECT_EQ(link.notices.states().back(), 0) << "the stop is reported at once";
    EXPECT_FALSE(link.module->sendCommand(0x2002, "{}\n"));
    ASSERT_TRUE(sim.link().waitForDisconnection(30000));
    sim.link().clearFrames();

    // Longer than two socket checks and two watchdog ticks: nothing happens.
    idleFor(4500);
    EXPECT_EQ(sim.link().acceptedCount(), 1);
    EXPECT_TRUE(sim.link().frames().empty());
    EXPECT_FALSE(link.module->sendCommand(0x2002, "{}\n"));

    // The manual start connects before it returns; the socket now belongs to
    // this thread, which reads it while it processes events.
    link.notices.clear();
    link.module->startConnectToC();
    EXPECT_FALSE(link.module->get_handDisConnect());
    EXPECT_EQ(link.notices.states(), std::vector<int>{1});
    ASSERT_TRUE(sim.link().waitForConnection(30000));
    EXPECT_EQ(sim.link().acceptedCount(), 2);

    // Writes to this thread's socket go out while it processes events.
    EXPECT_TRUE(link.module->sendCommand(0x1301, "{\"a\":1}\n"));
    EXPECT_TRUE(pollUntil([&] { return sim.link().framesWithWord(0x1301).size() == 1; }, 30000));
    ASSERT_TRUE(sim.link().push(0x1302, "{\"b\":2}\n"));
    EXPECT_TRUE(pollUntil([&] { return link.received.size() == 1; }, 30000));
    // Heartbeats of the link thread reach this thread's socket by the queued path.
    EXPECT_TRUE(pollUntil([&] { return sim.link().framesWithWord(0x7266).size() >= 1; }, 30000));

    // A stop of the host thread's socket, and a start again.
    link.module->DisconnectToC();
    ASSERT_TRUE(sim.link().waitForDisconnection(30000));
    link.module->startConnectToC();
    ASSERT_TRUE(sim.link().waitForConnection(30000));
    EXPECT_EQ(sim.link().acceptedCount(), 3);
    EXPECT_TRUE(link.module->sendCommand(0x1303, "{}\n"));
    EXPECT_TRUE(pollUntil([&] { return sim.link().framesWithWord(0x1303).size() == 1; }, 30000));
}

TEST(LinkConnection, ResetIpMovesTheConnection)
{
    ControllerSimulator first("127.0.0.17");
    ControllerSimulator second("127.0.0.18");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    Link link("127.0.0.17");
    ASSERT_TRUE(link.module->startTcpThread());
    ASSERT_TRUE(first.link().waitForConnection(30000));
    ASSERT_TRUE(pollUntil([&] { return link.notices.count(1) == 1; }, 30000));

    link.module->resetIP("127.0.0.18");
    EXPECT_EQ(link.notices.states().back(), 0);
    EXPECT_FALSE(link.module->sendCommand(0x2002, "{}\n"));
    ASSERT_TRUE(first.link().waitForDisconnection(30000));
    ASSERT_TRUE(second.link().waitForConnection(30000));
    ASSERT_TRUE(pollUntil([&] { return link.notices.states().back() == 1; }, 30000));
    EXPECT_TRUE(link.module->sendCommand(0x1304, "{}\n"));
    EXPECT_TRUE(second.link().waitForFrame(0x1304, 30000));
    EXPECT_EQ(first.link().acceptedCount(), 1);

    // During a manual stop the address is only stored; the start uses it.
    link.module->DisconnectToC();
    ASSERT_TRUE(second.link().waitForDisconnection(30000));
    link.module->resetIP("127.0.0.17");
    idleFor(2500);
    EXPECT_EQ(first.link().acceptedCount(), 1);
    EXPECT_EQ(second.link().acceptedCount(), 1);
    link.module->startConnectToC();
    ASSERT_TRUE(first.link().waitForConnection(30000));
    EXPECT_EQ(first.link().acceptedCount(), 2);
}

// Connection attempts that hang (a network that drops packets): the manual
// stop, the address change and the address query return at once instead of
// waiting for the attempt under way, and each attempt is followed by a whole
// check interval before the next (none back to back).
TEST(LinkConnection, AttemptsThatHangHoldUpNothing)
{
    const char* const address = "127.0.29.10";
    HangingListener listener;
    std::string why;
    if (!listener.start(address, kPort, why))
        GTEST_SKIP() << "no hanging connection attempts here: " << why;
    DebugLines attemptLines("尝试连接IP");
    Link link(address);
    ASSERT_TRUE(link.module->startTcpThread());
    // Waiting for the second attempt to start: the first ended by itself.
    std::vector<Clock::time_point> starts;
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(pollUntil([&] { return attemptLines.count() >= n; }, 60000));
        starts.push_back(Clock::now());
    }
    // Time out (5 s, a coarse timer may end it 5% early) plus a whole
    // interval (1666 ms, likewise), less a second for seeing the first start
    // late (the lines are polled); an attempt per check would be 1.666 s.
    EXPECT_GE(secondsBetween(starts[0], starts[1]), 0.95 * (5.0 + 1.666) - 1.0);

    const auto timed = [](const std::function<void()>& call) {
        const auto from = Clock::now();
        call();
        return secondsBetween(from, Clock::now());
    };
    // Both return before the 5 s attempt under way could end (a coarse timer
    // may end it 5% early; its start is seen within milliseconds): a call
    // that waited for it would end no sooner.
    const double beforeAttemptEnds = 0.8 * 5.0;
    ASSERT_TRUE(pollUntil([&] { return attemptLines.count() >= 3; }, 60000)); // one is under way
    EXPECT_LT(timed([&] { link.module->resetIP(QString::fromLatin1(address)); }), beforeAttemptEnds);
    ASSERT_TRUE(pollUntil([&] { return attemptLines.count() >= 4; }, 60000));
    EXPECT_LT(timed([&] { link.module->DisconnectToC(); }), beforeAttemptEnds);
    EXPECT_TRUE(link.module->get_handDisConnect());
}
