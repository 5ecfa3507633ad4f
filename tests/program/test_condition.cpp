/*
 * Exercises the three layers of a program condition: CommandCondition renders one comparison,
 * CommandConditionMid holds comparisons with connectives between them, and CommandConditionFINAL
 * holds groups with connectives between the groups. The text form puts each comparison in
 * parentheses and each group in braces. The JSON stores comparisons under "conditionGroup", the
 * connectives of each group under "logicGroup" and the connectives between groups under "logic".
 * The tests hand raw new pointers to these containers and delete only the outer object.
 * ovk::readConditionMember and writeConditionMember move an optional condition in and out of a
 * named member of an instruction's JSON.
 */
#include "condition.h"
#include "jsonwriter.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>

namespace {

Json::Value parse(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// Returns a comparison with the given key, logic code and target value; it is then pushed into a
// group.
CommandCondition* comparison(const char* key, int logic, const char* value)
{
    CommandCondition* c = new CommandCondition;
    c->key = key;
    c->logicType = logic;
    c->desValue = value;
    return c;
}

TEST(CommandCondition, Texts)
{
    struct Case {
        int paramType;
        int logicType;
        int soueceType;
        const char* text;
    };
    // paramType 0 with soueceType 0 prints key against desValue, which default to I001 and "0",
    // while 1 with 1 prints paramName against soueceName. Logic codes here: 0 gives <>, 1 gives
    // ==, 5 gives >= and 6 gives !=. paramType 2, soueceType -1 and logic codes 7 or -1 produce no
    // text.
    const Case cases[] = {
        {0, 1, 0, "(I001 == 0)"}, {0, 0, 0, "(I001 <> 0)"}, {0, 6, 0, "(I001 != 0)"},
        {0, 5, 0, "(I001 >= 0)"}, {1, 1, 1, "(D003 == D004)"}, {2, 1, 0, ""},
        {0, 1, -1, ""},           {0, 7, 0, ""},           {0, -1, 0, ""},
    };
    for (const Case& c : cases) {
        CommandCondition cond;
        cond.paramType = c.paramType;
        cond.paramName = "D003";
        cond.logicType = c.logicType;
        cond.soueceType = c.soueceType;
        cond.soueceName = "D004";
        EXPECT_EQ(cond.toString(), c.text) << c.paramType << c.logicType << c.soueceType;
    }
}

TEST(CommandCondition, JsonBothWaysAndZeroDefaults)
{
    CommandCondition c;
    EXPECT_EQ(ovk::compactJson(c.toJson()),
              "{\"desType\":0,\"desValue\":\"0\",\"inNumLeft\":0,\"inNumRight\":0,\"key\":\"I001\",\"keyType\":1,"
              "\"logicType\":1,\"paramName\":\"\",\"paramType\":0,\"soueceName\":\"\",\"soueceType\":0}\n");
    // A read of {} leaves zeros and empty strings, not the constructor defaults shown above.
    CommandCondition empty;
    empty.paraFormJson(parse("{}"));
    EXPECT_EQ(empty.keyType, 0);
    EXPECT_EQ(empty.key, "");
    EXPECT_EQ(empty.logicType, 0);
    EXPECT_EQ(empty.desValue, "");
    CommandCondition odd;
    EXPECT_NO_THROW(odd.paraFormJson(parse(R"({"key":[1],"logicType":"2"})")));
    EXPECT_EQ(odd.key, "");
    EXPECT_EQ(odd.logicType, 0);
}

CommandConditionFINAL* twoGroups()
{
    // Builds {(I001 == 1) AND (D002 > 0.5)} OR {(B001 == 1)}: connective 0 is AND, 1 is OR, and
    // logic codes 3 and 2 print as > and <.
    auto* f = new CommandConditionFINAL;
    auto* g1 = new CommandConditionMid;
    g1->conditions.push_back(comparison("I001", 1, "1"));
    g1->logics.push_back(new LogicSymbolClass(0));
    g1->conditions.push_back(comparison("D002", 3, "0.5"));
    auto* g2 = new CommandConditionMid;
    g2->conditions.push_back(comparison("B001", 1, "1"));
    f->groups = {g1, g2};
    f->logics.push_back(new LogicSymbolClass(1));
    return f;
}

TEST(CommandConditionFINAL, TextOfGroupsAndConnectives)
{
    CommandConditionFINAL empty;
    EXPECT_EQ(empty.toString(), "");
    // With no groups the JSON is null rather than an empty object.
    EXPECT_TRUE(empty.toJson().isNull());

    std::unique_ptr<CommandConditionFINAL> f(twoGroups());
    EXPECT_EQ(f->toString(), "{(I001 == 1) AND (D002 > 0.5)} OR {(B001 == 1)}");

    CommandConditionFINAL g;
    auto* mid = new CommandConditionMid;
    for (int i = 0; i < 3; ++i)
        mid->conditions.push_back(comparison("I001", 1, "0"));
    // Three comparisons get four connectives. Each comparison is followed by its own connective,
    // so the third one, AND, trails, and code 9 prints nothing. With no connective between the
    // groups, they are written back to back as }{.
    mid->logics = {new LogicSymbolClass(1), new LogicSymbolClass(2), new LogicSymbolClass(0),
                   new LogicSymbolClass(9)};
    g.groups.push_back(mid);
    g.groups.push_back(new CommandConditionMid);
    EXPECT_EQ(g.toString(), "{(I001 == 0) OR (I001 == 0) NOT (I001 == 0) AND }{}");
}

TEST(CommandConditionFINAL, JsonRoundTrip)
{
    std::unique_ptr<CommandConditionFINAL> f(twoGroups());
    const Json::Value json = f->toJson();
    // Only connectives are stored per group; the comparisons sit in the two entries of
    // conditionGroup.
    EXPECT_EQ(json["logic"], parse("[1]"));
    EXPECT_EQ(json["logicGroup"], parse("[[0]]"));
    EXPECT_EQ(json["conditionGroup"].size(), 2u);

    CommandConditionFINAL back;
    back.paraFormJson(json);
    EXPECT_EQ(back.toString(), f->toString());
    EXPECT_EQ(ovk::compactJson(back.toJson()), ovk::compactJson(json));

    // A group without comparisons in the middle comes back empty; one at the
    // end is lost together with its connectives.
    CommandConditionFINAL holes;
    holes.groups.push_back(new CommandConditionMid);
    holes.groups.back()->logics.push_back(new LogicSymbolClass(1));
    holes.groups.push_back(new CommandConditionMid);
    holes.groups.back()->conditions.push_back(comparison("I002", 2, "3"));
    holes.groups.push_back(new CommandConditionMid);
    holes.groups.back()->logics.push_back(new LogicSymbolClass(2));
    CommandConditionFINAL holesBack;
    holesBack.paraFormJson(holes.toJson());
    // The first group, which has a connective but no comparisons, reads back empty and keeps that
    // connective; the last group, holding only a connective, is dropped, so two groups remain.
    ASSERT_EQ(holesBack.groups.size(), 2u);
    EXPECT_EQ(holesBack.toString(), "{}{(I002 < 3)}");
    EXPECT_EQ(holesBack.groups[0]->logics.size(), 1u);
}

TEST(CommandConditionFINAL, WrongShapesReadAsEmpty)
{
    // Members of the wrong container type, arrays with wrongly typed elements, and values that are
    // not objects must all read without throwing and still print.
    const char* inputs[] = {R"({"conditionGroup":"x","logicGroup":5,"logic":{"a":1}})",
                            R"({"conditionGroup":[{"a":1},[7,"s"]],"logicGroup":[["a"],[1],[2]],"logic":[null]})",
                            "[1]", "\"s\"", "null"};
    for (const char* text : inputs) {
        CommandConditionFINAL f;
        EXPECT_NO_THROW(f.paraFormJson(parse(text))) << text;
        EXPECT_NO_THROW(f.toString());
    }
    CommandConditionFINAL f;
    f.paraFormJson(parse(inputs[1]));
    // The group count follows the two entries of conditionGroup, not the three of logicGroup. The
    // object entry gives a group with no comparisons, both elements of [7,"s"] still yield
    // comparisons, and the string "a" reads as connective 0.
    ASSERT_EQ(f.groups.size(), 2u);
    EXPECT_EQ(f.groups[0]->conditions.size(), 0u);
    EXPECT_EQ(f.groups[1]->conditions.size(), 2u);
    EXPECT_EQ(f.groups[0]->logics[0]->symbol, 0);
    EXPECT_EQ(f.logics.size(), 1u);
}

TEST(ConditionMember, ReadRulesAndReplacement)
{
    const Json::Value logicOnly = parse(R"({"c":{"logic":[0]}})");
    CommandConditionFINAL* cond = nullptr;
    // With the flag set, a member without "conditionGroup" leaves the pointer null; without the
    // flag, any present member produces a condition.
    ovk::readConditionMember(logicOnly, "c", true, cond);   // IF-style: needs "conditionGroup"
    EXPECT_EQ(cond, nullptr);
    ovk::readConditionMember(logicOnly, "c", false, cond);  // JUMP-style: presence suffices
    ASSERT_NE(cond, nullptr);
    EXPECT_TRUE(cond->groups.empty());
    EXPECT_EQ(cond->logics.size(), 1u);

    // Replaced conditions are freed (ASan), absent members leave it alone.
    std::unique_ptr<CommandConditionFINAL> two(twoGroups());
    Json::Value withGroups(Json::objectValue);
    ovk::writeConditionMember(withGroups, "c", two.get());
    // The logic-only condition from above is replaced by one read from the JSON of two.
    ovk::readConditionMember(withGroups, "c", true, cond);
    EXPECT_EQ(cond->toString(), two->toString());
    ovk::readConditionMember(parse("{}"), "c", false, cond);
    EXPECT_EQ(cond->toString(), two->toString());
    // A member that is present but null still replaces the condition, here with an empty one.
    ovk::readConditionMember(parse(R"({"c":null})"), "c", false, cond);
    EXPECT_EQ(cond->toString(), "");
    delete cond;

    Json::Value none(Json::objectValue);
    // A null condition writes no member at all.
    ovk::writeConditionMember(none, "c", nullptr);
    EXPECT_FALSE(none.isMember("c"));
}

} // namespace
