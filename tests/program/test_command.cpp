/*
 * Checks the base instruction type Command and its factory: the defaults and base JSON of a new
 * instruction, how a JSON read resets members while keeping the kind, the upgrade of legacy
 * position keys, the kind table with its keywords and speed units, and which JSON the factory
 * refuses. ProbeCommand shows the pattern a family follows: toJson and paraFormJson call the base
 * first and then add their own members, and toString builds its line with ovk::LineBuilder, whose
 * finish adds the disabled marker. The factory test installs the probe for kinds 18 and 19 through
 * ovk::CommandKinds and reinstalls the earlier maker at the end, so later tests see the usual
 * registration.
 */
#include "command.h"
#include "commandfactory.h"
#include "jsonwriter.h"
#include "linetext.h"

#include <gtest/gtest.h>
#include <json/reader.h>

namespace {

// The reader's result is not checked; every text passed in here is valid JSON, including the bare
// scalars and null.
Json::Value parse(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

TEST(Command, NewInstructionAndBaseJson)
{
    Command c(Command::CMD_TIMER);
    EXPECT_EQ(c.text, "");
    EXPECT_EQ(c.lineNo, 0);
    EXPECT_FALSE(c.logout);
    EXPECT_EQ(c.userParamInt, 0);
    EXPECT_EQ(c.userParamString, "");
    EXPECT_EQ(c.toString(), "");
    // Keys come out sorted and the compact text ends with a newline; the kind CMD_TIMER is written
    // as its number 7.
    EXPECT_EQ(ovk::compactJson(c.toJson()),
              "{\"logout\":false,\"type\":7,\"userParamInt\":0,\"userParamString\":\"\"}\n");
    c.logout = true;
    c.userParamInt = -3;
    c.userParamString = "a\"b";
    EXPECT_EQ(ovk::compactJson(c.toJson()),
              "{\"logout\":true,\"type\":7,\"userParamInt\":-3,\"userParamString\":\"a\\\"b\"}\n");
    // With logout set, the marker is a space followed by DISABLE, the same suffix the probe's
    // lines end with below.
    EXPECT_EQ(c.toDisableString(), " DISABLE");
}

TEST(Command, ParaFormJsonKeepsTheKindAndResetsMissingMembers)
{
    Command c(Command::CMD_TIMER);
    c.logout = true;
    c.userParamInt = 5;
    c.userParamString = "x";
    c.text = "kept";
    c.lineNo = 12;
    const Json::Value json = parse(R"({"type":99})");
    // The "type" member is ignored, so the kind stays CMD_TIMER, while every base member missing
    // from the JSON falls back to false, 0 or empty; text and lineNo are not JSON members and keep
    // their values.
    c.paraFormJson(json, nullptr);
    EXPECT_EQ(c.type, Command::CMD_TIMER);
    EXPECT_FALSE(c.logout);
    EXPECT_EQ(c.userParamInt, 0);
    EXPECT_EQ(c.userParamString, "");
    EXPECT_EQ(c.text, "kept");
    EXPECT_EQ(c.lineNo, 12);
    // Reading through a const value must not insert the keys it looked up, so the object still
    // holds just "type".
    EXPECT_EQ(json.size(), 1u);   // lookups added nothing

    // Wrong types and non-objects never throw.
    const char* inputs[] = {R"({"logout":"yes","userParamInt":"1","userParamString":[1]})", "[true]", "\"s\"",
                            "17", "null"};
    // Each input either has members of the wrong type or is not an object at all; both read
    // exactly like missing members.
    for (const char* text : inputs) {
        c.logout = true;
        c.userParamInt = 9;
        c.userParamString = "y";
        EXPECT_NO_THROW(c.paraFormJson(parse(text), nullptr)) << text;
        EXPECT_FALSE(c.logout) << text;
        EXPECT_EQ(c.userParamInt, 0) << text;
        EXPECT_EQ(c.userParamString, "") << text;
    }
}

TEST(Command, ChangePosIdUpgradesLegacyKeys)
{
    // Three-digit keys gain a leading zero, S and R become RP and AP, and a bare G becomes GP;
    // keys already in the new form, unknown prefixes, the empty key and a lone G pass unchanged.
    // Example: GX01 is read as G plus X01 and becomes GP0X01.
    const std::pair<const char*, const char*> cases[] = {
        {"P001", "P0001"},   {"E012", "E0012"},   {"S003", "RP0003"},    {"R004", "AP0004"},
        {"G005", "GP0005"},  {"GP005", "GP0005"}, {"GE006", "GE0006"},   {"G$I001", "GP$I001"},
        {"P0001", "P0001"},  {"RP0001", "RP0001"}, {"X123", "X123"},     {"", ""},
        {"G", "G"},          {"GX01", "GP0X01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Command::changePosId(c.first), c.second) << c.first;
}

TEST(Command, KindTableAndUnits)
{
    int known = 0;
    // The range holds 223 values, so 214 known kinds leave nine gaps; seven of them are checked by
    // name below.
    for (int t = -1; t <= 221; ++t)
        known += Command::isKnownType(t) ? 1 : 0;
    EXPECT_EQ(known, 214);
    for (int t : {0, 29, 36, 38, 69, 100, 220})
        EXPECT_FALSE(Command::isKnownType(t)) << t;
    EXPECT_STREQ(Command::keyword(1), "MOVJ");
    EXPECT_STREQ(Command::keyword(180), "WELDPATHOFFSET");
    EXPECT_STREQ(Command::keyword(219), "PAL_SET_EXAMPLE");
    // Kind 31 and the unknown kind 29 both give an empty keyword, not a null pointer.
    EXPECT_STREQ(Command::keyword(31), "");
    EXPECT_STREQ(Command::keyword(29), "");
    EXPECT_EQ(Command::CMD_SWITCHPAYLOAD, 216);

    // Units 0 to 2 carry a leading space so they can follow a number directly; any other value,
    // negative included, gives no unit.
    EXPECT_EQ(Command::unitString(0), " cm/s");
    EXPECT_EQ(Command::unitString(1), " mm/s");
    EXPECT_EQ(Command::unitString(2), " %");
    EXPECT_EQ(Command::unitString(3), "");
    EXPECT_EQ(Command::unitString(-1), "");
}

// A small family as the instruction Parts describe them.
class ProbeCommand : public Command {
public:
    explicit ProbeCommand(Type t) : Command(t) {}
    // Only AITOON streams text; for any other kind the builder stays empty, so finish returns only
    // the marker or nothing.
    std::string toString() const override
    {
        ovk::LineBuilder line;
        if (type == CMD_AITOON)
            line << "AITOON AIN" << ain << "  " << para << ' ' << name;
        return line.finish(*this);
    }
    Json::Value toJson() const override
    {
        Json::Value j = Command::toJson();
        j["ain"] = ain;
        return j;
    }
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override
    {
        // The base read runs first so that its resets apply; ain then follows the same rule and
        // drops to 0 when it is absent or not an int.
        Command::paraFormJson(json, job);
        ain = json.isObject() && json["ain"].isInt() ? json["ain"].asInt() : 0;
    }
    // A new probe has ain 1, but a read without "ain" leaves 0.
    int ain = 1;
    double para = 0.0;
    std::string name;
};

TEST(Command, LineBuilderEndsWithTheDisabledMarker)
{
    ProbeCommand c(Command::CMD_AITOON);
    c.para = 1.5e-6;
    c.name = "D001\nDOUT OT#(1) 1";
    // The builder prints 1.5e-6 in plain decimal and turns the line break in the name into a
    // space, so a stored name cannot split the job line.
    EXPECT_EQ(c.toString(), "AITOON AIN1  0.0000015 D001 DOUT OT#(1) 1");
    c.logout = true;
    EXPECT_EQ(c.toString(), "AITOON AIN1  0.0000015 D001 DOUT OT#(1) 1 DISABLE");
    ProbeCommand other(Command::CMD_AITOOFF);
    other.logout = true;
    // With nothing streamed, the line is the marker alone.
    EXPECT_EQ(other.toString(), " DISABLE");
}

TEST(CommandFactory, RefusesKindsWithoutClassAndBuildsRegisteredOnes)
{
    CommandFactory factory;
    // Refused inputs: no type, kinds outside the table, kinds 31 and 114 for which no maker is
    // found, a type given as a string, and values that are not objects.
    const char* refused[] = {"{}", R"({"type":0})", R"({"type":29})", R"({"type":31})", R"({"type":36})",
                             R"({"type":38})", R"({"type":69})", R"({"type":100})", R"({"type":114})",
                             R"({"type":220})", R"({"type":-1})", R"({"type":"18"})", "[18]", "null"};
    for (const char* text : refused)
        EXPECT_EQ(factory.createCommand(parse(text), nullptr), nullptr) << text;

    // Registered at run time so the test does not depend on which families
    // are built in; the previous maker is put back afterwards.
    const ovk::CommandMaker previous = ovk::findCommandMaker(18);
    ovk::CommandKinds({18, 19}, [](Command::Type t) -> Command* { return new ProbeCommand(t); });
    Command* c = factory.createCommand(parse(R"({"type":18,"ain":4,"logout":true})"), nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, Command::CMD_AITOON);
    // ain comes from the JSON, para stays 0, and the empty name leaves a trailing space before the
    // marker, which gives the double space.
    EXPECT_EQ(c->toString(), "AITOON AIN4  0  DISABLE");
    // The factory returns a raw pointer that the caller owns.
    delete c;
    ovk::CommandKinds({18, 19}, previous);
}

} // namespace
