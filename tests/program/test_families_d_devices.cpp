// Vision, screwing, punching and press-tending instructions: their lines,
// their JSON forms and which kinds take a position from JSON.
#include "commandfactory.h"
#include "presscommands.h"
#include "program.h"
#include "punchcommands.h"
#include "robotpos.h"
#include "visioncommands.h"

#include "test_flow_support.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using flowtest::create;
using flowtest::parse;

using T = Command::Type;

// Builds a new instruction of `type`, lets `setup` change it and compares
// its line.
template <class C>
struct LineCase {
    // The kind is kept as an int and converted to the enum when the command is built.
    int type;
    // May be left empty (nullptr), in which case the command keeps its constructor values.
    std::function<void(C&)> setup;
    const char* line;
};

// Builds each instruction with brace initialization from the converted kind, applies `setup` only
// when it is non-empty, and compares the line. The kind goes into the failure message.
template <class C>
void expectLines(std::initializer_list<LineCase<C>> cases)
{
    for (const LineCase<C>& c : cases) {
        // Any int converts to the enum. A kind the class does not write, like CMD_MOVJ below,
        // yields "#UNKNOWN COMMAND!!".
        C cmd{T(c.type)};
        if (c.setup)
            c.setup(cmd);
        EXPECT_EQ(cmd.toString(), c.line) << c.type;
    }
}

TEST(Vision, LineOfEveryKind)
{
    // ID defaults to 1. VISION_POSNUM writes 0 when no variable name is set. VISION_POS always has
    // two spaces after its word and a space before the key, even when the key is empty.
    expectLines<VisionCommand>({
        {79, nullptr, "VISION_RUN ID = 1"},
        {80, [](VisionCommand& v) { v.ID = 4; }, "VISION_TRG ID = 4"},
        {81, nullptr, "VISION_POSNUM ID = 1 0"},
        {81, [](VisionCommand& v) { v.M_STRPOSNUM = "I003"; }, "VISION_POSNUM ID = 1 I003"},
        {82, nullptr, "VISION_POS  ID = 1 "},
        {82, [](VisionCommand& v) { v.logout = true; }, "VISION_POS  ID = 1  DISABLE"},
        {82, [](VisionCommand& v) { v.ID = 3; v.m_positionId = "P0010"; }, "VISION_POS  ID = 3 P0010"},
        {83, nullptr, "VISION_CLEAR ID = 1"},
        {84, [](VisionCommand& v) { v.logout = true; }, "VISION_END ID = 1 DISABLE"},
        {Command::CMD_MOVJ, nullptr, "#UNKNOWN COMMAND!!"},
    });
}

TEST(Screw, LineJsonAndVariableKind)
{
    // The default type 0 writes TIGHT with the variable GI001, type 1 writes UNSCREW and type 2
    // writes FREE plus the spin time. Type 3 writes nothing but the disabled marker.
    expectLines<SCREWCommand>({
        {143, nullptr, "SCREW ID = 1 TIGHT GI001"},
        // varType changes nothing in the line.
        {143, [](SCREWCommand& s) { s.varType = 0; }, "SCREW ID = 1 TIGHT GI001"},
        {143, [](SCREWCommand& s) { s.screwType = 1; s.screwID = 2; s.varName = "D001"; }, "SCREW ID = 2 UNSCREW D001"},
        {143, [](SCREWCommand& s) { s.screwType = 2; s.varName = "I002"; s.maxSpinTime = 2.5; },
         "SCREW ID = 1 FREE I002 2.5"},
        {143, [](SCREWCommand& s) { s.screwType = 3; }, ""},
        {143, [](SCREWCommand& s) { s.screwType = 3; s.logout = true; }, " DISABLE"},
    });
    SCREWCommand s(Command::CMD_SCREW);
    s.screwType = 2;
    s.varType = 4;
    s.varName = "GD007";
    s.maxSpinTime = 1.25;
    // `varType` and `maxSpinTime` are both written to JSON, even though `varType` never shows in
    // the line.
    const Json::Value json = s.toJson();
    EXPECT_EQ(json["varType"].asInt(), 4);
    EXPECT_EQ(json["maxSpinTime"].asDouble(), 1.25);
    auto back = create(json);
    ASSERT_TRUE(dynamic_cast<SCREWCommand*>(back.get()));
    EXPECT_EQ(back->toJson(), json);
    EXPECT_EQ(back->toString(), "SCREW ID = 1 FREE GD007 1.25");
}

TEST(Punch, LineOfEveryKind)
{
    // PICKSAFEPOS, PICKUPPERPOS, LAYSAFEPOS and LAYUPPERPOS end with the step, which defaults to
    // 1. PUNCH_MOVE, PICKPOS and LAYPOS stop after the mark. Without a key the move word is
    // followed by two spaces.
    expectLines<PUNCHCommand>({
        {160, nullptr, "PUNCH 1"},
        {162, [](PUNCHCommand& p) { p.time = 1.5; }, "PUNCH_PICK 1.5 1"},
        {166, [](PUNCHCommand& p) { p.time = 100; p.unDelete = 0; p.logout = true; }, "PUNCH_LAY 100 0 DISABLE"},
        {161, nullptr, "PUNCH_MOVE MovJ  0 0"},
        {163, [](PUNCHCommand& p) { p.moveType = "MovL"; p.positionId = "P0002"; p.V = 300; p.markPoint = 1; p.step = 2; },
         "PUNCH_PICKSAFEPOS MovL P0002 300 1 2"},
        {164, [](PUNCHCommand& p) { p.positionId = "P0002"; p.V = 12.5; }, "PUNCH_PICKUPPERPOS MovJ P0002 12.5 0 1"},
        {165, [](PUNCHCommand& p) { p.positionId = "P0002"; }, "PUNCH_PICKPOS MovJ P0002 0 0"},
        {167, [](PUNCHCommand& p) { p.positionId = "P0002"; }, "PUNCH_LAYSAFEPOS MovJ P0002 0 0 1"},
        {168, [](PUNCHCommand& p) { p.positionId = "P0002"; }, "PUNCH_LAYUPPERPOS MovJ P0002 0 0 1"},
        {169, [](PUNCHCommand& p) { p.positionId = "P0002"; }, "PUNCH_LAYPOS MovJ P0002 0 0"},
        // Another move word the reader takes is written with the key.
        {161, [](PUNCHCommand& p) { p.moveType = "MovC"; p.positionId = "P0002"; }, "PUNCH_MOVE MovC P0002 0 0"},
        {Command::CMD_MOVJ, nullptr, "#UNKNOWN COMMAND!!"},
    });
}

TEST(Punch, JsonReadsTheTimeAsAnInteger)
{
    PUNCHCommand p(Command::CMD_PUNCH_LAY);
    // 2.5 is written to JSON as a real. The line below shows it read back as 2.
    p.time = 2.5;
    p.V = 33.5;
    const Json::Value json = p.toJson();
    for (const char* m : {"positionId", "markPoint", "V", "unDelete", "time", "moveType", "step"})
        EXPECT_TRUE(json.isMember(m)) << m;
    EXPECT_FALSE(json.isMember("RobotPos"));
    auto back = create(json);
    ASSERT_TRUE(dynamic_cast<PUNCHCommand*>(back.get()));
    // The time travels as a real but is read back as an integer.
    EXPECT_EQ(back->toString(), "PUNCH_LAY 2 1");
    // Missing members read as 0 or "", not as the defaults.
    EXPECT_EQ(create(parse(R"({"type":163})"))->toString(), "PUNCH_PICKSAFEPOS 0 0 0");
}

TEST(Press, MovementLines)
{
    // In the first case, unit 2 with MovJ prints VJ and %, and palletOn 1 adds ID = 4. In the
    // second, MovL prints V and mm/s, and the E key with MovL adds SYNC = 1.
    expectLines<NEWPUNCHCommand>({
        {190, [](NEWPUNCHCommand& n) { n.positionId = "P0005"; n.V = 30; n.vUnit = 2; n.pl = 1; n.palletOn = 1; n.ID = 4; },
         "PH_RELOCALUPPOS P0005 MovJ VJ = 30 % PL = 1 ID = 4"},
        {183, [](NEWPUNCHCommand& n) { n.positionId = "E0002"; n.moveType = "MovL"; n.V = 500; n.sync = 1; },
         "PH_TOPREVSAFEPOS E0002 MovL V = 500 mm/s PL = 0 SYNC = 1"},
        // The safe-position kinds never write ID; the others only for 1.
        {186, [](NEWPUNCHCommand& n) { n.positionId = "P0001"; n.palletOn = 1; },
         "PH_RELOCALSAFEPOS P0001 MovJ VJ = 0 mm/s PL = 0"},
        {187, [](NEWPUNCHCommand& n) { n.positionId = "P0001"; n.palletOn = 2; },
         "PH_TOPREVUPPOS P0001 MovJ VJ = 0 mm/s PL = 0"},
        {192, [](NEWPUNCHCommand& n) { n.positionId = "GE0001"; n.palletOn = 1; n.moveType = "MovL"; n.sync = 2; },
         "PH_REACHDROPPOS GE0001 MovL V = 0 mm/s PL = 0 ID = 1 SYNC = 2"},
        // SYNC only for an E/GE key with MovL.
        {191, [](NEWPUNCHCommand& n) { n.positionId = "P0001"; n.moveType = "MovL"; n.sync = 1; },
         "PH_REACHPICKPOS P0001 MovL V = 0 mm/s PL = 0"},
        {191, [](NEWPUNCHCommand& n) { n.positionId = "E0001"; n.sync = 1; n.logout = true; },
         "PH_REACHPICKPOS E0001 MovJ VJ = 0 mm/s PL = 0 DISABLE"},
        // Another move type and a unit outside the table.
        {184, [](NEWPUNCHCommand& n) { n.positionId = "P0001"; n.moveType = "x"; n.V = 5; n.vUnit = 7; },
         "PH_REPREVSAFEPOS P00015 PL = 0"},
    });
}

TEST(Press, OtherLines)
{
    // Workstation 0 writes LOCAL and 1 writes PREV. Workstation 2 drops that word, and with the
    // notice also drops NOTICE/UNNOTICE. Wait inputs 0 and 1 add an ID, while 9 names SPAREDIN4
    // without one. Values outside the table (10, -1, and outputs 8 and -1) leave only the state
    // glued to the word.
    expectLines<NEWPUNCHCommand>({
        {193, nullptr, "PH_DEALBEFOREPICK LOCAL"},
        {194, [](NEWPUNCHCommand& n) { n.workstation = 1; }, "PH_DEALBEFOREDROP PREV"},
        {199, [](NEWPUNCHCommand& n) { n.workstation = 2; }, "PH_STARTPUNCH"},
        {200, nullptr, "PH_WAITPUNCHDONE LOCAL"},
        {196, nullptr, "PH_DEALAFTERDROP LOCAL NOTICE"},
        {195, [](NEWPUNCHCommand& n) { n.workstation = 1; n.notice = 1; }, "PH_DEALAFTERPICK PREV UNNOTICE"},
        {195, [](NEWPUNCHCommand& n) { n.workstation = 2; n.notice = 2; }, "PH_DEALAFTERPICK"},
        {197, nullptr, "PH_FIXTUREOPEN FIXTURE_ID = 0 0"},
        {198, [](NEWPUNCHCommand& n) { n.fixture = 2; n.time = 3; }, "PH_FIXTURECLOSE FIXTURE_ID = 2 3"},
        {201, [](NEWPUNCHCommand& n) { n.ID = 3; }, "PH_WAITDIN PREVTOPPOS ID = 3 0"},
        {201, [](NEWPUNCHCommand& n) { n.waitInValue = 1; n.ID = 2; n.waitInState = 1; },
         "PH_WAITDIN LOCALTOPPOS ID = 2 1"},
        {201, [](NEWPUNCHCommand& n) { n.waitInValue = 9; n.waitInState = 1; }, "PH_WAITDIN SPAREDIN4 1"},
        {201, [](NEWPUNCHCommand& n) { n.waitInValue = 10; n.waitInState = 1; }, "PH_WAITDIN1"},
        {201, [](NEWPUNCHCommand& n) { n.waitInValue = -1; }, "PH_WAITDIN0"},
        {202, [](NEWPUNCHCommand& n) { n.outValue = 2; }, "PH_DOUT PICKCOMPLETE 0"},
        {202, [](NEWPUNCHCommand& n) { n.outValue = 7; n.outState = 1; }, "PH_DOUT SPAREDOUT4 1"},
        {202, [](NEWPUNCHCommand& n) { n.outValue = 8; n.outState = 1; }, "PH_DOUT1"},
        {202, [](NEWPUNCHCommand& n) { n.outValue = -1; n.outState = 1; }, "PH_DOUT1"},
        {205, nullptr, "PH_MULTIPLEPUNON ID = 1  LOCAL"},
        {206, [](NEWPUNCHCommand& n) { n.workstation = 1; }, "PH_MULTIPLEPUNOFF ID = 1  PREV"},
        {206, [](NEWPUNCHCommand& n) { n.workstation = 5; n.logout = true; }, "PH_MULTIPLEPUNOFF ID = 1  DISABLE"},
        {203, nullptr, "#UNKNOWN COMMAND!!"},
    });
}

TEST(Press, JsonRoundTrip)
{
    // A kind whose line carries none of the coded fields: every field, out of
    // the tables of the others too, travels through JSON.
    NEWPUNCHCommand n(Command::CMD_PH_FIXTUREOPEN);
    n.V = 12.25;
    n.vUnit = 2;
    n.moveType = "MovL";
    int value = 1;
    for (int* f : {&n.pl, &n.workstation, &n.notice, &n.fixture, &n.time, &n.waitInValue, &n.waitInState,
                   &n.outValue, &n.outState, &n.palletOn, &n.ID, &n.sync})
        *f = ++value;
    const Json::Value json = n.toJson();
    EXPECT_EQ(json["sync"].asInt(), value);
    auto back = create(json);
    ASSERT_TRUE(dynamic_cast<NEWPUNCHCommand*>(back.get()));
    EXPECT_EQ(back->toJson(), json);
    EXPECT_EQ(back->toString(), n.toString());
}

// Which kinds take "RobotPos" from JSON, and the position they get.
TEST(DevicePositions, OnlyPositionKindsReadThePosition)
{
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("JDEV", "R_GENERAL_6S", "0"));
    ASSERT_TRUE(job);
    auto* stored = new RobotPos;
    stored->setPosKey("P0002");
    ASSERT_TRUE(job->insertPosition("P0002", stored));
    // Both key spellings are given, since some classes read `positionId` and others
    // `m_positionId`.
    const std::string pos = R"("positionId":"P0002","m_positionId":"P0002","RobotPos":{"key":"P0002","ctype":1})";
    struct Case {
        int type;
        bool takes;
    };
    // The kinds that take the position are VISION_POS (82), the punch moves (161, 169) and the
    // press moves (183, 192). The rest ignore the same JSON.
    const Case cases[] = {{79, false}, {81, false}, {82, true},  {160, false}, {161, true},
                          {162, false}, {166, false}, {169, true}, {183, true},  {192, true},
                          {193, false}, {202, false}, {205, false}};
    for (const Case& c : cases) {
        auto cmd = create(parse(R"({"type":)" + std::to_string(c.type) + "," + pos + "}"), job.get());
        ASSERT_TRUE(cmd) << c.type;
        EXPECT_EQ(cmd->getRobotPos(), c.takes ? stored : nullptr) << c.type;
        // The key is answered from the JSON whether or not a position was taken.
        EXPECT_EQ(cmd->getRobotPosId(), "P0002") << c.type;
        // Whatever was taken is written back; "noFile" never is.
        const Json::Value back = cmd->toJson();
        EXPECT_EQ(back.isMember("RobotPos"), c.takes) << c.type;
        EXPECT_FALSE(back.isMember("noFile")) << c.type;
    }

    // A position read for a kind that did not read it from JSON is still
    // written when set.
    VisionCommand run(Command::CMD_VISION_RUN);
    // Setting the pointer by hand on a kind that never reads "RobotPos" still gets it written.
    run.robotPos = stored;
    EXPECT_EQ(run.toJson()["RobotPos"]["key"].asString(), "P0002");

    // "noFile": a private copy, freed with the instruction; without a job and
    // without "noFile" no position.
    for (int type : {82, 161, 183}) {
        const std::string text = R"({"type":)" + std::to_string(type) + "," + pos;
        auto own = create(parse(text + R"(,"noFile":true})"));
        ASSERT_TRUE(own) << type;
        ASSERT_NE(own->getRobotPos(), nullptr) << type;
        EXPECT_NE(own->getRobotPos(), stored) << type;
        EXPECT_EQ(create(parse(text + "}"))->getRobotPos(), nullptr) << type;
    }

    // A position the job does not hold yet is handed to the job.
    auto fresh = create(parse(R"({"type":165,"positionId":"P0009","RobotPos":{"key":"P0009","ctype":1}})"), job.get());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getRobotPos(), job->getPosition("P0009"));
    EXPECT_NE(fresh->getRobotPos(), nullptr);
}

} // namespace
