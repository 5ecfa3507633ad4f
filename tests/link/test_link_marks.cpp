// The write marks of the link's frames against the controller simulator: a
// frame is marked with every byte that had arrived when the system took it,
// not with what arrived by the time it was handed over, and a frame that
// never left (refused, or dropped with its connection) marks nothing. A
// reply is taken for the frame only when it arrived after that mark
// (TcpConnectModule::readAfterWrite with the reply's read position).
// Loopback addresses 127.0.83.1 to 127.0.83.2.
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
    // The request, sent from this thread with a mark of its own; the
    // link's answer.
    bool sendMarked(const TcpConnectModule::WriteMark& mark, const QByteArray& payload)
    {
        TcpConnectModule::markFramesOfThisThread(mark);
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
    MarkFixture f("127.0.83.1");
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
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
