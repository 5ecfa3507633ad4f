#include "frame.h"

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

// Hands `stream` to `reader` in pieces of 1 + pieceSize() bytes, taking
// every frame it has after each piece.
std::vector<std::pair<quint16, QByteArray>> feedInPieces(ovk::FrameCutter& reader, const QByteArray& stream,
                                                         const std::function<quint32()>& pieceSize)
{
    std::vector<std::pair<quint16, QByteArray>> got;
    for (int at = 0; at < stream.size();) {
        const int piece = 1 + static_cast<int>(pieceSize());
        reader.append(stream.mid(at, piece));
        at += piece;
        quint16 w = 0;
        QByteArray p;
        while (reader.take(w, p))
            got.emplace_back(w, p);
    }
    return got;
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
        // A read that found nothing (a resumed reader, say) changes nothing.
        {"empty arrivals between pieces", {a.left(5), QByteArray(), a.mid(5), QByteArray(), b}, {0x2002, 0x2A03}, 0,
         0, 0},
        {"empty payload", {e}, {0x5522}, 0, 0, 0},
        {"corrupted payload then good", {corrupted(a, 8) + b}, {0x2A03}, 0, a.size() - 1, 1},
        {"incomplete frame waits", {a.left(a.size() - 1)}, {}, a.size() - 1, 0, 0},
        {"damaged length waits for its bytes", {corrupted(a, 2) + b}, {}, a.size() + b.size(), 0, 0},
    };
    // Front-removing cutter, the offset cutter that compacts once per
    // arrival, and the readers' FrameCutter: same frames, same messages,
    // same rest.
    enum Cutter { Front, Offset, Reader };
    for (const Cutter cutter : {Front, Offset, Reader}) {
        for (const auto& c : cases) {
            MessageCounter mc;
            QByteArray buf;
            int start = 0;
            ovk::FrameCutter reader;
            std::vector<quint16> got;
            for (const auto& piece : c.pieces) {
                quint16 w = 0;
                QByteArray p;
                if (cutter == Reader) {
                    reader.append(piece);
                    while (reader.take(w, p))
                        got.push_back(w);
                    continue;
                }
                buf += piece;
                if (cutter == Offset) {
                    while (ovk::takeFrame(buf, start, w, p, true))
                        got.push_back(w);
                    ovk::compactFrameBuffer(buf, start);
                } else {
                    for (const auto& fr : cutAll(buf))
                        got.push_back(fr.first);
                }
            }
            const int left = cutter == Reader ? reader.size() : buf.size();
            EXPECT_EQ(got, c.words) << c.name << cutter;
            EXPECT_EQ(left, c.left) << c.name << cutter;
            EXPECT_EQ(start, 0) << c.name;
            EXPECT_EQ(MessageCounter::headErrors, c.headErrors) << c.name << cutter;
            EXPECT_EQ(MessageCounter::crcErrors, c.crcErrors) << c.name << cutter;
        }
    }
}

// Streams of frames, junk and damaged frames, fed in random pieces: the
// reader's cutter (CRCs of long stretches from prefix CRCs, kept across
// arrivals and compactions) takes exactly the frames the plain cutter takes.
TEST(FrameCutter, ReaderCutterTakesWhatThePlainCutterTakes)
{
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (int round = 0; round < 40; ++round) {
        QByteArray stream;
        for (int i = 0; i < 30; ++i) {
            QByteArray payload(static_cast<int>(next() % 3000), '\0');
            for (char& ch : payload)
                ch = static_cast<char>(next());
            QByteArray f = frame(static_cast<quint16>(next()), payload);
            switch (next() % 5) {
            case 0: // junk, with heads that claim long lengths
                stream += QByteArray("Nf\xFF\xFF", 4) + QByteArray(static_cast<int>(next() % 500), 'N');
                break;
            case 1:
                f = corrupted(f, static_cast<int>(next() % static_cast<quint32>(f.size())));
                break;
            default:
                break;
            }
            stream += f;
        }
        QByteArray plain = stream;
        std::vector<std::pair<quint16, QByteArray>> expected = cutAll(plain, false);

        ovk::FrameCutter reader(false);
        const std::vector<std::pair<quint16, QByteArray>> got = feedInPieces(reader, stream, [&] { return next() % 9000; });
        ASSERT_EQ(got, expected) << "round " << round;
        EXPECT_EQ(reader.size(), plain.size()) << "round " << round;
    }
    qInstallMessageHandler(old);
}

// The link's reader checks ahead for good frames behind a head still
// waiting for its bytes: good frames arriving in pieces, with frames inside
// their payloads too, are all taken whole, none dropped for one inside.
TEST(FrameCutter, CheckingAheadNeverBreaksAGoodFrameInPieces)
{
    std::uint32_t seed = 777;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<std::pair<quint16, QByteArray>> sent;
    QByteArray stream;
    for (int i = 0; i < 200; ++i) {
        QByteArray payload(static_cast<int>(next() % 2000), '\0');
        for (char& ch : payload)
            ch = static_cast<char>('a' + next() % 26);
        // JSON-like text with a frame's head and length bytes inside.
        payload.insert(static_cast<int>(next() % static_cast<quint32>(payload.size() + 1)),
                       QByteArray("Nf\x00\x02xy", 6));
        const quint16 w = static_cast<quint16>(next());
        sent.emplace_back(w, payload);
        stream += frame(w, payload);
    }
    ovk::FrameCutter reader(true, true);
    const std::vector<std::pair<quint16, QByteArray>> got = feedInPieces(reader, stream, [&] { return next() % 700; });
    EXPECT_EQ(got, sent);
    EXPECT_EQ(reader.size(), 0);
}

// Drop messages of the cutter, and the bytes its summary lines count.
struct DropLines {
    static inline int head = 0, crc = 0, summary = 0;
    static inline long long summarised = 0;
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (msg.contains("head error"))
            ++head;
        else if (msg.contains("crc32 error"))
            ++crc;
        else if (msg.contains("more bytes dropped")) {
            ++summary;
            summarised += msg.section(' ', 1, 1).toLongLong();
        }
    }
};

// Heads whose lengths claim many bytes, one per byte: each is tested, and
// the CRC work stays linear in the buffer (a direct CRC per head would run
// over 20 KB or 64 KB for every dropped byte), also for a cutter that checks
// good frames with direct CRCs; the drop messages are written for the first
// few only, the rest counted in one line per arrival.
TEST(FrameCutter, LongLengthJunkCostsLinearWorkAndFewLines)
{
    const struct {
        const char* name;
        QByteArray unit;
        bool directCrc;
    } junks[] = {{"NfNf...", QByteArray("Nf"), false},
                 {"Nf FF FF ...", QByteArray("Nf\xFF\xFF", 4), false},
                 {"NfNf..., direct CRCs", QByteArray("Nf"), true},
                 {"Nf FF FF ..., direct CRCs", QByteArray("Nf\xFF\xFF", 4), true}};
    const QByteArray good = frame(0x2B05, "{\"data\":\"after the junk\"}\n");
    for (const auto& junk : junks) {
        SCOPED_TRACE(junk.name);
        DropLines::head = DropLines::crc = DropLines::summary = 0;
        DropLines::summarised = 0;
        const QtMessageHandler old = qInstallMessageHandler(&DropLines::handler);
        QByteArray all;
        while (all.size() < 4 * 1024 * 1024)
            all += junk.unit;
        all += good;
        ovk::FrameCutter reader(true, true, junk.directCrc);
        std::vector<quint16> words;
        constexpr int kArrival = 256 * 1024;
        int arrivals = 0;
        for (int at = 0; at < all.size(); at += kArrival, ++arrivals) {
            reader.append(all.mid(at, kArrival));
            quint16 w = 0;
            QByteArray p;
            while (reader.take(w, p))
                words.push_back(w);
        }
        qInstallMessageHandler(old);
        EXPECT_EQ(words, std::vector<quint16>{0x2B05});
        EXPECT_EQ(reader.size(), 0);
        EXPECT_LE(reader.crcBytesComputed(), 8LL * all.size());
        // Every dropped byte is either in a message or in a summary.
        const long long dropped = all.size() - good.size();
        EXPECT_EQ(DropLines::head + DropLines::crc + DropLines::summarised, dropped);
        EXPECT_LE(DropLines::head + 2 * DropLines::crc, ovk::FrameCutter::kDropLinesPerArrival * arrivals);
        EXPECT_LE(DropLines::summary, arrivals);
    }
}

// The file channel's cutter checks a good frame with one CRC call over it,
// however the frame arrives (the prefix CRCs take a call per 64 bytes: about
// a thousand for a 60 kB block), and every frame comes out whole.
TEST(FrameCutter, DirectCrcChecksAGoodFrameInOneCall)
{
    QByteArray stream;
    std::vector<std::pair<quint16, QByteArray>> sent;
    for (int i = 0; i < 40; ++i) {
        QByteArray payload(i % 10 == 9 ? 0 : 60000 - i * 997, '\0');
        for (int k = 0; k < payload.size(); ++k)
            payload[k] = static_cast<char>(k * 31 + i);
        sent.emplace_back(0x5521, payload);
        stream += frame(0x5521, payload);
    }
    ovk::FrameCutter reader(false, false, true);
    quint32 seed = 7;
    const auto got = feedInPieces(reader, stream, [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 9000;
    });
    EXPECT_EQ(got, sent);
    EXPECT_EQ(reader.crcCallsMade(), 40);
}

TEST(FrameCutter, DropBudgetHandsJunkOverInSlices)
{
    const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    ovk::FrameCutter reader;
    reader.append(QByteArray(100000, 'z') + frame(0x1001, "{}\n"));
    quint16 w = 0;
    QByteArray p;
    int slices = 0;
    for (;;) {
        reader.setDropBudget(30000);
        if (reader.take(w, p))
            break;
        ASSERT_TRUE(reader.dropBudgetSpent());
        ASSERT_LT(++slices, 10);
    }
    qInstallMessageHandler(old);
    EXPECT_EQ(slices, 3);
    EXPECT_EQ(w, 0x1001);
    EXPECT_FALSE(reader.take(w, p));
    EXPECT_FALSE(reader.dropBudgetSpent());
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
