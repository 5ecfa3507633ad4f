// libFuzzer target: arbitrary command word and payload pairs into the
// dispatcher. Input: two bytes of command word (big-endian, as on the wire),
// then the payload (at most what one frame can carry).
//
// Besides the sanitizers, every emission is checked: a word yields at most
// two notifications, every byte-array argument is the payload as received,
// receivedData carries the word, and a position report has seven values.
#include "commandtable.h"
#include "tcpconnectmodule.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSignalSpy>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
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
