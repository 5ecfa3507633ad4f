// Spraying instructions: lines of every kind, the JSON form both ways with
// its literal bindings, and moves that lack bindings.
#include "commandfactory.h"
#include "jsonwriter.h"
#include "spraycommands.h"

#include "test_flow_support.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <string>

namespace {

using flowtest::createAs;
using flowtest::parse;

using T = Command::Type;

// Speed 300 mm/s, smoothing 1, acceleration and deceleration 50, time 0.
void bindAll(SPRAYCommand& s)
{
    s.ParaV = new ParaVCommand;
    s.ParaV->data = 300;
    s.ParaPL = new ParaPlCommand;
    s.ParaPL->data = 1;
    s.ParaACC = new ParaAccCommand;
    s.ParaACC->data = 50;
    s.ParaDEC = new ParaDecCommand;
    s.ParaDEC->data = 50;
    s.ParaTIME = new ParaTimeCommand;
}

TEST(Spray, LineOfEveryKind)
{
    struct Case {
        int type;
        void (*setup)(SPRAYCommand&);
        const char* line;
    };
    const Case cases[] = {
        {122, [](SPRAYCommand&) {}, "SPRAY_ON G = 1 T = 1 AO = 1"},
        // A non-zero analog output writes no spray values.
        {122, [](SPRAYCommand& s) { s.anaID = 3; s.flow = 1.5; s.sector = 2; s.atom = 0.25; },
         "SPRAY_ON G = 1 T = 1 AO = 3"},
        {122, [](SPRAYCommand& s) { s.anaID = 0; s.flow = 1.5; s.sector = 2; s.atom = 0.25; },
         "SPRAY_ON G = 1 T = 1 AO = 0 1.5 2 0.25"},
        {123, [](SPRAYCommand&) {}, "SPRAY_OFF G = 1"},
        {123, [](SPRAYCommand& s) { s.logout = true; }, "SPRAY_OFF G = 1 DISABLE"},
        {124, [](SPRAYCommand& s) { s.gunID = 2; s.seqID = 3; s.colorID = 5; }, "SPRAY_CHANGE G = 2 T = 3 COLOR = 5"},
        {125, [](SPRAYCommand& s) { s.traID = 2; bindAll(s); },
         "SPRAY_MOVE ID = 2 V = 300 mm/s PL = 1 ACC = 50 DEC = 50 0"},
        // No smoothing piece, though a smoothing binding is present.
        {126, [](SPRAYCommand& s) { s.traID = 2; s.point = 4; bindAll(s); },
         "SPRAY_STARTPOS ID = 2 POINT = 4 V = 300 mm/s ACC = 50 DEC = 50 0"},
        {126, [](SPRAYCommand& s) { bindAll(s); s.ParaV->value = 5; s.ParaV->varname = "GD002"; s.logout = true; },
         "SPRAY_STARTPOS ID = 1 POINT = 1 V = GD002 ACC = 50 DEC = 50 0 DISABLE"},
        // A type outside the family writes nothing before the suffix.
        {Command::CMD_MOVJ, [](SPRAYCommand& s) { s.logout = true; }, " DISABLE"},
    };
    for (const Case& c : cases) {
        SPRAYCommand s{T(c.type)};
        c.setup(s);
        EXPECT_EQ(s.toString(), c.line) << c.type;
    }
}

TEST(Spray, JsonWritesEveryPlainMemberAndOnlyPresentBindings)
{
    SPRAYCommand s(Command::CMD_SPRAY_OFF);
    s.flow = 0.1;
    s.time = 3;
    Json::Value json = s.toJson();
    for (const char* m : {"gunID", "seqID", "traID", "colorID", "anaID", "flow", "sector", "atom", "V", "PL", "ACC",
                          "DEC", "time", "point", "type", "logout", "userParamInt", "userParamString"})
        EXPECT_TRUE(json.isMember(m)) << m;
    for (const char* m : {"ParaV", "ParaACC", "ParaDEC", "ParaTIME", "ParaPL"})
        EXPECT_FALSE(json.isMember(m)) << m;
    EXPECT_EQ(ovk::compactJson(json, false),
              R"({"ACC":0.0,"DEC":0.0,"PL":0,"V":0.0,"anaID":1,"atom":0.0,"colorID":1,"flow":0.10,"gunID":1,)"
              R"("logout":false,"point":1,"sector":0.0,"seqID":1,"time":3,"traID":1,"type":123,"userParamInt":0,)"
              R"("userParamString":""})");
    bindAll(s);
    json = s.toJson();
    for (const char* m : {"ParaV", "ParaACC", "ParaDEC", "ParaTIME", "ParaPL"})
        EXPECT_TRUE(json[m].isObject()) << m;
    EXPECT_EQ(json["ParaV"]["m_vUnit"].asInt(), 1);
}

TEST(Spray, PlainMembersBecomeLiteralBindings)
{
    auto s = createAs<SPRAYCommand>(parse(R"({"type":125,"traID":2,"V":300,"PL":1,"ACC":50,"DEC":40,"time":7})"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->ParaV && s->ParaPL && s->ParaACC && s->ParaDEC && s->ParaTIME);
    EXPECT_EQ(s->ParaV->m_vUnit, 1);
    EXPECT_EQ(s->ParaV->value, 0);
    EXPECT_EQ(s->ParaTIME->data, 7.0);
    EXPECT_EQ(s->time, 7);
    EXPECT_EQ(s->toString(), "SPRAY_MOVE ID = 2 V = 300 mm/s PL = 1 ACC = 50 DEC = 40 7");
    // Missing members read as 0, not as the construction defaults.
    auto bare = createAs<SPRAYCommand>(parse(R"({"type":124})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->toString(), "SPRAY_CHANGE G = 0 T = 0 COLOR = 0");

    // A binding object wins over the plain member.
    s = createAs<SPRAYCommand>(parse(R"({"type":126,"V":300,"ParaV":{"value":4,"varname":"GI003","data":0,"m_vUnit":1},)"
                       R"("ParaACC":{"value":0,"data":25,"varname":""}})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->toString(), "SPRAY_STARTPOS ID = 0 POINT = 0 V = GI003 ACC = 25 DEC = 0 0");
}

TEST(Spray, RoundTripKeepsMembersAndStartPosGainsSmoothing)
{
    SPRAYCommand s(Command::CMD_SPRAY_MOVE);
    s.traID = 7;
    s.V = 12.5;
    s.PL = 2;
    s.logout = true;
    bindAll(s);
    s.ParaACC->value = 2;
    s.ParaACC->varname = "D004";
    const Json::Value json = s.toJson();
    auto back = createAs<SPRAYCommand>(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), json);
    EXPECT_EQ(back->toString(), s.toString());
    EXPECT_EQ(back->toString(), "SPRAY_MOVE ID = 7 V = 300 mm/s PL = 1 ACC = D004 DEC = 50 0 DISABLE");

    // A start position without smoothing binding comes back with one (a
    // literal of "PL") that its line does not use.
    SPRAYCommand start(Command::CMD_SPRAY_STARTPOS);
    start.PL = 3;
    const Json::Value sj = start.toJson();
    EXPECT_FALSE(sj.isMember("ParaPL"));
    auto startBack = createAs<SPRAYCommand>(sj);
    ASSERT_TRUE(startBack);
    ASSERT_TRUE(startBack->ParaPL);
    EXPECT_EQ(startBack->ParaPL->data, 3);
    EXPECT_EQ(startBack->toJson()["ParaPL"]["data"].asInt(), 3);
    EXPECT_EQ(startBack->toString(), start.toString());
}

TEST(Spray, MissingBindingsWriteTheLiteralsOfThePlainNumbers)
{
    // As the job-file reader may build them: plain numbers, no binding for
    // some pieces. The line must not dereference them and must not change
    // when the instruction travels through JSON.
    for (int type : {125, 126}) {
        SPRAYCommand s{T(type)};
        s.V = 300;
        s.PL = 1;
        s.ACC = 50;
        s.DEC = 20;
        s.time = 2;
        s.ParaACC = new ParaAccCommand;
        s.ParaACC->data = 9;
        auto back = createAs<SPRAYCommand>(s.toJson());
        ASSERT_TRUE(back);
        EXPECT_EQ(s.toString(), back->toString()) << type;
    }
    SPRAYCommand s(Command::CMD_SPRAY_MOVE);
    s.V = 300;
    EXPECT_EQ(s.toString(), "SPRAY_MOVE ID = 1 V = 300 mm/s PL = 0 ACC = 0 DEC = 0 0");
}

} // namespace
