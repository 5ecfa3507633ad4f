// Seam finding and touch search instructions.
#include "motionparams.h"
#include "program.h"
#include "robotpos.h"
#include "seamcommands.h"
#include "test_flow_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace flowtest;

namespace {

TEST(SeamCommands, SeamFindLines)
{
    struct Case {
        Command::Type type;
        const char* line;
    };
    // Every field set to a distinct number shows which one each label takes.
    const Case cases[] = {
        {Command::CMD_SEARCH_INITIALIZE, "SEARCH_INITIALIZE ID = 1 PRO = 2 CORR = 3"},
        {Command::CMD_SEARCH_MEASURE, "SEARCH_MEASURE ID = 1 POINT = 4 PART = 7 TASK = 8"},
        {Command::CMD_SEARCH_CORR, "SEARCH_CORR ID = 1 POINTA = 4 POINTB = 5 POINTC = 6"},
        {Command::CMD_SEARCH_CANCELCORR, "SEARCH_CANCELCORR ID = 1 USER = 9"},
        {Command::CMD_SEARCH_CALBR, "SEARCH_CALBR ID = 1 USER = 9 PART = 7 TASK = 8 TOOL = 10"},
        {Command::CMD_SEARCH_OFF, "SEARCH_OFF ID = 1"},
        {Command::CMD_SEARCH_START, ""},
    };
    for (const Case& c : cases) {
        SeamFindCommand s(c.type);
        s.m_searchNetID = 1;
        s.m_searchProID = 2;
        s.m_searchCorrect = 3;
        s.m_searchFeaturePA = 4;
        s.m_searchFeaturePB = 5;
        s.m_searchFeaturePC = 6;
        s.m_searchWorkPieNum = 7;
        s.m_searchtaskNum = 8;
        s.m_searchUserCoord = 9;
        s.m_searchToolCoord = 10;
        EXPECT_EQ(s.toString(), c.line);
        s.logout = true;
        // DISABLE is appended even to the empty SEARCH_START line, giving " DISABLE".
        EXPECT_EQ(s.toString(), std::string(c.line) + " DISABLE");
        if (c.type == Command::CMD_SEARCH_START)
            continue;   // a foreign kind: the factory builds that kind's class
        auto back = roundTrip<SeamFindCommand>(s);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toJson(), s.toJson());
    }
    SeamFindCommand zero(Command::CMD_SEARCH_CALBR);
    // A zeroed SeamFind prints ID 0. A SEARCHCommand instead defaults to ID 1.
    EXPECT_EQ(zero.toString(), "SEARCH_CALBR ID = 0 USER = 0 PART = 0 TASK = 0 TOOL = 0");
    EXPECT_EQ(compact(zero.toJson()),
              R"({"logout":false,"m_searchCorrect":0,"m_searchFeaturePA":0,"m_searchFeaturePB":0,)"
              R"("m_searchFeaturePC":0,"m_searchNetID":0,"m_searchProID":0,"m_searchToolCoord":0,)"
              R"("m_searchUserCoord":0,"m_searchWorkPieNum":0,"m_searchtaskNum":0,"type":138,)"
              R"("userParamInt":0,"userParamString":""})");
}

// Fills all seven keys with short distinct names, so each line shows which keys its form writes.
std::unique_ptr<SEARCHCommand> search(Command::Type t)
{
    auto s = std::make_unique<SEARCHCommand>(t);
    s->position1Id = "P1";
    s->position2Id = "P2";
    s->position3Id = "P3";
    s->position4Id = "P4";
    s->position5Id = "P5";
    s->position6Id = "P6";
    s->positionOutId = "PO";
    return s;
}

TEST(SeamCommands, SearchFixedLines)
{
    SEARCHCommand start(Command::CMD_SEARCH_START);
    // The constructor's SEARCH_START prints ID 1 and TYPE 1 with nothing set.
    EXPECT_EQ(start.toString(), "SEARCH_START ID = 1 TYPE = 1");
    auto st = search(Command::CMD_SEARCH_STATIC);
    st->tableID = 2;
    st->delay = 0.5;
    // STATIC writes ID, tableID 2, the output key and delay 0.5.
    EXPECT_EQ(st->toString(), "SEARCH_STATIC ID = 1 2 PO 0.5");
    EXPECT_EQ(search(Command::CMD_SEARCH_END)->toString(), "SEARCH_END ID = 1");
    // OFFSET writes only the first point, and OFFSETEND writes only its keyword.
    EXPECT_EQ(search(Command::CMD_SEARCH_OFFSET)->toString(), "SEARCH_OFFSET P1");
    auto end = search(Command::CMD_SEARCH_OFFSETEND);
    end->logout = true;
    EXPECT_EQ(end->toString(), "SEARCH_OFFSETEND DISABLE");
    SEARCHCommand foreign(Command::CMD_TIMER);
    // A SEARCHCommand built as TIMER writes an empty line.
    EXPECT_EQ(foreign.toString(), "");
}

TEST(SeamCommands, SearchCalcLines)
{
    struct Case {
        int part, calc;
        const char* tail;
    };
    const Case cases[] = {
        {1, 0, " P1 P2 P3 PO"},
        {1, 42, " P1 P2 P3 PO"},
        {2, 0, ""},
        {0, 0, " P1 PO"},
        {0, 1, " P1 P2 PO"},
        {0, 7, " P1 P2 PO"},
        {0, 2, " P1 P2 P3 3"},
        {0, 5, " P1 P2 P3 3"},
        {0, 3, " P1 P2 P3 PO"},
        {0, 4, " P1 P2 P3 P4 PO"},
        {0, 6, " P1 P2 P3 P4 3"},
        {0, 8, " P1 P2 P3 P4 P5 P6 3"},
        {0, 9, " P1 P2 2.5 PO"},
        {0, 10, " P1 P2 P3 P4 4 3"},
        {0, 11, " P1 P2 P3 P4  4 3"},
        {0, 12, ""},
    };
    for (const Case& c : cases) {
        auto s = search(Command::CMD_SEARCH_CALC);
        s->artifactType = c.part;
        s->calculType = c.calc;
        // The three numbers differ, so the tails show which one each form takes: 3 is coordNum, 4
        // is searchParacoordinate and 2.5 is length.
        s->coordNum = 3;
        s->searchParacoordinate = 4;
        s->length = 2.5;
        EXPECT_EQ(s->toString(), "SEARCH_CALC PART = " + std::to_string(c.part) + " TYPE = " +
                                     std::to_string(c.calc) + c.tail);
    }
}

TEST(SeamCommands, SearchDynamicLines)
{
    struct Case {
        std::function<void(SEARCHCommand&)> set;
        const char* line;
    };
    const Case cases[] = {
        {[](SEARCHCommand& s) { s.pointEffet = 1; s.tableID = 2; s.delay = 0.25; },
         "SEARCH_DYNAMIC P0001 ID = 1 2 TYPE = 1 P0009 0.25"},
        {[](SEARCHCommand& s) { s.pointEffet = 1; s.posidtype = 1; s.posidname = "GP$I001"; },
         "SEARCH_DYNAMIC GP$I001 ID = 1 1 TYPE = 1 P0009 0"},
        {[](SEARCHCommand& s) { s.posidtype = 2; }, ""},
        // Another mode has no table form: the speed form with its TYPE.
        {[](SEARCHCommand& s) { s.pointEffet = 2; s.logout = true; },
         "SEARCH_DYNAMIC P0001 ID = 1 TYPE = 2 V = 0 mm/s PL = 0 ACC = 0 DISABLE"},
        // With bindings: each brings its own blank and label.
        {[](SEARCHCommand& s) {
             // m_vUnit 2 prints "VJ = 50 %". A PL given by variable name prints I002.
             s.ParaV = new ParaVCommand;
             s.ParaV->data = 50;
             s.ParaV->m_vUnit = 2;
             s.ParaPL = new ParaPlCommand;
             s.ParaPL->setParaNameAndValue("I002");
             s.ParaACC = new ParaAccCommand;
             s.ParaACC->data = 0.5;
         },
         "SEARCH_DYNAMIC P0001 ID = 1 TYPE = 0 VJ = 50 % PL = I002 ACC = 0.5"},
        // Without bindings (the constructor's): the literals a JSON read makes.
        {[](SEARCHCommand& s) { s.velocity = 20; s.pl = 3; s.acc = 0.25; },
         "SEARCH_DYNAMIC P0001 ID = 1 TYPE = 0 V = 20 mm/s PL = 3 ACC = 0.25"},
    };
    for (const Case& c : cases) {
        auto s = search(Command::CMD_SEARCH_DYNAMIC);
        // Keys the reader takes, so that the JSON boundary builds it again.
        s->position1Id = "P0001";
        s->positionOutId = "P0009";
        c.set(*s);
        EXPECT_EQ(s->toString(), c.line);
        // What the line shows survives JSON; a key kind outside its table
        // is refused there.
        auto back = roundTrip<SEARCHCommand>(*s);
        // posidtype 2 makes the JSON read refuse the command, so back is null.
        if (s->posidtype == 2) {
            EXPECT_FALSE(back);
            continue;
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toString(), s->toString());
    }
}

TEST(SeamCommands, SearchJsonBindings)
{
    // The constructor's instruction writes no bindings and no position.
    SEARCHCommand queued(Command::CMD_SEARCH_START);
    queued.velocity = 30;
    queued.acc = 0.5;
    queued.pl = 2;
    const Json::Value written = queued.toJson();
    // Only plain members appear. velocity is written as 30.0 and acc as 0.50, and the defaults ID
    // 1, tableID 1, coordNum 1 and senseType 1 show.
    EXPECT_EQ(compact(written),
              R"({"ID":1,"acc":0.50,"artifactType":0,"calculType":0,"coordNum":1,"delay":0.0,"length":0.0,)"
              R"("logout":false,"pl":2,"pointEffet":0,"posidname":"","posidtype":0,"position1Id":"",)"
              R"("position2Id":"","position3Id":"","position4Id":"","position5Id":"","position6Id":"",)"
              R"("positionOutId":"","searchParacoordinate":1,"senseType":1,"tableID":1,"type":151,)"
              R"("userParamInt":0,"userParamString":"","velocity":30.0})");

    // Read back, it has three literal bindings from the plain members.
    auto back = roundTrip<SEARCHCommand>(queued);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->ParaV && back->ParaACC && back->ParaPL);
    // The literal speed binding takes m_vUnit 1, matching the mm/s of the plain member.
    EXPECT_EQ(back->ParaV->data, 30);
    EXPECT_EQ(back->ParaV->m_vUnit, 1);
    EXPECT_EQ(back->ParaACC->data, 0.5);
    EXPECT_EQ(back->ParaPL->data, 2);
    const Json::Value again = back->toJson();
    EXPECT_EQ(compact(again["ParaV"]), R"({"data":30.0,"m_vUnit":1,"value":0,"varname":""})");
    EXPECT_EQ(compact(again["ParaACC"]), R"({"data":0.50,"value":0,"varname":""})");
    EXPECT_EQ(compact(again["ParaPL"]), R"({"data":2,"value":0,"varname":""})");

    // Binding objects win over the plain members; a second read replaces them.
    back->paraFormJson(parse(R"({"velocity":1,"ParaV":{"value":2,"varname":"D001","m_vUnit":0}})"), nullptr);
    EXPECT_EQ(back->ParaV->varname, "D001");
    EXPECT_EQ(back->ParaACC->data, 0);
    auto twice = roundTrip<SEARCHCommand>(*back);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->toJson(), back->toJson());
}

TEST(SeamCommands, HostileJsonReadsAsZero)
{
    // Wrongly typed members never throw and leave the caller's JSON as it was.
    const Json::Value hostile = parse(R"({"type":153,"velocity":"fast","ParaV":5,"ParaACC":[1],"pl":{},)"
                                      R"("position1Id":7,"RobotPos":"P0001","noFile":true,"ID":1e12})");
    // The copy shows that the read leaves its input unchanged.
    const Json::Value copy = hostile;
    auto c = readDirect(hostile);
    ASSERT_TRUE(c);
    EXPECT_EQ(hostile, copy);
    auto& s = dynamic_cast<SEARCHCommand&>(*c);
    // A string RobotPos gives no position, and the out-of-range ID 1e12 reads as 0.
    EXPECT_EQ(s.robotPos, nullptr);
    EXPECT_EQ(s.ID, 0);
    ASSERT_TRUE(s.ParaV && s.ParaACC && s.ParaPL);
    // The number 7 in position1Id prints as the text 7. ParaV given as a number still yields a
    // binding, printed as 0 cm/s, and pl given as an object yields 0.
    EXPECT_EQ(s.toString(), "SEARCH_DYNAMIC 7 ID = 0 TYPE = 0 V = 0 cm/s PL = 0 ACC = 0");
}

class SearchWithJob : public ::testing::Test {
protected:
    // Each test gets a new job whose stored position sits under the key P0005.
    void SetUp() override
    {
        job.reset(new ProgramJOB);
        stored = new RobotPos;
        stored->setPosKey("P0005");
        // A fatal failure in SetUp skips the test body, so no test runs without the stored
        // position.
        ASSERT_TRUE(job->insertPosition("P0005", stored));
    }
    // The embedded position sets data[1] to 3, so a test can tell whether the command took the
    // JSON's copy or the job's stored one.
    Json::Value withPosition(int type, const char* key, bool noFile)
    {
        RobotPos pos;
        pos.setPosKey(key);
        pos.data[1] = 3;
        Json::Value j(Json::objectValue);
        j["type"] = type;
        j["position1Id"] = key;
        j["RobotPos"] = pos.toJson();
        if (noFile)
            j["noFile"] = true;
        return j;
    }
    std::unique_ptr<Command> read(const Json::Value& j)
    {
        // createCommand returns a raw pointer, which is wrapped here so each command is freed at
        // the end of the test.
        return std::unique_ptr<Command>(CommandFactory().createCommand(j, job.get()));
    }
    std::unique_ptr<ProgramJOB> job;
    RobotPos* stored = nullptr;
};

TEST_F(SearchWithJob, DynamicSearchTakesThePosition)
{
    // A key the job stores, with noFile absent, links the command to the job's own object.
    // stored->data[1] stays 0, so the embedded position was not copied into it.
    auto shared = read(withPosition(153, "P0005", false));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->getRobotPos(), stored);
    EXPECT_EQ(stored->data[1], 0);

    // noFile true gives the command a separate position holding the embedded data, even though the
    // job stores that key.
    auto priv = read(withPosition(153, "P0005", true));
    ASSERT_TRUE(priv);
    ASSERT_NE(priv->getRobotPos(), nullptr);
    EXPECT_NE(priv->getRobotPos(), stored);
    EXPECT_EQ(priv->getRobotPos()->data[1], 3);

    // A local key the job does not hold is added to the job, and the command points at the added
    // position.
    auto fresh = read(withPosition(153, "P0006", false));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(job->getPosition("P0006"), fresh->getRobotPos());

    // A global key the job does not store stays the instruction's own.
    auto global = read(withPosition(153, "GP0001", false));
    ASSERT_TRUE(global);
    ASSERT_NE(global->getRobotPos(), nullptr);
    EXPECT_TRUE(dynamic_cast<SEARCHCommand&>(*global).ownsRobotPos);

    // Other kinds ignore the position, even one written by a dynamic search.
    auto staticSearch = read(withPosition(152, "P0007", true));
    ASSERT_TRUE(staticSearch);
    EXPECT_EQ(staticSearch->getRobotPos(), nullptr);
    EXPECT_EQ(job->getPosition("P0007"), nullptr);
    // JSON written by a dynamic search carries RobotPos. Read back as type 156, it still gives no
    // position.
    Json::Value asOffset = shared->toJson();
    ASSERT_TRUE(asOffset.isMember("RobotPos"));
    asOffset["type"] = 156;
    EXPECT_EQ(read(asOffset)->getRobotPos(), nullptr);
}

TEST(SeamCommands, FactoryRoundTripOfEveryKind)
{
    for (int type : {134, 135, 136, 137, 138, 139, 151, 152, 153, 154, 155, 156, 157}) {
        // Starts from a JSON holding only the type, then reads the command's own JSON a second
        // time. Both reads must agree, so defaults survive a round trip for each kind listed.
        Json::Value in(Json::objectValue);
        in["type"] = type;
        auto first = create(in);
        ASSERT_TRUE(first) << type;
        EXPECT_EQ(first->type, type);
        auto second = create(first->toJson());
        ASSERT_TRUE(second) << type;
        EXPECT_EQ(second->toJson(), first->toJson()) << type;
        EXPECT_EQ(second->toString(), first->toString()) << type;
    }
}

} // namespace
