// The move instruction: its line for every kind, its JSON form both ways,
// its target position shared with a job, and moves that lack bindings.
#include "commandfactory.h"
#include "jsonwriter.h"
#include "movecommand.h"
#include "program.h"
#include "robotpos.h"

#include "test_flow_support.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <set>
#include <string>

namespace {

using flowtest::parse;

using T = Command::Type;

// Every binding set, each with a number of its own.
std::unique_ptr<MoveCommand> fullMove(int type)
{
    auto m = std::make_unique<MoveCommand>(T(type));
    m->positionId = "P0001";
    m->ParaV = new ParaVCommand;
    m->ParaV->data = 50;
    m->ParaV->m_vUnit = 2;
    m->ParaPL = new ParaPlCommand;
    m->ParaPL->data = 1;
    m->ParaACC = new ParaAccCommand;
    m->ParaACC->data = 20;
    m->ParaDEC = new ParaDecCommand;
    m->ParaDEC->data = 30;
    m->ParaTIME = new ParaTimeCommand;
    m->ParaTIME->data = 2.5;
    m->ParaSPIN = new ParaSpinCommand;
    m->ParaSPIN->data = 90;
    m->ParaSYNC = new ParaSyncCommand;
    m->ParaSYNC->data = 1;
    m->para = 3;
    m->radius = 5;
    m->side = 6;
    m->length = 7;
    m->width = 8;
    m->margin = 1.5;
    m->polish = 2;
    m->polishAngle = 45;
    // Flat numbers differ from the bindings: the line must not use them.
    m->velocity = 11;
    m->acc = 12;
    m->dec = 13;
    m->pl = 14;
    m->time = 15;
    m->spin = 16;
    m->sync = 17;
    m->ctype = 18;
    return m;
}

std::unique_ptr<MoveCommand> readBack(const MoveCommand& m, ProgramJOB* job = nullptr)
{
    auto back = std::make_unique<MoveCommand>(m.type);
    back->paraFormJson(m.toJson(), job);
    return back;
}

struct KindCase {
    int type;
    const char* line;
};

const KindCase kKinds[] = {
    {1, "MOVJ P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 2.5"},
    {2, "MOVL P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 2.5"},
    {3, "MOVC P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 2.5"},
    {4, "MOVCA P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 SPIN = 90 2.5"},
    {5, "IMOV P0001 VJ = 50 %UF PL = 1 ACC = 20 DEC = 30 2.5"},
    {6, "MOVS P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 2.5"},
    {28, "CIL P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 ID = 3 2.5"},
    {32, "MOVJEXT P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 2.5"},
    {33, "MOVLEXT P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 SYNC = 1 2.5"},
    {34, "MOVCEXT P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 SYNC = 1 2.5"},
    {54, "CILEXT_BEGIN  VJ = 50 % ACC = 20 DEC = 30 ID = 3"},
    {55, "CILEXT_MOVE  VJ = 50 % ACC = 20 DEC = 30"},
    {56, "MOVJDOUBLE P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 2.5"},
    {57, "MOVLDOUBLE P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 2.5"},
    {58, "MOVCDOUBLE P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 2.5"},
    {59, "MOVCADOUBLE P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 SPIN = 90 2.5"},
    {60, "SAMOV P0001 VJ = 50 %UF PL = 1 ACC = 20 DEC = 30 2.5"},
    {63, "LASER_CIRCLE P0001 R = 5 VJ = 50 % ACC = 20 DEC = 30 M = 1.5 2.5"},
    {64, "LASER_RECTANGLE P0001 LENGTH = 7 WIDTH = 8 VJ = 50 % ACC = 20 DEC = 30"},
    {65, "LASER_MIDDLEHOLE P0001 LENGTH = 7 WIDTH = 8 VJ = 50 % ACC = 20 DEC = 30"},
    {66, "LASER_HEX P0001 SIDE = 6 VJ = 50 % ACC = 20 DEC = 30"},
    {109, "POLISH_EDGE P0001 VJ = 50 % PL = 1 ACC = 20 DEC = 30 T = 2 ID = 1 ANGLE = 45 2.5"},
};

TEST(MoveCommand, EveryKindLineAndJson)
{
    const char* members[] = {"velocity", "vUnit", "acc", "dec", "pl", "positionId", "para", "radius",
                             "side", "length", "width", "margin", "spin", "imovecoord", "polish",
                             "polishID", "polishAngle", "sync", "time", "ctype", "posidtype", "posidname",
                             "ParaACC", "ParaV", "ParaDEC", "ParaPL", "ParaTIME", "ParaSPIN", "ParaSYNC",
                             "type", "logout", "userParamInt", "userParamString"};
    for (const KindCase& k : kKinds) {
        auto m = fullMove(k.type);
        EXPECT_EQ(m->toString(), k.line);
        m->logout = true;
        EXPECT_EQ(m->toString(), std::string(k.line) + " DISABLE");
        m->logout = false;

        // The same members for every kind, the type decides nothing.
        const Json::Value json = m->toJson();
        EXPECT_EQ(json.size(), sizeof members / sizeof *members) << k.type;
        for (const char* name : members)
            EXPECT_TRUE(json.isMember(name)) << k.type << " " << name;
        EXPECT_EQ(json["type"].asInt(), k.type);
        EXPECT_EQ(json["ParaV"], m->ParaV->toJson());
        EXPECT_EQ(json["ctype"].asInt(), 18);
        EXPECT_FALSE(json.isMember("noFile"));

        // The factory builds the kind back; it writes the same JSON and line.
        std::unique_ptr<Command> built(CommandFactory().createCommand(json, nullptr));
        auto* back = dynamic_cast<MoveCommand*>(built.get());
        ASSERT_NE(back, nullptr) << k.type;
        EXPECT_EQ(back->type, k.type);
        EXPECT_EQ(ovk::compactJson(back->toJson()), ovk::compactJson(json)) << k.type;
        EXPECT_EQ(back->toString(), k.line);
    }
    EXPECT_FALSE(MoveCommand::isMoveType(7));
    EXPECT_TRUE(MoveCommand::isMoveType(109));
}

TEST(MoveCommand, NewMovjJsonReadBackAndWrittenAgain)
{
    MoveCommand movj(Command::CMD_MOVJ);
    movj.velocity = 50;
    movj.acc = 100;
    movj.dec = 100;
    const std::string flat =
        R"({"acc":100.0,"ctype":0,"dec":100.0,"imovecoord":"UF","length":0.0,"logout":false,"margin":0.0,)"
        R"("para":0,"pl":0.0,"polish":0,"polishAngle":0.0,"polishID":1,"posidname":"","posidtype":0,)"
        R"("positionId":"","radius":0.0,"side":0.0,"spin":0,"sync":0,"time":0,"type":1,"userParamInt":0,)"
        R"("userParamString":"","vUnit":0,"velocity":50.0,"width":0.0})";
    EXPECT_EQ(ovk::compactJson(movj.toJson(), false), flat);

    // Read back: all seven bindings, literals of the flat members; the speed
    // in mm/s.
    MoveCommand again(Command::CMD_MOVJ);
    again.paraFormJson(parse(flat), nullptr);
    ASSERT_TRUE(again.ParaV && again.ParaACC && again.ParaDEC && again.ParaPL && again.ParaTIME && again.ParaSPIN
                && again.ParaSYNC);
    EXPECT_EQ(ovk::compactJson(again.toJson(), false),
              R"({"ParaACC":{"data":100.0,"value":0,"varname":""},)"
              R"("ParaDEC":{"data":100.0,"value":0,"varname":""},)"
              R"("ParaPL":{"data":0,"value":0,"varname":""},)"
              R"("ParaSPIN":{"data":0.0,"value":0,"varname":""},)"
              R"("ParaSYNC":{"data":0,"value":0,"varname":""},)"
              R"("ParaTIME":{"data":0.0,"value":0,"varname":""},)"
              R"("ParaV":{"data":50.0,"m_vUnit":1,"value":0,"varname":""},)"
                  + flat.substr(1));
    EXPECT_EQ(again.toString(), "MOVJ  V = 50 mm/s PL = 0 ACC = 100 DEC = 100 0");

    // The line of the model's own example.
    again.positionId = "P0001";
    again.ParaV->m_vUnit = 2;
    EXPECT_EQ(again.toString(), "MOVJ P0001 VJ = 50 % PL = 0 ACC = 100 DEC = 100 0");
    again.posidtype = 1;
    again.posidname = "P$I001";
    EXPECT_EQ(again.toString(), "MOVJ P$I001 VJ = 50 % PL = 0 ACC = 100 DEC = 100 0");
    EXPECT_EQ(again.getRobotPosId(), "P0001");
    // Any other posidtype keeps the keyword and writes the key.
    again.posidtype = 2;
    EXPECT_EQ(again.toString(), "MOVJ P0001 VJ = 50 % PL = 0 ACC = 100 DEC = 100 0");
}

TEST(MoveCommand, JsonReadingRules)
{
    // A flat speed in per cent without "ParaV" becomes a speed in mm/s.
    MoveCommand m(Command::CMD_MOVL);
    m.paraFormJson(parse(R"({"velocity":50,"vUnit":2,"pl":2.9,"time":3,"spin":-4,"sync":5.5})"), nullptr);
    EXPECT_EQ(m.vUnit, 2);
    EXPECT_EQ(m.ParaV->m_vUnit, 1);
    EXPECT_EQ(m.ParaPL->data, 2);
    EXPECT_EQ(m.imovecoord, "");   // absent members read as empty / 0
    EXPECT_EQ(m.polishID, 0);
    EXPECT_EQ(m.toString(), "MOVL  V = 50 mm/s PL = 2 ACC = 0 DEC = 0 3");
    EXPECT_EQ(m.ParaSPIN->data, -4.0);
    EXPECT_EQ(m.ParaSYNC->data, 5);

    // Reading again replaces every binding.
    m.paraFormJson(parse(R"({"ParaV":{"m_vUnit":2,"value":1,"data":0,"varname":"I003"},"acc":7})"), nullptr);
    EXPECT_EQ(m.toString(), "MOVL  VJ = I003 PL = 0 ACC = 7 DEC = 0 0");

    // Hostile members read as zero and never throw; the caller's JSON is
    // left as it was.
    const Json::Value hostile = parse(R"({"velocity":"fast","ParaV":5,"ParaACC":[1],"positionId":{},)"
                                      R"("RobotPos":"P0001","noFile":true,"time":"3","logout":"yes"})");
    const Json::Value copy = hostile;
    MoveCommand h(Command::CMD_MOVJ);
    h.paraFormJson(hostile, nullptr);
    EXPECT_EQ(hostile, copy);
    EXPECT_EQ(h.robotPos, nullptr);
    EXPECT_EQ(h.toString(), "MOVJ  V = 0 cm/s PL = 0 ACC = 0 DEC = 0 0");
    h.paraFormJson(Json::Value("not an object"), nullptr);
    EXPECT_EQ(h.toString(), "MOVJ  V = 0 mm/s PL = 0 ACC = 0 DEC = 0 0");
}

class MoveWithJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        job.reset(ProgramJOB::createAndOpen("JMOVE", "R_GENERAL_6S", "0"));
        stored = new RobotPos;
        stored->setPosKey("P0001");
        stored->data[0] = 12.5;
        ASSERT_TRUE(job->insertPosition("P0001", stored));
    }
    std::unique_ptr<MoveCommand> moveAtStored()
    {
        auto m = fullMove(Command::CMD_MOVJ);
        m->robotPos = stored;
        return m;
    }
    std::unique_ptr<ProgramJOB> job;
    RobotPos* stored = nullptr;
};

TEST_F(MoveWithJob, SharesTheJobsPosition)
{
    auto m = moveAtStored();
    const Json::Value json = m->toJson();
    ASSERT_TRUE(json["RobotPos"].isObject());
    EXPECT_EQ(json["RobotPos"]["key"].asString(), "P0001");

    // The job has the key: the move refers to the job's own position.
    auto same = readBack(*m, job.get());
    EXPECT_EQ(same->robotPos, stored);
    EXPECT_FALSE(same->ownsRobotPos);

    // Without a job nothing is looked up ("noFile" is never written).
    EXPECT_EQ(readBack(*m)->getRobotPos(), nullptr);

    // A job without the key takes a new position from the JSON.
    std::unique_ptr<ProgramJOB> other(ProgramJOB::createAndOpen("JOTHER", "R_GENERAL_6S", "0"));
    auto inserted = readBack(*m, other.get());
    ASSERT_NE(inserted->robotPos, nullptr);
    EXPECT_NE(inserted->robotPos, stored);
    EXPECT_EQ(other->getPosition("P0001"), inserted->robotPos);
    EXPECT_FALSE(inserted->ownsRobotPos);
    EXPECT_EQ(inserted->robotPos->data[0], 12.5);

    // Reading JSON without "RobotPos" leaves the position as it was.
    same->paraFormJson(parse(R"({"velocity":1})"), job.get());
    EXPECT_EQ(same->robotPos, stored);
}

TEST_F(MoveWithJob, PrivatePositionsAndKindsWithoutTarget)
{
    auto m = moveAtStored();
    Json::Value json = m->toJson();
    json["noFile"] = true;

    // "noFile": a copy of its own, freed with the move.
    auto own = std::make_unique<MoveCommand>(Command::CMD_MOVJ);
    own->paraFormJson(json, job.get());
    ASSERT_NE(own->robotPos, nullptr);
    EXPECT_NE(own->robotPos, stored);
    EXPECT_TRUE(own->ownsRobotPos);
    EXPECT_EQ(own->robotPos->key, "P0001");
    // Read again: the old copy is replaced (and freed), the job is untouched.
    own->paraFormJson(json, job.get());
    EXPECT_EQ(job->getPosition("P0001"), stored);

    // CILEXT_BEGIN and CILEXT_MOVE never read a position.
    for (int type : {54, 55}) {
        MoveCommand cil{T(type)};
        cil.paraFormJson(json, job.get());
        EXPECT_EQ(cil.robotPos, nullptr) << type;
    }

    // A move from the continuous-motion queue: flat numbers and a private
    // position, no binding members.
    MoveCommand queued(Command::CMD_MOVL);
    queued.velocity = 100;
    queued.pl = 2;
    ovk::setOwnedPosition(queued.robotPos, queued.ownsRobotPos, new RobotPos(*stored));
    const Json::Value q = queued.toJson();
    for (const char* b : {"ParaV", "ParaACC", "ParaDEC", "ParaPL", "ParaTIME", "ParaSPIN", "ParaSYNC", "noFile"})
        EXPECT_FALSE(q.isMember(b)) << b;
    EXPECT_EQ(q["RobotPos"]["key"].asString(), "P0001");
}

TEST_F(MoveWithJob, ToPoint)
{
    MoveCommand none(Command::CMD_MOVJ);
    none.positionId = "P0009";
    EXPECT_TRUE(none.toPoint().isNull());
    EXPECT_EQ(none.getRobotPos(), nullptr);
    EXPECT_EQ(none.getRobotPosId(), "P0009");

    auto m = moveAtStored();
    const Json::Value point = m->toPoint();
    ASSERT_TRUE(point.isObject());
    EXPECT_EQ(point.size(), 1u);
    EXPECT_EQ(point["RobotPos"], stored->toJson());
}

TEST(MoveCommand, MissingBindingsWriteWhatJsonWouldBuild)
{
    // As the job-file reader builds a MOVJ without PL, ACC, DEC and time.
    MoveCommand reader(Command::CMD_MOVJ);
    reader.positionId = "P0001";
    reader.ParaV = new ParaVCommand;
    reader.ParaV->data = 50;
    reader.ParaV->m_vUnit = 2;
    EXPECT_EQ(reader.toString(), "MOVJ P0001 VJ = 50 % PL = 0 ACC = 0 DEC = 0 0");
    EXPECT_EQ(readBack(reader)->toString(), reader.toString());

    // Every kind built from flat numbers only (no binding at all) has a
    // line, and that line survives the trip through JSON.
    for (const KindCase& k : kKinds) {
        MoveCommand m{T(k.type)};
        m.positionId = "P0002";
        m.velocity = 40;
        m.vUnit = 1;
        m.acc = 10;
        m.dec = 20;
        m.pl = 3;
        m.time = 4;
        m.spin = 5;
        m.sync = 6;
        const std::string line = m.toString();
        EXPECT_EQ(readBack(m)->toString(), line) << k.type;
        EXPECT_NE(line.find("V = 40 mm/s"), std::string::npos) << line;
        EXPECT_NE(line.find(" ACC = 10 DEC = 20"), std::string::npos) << line;
    }
    MoveCommand movca(Command::CMD_MOVCA);
    movca.spin = 5;
    movca.time = 4;
    EXPECT_EQ(movca.toString(), "MOVCA  V = 0 mm/s PL = 0 ACC = 0 DEC = 0 SPIN = 5 4");
    MoveCommand movlext(Command::CMD_MOVLEXT);
    movlext.sync = 6;
    EXPECT_EQ(movlext.toString(), "MOVLEXT  V = 0 mm/s PL = 0 ACC = 0 DEC = 0 SYNC = 6 0");

    // A missing PL binding writes the flat PL as it stands.
    MoveCommand half(Command::CMD_MOVL);
    half.pl = 0.5;
    EXPECT_EQ(half.toString(), "MOVL  V = 0 mm/s PL = 0.5 ACC = 0 DEC = 0 0");

    // A laser shape as the reader builds it: flat speed with its unit. The
    // line keeps the unit; the JSON form carries it in "velocity"/"vUnit".
    MoveCommand hex(Command::CMD_LASER_HEX);
    hex.positionId = "P0003";
    hex.side = 6;
    hex.velocity = 50;
    hex.vUnit = 2;
    hex.acc = 10;
    hex.dec = 20;
    hex.logout = true;
    EXPECT_EQ(hex.toString(), "LASER_HEX P0003 SIDE = 6 VJ = 50 % ACC = 10 DEC = 20 DISABLE");
    const Json::Value hj = hex.toJson();
    EXPECT_FALSE(hj.isMember("ParaV"));
    EXPECT_EQ(hj["velocity"].asDouble(), 50.0);
    EXPECT_EQ(hj["vUnit"].asInt(), 2);
    hex.vUnit = 0;
    EXPECT_EQ(hex.toString(), "LASER_HEX P0003 SIDE = 6 V = 50 cm/s ACC = 10 DEC = 20 DISABLE");
    hex.vUnit = 9;   // out of the unit table: no unit text, no crash
    EXPECT_EQ(hex.toString(), "LASER_HEX P0003 SIDE = 6 V = 50 ACC = 10 DEC = 20 DISABLE");

    // A move of a kind outside the table.
    MoveCommand odd{T(7)};
    EXPECT_EQ(odd.toString(), "/// PL = 0 ACC = 0 DEC = 0");
}

TEST(MoveCommand, TextsCannotSplitTheLine)
{
    auto m = fullMove(Command::CMD_IMOV);
    m->positionId = "P0001\nMOVJ P0002";
    m->imovecoord = "UF\r\nEND";
    EXPECT_EQ(m->toString(), "IMOV P0001 MOVJ P0002 VJ = 50 %UF  END PL = 1 ACC = 20 DEC = 30 2.5");
}

} // namespace
