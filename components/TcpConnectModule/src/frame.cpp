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

bool takeFrame(QByteArray& buffer, quint16& word, QByteArray& payload, bool logHeadErrors)
{
    for (;;) {
        const int size = buffer.size();
        if (size < kFrameOverhead)
            return false;
        const char* p = buffer.constData();
        if (static_cast<quint8>(p[0]) != kFrameHead1 || static_cast<quint8>(p[1]) != kFrameHead2) {
            // Drop up to the next possible head in one go, one byte per
            // message, never leaving fewer than 9 bytes behind.
            int drop = 1;
            const int maxDrop = size - (kFrameOverhead - 1);
            while (drop < maxDrop
                   && !(static_cast<quint8>(p[drop]) == kFrameHead1
                        && static_cast<quint8>(p[drop + 1]) == kFrameHead2))
                ++drop;
            if (logHeadErrors)
                for (int i = 0; i < drop; ++i)
                    qDebug() << "onTcpSocketReadyRead: head error";
            buffer.remove(0, drop);
            continue;
        }
        const int n = be16(p + 2);
        if (size < n + kFrameOverhead)
            return false;
        const quint32 carried = (static_cast<quint32>(static_cast<quint8>(p[6 + n])) << 24)
                                | (static_cast<quint32>(static_cast<quint8>(p[7 + n])) << 16)
                                | (static_cast<quint32>(static_cast<quint8>(p[8 + n])) << 8)
                                | static_cast<quint32>(static_cast<quint8>(p[9 + n]));
        const quint32 crc = frameCrc32(reinterpret_cast<const uchar*>(p + 2), n + 4);
        if (crc != carried) {
            qDebug("%x", carried);
            qDebug() << "onTcpSocketReadyRead: crc32 error";
            buffer.remove(0, 1);
            continue;
        }
        word = be16(p + 4);
        // Reuses the caller's array when it is not shared.
        payload.resize(n);
        if (n > 0)
            memcpy(payload.data(), p + 6, static_cast<size_t>(n));
        buffer.remove(0, n + kFrameOverhead);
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
