#pragma once
// Non-throwing reads of JSON objects that come from hosts or from the
// controller. Every lookup goes through a const reference, so it never adds
// members to the caller's value, and every conversion that JsonCpp would
// refuse with an exception (a text where a number is expected, an array
// where a text is expected, an integer out of range, a non-object where an
// object is expected) gives the zero value instead: 0, 0.0, false or "".
// Conversions JsonCpp performs without complaint keep its result (a real
// read as an integer is truncated, a number read as a text gives its digits).
#include <json/value.h>
#include <string>

namespace ovk {

// The member `name` of `obj`, or null when `obj` is not an object or lacks
// the member.
const Json::Value* findMember(const Json::Value& obj, const char* name);
bool hasMember(const Json::Value& obj, const char* name);

// The member, or a shared null value.
const Json::Value& memberOrNull(const Json::Value& obj, const char* name);

// Element `i` of an array, or a shared null value when `arr` is not an array
// or is shorter.
const Json::Value& elementOrNull(const Json::Value& arr, Json::ArrayIndex i);

int toInt(const Json::Value& v);
double toReal(const Json::Value& v);
bool toBool(const Json::Value& v);
std::string toText(const Json::Value& v);
// A value read as a real and truncated toward zero; a real outside the int
// range (or not a number) gives 0.
int toIntFromReal(const Json::Value& v);

inline int readInt(const Json::Value& obj, const char* name) { return toInt(memberOrNull(obj, name)); }
inline double readReal(const Json::Value& obj, const char* name) { return toReal(memberOrNull(obj, name)); }
inline bool readBool(const Json::Value& obj, const char* name) { return toBool(memberOrNull(obj, name)); }
inline std::string readText(const Json::Value& obj, const char* name) { return toText(memberOrNull(obj, name)); }
inline int readIntFromReal(const Json::Value& obj, const char* name) { return toIntFromReal(memberOrNull(obj, name)); }

} // namespace ovk
