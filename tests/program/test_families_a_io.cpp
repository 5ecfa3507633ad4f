/*
 * Checks the I/O families. IOCommand serves DOUT, DIN, AOUT, AIN, PULSEOUT and READ_DOUT and
 * chooses its line layout by kind; its port may be a ParaVarCommand binding held in ParaGroup.
 * Lines and compact JSON are compared, and then the instructions are rebuilt through the factory,
 * after which a ParaGroup is always present. Instructions made directly may lack ParaGroup, and in
 * that case they print port 0. AITOCommand and FORCESETCommand are checked last.
 */
#include "iocommands.h"
#include "robotpos.h"
#include "test_flow_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

using namespace flowtest;

namespace {

ParaVarCommand* port(double number, const char* var = nullptr)
{
    // Makes a literal port with the given number, or one bound to var when a name is passed; the
    // result is handed to an IOCommand as its ParaGroup.
    auto* p = new ParaVarCommand;
    p->data = number;
    if (var)
        p->setParaNameAndValue(var);
    return p;
}

TEST(IoCommands, IoLines)
{
    using T = Command;
    struct Case {
        T::Type type;
        std::function<void(IOCommand&)> set;
        const char* line;
    };
    // Layouts by kind: DOUT writes group(port), value, T = time, then errorHanding, with varName
    // in place of the value when valueIsVariant is set. DIN writes the variable, then group(port).
    // AOUT writes AOUT plus portId, then the value. AIN writes the variable, then AIN plus portId,
    // so an empty name leaves two spaces. PULSEOUT writes rate and sum only. New instructions hold
    // -1 in portId and portValue, which is why untouched values print -1.
    const Case cases[] = {
        {T::CMD_DOUT, [](IOCommand& c) { c.groupType = "OT#"; c.ParaGroup = port(3); c.portValue = 1; c.time = 0.5; },
         "DOUT OT#(3) 1 T = 0.5 0"},
        {T::CMD_DOUT,
         [](IOCommand& c) {
             // The variable B002 replaces portValue 1, and errorHanding 2 closes the line.
             c.groupType = "OT#";
             c.ParaGroup = port(3);
             c.portValue = 1;
             c.time = 0.5;
             c.valueIsVariant = true;
             c.varName = "B002";
             c.errorHanding = 2;
         },
         "DOUT OT#(3) B002 T = 0.5 2"},
        {T::CMD_DOUT, [](IOCommand& c) { c.groupType = "OGH#"; c.ParaGroup = port(0, "I007"); c.logout = true; },
         "DOUT OGH#(I007) -1 T = 0 0 DISABLE"},
        {T::CMD_DIN, [](IOCommand& c) { c.groupType = "IN#"; c.ParaGroup = port(0, "I004"); c.varName = "B001"; },
         "DIN B001 IN#(I004)"},
        {T::CMD_DIN, [](IOCommand& c) { c.groupType = "IG#"; c.ParaGroup = port(12); c.varName = "I001"; },
         "DIN I001 IG#(12)"},
        {T::CMD_AOUT, nullptr, "AOUT AOUT-1 -1"},
        {T::CMD_AOUT, [](IOCommand& c) { c.portId = 2; c.portValue = 4.75; }, "AOUT AOUT2 4.75"},
        {T::CMD_AOUT, [](IOCommand& c) { c.portId = 2; c.valueIsVariant = true; c.varName = "D003"; },
         "AOUT AOUT2 D003"},
        {T::CMD_AIN, nullptr, "AIN  AIN-1"},
        {T::CMD_AIN, [](IOCommand& c) { c.portId = 1; c.varName = "D001"; }, "AIN D001 AIN1"},
        {T::CMD_PULSEOUT, nullptr, "PULSEOUT RATE = 0 SUM = 0"},
        {T::CMD_PULSEOUT, [](IOCommand& c) { c.rate = 10; c.sum = 5; c.groupType = "OT#"; }, "PULSEOUT RATE = 10 SUM = 5"},
        {T::CMD_READ_DOUT, [](IOCommand& c) { c.groupType = "OT#"; c.ParaGroup = port(2); c.varName = "B003"; },
         "READ_DOUT B003 OT#(2) "},
        {T::CMD_READ_DOUT,
         [](IOCommand& c) {
             // READ_DOUT ends with a space after the port, so the marker follows a double space;
             // the last case shows that line breaks in stored names become spaces.
             c.groupType = "OT#";
             c.ParaGroup = port(2);
             c.varName = "B003";
             c.logout = true;
         },
         "READ_DOUT B003 OT#(2)  DISABLE"},
        // Without a binding (direct construction): the port 0 a JSON read gives.
        {T::CMD_DIN, [](IOCommand& c) { c.groupType = "IN#"; c.varName = "B001"; }, "DIN B001 IN#(0)"},
        // A foreign kind writes nothing before the disabled marker.
        {T::CMD_AITOON, [](IOCommand& c) { c.logout = true; }, " DISABLE"},
        // A line break in a stored name cannot split the job file's line.
        {T::CMD_AIN, [](IOCommand& c) { c.portId = 1; c.varName = "D001\nEND"; }, "AIN D001 END AIN1"},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        IOCommand c(cases[i].type);
        if (cases[i].set)
            cases[i].set(c);
        EXPECT_EQ(c.toString(), cases[i].line) << "case " << i;
    }
}

TEST(IoCommands, IoJson)
{
    IOCommand dout(Command::CMD_DOUT);
    dout.groupType = "OT#";
    dout.ParaGroup = port(3);
    dout.portValue = 1;
    dout.time = 0.5;
    // DOUT is kind 16; a new instruction holds -1 in group, groupValue and portId.
    EXPECT_EQ(compact(dout.toJson()),
              R"({"ParaGroup":{"data":3.0,"secondvalue":0,"value":0,"varname":""},"errorHanding":0,)"
              R"("group":-1,"groupType":"OT#","groupValue":-1,"logout":false,"portId":-1,"portValue":1.0,)"
              R"("rate":0,"sum":0,"time":0.50,"type":16,"userParamInt":0,"userParamString":"",)"
              R"("valueIsVariant":false,"varName":"","varType":0})");

    // Not written when absent, always present after reading: a literal port 0.
    IOCommand bare(Command::CMD_DOUT);
    // A new instruction has no ParaGroup, so none is written.
    EXPECT_FALSE(bare.toJson().isMember("ParaGroup"));
    auto read = create(parse(R"({"type":16,"groupType":"OT#","portValue":1})"));
    ASSERT_TRUE(read);
    auto& io = dynamic_cast<IOCommand&>(*read);
    ASSERT_NE(io.ParaGroup, nullptr);
    // Missing group and portId read as 0 rather than -1, and the read creates a literal port 0.
    EXPECT_EQ(io.group, 0);
    EXPECT_EQ(io.portId, 0);
    EXPECT_EQ(io.toString(), "DOUT OT#(0) 1 T = 0 0");
    EXPECT_EQ(compact(io.toJson()["ParaGroup"]), R"({"data":0.0,"secondvalue":0,"value":0,"varname":""})");

    // A bound port from JSON.
    auto bound = create(parse(R"({"type":16,"groupType":"OT#","portValue":0,)"
                              R"("ParaGroup":{"value":1,"varname":"I007"}})"));
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->toString(), "DOUT OT#(I007) 0 T = 0 0");

    // A second read replaces (and frees) the binding.
    bound->paraFormJson(parse(R"({"type":16,"groupType":"OT#","ParaGroup":{"data":5}})"), nullptr);
    EXPECT_EQ(bound->toString(), "DOUT OT#(5) 0 T = 0 0");

    // Wrongly typed members never throw.
    auto bad = readDirect(parse(R"({"type":17,"varName":{"x":1},"groupType":["IN#"],"ParaGroup":"I001"})"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->toString(), "DIN  (0)");

    // The continuous-motion queue's DOUT / DIN round-trip unchanged.
    IOCommand din(Command::CMD_DIN);
    din.groupType = "IGH#";
    din.ParaGroup = port(0, "GI002");
    din.varName = "I003";
    din.varType = 1;
    din.group = 2;
    din.groupValue = 7;
    IOCommand aout(Command::CMD_AOUT), ain(Command::CMD_AIN), pulse(Command::CMD_PULSEOUT),
        rd(Command::CMD_READ_DOUT);
    aout.portId = 3;
    aout.valueIsVariant = true;
    aout.varName = "D002";
    ain.varName = "D004";
    pulse.rate = 4;
    pulse.sum = 9;
    pulse.logout = true;
    rd.ParaGroup = port(1);
    const IOCommand* all[] = {&dout, &din, &aout, &ain, &pulse, &rd};
    // Each of the six kinds goes to JSON, through the factory and back, and must keep its kind and
    // its line.
    for (const IOCommand* c : all) {
        auto back = roundTrip<IOCommand>(*c);
        ASSERT_TRUE(back) << c->type;
        EXPECT_EQ(back->type, c->type);
        EXPECT_EQ(back->toString(), c->toString());
        Json::Value expected = c->toJson();
        // Instructions made without ParaGroup come back with a default one, so their expected JSON
        // gets one first; all else must match exactly.
        if (!c->ParaGroup)
            expected["ParaGroup"] = ParaVarCommand().toJson();
        EXPECT_EQ(compact(back->toJson()), compact(expected));
    }
}

TEST(IoCommands, AitoAndForceset)
{
    struct Case {
        std::function<Command*()> make;
        const char* line;
    };
    // AITOON prints ain and aout, then three values each after two spaces; AITOOFF prints the bare
    // keyword. An AITOCommand of another kind writes nothing, while FORCESET writes its line for
    // any kind.
    const Case cases[] = {
        {[] { return new AITOCommand(Command::CMD_AITOON); }, "AITOON AIN1 AOUT1  0  0  0"},
        {[] {
             auto* a = new AITOCommand(Command::CMD_AITOON);
             a->ain = 2;
             a->aout = 3;
             a->para1 = 0.5;
             a->para2 = -1.25;
             a->para3 = 100;
             a->logout = true;
             return a;
         },
         "AITOON AIN2 AOUT3  0.5  -1.25  100 DISABLE"},
        {[] { return new AITOCommand(Command::CMD_AITOOFF); }, "AITOOFF"},
        {[] { return new AITOCommand(Command::CMD_DOUT); }, ""},
        {[] { return new FORCESETCommand(Command::CMD_FORCESET); }, "FORCESET GIOO1"},
        // FORCESET writes its line whatever its kind.
        {[] {
             auto* f = new FORCESETCommand(Command::CMD_DOUT);
             f->logout = true;
             return f;
         },
         "FORCESET GIOO1 DISABLE"},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::unique_ptr<Command> c(cases[i].make());
        EXPECT_EQ(c->toString(), cases[i].line) << "case " << i;
    }

    AITOCommand on(Command::CMD_AITOON);
    on.para2 = 1.5;
    // AITOON is kind 18 and FORCESET kind 43; FORCESET defaults to variable GIOO1 with type 2.
    EXPECT_EQ(compact(on.toJson()), R"({"ain":1,"aout":1,"logout":false,"para1":0.0,"para2":1.50,"para3":0.0,)"
                                    R"("type":18,"userParamInt":0,"userParamString":""})");
    FORCESETCommand f(Command::CMD_FORCESET);
    EXPECT_EQ(compact(f.toJson()), R"({"gVarName":"GIOO1","gVarType":2,"logout":false,"type":43,)"
                                   R"("userParamInt":0,"userParamString":""})");

    // Missing members replace the defaults.
    auto fs = create(parse(R"({"type":43})"));
    ASSERT_TRUE(fs);
    // Missing members read as 0 and empty, which leaves FORCESET with a trailing space.
    EXPECT_EQ(dynamic_cast<FORCESETCommand&>(*fs).gVarType, 0);
    EXPECT_EQ(fs->toString(), "FORCESET ");
    auto off = create(parse(R"({"type":19,"ain":5})"));
    ASSERT_TRUE(off);
    // AITOOFF prints none of its members, so the ain read from the JSON does not show in the line.
    EXPECT_EQ(dynamic_cast<AITOCommand&>(*off).aout, 0);
    EXPECT_EQ(off->toString(), "AITOOFF");

    f.gVarName = "GD002";
    f.gVarType = 5;
    on.logout = true;
    const Command* all[] = {&on, &f};
    // The typeid check confirms the factory built the same class, not just the same kind.
    for (const Command* c : all) {
        auto back = create(c->toJson());
        ASSERT_TRUE(back);
        const Command& built = *back;   // typeid of a plain reference: no call inside it
        EXPECT_EQ(typeid(built), typeid(*c));
        EXPECT_EQ(compact(back->toJson()), compact(c->toJson()));
        EXPECT_EQ(back->toString(), c->toString());
    }
}

} // namespace
