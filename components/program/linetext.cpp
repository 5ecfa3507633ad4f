#include "linetext.h"

#include "command.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <cstdlib>

namespace ovk {

namespace {

// A whole number beyond the int range read back as INTEGER would saturate:
// it gets a decimal point, which makes it a NUMBER of the same value.
std::string keepReal(std::string text)
{
    if (text.find('.') != std::string::npos)
        return text;
    const bool negative = text[0] == '-';
    const std::string::size_type digits = text.size() - (negative ? 1 : 0);
    // 2147483647 has ten digits; compare longer or equal-length texts.
    const std::string limit = negative ? "2147483648" : "2147483647";
    const std::string body = text.substr(negative ? 1 : 0);
    if (digits > limit.size() || (digits == limit.size() && body > limit))
        text += ".0";
    return text;
}

} // namespace

double finiteValue(double value)
{
    if (std::isnan(value))
        return 0.0;
    if (std::isinf(value))
        return value < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    return value;
}

std::string lineNumber(double value)
{
    value = finiteValue(value);
    // The sign of a zero has no meaning in a job and does not survive a
    // read ("-0" is the integer 0).
    if (value == 0.0)
        return "0";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    std::string text(buf, res.ptr);
    const std::string::size_type e = text.find('e');
    if (e == std::string::npos)
        return keepReal(text);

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
    return keepReal(out);
}

std::string lineValue(const std::string& text)
{
    // Only a whole-text decimal number in exponent form is rewritten.
    std::string::size_type i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::string::size_type intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    std::string::size_type mantissaDigits = i - intStart;
    if (i < text.size() && text[i] == '.') {
        const std::string::size_type fracStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        mantissaDigits += i - fracStart;
    }
    if (mantissaDigits == 0 || i >= text.size() || (text[i] != 'e' && text[i] != 'E'))
        return text;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::string::size_type expStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == expStart || i != text.size())
        return text;
    double value = 0.0;
    const char* begin = text.c_str() + (text[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(begin, text.c_str() + text.size(), value);
    if (res.ec != std::errc() || res.ptr != text.c_str() + text.size())
        return text;
    return lineNumber(value);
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

std::string noteBlock(const std::string& text)
{
    std::string::size_type begin = text.compare(0, 2, "##") == 0 ? 2 : 0;
    std::string::size_type end = text.size();
    if (end >= begin + 2 && text.compare(end - 2, 2, "$$") == 0)
        end -= 2;
    std::string body = text.substr(begin, end - begin);
    bool changed = begin != 2 || end != text.size() - 2 || body.empty();
    for (char& c : body) {
        if (c == '#' || c == '$') {
            c = ' ';
            changed = true;
        }
    }
    if (!changed)
        return text;
    if (body.empty())
        body = " ";
    return "##" + body + "$$";
}

std::string bracketName(const std::string& text)
{
    std::string name = text;
    for (char& c : name)
        if (c == '#' || c == '$')
            c = ' ';
    return name;
}

std::string labelText(const std::string& label)
{
    const std::string::size_type n = label.size();
    if (n >= 4 && label.compare(0, 2, "[$") == 0 && label.compare(n - 2, 2, "$]") == 0)
        return "[$" + bracketName(label.substr(2, n - 4)) + "$]";
    return bracketName(label);
}

bool isMoveWord(const std::string& text)
{
    return text.size() == 4 && text.compare(0, 3, "Mov") == 0 && text[3] >= 'A' && text[3] <= 'Z';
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
