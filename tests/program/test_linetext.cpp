/*
 * Checks the text helpers and the JSON readers. lineNumber writes a double with six significant
 * digits and never in exponent form. lineValue rewrites numeric texts that use an exponent and
 * leaves every other text as it is. lineText and LineBuilder turn each line break into a blank,
 * and raw appends text unchanged. The read helpers give zero or empty for wrong types, missing
 * members and non-objects, and never change the input.
 */
#include "jsonaccess.h"
#include "linetext.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <limits>

namespace {

TEST(LineNumber, SixSignificantDigitsWithoutExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    // Values are rounded to six significant digits: 1234567.0 becomes 1234570. A whole number
    // keeps ".0" only when it is past the int range. For example, 2147483647.0 rounds to
    // 2147480000, which is still an int, so it has no point, while 2147490000 is past 2147483647
    // and gets ".0".
    const Case cases[] = {
        {2.0, "2"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {100.0, "100"},
        {-2.25, "-2.25"},
        {0.1234567, "0.123457"},
        {123456.0, "123456"},
        {0.0001, "0.0001"},
        {0.0, "0"},
        // A negative zero reads back as the integer 0.
        {-0.0, "0"},
        // Where a stream would choose the exponent form.
        {1e-5, "0.00001"},
        {1e-7, "0.0000001"},
        {-1.5e-6, "-0.0000015"},
        {1e6, "1000000"},
        {1.5e6, "1500000"},
        {1234567.0, "1234570"},
        {-9.87654321e8, "-987654000"},
        // Whole numbers beyond the int range keep a point, so that the reader
        // takes them as reals instead of saturating integers.
        {2147483647.0, "2147480000"},
        {-2147483648.0, "-2147480000"},
        {2147490000.0, "2147490000.0"},
        {1e12, "1000000000000.0"},
        {-3e9, "-3000000000.0"},
        {1e21, "1000000000000000000000.0"},
    };
    // Streaming c.value prints the failing input next to the mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(ovk::lineNumber(c.value), c.text) << c.value;
    // The reader has no text for infinity or not-a-number: the largest
    // finite value of the sign and 0 are written instead.
    EXPECT_EQ(ovk::lineNumber(std::numeric_limits<double>::infinity()),
              ovk::lineNumber(std::numeric_limits<double>::max()));
    // Negative infinity must give the same text as the most negative finite double.
    EXPECT_EQ(ovk::lineNumber(-std::numeric_limits<double>::infinity()),
              ovk::lineNumber(-std::numeric_limits<double>::max()));
    EXPECT_EQ(ovk::lineNumber(std::numeric_limits<double>::quiet_NaN()), "0");
}

TEST(LineValue, ExponentFormTextsAreWrittenPlain)
{
    struct Case {
        const char* text;
        const char* written;
    };
    // Only a complete number with exponent digits is rewritten. "e5" has no mantissa, "1e" has no
    // exponent digits and "1e5x" has trailing text, so all three stay as written. "+1e+12" goes
    // past the int range and so gains ".0", as lineNumber does.
    const Case cases[] = {
        {"1.23457e+06", "1234570"},
        {"1e-05", "0.00001"},
        {"-2.5E+2", "-250"},
        {"+1e+12", "1000000000000.0"},
        {"1.5", "1.5"},
        {"1234570", "1234570"},
        {"D001", "D001"},
        {"GI002", "GI002"},
        {"e5", "e5"},
        {"1e", "1e"},
        {"1e5x", "1e5x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ovk::lineValue(c.text), c.written) << c.text;
}

TEST(LineText, LineBreaksBecomeBlanks)
{
    // Each break character becomes one blank, so "\r\n" gives two blanks rather than one.
    EXPECT_EQ(ovk::lineText("a\r\nb\nc\rd"), "a  b c d");
    ovk::LineBuilder line;
    // The builder takes strings, chars, ints, bools (true is written as 1) and doubles, and the
    // trailing '\n' also becomes a blank.
    line << "X " << std::string("I001\nMOVJ P0001") << ' ' << 5 << ' ' << true << ' ' << 2.5 << '\n';
    EXPECT_EQ(line.str(), "X I001 MOVJ P0001 5 1 2.5 ");
    ovk::LineBuilder note;
    // raw appends its text with the line breaks kept.
    note.raw("/*a\nb*/");
    EXPECT_EQ(note.str(), "/*a\nb*/");
}

// The parse result is not checked, so malformed text yields whatever the reader leaves in v.
Json::Value parse(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

TEST(JsonRead, WrongTypesReadAsZeroWithoutTouchingTheInput)
{
    const Json::Value json = parse(R"({"i":"7","r":[1],"b":"yes","t":{"a":1},"big":3000000000,
        "real":2.9,"neg":-2.9,"num":5,"flag":true})");
    // This copy is compared at the end to prove that no read helper added or changed members.
    const Json::Value before = json;
    EXPECT_EQ(ovk::readInt(json, "i"), 0);
    EXPECT_EQ(ovk::readReal(json, "r"), 0.0);
    EXPECT_FALSE(ovk::readBool(json, "b"));
    EXPECT_EQ(ovk::readText(json, "t"), "");
    EXPECT_EQ(ovk::readInt(json, "big"), 0);        // out of the int range
    EXPECT_EQ(ovk::readInt(json, "real"), 2);       // JsonCpp truncates
    // readIntFromReal truncates toward zero, so -2.9 gives -2.
    EXPECT_EQ(ovk::readIntFromReal(json, "neg"), -2);
    EXPECT_EQ(ovk::readIntFromReal(json, "big"), 0);
    EXPECT_EQ(ovk::readText(json, "num"), "5");     // JsonCpp's own conversion
    // A bool true reads as the int 1.
    EXPECT_EQ(ovk::readInt(json, "flag"), 1);
    EXPECT_EQ(ovk::readInt(json, "missing"), 0);
    EXPECT_EQ(json, before);

    // Non-objects: no member access at all.
    for (const char* text : {"[1,2]", "\"x\"", "3", "null"}) {
        // The loop covers an array, a string, a number and null, none of which is an object.
        const Json::Value v = parse(text);
        EXPECT_EQ(ovk::readInt(v, "a"), 0) << text;
        EXPECT_EQ(ovk::readText(v, "a"), "") << text;
        EXPECT_FALSE(ovk::hasMember(v, "a")) << text;
    }
    // elementOrNull gives null both for a non-array value and for an index past the end, here
    // index 1 of a one-element array.
    EXPECT_TRUE(ovk::elementOrNull(parse("{\"a\":1}"), 0).isNull());
    EXPECT_TRUE(ovk::elementOrNull(parse("[1]"), 1).isNull());
    EXPECT_EQ(ovk::toInt(ovk::elementOrNull(parse("[1]"), 0)), 1);
}

} // namespace
