/*
 * Turns a JsonCpp value into compact JSON text by a recursive walk: writeValue appends each
 * value's text to one growing string, and writeString quotes and escapes names and texts. The
 * public entry points clear the output first and clear it again when any nested real is refused,
 * so a caller never receives a partial text.
 */
#include "jsonwriter.h"

#include "numbertext.h"

#include <QDebug>
#include <cmath>

namespace ovk {

namespace {

void writeString(const char* s, std::size_t len, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                // Bytes from 0x20 up, including every byte of a multibyte UTF-8 sequence, are
                // copied unchanged, which keeps non-ASCII text raw.
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

bool writeValue(const Json::Value& v, std::string& out)
{
    switch (v.type()) {
    case Json::nullValue: out += "null"; return true;
    case Json::intValue: out += std::to_string(v.asLargestInt()); return true;
    case Json::uintValue: out += std::to_string(v.asLargestUInt()); return true;
    case Json::realValue: {
        const double d = v.asDouble();
        if (!std::isfinite(d)) {
            qDebug() << "JSON writer: non-finite real" << d << "refused";
            return false;
        }
        out += valueToString(d);
        return true;
    }
    case Json::stringValue: {
        const char* b = nullptr;
        const char* e = nullptr;
        // A string value whose bytes cannot be read is written as the empty text "".
        if (v.getString(&b, &e))
            writeString(b, static_cast<std::size_t>(e - b), out);
        else
            out += "\"\"";
        return true;
    }
    case Json::booleanValue: out += v.asBool() ? "true" : "false"; return true;
    case Json::arrayValue: {
        out += '[';
        const Json::ArrayIndex n = v.size();
        for (Json::ArrayIndex i = 0; i < n; ++i) {
            if (i)
                out += ',';
            // A refusal inside an element returns at once and leaves a partial text in `out`;
            // writeCompactJson clears it.
            if (!writeValue(v[i], out))
                return false;
        }
        out += ']';
        return true;
    }
    case Json::objectValue: {
        out += '{';
        bool first = true;
        // Object members are kept sorted by the byte order of their names.
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            writeString(name, static_cast<std::size_t>(end - name), out);
            out += ':';
            if (!writeValue(*it, out))
                return false;
        }
        out += '}';
        return true;
    }
    }
    // A type not handled by the cases above is refused.
    return false;
}

} // namespace

bool writeCompactJson(const Json::Value& value, std::string& out, bool finalNewline)
{
    out.clear();
    // Clearing here guarantees that `out` is empty after any refusal, however deep the refused
    // real was.
    if (!writeValue(value, out)) {
        out.clear();
        return false;
    }
    if (finalNewline)
        out += '\n';
    return true;
}

std::string compactJson(const Json::Value& value, bool finalNewline)
{
    std::string out;
    // The result is ignored because a refused value has already left `out` empty.
    writeCompactJson(value, out, finalNewline);
    return out;
}

QByteArray compactPayload(const Json::Value& value, bool* ok)
{
    std::string out;
    const bool good = writeCompactJson(value, out);
    if (ok)
        *ok = good;
    // A refused value gives an empty byte array, with `ok` set to false.
    return QByteArray(out.data(), static_cast<int>(out.size()));
}

} // namespace ovk
