#pragma once
// Frame layout shared by the command link (port 6001) and the file channel
// (port 5000):  4E 66 | length(16) | word(16) | payload | CRC-32(32), all
// big-endian; the CRC covers length, word and payload.
#include <QByteArray>
#include <QtGlobal>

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

// Cuts the next good frame off the front of `buffer`.
// Bytes that cannot start a frame (bad head) and the first byte of a frame
// with a bad CRC are dropped one at a time; with `logHeadErrors` each dropped
// head byte writes "onTcpSocketReadyRead: head error", a CRC mismatch always
// writes the carried CRC in hex and "onTcpSocketReadyRead: crc32 error".
// Returns false when no complete good frame is buffered (the rest stays for
// the next read), true with `word` and `payload` set when one was removed.
bool takeFrame(QByteArray& buffer, quint16& word, QByteArray& payload, bool logHeadErrors);

// First two bytes as big-endian unsigned 16 bits (one byte: byte * 256; none: 0).
int bytesToInt(const QByteArray& bytes);

} // namespace ovk
