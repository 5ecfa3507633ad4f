#pragma once
// Frame layout shared by the command link (port 6001) and the file channel
// (port 5000):  4E 66 | length(16) | word(16) | payload | CRC-32(32), all
// big-endian; the CRC covers length, word and payload.
#include <QByteArray>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace ovk {

constexpr quint8 kFrameHead1 = 0x4E;
constexpr quint8 kFrameHead2 = 0x66;
constexpr int kFrameOverhead = 10;
constexpr int kMaxFramePayload = 65535;

// IEEE 802.3 CRC-32 (zlib's crc32); a length below 1 gives 0.
quint32 frameCrc32(const uchar* data, int len);
inline quint32 frameCrc32(const QByteArray& data)
{
    return frameCrc32(reinterpret_cast<const uchar*>(data.constData()), data.size());
}

// Builds the frame for `word` and `payload` into `frame`. A payload that does
// not fit the 16-bit length field is refused: false, a debug message, and
// `frame` left empty.
bool buildFrame(quint16 word, const QByteArray& payload, QByteArray& frame);

// Largest frame on the wire: a full payload and the overhead.
constexpr int kMaxFrameSize = kMaxFramePayload + kFrameOverhead;

// Cuts the next good frame out of `buffer` at offset `start` and advances
// `start` past everything it consumed; nothing is moved, so a reader cuts a
// whole arrival in time linear in its size and compacts once afterwards
// (compactFrameBuffer). The bytes before `start` count as gone.
// Bytes that cannot start a frame (bad head) and the first byte of a frame
// with a bad CRC are dropped one at a time; with `logHeadErrors` each dropped
// head byte writes "onTcpSocketReadyRead: head error", a CRC mismatch always
// writes the carried CRC in hex and "onTcpSocketReadyRead: crc32 error".
// Returns false when no complete good frame is left (the rest stays for the
// next read), true with `word` and `payload` set when one was taken.
bool takeFrame(const QByteArray& buffer, int& start, quint16& word, QByteArray& payload, bool logHeadErrors);

// Removes the consumed front `start` bytes of `buffer` in one move and sets
// `start` to 0.
void compactFrameBuffer(QByteArray& buffer, int& start);

// The same cut off the front of `buffer`, removing what it consumed at once
// (one move of the rest per call: for single frames, not for a long arrival).
bool takeFrame(QByteArray& buffer, quint16& word, QByteArray& payload, bool logHeadErrors);

// First two bytes as big-endian unsigned 16 bits (one byte: byte * 256; none: 0).
int bytesToInt(const QByteArray& bytes);

// A reader's receive buffer with the cutter that takes frames out of it, for
// a stream that may carry junk. Same rules and messages as takeFrame, with
// these differences, which keep a hostile stream from stalling the reader:
// - A head whose length claims many bytes is checked in constant time: the
//   CRC of any stretch comes from CRCs of the buffer's prefixes (kept every
//   kCheckpointBytes bytes, and at the last two positions asked for, and
//   combined with zlib's crc32_combine_op), so a buffer full of heads that
//   claim long lengths is cut in time linear in its size instead of one long
//   CRC per dropped byte.
// - With `resyncAhead`, a head whose frame is not complete yet is dropped
//   (as a head error) when a complete frame with a good CRC already follows
//   it in the buffer: junk heads that claim long lengths cannot hold up the
//   good frames behind them until that many bytes have come. (For streams
//   whose payloads are text, as on the command link: a payload that is no
//   frame cannot hold a frame with a good CRC but by a 1 in 2^32 chance.)
// - With `directCrc`, a frame's CRC is one crc32 call over the frame (the
//   prefix CRCs are built 64 bytes per call, which for a stream of large
//   good frames, as the file channel's blocks, costs many times more). The
//   prefix CRCs take over only while the direct checks of heads that turned
//   out bad have cost more than the bytes cut so far (plus one largest
//   frame), so that junk still costs work linear in its size.
// - Per arrival (append) the first kDropLinesPerArrival drop messages are
//   written as they are; further drops are counted and written as one line
//   when the cutter next stops ("onTcpSocketReadyRead: <n> more bytes
//   dropped"), so junk cannot keep the reader busy writing messages.
// Not thread-safe: its owner serialises the calls.
class FrameCutter
{
public:
    static constexpr int kCheckpointBytes = 64;
    static constexpr int kDropLinesPerArrival = 64;
    // CRCs of stretches up to this many bytes are computed directly.
    static constexpr int kDirectCrcBytes = 128;
    // Room kept for the next arrival once everything buffered is consumed.
    static constexpr int kKeptRoomBytes = 256 * 1024;

    explicit FrameCutter(bool logHeadErrors = true, bool resyncAhead = false, bool directCrc = false);

    // Appends an arrival, first removing what was consumed.
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    void append(const char* bytes, int count);
    // Appends what `read(into, most)` puts at `into` (at most `most` bytes;
    // it returns how many, or a value below 1 for none): an arrival read
    // straight into the buffer. Returns what `read` returned.
    template <typename Read>
    qint64 appendRead(int most, Read read)
    {
        char* into = prepareAppend(most);
        const qint64 got = read(into, most);
        finishAppend(got > 0 ? static_cast<int>(got) : 0);
        return got;
    }
    // The next good frame, or false when none is complete (the rest stays).
    bool take(quint16& word, QByteArray& payload);
    // Drops everything buffered (a new connection).
    void clear();
    // Unconsumed bytes.
    int size() const { return buffer_.size() - start_; }

    // Lets take() drop at most `bytes` more bytes before it returns false
    // with dropBudgetSpent() set, so a reader can return to its event loop
    // between slices of junk (a negative value: no limit).
    void setDropBudget(qint64 bytes);
    bool dropBudgetSpent() const { return budgetSpent_; }
    // Bytes run through crc32 so far (the work the CRC tests cost).
    qint64 crcBytesComputed() const { return crcBytes_; }
    // crc32 calls made so far.
    qint64 crcCallsMade() const { return crcCalls_; }

private:
    struct Cursor {
        int at = -1;        // buffer index; -1: not set
        quint32 crc = 0;    // CRC of buffer_[origin_, at)
    };
    char* prepareAppend(int most);
    void finishAppend(int count);
    quint32 crcOf(int from, int to);
    quint32 countedCrc(quint32 crc, const uchar* data, int length);
    quint32 prefixCrc(int at, Cursor& cursor);
    bool goodFrameAt(int at);
    bool goodFrameAhead();
    void noteDrop(int bytes, bool headError, quint32 carried);
    void flushDropSummary();
    bool spendDropBudget(int bytes);
    void compact();

    QByteArray buffer_;
    int start_ = 0;
    bool logHeadErrors_;
    bool resyncAhead_;
    // checkpoints_[k]: CRC of buffer_[origin_, origin_ + k * kCheckpointBytes).
    std::vector<quint32> checkpoints_;
    int origin_ = 0;
    Cursor fromCursor_;
    Cursor toCursor_;
    qint64 lastOpLength_ = -1;
    unsigned long lastOp_ = 0;
    // Look-ahead: heads from aheadFrom_ on are not examined yet; examined
    // heads whose frames were incomplete wait in aheadPending_ (frame end,
    // head); a complete good frame was found at knownGoodAt_ (-1: none).
    int aheadFrom_ = 0;
    std::vector<std::pair<int, int>> aheadPending_;
    int knownGoodAt_ = -1;
    int dropLines_ = 0;
    qint64 droppedSilently_ = 0;
    qint64 dropBudget_ = -1;
    bool budgetSpent_ = false;
    qint64 crcBytes_ = 0;
    qint64 crcCalls_ = 0;
    bool directCrc_;
    // Bytes ever appended; with size() they give the bytes cut (taken or
    // dropped) so far.
    qint64 appended_ = 0;
    // Bytes run through direct checks of heads whose CRC did not match, and
    // the length of the last check if it was direct (0: by prefixes).
    qint64 directWaste_ = 0;
    int lastDirect_ = 0;
    // Room prepareAppend added for the arrival under way.
    int pendingRoom_ = 0;
};

} // namespace ovk
