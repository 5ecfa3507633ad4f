// Motion parameter bindings: line pieces, variable names, JSON both ways,
// and the destructor lines of a move's bindings.
#include "jsonwriter.h"
#include "motionparams.h"
#include "movecommand.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <string>

namespace {

// Same helper as elsewhere: the reader's success flag is ignored.
Json::Value parse(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// Builds a binding with its kind, literal and variable name. decltype(B::data) lets the same
// helper take int data for PL and SYNC and double data for the others.
template <class B>
std::unique_ptr<B> binding(int value, decltype(B::data) data, const char* name = "")
{
    auto b = std::make_unique<B>();
    b->value = value;
    b->data = data;
    b->varname = name;
    return b;
}

TEST(MotionBinding, SpeedPieces)
{
    struct Case {
        int unit;
        int value;
        double data;
        const char* name;
        const char* text;
    };
    // With kind 0 the literal is written, followed by the unit text indexed by m_vUnit: 0 gives
    // cm/s, 1 gives mm/s and 2 gives %. Unit 2 also switches the keyword to VJ, even when a
    // variable name is written. Units outside 0 to 2, such as 3, -1 or 1000000, write the keyword
    // V and no unit text.
    const Case cases[] = {
        {1, 0, 0.0, "", " V = 0 mm/s"},            // constructor defaults
        {2, 0, 50.0, "", " VJ = 50 %"},
        {1, 0, 12.5, "", " V = 12.5 mm/s"},
        {0, 0, 12.5, "", " V = 12.5 cm/s"},
        {2, 5, 50.0, "GD003", " VJ = GD003"},      // a variable carries no unit
        {1, 1, 50.0, "I003", " V = I003"},
        {0, 2, 0.0, "D001", " V = D001"},
        {2, 0, 0.1234567, "", " VJ = 0.123457 %"},
        {1, 0, 1.5e6, "", " V = 1500000 mm/s"},    // never in exponent form
        // Units from JSON are unchecked; one outside the table writes none.
        {3, 0, 50.0, "", " V = 50"},
        {-1, 0, 50.0, "", " V = 50"},
        {1000000, 0, 50.0, "", " V = 50"},
    };
    for (const Case& c : cases) {
        auto v = binding<ParaVCommand>(c.value, c.data, c.name);
        v->m_vUnit = c.unit;
        EXPECT_EQ(v->toString(), c.text) << c.unit << " " << c.value;
    }
    // A default ParaVCommand has unit 1, kind 0 and data 0, which gives the mm/s form.
    EXPECT_EQ(ParaVCommand().toString(), " V = 0 mm/s");
    // The unit texts carry their own leading blank.
    EXPECT_EQ(ParaVCommand::s_unitString[2], " %");
}

TEST(MotionBinding, OtherPieces)
{
    // Every piece starts with a blank so it can be appended straight onto the move's line. The
    // time piece has no label.
    EXPECT_EQ(binding<ParaAccCommand>(0, 100.0)->toString(), " ACC = 100");
    EXPECT_EQ(binding<ParaAccCommand>(5, 100.0, "GD001")->toString(), " ACC = GD001");
    EXPECT_EQ(binding<ParaDecCommand>(0, 12.5)->toString(), " DEC = 12.5");
    EXPECT_EQ(binding<ParaDecCommand>(2, 0.0, "D002")->toString(), " DEC = D002");
    EXPECT_EQ(binding<ParaPlCommand>(0, 3)->toString(), " PL = 3");
    EXPECT_EQ(binding<ParaPlCommand>(1, 3, "I001")->toString(), " PL = I001");
    EXPECT_EQ(binding<ParaTimeCommand>(0, 2.5)->toString(), " 2.5");
    EXPECT_EQ(binding<ParaTimeCommand>(2, 2.5, "D001")->toString(), " D001");
    EXPECT_EQ(binding<ParaSpinCommand>(0, -90.0)->toString(), " SPIN = -90");
    EXPECT_EQ(binding<ParaSyncCommand>(0, -2)->toString(), " SYNC = -2");
    EXPECT_EQ(binding<ParaSyncCommand>(4, 0, "GI002")->toString(), " SYNC = GI002");
    // Only kind 0 writes the number: a literal with a stale name, and an
    // unknown kind read from JSON.
    EXPECT_EQ(binding<ParaAccCommand>(0, 7.0, "D001")->toString(), " ACC = 7");
    EXPECT_EQ(binding<ParaAccCommand>(7, 7.0, "X9")->toString(), " ACC = X9");
    // A name with a line break cannot split the job-file line.
    EXPECT_EQ(binding<ParaDecCommand>(2, 0.0, "D001\nMOVJ")->toString(), " DEC = D001 MOVJ");
}

TEST(MotionBinding, KindFromVariableName)
{
    const std::pair<const char*, int> names[] = {
        {"I001", 1}, {"D12", 2}, {"B3", 3}, {"GI007", 4}, {"GD003", 5}, {"GB1", 6},
        // Names of no known kind keep the kind (here 0, so the number stays
        // in the line); no caller passes "" or "G", and they change nothing.
        {"GX1", 0}, {"A001", 0}, {"G", 0}, {"", 0},
    };
    for (const auto& n : names) {
        ParaTimeCommand t;
        t.data = 4.0;
        t.setParaNameAndValue(n.first);
        EXPECT_EQ(t.value, n.second) << n.first;
        EXPECT_EQ(t.varname, n.first);
        EXPECT_EQ(t.data, 4.0) << n.first;
    }
    // An unknown prefix leaves both the previous kind and the unit alone.
    ParaVCommand v;
    v.m_vUnit = 2;
    v.value = 2;
    v.setParaNameAndValue("A001");
    EXPECT_EQ(v.value, 2);
    EXPECT_EQ(v.m_vUnit, 2);
    ParaPlCommand pl;
    // "GI1" sets kind 4, so the line shows the name instead of the number.
    pl.setParaNameAndValue("GI1");
    EXPECT_EQ(pl.toString(), " PL = GI1");
}

TEST(MotionBinding, JsonWrittenAndRead)
{
    // The JSON has the members data, value and varname, plus m_vUnit for the speed binding only,
    // and they come out in sorted order.
    auto v = binding<ParaVCommand>(0, 50.0);
    v->m_vUnit = 2;
    EXPECT_EQ(ovk::compactJson(v->toJson(), false), R"({"data":50.0,"m_vUnit":2,"value":0,"varname":""})");
    EXPECT_EQ(ovk::compactJson(binding<ParaAccCommand>(2, 0.25, "D001")->toJson(), false),
              R"({"data":0.250,"value":2,"varname":"D001"})");
    EXPECT_EQ(ovk::compactJson(binding<ParaPlCommand>(0, 3)->toJson(), false), R"({"data":3,"value":0,"varname":""})");
    EXPECT_EQ(ovk::compactJson(binding<ParaSyncCommand>(0, -2)->toJson(), false),
              R"({"data":-2,"value":0,"varname":""})");

    // Without "m_vUnit" the unit reads as 0 (cm/s), not the constructor's 1.
    ParaVCommand read;
    // A missing m_vUnit reads as 0, which overrides the constructor default of 1.
    read.paraFormJson(parse(R"({"value":0,"data":50})"));
    EXPECT_EQ(read.m_vUnit, 0);
    EXPECT_EQ(read.toString(), " V = 50 cm/s");
    // Reading a second time overwrites every field that the first read set.
    read.paraFormJson(parse(R"({"m_vUnit":2,"value":5,"data":1.5,"varname":"GD003"})"));
    EXPECT_EQ(read.m_vUnit, 2);
    EXPECT_EQ(read.value, 5);
    EXPECT_EQ(read.data, 1.5);
    EXPECT_EQ(read.varname, "GD003");

    // Integer numbers are truncated toward zero.
    ParaPlCommand pl;
    // The PL literal 3.9 reads as 3, and the SYNC literal -2.7 below reads as -2.
    pl.paraFormJson(parse(R"({"value":0,"data":3.9})"));
    EXPECT_EQ(pl.data, 3);
    EXPECT_EQ(pl.toString(), " PL = 3");
    ParaSyncCommand sync;
    sync.paraFormJson(parse(R"({"value":0,"data":-2.7})"));
    EXPECT_EQ(sync.data, -2);

    // Every binding type reads back what it wrote.
    auto time = binding<ParaTimeCommand>(5, 2.5, "GD002");
    ParaTimeCommand timeBack;
    timeBack.paraFormJson(time->toJson());
    EXPECT_EQ(timeBack.toString(), time->toString());
    EXPECT_EQ(timeBack.toJson(), time->toJson());
}

TEST(MotionBinding, HostileJsonReadsAsZero)
{
    // The inputs are strings, an array, an object and nulls where numbers are expected, a double
    // far beyond the int range, and two values that are not objects.
    const char* objects[] = {
        R"({"m_vUnit":"2","value":[1],"data":"fast","varname":7})",
        R"({"m_vUnit":1e300,"value":{},"data":null,"varname":null})",
        R"([1,2,3])",
        R"("text")",
    };
    for (const char* o : objects) {
        const Json::Value json = parse(o);
        const Json::Value before = json;
        ParaVCommand v;
        v.paraFormJson(json);
        ParaPlCommand pl;
        pl.paraFormJson(json);
        EXPECT_EQ(v.value, 0) << o;
        EXPECT_EQ(v.data, 0.0) << o;
        EXPECT_EQ(pl.data, 0) << o;
        EXPECT_EQ(json, before) << o;   // the caller's value is not changed
        (void)v.toString();
    }
    // 1e300 does not fit in an int, so PL data reads as 0 rather than a saturated value.
    ParaPlCommand big;
    big.paraFormJson(parse(R"({"data":1e300})"));
    EXPECT_EQ(big.data, 0);
}

// The bindings are assigned in a scrambled order. The expected output shows the destructor deletes
// them in a fixed order, V, ACC, DEC, PL, TIME, SPIN and then SYNC, with each binding's destructor
// printing one line.
TEST(MotionBinding, MoveDeletesItsBindingsInOrder)
{
    auto* move = new MoveCommand(Command::CMD_MOVJ);
    move->ParaACC = new ParaAccCommand;
    move->ParaSYNC = new ParaSyncCommand;
    move->ParaV = new ParaVCommand;
    move->ParaTIME = new ParaTimeCommand;
    move->ParaDEC = new ParaDecCommand;
    move->ParaSPIN = new ParaSpinCommand;
    move->ParaPL = new ParaPlCommand;
    // Capture has to start before the delete, or the destructor lines would go to the real stdout.
    testing::internal::CaptureStdout();
    delete move;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "析构 速度绑定变量\n"
              "析构 Acc加速度绑定变量\n"
              "析构 Dec减速度绑定变量\n"
              "析构 PL平滑绑定变量\n"
              "析构 Time时间绑定变量\n"
              "析构 Spin末梢旋转绑定变量\n"
              "析构 Sync同步绑定变量\n");
}

} // namespace
