// The link against a controller on its worst day: one that stops reading,
// one that floods heartbeats without reading, one large arrival, and frames
// that must leave at once although no reply separates them.
#include "controllersim.h"
#include "frame.h"
#include "linktestutil.h"
#include "tcpconnectmoduleprivate.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace linktest;
using ovksim::Clock;
using ovksim::ControllerSimulator;

namespace {

class HostileFixture
{
public:
    explicit HostileFixture(const char* address) : sim(address)
    {
        link = std::make_unique<TcpConnectModulePrivate>(address, 6001, 300000);
    }
    bool connect()
    {
        return sim.start() && link->startTcpThread() && sim.link().waitForConnection(6000)
               && pollUntil([&] { return link->connected.load(); }, 3000);
    }
    // Keeps the watchdog quiet while the controller cannot answer.
    void keepAlive() { link->setLastPingTime(QDateTime::currentDateTime()); }

    ControllerSimulator sim;
    std::unique_ptr<TcpConnectModulePrivate> link;
};

// Counts the debug lines that contain `needle` (any thread).
class LineCounter
{
public:
    explicit LineCounter(const char* needle)
    {
        s_needle = needle;
        s_count.store(0);
        old_ = qInstallMessageHandler(&handler);
    }
    ~LineCounter() { qInstallMessageHandler(old_); }
    int count() const { return s_count.load(); }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (msg.contains(QLatin1String(s_needle)))
            s_count.fetch_add(1);
    }
    static inline const char* s_needle = "";
    static inline std::atomic<int> s_count{0};
    QtMessageHandler old_;
};

QByteArray numbered(int i, int size)
{
    QByteArray p = QByteArray::number(i).rightJustified(10, '0');
    p.append(QByteArray(size - p.size(), 'x'));
    return p;
}

int numberOf(const QByteArray& payload)
{
    return payload.left(10).toInt();
}

} // namespace

TEST(LinkHostile, PeerThatStopsReadingBoundsTheSendQueue)
{
    HostileFixture f("127.0.20.1");
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();
    ch.setStopReading(true);
    LineCounter dropLines("send queue full");

    // 1 KiB requests until one is refused. Kernel buffers take their share
    // first; the cap is far above them and the bound together.
    const qint64 cap = 64 * 1024 * 1024;
    int accepted = 0;
    bool refused = false;
    qint64 mostUnsent = 0;
    for (qint64 sent = 0; sent < cap && !refused; sent += 1024) {
        if (f.link->sendCommand(0x3001, numbered(accepted, 1014)))
            ++accepted;
        else
            refused = true;
        mostUnsent = std::max(mostUnsent, f.link->unsentBytes());
        if (accepted % 256 == 0)
            f.keepAlive();
    }
    ASSERT_TRUE(refused) << "sends past the bound must return false";
    EXPECT_LE(mostUnsent, TcpConnectModulePrivate::kMaxUnsentBytes);

    // Further sends keep failing while the peer does not read; the drop is
    // reported once, not per frame.
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(f.link->sendCommand(0x3001, numbered(-1, 1014)));
    EXPECT_FALSE(f.link->sendRawData(QByteArray(1024, 'r')));
    EXPECT_EQ(dropLines.count(), 1);
    EXPECT_TRUE(f.link->connected.load());

    // Once the peer reads again, the queue drains and sends succeed.
    f.keepAlive();
    ch.setStopReading(false);
    ASSERT_TRUE(pollUntil([&] { return f.link->sendCommand(0x3002, "{\"after\":1}\n"); }, 15000));
    ASSERT_TRUE(ch.waitForFrame(0x3002, 15000));

    // Every accepted frame arrived, whole and in order; no refused one did.
    const auto got = ch.framesWithWord(0x3001);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(accepted));
    for (int i = 0; i < accepted; ++i)
        ASSERT_EQ(numberOf(got[static_cast<std::size_t>(i)].payload), i);
    EXPECT_EQ(ch.badCrcCount(), 0);
    EXPECT_EQ(ch.headErrorCount(), 0);
    EXPECT_EQ(ch.rawReceived().count(QByteArray(1024, 'r')), 0);
}

TEST(LinkHostile, HeartbeatFloodFromAPeerThatDoesNotReadStaysBounded)
{
    HostileFixture f("127.0.20.2");
    f.sim.setHeartbeatAnswer(false);
    // A slot that holds the link thread for a moment lets the flood pile up
    // in the system meanwhile, as on a loaded host.
    std::atomic<int> held{0};
    QObject::connect(f.link.get(), &TcpConnectModulePrivate::receivedData,
                     [&](quint16 w, QByteArray) {
                         if (w == 0x3003) {
                             std::this_thread::sleep_for(std::chrono::milliseconds(400));
                             held.fetch_add(1);
                         }
                     });
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();
    ch.setStopReading(true);
    ASSERT_TRUE(ch.push(0x3003, "{}\n"));
    const auto floodStart = Clock::now();
    ch.startFlood(0x7266, QByteArray(60000, 't'));
    ASSERT_TRUE(pollUntil([&] { return held.load() == 1; }, 5000));

    // The echoes are dropped past the send bound, the reader never holds
    // more than its slice and one frame, and the flood is real.
    ASSERT_TRUE(pollUntil([&] { return ch.floodFramesSent() >= 400; }, 15000));
    EXPECT_LE(f.link->unsentBytes(), TcpConnectModulePrivate::kMaxUnsentBytes);
    EXPECT_LE(f.link->receiveBufferPeak(), TcpConnectModulePrivate::kReadBufferBytes + ovk::kMaxFrameSize);

    // The link thread stays free for its timers: echoes are no sign of
    // life, so the watchdog drops the flooding controller as any silent one.
    ASSERT_TRUE(ch.waitUntil([&] { return !ch.isConnected() || ch.acceptedCount() >= 2; }, 20000));
    EXPECT_LE(secondsBetween(floodStart, Clock::now()), 12.0);
    EXPECT_LE(f.link->receiveBufferPeak(), TcpConnectModulePrivate::kReadBufferBytes + ovk::kMaxFrameSize);
}

TEST(LinkHostile, EightMegabyteArrivalIsCutWholeAndInOrder)
{
    HostileFixture f("127.0.20.3");
    std::atomic<int> count{0};
    std::atomic<int> outOfOrder{0};
    QObject::connect(f.link.get(), &TcpConnectModulePrivate::receivedData, [&](quint16 w, QByteArray d) {
        if (w != 0x3004)
            return;
        const int n = count.load();
        if (numberOf(d) != n || d.size() != 30)
            outOfOrder.fetch_add(1);
        count.store(n + 1);
    });
    ASSERT_TRUE(f.connect());

    // 8 MiB of 40-byte frames in one write.
    constexpr int kFrames = 8 * 1024 * 1024 / 40;
    QByteArray all;
    all.reserve(kFrames * 40);
    for (int i = 0; i < kFrames; ++i)
        all.append(ovksim::makeFrame(0x3004, numbered(i, 30)));
    ASSERT_TRUE(f.sim.link().pushRaw(all));
    ASSERT_TRUE(pollUntil([&] {
        f.keepAlive();
        return count.load() == kFrames;
    }, 60000)) << count.load() << " of " << kFrames;
    EXPECT_EQ(outOfOrder.load(), 0);
    // The reader may still be cutting what followed the last frame (heartbeat answers).
    EXPECT_TRUE(pollUntil([&] { return f.link->receiveBufferSize() == 0; }, 3000));
    EXPECT_LE(f.link->receiveBufferPeak(), TcpConnectModulePrivate::kReadBufferBytes + ovk::kMaxFrameSize);
    EXPECT_TRUE(f.link->connected.load());
}

TEST(LinkHostile, BackToBackFramesLeaveWithoutWaitingForAnAck)
{
    HostileFixture f("127.0.20.4");
    std::atomic<int> answers{0};
    QObject::connect(f.link.get(), &TcpConnectModulePrivate::receivedData, [&](quint16 w, QByteArray) {
        if (w == 0x3006)
            answers.fetch_add(1);
    });
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();

    // A controller that has just answered a request delays its ACKs, hoping
    // to send them with its next answer. Pairs like jog then stop follow,
    // with no reply between the two frames: with Nagle's algorithm the
    // second waits for that delayed ACK (40 ms).
    ch.setReply(0x3005, 0x3006, "{}\n");
    ch.setNoReply(0x2901);
    ch.setNoReply(0x2902);
    constexpr int kPairs = 12;
    int quick = 0;
    for (int i = 0; i < kPairs; ++i) {
        ASSERT_TRUE(f.link->sendCommand(0x3005, "{}\n"));
        ASSERT_TRUE(pollUntil([&] { return answers.load() == i + 1; }, 5000));
        ch.clearFrames();
        ASSERT_TRUE(f.link->sendCommand(0x2901, "{\"axis\":1,\"robot\":1}\n"));
        ASSERT_TRUE(f.link->sendCommand(0x2902, "{\"axis\":1}\n"));
        ASSERT_TRUE(ch.waitForFrame(0x2902, 5000));
        const auto first = ch.framesWithWord(0x2901);
        const auto second = ch.framesWithWord(0x2902);
        ASSERT_EQ(first.size(), 1u);
        const double gapMs = 1000.0 * secondsBetween(first[0].time, second[0].time);
        if (gapMs < 20.0)
            ++quick;
    }
    // A loaded machine may delay a pair now and then; Nagle delays nearly all.
    EXPECT_GE(quick, kPairs * 3 / 4) << quick << " of " << kPairs << " pairs arrived together";
}
