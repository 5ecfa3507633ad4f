#include "linetext.h"

#include "command.h"

#include <charconv>
#include <cstdlib>

namespace ovk {

std::string lineNumber(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    std::string text(buf, res.ptr);
    const std::string::size_type e = text.find('e');
    if (e == std::string::npos)
        return text;

    // Rewrite d.ddddde±xx with the same digits in plain notation.
    const bool negative = text[0] == '-';
    std::string digits;
    for (std::string::size_type i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] != '.')
            digits += text[i];
    }
    const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
    // Number of digits before the decimal point.
    const long point = exponent + 1;
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::string::size_type>(-point), '0');
        out += digits;
    } else if (static_cast<std::string::size_type>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::string::size_type>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::string::size_type>(point));
        out += '.';
        out += digits.substr(static_cast<std::string::size_type>(point));
    }
    return out;
}

std::string lineText(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return out;
}

LineBuilder& LineBuilder::operator<<(const std::string& text)
{
    m_text += lineText(text);
    return *this;
}

LineBuilder& LineBuilder::operator<<(const char* text)
{
    if (text)
        m_text += lineText(text);
    return *this;
}

LineBuilder& LineBuilder::operator<<(char c)
{
    m_text += (c == '\r' || c == '\n') ? ' ' : c;
    return *this;
}

LineBuilder& LineBuilder::operator<<(bool value)
{
    m_text += value ? '1' : '0';
    return *this;
}

LineBuilder& LineBuilder::operator<<(double value)
{
    m_text += lineNumber(value);
    return *this;
}

LineBuilder& LineBuilder::raw(const std::string& text)
{
    m_text += text;
    return *this;
}

std::string LineBuilder::finish(const Command& command) const
{
    return m_text + command.toDisableString();
}

} // namespace ovk
