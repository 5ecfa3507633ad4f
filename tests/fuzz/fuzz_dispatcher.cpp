// libFuzzer target: arbitrary command word and payload pairs into the
// dispatcher. Input: two bytes of command word (big-endian, as on the wire),
// then the payload (at most what one frame can carry).
//
// Besides the sanitizers, every emission is checked: a word yields at most
// two notifications, every byte-array argument is the payload as received,
// receivedData carries the word, and a position report has seven values.
//
// The same bytes also go through the readers' frame cutter as a received
// stream, in pieces: without checking ahead it takes exactly the frames the
// plain cutter takes; checking ahead (the link's reader) it takes only
// frames with a good CRC and never more bytes than it was given.
#include "commandtable.h"
#include "frame.h"
#include "tcpconnectmodule.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSignalSpy>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct Harness
{
    Harness() : link(QStringLiteral("127.0.0.1"), 6001, 300000)
    {
        const QMetaObject* mo = link.metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                spies.push_back(std::make_unique<QSignalSpy>(&link, m));
        }
    }
    TcpConnectModule link;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

Harness* harness = nullptr;

[[noreturn]] void fail(const char* what, unsigned word)
{
    std::fprintf(stderr, "dispatcher check failed for word 0x%04X: %s\n", word, what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    harness = new Harness;
    return 0;
}

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The input as a stream, cut in pieces whose sizes come from its own bytes.
void checkCutters(const uint8_t* bytes, size_t size)
{
    const QByteArray stream(reinterpret_cast<const char*>(bytes), static_cast<int>(size));
    const QtMessageHandler old = qInstallMessageHandler(&quiet);
    std::vector<std::pair<quint16, QByteArray>> plain;
    {
        QByteArray buffer = stream;
        quint16 w = 0;
        QByteArray p;
        while (ovk::takeFrame(buffer, w, p, true))
            plain.emplace_back(w, p);
    }
    for (const bool ahead : {false, true}) {
        ovk::FrameCutter cutter(true, ahead);
        std::vector<std::pair<quint16, QByteArray>> got;
        int at = 0;
        for (size_t i = 0; at < stream.size(); ++i) {
            const int piece = 1 + bytes[i % size] * 37;
            cutter.append(stream.mid(at, piece));
            at += piece;
            if (i % 3 == 0)
                cutter.setDropBudget(bytes[i % size] * 11);
            quint16 w = 0;
            QByteArray p;
            for (;;) {
                if (cutter.take(w, p)) {
                    got.emplace_back(w, p);
                    continue;
                }
                if (!cutter.dropBudgetSpent())
                    break;
                cutter.setDropBudget(-1);
            }
        }
        if (!ahead && got != plain)
            fail("the reader's cutter took other frames than the plain one", 0);
        if (cutter.size() > stream.size())
            fail("the cutter holds more than it was given", 0);
        for (const auto& f : got) {
            QByteArray frame;
            if (!ovk::buildFrame(f.first, f.second, frame) || !stream.contains(frame))
                fail("a frame taken that the stream does not hold", f.first);
        }
    }
    qInstallMessageHandler(old);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size > 0 && size <= 4 * 65545)
        checkCutters(bytes, size);
    if (size < 2 || size > 2 + 65535)
        return -1;
    const quint16 word = static_cast<quint16>((bytes[0] << 8) | bytes[1]);
    const QByteArray payload(reinterpret_cast<const char*>(bytes + 2), static_cast<int>(size - 2));

    if (!QMetaObject::invokeMethod(&harness->link, "onReceivedData", Qt::DirectConnection, Q_ARG(quint16, word),
                                   Q_ARG(QByteArray, payload)))
        fail("onReceivedData not invokable", word);

    int emissions = 0;
    for (const auto& spy : harness->spies) {
        for (const QList<QVariant>& args : *spy) {
            ++emissions;
            for (const QVariant& a : args) {
                if (a.userType() == QMetaType::QByteArray && a.toByteArray() != payload)
                    fail("payload changed", word);
                if (a.userType() == QMetaType::UShort && a.value<quint16>() != word)
                    fail("receivedData with another word", word);
                if (a.userType() == qMetaTypeId<QVector<double>>() && a.value<QVector<double>>().size() != 7)
                    fail("position without seven values", word);
            }
        }
        spy->clear();
    }
    if (emissions > 2)
        fail("more than two notifications", word);
    return 0;
}
