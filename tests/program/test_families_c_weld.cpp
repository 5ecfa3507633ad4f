// Arc welding instructions: ARC, TIG, arc tracking, built-in arc functions,
// process line and weld paths.
#include "program.h"
#include "robotpos.h"
#include "test_flow_support.h"
#include "weldcommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace flowtest;

namespace {

// Returns a builder rather than a command, so each call makes a fresh instance and no two cases
// share state. The closure copies `t` and `set`, so it stays valid after `make` returns. An empty
// `set` leaves the constructor's values in place.
template <class C>
std::function<std::unique_ptr<Command>()> make(Command::Type t, std::function<void(C&)> set = nullptr)
{
    return [=]() {
        auto c = std::make_unique<C>(t);
        if (set)
            set(*c);
        // The pointer to the derived class is moved into a `Command` pointer, so `C` must derive
        // publicly from `Command`.
        return std::unique_ptr<Command>(std::move(c));
    };
}

// Pairs a builder with the exact text that `toString` must produce, spaces included.
struct LineCase {
    std::function<std::unique_ptr<Command>()> build;
    const char* line;
};

TEST(WeldCommands, Lines)
{
    using A = ARCCommand;
    using T = Command;
    // Untouched members print as their constructor defaults, for example the 99999 fields and the
    // trailing 0,0,0 of ARCON's TEMP list. A set `logout` adds " DISABLE" after the trailing
    // space, which gives the two spaces.
    const LineCase cases[] = {
        {make<A>(T::CMD_ARCON), "ARCON ID=0 TEMP=0(99999,99999,99999,99999,99999,0,0,0) "},
        {make<A>(T::CMD_ARCON, [](A& a) { a.logout = true; }),
         "ARCON ID=0 TEMP=0(99999,99999,99999,99999,99999,0,0,0)  DISABLE"},
        {make<A>(T::CMD_ARCON,
                 [](A& a) {
                     // Each setter lands in a fixed slot. The parameter id 3 gives ID=3 and
                     // useTemp 1 gives TEMP=1. The arc current 120.5 fills the first TEMP field,
                     // the weld voltage 18 the fifth and the restart flag 1 the seventh.
                     a.arcParameterId = 3;
                     a.useTemp = 1;
                     a.generatingOfArcCurrent = 120.5;
                     a.weldVoltage = 18;
                     a.startUpAgainFlag = 1;
                 }),
         "ARCON ID=3 TEMP=1(120.5,99999,99999,99999,18,0,1,0) "},
        {make<A>(T::CMD_ARCOFF), "ARCOFF ID=0 TEMP=0(99999,99999,99999,0,0) "},
        {make<A>(T::CMD_ARCOFF, [](A& a) { a.quenchingOfArcTime = 0.25; a.preventStickingWireFlag = 1; }),
         "ARCOFF ID=0 TEMP=0(99999,99999,0.25,0,1) "},
        {make<A>(T::CMD_ARCSET, [](A& a) { a.voltage = 21.5; a.current = 180; }), "ARCSET V= 21.5 A= 180"},
        {make<A>(T::CMD_ARCSET, [](A& a) { a.arcsetRamp = 2; }), "ARCSET V= 0 A= 0"},
        {make<A>(T::CMD_ARCSET, [](A& a) { a.arcsetRamp = 1; }), "ARCSET V= 0 A= 0 T = -99999"},
        {make<A>(T::CMD_WVON, [](A& a) { a.arcParameterId = 4; }), "WVON #4"},
        {make<A>(T::CMD_WVOFF), "WVOFF "},
        {make<A>(T::CMD_FEEDWIRE, [](A& a) { a.feedtime = 1.5; }), "FEEDWIRE T = 1.5"},
        {make<A>(T::CMD_REFP,
                 [](A& a) {
                     // The four REFP members are written in this order, separated by single
                     // spaces: point number, key, correction flag, speed.
                     a.refpPointNum = 2;
                     a.positionId = "P0003";
                     a.autoCorrection = 1;
                     a.correctionSpeed = 12.5;
                 }),
         "REFP 2 P0003 1 12.5"},
        {make<A>(T::CMD_SPOTWELD, [](A& a) { a.arcParameterId = 2; a.feedtime = 0.5; }), "SPOTWELD ID = 2 T = 0.5"},
        // A kind the class does not write: the disabled marker alone.
        {make<A>(T::CMD_TIMER, [](A& a) { a.logout = true; }), " DISABLE"},

        {make<TIGWeldCommand>(T::CMD_TIGWELDON, [](TIGWeldCommand& c) { c.l2 = 3; }), "TIGWELDON  L2 = 3"},
        {make<TIGWeldCommand>(T::CMD_TIGWELDON,
                              [](TIGWeldCommand& c) {
                                  // Form 1 writes the time and L2 but not L1, even though `l1`
                                  // holds 9 here.
                                  c.typeOFTIG = 1;
                                  c.timeOFTIG = 0.5;
                                  c.l1 = 9;
                                  c.l2 = 2;
                              }),
         "TIGWELDON T = 0.5 L2 = 2"},
        {make<TIGWeldCommand>(T::CMD_TIGWELDON,
                              [](TIGWeldCommand& c) {
                                  // Form 2 writes L1 and L2. L2 is never set here and prints its
                                  // default 0.
                                  c.typeOFTIG = 2;
                                  c.l1 = 1.25;
                              }),
         "TIGWELDON L1 = 1.25 L2 = 0"},
        {make<TIGWeldCommand>(T::CMD_TIGWELDOFF, [](TIGWeldCommand& c) { c.logout = true; }),
         "TIGWELDOFF DISABLE"},

        {make<ARCTRACKCommand>(T::CMD_ARCTRACKON), "ARCTRACKON ID = 1"},
        {make<ARCTRACKCommand>(T::CMD_ARCTRACKON, [](ARCTRACKCommand& c) { c.isArcTracking = false; }),
         "ARCVTRACKON ID = 1 0"},
        {make<ARCTRACKCommand>(T::CMD_ARCTRACKOFF, [](ARCTRACKCommand& c) { c.ID = 5; }), "ARCTRACKOFF ID = 5"},
        {make<ARCTRACKCommand>(T::CMD_ARCTRACKOFF, [](ARCTRACKCommand& c) { c.isArcTracking = false; }),
         "ARCTRACKOFF ID = 1 0"},

        {make<ARCBUILTINCommand>(T::CMD_ARCBUILTIN), "ARCBUILTIN ID = 0"},
        {make<ARCBUILTINCommand>(T::CMD_ARCBUILTIN,
                                 [](ARCBUILTINCommand& c) {
                                     // The list is written after the ID, one space between values.
                                     // 1500000 is written as a plain integer, not in exponent
                                     // form.
                                     c.ID = 7;
                                     c.Value = {1, -2.5, 1500000};
                                 }),
         "ARCBUILTIN ID = 7 1 -2.5 1500000"},
        {make<CRAFTLINECommand>(T::CMD_CRAFTLINE), "CRAFTLINE 1"},

        {make<PathCommand>(T::CMD_WELDPATHSTART), "WELDPATHSTART"},
        {make<PathCommand>(T::CMD_WELDPATHSTOP), "WELDPATHSTOP"},
        {make<PathCommand>(T::CMD_WELDPATHOFFSET), "WELDPATHOFFSET WELDPATH0 0 0 0 0 0 0 WELDPATH0"},
        {make<PathCommand>(T::CMD_WELDPATHOFFSET,
                           [](PathCommand& p) {
                               // The two path numbers become WELDPATH1 and WELDPATH2 around the
                               // six offsets. The x offset comes first, the c offset sixth, and
                               // the others stay 0.
                               p.initialPath = 1;
                               p.xOffset = 1.5;
                               p.cOffset = -90;
                               p.targetPath = 2;
                           }),
         "WELDPATHOFFSET WELDPATH1 1.5 0 0 0 0 -90 WELDPATH2"},
        {make<PathCommand>(T::CMD_WELDPATHCOUNT), "WELDPATHCOUNT I000 0"},
        // A name with a line break cannot split the line.
        {make<PathCommand>(T::CMD_WELDPATHCOUNT, [](PathCommand& p) { p.varName = "I001\nEND"; p.usePath = 3; }),
         "WELDPATHCOUNT I001 END 3"},
        {make<PathCommand>(T::CMD_STARTOFFSETWELD), "STARTOFFSETWELD"},
    };
    // Each case builds its own command, so a setter in one case cannot leak into the next.
    for (const LineCase& c : cases) {
        auto cmd = c.build();
        // The kind is streamed into the failure message because the cases carry no names.
        EXPECT_EQ(cmd->toString(), c.line) << "type " << cmd->type;
    }
}

TEST(WeldCommands, ArcJson)
{
    ARCCommand on(Command::CMD_ARCON);
    on.arcParameterId = 2;
    on.arcsetRamp = 1;
    on.positionId = "P0001";
    // Every member is written, including ones ARCON's line never uses, with keys in sorted order.
    // Reals keep a fractional part, as in 0.0, and "type" is the numeric kind, 23 here.
    EXPECT_EQ(compact(on.toJson()),
              R"({"anamorphismFlag":0,"arcParameterId":2,"arcsetDistance":-99999.0,"arcsetRamp":1,)"
              R"("arcsetTime_ms":-99999.0,"autoCorrection":0,"correctionSpeed":0.0,"current":0.0,"feedtime":0.0,)"
              R"("generatingOfArcAgainFlag":0,"generatingOfArcCurrent":99999.0,"generatingOfArcTime":99999.0,)"
              R"("generatingOfArcVoltage":99999.0,"logout":false,"positionId":"P0001",)"
              R"("preventStickingWireFlag":0,"quenchingAnamorphismFlag":0,"quenchingOfArcCurrent":99999.0,)"
              R"("quenchingOfArcTime":99999.0,"quenchingOfArcVoltage":99999.0,"refpPointNum":0,)"
              R"("startUpAgainFlag":0,"type":23,"useTemp":0,"userParamInt":0,"userParamString":"","voltage":0.0,)"
              R"("weldCurrent":99999.0,)"
              R"("weldVoltage":99999.0})");

    // Missing members read as zero, not as the constructor's defaults.
    auto bare = create(parse(R"({"type":23})"));
    // ASSERT stops the test before a null result would be dereferenced on the next line.
    ASSERT_TRUE(bare);
    // Every TEMP field prints 0, because absent members read as zero and replace the constructor's
    // 99999 defaults.
    EXPECT_EQ(bare->toString(), "ARCON ID=0 TEMP=0(0,0,0,0,0,0,0,0) ");

    // Three flags are read as reals and truncated toward zero.
    struct Trunc {
        const char* json;
        int ramp, quench, sticking;
    };
    // First row: 1.9 truncates to 1, -1.9 to -1, and 2 stays 2. Second row: -1.9 gives -1, the
    // string "x" reads as 0, and 0.5 truncates to 0.
    const Trunc truncs[] = {
        {R"({"type":25,"arcsetRamp":1.9,"quenchingAnamorphismFlag":-1.9,"preventStickingWireFlag":2})", 1, -1, 2},
        {R"({"type":25,"arcsetRamp":-1.9,"quenchingAnamorphismFlag":"x","preventStickingWireFlag":0.5})", -1, 0, 0},
    };
    for (const Trunc& t : truncs) {
        auto c = readDirect(parse(t.json));
        ASSERT_TRUE(c);
        // A reference cast throws if the result is not an `ARCCommand`, which fails the test
        // instead of reading a wrong object.
        auto& a = dynamic_cast<ARCCommand&>(*c);
        EXPECT_EQ(a.arcsetRamp, t.ramp) << t.json;
        EXPECT_EQ(a.quenchingAnamorphismFlag, t.quench) << t.json;
        EXPECT_EQ(a.preventStickingWireFlag, t.sticking) << t.json;
    }

    // A full round trip keeps every member and the line.
    on.type = Command::CMD_ARCOFF;
    // Switching to ARCOFF changes which members the line uses. The 17.25 shows up as the second
    // TEMP field, and ID=2 comes from `arcParameterId`.
    on.quenchingOfArcVoltage = 17.25;
    on.logout = true;
    auto back = roundTrip<ARCCommand>(on);
    ASSERT_TRUE(back);
    // Comparing both whole JSON forms checks every member at once, not only those the line shows.
    EXPECT_EQ(back->toJson(), on.toJson());
    EXPECT_EQ(back->toString(), "ARCOFF ID=2 TEMP=0(99999,17.25,99999,0,0)  DISABLE");
}

TEST(WeldCommands, TigJsonCarriesOnlyItsForm)
{
    struct Case {
        int form;
        const char* json;
    };
    // Form 0 writes only `l2`. Form 1 adds `timeOFTIG` and `typeOFTIG`, and form 2 adds `l1` and
    // `typeOFTIG`. Form 5 is written exactly like form 0, with no `typeOFTIG` member.
    const Case cases[] = {
        {0, R"({"l2":2.0,"logout":false,"type":67,"userParamInt":0,"userParamString":""})"},
        {1, R"({"l2":2.0,"logout":false,"timeOFTIG":0.50,"type":67,"typeOFTIG":1,"userParamInt":0,)"
            R"("userParamString":""})"},
        {2, R"({"l1":1.0,"l2":2.0,"logout":false,"type":67,"typeOFTIG":2,"userParamInt":0,"userParamString":""})"},
        {5, R"({"l2":2.0,"logout":false,"type":67,"userParamInt":0,"userParamString":""})"},
    };
    for (const Case& c : cases) {
        // A fresh command each pass gives every form the same values: time 0.5, L1 1, L2 2.
        TIGWeldCommand t(Command::CMD_TIGWELDON);
        t.typeOFTIG = c.form;
        t.timeOFTIG = 0.5;
        t.l1 = 1;
        t.l2 = 2;
        EXPECT_EQ(compact(t.toJson()), c.json) << c.form;
        auto back = roundTrip<TIGWeldCommand>(t);
        ASSERT_TRUE(back);
        // A form other than 1 or 2 comes back as 0: the line is the same.
        EXPECT_EQ(back->typeOFTIG, c.form == 5 ? 0 : c.form);
        // Form 5 and form 0 give the same line, so the line still matches even though the form
        // reads back as 0.
        EXPECT_EQ(back->toString(), t.toString());
    }

    // Members that the form does not select are not read: they keep their values.
    TIGWeldCommand keep(Command::CMD_TIGWELDON);
    keep.timeOFTIG = 4;
    keep.l1 = 5;
    // Form 2 selects `l1` and `l2`, so the 9 offered for `timeOFTIG` is skipped and 4 remains.
    keep.paraFormJson(parse(R"({"typeOFTIG":2,"timeOFTIG":9,"l1":6,"l2":7})"), nullptr);
    EXPECT_EQ(keep.timeOFTIG, 4);
    EXPECT_EQ(keep.l1, 6);
    EXPECT_EQ(keep.l2, 7);
}

TEST(WeldCommands, BuiltinListAndPathJson)
{
    ARCBUILTINCommand b(Command::CMD_ARCBUILTIN);
    // An empty list is left out of the JSON entirely rather than written as [].
    EXPECT_FALSE(b.toJson().isMember("Value"));
    b.Value = {1.5, -2};
    EXPECT_EQ(compact(b.toJson()["Value"]), "[1.50,-2.0]");
    auto back = roundTrip<ARCBUILTINCommand>(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Value, b.Value);
    // Reading empties the list first; a missing or non-array "Value" leaves it empty.
    b.paraFormJson(parse(R"({"ID":3,"Value":[4]})"), nullptr);
    EXPECT_EQ(b.Value, std::vector<double>({4}));
    // "1 2" is a string, not an array, so the list is cleared and nothing is read into it.
    b.paraFormJson(parse(R"({"ID":3,"Value":"1 2"})"), nullptr);
    EXPECT_TRUE(b.Value.empty());
    // With the list empty, the line ends at the ID.
    EXPECT_EQ(b.toString(), "ARCBUILTIN ID = 3");

    ARCTRACKCommand t(Command::CMD_ARCTRACKON);
    t.isArcTracking = false;
    t.ID = 4;
    // ARCTRACKON's JSON form holds only its ID, the tracking flag as a boolean, and the common
    // members.
    EXPECT_EQ(compact(t.toJson()),
              R"({"ID":4,"isArcTracking":false,"logout":false,"type":158,"userParamInt":0,"userParamString":""})");

    PathCommand p(Command::CMD_WELDPATHCOUNT);
    p.varName = "I002";
    p.yOffset = 0.5;
    // All six offsets and both path numbers are written even for WELDPATHCOUNT, whose line uses
    // only the name and `usePath`.
    EXPECT_EQ(compact(p.toJson()),
              R"({"aOffset":0.0,"bOffset":0.0,"cOffset":0.0,"initialPath":0,"logout":false,"targetPath":0,)"
              R"("type":181,"usePath":0,"userParamInt":0,"userParamString":"","varName":"I002","xOffset":0.0,)"
              R"("yOffset":0.50,"zOffset":0.0})");
    // A missing "varName" reads as empty, not as the default I000.
    auto bare = create(parse(R"({"type":181})"));
    ASSERT_TRUE(bare);
    // The empty name leaves two spaces between the word and the 0.
    EXPECT_EQ(bare->toString(), "WELDPATHCOUNT  0");
}

// Each test gets a job holding one position keyed P0002 with data[0] 7. The fixture never deletes
// `stored`, which is left with the job it was inserted into.
class RefpWithJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        job.reset(new ProgramJOB);
        stored = new RobotPos;
        stored->setPosKey("P0002");
        stored->data[0] = 7;
        // ASSERT in SetUp ends the test early if the job refuses the key, so no test runs without
        // the stored position.
        ASSERT_TRUE(job->insertPosition("P0002", stored));
    }
    // A REFP (or another kind) carrying a position keyed P0002 with data[0] 99.
    Json::Value withPosition(int type, bool noFile)
    {
        // The JSON position carries 99 in data[0], unlike the stored 7, so the test can tell which
        // object a command ended up with.
        RobotPos pos;
        pos.setPosKey("P0002");
        pos.data[0] = 99;
        Json::Value j = parse(R"({"positionId":"P0002","refpPointNum":1})");
        j["type"] = type;
        j["RobotPos"] = pos.toJson();
        if (noFile)
            j["noFile"] = true;
        return j;
    }
    std::unique_ptr<ProgramJOB> job;
    RobotPos* stored = nullptr;
};

TEST_F(RefpWithJob, TakesPositionOnlyForRefp)
{
    // The job holds the key: its position is used, the JSON values are not.
    std::unique_ptr<Command> shared(CommandFactory().createCommand(withPosition(176, false), job.get()));
    ASSERT_TRUE(shared);
    // The same pointer comes back, and the stored 7 shows the JSON's 99 was not copied into the
    // job's position.
    EXPECT_EQ(shared->getRobotPos(), stored);
    EXPECT_EQ(stored->data[0], 7);
    EXPECT_EQ(shared->toString(), "REFP 1 P0002 0 0");
    // Written whatever the kind, without "noFile".
    const Json::Value written = shared->toJson();
    EXPECT_EQ(written["RobotPos"]["key"].asString(), "P0002");
    EXPECT_FALSE(written.isMember("noFile"));

    // "noFile": a private copy; the job is left alone.
    std::unique_ptr<Command> priv(CommandFactory().createCommand(withPosition(176, true), job.get()));
    ASSERT_TRUE(priv);
    ASSERT_NE(priv->getRobotPos(), nullptr);
    EXPECT_NE(priv->getRobotPos(), stored);
    EXPECT_EQ(priv->getRobotPos()->data[0], 99);
    EXPECT_TRUE(dynamic_cast<ARCCommand&>(*priv).ownsRobotPos);
    EXPECT_EQ(job->getPosition("P0002"), stored);

    // A key the job lacks: a new position handed to the job.
    Json::Value other = withPosition(176, false);
    other["RobotPos"]["key"] = "P0009";
    std::unique_ptr<Command> inserted(CommandFactory().createCommand(other, job.get()));
    ASSERT_TRUE(inserted);
    ASSERT_NE(inserted->getRobotPos(), nullptr);
    EXPECT_EQ(job->getPosition("P0009"), inserted->getRobotPos());
    EXPECT_FALSE(dynamic_cast<ARCCommand&>(*inserted).ownsRobotPos);

    // Any other kind ignores "RobotPos"; so does REFP without a job or "noFile".
    for (int type : {23, 24, 25, 177}) {
        std::unique_ptr<Command> c(CommandFactory().createCommand(withPosition(type, true), job.get()));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->getRobotPos(), nullptr) << type;
    }
    // Without a job and without "noFile", even REFP gets no position.
    EXPECT_EQ(create(withPosition(176, false))->getRobotPos(), nullptr);
    // A non-object "RobotPos" is ignored.
    EXPECT_EQ(create(parse(R"({"type":176,"RobotPos":"P0001","noFile":true})"))->getRobotPos(), nullptr);
}

TEST(WeldCommands, FactoryRoundTripOfEveryKind)
{
    // These numbers are the kinds of this family that go through the factory round trip.
    expectFactoryRoundTripOfKinds({23, 24, 25, 26, 27, 70, 176, 177, 67, 68, 158, 159, 170, 89, 178, 179, 180, 181, 182});
}

} // namespace
