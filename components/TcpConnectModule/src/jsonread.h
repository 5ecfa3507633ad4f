#pragma once
// Type-checked reading of the controller's JSON replies.
//
// JsonCpp's own conversions (asInt, asString, operator[] on a non-object)
// throw when a value has another type than the caller expects. The reply
// slots run on the link thread or inside the host's event processing, where an
// exception would end the process, so they read every payload through these
// helpers instead: nothing here throws, a member of the wrong type reads as
// "absent" (the readXxxMember forms) or as the caller's default.
#include <QByteArray>
#include <QString>

#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>

namespace ovk {
namespace jsonread {

// Parses the text [begin, end) as one JSON value with the reader every
// payload goes through: comments allowed, text after the value ignored.
// False for text that is not JSON or nesting too deep for the reader; `root`
// is left as it was then.
inline bool parseText(const char* begin, const char* end, Json::Value& root) noexcept
{
    try {
        // Building a reader costs more than parsing a short reply: keep one
        // per thread (a reader is not shared between threads).
        thread_local const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        Json::Value parsed;
        std::string errors;
        if (!reader->parse(begin, end, &parsed, &errors))
            return false;
        root.swap(parsed);
        return true;
    } catch (...) {
        // JsonCpp throws on nesting deeper than its stack limit and on
        // allocation failure.
        return false;
    }
}

// Parses a payload the way every reply is read: the bytes up to the first
// zero byte (all of them when there is none) as UTF-8 text, one JSON value,
// comments allowed. False for an empty payload, text that is not JSON, or
// nesting too deep for the reader.
inline bool parsePayload(const QByteArray& payload, Json::Value& root) noexcept
{
    try {
        const int end = payload.indexOf('\0');
        const QByteArray text =
            QString::fromUtf8(payload.constData(), end < 0 ? payload.size() : end).toUtf8();
        return parseText(text.constData(), text.constData() + text.size(), root);
    } catch (...) {
        return false;
    }
}

// ---- single values --------------------------------------------------------

// Integers in range as they are, reals in range cut toward zero, true 1,
// false and null 0. Texts, arrays, objects and out-of-range numbers: false.
inline bool toInt(const Json::Value& v, int& out) noexcept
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
        // NaN fails both comparisons.
        if (!(d > static_cast<double>(std::numeric_limits<int>::min()) - 1.0
              && d < static_cast<double>(std::numeric_limits<int>::max()) + 1.0))
            return false;
        out = static_cast<int>(d);
        return true;
    }
    default:
        return false;
    }
}

// Numbers as their value, true 1, false and null 0; anything else: false.
inline bool toDouble(const Json::Value& v, double& out) noexcept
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

// Every value has a truth value: false, 0, null, an empty text and an empty
// array or object are false, anything else is true.
inline bool toBool(const Json::Value& v) noexcept
{
    switch (v.type()) {
    case Json::nullValue:
        return false;
    case Json::booleanValue:
        return v.asBool();
    case Json::intValue:
        return v.asLargestInt() != 0;
    case Json::uintValue:
        return v.asLargestUInt() != 0;
    case Json::realValue:
        return v.asDouble() != 0.0;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        return v.getString(&begin, &end) && begin != end;
    }
    case Json::arrayValue:
    case Json::objectValue:
        return v.size() != 0;
    }
    return false;
}

// A text as it is (zero bytes included), true and false as "true" and
// "false", null as the empty text. Numbers, arrays and objects: false.
inline bool toText(const Json::Value& v, std::string& out) noexcept
{
    try {
        switch (v.type()) {
        case Json::nullValue:
            out.clear();
            return true;
        case Json::booleanValue:
            out = v.asBool() ? "true" : "false";
            return true;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (!v.getString(&begin, &end))
                out.clear();
            else
                out.assign(begin, end);
            return true;
        }
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

// A text from the controller as a QString: UTF-8 up to its first zero byte.
inline QString toQString(const std::string& text)
{
    const std::size_t end = text.find('\0');
    const std::size_t n = end == std::string::npos ? text.size() : end;
    return QString::fromUtf8(text.data(), static_cast<int>(n));
}

// ---- object members -------------------------------------------------------

// True when `obj` is an object with the member `key` (of any type).
inline bool has(const Json::Value& obj, const char* key) noexcept
{
    return obj.isObject() && obj.isMember(key);
}

// The member `key` of `obj`; a null value when `obj` is not an object or has
// no such member. Never inserts a member.
inline const Json::Value& member(const Json::Value& obj, const char* key) noexcept
{
    static const Json::Value null;
    if (!obj.isObject())
        return null;
    const Json::Value* found = obj.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : null;
}

// "Present and readable" forms: false (and `out` unchanged) when the member
// is absent or has a type that cannot be read as the wanted kind.
inline bool readIntMember(const Json::Value& obj, const char* key, int& out) noexcept
{
    int v = 0;
    if (!has(obj, key) || !toInt(member(obj, key), v))
        return false;
    out = v;
    return true;
}

inline bool readDoubleMember(const Json::Value& obj, const char* key, double& out) noexcept
{
    double v = 0.0;
    if (!has(obj, key) || !toDouble(member(obj, key), v))
        return false;
    out = v;
    return true;
}

inline bool readBoolMember(const Json::Value& obj, const char* key, bool& out) noexcept
{
    if (!has(obj, key))
        return false;
    out = toBool(member(obj, key));
    return true;
}

inline bool readTextMember(const Json::Value& obj, const char* key, std::string& out) noexcept
{
    std::string v;
    if (!has(obj, key) || !toText(member(obj, key), v))
        return false;
    out.swap(v);
    return true;
}

// Default forms: an absent member or one of the wrong type reads as `def`.
inline int readInt(const Json::Value& obj, const char* key, int def = 0) noexcept
{
    readIntMember(obj, key, def);
    return def;
}

inline double readDouble(const Json::Value& obj, const char* key, double def = 0.0) noexcept
{
    readDoubleMember(obj, key, def);
    return def;
}

inline bool readBool(const Json::Value& obj, const char* key, bool def = false) noexcept
{
    readBoolMember(obj, key, def);
    return def;
}

inline std::string readString(const Json::Value& obj, const char* key, const std::string& def = std::string())
{
    std::string v;
    return readTextMember(obj, key, v) ? v : def;
}

// The member as a QString (UTF-8 up to its first zero byte), or `def`.
inline QString readQString(const Json::Value& obj, const char* key, const QString& def = QString())
{
    std::string v;
    return readTextMember(obj, key, v) ? toQString(v) : def;
}

// ---- array elements -------------------------------------------------------

// Element `index` of `arr`; a null value when `arr` is not an array or the
// index lies outside it.
inline const Json::Value& element(const Json::Value& arr, int index) noexcept
{
    static const Json::Value null;
    if (!arr.isArray() || index < 0 || static_cast<Json::ArrayIndex>(index) >= arr.size())
        return null;
    return arr[static_cast<Json::ArrayIndex>(index)];
}

// Element readers: beyond the end, not an array, or a wrong type: `def`.
inline int readIntAt(const Json::Value& arr, int index, int def = 0) noexcept
{
    int v = 0;
    const Json::Value& e = element(arr, index);
    return (!e.isNull() && toInt(e, v)) ? v : def;
}

inline double readDoubleAt(const Json::Value& arr, int index, double def = 0.0) noexcept
{
    double v = 0.0;
    const Json::Value& e = element(arr, index);
    return (!e.isNull() && toDouble(e, v)) ? v : def;
}

inline bool readBoolAt(const Json::Value& arr, int index, bool def = false) noexcept
{
    const Json::Value& e = element(arr, index);
    return e.isNull() ? def : toBool(e);
}

// Fills out[0..count-1] from the first `count` elements of `arr` (missing or
// unreadable elements read as 0.0).
inline void readDoubles(const Json::Value& arr, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = readDoubleAt(arr, i, 0.0);
}

} // namespace jsonread
} // namespace ovk
