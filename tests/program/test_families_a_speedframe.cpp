/*
 * Checks the speed and frame instruction classes by the job-file line each one writes, the exact
 * JSON members it emits, how JSON is read back into it, and whether the factory rebuilds it
 * unchanged. The line cases hold factories rather than objects, so every row allocates a fresh
 * command, applies its own setter and hands ownership to a unique_ptr in the loop. The JSON tests
 * go through the shared flowtest helpers: parse, compact, create, readDirect and
 * expectFactoryKeepsEach. Missing, short or wrongly typed JSON members are expected to fall back
 * to zero values rather than throw.
 */
#include "speedframecommands.h"
#include "test_flow_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

using namespace flowtest;

namespace {

// One table row: a factory that returns a new heap command the caller must delete, and the exact
// line that command's toString should give.
struct LineCase {
    std::function<Command*()> make;
    const char* line;
};

// Captures the type and the optional setter by value, so the lambda can be stored in the table and
// called later. Each call allocates a new C built with t. A null setter leaves the constructor's
// defaults in place.
template <class C>
std::function<Command*()> build(Command::Type t, std::function<void(C&)> set = nullptr)
{
    return [=]() -> Command* {
        C* c = new C(t);
        if (set)
            set(*c);
        return c;
    };
}

// A separate helper because SysSettingCommand is built without a type argument, so build<C> cannot
// construct it.
std::function<Command*()> speed(std::function<void(SysSettingCommand&)> set = nullptr)
{
    return [=]() -> Command* {
        auto* c = new SysSettingCommand();
        if (set)
            set(*c);
        return c;
    };
}

TEST(SpeedFrameCommands, Lines)
{
    using T = Command;
    // Rows cover each class's defaults, each variable form, and the " DISABLE" suffix added by
    // logout. They also pin what a class writes when built with a type it does not handle:
    // COORDCommand with CMD_SPEED gives only the suffix, while UserCommand and ToolCommand give
    // "#UNKNOWN COMMAND!!". TOFFSETOFF ignores coord and calData, and SWITCHPAYLOAD with posIDType
    // 2 writes nothing.
    const LineCase cases[] = {
        {speed(), "SPEED = 0 %"},
        {speed([](SysSettingCommand& c) { c.D_speed = 37.5; c.sUnit = 1; }), "SPEED = 37.5 %"},
        {speed([](SysSettingCommand& c) { c.speedType = 1; c.S_speed = "D003"; c.sUnit = 1; }), "SPEED = D003"},
        {speed([](SysSettingCommand& c) { c.speedType = -4; c.S_speed = "GD001"; c.logout = true; }),
         "SPEED = GD001 DISABLE"},
        // A name with a line break cannot split the job file's line.
        {speed([](SysSettingCommand& c) { c.speedType = 1; c.S_speed = "D1\nEND"; }), "SPEED = D1 END"},

        {build<COORDCommand>(T::CMD_SWITCHTOOL), "SWITCHTOOL (0)"},
        {build<COORDCommand>(T::CMD_SWITCHTOOL, [](COORDCommand& c) { c.varType = 1; c.coordType = 1; }),
         "SWITCHTOOL (I001)"},
        {build<COORDCommand>(T::CMD_SWITCHUSER, [](COORDCommand& c) { c.coordNum = 3; c.coordType = 1; }),
         "SWITCHUSER (3)"},
        {build<COORDCommand>(T::CMD_SWITCHUSER, [](COORDCommand& c) { c.varType = 2; c.valueName = "GI002"; }),
         "SWITCHUSER (GI002)"},
        {build<COORDCommand>(T::CMD_USERCOORD_TRANS), "USERCOORD_TRANS (1) (1) (1)"},
        {build<COORDCommand>(T::CMD_USERCOORD_TRANS, [](COORDCommand& c) { c.CoordA = 2; c.CoordB = -3; c.CoordC = 14; c.logout = true; }),
         "USERCOORD_TRANS (2) (-3) (14) DISABLE"},
        {build<COORDCommand>(T::CMD_SPEED, [](COORDCommand& c) { c.logout = true; }), " DISABLE"},

        {build<UserCommand>(T::CMD_USERFRAME_SET), "USERFRAME_SET ID = 1  "},
        {build<UserCommand>(T::CMD_USERFRAME_SET, [](UserCommand& c) { c.varType = 1; }), "USERFRAME_SET ID = 1   "},
        {build<UserCommand>(T::CMD_USERFRAME_SET, [](UserCommand& c) { c.ID = 4; c.coord = "UX"; c.m_newValue = "12.5"; c.m_varName = "D001"; }),
         "USERFRAME_SET ID = 4 UX 12.5"},
        {build<ToolCommand>(T::CMD_TOOLFRAME_SET, [](ToolCommand& c) { c.ID = 2; c.coord = "TZ"; c.varType = 1; c.m_varName = "D007"; c.logout = true; }),
         "TOOLFRAME_SET ID = 2 TZ D007 DISABLE"},
        {build<UserCommand>(T::CMD_TOOLFRAME_SET), "#UNKNOWN COMMAND!!"},
        {build<ToolCommand>(T::CMD_USERFRAME_SET, [](ToolCommand& c) { c.logout = true; }), "#UNKNOWN COMMAND!! DISABLE"},

        {build<TOFFSETCommand>(T::CMD_TOFFSETON), "TOFFSETON RF 0 0 0 0 0 0 0"},
        {build<TOFFSETCommand>(T::CMD_TOFFSETON, [](TOFFSETCommand& c) { c.coord = "TF"; c.calData[0] = "1.5"; c.calData[6] = "D002"; }),
         "TOFFSETON TF 1.5 0 0 0 0 0 D002"},
        {build<TOFFSETCommand>(T::CMD_TOFFSETOFF, [](TOFFSETCommand& c) { c.coord = "TF"; c.calData[0] = "9"; }), "TOFFSETOFF"},
        {build<TOFFSETCommand>(T::CMD_MRESET), ""},

        {build<SWITCHSYNCCommand>(T::CMD_SWITCHSYNC), "SWITCHSYNC 0"},
        {build<SWITCHSYNCCommand>(T::CMD_SWITCHSYNC, [](SWITCHSYNCCommand& c) { c.syncgroup = 3; c.logout = true; }),
         "SWITCHSYNC 3 DISABLE"},

        {build<SWICHPAYLOADCommand>(T::CMD_SWITCHPAYLOAD), "SWITCHPAYLOAD 0"},
        {build<SWICHPAYLOADCommand>(T::CMD_SWITCHPAYLOAD, [](SWICHPAYLOADCommand& c) { c.posIDType = 1; }), "SWITCHPAYLOAD  "},
        {build<SWICHPAYLOADCommand>(T::CMD_SWITCHPAYLOAD, [](SWICHPAYLOADCommand& c) { c.posIDType = 1; c.stringVar = "I003"; c.intVar = 7; }),
         "SWITCHPAYLOAD I003"},
        {build<SWICHPAYLOADCommand>(T::CMD_SWITCHPAYLOAD, [](SWICHPAYLOADCommand& c) { c.posIDType = 2; }), ""},
        {build<SWICHPAYLOADCommand>(T::CMD_SWITCHPAYLOAD, [](SWICHPAYLOADCommand& c) { c.posIDType = 5; c.logout = true; }), " DISABLE"},
    };
    // The sizeof ratio is the row count. The streamed index names the failing row, since the rows
    // carry no other label.
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // Taking ownership here frees the command even when the EXPECT below fails.
        std::unique_ptr<Command> c(cases[i].make());
        EXPECT_EQ(c->toString(), cases[i].line) << "case " << i;
    }
}

TEST(SpeedFrameCommands, JsonMembers)
{
    // The exact member set of each class (names, types, number formats).
    SysSettingCommand speedCmd;
    // 37.5 is expected to appear as 37.50, so the double is written with two decimals.
    speedCmd.D_speed = 37.5;
    // Besides D_speed, every member shows its constructor default, for example sUnit 2 and
    // speedType 0.
    EXPECT_EQ(compact(speedCmd.toJson()), R"({"D_speed":37.50,"S_speed":"","logout":false,"sUnit":2,)"
                                          R"("speedType":0,"type":30,"userParamInt":0,"userParamString":""})");
    COORDCommand coord(Command::CMD_SWITCHUSER);
    // The defaults pinned here are CoordA, CoordB and CoordC at 1 and valueName "I001"; a JSON
    // read without these members replaces them.
    EXPECT_EQ(compact(coord.toJson()), R"({"CoordA":1,"CoordB":1,"CoordC":1,"coordNum":0,"coordType":0,"logout":false,)"
                                       R"("type":50,"userParamInt":0,"userParamString":"","valueName":"I001","varType":0})");
    ToolCommand tool(Command::CMD_TOOLFRAME_SET);
    // m_varName defaults to a single space, not an empty string.
    EXPECT_EQ(compact(tool.toJson()), R"({"ID":1,"coord":"","logout":false,"m_newValue":"","m_varName":" ",)"
                                      R"("type":98,"userParamInt":0,"userParamString":"","varType":0})");
    TOFFSETCommand toffset(Command::CMD_TOFFSETON);
    // One non-zero slot shows the array is written in index order, at index 2 here.
    toffset.datatype[2] = 2;
    EXPECT_EQ(compact(toffset.toJson()),
              R"({"calData":["0","0","0","0","0","0","0"],"coord":"RF","datatype":[0,0,2,0,0,0,0],)"
              R"("logout":false,"type":141,"userParamInt":0,"userParamString":""})");
    SWITCHSYNCCommand sync;
    EXPECT_EQ(compact(sync.toJson()),
              R"({"logout":false,"syncgroup":0,"type":51,"userParamInt":0,"userParamString":""})");
    SWICHPAYLOADCommand payload(Command::CMD_SWITCHPAYLOAD);
    EXPECT_EQ(compact(payload.toJson()), R"({"intVar":0,"logout":false,"posIDType":0,"stringVar":" ",)"
                                         R"("type":216,"userParamInt":0,"userParamString":""})");
}

TEST(SpeedFrameCommands, JsonReading)
{
    // "speedType" is read as a real and truncated; missing "S_speed" is empty.
    auto s = create(parse(R"({"type":30,"speedType":1.7,"D_speed":10})"));
    // ASSERT stops the test on a null result, so the dereference on the next line is never
    // reached.
    ASSERT_TRUE(s);
    // A reference dynamic_cast throws std::bad_cast if the factory built another class, and gtest
    // reports that as a failure.
    auto& sp = dynamic_cast<SysSettingCommand&>(*s);
    EXPECT_EQ(sp.speedType, 1);
    // An absent "sUnit" reads as 0, not the constructor's 2.
    EXPECT_EQ(sp.sUnit, 0);
    // speedType 1 takes the text form, and "S_speed" is absent, so nothing follows "SPEED = ".
    EXPECT_EQ(sp.toString(), "SPEED = ");
    // A form code outside its table (it would write no form) is refused.
    EXPECT_FALSE(create(parse(R"({"type":30,"speedType":2.7,"D_speed":10})")));
    EXPECT_FALSE(create(parse(R"({"type":30,"speedType":-1.5})")));

    // Missing members replace the defaults ("I001", "RF", "0", " ").
    auto c = create(parse(R"({"type":49,"varType":1})"));
    ASSERT_TRUE(c);
    // varType 1 selects the name form, and the missing "valueName" makes the name empty, which is
    // why the line below reads "()".
    EXPECT_EQ(dynamic_cast<COORDCommand&>(*c).CoordA, 0);
    EXPECT_EQ(c->toString(), "SWITCHTOOL ()");
    auto t = create(parse(R"({"type":141})"));
    ASSERT_TRUE(t);
    // coord and all seven calData texts read as empty, so the line is the keyword followed by
    // eight separating spaces.
    EXPECT_EQ(t->toString(), "TOFFSETON        ");
    auto u = create(parse(R"({"type":97,"varType":1})"));
    ASSERT_TRUE(u);
    // The missing "ID" reads as 0, and the empty coord and name leave two trailing spaces.
    EXPECT_EQ(u->toString(), "USERFRAME_SET ID = 0  ");

    // Exactly indexes 0..6 of the arrays; a short or wrongly typed array
    // gives empty texts and zeros, a longer one is cut.
    auto part = readDirect(parse(R"({"type":141,"coord":"TF","calData":["1","D001",2,[1]],)"
                             R"("datatype":[1,2,3,4,5,6,7,8,9]})"));
    ASSERT_TRUE(part);
    auto& off = dynamic_cast<TOFFSETCommand&>(*part);
    // The number 2 is read as text "2". The nested [1] at index 3 and the absent indexes 4 to 6
    // read as empty texts.
    EXPECT_EQ(off.calData[2], "2");
    // Index 6 takes the seventh element, 7; the elements 8 and 9 are dropped.
    EXPECT_EQ(off.datatype[6], 7);
    // After "2" come four spaces, one for each of the empty texts at indexes 3 to 6.
    EXPECT_EQ(off.toString(), "TOFFSETON TF 1 D001 2    ");
    EXPECT_EQ(compact(off.toJson()["datatype"]), "[1,2,3,4,5,6,7]");

    // Wrongly typed members never throw; they read as zero values.
    auto bad = readDirect(parse(R"({"type":216,"intVar":"x","stringVar":[1],"posIDType":{"a":1}})"));
    ASSERT_TRUE(bad);
    // The object-valued posIDType reads as 0, which selects the numeric form, and intVar "x" reads
    // as 0.
    EXPECT_EQ(bad->toString(), "SWITCHPAYLOAD 0");
}

TEST(SpeedFrameCommands, FactoryRoundTrip)
{
    // Every kind: the factory builds the class, and JSON -> instruction ->
    // JSON and the line survive a round trip.
    SysSettingCommand s;
    s.speedType = 1;
    s.S_speed = "D003";
    s.sUnit = 1;
    s.userParamInt = 5;
    s.userParamString = "host";
    COORDCommand tool(Command::CMD_SWITCHTOOL), user(Command::CMD_SWITCHUSER), trans(Command::CMD_USERCOORD_TRANS);
    tool.coordNum = 2;
    user.varType = 1;
    user.valueName = "GI004";
    user.coordType = 1;
    trans.CoordA = 3;
    trans.CoordC = 9;
    trans.logout = true;
    UserCommand uf(Command::CMD_USERFRAME_SET);
    uf.ID = 3;
    uf.coord = "UX";
    // The helper compares line and JSON after the read, so this field holds the text the reader
    // would produce.
    uf.m_newValue = "1.250000";   // as the reader keeps a decimal here
    ToolCommand tf(Command::CMD_TOOLFRAME_SET);
    tf.varType = 1;
    tf.m_varName = "D002";
    TOFFSETCommand on(Command::CMD_TOFFSETON), off(Command::CMD_TOFFSETOFF);
    // calData becomes "D000" to "D006" and datatype 0 to 6, so every slot differs from the
    // default.
    for (int i = 0; i < 7; ++i) {
        on.calData[i] = "D00" + std::to_string(i);
        on.datatype[i] = i;
    }
    SWITCHSYNCCommand sync;
    sync.syncgroup = 4;
    SWICHPAYLOADCommand payload(Command::CMD_SWITCHPAYLOAD);
    payload.posIDType = 1;
    payload.stringVar = "I009";

    const Command* all[] = {&s, &tool, &user, &trans, &uf, &tf, &on, &off, &sync, &payload};
    // The helper runs each check on every command in the list; ASSERT_NO_FATAL_FAILURE ends the
    // test if one of its fatal assertions fails.
    ASSERT_NO_FATAL_FAILURE(expectFactoryKeepsEach(all));
    // off keeps the default coord and calData, and a rebuilt TOFFSETOFF still writes only its
    // keyword.
    EXPECT_EQ(create(off.toJson())->toString(), "TOFFSETOFF");
}

} // namespace
