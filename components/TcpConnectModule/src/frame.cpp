#include "frame.h"

#include <QDebug>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace ovk {

quint32 frameCrc32(const uchar* data, int len)
{
    if (len < 1 || data == nullptr)
        return 0;
    return static_cast<quint32>(::crc32(0L, data, static_cast<uInt>(len)));
}

static inline quint16 be16(const char* p)
{
    return static_cast<quint16>((static_cast<quint8>(p[0]) << 8) | static_cast<quint8>(p[1]));
}

// How many bytes from `p` (which holds no head) to the next possible head,
// at least 1 and at most `maxDrop`. The byte after p[maxDrop - 1] must be
// readable: a head's second byte is looked at there.
static int bytesBeforeNextHead(const char* p, int maxDrop)
{
    int drop = 1;
    while (drop < maxDrop) {
        const void* next = memchr(p + drop, kFrameHead1, static_cast<size_t>(maxDrop - drop));
        if (next == nullptr)
            return maxDrop;
        drop = static_cast<int>(static_cast<const char*>(next) - p);
        if (static_cast<quint8>(p[drop + 1]) == kFrameHead2)
            return drop;
        ++drop;
    }
    return drop;
}

// The CRC a frame of payload length `n` carries after its payload.
static quint32 carriedCrc(const char* p, int n)
{
    return (static_cast<quint32>(static_cast<quint8>(p[6 + n])) << 24)
           | (static_cast<quint32>(static_cast<quint8>(p[7 + n])) << 16)
           | (static_cast<quint32>(static_cast<quint8>(p[8 + n])) << 8)
           | static_cast<quint32>(static_cast<quint8>(p[9 + n]));
}

bool buildFrame(quint16 word, const QByteArray& payload, QByteArray& frame)
{
    const int n = payload.size();
    if (n > kMaxFramePayload) {
        frame.clear();
        qDebug() << "frame payload too large:" << n << "bytes, not sent";
        return false;
    }
    frame.resize(kFrameOverhead + n);
    char* p = frame.data();
    p[0] = static_cast<char>(kFrameHead1);
    p[1] = static_cast<char>(kFrameHead2);
    p[2] = static_cast<char>((n >> 8) & 0xFF);
    p[3] = static_cast<char>(n & 0xFF);
    p[4] = static_cast<char>((word >> 8) & 0xFF);
    p[5] = static_cast<char>(word & 0xFF);
    if (n > 0)
        memcpy(p + 6, payload.constData(), static_cast<size_t>(n));
    const quint32 crc = frameCrc32(reinterpret_cast<const uchar*>(p + 2), n + 4);
    p[6 + n] = static_cast<char>((crc >> 24) & 0xFF);
    p[7 + n] = static_cast<char>((crc >> 16) & 0xFF);
    p[8 + n] = static_cast<char>((crc >> 8) & 0xFF);
    p[9 + n] = static_cast<char>(crc & 0xFF);
    return true;
}

bool takeFrame(const QByteArray& buffer, int& start, quint16& word, QByteArray& payload, bool logHeadErrors)
{
    const int size = buffer.size();
    if (start < 0 || start > size)
        start = size;
    const char* const base = buffer.constData();
    for (;;) {
        const int left = size - start;
        if (left < kFrameOverhead)
            return false;
        const char* p = base + start;
        if (static_cast<quint8>(p[0]) != kFrameHead1 || static_cast<quint8>(p[1]) != kFrameHead2) {
            // Skip to the next possible head in one go, one message per
            // byte, never leaving fewer than 9 bytes behind: those are
            // tested again once more bytes have arrived.
            const int maxDrop = left - (kFrameOverhead - 1);
            const int drop = bytesBeforeNextHead(p, maxDrop);
            if (logHeadErrors)
                for (int i = 0; i < drop; ++i)
                    qDebug("onTcpSocketReadyRead: head error");
            start += drop;
            continue;
        }
        const int n = be16(p + 2);
        if (left < n + kFrameOverhead)
            return false;
        const quint32 carried = carriedCrc(p, n);
        const quint32 crc = frameCrc32(reinterpret_cast<const uchar*>(p + 2), n + 4);
        if (crc != carried) {
            qDebug("%x", carried);
            qDebug("onTcpSocketReadyRead: crc32 error");
            start += 1;
            continue;
        }
        word = be16(p + 4);
        // Reuses the caller's array when it is not shared.
        payload.resize(n);
        if (n > 0)
            memcpy(payload.data(), p + 6, static_cast<size_t>(n));
        start += n + kFrameOverhead;
        return true;
    }
}

void compactFrameBuffer(QByteArray& buffer, int& start)
{
    if (start >= buffer.size())
        buffer.clear();
    else if (start > 0)
        buffer.remove(0, start);
    start = 0;
}

bool takeFrame(QByteArray& buffer, quint16& word, QByteArray& payload, bool logHeadErrors)
{
    int start = 0;
    const bool got = takeFrame(buffer, start, word, payload, logHeadErrors);
    compactFrameBuffer(buffer, start);
    return got;
}

// ---- FrameCutter -------------------------------------------------------------

namespace {

// Pending look-ahead heads, earliest frame end on top.
struct LaterEnd {
    bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const { return a.first > b.first; }
};

} // namespace

FrameCutter::FrameCutter(bool logHeadErrors, bool resyncAhead, bool directCrc)
    : logHeadErrors_(logHeadErrors), resyncAhead_(resyncAhead), directCrc_(directCrc)
{
}

void FrameCutter::append(const char* bytes, int count)
{
    count = qMax(0, count);
    char* into = prepareAppend(count);
    if (count > 0)
        memcpy(into, bytes, static_cast<size_t>(count));
    finishAppend(count);
}

char* FrameCutter::prepareAppend(int most)
{
    flushDropSummary();
    compact();
    const int at = buffer_.size();
    // Reserved, the room stays when the buffer is next emptied: a stream
    // of arrivals does not allocate for each.
    if (buffer_.capacity() < at + most)
        buffer_.reserve(at + most);
    buffer_.resize(at + most);
    pendingRoom_ = most;
    return buffer_.data() + at;
}

void FrameCutter::finishAppend(int count)
{
    // What prepareAppend added beyond `count` goes again; the room is
    // spent, so an arrival of nothing removes nothing.
    buffer_.resize(buffer_.size() - (pendingRoom_ - count));
    pendingRoom_ = 0;
    appended_ += count;
    dropLines_ = 0;
}

void FrameCutter::clear()
{
    flushDropSummary();
    buffer_.clear();
    start_ = 0;
    checkpoints_.clear();
    origin_ = 0;
    fromCursor_ = Cursor();
    toCursor_ = Cursor();
    aheadFrom_ = 0;
    aheadPending_.clear();
    knownGoodAt_ = -1;
}

void FrameCutter::setDropBudget(qint64 bytes)
{
    dropBudget_ = bytes;
    budgetSpent_ = false;
}

void FrameCutter::compact()
{
    const int gone = start_;
    if (gone <= 0)
        return;
    if (gone < buffer_.size())
        buffer_.remove(0, gone);
    else if (buffer_.capacity() <= kKeptRoomBytes)
        buffer_.resize(0);   // the room stays for the next arrival
    else
        buffer_.clear();     // a flood's room goes back
    start_ = 0;
    // Prefix CRCs stay valid for every byte still buffered (a CRC of a
    // stretch is the difference of two of them): only what now lies before
    // the buffer goes.
    origin_ -= gone;
    if (origin_ < 0 && !checkpoints_.empty()) {
        const std::size_t drop = static_cast<std::size_t>((-origin_ + kCheckpointBytes - 1) / kCheckpointBytes);
        if (drop >= checkpoints_.size()) {
            checkpoints_.clear();
        } else {
            checkpoints_.erase(checkpoints_.begin(), checkpoints_.begin() + static_cast<std::ptrdiff_t>(drop));
            origin_ += static_cast<int>(drop) * kCheckpointBytes;
        }
    }
    for (Cursor* c : {&fromCursor_, &toCursor_}) {
        c->at -= gone;
        if (checkpoints_.empty() || c->at < origin_)
            *c = Cursor();
    }
    if (checkpoints_.empty())
        origin_ = 0;
    aheadFrom_ = qMax(0, aheadFrom_ - gone);
    std::vector<std::pair<int, int>> pending;
    for (const auto& e : aheadPending_) {
        if (e.second - gone > 0)
            pending.emplace_back(e.first - gone, e.second - gone);
    }
    std::make_heap(pending.begin(), pending.end(), LaterEnd());
    aheadPending_.swap(pending);
    knownGoodAt_ = knownGoodAt_ - gone > 0 ? knownGoodAt_ - gone : -1;
}

quint32 FrameCutter::countedCrc(quint32 crc, const uchar* data, int length)
{
    crcBytes_ += length;
    ++crcCalls_;
    return static_cast<quint32>(::crc32(crc, data, static_cast<uInt>(length)));
}

quint32 FrameCutter::prefixCrc(int at, Cursor& cursor)
{
    if (checkpoints_.empty() || at < origin_) {
        checkpoints_.assign(1, 0u);
        origin_ = at;
        fromCursor_ = Cursor();
        toCursor_ = Cursor();
    }
    const uchar* const base = reinterpret_cast<const uchar*>(buffer_.constData());
    // A short step on from the last position asked for (heads come in
    // order, and frames of one length end in order).
    if (cursor.at >= origin_ && cursor.at <= at && at - cursor.at < kCheckpointBytes) {
        const int step = at - cursor.at;
        if (step > 0) {
            cursor.crc = countedCrc(cursor.crc, base + cursor.at, step);
            cursor.at = at;
        }
        return cursor.crc;
    }
    const std::size_t k = static_cast<std::size_t>((at - origin_) / kCheckpointBytes);
    while (checkpoints_.size() <= k) {
        const std::size_t j = checkpoints_.size() - 1;
        const uchar* p = base + origin_ + static_cast<int>(j) * kCheckpointBytes;
        checkpoints_.push_back(countedCrc(checkpoints_[j], p, kCheckpointBytes));
    }
    const int rest = at - origin_ - static_cast<int>(k) * kCheckpointBytes;
    quint32 crc = checkpoints_[k];
    if (rest > 0)
        crc = countedCrc(crc, base + origin_ + static_cast<int>(k) * kCheckpointBytes, rest);
    cursor.at = at;
    cursor.crc = crc;
    return crc;
}

quint32 FrameCutter::crcOf(int from, int to)
{
    const int length = to - from;
    lastDirect_ = 0;
    // What the stream has passed pays for the direct checks that fail.
    const qint64 credit = appended_ - size() + kMaxFrameSize;
    if (length <= kDirectCrcBytes || (directCrc_ && directWaste_ + length <= credit)) {
        lastDirect_ = length;
        if (length < 1)
            return 0;
        return countedCrc(0, reinterpret_cast<const uchar*>(buffer_.constData()) + from, length);
    }
    // CRC(prefix to `to`) is CRC(prefix to `from`) carried over `length`
    // bytes, combined with the CRC of the stretch itself.
    if (length != lastOpLength_) {
        lastOp_ = ::crc32_combine_gen(static_cast<z_off_t>(length));
        lastOpLength_ = length;
    }
    const quint32 head = prefixCrc(from, fromCursor_);
    const quint32 whole = prefixCrc(to, toCursor_);
    return whole ^ static_cast<quint32>(::crc32_combine_op(head, 0, lastOp_));
}

bool FrameCutter::goodFrameAt(int at)
{
    const char* p = buffer_.constData() + at;
    const int n = be16(p + 2);
    if (crcOf(at + 2, at + 6 + n) == carriedCrc(p, n))
        return true;
    directWaste_ += lastDirect_;
    return false;
}

bool FrameCutter::goodFrameAhead()
{
    if (knownGoodAt_ > start_)
        return true;
    knownGoodAt_ = -1;
    const int size = buffer_.size();
    const char* const base = buffer_.constData();
    // Heads examined before whose frames have been completed since.
    while (!aheadPending_.empty() && aheadPending_.front().first <= size) {
        const int at = aheadPending_.front().second;
        std::pop_heap(aheadPending_.begin(), aheadPending_.end(), LaterEnd());
        aheadPending_.pop_back();
        if (at > start_ && goodFrameAt(at)) {
            knownGoodAt_ = at;
            return true;
        }
    }
    // Heads not examined yet; each is examined once, and once more when its
    // frame is complete.
    aheadFrom_ = qMax(aheadFrom_, start_ + 1);
    const int lastHead = size - kFrameOverhead;
    while (aheadFrom_ <= lastHead) {
        const void* next = memchr(base + aheadFrom_, kFrameHead1, static_cast<size_t>(lastHead - aheadFrom_ + 1));
        if (next == nullptr) {
            aheadFrom_ = lastHead + 1;
            break;
        }
        const int at = static_cast<int>(static_cast<const char*>(next) - base);
        aheadFrom_ = at + 1;
        if (static_cast<quint8>(base[at + 1]) != kFrameHead2)
            continue;
        const int end = at + be16(base + at + 2) + kFrameOverhead;
        if (end > size) {
            aheadPending_.emplace_back(end, at);
            std::push_heap(aheadPending_.begin(), aheadPending_.end(), LaterEnd());
            continue;
        }
        if (goodFrameAt(at)) {
            knownGoodAt_ = at;
            return true;
        }
    }
    return false;
}

void FrameCutter::noteDrop(int bytes, bool headError, quint32 carried)
{
    if (headError) {
        if (!logHeadErrors_)
            return;
        const int lines = qMax(0, qMin(bytes, kDropLinesPerArrival - dropLines_));
        for (int i = 0; i < lines; ++i)
            qDebug("onTcpSocketReadyRead: head error");
        dropLines_ += lines;
        droppedSilently_ += bytes - lines;
        return;
    }
    if (dropLines_ + 2 <= kDropLinesPerArrival) {
        qDebug("%x", carried);
        qDebug("onTcpSocketReadyRead: crc32 error");
        dropLines_ += 2;
    } else {
        droppedSilently_ += bytes;
    }
}

bool FrameCutter::spendDropBudget(int bytes)
{
    if (dropBudget_ < 0)
        return false;
    dropBudget_ -= bytes;
    if (dropBudget_ > 0)
        return false;
    budgetSpent_ = true;
    flushDropSummary();
    return true;
}

void FrameCutter::flushDropSummary()
{
    if (droppedSilently_ == 0)
        return;
    qDebug("onTcpSocketReadyRead: %lld more bytes dropped", static_cast<long long>(droppedSilently_));
    droppedSilently_ = 0;
}

bool FrameCutter::take(quint16& word, QByteArray& payload)
{
    if (budgetSpent_)
        return false;
    const int size = buffer_.size();
    const char* const base = buffer_.constData();
    for (;;) {
        const int left = size - start_;
        if (left < kFrameOverhead) {
            flushDropSummary();
            return false;
        }
        const char* p = base + start_;
        if (static_cast<quint8>(p[0]) != kFrameHead1 || static_cast<quint8>(p[1]) != kFrameHead2) {
            // As takeFrame: to the next possible head in one go, never
            // leaving fewer than 9 bytes behind, and not past the budget.
            int maxDrop = left - (kFrameOverhead - 1);
            if (dropBudget_ >= 0)
                maxDrop = static_cast<int>(qBound<qint64>(1, dropBudget_, maxDrop));
            const int drop = bytesBeforeNextHead(p, maxDrop);
            noteDrop(drop, true, 0);
            start_ += drop;
            if (spendDropBudget(drop))
                return false;
            continue;
        }
        const int n = be16(p + 2);
        if (left < n + kFrameOverhead) {
            if (resyncAhead_ && goodFrameAhead()) {
                // A head that claims bytes a good frame already follows in.
                noteDrop(1, true, 0);
                start_ += 1;
                if (spendDropBudget(1))
                    return false;
                continue;
            }
            flushDropSummary();
            return false;
        }
        if (!goodFrameAt(start_)) {
            noteDrop(1, false, carriedCrc(p, n));
            start_ += 1;
            if (spendDropBudget(1))
                return false;
            continue;
        }
        word = be16(p + 4);
        payload.resize(n);
        if (n > 0)
            memcpy(payload.data(), p + 6, static_cast<size_t>(n));
        start_ += n + kFrameOverhead;
        flushDropSummary();
        return true;
    }
}

int bytesToInt(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (bytes.size() == 1)
        return static_cast<quint8>(bytes[0]) * 256;
    return be16(bytes.constData());
}

} // namespace ovk
