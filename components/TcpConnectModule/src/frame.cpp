#include "frame.h"

#include <QDebug>
#include <zlib.h>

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
            int drop = 1;
            while (drop < maxDrop) {
                const void* next = memchr(p + drop, kFrameHead1, static_cast<size_t>(maxDrop - drop));
                if (next == nullptr) {
                    drop = maxDrop;
                    break;
                }
                drop = static_cast<int>(static_cast<const char*>(next) - p);
                if (static_cast<quint8>(p[drop + 1]) == kFrameHead2)
                    break;
                ++drop;
            }
            if (logHeadErrors)
                for (int i = 0; i < drop; ++i)
                    qDebug("onTcpSocketReadyRead: head error");
            start += drop;
            continue;
        }
        const int n = be16(p + 2);
        if (left < n + kFrameOverhead)
            return false;
        const quint32 carried = (static_cast<quint32>(static_cast<quint8>(p[6 + n])) << 24)
                                | (static_cast<quint32>(static_cast<quint8>(p[7 + n])) << 16)
                                | (static_cast<quint32>(static_cast<quint8>(p[8 + n])) << 8)
                                | static_cast<quint32>(static_cast<quint8>(p[9 + n]));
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

FrameCutter::FrameCutter(bool logHeadErrors) : logHeadErrors_(logHeadErrors) {}

void FrameCutter::append(const QByteArray& bytes)
{
    flushDropSummary();
    compact();
    buffer_.append(bytes);
    dropLines_ = 0;
}

void FrameCutter::clear()
{
    flushDropSummary();
    buffer_.clear();
    start_ = 0;
    checkpoints_.clear();
    origin_ = 0;
}

void FrameCutter::compact()
{
    if (start_ <= 0)
        return;
    if (start_ >= buffer_.size())
        buffer_.clear();
    else
        buffer_.remove(0, start_);
    // The prefix CRCs stay valid for every byte still buffered: only the
    // checkpoints that now lie before the buffer go.
    origin_ -= start_;
    if (origin_ < 0 && !checkpoints_.empty()) {
        const std::size_t gone = static_cast<std::size_t>((-origin_ + kCheckpointBytes - 1) / kCheckpointBytes);
        if (gone >= checkpoints_.size()) {
            checkpoints_.clear();
            origin_ = 0;
        } else {
            checkpoints_.erase(checkpoints_.begin(), checkpoints_.begin() + static_cast<std::ptrdiff_t>(gone));
            origin_ += static_cast<int>(gone) * kCheckpointBytes;
        }
    }
    if (checkpoints_.empty())
        origin_ = 0;
    start_ = 0;
}

quint32 FrameCutter::prefixCrc(int at)
{
    if (checkpoints_.empty() || at < origin_) {
        checkpoints_.assign(1, 0u);
        origin_ = at;
    }
    const uchar* const base = reinterpret_cast<const uchar*>(buffer_.constData());
    const std::size_t k = static_cast<std::size_t>((at - origin_) / kCheckpointBytes);
    while (checkpoints_.size() <= k) {
        const std::size_t j = checkpoints_.size() - 1;
        const uchar* p = base + origin_ + static_cast<int>(j) * kCheckpointBytes;
        checkpoints_.push_back(static_cast<quint32>(::crc32(checkpoints_[j], p, kCheckpointBytes)));
    }
    const int rest = at - origin_ - static_cast<int>(k) * kCheckpointBytes;
    if (rest == 0)
        return checkpoints_[k];
    const uchar* p = base + origin_ + static_cast<int>(k) * kCheckpointBytes;
    return static_cast<quint32>(::crc32(checkpoints_[k], p, static_cast<uInt>(rest)));
}

quint32 FrameCutter::crcOf(int from, int to)
{
    const int length = to - from;
    if (length <= kDirectCrcBytes)
        return frameCrc32(reinterpret_cast<const uchar*>(buffer_.constData()) + from, length);
    // CRC(prefix to `to`) = CRC(prefix to `from`) shifted over `length`
    // bytes, combined with the CRC of the stretch itself.
    if (length != lastOpLength_) {
        lastOp_ = ::crc32_combine_gen(static_cast<z_off_t>(length));
        lastOpLength_ = length;
    }
    const quint32 head = prefixCrc(from);
    const quint32 whole = prefixCrc(to);
    return whole ^ static_cast<quint32>(::crc32_combine_op(head, 0, lastOp_));
}

void FrameCutter::noteDrop(int bytes, bool headError, quint32 carried)
{
    if (headError) {
        if (!logHeadErrors_)
            return;
        const int lines = qMin(bytes, kDropLinesPerArrival - dropLines_);
        for (int i = 0; i < lines; ++i)
            qDebug("onTcpSocketReadyRead: head error");
        dropLines_ += qMax(lines, 0);
        droppedSilently_ += bytes - qMax(lines, 0);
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

void FrameCutter::flushDropSummary()
{
    if (droppedSilently_ == 0)
        return;
    qDebug("onTcpSocketReadyRead: %lld more bytes dropped", static_cast<long long>(droppedSilently_));
    droppedSilently_ = 0;
}

bool FrameCutter::take(quint16& word, QByteArray& payload)
{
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
            // leaving fewer than 9 bytes behind.
            const int maxDrop = left - (kFrameOverhead - 1);
            int drop = 1;
            while (drop < maxDrop) {
                const void* next = memchr(p + drop, kFrameHead1, static_cast<size_t>(maxDrop - drop));
                if (next == nullptr) {
                    drop = maxDrop;
                    break;
                }
                drop = static_cast<int>(static_cast<const char*>(next) - p);
                if (static_cast<quint8>(p[drop + 1]) == kFrameHead2)
                    break;
                ++drop;
            }
            noteDrop(drop, true, 0);
            start_ += drop;
            continue;
        }
        const int n = be16(p + 2);
        if (left < n + kFrameOverhead) {
            flushDropSummary();
            return false;
        }
        const quint32 carried = (static_cast<quint32>(static_cast<quint8>(p[6 + n])) << 24)
                                | (static_cast<quint32>(static_cast<quint8>(p[7 + n])) << 16)
                                | (static_cast<quint32>(static_cast<quint8>(p[8 + n])) << 8)
                                | static_cast<quint32>(static_cast<quint8>(p[9 + n]));
        if (crcOf(start_ + 2, start_ + 6 + n) != carried) {
            noteDrop(1, false, carried);
            start_ += 1;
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
