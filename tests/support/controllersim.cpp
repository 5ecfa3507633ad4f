// The controller simulator: one thread polls both listening ports, the open
// connections and a wake-up eventfd. Everything a test thread may touch lives
// under one mutex; every event (frame, connect, disconnect, refusal, flushed
// output) bumps a counter and wakes the condition variable the waits sleep on.
// Output goes through a per-channel queue that only the simulator thread
// writes to the socket, so a peer that stops reading never blocks a test.
#include "controllersim.h"

#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace ovksim {

namespace {

// Frames with this word on the link channel get an automatic answer with kHeartbeatAnswer and the
// same payload, unless answers are switched off or a rule for this word exists.
constexpr uint16_t kHeartbeat = 0x7266;
constexpr uint16_t kHeartbeatAnswer = 0x7267;

// CRC-32 from zlib over `len` bytes; a length below 1 gives 0 without reading `data`.
quint32 frameCrc(const char* data, int len)
{
    if (len < 1)
        return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(len));
    return static_cast<quint32>(crc);
}

// Appends `v` most significant byte first: 0x1234 becomes 0x12 then 0x34.
void appendBE16(QByteArray& out, uint16_t v)
{
    out.append(static_cast<char>((v >> 8) & 0xFF));
    out.append(static_cast<char>(v & 0xFF));
}

// Reads two bytes at `at` as big-endian; the caller must make sure at + 1 lies inside `b`.
uint16_t readBE16(const QByteArray& b, int at)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}

// Four-byte big-endian read, used for the trailing CRC; bytes at through at + 3 must exist.
quint32 readBE32(const QByteArray& b, int at)
{
    return (quint32(static_cast<uint8_t>(b[at])) << 24) | (quint32(static_cast<uint8_t>(b[at + 1])) << 16)
        | (quint32(static_cast<uint8_t>(b[at + 2])) << 8) | quint32(static_cast<uint8_t>(b[at + 3]));
}

// Byte arrays that cross between the test thread and the simulator thread
// are copied deep: Qt's implicit sharing drops references inside the (not
// instrumented) Qt library, which ThreadSanitizer cannot see.
QByteArray deepCopy(const QByteArray& b)
{
    return QByteArray(b.constData(), b.size());
}

SimFrame deepCopy(const SimFrame& f)
{
    // The payload is copied the same way, so a SimFrame handed to the other thread shares no
    // buffer with the one kept here.
    SimFrame c;
    c.word = f.word;
    c.payload = deepCopy(f.payload);
    c.time = f.time;
    return c;
}

// The next close of `fd` sends a reset (RST) rather than a FIN.
void resetOnClose(int fd)
{
    // SO_LINGER on with a zero timeout makes close() discard unsent data and reset the connection.
    linger l;
    l.l_onoff = 1;
    l.l_linger = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// Closing twice is harmless: the descriptor becomes -1 after the first close, and negative
// descriptors are skipped.
void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Turns a due time into a poll timeout. The cast truncates, so one millisecond is added to avoid
// waking just before the due time: 2.4 ms left becomes 2, then 3. Past times give 0, and waits
// over a minute are capped at 60000.
int deadlineMs(Clock::time_point due)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    if (left <= 0)
        return 0;
    return static_cast<int>(std::min<long long>(left + 1, 60000));
}

} // namespace

// Layout: two fixed start bytes, a 16-bit payload length, a 16-bit word, the payload, then the
// CRC-32 of everything after the start bytes as a big-endian 32-bit value. A 3-byte payload gives
// a 13-byte frame whose CRC covers its bytes 2 through 8.
QByteArray makeFrame(uint16_t word, const QByteArray& payload, bool corruptCrc)
{
    QByteArray frame;
    // Ten bytes of framing surround the payload.
    frame.reserve(payload.size() + 10);
    frame.append('\x4E');
    frame.append('\x66');
    // A payload above 65535 bytes keeps the low 16 bits of its size: the
    // simulator may be asked to send malformed frames on purpose.
    appendBE16(frame, static_cast<uint16_t>(payload.size() & 0xFFFF));
    appendBE16(frame, word);
    frame.append(payload);
    // The CRC skips the two start bytes and covers length, word and payload.
    quint32 crc = frameCrc(frame.constData() + 2, frame.size() - 2);
    // Inverting every bit makes the receiver's check fail.
    if (corruptCrc)
        crc = ~crc;
    appendBE16(frame, static_cast<uint16_t>(crc >> 16));
    appendBE16(frame, static_cast<uint16_t>(crc & 0xFFFF));
    return frame;
}

// Takes the first valid frame off the front of `buffer`. It returns false when fewer than 10 bytes
// remain or the announced frame is incomplete; those bytes stay for the next call. A byte that
// does not begin a start pair, or a start pair whose CRC fails, is dropped one byte at a time and
// counted, so parsing resyncs on the next start pair: four junk bytes before a good frame count
// four head errors.
bool cutFrame(QByteArray& buffer, SimFrame& frame, int* badCrc, int* headErrors)
{
    while (buffer.size() >= 10) {
        if (static_cast<uint8_t>(buffer[0]) != 0x4E || static_cast<uint8_t>(buffer[1]) != 0x66) {
            buffer.remove(0, 1);
            if (headErrors)
                ++*headErrors;
            continue;
        }
        const int len = readBE16(buffer, 2);
        // The frame needs its announced length plus 10 bytes; until then, wait for more input.
        if (buffer.size() < len + 10)
            return false;
        // Only one byte is dropped on a bad CRC, so a real frame that starts inside the rejected
        // bytes can still be found.
        if (frameCrc(buffer.constData() + 2, len + 4) != readBE32(buffer, 6 + len)) {
            buffer.remove(0, 1);
            if (badCrc)
                ++*badCrc;
            continue;
        }
        frame.word = readBE16(buffer, 4);
        frame.payload = buffer.mid(6, len);
        // The time stamp records when the frame was cut from the stream, not when its bytes
        // arrived.
        frame.time = Clock::now();
        buffer.remove(0, len + 10);
        return true;
    }
    return false;
}

namespace {

// A reply rule for one word. A Silent rule in the map still counts as a rule, so it also
// suppresses the automatic heartbeat answer for that word.
struct Rule {
    enum Kind { Fixed, Function, Silent } kind = Silent;
    SimReply fixed;
    ReplyRule function;
};

// State shared by the two channels and the simulator thread.
struct Shared {
    mutable std::mutex m;
    std::condition_variable cv;
    // Every notifyLocked bumps this; waitUntil compares it to detect that any event at all has
    // passed.
    uint64_t events = 0;
    bool running = false;
    bool stopping = false;
    bool heartbeatAnswer = true;
    int wakeFd = -1;
    std::thread::id simThread; // calls from a reply rule run there

    // Lets channel methods detect a call from a reply rule, where waiting for the simulator
    // thread's work would block that same thread.
    bool onSimThreadLocked() const { return std::this_thread::get_id() == simThread; }

    void notifyLocked()
    {
        ++events;
        cv.notify_all();
    }
    // Called with `m` held: stop() closes the eventfd under the same lock.
    void wakeLocked() const
    {
        if (wakeFd >= 0) {
            uint64_t one = 1;
            ssize_t r = ::write(wakeFd, &one, sizeof one);
            (void)r;
        }
    }
    // Waits under `lock` until `done` holds, an event passes or the deadline.
    template <class Pred>
    bool waitLocked(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Pred done)
    {
        // Loops over spurious wakeups. At the deadline it checks done() once more, so a condition
        // that became true just as the wait timed out is still reported.
        while (!done()) {
            if (cv.wait_until(lock, deadline) == std::cv_status::timeout)
                return done();
        }
        return true;
    }
};

class Channel final : public SimChannel {
public:
    Channel(Shared& s, uint16_t port, bool isLink) : s_(s), port_(port), isLink_(isLink) {}

    // ---- test-thread interface ------------------------------------------
    bool waitForConnection(int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(s_.m);
        // connected_ is set in acceptAll and cleared in closeConnLocked, and both notify, so this
        // wait wakes on either change.
        return s_.waitLocked(lock, Clock::now() + std::chrono::milliseconds(timeoutMs), [&] { return connected_; });
    }
    bool waitForDisconnection(int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(s_.m);
        return s_.waitLocked(lock, Clock::now() + std::chrono::milliseconds(timeoutMs), [&] { return !connected_; });
    }
    bool isConnected() const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        return connected_;
    }
    int acceptedCount() const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        return accepted_;
    }
    std::vector<Clock::time_point> acceptTimes() const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        return acceptTimes_;
    }
    int refusedCount() const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        return refused_;
    }
    std::vector<SimFrame> frames() const override
    {
        // Each frame is deep-copied while the lock is held, so the caller owns independent
        // payloads.
        std::lock_guard<std::mutex> lock(s_.m);
        std::vector<SimFrame> out;
        out.reserve(frames_.size());
        for (const SimFrame& f : frames_)
            out.push_back(deepCopy(f));
        return out;
    }
    std::vector<SimFrame> framesWithWord(uint16_t word) const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        std::vector<SimFrame> out;
        for (const SimFrame& f : frames_)
            if (f.word == word)
                out.push_back(deepCopy(f));
        return out;
    }
    QByteArray rawReceived() const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        return deepCopy(raw_);
    }
    void clearFrames() override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        // Clears parsed frames, raw bytes and error counts. The accepted, refused and bytesRead
        // counts are kept.
        frames_.clear();
        raw_.clear();
        badCrc_ = 0;
        headErrors_ = 0;
    }
    bool waitForFrame(uint16_t word, int timeoutMs, std::size_t count) override
    {
        std::unique_lock<std::mutex> lock(s_.m);
        // This counts every matching frame since the last clearFrames, including ones received
        // before this call: three earlier frames already satisfy a count of 3.
        return s_.waitLocked(lock, Clock::now() + std::chrono::milliseconds(timeoutMs), [&] {
            std::size_t n = 0;
            for (const SimFrame& f : frames_)
                if (f.word == word)
                    ++n;
            return n >= count;
        });
    }
    bool waitUntil(const std::function<bool()>& pred, int timeoutMs) override
    {
        // The predicate usually calls back into the getters, so it runs
        // without the lock; the event counter read before each test makes
        // sure no event between the test and the wait is missed.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // Each pass snapshots the counter, tests the predicate unlocked, then sleeps until the
        // counter moves. An event during the test changes the counter, so the wait returns at once
        // instead of sleeping through it.
        for (;;) {
            uint64_t seen;
            {
                std::lock_guard<std::mutex> lock(s_.m);
                seen = s_.events;
            }
            if (pred())
                return true;
            std::unique_lock<std::mutex> lock(s_.m);
            // On timeout the predicate gets one last unlocked test, which gives the result.
            if (!s_.waitLocked(lock, deadline, [&] { return s_.events != seen; })) {
                lock.unlock();
                return pred();
            }
        }
    }
    void setReply(uint16_t word, uint16_t replyWord, const QByteArray& payload, int delayMs) override
    {
        // The payload is copied before the lock is taken, so the lock is held only for the map
        // write. A later rule for the same word replaces this one.
        Rule r;
        r.kind = Rule::Fixed;
        r.fixed.word = replyWord;
        r.fixed.payload = deepCopy(payload);
        r.fixed.delayMs = delayMs;
        std::lock_guard<std::mutex> lock(s_.m);
        rules_[word] = std::move(r);
    }
    void setReplyRule(uint16_t word, ReplyRule rule) override
    {
        Rule r;
        // An empty function becomes a silent rule, the same as setNoReply.
        r.kind = rule ? Rule::Function : Rule::Silent;
        r.function = std::move(rule);
        std::lock_guard<std::mutex> lock(s_.m);
        rules_[word] = std::move(r);
    }
    void setNoReply(uint16_t word) override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        rules_[word] = Rule();
    }
    void clearReplies() override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        rules_.clear();
    }
    bool push(uint16_t word, const QByteArray& payload) override { return pushRaw(makeFrame(word, payload)); }
    // Returns false when no peer is connected. Otherwise it only queues the bytes and wakes the
    // simulator thread, which writes them, so true means queued, not delivered.
    bool pushRaw(const QByteArray& bytes) override
    {
        {
            std::lock_guard<std::mutex> lock(s_.m);
            if (!connected_)
                return false;
            out_.append(bytes.constData(), bytes.size());
            s_.wakeLocked();
        }
        return true;
    }
    bool pushSplit(const QByteArray& bytes, const std::vector<int>& cuts, int pauseMs) override
    {
        // Cut points are kept only when inside the array and strictly increasing. For 10 bytes and
        // cuts {0, 4, 4, 12, 7}, the points become {4, 7, 10}, giving pieces 0–4, 4–7 and 7–10.
        std::vector<int> points;
        for (int c : cuts)
            if (c > 0 && c < bytes.size() && (points.empty() || c > points.back()))
                points.push_back(c);
        points.push_back(bytes.size());
        int from = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            uint64_t generation;
            {
                std::unique_lock<std::mutex> lock(s_.m);
                if (!connected_)
                    return false;
                // The generation is recorded so that the wait below notices if this connection
                // ends, even if another peer is accepted meanwhile.
                generation = generation_;
                out_.append(bytes.constData() + from, points[i] - from);
                s_.wakeLocked();
            }
            from = points[i];
            if (i + 1 == points.size())
                break;
            {
                // From a reply rule the pieces are only queued: waiting
                // here would stall the thread that sends them.
                std::lock_guard<std::mutex> lock(s_.m);
                if (s_.onSimThreadLocked())
                    continue;
            }
            // Let the piece leave before the pause starts, so the pause
            // separates the pieces on the wire.
            {
                std::unique_lock<std::mutex> lock(s_.m);
                // out_ empties once flushLocked has handed every byte to the kernel and notified;
                // that is not delivery to the peer. If 5 seconds pass with bytes still queued, the
                // pause starts anyway.
                s_.waitLocked(lock, Clock::now() + std::chrono::seconds(5), [&] {
                    return out_.isEmpty() || generation_ != generation || !s_.running;
                });
                // If the connection ended or the simulator stopped, the remaining pieces are not
                // sent.
                if (generation_ != generation || !s_.running)
                    return false;
            }
            if (pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        return true;
    }
    void setRefuseConnections(bool refuse) override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        refuse_ = refuse;
    }
    void dropConnection() override
    {
        // The simulator thread closes the socket (it may be polling it);
        // this waits until it did, so the caller sees the connection gone.
        std::unique_lock<std::mutex> lock(s_.m);
        // There is nothing to drop, or no thread to drop it.
        if (!connected_ || !s_.running)
            return;
        if (s_.onSimThreadLocked()) { // from a reply rule
            dropLocked();
            return;
        }
        const uint64_t generation = generation_;
        // run() sees this flag on its next pass, flushes what is queued and closes. The wait
        // returns when generation_ changes, when the simulator stops, or after 5 seconds.
        dropRequested_ = true;
        s_.wakeLocked();
        s_.waitLocked(lock, Clock::now() + std::chrono::seconds(5),
                      [&] { return generation_ != generation || !s_.running; });
    }
    void setStopReading(bool stop) override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        // While set, run() does not poll for input and readAll returns at once. Incoming bytes
        // stay in the kernel, so the peer's sends eventually block.
        stopReading_ = stop;
        s_.wakeLocked();
    }
    void startFlood(uint16_t word, const QByteArray& payload) override
    {
        // The frame is built outside the lock. Clearing floodMaker_ makes this a fixed-frame flood
        // even if a numbered flood ran before.
        const QByteArray frame = makeFrame(word, payload);
        std::lock_guard<std::mutex> lock(s_.m);
        floodMaker_ = nullptr;
        floodFrame_ = deepCopy(frame);
        // Counts frames queued from now on; closeConnLocked ends the flood along with the
        // connection.
        floodFramesSent_ = 0;
        s_.wakeLocked();
    }
    void stopFlood() override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        floodFrame_.clear();
        floodMaker_ = nullptr;
        s_.wakeLocked();
    }
    uint64_t floodFramesSent() const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        return floodFramesSent_;
    }
    int badCrcCount() const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        return badCrc_;
    }
    int headErrorCount() const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        return headErrors_;
    }
    uint16_t port() const override { return port_; }

    void setReadRate(int64_t bytesPerSecond) override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        // A rate of zero or less removes the limit. The budget restarts at zero, so reading pauses
        // until at least one byte's worth has accrued.
        readRate_ = bytesPerSecond > 0 ? bytesPerSecond : 0;
        readBudget_ = 0;
        budgetTime_ = Clock::now();
        s_.wakeLocked();
    }
    void setStopReadingAfter(int64_t bytes) override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        // A positive count allows that many more bytes, then sets stopReading_. Zero stops reading
        // at once. A negative value means no cap, since readAll acts only on positive values.
        stopAfter_ = bytes;
        if (stopAfter_ == 0) {
            stopReading_ = true;
            stopAfter_ = -1;
        }
        s_.wakeLocked();
    }
    void dropConnectionAfter(int delayMs) override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        if (!connected_)
            return;
        // Negative delays count as zero. The stored generation keeps a later connection from being
        // dropped when the time comes.
        dropAt_ = Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs);
        dropGeneration_ = generation_;
        dropScheduled_ = true;
        s_.wakeLocked();
    }
    void setMirror(bool mirror) override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        // In mirror mode, readAll sends every received byte back, and handleFrame records frames
        // but sends no replies.
        mirror_ = mirror;
    }
    void startNumberedFlood(uint16_t word, std::function<QByteArray(uint64_t)> payloadOf) override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        floodWord_ = word;
        floodMaker_ = std::move(payloadOf);
        // topUpFloodLocked treats any non-empty floodFrame_ as a running flood. With floodMaker_
        // set, each frame's payload comes from the maker, called with the number of frames queued
        // so far, starting at 0.
        floodFrame_ = QByteArray("numbered"); // marks the flood as running
        floodFramesSent_ = 0;
        s_.wakeLocked();
    }
    int64_t bytesRead() const override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        return bytesRead_;
    }
    void setCloseWithReset(bool reset) override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        // Applies both to closeConnLocked and to connections refused in acceptAll.
        closeWithReset_ = reset;
    }
    void startTrickle(uint16_t word, const QByteArray& payload, int periodMs) override
    {
        const QByteArray frame = makeFrame(word, payload);
        std::lock_guard<std::mutex> lock(s_.m);
        if (!connected_)
            return;
        trickleFrame_ = deepCopy(frame);
        // Periods below 1 ms become 1 ms. The first frame is due one period from now, and the
        // stored generation ties the trickle to the current connection.
        tricklePeriod_ = std::chrono::milliseconds(periodMs < 1 ? 1 : periodMs);
        trickleNext_ = Clock::now() + tricklePeriod_;
        trickleGeneration_ = generation_;
        s_.wakeLocked();
    }
    void stopTrickle() override
    {
        std::lock_guard<std::mutex> lock(s_.m);
        trickleFrame_.clear();
        s_.wakeLocked();
    }
    // Queues the trickle's frame when due; returns the time to the next one
    // (negative: no trickle).
    int trickleLocked()
    {
        if (trickleFrame_.isEmpty())
            return -1;
        // The trickle ends with the connection it started on, even if a new peer has connected
        // since.
        if (connFd < 0 || generation_ != trickleGeneration_) {
            trickleFrame_.clear();
            return -1;
        }
        const auto now = Clock::now();
        // The next due time counts from now, not from the missed due time, so a late pass queues
        // one frame rather than a burst.
        if (now >= trickleNext_) {
            out_.append(trickleFrame_);
            trickleNext_ = now + tricklePeriod_;
        }
        return deadlineMs(trickleNext_);
    }

    // ---- simulator-thread side -------------------------------------------
    Shared& s_;
    const uint16_t port_;
    const bool isLink_;
    int listenFd = -1;
    int connFd = -1;          // written by the simulator thread only
    QByteArray rx;            // simulator thread only

    // under s_.m
    bool connected_ = false;
    uint64_t generation_ = 0; // changes whenever the open connection ends
    std::vector<SimFrame> frames_;
    QByteArray raw_;
    int badCrc_ = 0;
    int headErrors_ = 0;
    int accepted_ = 0;
    int refused_ = 0;
    std::vector<Clock::time_point> acceptTimes_;
    // Rules keyed by incoming word; handleFrame copies the matching rule out under the lock before
    // using it.
    std::map<uint16_t, Rule> rules_;
    bool refuse_ = false;
    bool stopReading_ = false;
    bool dropRequested_ = false;
    // Bytes waiting to be sent. Any thread may append to it under the lock; only flushLocked
    // drains it.
    QByteArray out_;
    QByteArray floodFrame_;       // empty: no flood
    uint64_t floodFramesSent_ = 0;
    uint16_t floodWord_ = 0;      // numbered flood: word and payload maker
    std::function<QByteArray(uint64_t)> floodMaker_;
    int64_t readRate_ = 0;        // 0: no limit
    double readBudget_ = 0;       // bytes that may be read now
    Clock::time_point budgetTime_;
    int64_t stopAfter_ = -1;
    bool mirror_ = false;
    bool dropScheduled_ = false;
    Clock::time_point dropAt_;
    uint64_t dropGeneration_ = 0;
    int64_t bytesRead_ = 0;
    bool closeWithReset_ = false;
    QByteArray trickleFrame_;     // empty: no trickle
    std::chrono::milliseconds tricklePeriod_{0};
    Clock::time_point trickleNext_;
    uint64_t trickleGeneration_ = 0;

    // Adds what the read rate allows since the last call; false when
    // nothing may be read now (then `waitMs` says when to look again).
    bool mayReadLocked(int& waitMs)
    {
        if (readRate_ <= 0)
            return true;
        const auto now = Clock::now();
        // The budget grows by the elapsed seconds times the rate: at 1000 B/s, half a second adds
        // 500 bytes.
        readBudget_ += std::chrono::duration<double>(now - budgetTime_).count() * double(readRate_);
        budgetTime_ = now;
        // The cap is max(rate / 10, 4096) bytes, so a long idle stretch cannot save up a large
        // burst; at 1000 B/s the cap is 4096.
        const double most = std::max(double(readRate_) / 10.0, 4096.0);
        readBudget_ = std::min(readBudget_, most);
        if (readBudget_ >= 1.0)
            return true;
        // The time until one byte is allowed, plus 1 ms, with a floor of 5 ms. At 100 B/s with an
        // empty budget this is 1000 × 1 / 100 + 1 = 11 ms; at 1000 B/s with 0.2 bytes it is 1,
        // raised to 5.
        waitMs = std::max(1, static_cast<int>(1000.0 * (1.0 - readBudget_) / double(readRate_)) + 1);
        waitMs = std::max(waitMs, 5);
        return false;
    }

    // Keeps a little of the flood queued, so the socket always has more to
    // take but memory here stays small; counts only what was handed over.
    void topUpFloodLocked()
    {
        if (floodFrame_.isEmpty() || connFd < 0)
            return;
        // 256 KiB.
        constexpr int kQueued = 256 * 1024;
        while (out_.size() < kQueued) {
            if (floodMaker_)
                out_.append(makeFrame(floodWord_, floodMaker_(floodFramesSent_)));
            else
                out_.append(floodFrame_);
            ++floodFramesSent_;
        }
    }

    // What was pushed before the drop still goes out as far as the socket
    // takes it at once.
    void dropLocked()
    {
        // Flushing first sends queued bytes as far as the socket takes them without blocking;
        // closeConnLocked then discards the rest.
        flushLocked();
        if (connFd >= 0)
            closeConnLocked();
    }

    void flushLocked()
    {
        topUpFloodLocked();
        while (connFd >= 0 && !out_.isEmpty()) {
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. MSG_DONTWAIT makes a full
            // socket return EAGAIN instead of stalling a thread that holds the lock.
            ssize_t n = ::send(connFd, out_.constData(), static_cast<size_t>(out_.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                out_.remove(0, static_cast<int>(n));
                topUpFloodLocked();
                if (out_.isEmpty())
                    s_.notifyLocked();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // Any other error, or a send that returns zero bytes, ends the connection.
            closeConnLocked();
            return;
        }
    }

    void closeConnLocked()
    {
        if (closeWithReset_ && connFd >= 0)
            resetOnClose(connFd);
        closeFd(connFd);
        rx.clear();
        out_.clear();
        // The flood ends with the connection. The trickle is not cleared here; trickleLocked drops
        // it when it sees the new generation.
        floodFrame_.clear();
        floodMaker_ = nullptr;
        dropRequested_ = false;
        dropScheduled_ = false;
        // The generation moves once per connection, even if this runs again after the close. The
        // notify happens every time, so waiters re-check.
        if (connected_) {
            connected_ = false;
            ++generation_;
        }
        s_.notifyLocked();
    }
};

// A delayed reply. It is queued only if its channel still has this connection generation when it
// falls due.
struct Timer {
    Channel* channel;
    uint64_t generation;
    QByteArray bytes;
};

int listenOn(const std::string& address, uint16_t port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // The address must be IPv4 dotted text; anything else returns -1.
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

struct ControllerSimulator::Impl {
    std::string address;
    Shared shared;
    Channel link;
    Channel files;
    std::thread thread;
    // Ordered by due time, so run() only has to look at the first entry to find what is due and
    // the next timeout.
    std::multimap<Clock::time_point, Timer> timers; // simulator thread only

    Impl(std::string addr, uint16_t linkPort, uint16_t filePort)
        : address(std::move(addr)), link(shared, linkPort, true), files(shared, filePort, false)
    {
    }

    void run();
    void acceptAll(Channel& ch);
    void readAll(Channel& ch);
    void flushLocked(Channel& ch);
    void handleFrame(Channel& ch, const SimFrame& frame);
};

void ControllerSimulator::Impl::acceptAll(Channel& ch)
{
    for (;;) {
        // The listening socket is non-blocking, so the loop takes every pending connection and
        // ends on EAGAIN.
        int fd = ::accept4(ch.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN, or an aborted attempt: nothing more to take
        std::lock_guard<std::mutex> lock(shared.m);
        // A refused connection is accepted and then closed at once, with a reset if configured, so
        // the peer sees its connect succeed and then the close.
        if (ch.refuse_) {
            if (ch.closeWithReset_)
                resetOnClose(fd);
            ::close(fd);
            ++ch.refused_;
            shared.notifyLocked();
            continue;
        }
        // A new connection replaces the open one. Closing the old one moves the generation, so its
        // pending timers, trickle and scheduled drop lapse.
        if (ch.connFd >= 0)
            ch.closeConnLocked();
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ch.connFd = fd;
        ch.connected_ = true;
        ++ch.accepted_;
        ch.acceptTimes_.push_back(Clock::now());
        shared.notifyLocked();
    }
}

void ControllerSimulator::Impl::flushLocked(Channel& ch)
{
    ch.flushLocked();
}

void ControllerSimulator::Impl::handleFrame(Channel& ch, const SimFrame& frame)
{
    // The frame is recorded and the rule copied under the lock. The rule function then runs
    // without the lock, so it may call channel methods that take the same non-recursive mutex.
    Rule rule;
    bool hasRule = false;
    bool heartbeat = false;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(shared.m);
        ch.frames_.push_back(deepCopy(frame));
        shared.notifyLocked();
        auto it = ch.rules_.find(frame.word);
        if (it != ch.rules_.end()) {
            rule = it->second;
            hasRule = true;
        }
        heartbeat = ch.isLink_ && frame.word == kHeartbeat && shared.heartbeatAnswer;
        generation = ch.generation_;
        // Mirror mode is checked after recording, so echoed frames still appear in frames().
        if (ch.mirror_)
            return; // a mirror answers nothing; the bytes went back already
    }
    std::vector<SimReply> replies;
    if (hasRule) {
        if (rule.kind == Rule::Fixed) {
            replies.push_back(rule.fixed);
        } else if (rule.kind == Rule::Function) {
            try {
                replies = rule.function(frame);
            } catch (...) {
                // A rule that throws sends nothing, and the simulator thread keeps running.
                replies.clear(); // a throwing test rule stays silent
            }
        }
    } else if (heartbeat) {
        replies.push_back(SimReply{kHeartbeatAnswer, frame.payload, 0});
    }
    if (replies.empty())
        return;
    std::lock_guard<std::mutex> lock(shared.m);
    // If a rule dropped the connection, or a new peer connected while the rule ran, the replies
    // are discarded.
    if (ch.generation_ != generation)
        return;
    const auto now = Clock::now();
    for (const SimReply& r : replies) {
        QByteArray bytes = makeFrame(r.word, r.payload);
        if (r.delayMs <= 0)
            ch.out_.append(bytes.constData(), bytes.size());
        else
            timers.emplace(now + std::chrono::milliseconds(r.delayMs), Timer{&ch, generation, bytes});
    }
    // Immediate replies are sent at once as far as the socket takes them; the rest goes out later
    // when run() sees POLLOUT.
    flushLocked(ch);
}

void ControllerSimulator::Impl::readAll(Channel& ch)
{
    // One recv reads at most 64 KiB.
    char buf[65536];
    for (;;) {
        size_t most = sizeof buf;
        {
            std::lock_guard<std::mutex> lock(shared.m);
            if (ch.stopReading_ || ch.connFd < 0)
                return;
            int waitMs = 0;
            if (!ch.mayReadLocked(waitMs))
                return;
            // mayReadLocked returned true, so the budget is at least 1. It is truncated here:
            // 300.7 bytes allows a 300-byte recv.
            if (ch.readRate_ > 0)
                most = std::min(most, static_cast<size_t>(ch.readBudget_));
            if (ch.stopAfter_ > 0)
                most = std::min(most, static_cast<size_t>(ch.stopAfter_));
        }
        // recv runs outside the lock. connFd is changed only on this thread, so it stays valid
        // meanwhile.
        ssize_t n = ::recv(ch.connFd, buf, most, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Zero means the peer closed; any other error also ends the connection.
        if (n <= 0) {
            std::lock_guard<std::mutex> lock(shared.m);
            ch.closeConnLocked();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(shared.m);
            ch.raw_.append(buf, static_cast<int>(n));
            ch.bytesRead_ += n;
            if (ch.readRate_ > 0)
                ch.readBudget_ -= double(n);
            if (ch.stopAfter_ > 0) {
                ch.stopAfter_ -= n;
                if (ch.stopAfter_ <= 0) {
                    ch.stopAfter_ = -1;
                    ch.stopReading_ = true;
                }
            }
            if (ch.mirror_) {
                ch.out_.append(buf, static_cast<int>(n));
                flushLocked(ch);
            }
        }
        // rx is touched only on this thread, so it is appended without the lock.
        ch.rx.append(buf, static_cast<int>(n));
        for (;;) {
            SimFrame frame;
            int bad = 0;
            int head = 0;
            const bool got = cutFrame(ch.rx, frame, &bad, &head);
            // Error counts are published, with a notify, only when something was counted.
            if (bad || head) {
                std::lock_guard<std::mutex> lock(shared.m);
                ch.badCrc_ += bad;
                ch.headErrors_ += head;
                shared.notifyLocked();
            }
            if (!got)
                break;
            handleFrame(ch, frame);
            // A rule may have dropped the connection, which also clears rx, so parsing stops.
            if (ch.connFd < 0)
                return;
        }
    }
}

void ControllerSimulator::Impl::run()
{
    Channel* channels[2] = {&link, &files};
    {
        std::lock_guard<std::mutex> lock(shared.m);
        shared.simThread = std::this_thread::get_id();
    }
    for (;;) {
        // The wake fd, plus for each of two channels a listening socket and at most one
        // connection: at most 5 entries.
        pollfd fds[5];
        int n = 0;
        // -1 blocks until a descriptor is ready. Timers, scheduled drops, trickles and the read
        // budget each lower the timeout to their next due time.
        int timeout = -1;
        int connIndex[2] = {-1, -1};
        int listenIndex[2] = {-1, -1};
        {
            std::lock_guard<std::mutex> lock(shared.m);
            if (shared.stopping)
                break;
            // Due replies go into the output queue of a connection that is
            // still the one the request came in on.
            const auto now = Clock::now();
            // Due timers are removed and fire even when their connection is gone; only their bytes
            // are skipped.
            while (!timers.empty() && timers.begin()->first <= now) {
                Timer t = timers.begin()->second;
                timers.erase(timers.begin());
                if (t.channel->connFd >= 0 && t.channel->generation_ == t.generation)
                    t.channel->out_.append(t.bytes.constData(), t.bytes.size());
            }
            if (!timers.empty())
                timeout = deadlineMs(timers.begin()->first);
            fds[n++] = pollfd{shared.wakeFd, POLLIN, 0};
            for (int i = 0; i < 2; ++i) {
                Channel& ch = *channels[i];
                // Handles a request from dropConnection: flush, then close.
                if (ch.dropRequested_ && ch.connFd >= 0)
                    ch.dropLocked();
                if (ch.dropScheduled_) {
                    if (ch.connFd < 0 || ch.generation_ != ch.dropGeneration_) {
                        ch.dropScheduled_ = false;
                    } else if (Clock::now() >= ch.dropAt_) {
                        ch.dropScheduled_ = false;
                        ch.closeConnLocked(); // no flush: the peer sees the close mid-stream
                    } else {
                        const int due = deadlineMs(ch.dropAt_);
                        timeout = timeout < 0 ? due : std::min(timeout, due);
                    }
                }
                const int trickleDue = ch.trickleLocked();
                if (trickleDue >= 0)
                    timeout = timeout < 0 ? trickleDue : std::min(timeout, trickleDue);
                // Flushing before building the poll set means POLLOUT is requested only for what
                // the socket did not take.
                flushLocked(ch);
                listenIndex[i] = n;
                fds[n++] = pollfd{ch.listenFd, POLLIN, 0};
                if (ch.connFd >= 0) {
                    short ev = 0;
                    int waitMs = 0;
                    const bool mayRead = ch.mayReadLocked(waitMs);
                    if (!mayRead)
                        timeout = timeout < 0 ? waitMs : std::min(timeout, waitMs);
                    // Without POLLIN, a channel that is out of budget is looked at again when the
                    // timeout set above ends.
                    if (!ch.stopReading_ && mayRead)
                        ev |= POLLIN;
                    if (!ch.out_.isEmpty())
                        ev |= POLLOUT;
                    connIndex[i] = n;
                    fds[n++] = pollfd{ch.connFd, ev, 0};
                }
            }
        }
        int r = ::poll(fds, static_cast<nfds_t>(n), timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Reading drains the eventfd counter, so it stops being readable until the next wake.
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            ssize_t rr = ::read(shared.wakeFd, &value, sizeof value);
            (void)rr;
        }
        for (int i = 0; i < 2; ++i) {
            Channel& ch = *channels[i];
            if (connIndex[i] >= 0) {
                const short rev = fds[connIndex[i]].revents;
                if (rev & POLLIN) {
                    // readAll also notices a hang-up once recv returns zero.
                    readAll(ch);
                } else if (rev & (POLLERR | POLLHUP | POLLNVAL)) {
                    // Not reading (or nothing left to read) and the peer is
                    // gone: close rather than spin on the hang-up.
                    std::lock_guard<std::mutex> lock(shared.m);
                    if (ch.connFd >= 0)
                        ch.closeConnLocked();
                }
                if (rev & POLLOUT) {
                    std::lock_guard<std::mutex> lock(shared.m);
                    flushLocked(ch);
                }
            }
            // Accept after reading, so bytes of a replaced connection that
            // were already there are still taken in.
            if (fds[listenIndex[i]].revents & POLLIN)
                acceptAll(ch);
        }
    }
}

// The constructor opens nothing; start() creates the sockets and the thread.
ControllerSimulator::ControllerSimulator(std::string address, uint16_t linkPort, uint16_t filePort)
    : d(new Impl(std::move(address), linkPort, filePort))
{
}

ControllerSimulator::~ControllerSimulator()
{
    // stop() returns at once when the simulator never started.
    stop();
}

bool ControllerSimulator::start()
{
    {
        std::lock_guard<std::mutex> lock(d->shared.m);
        // A second start on a running simulator does nothing and reports success.
        if (d->shared.running)
            return true;
    }
    int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int linkFd = listenOn(d->address, d->link.port_);
    int fileFd = listenOn(d->address, d->files.port_);
    // If any descriptor could not be created, all are closed, so a failed start leaves nothing
    // open.
    if (wake < 0 || linkFd < 0 || fileFd < 0) {
        closeFd(wake);
        closeFd(linkFd);
        closeFd(fileFd);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(d->shared.m);
        d->shared.wakeFd = wake;
        d->link.listenFd = linkFd;
        d->files.listenFd = fileFd;
        d->shared.stopping = false;
        d->shared.running = true;
    }
    // The thread starts only after the descriptors and flags are set under the lock, so its first
    // pass sees them.
    d->thread = std::thread([this] { d->run(); });
    return true;
}

void ControllerSimulator::stop()
{
    {
        std::lock_guard<std::mutex> lock(d->shared.m);
        if (!d->shared.running)
            return;
        // The flag is read at the top of each pass in run(), and the wake makes poll return at
        // once.
        d->shared.stopping = true;
        d->shared.wakeLocked();
    }
    if (d->thread.joinable())
        d->thread.join();
    // Sockets are closed after the join, so the simulator thread is no longer polling them.
    std::lock_guard<std::mutex> lock(d->shared.m);
    // Delayed replies still pending are discarded.
    d->timers.clear();
    for (Channel* ch : {&d->link, &d->files}) {
        if (ch->connFd >= 0)
            ch->closeConnLocked();
        closeFd(ch->listenFd);
    }
    closeFd(d->shared.wakeFd);
    // running becomes false last, and the notify wakes pushSplit and dropConnection waits that
    // check it.
    d->shared.running = false;
    d->shared.notifyLocked();
}

const std::string& ControllerSimulator::address() const
{
    return d->address;
}

bool ControllerSimulator::isRunning() const
{
    std::lock_guard<std::mutex> lock(d->shared.m);
    return d->shared.running;
}

SimChannel& ControllerSimulator::link()
{
    return d->link;
}

void ControllerSimulator::setHeartbeatAnswer(bool answer)
{
    std::lock_guard<std::mutex> lock(d->shared.m);
    // Read in handleFrame for each frame, so the change applies from the next frame on; only link
    // frames get heartbeat answers.
    d->shared.heartbeatAnswer = answer;
}

SimChannel& ControllerSimulator::files()
{
    return d->files;
}

} // namespace ovksim
