// Laser tracking, laser and polishing instructions; palletizing instructions.
#include "lasercommands.h"
#include "motionparams.h"
#include "palletcommands.h"
#include "test_flow_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

using namespace flowtest;

namespace {

TEST(LaserCommands, LinesAndJson)
{
    // Each case builds through a function, so one array can hold commands of different classes
    // behind Command pointers.
    struct Case {
        std::function<std::unique_ptr<Command>()> build;
        const char* line;
    };
    const Case cases[] = {
        {[] { return std::unique_ptr<Command>(new TRACKCommand(Command::CMD_LASERTRACK_ON)); },
         "LASERTRACK_ON ID = 1 1 0"},
        {[] {
             auto t = std::make_unique<TRACKCommand>(Command::CMD_LASERTRACK_ON);
             t->ID = 2;
             t->segmentParam = 3;
             t->delay = 0.5;
             return std::unique_ptr<Command>(std::move(t));
         },
         "LASERTRACK_ON ID = 2 3 0.5"},
        {[] { return std::unique_ptr<Command>(new TRACKCommand(Command::CMD_LASERTRACK_OFF)); },
         "LASERTRACK_OFF ID =  1"},
        {[] {
             auto t = std::make_unique<TRACKCommand>(Command::CMD_LASER_ON);
             t->logout = true;
             return std::unique_ptr<Command>(std::move(t));
         },
         "#UNKNOWN COMMAND!! DISABLE"},
        {[] { return std::unique_ptr<Command>(new LASERCommand(Command::CMD_LASER_ON)); }, "LASER_ON ID = 1"},
        {[] {
             auto l = std::make_unique<LASERCommand>(Command::CMD_LASER_OFF);
             l->logout = true;
             return std::unique_ptr<Command>(std::move(l));
         },
         "LASER_OFF DISABLE"},
        {[] { return std::unique_ptr<Command>(new LASERCommand(Command::CMD_POLISH_OFF)); }, ""},
        {[] { return std::unique_ptr<Command>(new POLISHCommand(Command::CMD_POLISH_CONTINUE)); },
         "POLISH_CONTINUE ID = 1 TIMES = 0 ANGLE = 0 0"},
        {[] {
             auto p = std::make_unique<POLISHCommand>(Command::CMD_POLISH_CONTINUE);
             p->polishID = 2;
             p->times = 3;
             p->angle = -45;
             p->time = 10;
             return std::unique_ptr<Command>(std::move(p));
         },
         "POLISH_CONTINUE ID = 2 TIMES = 3 ANGLE = -45 10"},
        {[] { return std::unique_ptr<Command>(new POLISHCommand(Command::CMD_POLISH_OFF)); }, "POLISH_OFF ID = 1"},
    };
    for (const Case& c : cases) {
        auto cmd = c.build();
        EXPECT_EQ(cmd->toString(), c.line);
        // create reads the written JSON through the factory. The type member decides which class
        // comes back.
        auto back = create(cmd->toJson());
        ASSERT_TRUE(back);
        // Objects of a foreign kind come back as that kind's class (typeid
        // of plain references: no call inside it).
        const Command& backRef = *back;
        const Command& cmdRef = *cmd;
        // Only the LASER_ON-as-TRACK and POLISH_OFF-as-LASER cases differ here. For those, only a
        // successful read is checked.
        if (typeid(backRef) == typeid(cmdRef)) {
            EXPECT_EQ(back->toString(), c.line);
            EXPECT_EQ(back->toJson(), cmd->toJson());
        }
    }

    TRACKCommand t(Command::CMD_LASERTRACK_ON);
    // The JSON has no type member, and the object keeps the kind it was constructed with.
    t.paraFormJson(parse(R"({"ID":4,"segmentParam":2,"delay":0.5})"), nullptr);
    EXPECT_EQ(t.toString(), "LASERTRACK_ON ID = 4 2 0.5");
    EXPECT_EQ(compact(t.toJson()),
              R"({"ID":4,"delay":0.50,"logout":false,"segmentParam":2,"type":85,"userParamInt":0,)"
              R"("userParamString":""})");
    POLISHCommand p(Command::CMD_POLISH_CONTINUE);
    EXPECT_EQ(compact(p.toJson()),
              R"({"angle":0,"logout":false,"polishID":1,"time":0,"times":0,"type":131,"userParamInt":0,)"
              R"("userParamString":""})");
    // Missing members read as 0.
    p.paraFormJson(parse(R"({"times":2})"), nullptr);
    // ID was absent and now reads 0, not the constructor's 1. The read resets the members it does
    // not find.
    EXPECT_EQ(p.toString(), "POLISH_CONTINUE ID = 0 TIMES = 2 ANGLE = 0 0");
}

// Makes a binding on the heap and converts the value to whatever type the binding's data has. For
// example, ParaPL data is written as a whole number and ParaTIME data as a real.
template <class B>
B* literal(double data)
{
    auto* b = new B;
    b->data = static_cast<decltype(b->data)>(data);
    return b;
}

// A pallet move with all five literal bindings, the way the reader builds it.
std::unique_ptr<PALCommand> palMove(Command::Type t, const char* moveType)
{
    // m_vUnit 2 makes the speed print as "VJ = 50 %".
    auto p = std::make_unique<PALCommand>(t);
    p->moveType = moveType;
    p->ParaV = literal<ParaVCommand>(50);
    p->ParaV->m_vUnit = 2;
    p->ParaPL = literal<ParaPlCommand>(0);
    p->ParaACC = literal<ParaAccCommand>(0);
    p->ParaDEC = literal<ParaDecCommand>(0);
    p->ParaTIME = literal<ParaTimeCommand>(0);
    return p;
}

TEST(PalletCommands, Lines)
{
    struct Case {
        std::function<std::unique_ptr<PALCommand>()> build;
        const char* line;
    };
    // Captures t and set by value, so each returned builder still works after plain returns.
    auto plain = [](Command::Type t, std::function<void(PALCommand&)> set = nullptr) {
        return [=] {
            auto p = std::make_unique<PALCommand>(t);
            if (set)
                set(*p);
            return p;
        };
    };
    using C = Command;
    const Case cases[] = {
        {plain(C::CMD_PALON, [](PALCommand& p) { p.ID = 2; p.STACKTYPE = 1; }),
         "PALON ID = 2 TYPE = 1 [-] [-] [-] MULTI = 0"},
        {plain(C::CMD_PH_PALON, [](PALCommand& p) { p.PalVar = "I001"; p.PalLevel = "I002"; p.PalNumber = "I003"; p.MULTIPAL = 1; }),
         "PH_PALON ID = 1 TYPE = 0 I001 I002 I003 MULTI = 1"},
        {plain(C::CMD_PALGRIPPER, [](PALCommand& p) { p.tool = 2; }), "PALGRIPPER ID = 1 GRIPPERS = 2"},
        {plain(C::CMD_PALLET, [](PALCommand& p) { p.NUM = 6; }), "PALLET ID = 1 TYPE = 0 NUM = 6"},
        {plain(C::CMD_PALCLEAR), "PALCLEAR ID = 1"},
        {plain(C::CMD_PALCLEAR, [](PALCommand& p) { p.logout = true; }), "PALCLEAR ID = 1 DISABLE"},
        {plain(C::CMD_PALOFF), "PALOFF ID = 1 [-]"},
        {plain(C::CMD_PH_PALOFF, [](PALCommand& p) { p.ID = 3; p.VARNAME = "I005"; }), "PH_PALOFF ID = 3 I005"},
        {plain(C::CMD_PALLET_POS,
               [](PALCommand& p) {
                   // Three variable operands, then the first point name. The blanks between them
                   // follow the slots.
                   p.variableData[0] = "1";
                   p.variableData[1] = "2";
                   p.variableData[2] = "I003";
                   p.pointVariableName[0] = "P0004";
               }),
         "PALLET_POS ID = 1 2 I003 P0004"},
        // Slots 0, 8 and 9 are not written; an empty operand keeps its blank.
        {plain(C::CMD_PAL_SET_EXAMPLE,
               [](PALCommand& p) {
                   // All ten point slots are filled, so the line shows which ones print: 1 to 7 in
                   // order, with the empty slot 4 leaving a double blank.
                   for (int i = 0; i < 10; ++i)
                       p.pointVariableName[i] = "P000" + std::to_string(i);
                   p.pointVariableName[4] = "";
                   p.variableData[0] = "3";
                   p.variableData[2] = "I001";
               }),
         "PAL_SET_EXAMPLE ID = [-] P0001 P0002 P0003  P0005 P0006 P0007 3  I001"},
        {[] {
             auto p = palMove(C::CMD_PALENTER, "MovJ");
             // The two ON/OFF words follow xyOpt and zOpt, so here xyOpt 1 gives "ON OFF". They
             // are followed by Posture and time, 0 and 0.
             p->xyOpt = 1;
             return p;
         },
         "PALENTER ID = 1 MovJ  VJ = 50 % PL = 0 ACC = 0 DEC = 0 ON OFF 0 0"},
        {[] { return palMove(C::CMD_PALSHIFT, "MovL"); }, "PALSHIFT ID = 1 MovL  VJ = 50 % PL = 0 ACC = 0 DEC = 0  0"},
        {[] {
             auto p = palMove(C::CMD_PALREAL, "MovC");
             // A time binding set by variable name prints that name in the time slot.
             p->ParaTIME->setParaNameAndValue("D001");
             return p;
         },
         "PALREAL ID = 1 MovC  VJ = 50 % PL = 0 ACC = 0 DEC = 0  D001"},
        // Any move word the reader takes is written with its speed; another
        // text has no place in the line.
        {[] { return palMove(C::CMD_PALSHIFT, "MovX"); }, "PALSHIFT ID = 1 MovX  VJ = 50 % PL = 0 ACC = 0 DEC = 0  0"},
        {[] { return palMove(C::CMD_PALSHIFT, "movx"); }, "PALSHIFT ID = 1 PL = 0 ACC = 0 DEC = 0  0"},
        // Without bindings (hand-built): the literals a JSON read would make.
        {plain(C::CMD_PALENTER,
               [](PALCommand& p) {
                   // With no bindings, V is written in mm/s. The default moveType is MovC.
                   p.V = 20;
                   p.PL = 2;
                   p.ACC = 0.5;
                   p.DEC = 0.25;
                   p.time = 3;
                   p.zOpt = 1;
                   p.Posture = 4;
               }),
         "PALENTER ID = 1 MovC  V = 20 mm/s PL = 2 ACC = 0.5 DEC = 0.25 OFF ON 4 3"},
        {plain(C::CMD_TIMER, [](PALCommand& p) { p.logout = true; }), " DISABLE"},
    };
    for (const Case& c : cases) {
        auto p = c.build();
        EXPECT_EQ(p->toString(), c.line) << "type " << p->type;
        // The TIMER and "movx" cases are only checked as lines; every other case must also print
        // the same after a JSON round trip.
        if (p->type != Command::CMD_TIMER && p->moveType != "movx") {
            auto back = roundTrip<PALCommand>(*p);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->toString(), c.line) << "type " << p->type;
        }
    }
}

TEST(PalletCommands, Json)
{
    PALCommand p(Command::CMD_PALLET_POS);
    p.variableData[2] = "I003";
    p.m_numVariableType[2] = 1;
    p.pointVariableName[9] = "P0009";
    p.m_pointVariableType[9] = 2;
    p.numVariableCount = 2;
    p.operandCount = 5;
    // No Para member is written without bindings. The arrays reach the slots that were set: index
    // 2 gives three variable entries and index 9 gives ten point entries. numVariableCount and
    // operandCount are not written.
    EXPECT_EQ(compact(p.toJson()),
              R"({"ACC":0.0,"DEC":0.0,"ID":1,"MULTIPAL":0,"NUM":0,"PL":0,"PalLevel":"[-]","PalNumber":"[-]",)"
              R"("PalVar":"[-]","Posture":0,"STACKTYPE":0,"V":0.0,"VARNAME":"[-]","logout":false,)"
              R"("m_numVariableType":[0,0,1],"m_pointVariableType":[0,0,0,0,0,0,0,0,0,2],)"
              R"("moveType":"MovC","pointVariableName":["","","","","","","","","","P0009"],"time":0,)"
              R"("tool":0,"type":218,"userParamInt":0,"userParamString":"","vUnit":0,)"
              R"("variableData":["","","I003"],"xyOpt":0,"zOpt":0})");

    // Without binding objects: five literals from the plain members ("time"
    // read a second time, as a real); the counters do not travel.
    auto fromJson = readDirect(parse(R"({"type":74,"V":12.5,"PL":3,"ACC":0.5,"DEC":0.25,"time":7,"vUnit":2,)"
                                 R"("moveType":"MovL","xyOpt":1,"variableData":["4"],"pointVariableName":"x"})"));
    ASSERT_TRUE(fromJson);
    auto& r = dynamic_cast<PALCommand&>(*fromJson);
    ASSERT_TRUE(r.ParaV && r.ParaPL && r.ParaACC && r.ParaDEC && r.ParaTIME);
    EXPECT_EQ(r.ParaV->data, 12.5);
    // The literal speed binding gets m_vUnit 1 (mm/s) even though the plain vUnit is 2. vUnit is
    // still kept as its own member.
    EXPECT_EQ(r.ParaV->m_vUnit, 1);
    EXPECT_EQ(r.ParaPL->data, 3);
    EXPECT_EQ(r.ParaACC->data, 0.5);
    EXPECT_EQ(r.ParaDEC->data, 0.25);
    EXPECT_EQ(r.ParaTIME->data, 7);
    EXPECT_EQ(r.time, 7);
    EXPECT_EQ(r.vUnit, 2);
    EXPECT_EQ(r.variableData[0], "4");
    EXPECT_EQ(r.pointVariableName[0], "");
    // The count is 1 although the point member was not an array and slot 0 reads empty.
    EXPECT_EQ(r.pointVariableCount, 1);
    // Missing plain members read as 0 or empty, not as the constructor's defaults.
    EXPECT_EQ(r.toString(), "PALENTER ID = 0 MovL  V = 12.5 mm/s PL = 3 ACC = 0.5 DEC = 0.25 ON OFF 0 7");
    const Json::Value written = r.toJson();
    for (const char* m : {"ParaACC", "ParaV", "ParaDEC", "ParaPL", "ParaTIME"})
        EXPECT_TRUE(written[m].isObject()) << m;
    // A literal binding is written with value 0 and an empty varname next to its data.
    EXPECT_EQ(compact(written["ParaTIME"]), R"({"data":7.0,"value":0,"varname":""})");

    // Binding objects win; a second read replaces all five.
    r.paraFormJson(parse(R"({"type":74,"time":1,"ParaTIME":{"value":2,"varname":"D004"},)"
                         R"("ID":2,"moveType":"MovC","ParaV":{"value":0,"data":5,"m_vUnit":0}})"),
                   nullptr);
    // The plain time is still read as 1, but the line prints the ParaTIME name D004.
    EXPECT_EQ(r.time, 1);
    EXPECT_EQ(r.ParaTIME->varname, "D004");
    // ParaV with m_vUnit 0 prints cm/s. PL, ACC and DEC were absent and now print 0, and the
    // absent xyOpt and zOpt give "OFF OFF".
    EXPECT_EQ(r.toString(), "PALENTER ID = 2 MovC  V = 5 cm/s PL = 0 ACC = 0 DEC = 0 OFF OFF 0 D004");
    auto back = roundTrip<PALCommand>(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), r.toJson());
}

TEST(LaserPalletCommands, FactoryRoundTripOfEveryKind)
{
    // Runs the factory round trip from the support header over each laser, polish and pallet kind
    // number listed.
    expectFactoryRoundTripOfKinds({85, 86, 61, 62, 131, 132, 71, 72, 73, 74, 75, 76, 77, 78, 203, 204, 218, 219});
}

} // namespace
