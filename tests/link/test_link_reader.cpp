// The frame reader of the link's private object against the controller
// simulator: heartbeat echo, what refreshes the last sign of life, resync
// after junk and bad CRCs, split frames, and when nothing is read.
#include "controllersim.h"
#include "linktestutil.h"
#include "tcpconnectmoduleprivate.h"

#include <QDateTime>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace linktest;
using ovksim::ControllerSimulator;
using ovksim::makeFrame;

namespace {

// A started private object connected to a simulator on `address`.
class ReaderFixture
{
public:
    explicit ReaderFixture(const char* address) : sim(address)
    {
        link = std::make_unique<TcpConnectModulePrivate>(address, 6001, 300000);
        QObject::connect(link.get(), &TcpConnectModulePrivate::receivedData,
                         [this](quint16 w, QByteArray d) { received.add(w, d); });
    }
    bool connect()
    {
        return sim.start() && link->startTcpThread() && sim.link().waitForConnection(30000)
               && pollUntil([&] { return link->connected.load(); }, 30000);
    }

    FrameLog received;
    ControllerSimulator sim;
    std::unique_ptr<TcpConnectModulePrivate> link;
};

using Frames = std::vector<std::pair<quint16, QByteArray>>;

// Has `thread`'s event loop go round at least twice and waits for it
// (bounded): what that loop had to do before has been done. An object of
// its own is handed to the thread and deleted there, by name (a queued call
// of ours would be made and freed under Qt's locks, which ThreadSanitizer
// does not see); the deletion is the loop's second pass.
bool roundTrip(QThread* thread)
{
    if (!thread)
        return false;
    auto* context = new QObject;
    const QPointer<QObject> alive(context);
    context->moveToThread(thread);
    QMetaObject::invokeMethod(context, "deleteLater", Qt::QueuedConnection);
    return pollUntil([&] { return alive.isNull(); }, 30000);
}

} // namespace

TEST(LinkReader, EchoesControllerHeartbeatAndRefreshesOnOtherFrames)
{
    ReaderFixture f("127.0.0.13");
    f.sim.setHeartbeatAnswer(false); // only the test's frames are signs of life
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();

    // A heartbeat from the controller comes back unchanged and refreshes nothing.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3);
    f.link->setLastPingTime(old);
    const QByteArray odd("{\"time\":17,\"x\":\"\xE4\xBD\xA0\"}\n");
    ASSERT_TRUE(ch.push(0x7266, odd));
    ASSERT_TRUE(ch.waitUntil(
        [&] {
            for (const auto& fr : ch.framesWithWord(0x7266))
                if (fr.payload == odd)
                    return true;
            return false;
        },
        30000));
    EXPECT_EQ(f.link->getLastPingTime(), old);

    // The heartbeat answer refreshes the time and reaches no dispatcher.
    ASSERT_TRUE(ch.push(0x7267, "{\"time\":1}\n"));
    ASSERT_TRUE(pollUntil([&] { return f.link->getLastPingTime() > old.addSecs(2); }, 30000));

    // Any other good frame refreshes it and is handed on.
    f.link->setLastPingTime(old);
    ASSERT_TRUE(ch.push(0x2003, "{\"status\":1}\n"));
    ASSERT_TRUE(pollUntil([&] { return f.received.size() == 1; }, 30000));
    EXPECT_GT(f.link->getLastPingTime(), old.addSecs(2));
    EXPECT_EQ(f.received.frames(), (Frames{{0x2003, "{\"status\":1}\n"}}));
}

TEST(LinkReader, ResynchronisesAfterJunkSplitFramesAndBadCrc)
{
    ReaderFixture f("127.0.0.14");
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();

    // Three junk bytes before a good frame, in one write.
    ASSERT_TRUE(ch.pushRaw(QByteArray("\x01\x4E\x02", 3) + makeFrame(0x1001, "{\"n\":1}\n")));
    // A frame in four pieces.
    ASSERT_TRUE(ch.pushSplit(makeFrame(0x1002, "{\"n\":2}\n"), {1, 5, 9}, 30));
    // A frame with a bad CRC, one with a damaged payload byte, then a good one.
    QByteArray damaged = makeFrame(0x1004, "{\"n\":4}\n");
    damaged[8] = 'X';
    ASSERT_TRUE(ch.pushRaw(makeFrame(0x1003, "{\"n\":3}\n", true) + damaged + makeFrame(0x1005, "{\"n\":5}\n")));
    // Two frames in one write, one of them empty.
    ASSERT_TRUE(ch.pushRaw(makeFrame(0x1006, QByteArray()) + makeFrame(0x1007, "{\"n\":7}\n")));

    ASSERT_TRUE(pollUntil([&] { return f.received.size() >= 5; }, 30000));
    idleFor(200); // nothing more may come
    EXPECT_EQ(f.received.frames(), (Frames{{0x1001, "{\"n\":1}\n"},
                                           {0x1002, "{\"n\":2}\n"},
                                           {0x1005, "{\"n\":5}\n"},
                                           {0x1006, QByteArray()},
                                           {0x1007, "{\"n\":7}\n"}}));
    EXPECT_EQ(f.link->receiveBufferSize(), 0);
}

TEST(LinkReader, NewConnectionStartsWithAnEmptyReceiveBuffer)
{
    ReaderFixture f("127.0.0.20");
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();

    // The head of a frame that announces 65535 bytes, then the connection is lost.
    ASSERT_TRUE(ch.pushRaw(QByteArray("\x4E\x66\xFF\xFF\x10\x01" "abcdef", 12)));
    ASSERT_TRUE(pollUntil([&] { return f.link->receiveBufferSize() == 12; }, 30000));
    ch.dropConnection();
    ASSERT_TRUE(ch.waitUntil([&] { return ch.acceptedCount() >= 2; }, 30000));
    ASSERT_TRUE(pollUntil([&] { return f.link->connected.load(); }, 30000));

    // The first frame of the new connection is not held up by the stale bytes.
    ASSERT_TRUE(ch.push(0x1008, "{\"n\":8}\n"));
    ASSERT_TRUE(pollUntil([&] { return f.received.size() == 1; }, 30000));
    EXPECT_EQ(f.received.frames(), (Frames{{0x1008, "{\"n\":8}\n"}}));
}

TEST(LinkReader, ReadsNothingWhileAReconnectIsPending)
{
    ReaderFixture f("127.0.0.15");
    ASSERT_TRUE(f.connect());
    auto& ch = f.sim.link();

    f.link->needReconnect.store(true);
    EXPECT_FALSE(f.link->sendCommand(0x1009, "{}\n"));
    const long long before = bytesReceivedFrom("127.0.0.15");
    ASSERT_GE(before, 0);
    const QByteArray frame = makeFrame(0x100A, "{\"n\":10}\n");
    ASSERT_TRUE(ch.pushRaw(frame));
    // The frame has reached this end of the connection, and the link
    // thread's loop has since gone round (its socket told of the bytes, its
    // reader was called) and then run what that queued.
    ASSERT_TRUE(pollUntil([&] { return bytesReceivedFrom("127.0.0.15") >= before + frame.size(); }, 30000));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(roundTrip(f.link->socketThread()));
    EXPECT_EQ(f.received.size(), 0u);
    EXPECT_EQ(f.link->receiveBufferSize(), 0) << "the bytes stay in the socket";

    // The pending reconnect is made at the next check; the new connection is read.
    ASSERT_TRUE(ch.waitUntil([&] { return ch.acceptedCount() >= 2; }, 30000));
    ASSERT_TRUE(pollUntil([&] { return f.link->connected.load(); }, 30000));
    ASSERT_TRUE(ch.push(0x100B, "{\"n\":11}\n"));
    ASSERT_TRUE(pollUntil([&] { return f.received.size() == 1; }, 30000));
    EXPECT_EQ(f.received.frames(), (Frames{{0x100B, "{\"n\":11}\n"}}));
}
