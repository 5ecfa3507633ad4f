// The controller simulator checked through a plain client socket: framing,
// resynchronisation, reply rules, pushes and the injected faults.
#include "controllersim.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace ovksim;
using namespace std::chrono_literals;

namespace {

const char* const kAddress = "127.0.0.2";
// Applied to connections, frames and end-of-stream waits alike; a wait only runs this long when
// something is already broken.
constexpr int kWait = 60000; // generous: a loaded 2-core machine under the sanitizers must not fail these

class Client {
public:
    // The constructor connects at once and never throws; a failed socket or connect only leaves
    // connected() false.
    explicit Client(uint16_t port, const char* address = kAddress)
    {
        sockaddr_in sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // If the socket call fails, fd_ stays negative and connect is never tried.
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Client()
    {
        // The descriptor is closed only if the socket call succeeded; closing it is how a case's
        // client hangs up when it leaves scope.
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return connected_; }
    bool send(const QByteArray& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would kill the test run. A partial write, or a send on a failed socket (-1), compares
        // unequal and returns false.
        return ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Reads whatever arrives within the time; returns false on time-out,
    // sets `eof` when the peer closed.
    bool readSome(int timeoutMs, bool* eof = nullptr)
    {
        pollfd p{fd_, POLLIN, 0};
        // A poll time-out (0) and a poll error (-1) both count as nothing arriving, and eof is
        // left untouched.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // recv returns 0 on an orderly close and -1 on an error such as a reset; both are reported
        // as end of stream.
        if (n <= 0) {
            if (eof)
                *eof = true;
            return false;
        }
        // Bytes pile up in `buffer`, so readFrame can cut them later and a frame split over
        // several reads comes together.
        buffer.append(buf, static_cast<int>(n));
        return true;
    }
    bool readFrame(SimFrame& frame, int timeoutMs = kWait)
    {
        // One deadline covers the whole frame, however many partial reads it takes, so a trickle
        // of bytes cannot stretch the wait past timeoutMs.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // cutFrame removes the frame it returns from `buffer`. Bytes of a later frame stay there
        // for the next call.
        while (!cutFrame(buffer, frame)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The time left is worked out afresh before each read. Once it reaches zero or a read
            // times out, the frame counts as missing.
            if (left <= 0 || !readSome(static_cast<int>(left)))
                return false;
        }
        return true;
    }
    // True when the peer closes the connection within the time.
    bool waitForEof(int timeoutMs = kWait)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            bool eof = false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            // Data that arrives first is kept in `buffer` and the loop goes on. Only a report of
            // end of stream ends it with true; a time-out ends it with false.
            if (!readSome(static_cast<int>(left), &eof))
                return eof;
        }
    }
    // Public so that cases can check raw, unframed bytes and clear them between steps.
    QByteArray buffer;

private:
    int fd_ = -1;
    bool connected_ = false;
};

// CTest runs the cases side by side, so each case takes ports of its own on
// the one address: the command port `base`, the file port `base + 1`.
class SimTest : public ::testing::Test {
protected:
    void startOn(uint16_t portBase)
    {
        base = portBase;
        // The two ports of one case are base and base + 1, so the bases used below (7100 to 7118)
        // step by two and never overlap.
        simPtr = std::make_unique<ControllerSimulator>(kAddress, base, static_cast<uint16_t>(base + 1));
        // ASSERT_TRUE can only return from this void helper, so START wraps it in
        // ASSERT_NO_FATAL_FAILURE to stop the calling case as well.
        ASSERT_TRUE(simPtr->start());
    }
    std::unique_ptr<ControllerSimulator> simPtr;
    uint16_t base = 0;
};
// Declares the local reference `sim` only after a start that succeeded, so no case dereferences an
// empty pointer.
#define START(portBase)                 \
    ASSERT_NO_FATAL_FAILURE(startOn(portBase)); \
    ControllerSimulator& sim = *simPtr

} // namespace

TEST(SimFrameCode, BuildsTheWireLayout)
{
    // Expected bytes worked out independently (zlib CRC-32 over length,
    // word and payload).
    EXPECT_EQ(makeFrame(0x7266, QByteArray()).toHex(), QByteArray("4e6600007266989c0005"));
    // The payload here is 8 bytes and the frame 18, against 10 for the empty payload above: a
    // frame is its payload plus ten bytes.
    EXPECT_EQ(makeFrame(0x5053, "{\"a\":1}\n").toHex(), QByteArray("4e66000850537b2261223a317d0a2217a0fe"));
    QByteArray bad = makeFrame(0x7266, QByteArray(), true);
    // The bad-CRC flag keeps the first six bytes unchanged and alters only the four that follow.
    EXPECT_EQ(bad.left(6).toHex(), QByteArray("4e6600007266"));
    EXPECT_NE(bad.mid(6).toHex(), QByteArray("989c0005"));
}

TEST(SimFrameCode, CutterResynchronises)
{
    // A stray byte, then one equal to the first byte of every frame above (a false start), then a
    // frame whose CRC is wrong, then a good frame.
    QByteArray stream = "\x01\x4e" + makeFrame(1, "bad", true) + makeFrame(2, "good");
    const QByteArray whole = makeFrame(3, "later");
    // Only 7 bytes of the third frame, so it cannot be cut yet.
    stream += whole.left(7);
    SimFrame f;
    int bad = 0, head = 0;
    ASSERT_TRUE(cutFrame(stream, f, &bad, &head));
    EXPECT_EQ(f.word, 2);
    EXPECT_EQ(f.payload, QByteArray("good"));
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(head, 2 + 12); // the two leading bytes and the rest of the bad frame
    EXPECT_FALSE(cutFrame(stream, f, &bad, &head)); // an incomplete frame waits
    // The failed cut drops nothing further: what is left is exactly the partial frame, with the
    // junk and the two frames before it gone.
    EXPECT_EQ(stream, whole.left(7));
    stream += whole.mid(7);
    ASSERT_TRUE(cutFrame(stream, f));
    EXPECT_EQ(f.word, 3);
    EXPECT_TRUE(stream.isEmpty());
}

TEST_F(SimTest, AnswersHeartbeatUnlessTurnedOff)
{
    START(7100);
    Client c(base);
    ASSERT_TRUE(c.connected());
    // Waits for the simulator to record the accept as well, so the rule changes below reach a live
    // connection.
    ASSERT_TRUE(sim.link().waitForConnection(kWait));
    ASSERT_TRUE(c.send(makeFrame(0x7266, "{\"time\":5}\n")));
    SimFrame f;
    ASSERT_TRUE(c.readFrame(f));
    EXPECT_EQ(f.word, 0x7267);
    EXPECT_EQ(f.payload, QByteArray("{\"time\":5}\n"));

    sim.setHeartbeatAnswer(false);
    sim.link().setReply(0x1234, 0x1235, "x");
    // Both frames go in one send. The heartbeat is ahead of 0x1234, so if it were still answered
    // its reply would come before 0x1235.
    ASSERT_TRUE(c.send(makeFrame(0x7266, "{}\n") + makeFrame(0x1234, QByteArray())));
    ASSERT_TRUE(c.readFrame(f));
    EXPECT_EQ(f.word, 0x1235); // the heartbeat before it went unanswered
    // Switching off the answer does not stop recording: both heartbeats are in the log.
    EXPECT_EQ(sim.link().framesWithWord(0x7266).size(), 2u);
}

TEST_F(SimTest, RecordsGoodFramesAndSkipsBadOnes)
{
    START(7102);
    Client c(base);
    ASSERT_TRUE(sim.link().waitForConnection(kWait));
    // Junk, a frame with a bad CRC and a good frame. The frame after it is split five bytes in, so
    // the simulator must keep a partial frame across reads.
    const QByteArray stream = QByteArray("zz") + makeFrame(0x2001, "one", true) + makeFrame(0x2002, "two");
    const QByteArray split = makeFrame(0x2003, "three");
    ASSERT_TRUE(c.send(stream + split.left(5)));
    // Waiting for 0x2002 before sending the tail makes the split land between two separate
    // receives.
    ASSERT_TRUE(sim.link().waitForFrame(0x2002, kWait));
    ASSERT_TRUE(c.send(split.mid(5)));
    ASSERT_TRUE(sim.link().waitForFrame(0x2003, kWait));
    const auto frames = sim.link().frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, QByteArray("two"));
    EXPECT_EQ(frames[1].payload, QByteArray("three"));
    EXPECT_LE(frames[0].time, frames[1].time);
    EXPECT_EQ(sim.link().badCrcCount(), 1);
    // The raw log keeps every byte as it arrived, junk and bad frame included, while frames()
    // holds only the two good ones.
    EXPECT_EQ(sim.link().rawReceived(), stream + split);

    sim.link().clearFrames();
    EXPECT_TRUE(sim.link().frames().empty());
    EXPECT_TRUE(sim.link().rawReceived().isEmpty());
    EXPECT_EQ(sim.link().badCrcCount(), 0);
}

TEST_F(SimTest, DelayedReplyDoesNotHoldBackLaterFrames)
{
    START(7104);
    Client c(base);
    ASSERT_TRUE(sim.link().waitForConnection(kWait));
    sim.link().setReply(0x3001, 0x3002, "slow", 1500);
    sim.link().setReply(0x3003, 0x3004, "fast");
    const auto sent = Clock::now();
    ASSERT_TRUE(c.send(makeFrame(0x3001, QByteArray())));
    // Confirms 0x3001 was recorded before 0x3003 is sent, so a reply order of fast first can come
    // only from the delay.
    ASSERT_TRUE(sim.link().waitForFrame(0x3001, kWait));
    ASSERT_TRUE(c.send(makeFrame(0x3003, QByteArray())));
    SimFrame f;
    ASSERT_TRUE(c.readFrame(f));
    EXPECT_EQ(f.word, 0x3004);
    ASSERT_TRUE(c.readFrame(f));
    EXPECT_EQ(f.word, 0x3002);
    EXPECT_GE(Clock::now() - sent, 1500ms);
}

TEST_F(SimTest, RuleRepliesAndSilence)
{
    START(7106);
    Client c(base);
    ASSERT_TRUE(sim.link().waitForConnection(kWait));
    sim.link().setReplyRule(0x4001, [](const SimFrame& req) {
        // One request can be answered with several replies, each with its own delay: here the
        // first at once and the second after 50 ms.
        return std::vector<SimReply>{{0x4002, req.payload + "-a", 0}, {0x4003, "b", 50}};
    });
    sim.link().setReply(0x4010, 0x4011, "fixed");
    sim.link().setNoReply(0x4010); // the last rule set for a word holds
    ASSERT_TRUE(c.send(makeFrame(0x4010, QByteArray()) + makeFrame(0x4001, "q")));
    SimFrame f;
    ASSERT_TRUE(c.readFrame(f));
    EXPECT_EQ(f.word, 0x4002);
    EXPECT_EQ(f.payload, QByteArray("q-a"));
    ASSERT_TRUE(c.readFrame(f));
    EXPECT_EQ(f.word, 0x4003);
    // The 0x4010 request got no reply but is still recorded, next to 0x4001.
    EXPECT_EQ(sim.link().frames().size(), 2u);

    sim.link().clearReplies();
    ASSERT_TRUE(c.send(makeFrame(0x4001, "q") + makeFrame(0x7266, "{}\n")));
    ASSERT_TRUE(c.readFrame(f));
    // The cleared 0x4001 was sent ahead of the heartbeat; the heartbeat reply being first shows
    // 0x4001 got nothing.
    EXPECT_EQ(f.word, 0x7267); // the cleared rule answered nothing first
}

TEST_F(SimTest, PushesReachTheClient)
{
    START(7108);
    EXPECT_FALSE(sim.link().push(0x5001, "none")); // nobody connected
    Client c(base);
    ASSERT_TRUE(sim.link().waitForConnection(kWait));
    ASSERT_TRUE(sim.link().push(0x5001, "a"));
    // Sends bytes as they are, without framing; the client receives them after the frame pushed
    // before.
    ASSERT_TRUE(sim.link().pushRaw(QByteArray("\x00\x01", 2)));
    SimFrame f;
    ASSERT_TRUE(c.readFrame(f));
    EXPECT_EQ(f.word, 0x5001);
    // The raw bytes may arrive in a later read than the frame, so reading goes on until at least
    // two are buffered.
    while (c.buffer.size() < 2)
        ASSERT_TRUE(c.readSome(kWait));
    EXPECT_EQ(c.buffer, QByteArray("\x00\x01", 2));
    c.buffer.clear();

    const QByteArray frame = makeFrame(0x5002, "split payload");
    const auto start = Clock::now();
    // Split at offsets 3 and 8 into three pieces with 100 ms between them, so the call takes at
    // least two pauses, 200 ms.
    ASSERT_TRUE(sim.link().pushSplit(frame, {3, 8}, 100));
    EXPECT_GE(Clock::now() - start, 200ms);
    ASSERT_TRUE(c.readFrame(f));
    EXPECT_EQ(f.payload, QByteArray("split payload"));
}

TEST_F(SimTest, NewConnectionReplacesOldAndDropCloses)
{
    START(7110);
    Client first(base);
    ASSERT_TRUE(sim.link().waitForConnection(kWait));
    Client second(base);
    // acceptedCount is checked rather than waitForConnection, which would already be true from the
    // first client.
    ASSERT_TRUE(sim.link().waitUntil([&] { return sim.link().acceptedCount() == 2; }, kWait));
    EXPECT_TRUE(first.waitForEof());
    EXPECT_TRUE(sim.link().isConnected());
    EXPECT_EQ(sim.link().acceptTimes().size(), 2u);

    sim.link().dropConnection();
    EXPECT_FALSE(sim.link().isConnected());
    EXPECT_TRUE(second.waitForEof());
    // Connections on the command port never touch the file channel's count.
    EXPECT_EQ(sim.files().acceptedCount(), 0);
}

TEST_F(SimTest, RuleMayPushAndDrop)
{
    START(7118);
    Client c(base);
    ASSERT_TRUE(sim.link().waitForConnection(kWait));
    SimChannel& link = sim.link();
    link.setReplyRule(0x7A00, [&link](const SimFrame&) {
        link.push(0x7A01, "bye");
        link.dropConnection();
        // The rule dropped the connection before returning, so this reply has nowhere to go; the
        // buffer check below shows it was never written.
        return std::vector<SimReply>{{0x7A02, "discarded", 0}};
    });
    ASSERT_TRUE(c.send(makeFrame(0x7A00, QByteArray())));
    SimFrame f;
    ASSERT_TRUE(c.readFrame(f, kWait));
    EXPECT_EQ(f.word, 0x7A01);
    EXPECT_TRUE(c.waitForEof());
    EXPECT_TRUE(c.buffer.isEmpty());
    EXPECT_TRUE(link.waitForDisconnection(kWait));
}

TEST_F(SimTest, RefusedConnectionsAreCounted)
{
    START(7112);
    sim.files().setRefuseConnections(true);
    {
        Client c(base + 1);
        // The listening socket completes the handshake on its own, so connect succeeds even while
        // the simulator refuses.
        ASSERT_TRUE(c.connected()); // the kernel accepts, the simulator closes
        EXPECT_TRUE(c.waitForEof());
    }
    // The inner client has hung up by now. The refusal is counted on the simulator's side, which
    // may lag behind the client seeing end of stream.
    ASSERT_TRUE(sim.files().waitUntil([&] { return sim.files().refusedCount() == 1; }, kWait));
    EXPECT_EQ(sim.files().acceptedCount(), 0);
    sim.files().setRefuseConnections(false);
    Client c(base + 1);
    EXPECT_TRUE(sim.files().waitForConnection(kWait));
}

TEST_F(SimTest, StopReadingKeepsBytesUntilResumed)
{
    START(7114);
    Client c(base);
    ASSERT_TRUE(sim.link().waitForConnection(kWait));
    sim.link().setStopReading(true);
    ASSERT_TRUE(c.send(makeFrame(0x6001, "held")));
    // The short wait is expected to run out. The bytes stay in the socket unread, so neither the
    // frame log nor the raw log holds them.
    EXPECT_FALSE(sim.link().waitForFrame(0x6001, 300));
    EXPECT_TRUE(sim.link().rawReceived().isEmpty());
    sim.link().setStopReading(false);
    EXPECT_TRUE(sim.link().waitForFrame(0x6001, kWait));
}

TEST_F(SimTest, StopClosesEverythingAndCanRestart)
{
    START(7116);
    Client c(base);
    ASSERT_TRUE(sim.link().waitForConnection(kWait));
    // Sixty seconds matches kWait, so a stop that waited for this timer would also show up as a
    // slow case.
    sim.link().setReply(0x7001, 0x7002, "late", 60000); // a pending timer must not hold stop
    ASSERT_TRUE(c.send(makeFrame(0x7001, QByteArray())));
    ASSERT_TRUE(sim.link().waitForFrame(0x7001, kWait));
    const auto start = Clock::now();
    sim.stop();
    EXPECT_LT(Clock::now() - start, 30s); // well short of the 60 s reply
    EXPECT_FALSE(sim.isRunning());
    EXPECT_FALSE(sim.link().isConnected());
    EXPECT_TRUE(c.waitForEof());
    // Pushing fails once the simulator is stopped, just as it does before any connection.
    EXPECT_FALSE(sim.link().push(1, "x"));

    // start works again on the same object and ports straight after stop.
    ASSERT_TRUE(sim.start()); // the ports can be taken again at once
    Client again(base);
    EXPECT_TRUE(sim.link().waitForConnection(kWait));
}

TEST(SimLifetime, DestructorEndsAConnectedSimulator)
{
    // Built with only an address: the clients below reach it on 6001 and 5000.
    auto sim = std::make_unique<ControllerSimulator>("127.0.0.3");
    ASSERT_TRUE(sim->start());
    ControllerSimulator clash("127.0.0.3");
    // A second simulator on the same address fails to start while the first holds the ports.
    EXPECT_FALSE(clash.start()); // the ports are taken
    Client c(6001, "127.0.0.3");
    ASSERT_TRUE(sim->link().waitForConnection(kWait));
    Client f(5000, "127.0.0.3");
    ASSERT_TRUE(sim->files().waitForConnection(kWait));
    // Destroying the simulator while both channels are connected closes both connections.
    sim.reset();
    EXPECT_TRUE(c.waitForEof());
    EXPECT_TRUE(f.waitForEof());
}
