// The instruction factory across every registered family: refusals, the
// class and kind it builds, and the way back from each kind's JSON form.
#include "commandfactory.h"
#include "conveyorcommands.h"
#include "movecommand.h"
#include "palletcommands.h"
#include "presscommands.h"
#include "punchcommands.h"
#include "speedframecommands.h"
#include "spraycommands.h"
#include "timingcommands.h"
#include "visioncommands.h"

#include "test_flow_support.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <set>
#include <string>

namespace {

using flowtest::create;
using flowtest::parse;

Json::Value typeOnly(int type)
{
    Json::Value json(Json::objectValue);
    json["type"] = type;
    return json;
}

const std::set<int> kRefused = {0, 29, 31, 36, 38, 69, 100, 114};

TEST(InstructionFactory, RefusesKindsWithoutClassAndOutOfRange)
{
    for (int type : kRefused)
        EXPECT_EQ(create(typeOnly(type)), nullptr) << type;
    for (const char* text : {"{}", R"({"type":220})", R"({"type":-1})", R"({"type":4294967297})",
                             R"({"type":"105"})", R"({"type":null})", "[122]", "7", "null"})
        EXPECT_EQ(create(parse(text)), nullptr) << text;
}

// Every kind with a class has a maker: a kind without one would come back
// from the factory as null like a kind without class.
TEST(InstructionFactory, EveryKindWithAClassIsBuilt)
{
    for (int type = 1; type <= 219; ++type) {
        if (!kRefused.count(type)) {
            EXPECT_NE(ovk::findCommandMaker(type), nullptr) << type;
        }
    }
    auto move = create(parse(R"({"type":1})"));
    EXPECT_TRUE(dynamic_cast<MoveCommand*>(move.get()));
    auto pallet = create(parse(R"({"type":219})"));
    ASSERT_TRUE(dynamic_cast<PALCommand*>(pallet.get()));
    EXPECT_EQ(pallet->type, Command::CMD_PAL_SET_EXAMPLE);
    auto wait = create(parse(R"({"type":8})"));
    ASSERT_TRUE(dynamic_cast<WaitCommand*>(wait.get()));
    EXPECT_EQ(wait->type, Command::CMD_WAIT);
    EXPECT_TRUE(dynamic_cast<SWICHPAYLOADCommand*>(create(parse(R"({"type":216})")).get()));
    auto disabled = create(parse(R"({"type":2,"logout":true})"));
    ASSERT_TRUE(disabled);
    const std::string line = disabled->toString();
    EXPECT_EQ(line.substr(line.size() - 8), " DISABLE") << line;
}

// Every kind a family has registered builds an object of exactly that kind,
// whose JSON form carries the kind and builds an equal object again.
TEST(InstructionFactory, EveryRegisteredKindRoundTrips)
{
    int registered = 0;
    for (int type = 1; type <= 219; ++type) {
        if (kRefused.count(type) || !ovk::findCommandMaker(type))
            continue;
        ++registered;
        auto first = create(typeOnly(type));
        ASSERT_TRUE(first) << type;
        EXPECT_EQ(int(first->type), type);
        const Json::Value json = first->toJson();
        EXPECT_EQ(json["type"].asInt(), type);
        auto second = create(json);
        ASSERT_TRUE(second) << type;
        EXPECT_EQ(second->toJson(), json) << type;
        EXPECT_EQ(second->toString(), first->toString()) << type;

        // Disabled through JSON: the line ends with the marker.
        Json::Value disabled = json;
        disabled["logout"] = true;
        auto third = create(disabled);
        ASSERT_TRUE(third) << type;
        const std::string line = third->toString();
        if (type != Command::CMD_NOTE) {
            EXPECT_EQ(line.substr(line.size() < 8 ? 0 : line.size() - 8), " DISABLE") << type << ": " << line;
        }
    }
    EXPECT_GT(registered, 0);
}

TEST(InstructionFactory, BuildsTheClassOfEachKind)
{
    struct Case {
        int type;
        bool (*is)(const Command*);
    };
    const Case cases[] = {
        {122, [](const Command* c) { return dynamic_cast<const SPRAYCommand*>(c) != nullptr; }},
        {126, [](const Command* c) { return dynamic_cast<const SPRAYCommand*>(c) != nullptr; }},
        {105, [](const Command* c) { return dynamic_cast<const CONYTRACKCommand*>(c) != nullptr; }},
        {174, [](const Command* c) { return dynamic_cast<const CONYTRACKCommand*>(c) != nullptr; }},
        {217, [](const Command* c) { return dynamic_cast<const CONYTRACKCommand*>(c) != nullptr; }},
        {79, [](const Command* c) { return dynamic_cast<const VisionCommand*>(c) != nullptr; }},
        {84, [](const Command* c) { return dynamic_cast<const VisionCommand*>(c) != nullptr; }},
        {143, [](const Command* c) { return dynamic_cast<const SCREWCommand*>(c) != nullptr; }},
        {160, [](const Command* c) { return dynamic_cast<const PUNCHCommand*>(c) != nullptr; }},
        {169, [](const Command* c) { return dynamic_cast<const PUNCHCommand*>(c) != nullptr; }},
        {183, [](const Command* c) { return dynamic_cast<const NEWPUNCHCommand*>(c) != nullptr; }},
        {202, [](const Command* c) { return dynamic_cast<const NEWPUNCHCommand*>(c) != nullptr; }},
        {205, [](const Command* c) { return dynamic_cast<const NEWPUNCHCommand*>(c) != nullptr; }},
        {206, [](const Command* c) { return dynamic_cast<const NEWPUNCHCommand*>(c) != nullptr; }},
    };
    for (const Case& c : cases) {
        auto cmd = create(typeOnly(c.type));
        ASSERT_TRUE(cmd) << c.type;
        EXPECT_TRUE(c.is(cmd.get())) << c.type;
    }
    // 203 and 204 lie among the press kinds but are not theirs.
    for (int type : {203, 204})
        EXPECT_FALSE(dynamic_cast<NEWPUNCHCommand*>(create(typeOnly(type)).get())) << type;
}

// Members that reading finds missing read as 0, not as the defaults.
TEST(InstructionFactory, MissingMembersReadAsZero)
{
    auto screw = create(typeOnly(143));
    ASSERT_TRUE(screw);
    EXPECT_EQ(screw->toString(), "SCREW ID = 0 TIGHT ");
    auto vision = create(typeOnly(81));
    ASSERT_TRUE(vision);
    EXPECT_EQ(vision->toString(), "VISION_POSNUM ID = 0 ");
    if (ovk::findCommandMaker(148)) {
        auto gear = create(typeOnly(148));
        ASSERT_TRUE(gear);
        EXPECT_EQ(gear->toJson()["mainAxle"].asInt(), 0);
    }
    if (ovk::findCommandMaker(8)) {
        auto wait = create(typeOnly(8));
        ASSERT_TRUE(wait);
        EXPECT_EQ(wait->toJson()["m_filterTime"].asDouble(), 0.0);
    }
}

} // namespace
