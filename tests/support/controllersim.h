#pragma once
// A loopback stand-in for the robot controller, used by every test that needs
// a controller. It runs on threads of its own (plain sockets, no Qt event
// loop), so the host thread may block in the library's waits while it works.
// Its frame code is its own: a fault in the library's frame builder must not
// be mirrored here.
#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ovksim {

using Clock = std::chrono::steady_clock;

struct SimFrame {
    uint16_t word = 0;
    QByteArray payload;
    Clock::time_point time;
};

// A reply the simulator sends: a word and a payload, optionally after a delay.
struct SimReply {
    uint16_t word = 0;
    QByteArray payload;
    int delayMs = 0;
};

// A reply rule computes the replies to one received frame (none: stay silent).
using ReplyRule = std::function<std::vector<SimReply>(const SimFrame& request)>;
// A rule runs on the simulator thread. It may call the channel's getters,
// push, pushRaw, pushSplit (pieces are then queued without pauses) and
// dropConnection (replies it returns after a drop are discarded); it must not
// call the waits or stop().

// Builds a frame the way the controller does; `corruptCrc` flips the CRC.
QByteArray makeFrame(uint16_t word, const QByteArray& payload, bool corruptCrc = false);

// Cuts the first good frame off the front of `buffer` the way the controller
// reads: bytes before a head are dropped one by one, a frame with a bad CRC
// loses its first byte only. False when no whole good frame is buffered yet.
// The counters, when given, are increased by what was dropped.
bool cutFrame(QByteArray& buffer, SimFrame& frame, int* badCrc = nullptr, int* headErrors = nullptr);

// One listening port (6001: command link, 5000: file channel). At most one
// connection is served at a time; a new connection replaces the old one.
class SimChannel {
public:
    virtual ~SimChannel() = default;

    // Connections
    virtual bool waitForConnection(int timeoutMs) = 0;   // a connection is open
    virtual bool waitForDisconnection(int timeoutMs) = 0; // no connection is open
    virtual bool isConnected() const = 0;
    virtual int acceptedCount() const = 0;                // connections accepted so far
    virtual std::vector<Clock::time_point> acceptTimes() const = 0;
    virtual int refusedCount() const = 0;                 // attempts refused while refusing

    // Received frames, in arrival order (frames with a bad CRC are counted, not kept)
    virtual std::vector<SimFrame> frames() const = 0;
    virtual std::vector<SimFrame> framesWithWord(uint16_t word) const = 0;
    virtual QByteArray rawReceived() const = 0;           // every byte received, unframed
    virtual void clearFrames() = 0;
    // Waits until `count` frames with `word` were received in all (since the
    // last clearFrames); true when they were.
    virtual bool waitForFrame(uint16_t word, int timeoutMs, std::size_t count = 1) = 0;
    // The payloads of the frames with `word` once `count` of them arrived;
    // empty when they did not within `timeoutMs`.
    std::vector<QByteArray> payloadsOnceArrived(uint16_t word, std::size_t count, int timeoutMs)
    {
        std::vector<QByteArray> out;
        if (!waitForFrame(word, timeoutMs, count))
            return out;
        for (const auto& f : framesWithWord(word))
            out.push_back(f.payload);
        return out;
    }
    // Waits until `pred` holds, re-testing it whenever something arrives.
    virtual bool waitUntil(const std::function<bool()>& pred, int timeoutMs) = 0;

    // Reply rules by command word (the last rule set for a word holds)
    virtual void setReply(uint16_t word, uint16_t replyWord, const QByteArray& payload, int delayMs = 0) = 0;
    virtual void setReplyRule(uint16_t word, ReplyRule rule) = 0;
    virtual void setNoReply(uint16_t word) = 0;
    virtual void clearReplies() = 0;

    // Unsolicited traffic to the open connection; false when none is open.
    virtual bool push(uint16_t word, const QByteArray& payload) = 0;
    virtual bool pushRaw(const QByteArray& bytes) = 0;
    // Writes `bytes` in pieces cut at the given offsets, pausing between pieces.
    virtual bool pushSplit(const QByteArray& bytes, const std::vector<int>& cuts, int pauseMs) = 0;

    // Fault injection
    virtual void setRefuseConnections(bool refuse) = 0;   // accept and close at once
    virtual void dropConnection() = 0;                    // close the open connection
    virtual void setStopReading(bool stop) = 0;           // leave bytes in the socket
    // Hostile peer: floods the open connection with frames of `word` and
    // `payload`, as fast as the socket takes them, until stopFlood (or the
    // connection ends). A large pushRaw is the single large write.
    virtual void startFlood(uint16_t word, const QByteArray& payload) = 0;
    virtual void stopFlood() = 0;
    virtual uint64_t floodFramesSent() const = 0;         // flood frames queued for the socket

    // Additions. clearFrames() also empties rawReceived() and both counters.
    virtual int badCrcCount() const = 0;      // frames dropped for a bad CRC
    virtual int headErrorCount() const = 0;   // bytes dropped while looking for a head
    virtual uint16_t port() const = 0;

    // Hostile peers, round two. Each may be called from the test thread or
    // from a reply rule.
    // Reads at most `bytesPerSecond` from the open connection (0: as fast as
    // it comes); TCP holds the sender back meanwhile.
    virtual void setReadRate(int64_t bytesPerSecond) = 0;
    // Stops reading (as setStopReading(true)) once `bytes` more bytes have
    // been read; a negative value switches this off.
    virtual void setStopReadingAfter(int64_t bytes) = 0;
    // Closes the connection that is open now `delayMs` from now (a later
    // connection is left alone).
    virtual void dropConnectionAfter(int delayMs) = 0;
    // Sends every byte it reads straight back, and nothing else: no reply
    // rule and no heartbeat answer (frames are still recorded).
    virtual void setMirror(bool mirror) = 0;
    // Floods as startFlood, with `payloadOf(n)` as the payload of the n-th
    // frame (counting from 0).
    virtual void startNumberedFlood(uint16_t word, std::function<QByteArray(uint64_t)> payloadOf) = 0;
    // Bytes read from the connections so far (all of them, since start).
    virtual int64_t bytesRead() const = 0;

    // File-channel faults. Each may be called from the test thread or from a
    // reply rule.
    // Refused connections (setRefuseConnections) and dropped ones
    // (dropConnection, dropConnectionAfter) end with a reset (RST) instead of
    // an orderly close (FIN).
    virtual void setCloseWithReset(bool reset) = 0;
    // Sends a frame of `word` and `payload` every `periodMs` on the open
    // connection (the first one `periodMs` from now) until stopTrickle or
    // the connection ends.
    virtual void startTrickle(uint16_t word, const QByteArray& payload, int periodMs) = 0;
    virtual void stopTrickle() = 0;
};

class ControllerSimulator {
public:
    // Listens on `address` (a loopback address such as 127.0.0.2) on the two
    // ports. Use a distinct address per test so tests run side by side.
    explicit ControllerSimulator(std::string address, uint16_t linkPort = 6001, uint16_t filePort = 5000);
    ~ControllerSimulator();
    ControllerSimulator(const ControllerSimulator&) = delete;
    ControllerSimulator& operator=(const ControllerSimulator&) = delete;

    bool start();          // false when a port cannot be bound
    void stop();
    const std::string& address() const;
    bool isRunning() const;

    // Port 6001. By default a heartbeat 0x7266 is answered with 0x7267.
    SimChannel& link();
    void setHeartbeatAnswer(bool answer);
    // Port 5000.
    SimChannel& files();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ovksim
