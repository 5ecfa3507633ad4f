#include "numbertext.h"

#include <charconv>
#include <cmath>

namespace ovk {

std::string valueToString(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    // 1.8e308 with 12 decimals needs 309 + 1 + 12 + sign characters.
    char buf[360];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 12);
    std::string text(buf, res.ptr);
    if (text.empty() || text.back() != '0')
        return text;
    // The point is always present: keep one zero after the last non-zero
    // decimal (or after the point when every decimal is zero).
    text.resize(text.find_last_not_of('0') + 2);
    return text;
}

} // namespace ovk
