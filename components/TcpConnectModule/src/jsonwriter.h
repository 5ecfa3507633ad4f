#pragma once
// The compact JSON form of every request and of every JSON text the library
// hands out: members in ascending byte order of their names, no blanks, raw
// UTF-8 (no \u escapes for non-ASCII), reals by the number-to-text rule,
// integers as integers, and one line feed at the end.
#include <json/value.h>
#include <QByteArray>
#include <string>

namespace ovk {

// Writes `value` into `out`. A non-finite real (NaN, infinity) cannot be
// written as valid JSON: the value is refused, a debug message names it,
// `out` is cleared and the result is false.
bool writeCompactJson(const Json::Value& value, std::string& out, bool finalNewline = true);

// The compact text, or an empty text when the value is refused.
std::string compactJson(const Json::Value& value, bool finalNewline = true);

// Compact text as UTF-8 bytes for a payload; `ok` reports a refusal.
QByteArray compactPayload(const Json::Value& value, bool* ok = nullptr);

} // namespace ovk
