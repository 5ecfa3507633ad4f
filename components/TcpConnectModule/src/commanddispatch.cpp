// The dispatcher: every good frame other than a heartbeat ends here, on the
// thread that reads the socket, and becomes one notification of the link
// object (two for a few words). It keeps no state and takes no lock; it must
// return whatever the controller sent, because the frame reader, the
// heartbeat and the reconnect of the link thread all wait on it.
#include "tcpconnectmodule.h"
#include "commandtable.h"

#include <json/reader.h>

#include <limits>
#include <memory>
#include <string>

namespace ovk {
namespace {

// A position value: integers and reals as their value, true 1, false and
// null 0. Texts, arrays and objects are not numbers.
bool readNumber(const Json::Value& v, double& out)
{
    switch (v.type()) {
    case Json::nullValue:
        out = 0.0;
        return true;
    case Json::booleanValue:
        out = v.asBool() ? 1.0 : 0.0;
        return true;
    case Json::intValue:
        out = static_cast<double>(v.asLargestInt());
        return true;
    case Json::uintValue:
        out = static_cast<double>(v.asLargestUInt());
        return true;
    case Json::realValue:
        out = v.asDouble();
        return true;
    default:
        return false;
    }
}

// An integer member: a real is cut toward zero, true is 1, false and null
// are 0. Anything that does not fit a 32-bit int is refused rather than
// wrapped (JsonCpp's own conversion would throw).
bool readInt(const Json::Value& v, int& out)
{
    switch (v.type()) {
    case Json::nullValue:
        out = 0;
        return true;
    case Json::booleanValue:
        out = v.asBool() ? 1 : 0;
        return true;
    case Json::intValue: {
        const Json::LargestInt i = v.asLargestInt();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(i);
        return true;
    }
    case Json::uintValue: {
        const Json::LargestUInt u = v.asLargestUInt();
        if (u > static_cast<Json::LargestUInt>(std::numeric_limits<int>::max()))
            return false;
        out = static_cast<int>(u);
        return true;
    }
    case Json::realValue: {
        const double d = v.asDouble();
        // Also false for NaN.
        if (!(d > -2147483649.0 && d < 2147483648.0))
            return false;
        out = static_cast<int>(d);
        return true;
    }
    default:
        return false;
    }
}

bool readIntMember(const Json::Value& root, const char* name, int& out)
{
    if (!root.isMember(name))
        return false;
    return readInt(root[name], out);
}

const Json::CharReaderBuilder& readerBuilder()
{
    // Default features: comments allowed, text after the value ignored.
    static const Json::CharReaderBuilder builder;
    return builder;
}

} // namespace

bool parsePositionReport(const QByteArray& payload, PositionReport& out) noexcept
{
    try {
        const char* begin = payload.constData();
        const int zero = payload.indexOf('\0');
        const char* end = begin + (zero < 0 ? payload.size() : zero);
        if (begin == end)
            return false;

        const std::unique_ptr<Json::CharReader> reader(readerBuilder().newCharReader());
        Json::Value parsed;
        std::string errors;
        if (!reader->parse(begin, end, &parsed, &errors))
            return false;

        const Json::Value& root = parsed;
        if (!root.isObject() || !root.isMember("posDeg"))
            return false;

        const Json::Value& posDeg = root["posDeg"];
        if (!posDeg.isNull() && !posDeg.isArray())
            return false;
        out.position.fill(0.0, 7);
        if (posDeg.isArray()) {
            const Json::ArrayIndex n = posDeg.size() < 7 ? posDeg.size() : 7;
            for (Json::ArrayIndex i = 0; i < n; ++i) {
                if (!readNumber(posDeg[i], out.position[static_cast<int>(i)]))
                    return false;
            }
        }
        return readIntMember(root, "coord", out.coord) && readIntMember(root, "robot", out.robot)
            && readIntMember(root, "configuration", out.configuration);
    } catch (...) {
        // JsonCpp throws on nesting deeper than its stack limit and on
        // allocation failure; either way the report is dropped.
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

void TcpConnectModule::onReceivedData(quint16 command, QByteArray data)
{
    switch (command) {
        OVK_COMMAND_TABLE(OVK_CASE_ROW, OVK_CASE_ROW2, OVK_CASE_NONE)
    default:
        break;
    }
    emit receivedData(command, data);
}
