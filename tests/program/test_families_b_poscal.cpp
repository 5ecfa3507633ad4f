// Position calculation instructions.
#include "poscalcommands.h"
#include "test_flow_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace flowtest;

namespace {

// Pairs an optional setup with the exact line toString must give. A null set checks the freshly
// constructed command as it is.
template <class C>
struct LineCase {
    std::function<void(C&)> set;
    const char* line;
};

// Builds a fresh command for each case so that no field leaks from one case into the next. The
// running index i goes into each failure message, because the initializer list gives the cases no
// names.
template <class C>
void expectLines(Command::Type type, std::initializer_list<LineCase<C>> cases)
{
    int i = 0;
    for (const LineCase<C>& c : cases) {
        C cmd(type);
        if (c.set)
            c.set(cmd);
        EXPECT_EQ(cmd.toString(), c.line) << "case " << i;
        ++i;
    }
}

// Reads what `c` writes through the factory and expects the same JSON and
// the same line back.
template <class C>
void expectRoundTrip(const C& c)
{
    // Both the JSON and the line are compared, so a member that survives JSON but changes the
    // printed line is caught, and the other way round.
    auto back = roundTrip<C>(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), c.toJson());
    EXPECT_EQ(back->toString(), c.toString());
}

TEST(PosCalCommands, ReadPos)
{
    // Default: the CURPOS word, the RF frame and axis 1. posidtype 1 prints posidname in place of
    // positionId; with an empty name this leaves the double blank of the fourth case.
    expectLines<READPOSCommand>(Command::CMD_READPOS,
                                {{nullptr, "READPOS D001 CURPOS RF 1"},
                                 {[](READPOSCommand& r) { r.positionId = "P0001"; r.axis = 3; }, "READPOS D001 P0001 RF 3"},
                                 // by name: the name stands in the key's place, never CURPOS
                                 {[](READPOSCommand& r) { r.posidtype = 1; r.positionId = "P0001"; r.posidname = "P$I001"; },
                                  "READPOS D001 P$I001 RF 1"},
                                 {[](READPOSCommand& r) { r.posidtype = 1; }, "READPOS D001  RF 1"},
                                 {[](READPOSCommand& r) { r.logout = true; }, "READPOS D001 CURPOS RF 1 DISABLE"}});
    // The line depends on the kind passed to the constructor, not on the class. A READPOS object
    // built as POSCAL writes an empty line.
    READPOSCommand wrong(Command::CMD_POSCAL);
    EXPECT_EQ(wrong.toString(), "");

    READPOSCommand r(Command::CMD_READPOS);
    r.varname = "GD002";
    r.positionId = "P0004";
    r.coord = "UF";
    r.axis = 6;
    r.posidtype = 1;
    r.posidname = "GP$I003";
    // compact gives the members in sorted key order. Type 92 is the number written for
    // CMD_READPOS, and both userParam members appear in every JSON pinned in these tests.
    EXPECT_EQ(compact(r.toJson()),
              R"({"axis":6,"coord":"UF","logout":false,"posidname":"GP$I003","posidtype":1,)"
              R"("positionId":"P0004","type":92,"userParamInt":0,"userParamString":"","varname":"GD002"})");
    expectRoundTrip(r);
}

TEST(PosCalCommands, PosCal)
{
    // caltype picks the keyword: 0 gives POSADD, 1 POSSUB and 2 POSSET. caltype 3 gives an empty
    // line. The default frame is RF, the default axis 1 and the default operand 0.
    expectLines<POSCALCommand>(
        Command::CMD_POSCAL,
        {{nullptr, "POSADD RF 1 0"},  // no key: the keyword and the items alone
         {[](POSCALCommand& p) { p.logout = true; }, "POSADD RF 1 0 DISABLE"},
         {[](POSCALCommand& p) { p.positionId = "P0001"; }, "POSADD P0001 RF 1 0"},
         {[](POSCALCommand& p) { p.positionId = "P0002"; p.caltype = 1; p.desData = "10.5"; }, "POSSUB P0002 RF 1 10.5"},
         {[](POSCALCommand& p) { p.posidtype = 1; p.posidname = "P$I002"; p.caltype = 2; p.coord = "UF"; p.axis = 2; p.desData = "D001"; },
          "POSSET P$I002 UF 2 D001"},
         {[](POSCALCommand& p) { p.positionId = "P0001"; p.caltype = 3; }, ""}});
    // datatype and posidname are written to JSON even though posidtype 0 keeps the name off the
    // line.
    POSCALCommand p(Command::CMD_POSCAL);
    p.positionId = "P0003";
    p.caltype = 1;
    p.datatype = 1;
    p.desData = "GD003";
    p.posidname = "P$I004";
    EXPECT_EQ(compact(p.toJson()),
              R"({"axis":1,"caltype":1,"coord":"RF","datatype":1,"desData":"GD003","logout":false,)"
              R"("posidname":"P$I004","posidtype":0,"positionId":"P0003","type":93,"userParamInt":0,)"
              R"("userParamString":""})");
    expectRoundTrip(p);
}

TEST(PosCalCommands, PosCalAll)
{
    // These are thirteen blank-and-zero operands. With the first operand, each line carries
    // fourteen operands, one for each calData slot.
    const std::string zeros13 = " 0 0 0 0 0 0 0 0 0 0 0 0 0";
    // Each c_str() points into a temporary string that lives until the whole expectLines call
    // ends, so the pointers stay valid while the cases are compared. Unlike POSCAL, the default
    // line here has no key and no frame.
    expectLines<POSCALALLCommand>(
        Command::CMD_POSCALALL,
        {{nullptr, ("POSADDALL 0" + zeros13).c_str()},
         {[](POSCALALLCommand& p) { p.positionId = "P0001"; p.caltype = 3; }, ""},
         {[](POSCALALLCommand& p) { p.positionId = "P0001"; p.caltype = 2; },
          ("POSSETALL P0001 RF 0" + zeros13).c_str()},
         {[](POSCALALLCommand& p) { p.positionId = "P0001"; p.caltype = 1; },
          ("POSSUBALL P0001 RF 0" + zeros13).c_str()},
         // POSADDALL by key runs the frame and the first operand together
         {[](POSCALALLCommand& p) { p.positionId = "P0001"; }, ("POSADDALL P0001 RF0" + zeros13).c_str()},
         {[](POSCALALLCommand& p) { p.posidtype = 1; p.posidname = "P$I001"; },
          ("POSADDALL P$I001 RF 0" + zeros13).c_str()},
         {[](POSCALALLCommand& p) {
              // Slots 0 and 13 are the first and last operands. The twelve between them print
              // their default 0.
              p.positionId = "P0001";
              p.caltype = 2;
              p.calData[0] = "1";
              p.calData[13] = "I001";
              p.logout = true;
          },
          "POSSETALL P0001 RF 1 0 0 0 0 0 0 0 0 0 0 0 0 I001 DISABLE"}});

    // Only slot 3 is set, yet both arrays are written with all 14 elements. calDataCount 4 is not
    // written and reads back as 0.
    POSCALALLCommand p(Command::CMD_POSCALALL);
    p.positionId = "P0001";
    p.caltype = 2;
    p.calData[3] = "[-]";
    p.datatype[3] = 2;
    p.calDataCount = 4;
    const Json::Value json = p.toJson();
    ASSERT_TRUE(json["calData"].isArray());
    ASSERT_TRUE(json["datatype"].isArray());
    EXPECT_EQ(json["calData"].size(), 14u);
    EXPECT_EQ(json["datatype"].size(), 14u);
    EXPECT_FALSE(json.isMember("calDataCount"));
    auto back = roundTrip<POSCALALLCommand>(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), json);
    EXPECT_EQ(back->calDataCount, 0);

    // Short or wrongly typed arrays: missing elements read as "" and 0.
    auto shortArrays = readDirect(parse(R"({"type":140,"positionId":"P0002","coord":"BF","caltype":1,)"
                                    R"("calData":["5",6],"datatype":{"a":1}})"));
    // Type 140 builds a POSCALALL. The number 6 in calData reads as the text "6". datatype given
    // as an object reads as all zeros.
    ASSERT_TRUE(shortArrays);
    // A reference dynamic_cast throws std::bad_cast if the factory built another class, so a wrong
    // kind fails the test instead of being dereferenced.
    auto& s = dynamic_cast<POSCALALLCommand&>(*shortArrays);
    EXPECT_EQ(s.calData[0], "5");
    EXPECT_EQ(s.calData[1], "6");
    EXPECT_EQ(s.calData[2], "");
    EXPECT_EQ(s.datatype[0], 0);
    // Slots 2 to 13 are empty, and each still gets its leading blank: "6" is followed by twelve
    // spaces.
    EXPECT_EQ(s.toString(), "POSSUBALL P0002 BF 5 6            ");
}

TEST(PosCalCommands, CopyPos)
{
    // The default source is CURPOS and the destination key is empty, which leaves the trailing
    // blank after TO. cpdpostype 1 prints cpdposname instead.
    expectLines<COPYPOSCommand>(
        Command::CMD_COPYPOS,
        {{nullptr, "COPYPOS CURPOS TO "},
         {[](COPYPOSCommand& c) { c.cpdpostype = 1; c.cpdposname = "P$I002"; }, "COPYPOS CURPOS TO P$I002"},
         {[](COPYPOSCommand& c) {
              c.cpposId = "P0001";
              c.cpdposId = "P0002";
              c.cpaxletype = 1;
              c.cpaxles = {1, 2, 3};
          },
          "COPYPOS P0001 TO P0002 1 2 3"},
         // axes not listed unless cpaxletype is 1
         {[](COPYPOSCommand& c) { c.cpposId = "P0001"; c.cpdposId = "P0002"; c.cpaxles = {1}; }, "COPYPOS P0001 TO P0002"},
         {[](COPYPOSCommand& c) { c.cppostype = 1; c.cpposname = "GP$I001"; c.cpposId = "P0009"; c.cpdposId = "P0002"; },
          "COPYPOS GP$I001 TO P0002"},
         // an unknown selector leaves the first part out
         {[](COPYPOSCommand& c) { c.cppostype = 2; c.cpaxletype = 1; c.cpaxles = {4}; c.logout = true; }, " 4 DISABLE"}});
    // Under a foreign kind only the axis list and its blanks are written. A foreign READPOS or
    // POS_REACHABLE writes nothing at all.
    COPYPOSCommand foreign(Command::CMD_READPOS);
    foreign.cpaxletype = 1;
    foreign.cpaxles = {1, 3};
    EXPECT_EQ(foreign.toString(), " 1 3");

    COPYPOSCommand c(Command::CMD_COPYPOS);
    // An empty cpaxles is left out of the JSON entirely rather than written as an empty array.
    EXPECT_FALSE(c.toJson().isMember("cpaxles"));
    c.cpposId = "P0001";
    c.cpdpostype = 1;
    c.cpdposname = "P$I001";
    c.cpaxletype = 1;
    c.cpaxles = {1, 3, 5};
    EXPECT_EQ(compact(c.toJson()),
              R"({"cpaxles":[1,3,5],"cpaxletype":1,"cpdposId":"","cpdposname":"P$I001","cpdpostype":1,)"
              R"("cpposId":"P0001","cpposname":"","cppostype":0,"logout":false,"type":118,)"
              R"("userParamInt":0,"userParamString":""})");
    expectRoundTrip(c);

    // Reading appends to the axes already held; a missing array keeps them.
    COPYPOSCommand held(Command::CMD_COPYPOS);
    // paraFormJson appends the read axes to those already held. A reused object therefore keeps
    // earlier axes unless they are cleared before the read.
    held.cpaxles = {9};
    held.paraFormJson(c.toJson(), nullptr);
    EXPECT_EQ(held.cpaxles, (std::vector<int>{9, 1, 3, 5}));
    held.paraFormJson(parse(R"({"type":118})"), nullptr);
    EXPECT_EQ(held.cpaxles, (std::vector<int>{9, 1, 3, 5}));
}

TEST(PosCalCommands, StretchAndReachable)
{
    // Seven distinct keys and two lengths, so each line shows which members its form uses.
    const auto points = [](STRETCHCommand& s) {
        s.position1Id = "P0001";
        s.position2Id = "P0002";
        s.position3Id = "P0003";
        s.stretchL1 = 10;
        s.stretchL2 = 20.5;
        s.position1OutId = "P0004";
        s.position2OutId = "P0005";
    };
    expectLines<STRETCHCommand>(
        Command::CMD_POS_STRETCH,
        {{points, "POS_STRETCH LINE P0001 P0003 10 20.5 P0004 P0005"},
         {[&](STRETCHCommand& s) { points(s); s.stretchType = 1; }, "POS_STRETCH ARC P0001 P0002 P0003 10 20.5 P0004 P0005"},
         {[&](STRETCHCommand& s) { points(s); s.stretchType = 5; }, "POS_STRETCH  10 20.5 P0004 P0005"},
         {[](STRETCHCommand& s) { s.stretchL1 = 1234567.0; s.logout = true; }, "POS_STRETCH LINE   1234570 0   DISABLE"}});
    STRETCHCommand s(Command::CMD_POS_STRETCH);
    points(s);
    s.stretchType = 1;
    // Reals keep a decimal part in the JSON, as 10.0 and 20.50, even when the line shows 10.
    EXPECT_EQ(compact(s.toJson()),
              R"({"logout":false,"position1Id":"P0001","position1OutId":"P0004","position2Id":"P0002",)"
              R"("position2OutId":"P0005","position3Id":"P0003","stretchL1":10.0,"stretchL2":20.50,)"
              R"("stretchType":1,"type":175,"userParamInt":0,"userParamString":""})");
    expectRoundTrip(s);

    expectLines<POS_REACHABLECommand>(
        Command::CMD_POS_REACHABLE,
        {{nullptr, "POS_REACHABLE  MOVJ  A001"},
         {[](POS_REACHABLECommand& r) { r.moveType = 1; r.positionId = "P0003"; }, "POS_REACHABLE  MOVL P0003 A001"},
         {[](POS_REACHABLECommand& r) { r.moveType = 2; r.positionId = "P0003"; r.logout = true; },
          "POS_REACHABLE P0003 A001 DISABLE"}});
    POS_REACHABLECommand r(Command::CMD_POS_REACHABLE);
    // m_varType and m_varname travel in JSON under their own names.
    r.m_varType = 3;
    r.moveType = 1;
    r.positionId = "P0003";
    r.m_varname = "B002";
    EXPECT_EQ(compact(r.toJson()),
              R"({"logout":false,"m_varType":3,"m_varname":"B002","moveType":1,"positionId":"P0003",)"
              R"("type":133,"userParamInt":0,"userParamString":""})");
    expectRoundTrip(r);
    POS_REACHABLECommand wrong(Command::CMD_POS_STRETCH);
    EXPECT_EQ(wrong.toString(), "");
}

} // namespace
