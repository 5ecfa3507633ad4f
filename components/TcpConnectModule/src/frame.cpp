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

int bytesToInt(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (bytes.size() == 1)
        return static_cast<quint8>(bytes[0]) * 256;
    return be16(bytes.constData());
}

} // namespace ovk
