/*
 * Checks the compound move families. MOVCOMM keeps speed, PL, ACC, DEC and time both as flat
 * members and as five Para binding objects; the other families are EXTMOV, READLINEAR, GEARIN,
 * MRESET and the drag trajectory. Each family's toString is compared with its job-file line and
 * its compact toJson with exact JSON. Instructions are then rebuilt through the flowtest helpers
 * create, roundTrip and readDirect, to see that a read keeps or normalises what was written. When
 * bindings are present they decide the MOVCOMM line and JSON; a JSON read rebuilds all five
 * bindings, from the binding objects where given and otherwise from the flat members.
 */
#include "compoundmovecommands.h"
#include "motionparams.h"
#include "test_flow_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

using namespace flowtest;

namespace {

// MOVCOMM with all five literal bindings.
void literalBindings(MOVCOMMCommand& m, double v, int unit, int pl, double acc, double dec, double time)
{
    // Allocates a fresh literal for each of the five bindings; it is only used on instructions
    // that have none yet, and the instruction is left holding them.
    m.ParaV = new ParaVCommand;
    m.ParaV->data = v;
    m.ParaV->m_vUnit = unit;
    m.ParaPL = new ParaPlCommand;
    m.ParaPL->data = pl;
    m.ParaACC = new ParaAccCommand;
    m.ParaACC->data = acc;
    m.ParaDEC = new ParaDecCommand;
    m.ParaDEC->data = dec;
    m.ParaTIME = new ParaTimeCommand;
    m.ParaTIME->data = time;
}

TEST(CompoundMoveCommands, MovcommLines)
{
    struct Case {
        std::function<void(MOVCOMMCommand&)> set;
        const char* line;
    };
    // Line layout: move word, speed label with value and unit, then PL, ACC and DEC, then the time
    // value with no label. With unit 2 the speed prints as VJ = value %, with unit 1 as V = value
    // mm/s.
    const Case cases[] = {
        {[](MOVCOMMCommand& m) { literalBindings(m, 50, 2, 5, 10, 10, 2); },
         "MOVCOMM  MovJ  VJ = 50 % PL = 5 ACC = 10 DEC = 10 2"},
        {[](MOVCOMMCommand& m) {
             literalBindings(m, 100, 1, 0, 0, 0, 0);
             m.moveType = "MovS";
         },
         "MOVCOMM  MovS  V = 100 mm/s PL = 0 ACC = 0 DEC = 0 0"},
        {[](MOVCOMMCommand& m) {
             // An empty move word drops both the move word and the whole speed part from the line.
             literalBindings(m, 100, 1, 1, 2, 3, 4);
             m.moveType = "";
         },
         "MOVCOMM  PL = 1 ACC = 2 DEC = 3 4"},
        {[](MOVCOMMCommand& m) {
             literalBindings(m, 100, 1, 1, 2, 3, 4);
             // A lowercase move word prints like an empty one, and the JSON read refuses it, as
             // the loop below checks.
             m.moveType = "movl";
             m.logout = true;
         },
         "MOVCOMM  PL = 1 ACC = 2 DEC = 3 4 DISABLE"},
        // Bound variables write their names; the flat fields never reach the line.
        {[](MOVCOMMCommand& m) {
             literalBindings(m, 0, 2, 0, 0, 0, 0);
             m.moveType = "MovC";
             m.ParaV->setParaNameAndValue("GD003");
             m.ParaPL->setParaNameAndValue("I001");
             m.ParaTIME->setParaNameAndValue("D001");
             // Bound variables print their names; V and PL are flat members only, and with
             // bindings present they do not appear in the line.
             m.V = 77;
             m.PL = 9;
         },
         "MOVCOMM  MovC  VJ = GD003 PL = I001 ACC = 0 DEC = 0 D001"},
        // Without bindings (the reader's flat form): the literals a JSON read
        // would make of the flat members, speed in mm/s.
        {[](MOVCOMMCommand& m) {
             // With no bindings, the line comes from the flat members, and vUnit 2 still prints
             // mm/s.
             m.moveType = "MovL";
             m.V = 100;
             m.vUnit = 2;
             m.PL = 3;
             m.ACC = 1.5;
             m.time = 2;
         },
         "MOVCOMM  MovL  V = 100 mm/s PL = 3 ACC = 1.5 DEC = 0 2"},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        MOVCOMMCommand m(Command::CMD_MOVCOMM);
        cases[i].set(m);
        EXPECT_EQ(m.toString(), cases[i].line) << "case " << i;
        // The flat-only form writes what its JSON read back writes; a move
        // word the reader does not take is refused at the JSON boundary.
        auto back = roundTrip<MOVCOMMCommand>(m);
        if (m.moveType == "movl") {
            EXPECT_FALSE(back);
            continue;
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toString(), m.toString()) << "case " << i;
    }
    // A MOVCOMMCommand of another kind writes an empty line.
    MOVCOMMCommand foreign(Command::CMD_MOVJ);
    EXPECT_EQ(foreign.toString(), "");
}

TEST(CompoundMoveCommands, MovcommJson)
{
    // Flat members only: five literal bindings, speed in mm/s whatever vUnit.
    auto c = create(parse(R"({"type":101,"moveType":"MovL","V":100,"vUnit":2,"PL":3,"time":1.5})"));
    ASSERT_TRUE(c);
    auto& m = dynamic_cast<MOVCOMMCommand&>(*c);
    ASSERT_TRUE(m.ParaV && m.ParaPL && m.ParaACC && m.ParaDEC && m.ParaTIME);
    // The flat reader sets the speed binding's unit to 1 whatever vUnit holds.
    EXPECT_EQ(m.ParaV->m_vUnit, 1);
    // The flat time member is an integer, so 1.5 is stored as 1, while the time binding keeps 1.5
    // and the line prints 1.5.
    EXPECT_EQ(m.time, 1);
    EXPECT_EQ(m.ParaTIME->data, 1.5);
    EXPECT_EQ(m.ParaPL->data, 3);
    EXPECT_EQ(m.toString(), "MOVCOMM  MovL  V = 100 mm/s PL = 3 ACC = 0 DEC = 0 1.5");
    EXPECT_EQ(compact(m.toJson()),
              R"({"ACC":0.0,"DEC":0.0,"PL":3,)"
              R"("ParaACC":{"data":0.0,"value":0,"varname":""},)"
              R"("ParaDEC":{"data":0.0,"value":0,"varname":""},)"
              R"("ParaPL":{"data":3,"value":0,"varname":""},)"
              R"("ParaTIME":{"data":1.50,"value":0,"varname":""},)"
              R"("ParaV":{"data":100.0,"m_vUnit":1,"value":0,"varname":""},)"
              R"("V":100.0,"logout":false,"moveType":"MovL","time":1,"type":101,)"
              R"("userParamInt":0,"userParamString":"","vUnit":2})");

    // A new instruction carries no binding objects; a missing moveType reads "".
    MOVCOMMCommand fresh(Command::CMD_MOVCOMM);
    EXPECT_FALSE(fresh.toJson().isMember("ParaV"));
    auto empty = create(parse(R"({"type":101})"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(dynamic_cast<MOVCOMMCommand&>(*empty).moveType, "");
    // There is no move word, so the speed is left out and the other bindings are zero literals.
    EXPECT_EQ(empty->toString(), "MOVCOMM  PL = 0 ACC = 0 DEC = 0 0");

    // Binding objects win over the flat members and round-trip exactly.
    MOVCOMMCommand full(Command::CMD_MOVCOMM);
    literalBindings(full, 50, 2, 5, 10, 20, 2);
    full.ParaDEC->setParaNameAndValue("GD002");
    // The flat V and ACC disagree with the bindings; the line below shows the binding values 50
    // and 10 instead.
    full.V = 1;
    full.ACC = 2;
    full.logout = true;
    auto back = roundTrip<MOVCOMMCommand>(full);
    ASSERT_TRUE(back);
    EXPECT_EQ(compact(back->toJson()), compact(full.toJson()));
    EXPECT_EQ(back->toString(), "MOVCOMM  MovJ  VJ = 50 % PL = 5 ACC = 10 DEC = GD002 2 DISABLE");

    // A second read replaces (and frees) all five bindings.
    back->paraFormJson(parse(R"({"type":101,"moveType":"MovJ","V":5})"), nullptr);
    EXPECT_EQ(back->toString(), "MOVCOMM  MovJ  V = 5 mm/s PL = 0 ACC = 0 DEC = 0 0");

    // Wrongly typed members and binding objects never throw.
    auto bad = readDirect(parse(R"({"type":101,"moveType":5,"V":"x","ParaV":[1],"ParaPL":"y"})"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->toString(), "MOVCOMM  PL = 0 ACC = 0 DEC = 0 0");
}

TEST(CompoundMoveCommands, OtherLines)
{
    using T = Command;
    struct Case {
        std::function<Command*()> make;
        const char* line;
        const char* teachBox;  // EXTMOV only
    };
    // Returns a factory for an EXTMOVCommand of kind t that applies set when one is given, so the
    // table can hold every row as a maker.
    auto ext = [](T::Type t, std::function<void(EXTMOVCommand&)> set) {
        return [=]() -> Command* {
            auto* c = new EXTMOVCommand(t);
            if (set)
                set(*c);
            return c;
        };
    };
    // EXTMOV prints the axis, then either FOLLOW with the speed proportion factor for movtype 0,
    // or CONST for movtype 1. After CONST comes handvalue when speedtype is 0 and varname when it
    // is 1. Speedtype 2 or movtype 2 leaves no text before the marker. The teach-box form prefixes
    // the axis with O; here axes 1 to 3 produce it and axes 0 and 4 give no text. ENDEXTMOV
    // ignores the axis, and the GEARIN kind writes nothing.
    const Case cases[] = {
        {ext(T::CMD_EXTMOV, nullptr), "EXTMOV 1 FOLLOW 0", "EXTMOV O1 FOLLOW 0"},
        {ext(T::CMD_EXTMOV, [](EXTMOVCommand& e) { e.extaxle = 4; }), "EXTMOV 4 FOLLOW 0", ""},
        {ext(T::CMD_EXTMOV, [](EXTMOVCommand& e) { e.extaxle = 4; e.logout = true; }), "EXTMOV 4 FOLLOW 0 DISABLE",
         " DISABLE"},
        {ext(T::CMD_EXTMOV, [](EXTMOVCommand& e) { e.extaxle = 0; }), "EXTMOV 0 FOLLOW 0", ""},
        {ext(T::CMD_EXTMOV, [](EXTMOVCommand& e) { e.extaxle = 3; e.speedproportionfactor = 0.25; }),
         "EXTMOV 3 FOLLOW 0.25", "EXTMOV O3 FOLLOW 0.25"},
        {ext(T::CMD_EXTMOV, [](EXTMOVCommand& e) { e.extaxle = 2; e.movtype = 1; e.handvalue = 12.5; e.varname = "D1"; }),
         "EXTMOV 2 CONST 12.5", "EXTMOV O2 CONST 12.5"},
        {ext(T::CMD_EXTMOV, [](EXTMOVCommand& e) { e.movtype = 1; e.speedtype = 1; e.varname = "D002"; }),
         "EXTMOV 1 CONST D002", "EXTMOV O1 CONST D002"},
        {ext(T::CMD_EXTMOV, [](EXTMOVCommand& e) { e.movtype = 1; e.speedtype = 2; e.logout = true; }), " DISABLE",
         " DISABLE"},
        {ext(T::CMD_EXTMOV, [](EXTMOVCommand& e) { e.movtype = 2; }), "", ""},
        {ext(T::CMD_ENDEXTMOV, [](EXTMOVCommand& e) { e.extaxle = 9; }), "ENDEXTMOV", "ENDEXTMOV"},
        {ext(T::CMD_GEARIN, nullptr), "", ""},

        {[] { return new READLINEARCommand(T::CMD_READLINEAR); }, "READLINEAR ", nullptr},
        {[] {
             // READLINEAR prints only the variable name, so a new one ends with a trailing space;
             // vartype does not reach the line.
             auto* r = new READLINEARCommand(T::CMD_READLINEAR);
             r->varname = "D005";
             r->vartype = 2;
             return r;
         },
         "READLINEAR D005", nullptr},
        {[] { return new READLINEARCommand(T::CMD_ENDREADLINEAR); }, "ENDREADLINEAR", nullptr},
        {[] { return new GEARINCommand(T::CMD_GEARIN); }, "GEARIN 1 1 1", nullptr},
        {[] {
             // GEARIN prints the main axis, the follower axis and the factor, here cut to six
             // significant digits as 0.333333; a new GEARIN prints 1 1 1. MRESET prints its axis,
             // 0 by default, and writes nothing for a foreign kind.
             auto* g = new GEARINCommand(T::CMD_GEARIN);
             g->mainAxle = 2;
             g->followAxle = 7;
             g->proportionfactor = 0.333333333;
             g->logout = true;
             return g;
         },
         "GEARIN 2 7 0.333333 DISABLE", nullptr},
        {[] { return new GEARINCommand(T::CMD_ENDGEARIN); }, "ENDGEARIN", nullptr},
        {[] { return new MRESETCommand(T::CMD_MRESET); }, "MRESET 0", nullptr},
        {[] { return new MRESETCommand(T::CMD_GEARIN); }, "", nullptr},
        // The track name is a note block in the line: one is made of any
        // other text, so that the line reads back.
        {[] { return new DragCommand(T::CMD_DRAG_TRAJECTORY); }, "DRAG_TRAJECTORY ## $$ 10", nullptr},
        {[] {
             // The track name goes between ## and $$ with CR and LF each turned into a space, so
             // "weld\r\n1" gives "weld  1"; an empty name prints as one space, and the speed
             // defaults to 10.
             auto* d = new DragCommand(T::CMD_DRAG_TRAJECTORY);
             d->trackName = "weld\r\n1";
             d->trackSpeed = 50;
             return d;
         },
         "DRAG_TRAJECTORY ##weld  1$$ 50", nullptr},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::unique_ptr<Command> c(cases[i].make());
        EXPECT_EQ(c->toString(), cases[i].line) << "case " << i;
        // Only EXTMOV rows carry teach-box text; the other rows hold a null pointer.
        if (cases[i].teachBox) {
            EXPECT_EQ(dynamic_cast<EXTMOVCommand&>(*c).toTeachBoxString(), cases[i].teachBox) << "case " << i;
        }
    }
}

TEST(CompoundMoveCommands, OtherJsonAndFactory)
{
    EXTMOVCommand e(Command::CMD_EXTMOV);
    e.movtype = 1;
    e.speedtype = 1;
    e.varname = "D002";
    e.handvalue = 2.5;
    // Kind numbers in the JSON: EXTMOV 144, READLINEAR 146, GEARIN 148, MRESET 149 and
    // DRAG_TRAJECTORY 172; MRESETCommand's default constructor chooses kind 149 itself.
    EXPECT_EQ(compact(e.toJson()), R"({"extaxle":1,"handvalue":2.50,"logout":false,"movtype":1,)"
                                   R"("speedproportionfactor":0.0,"speedtype":1,"type":144,"userParamInt":0,)"
                                   R"("userParamString":"","varname":"D002"})");
    READLINEARCommand r(Command::CMD_READLINEAR);
    r.varname = "D005";
    r.vartype = 2;
    EXPECT_EQ(compact(r.toJson()), R"({"logout":false,"type":146,"userParamInt":0,"userParamString":"",)"
                                   R"("varname":"D005","vartype":2})");
    GEARINCommand g(Command::CMD_GEARIN);
    g.proportionfactor = 0.5;
    EXPECT_EQ(compact(g.toJson()), R"({"followAxle":1,"logout":false,"mainAxle":1,"proportionfactor":0.50,)"
                                   R"("type":148,"userParamInt":0,"userParamString":""})");
    MRESETCommand mr;
    mr.exterAxis = 2;
    EXPECT_EQ(compact(mr.toJson()),
              R"({"exterAxis":2,"logout":false,"type":149,"userParamInt":0,"userParamString":""})");
    DragCommand d(Command::CMD_DRAG_TRAJECTORY);
    // In the form the file holds, which the factory keeps as it is.
    d.trackName = "##t1$$";
    // The track name is stored as given, markers included.
    EXPECT_EQ(compact(d.toJson()), R"({"logout":false,"trackName":"##t1$$","trackSpeed":10,"type":172,)"
                                   R"("userParamInt":0,"userParamString":""})");

    // Missing members replace the defaults.
    auto fromType = create(parse(R"({"type":148})"));
    ASSERT_TRUE(fromType);
    // Missing members read as 0 rather than the constructor's 1, so the line prints GEARIN 0 0 0.
    EXPECT_EQ(dynamic_cast<GEARINCommand&>(*fromType).mainAxle, 0);
    EXPECT_EQ(fromType->toString(), "GEARIN 0 0 0");
    auto drag = create(parse(R"({"type":172})"));
    ASSERT_TRUE(drag);
    // An empty name gives the same note block as a new instruction, but the missing speed reads as
    // 0.
    EXPECT_EQ(drag->toString(), "DRAG_TRAJECTORY ## $$ 0");

    // Every kind through the factory and back.
    EXTMOVCommand end(Command::CMD_ENDEXTMOV);
    READLINEARCommand endr(Command::CMD_ENDREADLINEAR);
    GEARINCommand endg(Command::CMD_ENDGEARIN);
    // With logout set, the round trip also has to keep the disabled marker.
    e.logout = true;
    const Command* all[] = {&e, &end, &r, &endr, &g, &endg, &mr, &d};
    // Stops this test if the helper hit a fatal assertion on any of the eight instructions.
    ASSERT_NO_FATAL_FAILURE(expectFactoryKeepsEach(all));
    auto movcomm = create(parse(R"({"type":101})"));
    ASSERT_TRUE(movcomm);
    EXPECT_TRUE(dynamic_cast<MOVCOMMCommand*>(movcomm.get()));
}

} // namespace
