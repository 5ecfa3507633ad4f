/*
 * Tests of the compact JSON writer: object members come out sorted by their bytes with no blanks
 * and, unless the second argument is false, a final line feed; reals use the number text, strings
 * stay raw UTF-8 with escapes, and a value holding NaN or an infinity is refused.
 */
#include "jsonwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CompactWriter, MembersInByteOrderNoBlanksFinalLineFeed)
{
    Json::Value v;
    v["robot"] = 1;
    v["coord"] = 0;
    // "Zeta" comes first because upper-case letters sort before lower-case ones in byte order.
    v["Zeta"] = true;
    v["a"] = Json::Value(Json::arrayValue);
    v["a"].append(1.5);
    v["a"].append(-2);
    v["a"].append(Json::Value());
    v["b"] = 4294967295u;
    v["n"] = Json::Value(Json::objectValue);
    EXPECT_EQ(ovk::compactJson(v),
              "{\"Zeta\":true,\"a\":[1.50,-2,null],\"b\":4294967295,\"coord\":0,\"n\":{},\"robot\":1}\n");
    EXPECT_EQ(ovk::compactJson(v["a"], false), "[1.50,-2,null]");
}

TEST(CompactWriter, StringsAreRawUtf8WithEscapes)
{
    Json::Value v;
    v["name"] = "作业\"1\"\\\n\t\x01/";
    EXPECT_EQ(ovk::compactJson(v), "{\"name\":\"作业\\\"1\\\"\\\\\\n\\t\\u0001/\"}\n");
    Json::Value z;
    z["k"] = Json::Value(std::string("a\0b", 3));
    EXPECT_EQ(ovk::compactJson(z), std::string("{\"k\":\"a\\u0000b\"}\n"));
}

TEST(CompactWriter, RefusesNonFiniteReals)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        Json::Value v;
        v["pos"].append(1.0);
        v["pos"].append(bad);
        // Starting from "old" shows that a refused write leaves the output empty.
        std::string out = "old";
        EXPECT_FALSE(ovk::writeCompactJson(v, out));
        EXPECT_TRUE(out.empty());
        bool ok = true;
        EXPECT_TRUE(ovk::compactPayload(v, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
}

TEST(CompactWriter, LargeIntegers)
{
    Json::Value v;
    // Below -2^53, so only a writer that keeps it as an integer, not a double, gets every digit
    // right.
    v["big"] = Json::Int64(-9007199254740993LL);
    EXPECT_EQ(ovk::compactJson(v), "{\"big\":-9007199254740993}\n");
}

} // namespace
