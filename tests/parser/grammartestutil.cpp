/*
 * Helpers for the grammar tests. parseLine runs one line through parseJobText, after an optional
 * `positions` text, and picks out its single command. expectJsonSubset parses an expected JSON
 * text with JsonCpp and walks it against an actual value, so a test names only the members it
 * cares about. jsonText writes compact text, used both in failure messages and to compare leaves
 * that are not numbers.
 */
#include "grammartestutil.h"

#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

LineOutcome parseLine(const std::string& line, const std::string& positions)
{
    LineOutcome outcome;
    outcome.parse = parseJobText(positions + line + "\n");
    if (outcome.parse.result == 0 && outcome.parse.job) {
        std::vector<Command*> list = commandsOf(*outcome.parse.job);
        if (list.size() == 1)
            outcome.command = list[0];
    }
    return outcome;
}

namespace {

// An ASSERT here ends only the current call, so a missing member stops that branch while its
// siblings are still compared. Extra members and extra array elements in `got` are allowed. Bools
// fall through to the text comparison, so true never matches 1.
void subset(const Json::Value& want, const Json::Value& got, const std::string& path)
{
    if (want.isObject()) {
        ASSERT_TRUE(got.isObject()) << path << " is not an object: " << jsonText(got);
        for (const std::string& name : want.getMemberNames()) {
            ASSERT_TRUE(got.isMember(name)) << path << "." << name << " missing in " << jsonText(got);
            subset(want[name], got[name], path + "." + name);
        }
    } else if (want.isArray()) {
        ASSERT_TRUE(got.isArray()) << path << " is not an array: " << jsonText(got);
        ASSERT_GE(got.size(), want.size()) << path;
        for (Json::ArrayIndex i = 0; i < want.size(); ++i)
            subset(want[i], got[i], path + "[" + std::to_string(i) + "]");
    } else if (want.isNumeric() && !want.isBool()) {
        ASSERT_TRUE(got.isNumeric()) << path << ": " << jsonText(got);
        EXPECT_DOUBLE_EQ(got.asDouble(), want.asDouble()) << path;
    } else {
        EXPECT_EQ(jsonText(got), jsonText(want)) << path;
    }
}

} // namespace

void expectJsonSubset(const std::string& want, const Json::Value& got, const std::string& context)
{
    Json::Value expected;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A malformed expectation fails the test here, and nothing is compared.
    ASSERT_TRUE(reader->parse(want.data(), want.data() + want.size(), &expected, &errors))
        << context << ": bad expectation " << want << ": " << errors;
    subset(expected, got, context);
}

std::string jsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation writes everything on one line, for example {"a":1}.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}
