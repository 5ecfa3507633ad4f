// The dispatcher: every good frame other than a heartbeat ends here, on the
// thread that reads the socket, and becomes one notification of the link
// object (two for a few words). It keeps no state but the word being
// dispatched on its thread (for the waking slots) and takes no lock; it must
// return whatever the controller sent, because the frame reader, the
// heartbeat and the reconnect of the link thread all wait on it.
#include "tcpconnectmodule.h"
#include "commandtable.h"

#include "jsonread.h"

namespace ovk {

bool parsePositionReport(const QByteArray& payload, PositionReport& out) noexcept
{
    try {
        // The report's bytes are parsed as they came (no UTF-8 repair): only
        // numbers are read from it.
        const char* begin = payload.constData();
        const int zero = payload.indexOf('\0');
        const char* end = begin + (zero < 0 ? payload.size() : zero);
        if (begin == end)
            return false;

        Json::Value root;
        if (!jsonread::parseText(begin, end, root))
            return false;
        if (!root.isObject() || !jsonread::has(root, "posDeg"))
            return false;

        // A position value: integers and reals as their value, true 1, false and
        // null 0; texts, arrays and objects drop the report.
        const Json::Value& posDeg = jsonread::member(root, "posDeg");
        if (!posDeg.isNull() && !posDeg.isArray())
            return false;
        out.position.fill(0.0, 7);
        if (posDeg.isArray()) {
            const int n = posDeg.size() < 7 ? static_cast<int>(posDeg.size()) : 7;
            for (int i = 0; i < n; ++i) {
                if (!jsonread::toDouble(jsonread::element(posDeg, i), out.position[i]))
                    return false;
            }
        }
        // Integer members: a real is cut toward zero, true is 1, false and null
        // are 0; anything that does not fit a 32-bit int drops the report.
        return jsonread::readIntMember(root, "coord", out.coord) && jsonread::readIntMember(root, "robot", out.robot)
            && jsonread::readIntMember(root, "configuration", out.configuration);
    } catch (...) {
        // Allocation failure: the report is dropped.
        return false;
    }
}

#define OVK_COUNT_ROW(word, kind, name, params) +1
#define OVK_COUNT_ROW2(word, first, second) +1
#define OVK_COUNT_NONE(name, params)
constexpr int kRowCount = 0 OVK_COMMAND_TABLE(OVK_COUNT_ROW, OVK_COUNT_ROW2, OVK_COUNT_NONE);
#undef OVK_COUNT_ROW
#undef OVK_COUNT_ROW2
#undef OVK_COUNT_NONE
static_assert(kRowCount == 302, "the dispatch table has one row per command word");

int dispatchRowCount() noexcept
{
    return kRowCount;
}

} // namespace ovk

// One action per payload kind; `data` is the dispatcher's own argument and is
// handed on by implicit sharing.
#define OVK_EMIT_Plain(name) emit name(data);
#define OVK_EMIT_Json(name) name##Judge(data);
#define OVK_EMIT_NonEmpty(name) \
    if (!data.isEmpty())        \
        emit name(data);
#define OVK_EMIT_Byte(name)                                            \
    if (data.size() == 1) {                                            \
        const signed char value = static_cast<signed char>(data.at(0)); \
        emit name(value);                                              \
    }
#define OVK_EMIT_NoArg(name) emit name();
#define OVK_EMIT_Position(name)                                                          \
    {                                                                                    \
        ovk::PositionReport report;                                                      \
        if (ovk::parsePositionReport(data, report))                                      \
            emit name(report.position, report.coord, report.robot, report.configuration); \
    }

#define OVK_CASE_ROW(word, kind, name, params) \
    case word:                                 \
        OVK_EMIT_##kind(name) return;
#define OVK_CASE_ROW2(word, first, second) \
    case word:                             \
        emit first(data);                  \
        emit second(data);                 \
        return;
#define OVK_CASE_NONE(name, params)

namespace {
// The word of the frame being dispatched on this thread (-1: none). A reader
// re-entered from a slot dispatches an inner frame; the outer word comes back
// when that one is done.
thread_local int dispatchingWord = -1;

class DispatchScope
{
public:
    explicit DispatchScope(quint16 word) : outer_(dispatchingWord) { dispatchingWord = word; }
    ~DispatchScope() { dispatchingWord = outer_; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    int outer_;
};
} // namespace

int TcpConnectModule::wordBeingDispatched()
{
    return dispatchingWord;
}

void TcpConnectModule::onReceivedData(quint16 command, QByteArray data)
{
    const DispatchScope scope(command);
    switch (command) {
        OVK_COMMAND_TABLE(OVK_CASE_ROW, OVK_CASE_ROW2, OVK_CASE_NONE)
    default:
        break;
    }
    emit receivedData(command, data);
}
