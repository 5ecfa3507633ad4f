/*
 * Implements the non-throwing reads declared in the header. Every lookup passes through
 * findMember, which refuses non-objects and a null name, and memberOrNull and elementOrNull fall
 * back to one static null value, so a caller always receives a reference. Each to* conversion
 * switches on the value's type and calls JsonCpp's converter only for the types it accepts; any
 * other type yields the zero value.
 */
#include "jsonaccess.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace ovk {

namespace {
const Json::Value& nullValue()
{
    // A function-local static, so the reference handed to callers stays valid after the call
    // returns.
    static const Json::Value null;
    return null;
}
} // namespace

const Json::Value* findMember(const Json::Value& obj, const char* name)
{
    if (!obj.isObject() || !name)
        return nullptr;
    // find with a begin/end range returns nullptr for a missing member and, being const, never
    // inserts one.
    return obj.find(name, name + std::strlen(name));
}

bool hasMember(const Json::Value& obj, const char* name)
{
    return findMember(obj, name) != nullptr;
}

const Json::Value& memberOrNull(const Json::Value& obj, const char* name)
{
    const Json::Value* m = findMember(obj, name);
    return m ? *m : nullValue();
}

const Json::Value& elementOrNull(const Json::Value& arr, Json::ArrayIndex i)
{
    if (!arr.isArray() || i >= arr.size())
        return nullValue();
    return arr[i];
}

// The cases below are exactly those in which JsonCpp's asInt / asDouble /
// asBool / asString return instead of throwing.
int toInt(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue:
    // An unsigned value above INT_MAX, e.g. 3000000000, gives 0 rather than a wrapped number.
    case Json::uintValue: return v.isInt() ? v.asInt() : 0;
    case Json::realValue: {
        const double d = v.asDouble();
        // Truncates toward zero inside the range (2.9 -> 2, -2.9 -> -2); 1e10 is outside it and
        // gives 0.
        return (d >= double(INT_MIN) && d <= double(INT_MAX)) ? static_cast<int>(d) : 0;
    }
    case Json::booleanValue: return v.asBool() ? 1 : 0;
    default: return 0;
    }
}

double toReal(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue: return v.asDouble();
    default: return 0.0;
    }
}

bool toBool(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue: return v.asBool();
    default: return false;
    }
}

std::string toText(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
    // Null, array and object values give "", the cases in which asString would throw.
    case Json::stringValue: return v.asString();
    default: return std::string();
    }
}

int toIntFromReal(const Json::Value& v)
{
    const double d = toReal(v);
    // Converting a double outside the int range is undefined behaviour.
    if (!std::isfinite(d) || d <= double(INT_MIN) - 1.0 || d >= double(INT_MAX) + 1.0)
        return 0;
    return static_cast<int>(d);
}

} // namespace ovk
