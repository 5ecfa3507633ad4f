// The link against a controller on its worst day: one that stops reading
// (stops then wait for it in a bounded line), one that floods heartbeats
// without reading, one large arrival, and frames that must leave at once
// although no reply separates them.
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
#include <vector>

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
        return sim.start() && link->startTcpThread() && sim.link().waitForConnection(30000)
               && pollUntil([&] { return link->connected.load(); }, 30000);
    }
    // Keeps the watchdog quiet while the controller cannot answer.
    void keepAlive() { link->setLastPingTime(QDateTime::currentDateTime()); }

    ControllerSimulator sim;
    std::unique_ptr<TcpConnectModulePrivate> link;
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

// The peer reads again: the queue drains until a send succeeds, and its
// frame {"after":1} arrives.
bool readAgainAndSendAfter(HostileFixture& f)
{
    f.keepAlive();
    f.sim.link().setStopReading(false);
    return pollUntil([&] {
        f.keepAlive();
        return f.link->sendCommand(0x3002, "{\"after\":1}\n");
    }, 60000) && f.sim.link().waitForFrame(0x3002, 60000);
}

// Numbered 1000-byte requests until one is refused, round after round until
// the system takes nothing more: once the link thread has handed all it was
// given to the socket, the socket itself holds more than half the bound.
// From then on nothing can drain while the peer does not read. The number
// accepted, or -1 when a round was never refused or the socket never held
// that much. `mostUnsent` gets the most unsent bytes seen.
int fillUntilNothingDrains(HostileFixture& f, qint64& mostUnsent)
{
    int accepted = 0;
    for (int round = 0; round < 64; ++round) {
        bool refused = false;
        for (int i = 0; i < 65536 && !refused; ++i) {
            if (f.link->sendCommand(0x3001, numbered(accepted, 990)))
                ++accepted;
            else
                refused = true;
            mostUnsent = std::max(mostUnsent, f.link->unsentBytes());
            if (i % 256 == 0)
                f.keepAlive();
        }
        const bool settled = pollUntil([&] {
            f.keepAlive();
            return f.link->unsentBytes() == f.link->socketBufferedBytes();
        }, 60000);
        if (!refused || !settled)
            return -1;
        if (f.link->socketBufferedBytes() > TcpConnectModulePrivate::kMaxUnsentBytes / 2)
            return accepted;
    }
    return -1;
}

} // namespace

TEST(LinkHostile, PeerThatStopsReadingBoundsTheSendQueue)
{
    HostileFixture f("127.0.20.1");
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();
    ch.setStopReading(true);
    DebugLines dropLines("send queue full");

    // Sends past the bound return false; once the socket holds more than
    // half of it, nothing drains.
    qint64 mostUnsent = 0;
    const int accepted = fillUntilNothingDrains(f, mostUnsent);
    ASSERT_GE(accepted, 0) << "sends past the bound must return false";
    // A reading taken while the link thread moves a frame from its queue
    // into the socket can count what is left of that one frame twice (the
    // bound itself is kept by reserving bytes before they are queued).
    EXPECT_LE(mostUnsent, TcpConnectModulePrivate::kMaxUnsentBytes + 990 + ovk::kFrameOverhead);

    // Every send is refused now, one of a few bytes and a single raw byte
    // too (they would fit the bound's last bytes), and the refusal is
    // reported once, not per frame.
    const int lines = dropLines.count();
    EXPECT_GE(lines, 1);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(f.link->sendCommand(0x3001, numbered(-1, 990)));
    EXPECT_FALSE(f.link->sendCommand(0x3001, "x"));
    EXPECT_FALSE(f.link->sendRawData(QByteArray(1, 'r')));
    EXPECT_FALSE(f.link->sendRawData(QByteArray(1024, 'r')));
    EXPECT_EQ(dropLines.count(), lines);
    EXPECT_TRUE(f.link->connected.load());

    // Once the peer reads again, the queue drains and sends succeed.
    ASSERT_TRUE(readAgainAndSendAfter(f)) << "nothing was sent after the peer read again";

    // Every accepted frame arrived, whole and in order; no refused one did.
    const auto got = ch.framesWithWord(0x3001);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(accepted));
    for (int i = 0; i < accepted; ++i)
        ASSERT_EQ(numberOf(got[static_cast<std::size_t>(i)].payload), i);
    EXPECT_EQ(ch.badCrcCount(), 0);
    EXPECT_EQ(ch.headErrorCount(), 0);
    EXPECT_EQ(ch.rawReceived().count(QByteArray(1024, 'r')), 0);
}

// Stops past the send bound wait for a controller that stops reading, in a
// line of bounded size: an identical stop takes the place of the one that
// waits, at the end of the line (also one sent again after others), and of
// one command word at most TcpSocket::kMaxKeptOfKind wait,
// the oldest giving way. Every other frame is refused while they wait. Once
// the controller reads, the line goes out, in order, after what the socket
// held and before anything sent later.
TEST(LinkHostile, StopsWaitForAPeerThatStopsReadingInABoundedLine)
{
    // The system may still take bytes from a peer that does not read (it
    // compacts the peer's receive queue and opens the window again), and
    // then lets the line out early, which is right but leaves the counts
    // below nothing to say. Such a round is run again on a new connection.
    std::unique_ptr<HostileFixture> fixture;
    int accepted = -1;
    const QByteArray first = "{\"axis\":1}\n";
    constexpr int kDifferent = 40;
    int waitingAfterFirst = 0, waitingAfterSame = 0, waitingAfterDifferent = 0, waitingAfterPause = 0,
        waitingAfterAgain = 0;
    // The oldest jog stop still waiting once the newest kMaxKeptOfKind do;
    // sent again after the pause, it moves behind the pause.
    const QByteArray again = "{\"axis\":" + QByteArray::number(100 + kDifferent - TcpSocket::kMaxKeptOfKind) + "}\n";
    for (int round = 0; round < 5; ++round) {
        fixture.reset();
        const QByteArray address = "127.0.94." + QByteArray::number(2 + round);
        fixture = std::make_unique<HostileFixture>(address.constData());
        HostileFixture& f = *fixture;
        ASSERT_TRUE(f.connect());
        f.sim.link().setStopReading(true);
        qint64 mostUnsent = 0;
        accepted = fillUntilNothingDrains(f, mostUnsent);
        ASSERT_GE(accepted, 0) << "the socket never held the bound";

        // What room is left takes stops; then one waits, and the same stop
        // again and again takes its place. The room is anything up to half
        // the bound: the system may have taken more since the last refusal.
        const qint64 mostToFill = TcpConnectModulePrivate::kMaxUnsentBytes / first.size() + 1;
        for (qint64 i = 0; i < mostToFill && f.link->stopsWaiting() == 0; ++i) {
            ASSERT_TRUE(f.link->sendCommand(0x2902, first));
            if (i % 256 == 0)
                f.keepAlive();
        }
        waitingAfterFirst = f.link->stopsWaiting();
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(f.link->sendCommand(0x2902, first));
        waitingAfterSame = f.link->stopsWaiting();
        // Different ones of one word: the newest kMaxKeptOfKind wait.
        for (int axis = 100; axis < 100 + kDifferent; ++axis)
            ASSERT_TRUE(f.link->sendCommand(0x2902, "{\"axis\":" + QByteArray::number(axis) + "}\n"));
        waitingAfterDifferent = f.link->stopsWaiting();
        ASSERT_TRUE(f.link->sendCommand(0x2401, "{\"robot\":1,\"type\":1}\n"));
        waitingAfterPause = f.link->stopsWaiting();
        ASSERT_TRUE(f.link->sendCommand(0x2902, again));
        waitingAfterAgain = f.link->stopsWaiting();
        // Nothing else overtakes them, a frame of a few bytes neither.
        EXPECT_FALSE(f.link->sendCommand(0x3002, "{\"late\":1}\n"));
        EXPECT_FALSE(f.link->sendCommand(0x3001, "x"));
        if (waitingAfterFirst == 1 && waitingAfterSame == 1 && waitingAfterDifferent == TcpSocket::kMaxKeptOfKind
            && waitingAfterPause == TcpSocket::kMaxKeptOfKind + 1 && waitingAfterAgain == waitingAfterPause)
            break;
        // A count below what waits was a line let out: the system took bytes.
        if (waitingAfterFirst == 1 && waitingAfterSame <= 1 && waitingAfterDifferent <= TcpSocket::kMaxKeptOfKind
            && waitingAfterPause <= TcpSocket::kMaxKeptOfKind + 1 && waitingAfterAgain <= TcpSocket::kMaxKeptOfKind + 1)
            continue;
        break;
    }
    HostileFixture& f = *fixture;
    auto& ch = f.sim.link();
    EXPECT_EQ(waitingAfterFirst, 1);
    EXPECT_EQ(waitingAfterSame, 1) << "identical stops pile up";
    EXPECT_EQ(waitingAfterDifferent, TcpSocket::kMaxKeptOfKind);
    EXPECT_EQ(waitingAfterPause, TcpSocket::kMaxKeptOfKind + 1);
    EXPECT_EQ(waitingAfterAgain, TcpSocket::kMaxKeptOfKind + 1) << "a stop identical to one waiting did not take its place";

    ASSERT_TRUE(readAgainAndSendAfter(f)) << "nothing was sent after the peer read again";
    EXPECT_EQ(f.link->stopsWaiting(), 0);

    // The filler in order, then the stops, then what came after them.
    std::vector<ovksim::SimFrame> frames;
    for (const ovksim::SimFrame& frame : ch.frames())
        if (frame.word != 0x7266)
            frames.push_back(frame);
    ASSERT_GE(frames.size(), static_cast<std::size_t>(accepted) + TcpSocket::kMaxKeptOfKind + 2);
    for (int i = 0; i < accepted; ++i)
        ASSERT_EQ(numberOf(frames[static_cast<std::size_t>(i)].payload), i);
    std::vector<QByteArray> expected;
    for (int axis = 100 + kDifferent - TcpSocket::kMaxKeptOfKind + 1; axis < 100 + kDifferent; ++axis)
        expected.push_back("{\"axis\":" + QByteArray::number(axis) + "}\n");
    expected.push_back("{\"robot\":1,\"type\":1}\n");
    // At the end of the line, not at the place of the one it replaced.
    expected.push_back(again);
    expected.push_back("{\"after\":1}\n");
    std::vector<QByteArray> tail;
    for (std::size_t i = frames.size() - expected.size(); i < frames.size(); ++i)
        tail.push_back(frames[i].payload);
    EXPECT_EQ(tail, expected);
    // Before the line, only the stops that found room.
    std::size_t others = 0;
    for (std::size_t i = static_cast<std::size_t>(accepted); i < frames.size() - expected.size(); ++i)
        others += frames[i].payload == first ? 0 : 1;
    EXPECT_EQ(others, 0u) << "frames other than the stops that found room came before the line";
    EXPECT_EQ(ch.framesWithWord(0x3002).size(), 1u);
}

TEST(LinkHostile, SendBoundStartsCleanOnANewConnection)
{
    HostileFixture f("127.0.29.1");
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();
    ch.setStopReading(true);
    bool refused = false;
    for (int i = 0; i < 200000 && !refused; ++i) {
        refused = !f.link->sendCommand(0x3001, numbered(i, 1014));
        if (i % 256 == 0)
            f.keepAlive();
    }
    ASSERT_TRUE(refused);

    // The stalled connection goes; the next one owes nothing to it.
    DebugLines drained("send queue drained");
    ch.dropConnection();
    ch.setStopReading(false);
    ASSERT_TRUE(ch.waitUntil([&] { return ch.acceptedCount() >= 2 && ch.isConnected(); }, 30000));
    ASSERT_TRUE(pollUntil([&] { return f.link->connected.load(); }, 30000));
    EXPECT_TRUE(f.link->sendCommand(0x3002, "{\"fresh\":1}\n"));
    ASSERT_TRUE(ch.waitForFrame(0x3002, 30000));
    EXPECT_EQ(drained.count(), 0) << "frames refused on the old connection are not counted on the new one";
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
    ch.startFlood(0x7266, QByteArray(60000, 't'));
    ASSERT_TRUE(pollUntil([&] { return held.load() == 1; }, 30000));

    // The flood is real (many times the receive bound), the reader never
    // holds more than its slice and one frame, and the echoes stay within
    // the send bound.
    ASSERT_TRUE(pollUntil([&] { return ch.floodFramesSent() >= 100; }, 60000));
    EXPECT_LE(f.link->unsentBytes(), TcpConnectModulePrivate::kMaxUnsentBytes);
    EXPECT_LE(f.link->receiveBufferPeak(), TcpConnectModulePrivate::kReadBufferBytes + ovk::kMaxFrameSize);

    // The link thread stays free for its timers: echoes are no sign of
    // life, so the watchdog drops the flooding controller as any silent one.
    ASSERT_TRUE(ch.waitUntil([&] { return !ch.isConnected() || ch.acceptedCount() >= 2; }, 60000));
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
    EXPECT_TRUE(pollUntil([&] { return f.link->receiveBufferSize() == 0; }, 30000));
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
        ASSERT_TRUE(pollUntil([&] { return answers.load() == i + 1; }, 30000));
        ch.clearFrames();
        ASSERT_TRUE(f.link->sendCommand(0x2901, "{\"axis\":1,\"robot\":1}\n"));
        ASSERT_TRUE(f.link->sendCommand(0x2902, "{\"axis\":1}\n"));
        ASSERT_TRUE(ch.waitForFrame(0x2902, 30000));
        const auto first = ch.framesWithWord(0x2901);
        const auto second = ch.framesWithWord(0x2902);
        ASSERT_EQ(first.size(), 1u);
        const double gapMs = 1000.0 * secondsBetween(first[0].time, second[0].time);
        if (gapMs < 30.0)
            ++quick;
    }
    // A loaded machine may delay a pair now and then; Nagle delays nearly
    // all, each by the controller's delayed ACK (40 ms or more).
    EXPECT_GE(quick, kPairs / 2) << quick << " of " << kPairs << " pairs arrived together";
}

// Junk whose heads claim long lengths, then a good frame: the good frame is
// handed on, the heartbeats go on, and the watchdog never drops the
// connection. The controller's heartbeat answers come behind the junk, so
// cutting it must end within the 7 s of silence the watchdog allows: four
// times the longest frame is enough to cross every claimed length and stays
// well inside that under a sanitizer on busy cores. The cutter's cost per
// byte and its slices are counted in the frame tests.
TEST(LinkHostile, LongLengthJunkNeitherStallsTheLinkNorHidesTheFrameAfterIt)
{
    const struct {
        const char* name;
        const char* address;
        QByteArray unit;
    } junks[] = {{"NfNf...", "127.0.29.2", QByteArray("Nf")},
                 {"Nf FF FF...", "127.0.29.3", QByteArray("Nf\xFF\xFF", 4)}};
    for (const auto& junk : junks) {
        SCOPED_TRACE(junk.name);
        HostileFixture f(junk.address);
        FrameLog received;
        QObject::connect(f.link.get(), &TcpConnectModulePrivate::receivedData,
                         [&](quint16 w, QByteArray d) { received.add(w, d); });
        DebugLines quiet("head error"); // keeps the per-byte messages out of the log
        ASSERT_TRUE(f.connect());
        auto& ch = f.sim.link();
        constexpr int kJunkBytes = 4 * ovk::kMaxFrameSize;
        QByteArray all;
        all.reserve(kJunkBytes + 64);
        while (all.size() < kJunkBytes)
            all += junk.unit;
        const QByteArray good("{\"data\":\"after the junk\"}\n");
        ASSERT_TRUE(ch.pushRaw(all + ovksim::makeFrame(0x2B05, good)));

        ASSERT_TRUE(pollUntil([&] { return received.size() >= 1; }, 60000));
        EXPECT_EQ(received.frames().front(), std::make_pair(quint16(0x2B05), good));
        // Two more heartbeats after it, so the gaps around the junk are seen.
        const std::size_t beats = ch.framesWithWord(0x7266).size();
        ASSERT_TRUE(ch.waitForFrame(0x7266, 30000, beats + 2));

        const auto heartbeats = ch.framesWithWord(0x7266);
        double widest = 0;
        for (std::size_t i = 1; i < heartbeats.size(); ++i)
            widest = std::max(widest, secondsBetween(heartbeats[i - 1].time, heartbeats[i].time));
        // One every 1.666 s; the bound leaves room for a loaded machine.
        EXPECT_LE(widest, 6.0) << "heartbeats every 1.666 s, junk or not";
        EXPECT_EQ(ch.acceptedCount(), 1) << "the watchdog kept the connection";
        EXPECT_TRUE(f.link->connected.load());
    }
}

// A controller's own heartbeats are all echoed; a peer that mirrors every
// byte back gets at most about one echo per heartbeat interval, so the
// echo cannot feed on itself.
TEST(LinkHostile, HeartbeatEchoKeepsUpWithAControllerButNotWithAMirror)
{
    {
        HostileFixture f("127.0.29.4");
        auto& ch = f.sim.link();
        // The controller answers each of our heartbeats and sends one of its
        // own, numbered.
        auto sent = std::make_shared<std::atomic<int>>(0);
        ch.setReplyRule(0x7266, [sent](const ovksim::SimFrame& fr) {
            if (!fr.payload.contains("\"time\""))
                return std::vector<ovksim::SimReply>{}; // an echo of ours
            const int n = sent->fetch_add(1);
            return std::vector<ovksim::SimReply>{
                {0x7267, fr.payload}, {0x7266, QByteArray("{\"ctl\":") + QByteArray::number(n) + "}\n"}};
        });
        ASSERT_TRUE(f.connect());
        const auto echoes = [&] {
            int n = 0;
            for (const auto& fr : ch.framesWithWord(0x7266))
                n += fr.payload.contains("\"ctl\"") ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(ch.waitUntil([&] { return sent->load() >= 4 && echoes() == sent->load(); }, 60000))
            << echoes() << " echoes of " << sent->load();
    }
    {
        HostileFixture f("127.0.29.5");
        auto& ch = f.sim.link();
        ch.setMirror(true);
        ASSERT_TRUE(f.connect());
        const auto from = Clock::now();
        idleFor(10000);
        const double seconds = secondsBetween(from, Clock::now());
        // Our own heartbeats, one per check, and at most as many echoes (and
        // the few echoes in hand); a loop would make thousands.
        const double most = 2 * (seconds / 1.5 + 1) + TcpConnectModulePrivate::kEchoBurst + 2;
        EXPECT_LE(static_cast<double>(ch.framesWithWord(0x7266).size()), most);
    }
}

// A host thread that runs none of its events for a while: the frames handed
// on (each with a queued delivery) stop at the bound, the reader then leaves
// the controller's bytes in TCP, the watchdog does not count that as
// silence, and once the host runs its events every frame arrives, in order.
TEST(LinkHostile, ReaderWaitsForAHostThreadThatRunsNoEvents)
{
    QObject receiver; // lives on the host thread: deliveries are queued
    HostileFixture f("127.0.29.6");
    std::vector<quint64> numbers;
    QObject::connect(f.link.get(), &TcpConnectModulePrivate::receivedData, &receiver,
                     [&](quint16 w, QByteArray d) {
                         if (w == 0x2B05)
                             numbers.push_back(d.mid(8, d.indexOf('}') - 8).toULongLong());
                     });
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();
    ch.startNumberedFlood(0x2B05, [](uint64_t n) {
        return QByteArray("{\"data\":") + QByteArray::number(static_cast<qulonglong>(n)) + "}\n";
    });

    // The host thread runs no events now.
    ASSERT_TRUE(ch.waitUntil([&] { return f.link->readingPausedForHost(); }, 60000));
    const auto paused = Clock::now();
    EXPECT_LE(f.link->hostBacklogFrames(), TcpConnectModulePrivate::kMaxHostBacklogFrames);
    EXPECT_LE(f.link->hostBacklogBytes(), TcpConnectModulePrivate::kMaxHostBacklogBytes);
    // Longer than the watchdog's limit: the connection stays.
    ch.waitUntil([&] { return !ch.isConnected(); }, 10000);
    EXPECT_GE(secondsBetween(paused, Clock::now()), 9.0);
    EXPECT_TRUE(ch.isConnected());
    EXPECT_EQ(ch.acceptedCount(), 1);
    EXPECT_LE(f.link->hostBacklogFrames(), TcpConnectModulePrivate::kMaxHostBacklogFrames);
    EXPECT_TRUE(numbers.empty());

    // The host catches up, more than once over; nothing is lost or reordered.
    ASSERT_TRUE(pollUntil([&] { return numbers.size() > 3 * TcpConnectModulePrivate::kMaxHostBacklogFrames; }, 60000));
    ch.stopFlood();
    for (std::size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], i);
}
