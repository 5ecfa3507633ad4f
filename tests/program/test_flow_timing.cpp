/*
 * Checks the TIMER, WAIT and clock instructions: their program lines, their JSON, and what the
 * factory reads back. TIMER and WAIT keep an optional ParaVarCommand binding in paraTime beside a
 * plain duration. The tests fix which of the two the line prints, and they show that a JSON read
 * without paraTime builds a literal binding from duration. A written and re-read instruction
 * therefore differs only in that member. The WAIT cases start from the one-condition helper and
 * vary the duration, the filter time and the NOW flag, whose rules decide which items reach the
 * line.
 */
#include "robotpos.h"
#include "test_flow_support.h"
#include "timingcommands.h"

#include <gtest/gtest.h>

#include <functional>

using namespace flowtest;

namespace {

TEST(TimingCommands, TimerLinesAndJson)
{
    // From JSON without "paraTime": a literal binding copied from "duration".
    auto fromJson = create(parse(R"({"type":7,"duration":1.5})"));
    ASSERT_TRUE(fromJson);
    // A reference dynamic_cast throws std::bad_cast if the factory built another class, so a wrong
    // class fails the test instead of being dereferenced.
    auto& t = dynamic_cast<TimerCommand&>(*fromJson);
    ASSERT_NE(t.paraTime, nullptr);
    // The literal binding stores the duration in data, names no variable, and its value stays 0.
    EXPECT_EQ(t.paraTime->value, 0);
    EXPECT_EQ(t.paraTime->data, 1.5);
    EXPECT_EQ(t.toString(), "TIMER T = 1.5");
    // A TIMER read from JSON writes desValue as empty text, while the constructed one further down
    // writes "0".
    EXPECT_EQ(compact(t.toJson()),
              R"({"desType":0,"desValue":"","duration":1.50,"logout":false,)"
              R"("paraTime":{"data":1.50,"secondvalue":0,"value":0,"varname":""},)"
              R"("type":7,"userParamInt":0,"userParamString":""})");

    // "desValue" and "desType" are carried; "paraTime" wins over "duration".
    auto bound = create(parse(R"({"type":7,"duration":4,"desType":2,"desValue":"D001",)"
                              R"("paraTime":{"value":2,"varname":"D001"},"logout":true})"));
    ASSERT_TRUE(bound);
    auto& b = dynamic_cast<TimerCommand&>(*bound);
    // desValue and desType are taken as given. The line prints the variable name from paraTime
    // rather than the duration 4, and logout true appends DISABLE.
    EXPECT_EQ(b.desValue, "D001");
    EXPECT_EQ(b.desType, 2);
    EXPECT_EQ(b.toString(), "TIMER T = D001 DISABLE");
    // The JSON of a bound TIMER must read back unchanged, since paraTime is already present and
    // nothing is copied from duration.
    auto again = roundTrip<TimerCommand>(b);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toJson(), b.toJson());

    // A bound variable wins whatever the duration.
    TimerCommand v;
    v.duration = 9;
    v.paraTime = new ParaVarCommand;
    v.paraTime->setParaNameAndValue("D001");
    // The duration 9 never reaches the line once paraTime names a variable.
    EXPECT_EQ(v.toString(), "TIMER T = D001");

    // The continuous-motion queue's TIMER: constructor and duration only.
    TimerCommand queued;
    // The default constructor gives CMD_TIMER and sets no paraTime, so the JSON below has no
    // paraTime member.
    EXPECT_EQ(queued.type, Command::CMD_TIMER);
    queued.duration = 2.5;
    EXPECT_EQ(compact(queued.toJson()),
              R"({"desType":0,"desValue":"0","duration":2.50,"logout":false,)"
              R"("type":7,"userParamInt":0,"userParamString":""})");
    // No binding: the line writes the duration, the literal a JSON read makes.
    EXPECT_EQ(queued.toString(), "TIMER T = 2.5");
    // Re-reading queued adds a paraTime built from 2.5, but the line is still TIMER T = 2.5.
    auto read = roundTrip<TimerCommand>(queued);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toString(), queued.toString());
    EXPECT_TRUE(read->toJson().isMember("paraTime"));

    // A second read replaces (and frees) the binding.
    t.paraFormJson(parse(R"({"type":7,"duration":0.25})"), nullptr);
    // The binding from the first read, built from 1.5, is replaced by one built from 0.25.
    EXPECT_EQ(t.toString(), "TIMER T = 0.25");
}

TEST(TimingCommands, WaitLines)
{
    // Each case edits a WAIT whose condition is the helper's single (I001 == 1) group, then states
    // the full expected line, double spaces included.
    struct Case {
        std::function<void(WaitCommand&)> set;
        const char* line;
    };
    const Case cases[] = {
        {[](WaitCommand&) {}, "WAIT {(I001 == 1)}"},
        {[](WaitCommand& w) {
             // With nowSet true, the items follow T = 5 in the order F = 0.2 and then NOW = 1.
             w.duration = 5;
             w.m_filterTime = 0.2;
             w.nowSet = true;
             w.now = 1;
         },
         "WAIT {(I001 == 1)}  T = 5  F = 0.2 NOW = 1"},
        // A filter time without a NOW item has no form the reader takes: it
        // stays out of the line.
        {[](WaitCommand& w) { w.m_filterTime = 0; }, "WAIT {(I001 == 1)}"},
        {[](WaitCommand& w) { w.m_filterTime = 0; w.nowSet = true; }, "WAIT {(I001 == 1)}  F = 0 NOW = 0"},
        {[](WaitCommand& w) { w.duration = -1; w.m_filterTime = -0.5; }, "WAIT {(I001 == 1)}"},
        {[](WaitCommand& w) { w.nowSet = true; w.logout = true; }, "WAIT {(I001 == 1)} NOW = 0 DISABLE"},
        {[](WaitCommand& w) { w.now = 3; }, "WAIT {(I001 == 1)}"},
        // The binding is carried in JSON, not written in the line.
        {[](WaitCommand& w) {
             w.paraTime = new ParaVarCommand;
             w.paraTime->setParaNameAndValue("D009");
             // WAIT, unlike TIMER, prints its duration 1.25 even though paraTime names D009.
             w.duration = 1.25;
         },
         "WAIT {(I001 == 1)}  T = 1.25"},
        // No condition (possible from JSON): an empty condition text.
        {[](WaitCommand& w) {
             // The helper's condition is deleted here because the pointer is about to be
             // overwritten with null. The line then keeps an empty condition text before the T
             // item.
             delete w.condition;
             w.condition = nullptr;
             w.duration = 5;
         },
         "WAIT   T = 5"},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        WaitCommand w;
        EXPECT_EQ(w.type, Command::CMD_WAIT);
        // condition() allocates a new tree for each case before the edits run, so the case that
        // deletes it frees only its own tree.
        w.condition = condition();
        cases[i].set(w);
        EXPECT_EQ(w.toString(), cases[i].line) << "case " << i;
    }
}

TEST(TimingCommands, WaitJson)
{
    Json::Value in = parse(R"({"type":8,"m_filterTime":0.25,"duration":3})");
    // The condition is added after parsing so its JSON comes from the same helper that gives the
    // expected text.
    in["waitConditionFinal"] = conditionJson();
    auto c = create(in);
    ASSERT_TRUE(c);
    auto& w = dynamic_cast<WaitCommand&>(*c);
    EXPECT_EQ(w.m_filterTime, 0.25);
    // m_filterTime is read, but without a now member nowSet stays false, so F is not printed; the
    // duration 3 also becomes the literal binding.
    EXPECT_FALSE(w.nowSet);
    ASSERT_NE(w.paraTime, nullptr);
    EXPECT_EQ(w.paraTime->data, 3.0);
    EXPECT_EQ(w.toString(), "WAIT {(I001 == 1)}  T = 3");
    EXPECT_EQ(compact(w.toJson()),
              R"({"desType":0,"desValue":"","duration":3.0,"logout":false,"m_filterTime":0.250,)"
              R"("paraTime":{"data":3.0,"secondvalue":0,"value":0,"varname":""},"type":8,)"
              R"("userParamInt":0,"userParamString":"","waitConditionFinal":)"
                  + compact(conditionJson()) + "}");

    // Without "m_filterTime" the filter time reads 0.0 (not -1); without
    // "now" it is not written.
    auto noFilter = create(parse(R"({"type":8})"));
    ASSERT_TRUE(noFilter);
    auto& nf = dynamic_cast<WaitCommand&>(*noFilter);
    EXPECT_EQ(nf.m_filterTime, 0.0);
    EXPECT_EQ(nf.condition, nullptr);
    // With no condition the line is WAIT followed by one space and the empty condition text.
    EXPECT_EQ(nf.toString(), "WAIT ");
    EXPECT_TRUE(nf.toJson().isMember("paraTime"));
    EXPECT_FALSE(nf.toJson().isMember("now"));
    EXPECT_FALSE(nf.toJson().isMember("waitConditionFinal"));

    // "now" present, even 0, sets the flag.
    auto now0 = create(parse(R"({"type":8,"now":0})"));
    ASSERT_TRUE(now0);
    auto& n0 = dynamic_cast<WaitCommand&>(*now0);
    // Presence alone sets nowSet, and the filter time defaulted to 0, so the line carries F = 0
    // and NOW = 0.
    EXPECT_TRUE(n0.nowSet);
    EXPECT_EQ(n0.toString(), "WAIT   F = 0 NOW = 0");
    EXPECT_EQ(n0.toJson()["now"], Json::Value(0));

    // A condition member without "conditionGroup" gives none.
    auto logicOnly = create(parse(R"({"type":8,"waitConditionFinal":{"logic":[1]}})"));
    ASSERT_TRUE(logicOnly);
    // The logic list alone is not enough to build a condition, so the pointer stays null.
    EXPECT_EQ(dynamic_cast<WaitCommand&>(*logicOnly).condition, nullptr);

    // Round trip of a fully set WAIT gives back every field.
    WaitCommand full;
    // The two-condition helper joins (I001 == 1) and (D002 > 0.5) with AND, which the expected
    // line below shows.
    full.condition = condition(true);
    full.duration = 5;
    full.m_filterTime = 0.2;
    full.nowSet = true;
    full.now = 7;
    full.desValue = "x";
    auto back = roundTrip<WaitCommand>(full);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toString(), full.toString());
    EXPECT_EQ(back->toString(), "WAIT {(I001 == 1) AND (D002 > 0.5)}  T = 5  F = 0.2 NOW = 7");
    // Only the literal binding copied from "duration" is new.
    Json::Value expected = full.toJson();
    ParaVarCommand literal;
    literal.data = 5;
    expected["paraTime"] = literal.toJson();
    EXPECT_EQ(compact(back->toJson()), compact(expected));
}

TEST(TimingCommands, Clocks)
{
    struct Case {
        Command::Type type;
        int id;
        const char* var;
        bool off;
        const char* line;
    };
    // CLKSTART appends the variable name, leaving a trailing space when it is empty, while CLKSTOP
    // drops it. A ClkCommand of type CMD_TIMER prints nothing, or only DISABLE when logout is set.
    const Case cases[] = {
        {Command::CMD_CLKSTART, 1, "D001", false, "CLKSTART ID = 1 D001"},
        {Command::CMD_CLKSTART, 1, "", false, "CLKSTART ID = 1 "},
        {Command::CMD_CLKSTOP, 1, "D001", false, "CLKSTOP ID = 1"},
        {Command::CMD_CLKRESET, 12, "", true, "CLKRESET ID = 12 DISABLE"},
        {Command::CMD_TIMER, 1, "D001", false, ""},
        {Command::CMD_TIMER, 1, "D001", true, " DISABLE"},
    };
    for (const Case& c : cases) {
        ClkCommand k(c.type);
        k.ID = c.id;
        k.m_varname = c.var;
        k.logout = c.off;
        EXPECT_EQ(k.toString(), c.line);
    }

    ClkCommand start(Command::CMD_CLKSTART);
    start.m_varname = "D001";
    start.m_vartype = 2;
    // The constructed clock's ID defaults to 1, which the JSON writes.
    EXPECT_EQ(compact(start.toJson()), R"({"ID":1,"logout":false,"m_varname":"D001","m_vartype":2,)"
                                       R"("type":128,"userParamInt":0,"userParamString":""})");
    auto back = roundTrip<ClkCommand>(start);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), start.toJson());

    // Missing "ID" reads as 0, not the default 1.
    auto noId = create(parse(R"({"type":128,"m_varname":"D002"})"));
    ASSERT_TRUE(noId);
    // Without an ID member the reader gives 0, so the line shows ID = 0 followed by D002.
    EXPECT_EQ(noId->toString(), "CLKSTART ID = 0 D002");
}

TEST(TimingCommands, WrongJsonTypesDoNotThrow)
{
    // These inputs use wrong member kinds for TIMER, WAIT and type 129: a string duration, an
    // array binding, and a conditionGroup that is a number.
    const char* inputs[] = {
        R"({"type":7,"duration":"x","paraTime":[1],"desValue":{}})",
        R"({"type":8,"now":"x","m_filterTime":[],"waitConditionFinal":{"conditionGroup":5}})",
        R"({"type":129,"ID":"one","m_varname":7})",
    };
    for (const char* text : inputs) {
        std::unique_ptr<Command> c;
        EXPECT_NO_THROW(create(parse(text))) << text;
        // The class's own reader is run without the factory's checks, so paraFormJson itself must
        // cope with every wrong member kind listed above.
        EXPECT_NO_THROW(c = readDirect(parse(text))) << text;
        ASSERT_TRUE(c) << text;
        EXPECT_NO_THROW(c->toString());
        EXPECT_NO_THROW(c->toJson());
    }
}

} // namespace
