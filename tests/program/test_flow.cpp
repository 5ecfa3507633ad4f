/*
 * Tests the flow-control instructions IF/ELSEIF/ELSE/ENDIF, WHILE/ENDWHILE, UNTIL/ENDUNTIL and
 * JUMP/LABEL: the text line each kind writes, the JSON members, and the trip through JSON and the
 * factory. The conditions come from the flowtest helpers: condition() gives "(I001 == 1)", and
 * condition(true) adds "AND (D002 > 0.5)". Other tests pin down where IF and JUMP read an empty or
 * partial condition differently, show that JSON members of the wrong type do not throw, and show
 * how a label is cut down to its name.
 */
#include "flowcommands.h"
#include "test_flow_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace flowtest;

namespace {

// The base members every instruction writes, in sorted key order, with %d for the kind; formatted
// into a 128-byte buffer that the longest result fits easily.
const char kBase[] = R"("logout":false,"type":%d,"userParamInt":0,"userParamString":"")";

TEST(FlowCommands, Lines)
{
    // Each case holds a maker rather than an object, so every case builds a fresh instruction that
    // the loop frees through unique_ptr.
    struct Case {
        std::function<Command*()> make;
        const char* line;
    };
    // cond chooses whether a condition is attached at all; IF without one writes an empty line, or
    // only the marker when disabled.
    auto ifc = [](Command::Type t, bool cond, bool off = false) {
        return [=]() -> Command* {
            auto* c = new IFCommand(t);
            if (cond)
                c->condition = condition();
            c->logout = off;
            return c;
        };
    };
    // A null label keeps the constructor's label, which the cases show as "tip".
    auto jump = [](Command::Type t, const char* label, bool flag, bool cond) {
        return [=]() -> Command* {
            auto* c = new JUMPCommand(t);
            if (label)
                c->label = label;
            c->jumpConditionFlag = flag;
            if (cond)
                c->condition = condition();
            return c;
        };
    };
    // An instruction whose kind is not one of its class's own writes "" for IF and WHILE and "///"
    // for JUMP. A guarded JUMP puts two spaces before WHEN, and a newline inside a label is
    // written as a space.
    const Case cases[] = {
        {ifc(Command::CMD_IF, true), "IF {(I001 == 1)}"},
        {ifc(Command::CMD_IF, false), ""},
        {ifc(Command::CMD_IF, false, true), " DISABLE"},
        {ifc(Command::CMD_ELSE, true), "ELSE"},
        {ifc(Command::CMD_ELSEIF, true, true), "ELSEIF {(I001 == 1)} DISABLE"},
        {ifc(Command::CMD_ELSEIF, false), ""},
        {ifc(Command::CMD_ENDIF, true), "ENDIF"},
        {ifc(Command::CMD_WHILE, true), ""},          // not one of IF's kinds
        {[] {
             auto* c = new IFCommand(Command::CMD_IF);
             c->condition = condition(true);
             return c;
         },
         "IF {(I001 == 1) AND (D002 > 0.5)}"},
        {[] {
             auto* c = new WHILECommand(Command::CMD_WHILE);
             c->condition = condition();
             c->logout = true;
             return c;
         },
         "WHILE {(I001 == 1)} DISABLE"},
        {[] { return new WHILECommand(Command::CMD_WHILE); }, ""},
        {[] { return new WHILECommand(Command::CMD_ENDWHILE); }, "ENDWHILE"},
        {[] { return new WHILECommand(Command::CMD_IF); }, ""},
        {[] {
             auto* c = new UNTILCommand(Command::CMD_UNTIL);
             c->condition = condition();
             return c;
         },
         "UNTIL {(I001 == 1)}"},
        {[] { return new UNTILCommand(Command::CMD_UNTIL); }, ""},
        {[] {
             auto* c = new UNTILCommand(Command::CMD_ENDUNTIL);
             c->condition = condition();
             return c;
         },
         "ENDUNTIL"},
        {jump(Command::CMD_JUMP, nullptr, false, false), "JUMP tip"},
        {jump(Command::CMD_LABEL, nullptr, true, true), "LABEL tip"},
        {jump(Command::CMD_IF, nullptr, false, false), "///"},
        {jump(Command::CMD_LABEL, "[$L1$]", false, false), "LABEL [$L1$]"},
        {jump(Command::CMD_JUMP, "[$L1$]", true, true), "JUMP [$L1$]  WHEN {(I001 == 1)}"},
        {jump(Command::CMD_JUMP, "[$L1$]", false, true), "JUMP [$L1$]"},
        // Guarded but without a condition: the guarded form, empty condition.
        {jump(Command::CMD_JUMP, "[$L1$]", true, false), "JUMP [$L1$]  WHEN "},
        {jump(Command::CMD_JUMP, "", false, false), "JUMP "},
        {jump(Command::CMD_JUMP, "*L1\nMOVJ", false, false), "JUMP *L1 MOVJ"},
    };
    // The index is streamed with a failure because the cases carry no name.
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::unique_ptr<Command> c(cases[i].make());
        EXPECT_EQ(c->toString(), cases[i].line) << "case " << i;
    }
}

TEST(FlowCommands, JsonMembers)
{
    // The compact text of the one-clause condition, spliced into the expected JSON strings below.
    const std::string cond = compact(conditionJson());
    char base[128];

    IFCommand bare(Command::CMD_ENDIF);
    // Worked kinds: ENDIF writes type 12, IF writes 9 and JUMP writes 53.
    std::snprintf(base, sizeof base, kBase, 12);
    EXPECT_EQ(compact(bare.toJson()), std::string("{") + base + "}");

    IFCommand withCond(Command::CMD_IF);
    withCond.condition = condition();
    std::snprintf(base, sizeof base, kBase, 9);
    // "ifconditionArrayFINAL" sorts before "logout", so the condition comes first in the text.
    EXPECT_EQ(compact(withCond.toJson()), "{\"ifconditionArrayFINAL\":" + cond + "," + base + "}");

    WHILECommand w(Command::CMD_WHILE);
    w.condition = condition();
    EXPECT_TRUE(w.toJson().isMember("whileconditionArrayFINAL"));
    UNTILCommand u(Command::CMD_UNTIL);
    u.condition = condition();
    EXPECT_TRUE(u.toJson().isMember("untilconditionArrayFINAL"));

    JUMPCommand j(Command::CMD_JUMP);
    std::snprintf(base, sizeof base, kBase, 53);
    EXPECT_EQ(compact(j.toJson()), std::string("{\"jumpConditionFlag\":false,\"label\":\"tip\",") + base + "}");
    j.label = "[$L1$]";
    j.condition = condition();   // carried even while the flag is off
    EXPECT_EQ(compact(j.toJson()), "{\"jumpCondition\":" + cond
                                       + ",\"jumpConditionFlag\":false,\"label\":\"[$L1$]\"," + base + "}");
}

TEST(FlowCommands, JsonRoundTripThroughFactory)
{
    {
        IFCommand c(Command::CMD_ELSEIF);
        c.condition = condition(true);
        c.logout = true;
        c.userParamInt = 4;
        // userParamInt 4 is set so that the base members are also compared after the trip.
        auto back = roundTrip<IFCommand>(c);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type, Command::CMD_ELSEIF);
        EXPECT_EQ(back->toString(), "ELSEIF {(I001 == 1) AND (D002 > 0.5)} DISABLE");
        EXPECT_EQ(back->toJson(), c.toJson());
    }
    {
        UNTILCommand c(Command::CMD_UNTIL);
        c.condition = condition();
        auto back = roundTrip<UNTILCommand>(c);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toString(), "UNTIL {(I001 == 1)}");
    }
    {
        WHILECommand c(Command::CMD_ENDWHILE);
        auto back = roundTrip<WHILECommand>(c);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->condition, nullptr);
        EXPECT_EQ(back->toString(), "ENDWHILE");
    }
    {
        JUMPCommand c(Command::CMD_JUMP);
        c.label = "*L1";
        c.jumpConditionFlag = true;
        c.condition = condition();
        auto back = roundTrip<JUMPCommand>(c);
        ASSERT_TRUE(back);
        // The label in the form the reader keeps it in.
        EXPECT_EQ(back->toString(), "JUMP [$L1$]  WHEN {(I001 == 1)}");
        // The reader stores "*L1" as "[$L1$]", so the JSON after the trip differs from the
        // original only in the label.
        Json::Value expected = c.toJson();
        expected["label"] = "[$L1$]";
        EXPECT_EQ(back->toJson(), expected);
    }
}

TEST(FlowCommands, ConditionAsymmetries)
{
    // An empty condition is written as null: IF reads back none, JUMP an
    // empty one.
    IFCommand emptyIf(Command::CMD_IF);
    // An empty condition writes "IF " as its line but null as its JSON, so after the trip the IF
    // has no condition and writes "".
    emptyIf.condition = new CommandConditionFINAL;
    EXPECT_EQ(emptyIf.toString(), "IF ");
    EXPECT_TRUE(emptyIf.toJson()["ifconditionArrayFINAL"].isNull());
    auto ifBack = roundTrip<IFCommand>(emptyIf);
    ASSERT_TRUE(ifBack);
    EXPECT_EQ(ifBack->condition, nullptr);
    EXPECT_EQ(ifBack->toString(), "");

    JUMPCommand emptyJump(Command::CMD_JUMP);
    emptyJump.jumpConditionFlag = true;
    // The same null comes back to JUMP as an empty condition, and the guarded line keeps its empty
    // WHEN.
    emptyJump.condition = new CommandConditionFINAL;
    auto jumpBack = roundTrip<JUMPCommand>(emptyJump);
    ASSERT_TRUE(jumpBack);
    ASSERT_NE(jumpBack->condition, nullptr);
    EXPECT_TRUE(jumpBack->condition->groups.empty());
    EXPECT_EQ(jumpBack->toString(), "JUMP tip  WHEN ");

    // A member without "conditionGroup": IF gets none, JUMP gets one without
    // groups.
    auto ifLogic = create(parse(R"({"type":9,"ifconditionArrayFINAL":{"logic":[0]}})"));
    ASSERT_TRUE(ifLogic);
    EXPECT_EQ(static_cast<IFCommand&>(*ifLogic).condition, nullptr);
    auto jumpLogic = create(parse(R"({"type":53,"jumpCondition":{"logic":[0]}})"));
    ASSERT_TRUE(jumpLogic);
    const CommandConditionFINAL* jc = static_cast<JUMPCommand&>(*jumpLogic).condition;
    ASSERT_NE(jc, nullptr);
    EXPECT_TRUE(jc->groups.empty());
    EXPECT_EQ(jc->logics.size(), 1u);

    // The flag travels alone: set, no condition, still written safely, and
    // what it writes reads back the same.
    auto flagOnly = create(parse(R"({"type":53,"label":"[$L1$]","jumpConditionFlag":true})"));
    ASSERT_TRUE(flagOnly);
    auto& fj = static_cast<JUMPCommand&>(*flagOnly);
    EXPECT_TRUE(fj.jumpConditionFlag);
    EXPECT_EQ(fj.condition, nullptr);
    EXPECT_EQ(fj.toString(), "JUMP [$L1$]  WHEN ");
    EXPECT_FALSE(fj.toJson().isMember("jumpCondition"));
    auto again = roundTrip<JUMPCommand>(fj);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toString(), fj.toString());

    // Missing members read as empty: a JUMP without "label" writes "JUMP ".
    auto noLabel = create(parse(R"({"type":53})"));
    ASSERT_TRUE(noLabel);
    EXPECT_EQ(noLabel->toString(), "JUMP ");

    // An IF read from JSON without its member keeps the condition it had.
    IFCommand keep(Command::CMD_IF);
    keep.condition = condition();
    // The WHILE member name does not count for an IF, so the condition it already had stays.
    keep.paraFormJson(parse(R"({"type":9,"whileconditionArrayFINAL":{"conditionGroup":[]}})"), nullptr);
    EXPECT_EQ(keep.toString(), "IF {(I001 == 1)}");
    // ... and a qualifying member replaces (and frees) it.
    Json::Value two = parse("{}");
    two["ifconditionArrayFINAL"] = conditionJson(true);
    // A member under the IF name replaces the old condition.
    keep.paraFormJson(two, nullptr);
    EXPECT_EQ(keep.toString(), "IF {(I001 == 1) AND (D002 > 0.5)}");
}

TEST(FlowCommands, WrongJsonTypesDoNotThrow)
{
    // Members of wrong types: an array label, a string flag, a string condition, a non-number
    // logout, and a condition that is a string or an array.
    const char* inputs[] = {
        R"({"type":53,"label":[1],"jumpConditionFlag":"yes","jumpCondition":"x"})",
        R"({"type":9,"ifconditionArrayFINAL":{"conditionGroup":"x"},"logout":3})",
        R"({"type":13,"whileconditionArrayFINAL":[1,2]})",
    };
    for (const char* text : inputs) {
        std::unique_ptr<Command> c;
        EXPECT_NO_THROW(create(parse(text))) << text;
        EXPECT_NO_THROW(c = readDirect(parse(text))) << text;
        ASSERT_TRUE(c) << text;
        EXPECT_NO_THROW(c->toString());
        EXPECT_NO_THROW(c->toJson());
    }
    // A label that is not a string reads as "", and the flag "yes" reads as false.
    auto j = readDirect(parse(inputs[0]));
    EXPECT_EQ(static_cast<JUMPCommand&>(*j).label, "");
    EXPECT_FALSE(static_cast<JUMPCommand&>(*j).jumpConditionFlag);
}

TEST(FlowCommands, LabelName)
{
    const struct {
        const char* label;
        const char* name;
    } cases[] = {
        {"[$L1$]", "L1"}, {"*L1", "L1"}, {"tip", "ip"}, {"[$$]", "$$]"}, {"*", ""},
        {"", ""},         {"ab", "b"},   {"[$$$]", "$"}, {"[$ABC", "$ABC"}, {"*LABEL1", "LABEL1"},
    };
    for (const auto& c : cases) {
        JUMPCommand j(Command::CMD_LABEL);
        j.label = c.label;
        EXPECT_EQ(j.getLabelName(), c.name) << c.label;
    }
}

} // namespace
