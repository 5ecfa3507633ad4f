#include "frame.h"

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// Counts the debug lines the cutter writes.
struct MessageCounter {
    static inline int headErrors = 0;
    static inline int crcErrors = 0;
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (msg.contains("head error"))
            ++headErrors;
        if (msg.contains("crc32 error"))
            ++crcErrors;
    }
    QtMessageHandler old;
    MessageCounter() { headErrors = crcErrors = 0; old = qInstallMessageHandler(&handler); }
    ~MessageCounter() { qInstallMessageHandler(old); }
};

std::vector<std::pair<quint16, QByteArray>> cutAll(QByteArray& buf, bool log = true)
{
    std::vector<std::pair<quint16, QByteArray>> out;
    quint16 w = 0;
    QByteArray p;
    while (ovk::takeFrame(buf, w, p, log))
        out.emplace_back(w, p);
    return out;
}

TEST(Crc32, KnownVectors)
{
    const QByteArray check("123456789");
    EXPECT_EQ(ovk::frameCrc32(check), 0xCBF43926u);
    EXPECT_EQ(ovk::frameCrc32(reinterpret_cast<const uchar*>(check.constData()), 0), 0u);
    EXPECT_EQ(ovk::frameCrc32(reinterpret_cast<const uchar*>(check.constData()), -3), 0u);
    EXPECT_EQ(ovk::frameCrc32(QByteArray()), 0u);
}

TEST(FrameBuilder, KnownFrames)
{
    QByteArray f;
    ASSERT_TRUE(ovk::buildFrame(0x7267, QByteArray(), f));
    EXPECT_EQ(f, hex("4E6600007267EF9B3093"));
    ASSERT_TRUE(ovk::buildFrame(0x2002, QByteArray("{\"robot\":1}\n"), f));
    EXPECT_EQ(f, hex("4E66000C20027B22726F626F74223A317D0AFAC1F6A0"));
}

TEST(FrameBuilder, PayloadLimit)
{
    QByteArray f;
    EXPECT_TRUE(ovk::buildFrame(0x1234, QByteArray(65535, 'x'), f));
    EXPECT_EQ(f.size(), 65545);
    EXPECT_FALSE(ovk::buildFrame(0x1234, QByteArray(65536, 'x'), f));
    EXPECT_TRUE(f.isEmpty());
}

TEST(FrameCutter, RoundTripsEveryPayloadSize)
{
    for (int n : {0, 1, 9, 10, 255, 256, 4096, 65535}) {
        QByteArray f;
        QByteArray payload(n, '\0');
        for (int i = 0; i < n; ++i)
            payload[i] = static_cast<char>(i * 7);
        ASSERT_TRUE(ovk::buildFrame(0xABCD, payload, f));
        auto frames = cutAll(f);
        ASSERT_EQ(frames.size(), 1u) << n;
        EXPECT_EQ(frames[0].first, 0xABCD);
        EXPECT_EQ(frames[0].second, payload);
        EXPECT_TRUE(f.isEmpty());
    }
}

// One row: the bytes fed in pieces, the words expected out, the bytes left
// in the buffer and the number of head and CRC messages.
struct CutCase {
    const char* name;
    std::vector<QByteArray> pieces;
    std::vector<quint16> words;
    int left;
    int headErrors;
    int crcErrors;
};

QByteArray frame(quint16 w, const QByteArray& p)
{
    QByteArray f;
    ovk::buildFrame(w, p, f);
    return f;
}

QByteArray corrupted(QByteArray f, int at)
{
    f[at] = static_cast<char>(f[at] ^ 0x01);
    return f;
}

TEST(FrameCutter, Cases)
{
    const QByteArray a = frame(0x2002, "{\"robot\":1}\n");
    const QByteArray b = frame(0x2A03, "{}\n");
    const QByteArray e = frame(0x5522, QByteArray());
    const std::vector<CutCase> cases = {
        {"nine bytes wait", {QByteArray(9, 'z')}, {}, 9, 0, 0},
        {"tenth byte triggers the head test", {QByteArray(10, 'z')}, {}, 9, 1, 0},
        {"junk before a frame", {QByteArray("xyz") + a}, {0x2002}, 0, 3, 0},
        {"two frames in one read", {a + b}, {0x2002, 0x2A03}, 0, 0, 0},
        {"split frame", {a.left(5), a.mid(5, 7), a.mid(12)}, {0x2002}, 0, 0, 0},
        {"empty payload", {e}, {0x5522}, 0, 0, 0},
        {"corrupted payload then good", {corrupted(a, 8) + b}, {0x2A03}, 0, a.size() - 1, 1},
        {"incomplete frame waits", {a.left(a.size() - 1)}, {}, a.size() - 1, 0, 0},
        {"damaged length waits for its bytes", {corrupted(a, 2) + b}, {}, a.size() + b.size(), 0, 0},
    };
    // Front-removing cutter, and the readers' offset cutter that compacts
    // once per arrival: same frames, same messages, same rest.
    for (const bool atOffset : {false, true}) {
        for (const auto& c : cases) {
            MessageCounter mc;
            QByteArray buf;
            int start = 0;
            std::vector<quint16> got;
            for (const auto& piece : c.pieces) {
                buf += piece;
                if (atOffset) {
                    quint16 w = 0;
                    QByteArray p;
                    while (ovk::takeFrame(buf, start, w, p, true))
                        got.push_back(w);
                    ovk::compactFrameBuffer(buf, start);
                } else {
                    for (const auto& fr : cutAll(buf))
                        got.push_back(fr.first);
                }
            }
            EXPECT_EQ(got, c.words) << c.name << atOffset;
            EXPECT_EQ(buf.size(), c.left) << c.name << atOffset;
            EXPECT_EQ(start, 0) << c.name;
            EXPECT_EQ(MessageCounter::headErrors, c.headErrors) << c.name << atOffset;
            EXPECT_EQ(MessageCounter::crcErrors, c.crcErrors) << c.name << atOffset;
        }
    }
}

TEST(FrameCutter, StaleBytesAreDroppedByHeadAndCrcTests)
{
    // The tail of a frame lost with an old connection, then a good frame.
    const QByteArray a = frame(0x2002, "{\"robot\":1}\n");
    QByteArray buf = a.left(14);
    EXPECT_TRUE(cutAll(buf).empty());
    buf += frame(0x2003, "{\"status\":1}\n") + frame(0x2004, QByteArray(40, 'q'));
    const auto frames = cutAll(buf);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().first, 0x2004);
}

TEST(FrameCutter, SilentHeadErrorsForTheFileChannel)
{
    MessageCounter mc;
    QByteArray buf = QByteArray("junk") + frame(0x5522, QByteArray());
    EXPECT_EQ(cutAll(buf, false).size(), 1u);
    EXPECT_EQ(MessageCounter::headErrors, 0);
}

TEST(BytesToInt, Cases)
{
    EXPECT_EQ(ovk::bytesToInt(hex("0102")), 258);
    EXPECT_EQ(ovk::bytesToInt(hex("FFFF")), 65535);
    EXPECT_EQ(ovk::bytesToInt(hex("01")), 256);
    EXPECT_EQ(ovk::bytesToInt(QByteArray()), 0);
}

} // namespace
