// The write marks of the link's frames against the controller simulator: a
// frame is marked with every byte that had arrived when the system took it,
// not with what arrived by the time it was handed over, and a frame that
// never left (refused, or dropped with its connection) marks nothing. A
// reply is taken for the frame only when it arrived after that mark
// (TcpConnectModule::readAfterWrite with the reply's read position). A
// frame handed over while the reading thread hands on reports is written
// before the next report is handed on, and a gated frame goes out only
// while its gate is open. Loopback addresses 127.0.83.1 to 127.0.83.4.
#include "controllersim.h"
#include "linktestutil.h"
#include "tcpconnectmodule.h"
#include "tcpconnectmoduleprivate.h"

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

using namespace linktest;
using ovksim::ControllerSimulator;
using ovksim::makeFrame;

namespace {

constexpr int kBoundMs = 60000;
constexpr quint16 kRequest = 0x2F07;
constexpr quint16 kReply = 0x2F08;
constexpr quint16 kReport = 0x2B05;

// The read position each reply (by payload) was dispatched at, as the
// reading thread saw it.
class ReplyPositions
{
public:
    void add(const QByteArray& payload, qint64 position)
    {
        std::lock_guard<std::mutex> lock(m_);
        positions_[payload] = position;
    }
    // -1 until the reply was dispatched.
    qint64 of(const QByteArray& payload) const
    {
        std::lock_guard<std::mutex> lock(m_);
        const auto it = positions_.find(payload);
        return it == positions_.end() ? -1 : it->second;
    }

private:
    mutable std::mutex m_;
    std::map<QByteArray, qint64> positions_;
};

// A started link connected to a simulator that sends nothing but what the
// test pushes (no heartbeat answers): the bytes that reach the library's
// socket can be counted.
class MarkFixture
{
public:
    explicit MarkFixture(const char* address) : address(address), sim(address)
    {
        sim.setHeartbeatAnswer(false);
        link = std::make_unique<TcpConnectModulePrivate>(address, 6001, 300000);
        // On the reading thread, as the reply is dispatched.
        QObject::connect(link.get(), &TcpConnectModulePrivate::receivedData, [this](quint16 word, QByteArray payload) {
            if (word == kReply)
                replies.add(payload, TcpConnectModulePrivate::readPositionBeingDispatched());
        });
    }
    bool connect()
    {
        return sim.start() && link->startTcpThread() && sim.link().waitForConnection(30000)
               && pollUntil([&] { return link->connected.load(); }, 30000);
    }
    // Polls `pred`, keeping the watchdog quiet while the controller sends
    // nothing.
    bool until(const std::function<bool()>& pred)
    {
        return pollUntil([&] {
            link->setLastPingTime(QDateTime::currentDateTime());
            return pred();
        }, kBoundMs);
    }
    // The request, sent from this thread with a mark of its own (and a
    // gate); the link's answer.
    bool sendMarked(const TcpConnectModule::WriteMark& mark, const QByteArray& payload,
                    const TcpConnectModule::WriteGate& gate = nullptr)
    {
        TcpConnectModule::markFramesOfThisThread(mark, gate);
        const bool handed = link->sendCommand(kRequest, payload);
        TcpConnectModule::markFramesOfThisThread(nullptr);
        return handed;
    }
    // Waits until the reply was dispatched; its read position.
    qint64 dispatchedAt(const QByteArray& payload)
    {
        until([&] { return replies.of(payload) >= 0; });
        return replies.of(payload);
    }
    // Pushes a reply and waits until it was dispatched; its read position.
    qint64 replyRead(const QByteArray& payload)
    {
        return sim.link().push(kReply, payload) ? dispatchedAt(payload) : -1;
    }

    const char* const address;
    ReplyPositions replies;
    ControllerSimulator sim;
    std::unique_ptr<TcpConnectModulePrivate> link;
};

bool written(const TcpConnectModule::WriteMark& mark)
{
    return mark->load() != TcpConnectModule::kNotWritten;
}

// Holds the reading thread in the slot of the report "hold" until released,
// and notes, as the report after it is handed on, whether the frame of
// `mark` had been written by then. The link thread runs its slot until the
// fixture has stopped it: a test declares it before the fixture, which is
// then destroyed first, and releases it with a HeldReader::Release declared
// after the fixture, so that a test ending early does not keep the link
// thread held while the fixture stops it.
struct HeldReader {
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::atomic<int> writtenAtNext{-1};
    TcpConnectModule::WriteMark mark = TcpConnectModule::newWriteMark();

    // Connects the fixture's link and holds its reading thread in the
    // first of the reports, sent in one write: they reach the reading
    // thread in one arrival.
    bool holdIn(MarkFixture& f)
    {
        QByteArray bytes = makeFrame(kReport, "{\"data\":\"hold\"}\n");
        for (int i = 0; i < 20; ++i)
            bytes += makeFrame(kReport, "{\"data\":\"next\"}\n");
        attach(*f.link);
        return f.connect() && f.sim.link().pushRaw(bytes) && pollUntil([&] { return holding.load(); }, kBoundMs);
    }

    struct Release {
        HeldReader& reader;
        ~Release() { reader.release = true; }
    };

private:
    void attach(TcpConnectModulePrivate& link)
    {
        QObject::connect(&link, &TcpConnectModulePrivate::receivedData, [this](quint16 word, QByteArray payload) {
            if (word != kReport)
                return;
            if (payload.startsWith("{\"data\":\"hold\"")) {
                holding = true;
                for (int i = 0; i < kBoundMs && !release.load(); ++i)
                    QThread::msleep(1);
            } else if (writtenAtNext.load() < 0) {
                writtenAtNext = written(mark) ? 1 : 0;
            }
        });
    }
};

} // namespace

// The frame is handed over while the reading thread is held in a report's
// slot, so it waits for that thread to be written; meanwhile a reply comes
// in a write of its own and reaches the system. The mark is taken as the
// frame is written, with that reply counted (it waited in the system): the
// reply is no answer to the frame, whether the thread reads it before or
// after it writes the frame. A reply after the frame is. Before, the mark
// counted only what the library had read; taken at the hand-over, it would
// not count the reply in any case.
TEST(LinkMarks, AReplyArrivingBetweenTheHandOverAndTheWriteCountsAsBefore)
{
    // Declared before the fixture: the link thread's slot reads them until
    // the fixture has stopped it.
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    MarkFixture f("127.0.83.1");
    QObject::connect(f.link.get(), &TcpConnectModulePrivate::receivedData, [&](quint16 word, QByteArray) {
        if (word != kReport)
            return;
        holding = true;
        for (int i = 0; i < kBoundMs && !release.load(); ++i)
            QThread::msleep(1);
    });
    ASSERT_TRUE(f.connect());
    ASSERT_TRUE(f.sim.link().push(kReport, "{\"data\":\"hold\"}\n"));
    ASSERT_TRUE(pollUntil([&] { return holding.load(); }, kBoundMs)) << "the report never came";

    const TcpConnectModule::WriteMark mark = TcpConnectModule::newWriteMark();
    ASSERT_TRUE(f.sendMarked(mark, "{\"coord\":0,\"robot\":1}\n"));
    const QByteArray early = "{\"pos\":[1,1,1,1,1,1],\"robot\":1}\n";
    const long long before = bytesReceivedFrom(f.address);
    ASSERT_GE(before, 0) << "the system does not give the bytes its socket received";
    ASSERT_TRUE(f.sim.link().push(kReply, early));
    ASSERT_TRUE(pollUntil([&] { return bytesReceivedFrom(f.address) >= before + makeFrame(kReply, early).size(); },
                          kBoundMs))
        << "the reply never reached the system";
    EXPECT_FALSE(written(mark)) << "marked while the reading thread was held";
    release = true;

    ASSERT_TRUE(pollUntil([&] { return written(mark); }, kBoundMs)) << "the frame was never marked";
    const qint64 earlyAt = f.dispatchedAt(early);
    const qint64 lateAt = f.replyRead("{\"pos\":[2,2,2,2,2,2],\"robot\":1}\n");
    ASSERT_GE(earlyAt, 0);
    ASSERT_GE(lateAt, 0);
    EXPECT_FALSE(TcpConnectModule::readAfterWrite(mark, earlyAt))
        << "a reply that arrived before the frame was written counts as after it";
    EXPECT_TRUE(TcpConnectModule::readAfterWrite(mark, lateAt));
}

// Frames that never left mark nothing, and no later reply answers them:
// one the socket refused (the controller stopped reading and the send
// bound was reached: the first refused, and one refused after it), and one
// the socket held when the connection ended (dropped with it). A frame the
// system took before the refusal is marked once the controller reads
// again, and the reply after it answers it.
TEST(LinkMarks, FramesThatNeverLeftMarkNothing)
{
    MarkFixture f("127.0.83.2");
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();
    const QByteArray big(60000, 'x');

    // Dropped: the socket holds far more than the system can take while
    // the controller does not read (within the send bound), the frame
    // waits behind it, and the connection ends.
    ch.setStopReading(true);
    const auto settled = [&] { return f.link->unsentBytes() == f.link->socketBufferedBytes(); };
    while (f.link->socketBufferedBytes() < TcpConnectModulePrivate::kMaxUnsentBytes / 2) {
        ASSERT_TRUE(f.link->sendCommand(0x3001, big));
        ASSERT_TRUE(f.until(settled));
    }
    const TcpConnectModule::WriteMark dropped = TcpConnectModule::newWriteMark();
    ASSERT_TRUE(f.sendMarked(dropped, "{\"coord\":0,\"robot\":1}\n"));
    ASSERT_TRUE(f.until(settled));
    ch.dropConnection();
    ch.setStopReading(false);
    ASSERT_TRUE(f.until([&] { return ch.acceptedCount() == 2 && f.link->linkUp(); })) << "no new connection";
    EXPECT_FALSE(written(dropped)) << "a frame dropped with its connection was marked";

    // Refused.
    ch.setStopReading(true);
    TcpConnectModule::WriteMark accepted;
    TcpConnectModule::WriteMark refused;
    while (!refused) {
        const TcpConnectModule::WriteMark mark = TcpConnectModule::newWriteMark();
        if (f.sendMarked(mark, big))
            accepted = mark;
        else
            refused = mark;
    }
    ASSERT_TRUE(accepted);
    const TcpConnectModule::WriteMark refusedAfter = TcpConnectModule::newWriteMark();
    EXPECT_FALSE(f.sendMarked(refusedAfter, "{\"coord\":0,\"robot\":1}\n"));
    ch.setStopReading(false);
    ASSERT_TRUE(f.until([&] { return written(accepted); })) << "the queue never drained";

    const qint64 replyAt = f.replyRead("{\"pos\":[3,3,3,3,3,3],\"robot\":1}\n");
    ASSERT_GE(replyAt, 0);
    EXPECT_TRUE(TcpConnectModule::readAfterWrite(accepted, replyAt));
    const struct {
        const char* what;
        TcpConnectModule::WriteMark mark;
    } never[] = {{"dropped with its connection", dropped},
                 {"the first refused", refused},
                 {"refused after the first", refusedAfter}};
    for (const auto& row : never) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(written(row.mark));
        EXPECT_FALSE(TcpConnectModule::readAfterWrite(row.mark, replyAt));
    }
}

// A frame handed over while the reading thread is busy handing on an
// arrival of reports is written before the next of them is handed on, not
// after the whole arrival: under a stream of reports a request that acts
// (stop, servo off) goes out within a frame's handling. Before, it waited
// for the reading thread's event loop, behind every report of the arrival
// and the arrivals queued behind them.
TEST(LinkMarks, AFrameHandedOverIsWrittenBeforeTheNextReportIsHandedOn)
{
    HeldReader reader;
    MarkFixture f("127.0.83.3");
    const HeldReader::Release released{reader};
    ASSERT_TRUE(reader.holdIn(f)) << "the reading thread was never held in the first report";

    ASSERT_TRUE(f.sendMarked(reader.mark, "{\"coord\":0,\"robot\":1}\n"));
    reader.release = true;
    ASSERT_TRUE(f.until([&] { return reader.writtenAtNext.load() >= 0; })) << "the next report was never handed on";
    EXPECT_EQ(reader.writtenAtNext.load(), 1) << "the frame waited behind the reports of the arrival";
    EXPECT_TRUE(f.sim.link().waitForFrame(kRequest, kBoundMs));
}

// A gated frame is written only while its gate is open. Handed over while
// the reading thread is held, then its gate closed: it never goes out,
// marks nothing, and the gate says that none passed. One whose gate stays
// open goes out.
TEST(LinkMarks, AGatedFrameGoesOutOnlyWhileItsGateIsOpen)
{
    HeldReader reader;
    MarkFixture f("127.0.83.4");
    const HeldReader::Release released{reader};
    ASSERT_TRUE(reader.holdIn(f)) << "the reading thread was never held in the first report";

    const auto closed = std::make_shared<ovk::SendGate>();
    ASSERT_TRUE(f.sendMarked(reader.mark, "{\"coord\":1,\"robot\":1}\n", closed));
    EXPECT_FALSE(closed->close()) << "a frame passed while the reading thread was held";
    const auto open = std::make_shared<ovk::SendGate>();
    const TcpConnectModule::WriteMark after = TcpConnectModule::newWriteMark();
    ASSERT_TRUE(f.sendMarked(after, "{\"coord\":2,\"robot\":1}\n", open));
    reader.release = true;

    ASSERT_TRUE(f.sim.link().waitForFrame(kRequest, kBoundMs)) << "the open gate's frame never came";
    ASSERT_TRUE(f.until([&] { return written(after); }));
    EXPECT_TRUE(open->close());
    EXPECT_TRUE(closed->refusedAny()) << "the closed gate refused nothing";
    EXPECT_FALSE(written(reader.mark)) << "a frame whose gate was closed was marked";
    const auto frames = f.sim.link().framesWithWord(kRequest);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, QByteArray("{\"coord\":2,\"robot\":1}\n")) << "the closed gate's frame went out";
}
