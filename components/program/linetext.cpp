/*
 * Builds the text of job lines. LineBuilder concatenates the pieces, passing text through
 * lineText, which blanks CR and LF, and doubles through lineNumber, which gives plain decimals
 * without an exponent; finish then adds the command's disable text. Alongside it sit checks and
 * rewriters for note blocks, bracket names, labels, number spellings and variable and position
 * names. WriterWatch forms a thread-local chain of scopes. finiteValue and the rewriters report
 * changes through note, and every enclosing watch of the matching kind counts them, so a caller
 * can learn that a written line differs from the value it holds.
 */
#include "linetext.h"

#include <cctype>

#include "command.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>

namespace ovk {

namespace {

// A whole number beyond the int range read back as INTEGER would saturate:
// it gets a decimal point, which makes it a NUMBER of the same value.
std::string keepReal(std::string text)
{
    // Only a text without a decimal point can be misread as an INTEGER.
    if (text.find('.') != std::string::npos)
        return text;
    const bool negative = text[0] == '-';
    const std::string::size_type digits = text.size() - (negative ? 1 : 0);
    // 2147483647 has ten digits; compare longer or equal-length texts.
    const std::string limit = negative ? "2147483648" : "2147483647";
    const std::string body = text.substr(negative ? 1 : 0);
    // Digit strings of equal length compare in numeric order, so "3000000000" -> "3000000000.0",
    // while "-2147483648" (equal to the limit) stays as it is.
    if (digits > limit.size() || (digits == limit.size() && body > limit))
        text += ".0";
    return text;
}

} // namespace

namespace {
// The innermost live watch on this thread. Constructors push and destructors pop, so watches must
// end in reverse order of creation, as scoped objects do.
thread_local WriterWatch* t_watch = nullptr;
} // namespace

WriterWatch::WriterWatch(Kind kind)
    : m_outer(t_watch)
    , m_kind(kind)
{
    t_watch = this;
}

WriterWatch::~WriterWatch()
{
    t_watch = m_outer;
}

void WriterWatch::note(Kind kind, const std::string& what)
{
    for (WriterWatch* w = t_watch; w; w = w->m_outer) {
        // Every enclosing watch of this kind counts the event, and the post-increment test keeps
        // only the first event's text in m_first.
        if (w->m_kind == kind && w->m_count++ == 0)
            w->m_first = what;
    }
}

std::string nonFiniteText(double value)
{
    if (std::isnan(value))
        return "nan";
    return value < 0 ? "-inf" : "inf";
}

double finiteValue(double value)
{
    // The event is reported before clamping: NaN becomes 0.0 and ±inf becomes ±DBL_MAX, so a
    // number is always written.
    if (!std::isfinite(value))
        WriterWatch::note(WriterWatch::NonFinite, nonFiniteText(value));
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
    // General format with six significant digits switches to an exponent for a decimal exponent
    // below -4 or of 6 and above, e.g. 1234567 -> "1.23457e+06".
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
    // The text can grow beyond the int range, e.g. 1e10 -> "10000000000" -> "10000000000.0".
    return keepReal(out);
}

// For example "1.5E3" -> 1500 -> "1500". "abc", "1e" (no exponent digits), "e5" (no mantissa) and
// "1e5x" (trailing text) come back unchanged.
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
    // from_chars does not accept a leading '+', so the sign is skipped.
    const char* begin = text.c_str() + (text[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(begin, text.c_str() + text.size(), value);
    // An out-of-range exponent such as "1e999" makes from_chars fail, and the text is kept.
    if (res.ec != std::errc() || res.ptr != text.c_str() + text.size())
        return text;
    return lineNumber(value);
}

namespace {
// `text` with every character of `from` replaced by one blank; whether any
// was.
bool blanked(std::string& text, const char* from)
{
    bool changed = false;
    for (char& c : text) {
        // The c test is needed because strchr also matches the terminating NUL, which would blank
        // embedded NUL characters.
        if (c && std::strchr(from, c)) {
            c = ' ';
            changed = true;
        }
    }
    return changed;
}

// The body of a note: `text` without its own opening "##" and closing "$$".
std::string noteBody(const std::string& text, bool& opened, bool& closed)
{
    opened = text.compare(0, 2, "##") == 0;
    const std::string::size_type begin = opened ? 2 : 0;
    // The closing "$$" must lie after the opening "##": "##" alone is opened but not closed, with
    // body "", while "##$$" is both, with body "".
    closed = text.size() >= begin + 2 && text.compare(text.size() - 2, 2, "$$") == 0;
    return text.substr(begin, text.size() - begin - (closed ? 2 : 0));
}
} // namespace

std::string lineText(const std::string& text)
{
    std::string out(text);
    // The original text, not the blanked one, is what the watch records.
    if (blanked(out, "\r\n"))
        WriterWatch::note(WriterWatch::ChangedText, text);
    return out;
}

std::string commentText(const std::string& text)
{
    std::string out(text);
    // The same blanking as lineText, but it is not reported to any watch.
    blanked(out, "\r\n");
    return out;
}

bool noteKeepsText(const std::string& text)
{
    bool opened = false;
    bool closed = false;
    const std::string body = noteBody(text, opened, closed);
    return !body.empty() && body.find_first_of("#$") == std::string::npos;
}

std::string noteBlock(const std::string& text)
{
    bool opened = false;
    bool closed = false;
    std::string body = noteBody(text, opened, closed);
    // For example "##a#b$$" -> body "a b" -> "##a b$$", reported. "abc" comes back as "##abc$$"
    // and is also reported, because it was not a closed block.
    bool lost = blanked(body, "#$");
    if (body.empty()) {
        // An empty body becomes one blank, so the block never reads "##$$".
        body = " ";
        lost = true;
    }
    if (!lost && opened && closed)
        return text;
    // Reopened, the note is the block written here, not `text`.
    WriterWatch::note(WriterWatch::ChangedText, text);
    return "##" + body + "$$";
}

std::string noteForm(const std::string& text)
{
    bool opened = false;
    bool closed = false;
    const std::string body = noteBody(text, opened, closed);
    // Wraps the body without blanking it and without reporting anything.
    return opened && closed ? text : "##" + body + "$$";
}

std::string bracketName(const std::string& text)
{
    std::string name = text;
    if (blanked(name, "#$"))
        WriterWatch::note(WriterWatch::ChangedText, text);
    return name;
}

bool isBracketName(const std::string& text)
{
    return !text.empty() && text.find_first_of("#$\r\n") == std::string::npos;
}

std::string labelText(const std::string& label)
{
    const std::string::size_type n = label.size();
    // "[$L1$]" keeps its brackets; only '#' or '$' inside the name is blanked, e.g. "[$A#B$]" ->
    // "[$A B$]".
    if (n >= 4 && label.compare(0, 2, "[$") == 0 && label.compare(n - 2, 2, "$]") == 0)
        return "[$" + bracketName(label.substr(2, n - 4)) + "$]";
    // *NAME is written as the reader keeps it, [$NAME$], so that a job
    // holding it reads back as written (a name the reader would cut stays
    // as it is, and the store refuses it).
    if (n >= 2 && n <= 9 && label[0] == '*'
        && label.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_", 1)
               == std::string::npos)
        return "[$" + label.substr(1) + "$]";
    return bracketName(label);
}

bool numberText(const std::string& text, std::string& out, bool integer)
{
    // The shape first: from_chars alone would also take "inf", "nan" and
    // hexadecimal forms.
    std::string::size_type i = 0;
    const std::string::size_type n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::string::size_type digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::string::size_type start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == start)
            return false;
    }
    if (i != n)
        return false;
    const char* begin = text.c_str() + (text[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto res = std::from_chars(begin, text.c_str() + n, value);
    // A finite-looking text whose value overflows, such as "1e400", is refused.
    if (res.ec != std::errc() || res.ptr != text.c_str() + n || !std::isfinite(value))
        return false;
    // A text the reader already reads as this number (digits, with a point
    // and decimals or without) is kept as it is, so stored values keep their
    // form; any other spelling is rewritten.
    bool plain = text.find_first_of("eE") == std::string::npos && text[0] != '+';
    const std::string::size_type point = text.find('.');
    const std::string::size_type first = text[0] == '-' ? 1 : 0;
    // A text that starts with its point (".5" or "-.5") is rewritten: ".5" -> "0.5".
    if (point != std::string::npos && point == first)
        plain = false;
    if (integer) {
        if (value != std::trunc(value) || value < -2147483648.0 || value > 2147483647.0)
            return false;
        // "007" is kept, while "+3", "3.0" and "3e0" all become "3"; "2.5" and 3000000000 are
        // refused.
        out = plain && point == std::string::npos ? text : std::to_string(static_cast<long long>(value));
        return true;
    }
    out = plain ? text : lineNumber(value);
    return true;
}

namespace {
bool digitsFrom(const std::string& text, std::string::size_type i, std::string::size_type count)
{
    // True only if exactly count characters remain from i to the end, and all of them are digits.
    if (text.size() != i + count)
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}
bool oneOf(char c, const char* set)
{
    // The c test stops strchr from matching the terminating NUL of set.
    return c && std::strchr(set, c);
}
} // namespace

bool isIoVariableName(const std::string& text)
{
    // For example "X12" passes, while "X" (no number) and "X1a" fail.
    return text.size() > 1 && oneOf(text[0], "HKXYZ")
           && text.find_first_not_of("0123456789", 1) == std::string::npos;
}

bool isBracketText(const std::string& text)
{
    // Printable ASCII other than '[' and ']', with no "//"; an empty text passes.
    for (const char c : text) {
        if (c < ' ' || c > '~' || c == '[' || c == ']')
            return false;
    }
    return text.find("//") == std::string::npos;
}

bool isVersionText(const std::string& text)
{
    // Exactly one digit, a point, a digit, a point and a digit, e.g. "1.2.3".
    return text.size() == 5 && std::isdigit(static_cast<unsigned char>(text[0])) && text[1] == '.'
           && std::isdigit(static_cast<unsigned char>(text[2])) && text[3] == '.'
           && std::isdigit(static_cast<unsigned char>(text[4]));
}

bool isVariableName(const std::string& text)
{
    if (text == "[-]")
        return true;
    std::string::size_type i = 0;
    // An optional 'G' prefix is allowed, e.g. "GD12".
    if (i < text.size() && text[i] == 'G')
        ++i;
    if (i >= text.size())
        return false;
    if (oneOf(text[i], "ABDI")) {
        bool allDigits = true;
        for (std::string::size_type j = i + 1; j < text.size(); ++j)
            allDigits = allDigits && text[j] >= '0' && text[j] <= '9';
        if (allDigits)
            return true;
    }
    // Indexed: D[I001], GB[GI002], S[I003].
    if (!oneOf(text[i], "ABDIS") || i + 1 >= text.size() || text[i + 1] != '[' || text.back() != ']')
        return false;
    std::string::size_type j = i + 2;
    if (j < text.size() && text[j] == 'G')
        ++j;
    if (j >= text.size() || text[j] != 'I')
        return false;
    // For "D[I001]", the closing ']' is cut and the three digits after 'I' are checked: "D[I01]"
    // and "D[I0001]" fail.
    return digitsFrom(text.substr(0, text.size() - 1), j + 1, 3);
}

bool isPositionKey(const std::string& text)
{
    // Current keys: [ARG]?[PE] and four digits.
    std::string::size_type i = 0;
    // For example "AP0001" or "P0001". The legacy form below takes "GP001" or "R001", i.e. three
    // digits.
    if (i < text.size() && oneOf(text[i], "ARG") && i + 1 < text.size() && oneOf(text[i + 1], "PE"))
        ++i;
    if (i < text.size() && oneOf(text[i], "PE") && digitsFrom(text, i + 1, 4))
        return true;
    // Legacy keys: G?[PEGRS] and three digits.
    i = 0;
    if (text.size() == 5 && text[0] == 'G')
        i = 1;
    return i < text.size() && oneOf(text[i], "PEGRS") && digitsFrom(text, i + 1, 3);
}

bool isPositionReference(const std::string& text)
{
    // [PEG]$ or G[PE]$, then G?I and three digits.
    std::string::size_type i = 0;
    // For example "GP$GI001" starts the index at 3 and "P$I001" at 2; both then need 'I' and
    // exactly three digits.
    if (text.size() > 2 && text[0] == 'G' && oneOf(text[1], "PE") && text[2] == '$')
        i = 3;
    else if (text.size() > 1 && oneOf(text[0], "PEG") && text[1] == '$')
        i = 2;
    else
        return false;
    if (i < text.size() && text[i] == 'G')
        ++i;
    return i < text.size() && text[i] == 'I' && digitsFrom(text, i + 1, 3);
}

bool isMoveWord(const std::string& text)
{
    // For example "MovL": "Mov" followed by one upper-case letter, with nothing after it.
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
    // A char goes through the string path, so a CR or LF is blanked and reported like any other
    // text.
    return *this << std::string(1, c);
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
    // Bypasses lineText: nothing is blanked and no watch is told.
    m_text += text;
    return *this;
}

std::string LineBuilder::finish(const Command& command) const
{
    // The builder is const here, so finish can be called again and gives the same text.
    return m_text + command.toDisableString();
}

} // namespace ovk
