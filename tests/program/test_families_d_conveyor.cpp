// Conveyor tracking instructions: lines, the JSON form with its read-only
// plain members, and the target position shared with a job.
#include "commandfactory.h"
#include "conveyorcommands.h"
#include "program.h"
#include "robotpos.h"

#include "test_flow_support.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <string>

namespace {

using flowtest::createAs;
using flowtest::parse;

using T = Command::Type;

void bind(CONYTRACKCommand& c)
{
    c.ParaV = new ParaVCommand;
    c.ParaV->data = 200;
    c.ParaACC = new ParaAccCommand;
    c.ParaACC->data = 50;
}

TEST(Conveyor, LineOfEveryKind)
{
    struct Case {
        int type;
        void (*setup)(CONYTRACKCommand&);
        const char* line;
    };
    const Case cases[] = {
        {105, [](CONYTRACKCommand& c) { c.m_positionId = "P0003"; c.ID = 2; bind(c); },
         "CONVEYOR_ON P0003 ID = 2 V = 200 mm/s ACC = 50"},
        {105, [](CONYTRACKCommand& c) { c.posidtype = 1; c.posidname = "P[I001]"; c.m_positionId = "P0003"; bind(c); },
         "CONVEYOR_ON P[I001] ID = 1 V = 200 mm/s ACC = 50"},
        // OUTP whatever posidtype holds.
        {105, [](CONYTRACKCommand& c) { c.m_postype = 1; c.posidtype = 2; c.m_positionId = "P0003"; bind(c); },
         "CONVEYOR_ON OUTP ID = 1 V = 200 mm/s ACC = 50"},
        {105, [](CONYTRACKCommand& c) { c.posidtype = 2; bind(c); }, ""},
        {105, [](CONYTRACKCommand& c) { c.posidtype = 2; c.logout = true; }, " DISABLE"},
        // Without bindings: the literals of the plain numbers in mm/s.
        {105, [](CONYTRACKCommand& c) { c.m_positionId = "P0001"; c.V = 20; c.ACC = 5; c.vUnit = 2; },
         "CONVEYOR_ON P0001 ID = 1 V = 20 mm/s ACC = 5"},
        {106, [](CONYTRACKCommand&) {}, "CONVEYOR_OFF ID = 1"},
        {107, [](CONYTRACKCommand& c) { c.ID = 3; }, "CONVEYOR_CHECKPOS ID = 3"},
        {108, [](CONYTRACKCommand& c) { c.logout = true; }, "CONVEYOR_CHECKEND ID = 1 DISABLE"},
        {174, [](CONYTRACKCommand& c) { c.m_positionId = "P0010"; }, "CONVEYOR_POS ID = 1 P0010"},
        {217, [](CONYTRACKCommand& c) { c.removeType = 2; }, "CONVEYOR_REMOVE ID = 1 2"},
        {Command::CMD_MOVJ, [](CONYTRACKCommand&) {}, "#UNKNOWN COMMAND!!"},
    };
    for (const Case& c : cases) {
        CONYTRACKCommand cmd{T(c.type)};
        c.setup(cmd);
        EXPECT_EQ(cmd.toString(), c.line) << c.type;
    }
}

TEST(Conveyor, JsonCarriesBindingsNotPlainNumbers)
{
    CONYTRACKCommand c(Command::CMD_CONVEYOR_ON);
    c.m_positionId = "P0003";
    c.V = 10;
    c.ACC = 4;
    RobotPos pos;
    pos.setPosKey("P0003");
    c.robotPos = &pos;
    Json::Value json = c.toJson();
    for (const char* m : {"vUnit", "V", "ACC", "ParaV", "ParaACC", "noFile"})
        EXPECT_FALSE(json.isMember(m)) << m;
    for (const char* m : {"ID", "posidtype", "posidname", "m_positionId", "removeType", "m_postype"})
        EXPECT_TRUE(json.isMember(m)) << m;
    EXPECT_EQ(json["RobotPos"]["key"].asString(), "P0003");
    // OUTP: no position in the JSON form.
    c.m_postype = 1;
    EXPECT_FALSE(c.toJson().isMember("RobotPos"));
    c.robotPos = nullptr;

    // Without binding objects the plain members become literals; "V" and
    // "ACC" are not written back.
    auto back = createAs<CONYTRACKCommand>(parse(R"({"type":105,"m_positionId":"P0003","ID":2,"V":200,"ACC":50,"vUnit":2})"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->vUnit, 2);
    EXPECT_EQ(back->V, 200.0);
    EXPECT_EQ(back->toString(), "CONVEYOR_ON P0003 ID = 2 V = 200 mm/s ACC = 50");
    json = back->toJson();
    EXPECT_FALSE(json.isMember("V"));
    EXPECT_EQ(json["ParaV"]["data"].asDouble(), 200.0);
    EXPECT_EQ(json["ParaACC"]["data"].asDouble(), 50.0);
    // The JSON form of a read instruction converts back to itself.
    auto again = createAs<CONYTRACKCommand>(json);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toJson(), json);
    EXPECT_EQ(again->toString(), back->toString());

    // A speed object without "m_vUnit" has unit 0 (cm/s).
    back = createAs<CONYTRACKCommand>(parse(R"({"type":105,"m_positionId":"P0003","ParaV":{"value":0,"data":200,"varname":""}})"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toString(), "CONVEYOR_ON P0003 ID = 0 V = 200 cm/s ACC = 0");
}

TEST(Conveyor, PositionIsReadOnlyForConveyorOnWithAPosition)
{
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("JCONV", "R_GENERAL_6S", "0"));
    ASSERT_TRUE(job);
    auto* stored = new RobotPos;
    stored->setPosKey("P0003");
    ASSERT_TRUE(job->insertPosition("P0003", stored));
    const std::string pos = R"("RobotPos":{"key":"P0003","ctype":1,"data":[1,2,3]})";

    // The job's position; getRobotPosId answers the key as read.
    auto on = createAs<CONYTRACKCommand>(parse(R"({"type":105,"m_positionId":"P0004",)" + pos + "}"), job.get());
    ASSERT_TRUE(on);
    EXPECT_EQ(on->getRobotPos(), stored);
    EXPECT_EQ(on->getRobotPosId(), "P0004");

    // OUTP, CONVEYOR_POS and the other kinds take no position.
    for (const std::string& text : {R"({"type":105,"m_postype":1,)" + pos + "}",
                                    R"({"type":174,"m_positionId":"P0003",)" + pos + "}",
                                    R"({"type":106,)" + pos + "}"}) {
        auto c = createAs<CONYTRACKCommand>(parse(text), job.get());
        ASSERT_TRUE(c) << text;
        EXPECT_EQ(c->getRobotPos(), nullptr) << text;
    }
    auto conveyorPos = createAs<CONYTRACKCommand>(parse(R"({"type":174,"m_positionId":"P0003",)" + pos + "}"), job.get());
    ASSERT_TRUE(conveyorPos);
    EXPECT_EQ(conveyorPos->toString(), "CONVEYOR_POS ID = 0 P0003");

    // Without a job: no position; "noFile": a private copy freed with the
    // instruction (the sanitizer checks the release).
    auto lone = createAs<CONYTRACKCommand>(parse(R"({"type":105,)" + pos + "}"));
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->getRobotPos(), nullptr);
    auto own = createAs<CONYTRACKCommand>(parse(R"({"type":105,"noFile":true,)" + pos + "}"));
    ASSERT_TRUE(own);
    ASSERT_NE(own->getRobotPos(), nullptr);
    EXPECT_EQ(own->getRobotPos()->data[2], 3.0);
    EXPECT_FALSE(own->toJson().isMember("noFile"));
}

} // namespace
