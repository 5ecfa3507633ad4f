// DH reports, tool calibration (four, seven and twenty points), tool data,
// user frames, zero point and single-turn values in the facade: the reply
// slots called as the link calls them (texts, stored values, which replies
// end a pending query), and the wiring against the controller simulator
// (127.0.0.160 to 127.0.0.162).
#include "controllersim.h"
#include "robot.h"
#include "robot_sim_test.h"
#include "robot_test_util.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

using robottest::endsTheQuery;
using robottest::filled;
using robottest::waitFor;

namespace {

// Output arrays are filled with this value before a getter runs, so a slot the getter must not
// write still holds -777 afterwards, which shows how many values it copies.
constexpr double kSentinel = -777.0;

// Builds a QStringList from UTF-8 literals to compare with the emitted DH lists.
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* s : items)
        list << QString::fromUtf8(s);
    return list;
}

// A payload with links 1..6 whose d, a, theta are 10i+1, 10i+2, 10i+3
// (link 1: d 11, a 12, theta 13), couplings 0.5 apart from 5_6 = 0.25,
// "Link" objects would not parse as this; see the object payloads below.
const char* const kArrayLinks =
    "{\"Link\":[{\"d\":11,\"a\":12,\"theta\":13},{\"d\":21,\"a\":22,\"theta\":23},"
    "{\"d\":31,\"a\":32,\"theta\":33},{\"d\":41,\"a\":42,\"theta\":43},"
    "{\"d\":51,\"a\":52,\"theta\":53},{\"d\":61,\"a\":62,\"theta\":63}],"
    "\"CoupleCoe\":{\"Couple_Coe_1_2\":0.5,\"Couple_Coe_2_3\":0.5,\"Couple_Coe_3_2\":0.5,"
    "\"Couple_Coe_3_4\":0.5,\"Couple_Coe_4_5\":0.5,\"Couple_Coe_4_6\":0.5,\"Couple_Coe_5_6\":0.25},"
    "\"dynamicLimit\":{\"max\":1234567,\"min\":-0.5},\"upsideDown\":1.9,\"pitch\":2.5,\"Joint\":[]}";

// Link given as an object of named lengths L1 to L8 plus conversion and axis ratios; all seven
// couplings are 0.5.
const char* const kObjectLinks =
    "{\"Link\":{\"L1\":1,\"L2\":2,\"L3\":3,\"L4\":4,\"L5\":5,\"L6\":6,\"L7\":7,\"L8\":8,"
    "\"conversionRatio\":[0.1,0.2],\"x_ratio\":1.5,\"y_ratio\":2.5,\"z_ratio\":3.5},"
    "\"CoupleCoe\":{\"Couple_Coe_1_2\":0.5,\"Couple_Coe_2_3\":0.5,\"Couple_Coe_3_2\":0.5,"
    "\"Couple_Coe_3_4\":0.5,\"Couple_Coe_4_5\":0.5,\"Couple_Coe_4_6\":0.5,\"Couple_Coe_5_6\":0.5},"
    "\"Joint\":[]}";

// The text a 0.5 coupling takes in the lists; the 0.25 coupling in kArrayLinks is written 0.250.
const char* const kHalfs = "0.50";

} // namespace

// Adds a helper that sets the robot kind, calls one of the two DH report slots and captures the
// list through a signal spy.
class RobotCalibration : public robottest::FacadeTest
{
protected:
    // The DH list each report emits for `type` and `payload` (empty and not
    // emitted: `emitted` false).
    QStringList dhList(RobotType type, const char* payload, bool parameterReport, bool* emitted = nullptr)
    {
        // robotType selects which payload fields make up the list and in what order, so it is set
        // before the slot call.
        robot.robotType = type;
        QSignalSpy spy(&robot, SIGNAL(robot_user_dhParaState(QStringList)));
        if (parameterReport)
            robot.robot_net_slot_DHParaValue(payload);
        else
            robot.robot_net_slot_dhParaState(payload);
        if (emitted)
            *emitted = spy.count() == 1;
        // Only the first emission is returned; emitted tells an emitted empty list apart from no
        // emission.
        return spy.isEmpty() ? QStringList() : spy.at(0).at(0).toStringList();
    }
};

// Each case fixes which fields a kind reports and their order. For R_GENERAL_6S from kArrayLinks:
// d1 11, a2 22, a3 32, d4 41, d6 61, a1 12, d5 51, the seven couplings, theta5 53 and finally d2
// 21.
TEST_F(RobotCalibration, DhListsByRobotKind)
{
    struct Case {
        RobotType type;
        const char* payload;
        bool parameterReport;
        QStringList expected;
    };
    // R_FOURAXIS also reports dynamicLimit, written with six significant digits: max 1234567
    // becomes 1.23457e+06 and min -0.5 stays -0.5. R_FOURAXIS_PALLET_1 reports its conversionRatio
    // pair.
    const std::vector<Case> cases = {
        {R_GENERAL_6S, kArrayLinks, true,
         texts({"11", "22", "32", "41", "61", "12", "51", kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, "0.250",
                "53", "21"})},
        {R_GENERAL_6S_1, kArrayLinks, true,
         texts({"11", "22", "32", "51", "61", "12", "21", kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, "0.250",
                "33", "53", ""})},
        {R_SIXAXIS_SPRAY_BBR, kObjectLinks, false,
         texts({"1", "2", "3", "4", "5", "6", "7", "8", kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs,
                ""})},
        {R_GENERAL_6S_2, kObjectLinks, true,
         texts({"1", "2", "3", "4", "5", "6", kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, ""})},
        {R_GENERAL_5S, kArrayLinks, false,
         texts({"11", "22", "32", "41", "61", "12", kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, "0.250", "53",
                "21"})},
        {R_SCARA_TWOAXIS, kArrayLinks, true,
         texts({"11", "22", "32", "41", "61", "12", kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, "0.250", "53"})},
        // The polar kind differs between the two reports.
        {R_FOUR_POLAR_COORDINATE_1, kArrayLinks, true,
         texts({"11", "22", "32", "41", "61", "12", kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, "0.250", "53"})},
        {R_FOUR_POLAR_COORDINATE_1, kArrayLinks, false, texts({"11", "21", "31", "22", "32", ""})},
        {R_FOURAXIS, kArrayLinks, true,
         texts({"12", "22", "32", "42", "41", kHalfs, kHalfs, "1.23457e+06", "-0.5", "31"})},
        {R_FOURAXIS_PALLET_1, kObjectLinks, true, texts({"1", "2", "3", "0.1", "0.2", "0"})},
        {R_THREE_CARTESIAN_COORDINATE, kArrayLinks, false, texts({"12", "22", "32", ""})},
        {R_THREE_CARTESIAN_COORDINATE_1, kArrayLinks, true, texts({"11", "21", "31", "22", "32", ""})},
        {R_GENERAL_7S, kObjectLinks, true, texts({"1", "2", "3", "4"})},
        {R_GANTRY_WELD, kObjectLinks, false, texts({"1.5", "2.5", "3.5", "4", "5"})},
        {R_DELTA, kObjectLinks, true, texts({"1", "2", "3", "4"})},
        {R_DELTA, kObjectLinks, false, texts({"1", "2", "3", "4", "5"})},
        // "Link" of the other kind, or none: every value reads as 0.
        {R_SCARA, kObjectLinks, false,
         texts({"0", "0", "0", "0", "0", "0", kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, kHalfs, "0"})},
        {R_FOURAXIS_PALLET, "{\"Joint\":[]}", true, texts({"0", "0", "0", "0", "0", "0.0", "0.0", "0", "0", "0"})},
    };
    for (const Case& c : cases) {
        // Labels each case with the kind's number and which of the two slots ran.
        SCOPED_TRACE(std::to_string(c.type) + (c.parameterReport ? " 0x3E05" : " 0x3A03"));
        bool emitted = false;
        EXPECT_EQ(dhList(c.type, c.payload, c.parameterReport, &emitted), c.expected);
        // Every case, including the all-zero ones, must emit exactly one list.
        EXPECT_TRUE(emitted);
    }
}

TEST_F(RobotCalibration, DhReportSignalsAndDrops)
{
    QSignalSpy lists(&robot, SIGNAL(robot_user_dhParaState(QStringList)));
    QSignalSpy coord(&robot, SIGNAL(robot_user_dhcoord(QString)));
    QSignalSpy pitch(&robot, SIGNAL(signal_robotUserDhpitch(double)));
    QSignalSpy joints(&robot, SIGNAL(robot_joint_para(int, QByteArray)));
    QSignalSpy finish(&robot, SIGNAL(signal_DHreviewFinish()));
    // Snapshot of the five spies in a fixed order: lists, coord, pitch, joint records and finish.
    const auto counts = [&] {
        return std::vector<int>{lists.count(), coord.count(), pitch.count(), joints.count(), finish.count()};
    };

    // No kind learnt yet: no list, no records; the rest comes.
    robot.robot_net_slot_DHParaValue(kArrayLinks);
    EXPECT_EQ(counts(), (std::vector<int>{0, 1, 1, 0, 1}));
    EXPECT_EQ(coord.at(0).at(0).toString(), QString("1")); // 1.9 cut toward zero
    EXPECT_EQ(pitch.at(0).at(0).toDouble(), 2.5);
    // The state report emits coord and pitch again but not the finish signal, which only the
    // parameter slot sends.
    robot.robot_net_slot_dhParaState(kArrayLinks);
    EXPECT_EQ(counts(), (std::vector<int>{0, 2, 2, 0, 1}));

    // Dropped whole: the one-axis kind; not JSON; no "Joint" in 0x3E05; a
    // kind outside the enumeration emits no list (and one record).
    robot.robotType = R_GENERAL_1S;
    robot.robot_net_slot_DHParaValue(kArrayLinks);
    robot.robot_net_slot_dhParaState(kArrayLinks);
    robot.robotType = R_SCARA;
    // Truncated JSON and non-JSON text are dropped by either slot before any signal.
    robot.robot_net_slot_DHParaValue("{\"Link\":[");
    robot.robot_net_slot_dhParaState("not json");
    // upsideDown is valid here, but the parameter slot still drops the report for lacking Joint.
    robot.robot_net_slot_DHParaValue("{\"upsideDown\":1}");
    EXPECT_EQ(counts(), (std::vector<int>{0, 2, 2, 0, 1}));
    robot.robot_net_slot_dhParaState("{\"upsideDown\":-1}"); // nothing required here
    // The state slot accepts it: one list plus coord and pitch, and the coord text is -1.
    EXPECT_EQ(counts(), (std::vector<int>{1, 3, 3, 0, 1}));
    EXPECT_EQ(coord.at(2).at(0).toString(), QString("-1"));

    robot.robotType = static_cast<RobotType>(42);
    robot.robot_net_slot_DHParaValue("{\"Joint\":[{\"AxisNum\":9}]}");
    // Only the parameter slot ran, so coord, pitch, finish and the joint record each advance by
    // one.
    EXPECT_EQ(counts(), (std::vector<int>{1, 4, 4, 1, 2}));

    // Members of other JSON kinds do not raise out of the slots.
    robot.robotType = R_GENERAL_6S;
    // Each payload is valid JSON with members of the wrong JSON type. The loop passes if neither
    // slot throws; signals are not checked.
    for (const char* bad : {"[1,2]", "7", "{\"Link\":\"x\",\"CoupleCoe\":[1],\"Joint\":{\"a\":1},\"pitch\":\"p\"}",
                            "{\"Link\":[1,\"a\",null],\"Joint\":[1,[2],\"x\"],\"upsideDown\":\"u\"}"}) {
        robot.robot_net_slot_DHParaValue(bad);
        robot.robot_net_slot_dhParaState(bad);
    }
}

// Each Joint entry becomes a space-separated record in the order PosSWLimit, NegSWLimit, RatedVel,
// DeRatedVel, MaxRotSpeed, MaxDeRotSpeed, MaxAcc, MaxDecel, ReducRatio, EncoderResolution,
// RatedRotSpeed, RatedDeRotSpeed, BackLash, Direction, AxisDirection.
TEST_F(RobotCalibration, JointRecords)
{
    QSignalSpy joints(&robot, SIGNAL(robot_joint_para(int, QByteArray)));
    QSignalSpy finish(&robot, SIGNAL(signal_DHreviewFinish()));

    // Six-axis arm: records 2 to 6 carry a blank and the reduction switch.
    std::string six = "{\"Joint\":[";
    for (int i = 1; i <= 6; ++i) {
        six += std::string(i > 1 ? "," : "") + "{\"AxisNum\":" + std::to_string(i)
               + ",\"PosSWLimit\":170.5,\"NegSWLimit\":-170,\"RatedVel\":0.5,\"DeRatedVel\":1200,"
                 "\"MaxRotSpeed\":3000,\"MaxDeRotSpeed\":1234567,\"MaxAcc\":2,\"MaxDecel\":3.456,"
                 "\"ReducRatio\":121,\"EncoderResolution\":17,\"RatedRotSpeed\":3000,\"RatedDeRotSpeed\":1,"
                 "\"BackLash\":0.001,\"Direction\":-1,\"AxisDirection\":1,\"reduce_ratio_enable\":true}";
    }
    six += "]}";
    robot.robotType = R_GENERAL_6S;
    robot.robot_net_slot_DHParaValue(QByteArray::fromStdString(six));
    ASSERT_EQ(joints.count(), 6);
    // Velocities and accelerations carry two decimals, so MaxDecel 3.456 becomes 3.46.
    // MaxDeRotSpeed 1234567 is written with six significant digits.
    const QByteArray body = "170.5 -170 0.50 1200.00 3000 1.23457e+06 2.00 3.46 121 17 3000 1 0.001 -1 1";
    EXPECT_EQ(joints.at(0).at(0).toInt(), 1);
    EXPECT_EQ(joints.at(0).at(1).toByteArray(), body);
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(joints.at(i).at(0).toInt(), i + 1);
        // Records 2 to 6 append a blank and the switch (1 here); record 1 never does.
        EXPECT_EQ(joints.at(i).at(1).toByteArray(), body + " 1");
    }
    EXPECT_EQ(finish.count(), 1);

    // Without the switch: the blank stays. Another kind: never a switch.
    joints.clear();
    robot.robot_net_slot_DHParaValue("{\"Joint\":[{\"AxisDirection\":1},{\"AxisDirection\":1}]}");
    // The six-axis kind always yields six records, even though only two entries came.
    ASSERT_EQ(joints.count(), 6);
    EXPECT_TRUE(joints.at(1).at(1).toByteArray().endsWith(" 0 1 "));
    EXPECT_TRUE(joints.at(0).at(1).toByteArray().endsWith(" 0 1"));

    // SCARA with two joints: four records, the missing two all zeros.
    joints.clear();
    robot.robotType = R_SCARA;
    robot.robot_net_slot_DHParaValue(
        "{\"Joint\":[{\"AxisNum\":1,\"reduce_ratio_enable\":1},{\"AxisNum\":2,\"reduce_ratio_enable\":1}]}");
    ASSERT_EQ(joints.count(), 4);
    // Under SCARA, record 2 ends without a blank or switch even though reduce_ratio_enable is set,
    // and its other fields read 0.
    EXPECT_EQ(joints.at(1).at(1).toByteArray(), QByteArray("0 0 0.00 0.00 0 0 0.00 0.00 0 0 0 0 0 0 0"));
    // A record with no Joint entry reports axis number 0.
    EXPECT_EQ(joints.at(3).at(0).toInt(), 0);
    EXPECT_EQ(joints.at(3).at(1).toByteArray(), QByteArray("0 0 0.00 0.00 0 0 0.00 0.00 0 0 0 0 0 0 0"));

    // Counts by kind.
    for (const auto& row : std::vector<std::pair<RobotType, int>>{
             {R_GENERAL_7S, 7}, {R_GANTRY_WELD, 5}, {R_DELTA, 4}, {R_THREE_CARTESIAN_COORDINATE_1, 3},
             {R_SCARA_TWOAXIS, 2}, {R_NULL, 0}}) {
        joints.clear();
        robot.robotType = row.first;
        // An empty Joint array still yields the kind's full record count; R_NULL yields none.
        robot.robot_net_slot_DHParaValue("{\"Joint\":[]}");
        EXPECT_EQ(joints.count(), row.second) << row.first;
    }
}

// The data reply is stored as status[0..3], length[0..1], dtheta[0..1] and result. robot_ask_four
// copies exactly these nine, leaving the tenth slot at the sentinel.
TEST_F(RobotCalibration, FourPointDataAndResult)
{
    QSignalSpy data(&robot, SIGNAL(robot_received4Point(QByteArray)));
    QSignalSpy result(&robot, SIGNAL(robot_count_successFor4(QByteArray)));
    const QByteArray reply = "{\"status\":[1,0,1,1],\"length\":[10.5,20],\"dtheta\":[0.5,0.25],\"result\":3}";
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_received4Point(reply); }));
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data.at(0).at(0).toByteArray(), reply);
    std::array<double, 10> out = filled<10>(kSentinel);
    robot.robot_ask_four(out.data());
    EXPECT_EQ(out, (std::array<double, 10>{1, 0, 1, 1, 10.5, 20, 0.5, 0.25, 3, kSentinel}));

    // Not JSON: nothing stored, still wakes and emits. Short arrays read 0.
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_received4Point("{\"status\""); }));
    EXPECT_EQ(data.count(), 2);
    robot.robot_ask_four(out.data());
    // out[8] still holds 3 from the first reply, so nothing was stored.
    EXPECT_EQ(out[8], 3.0);
    // A length of the wrong type reads as zeros, and result 2.9 is truncated to 2.
    robot.robot_net_slot_received4Point("{\"status\":[7],\"length\":\"x\",\"result\":2.9}");
    robot.robot_ask_four(out.data());
    EXPECT_EQ(out, (std::array<double, 10>{7, 0, 0, 0, 0, 0, 0, 0, 2, kSentinel}));

    // Calculation result by "result": 1 success, 0 zeros, other: unchanged.
    struct Step {
        const char* payload;
        std::array<double, 6> expected;
    };
    // robot_calculation_result copies five values, result then length and dtheta, and leaves the
    // sixth at the sentinel. A missing result clears like 0, while the string "1" or unparsable
    // text leaves the values as they were.
    const std::vector<Step> steps = {
        {"{\"result\":1,\"length\":[10,20],\"dtheta\":[0.5,0.25]}", {1, 10, 20, 0.5, 0.25, kSentinel}},
        {"{\"result\":2,\"length\":[1,1],\"dtheta\":[1,1]}", {1, 10, 20, 0.5, 0.25, kSentinel}},
        {"{\"result\":\"1\",\"length\":[1,1]}", {1, 10, 20, 0.5, 0.25, kSentinel}},
        {"not json", {1, 10, 20, 0.5, 0.25, kSentinel}},
        {"{\"result\":0,\"length\":[10,20],\"dtheta\":[0.5,0.25]}", {0, 0, 0, 0, 0, kSentinel}},
        {"{\"result\":1,\"length\":[3]}", {1, 3, 0, 0, 0, kSentinel}},
        {"{\"length\":[3,4]}", {0, 0, 0, 0, 0, kSentinel}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.payload);
        // Every step, including unparsable ones, ends the pending query.
        EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_countSuccessFor4(s.payload); }));
        std::array<double, 6> copy = filled<6>(kSentinel);
        robot.robot_calculation_result(copy.data());
        EXPECT_EQ(copy, s.expected);
    }
    // Every reply emits the result signal, whether or not it stored anything.
    EXPECT_EQ(result.count(), static_cast<int>(steps.size()));
}

TEST_F(RobotCalibration, DhResultApplyFlag)
{
    QSignalSpy spy(&robot, SIGNAL(robot_receivedresultForDH(QByteArray)));
    // get_apply becomes true only for apply 1 or true. Unparsable text keeps the previous value
    // (true after the first row), while 2, a string or a missing member give false.
    const std::vector<std::pair<const char*, bool>> rows = {
        {"{\"apply\":1}", true}, {"not json", true},       {"{\"apply\":0}", false}, {"{\"apply\":1}", true},
        {"{\"apply\":2}", false}, {"{\"apply\":true}", true}, {"{}", false},       {"{\"apply\":\"1\"}", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_receivedresultForDH(row.first); }));
        EXPECT_EQ(robot.get_apply(), row.second);
    }
    EXPECT_EQ(spy.count(), static_cast<int>(rows.size()));
    // The raw payload is emitted even when it does not parse.
    EXPECT_EQ(spy.at(1).at(0).toByteArray(), QByteArray("not json"));
}

TEST_F(RobotCalibration, MultiPointReplies)
{
    QSignalSpy check(&robot, SIGNAL(robot_tool_check(int, QByteArray)));
    QSignalSpy marked7(&robot, SIGNAL(robot_tool_receive7MarkedPoint(int, QByteArray)));
    QSignalSpy status(&robot, SIGNAL(signal_toolStatus(QByteArray)));
    QSignalSpy count(&robot, SIGNAL(robot_count_success(int)));
    QSignalSpy check20(&robot, SIGNAL(robot_tool_checkFor20(int, QByteArray)));
    QSignalSpy marked20(&robot, SIGNAL(robot_tool_receive20MarkedPoint(int, QByteArray)));
    QSignalSpy state20(&robot, SIGNAL(robot_tool_receive20PointState(QByteArray)));
    QSignalSpy count20(&robot, SIGNAL(robot_count_successFor20(int, double)));
    QSignalSpy zero(&robot, SIGNAL(robot_ResetResult_ToZeroPoint(int)));

    const QByteArray point = "{\"pointNum\":3,\"pos\":[100,20.5,-3,0,90,180.25]}";
    const QByteArray pointText = "100 20.5 -3 0 90 180.25";
    // Both check slots write pos as six space-separated numbers in the shortest form with up to
    // six significant digits, padded with zeros. For example, 1234567.891 becomes 1.23457e+06 and
    // 1e-4 becomes 0.0001.
    robot.robot_net_slot_keepToolCheckFor20(point);
    robot.robot_net_slot_receive20MarkedPoint("{\"pointNum\":1,\"pos\":[1234567.891,0.000012345,1e-4]}");
    robot.robot_net_slot_keepToolCheck(point);
    // The seven-point marked slot emits even without pos, as six zeros, unlike the checked reply
    // on the next line.
    robot.robot_net_slot_receive7MarkedPoint("{\"pointNum\":2}");
    robot.robot_net_slot_keepToolCheck("{\"pointNum\":2}"); // checked reply without "pos": nothing
    ASSERT_EQ(check20.count(), 1);
    EXPECT_EQ(check20.at(0).at(0).toInt(), 3);
    EXPECT_EQ(check20.at(0).at(1).toByteArray(), pointText);
    ASSERT_EQ(marked20.count(), 1);
    EXPECT_EQ(marked20.at(0).at(1).toByteArray(), QByteArray("1.23457e+06 1.2345e-05 0.0001 0 0 0"));
    ASSERT_EQ(check.count(), 1);
    EXPECT_EQ(check.at(0).at(1).toByteArray(), pointText);
    ASSERT_EQ(marked7.count(), 1);
    EXPECT_EQ(marked7.at(0).at(0).toInt(), 2);
    EXPECT_EQ(marked7.at(0).at(1).toByteArray(), QByteArray("0 0 0 0 0 0"));

    // A status array is padded to seven entries; a reply without status emits nothing.
    robot.slot_receivedAllToolCheck("{\"status\":[1,1,0,0,0,0,0]}");
    robot.slot_receivedAllToolCheck("{\"status\":[1,2,3]}");
    robot.slot_receivedAllToolCheck("{\"pointNum\":1}");
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status.at(0).at(0).toByteArray(), QByteArray("1 1 0 0 0 0 0"));
    EXPECT_EQ(status.at(1).at(0).toByteArray(), QByteArray("1 2 3 0 0 0 0"));

    // Only a parsed reply that has result emits.
    robot.robot_net_slot_countSuccess("{\"result\":1}");
    robot.robot_net_slot_countSuccess("{\"result\"");
    robot.robot_net_slot_countSuccess("{}");
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.at(0).at(0).toInt(), 1);

    // The twenty-point result needs both result and distance.
    robot.robot_net_slot_countSuccessFor20("{\"result\":1}");
    robot.robot_net_slot_countSuccessFor20("{\"result\":1,\"distance\":0.125}");
    ASSERT_EQ(count20.count(), 1);
    EXPECT_EQ(count20.at(0).at(1).toDouble(), 0.125);

    // Needs apply; another member alone emits nothing.
    robot.robot_net_slot_ResetResultToZeroPoint("{\"apply\":1}");
    robot.robot_net_slot_ResetResultToZeroPoint("{\"other\":1}");
    ASSERT_EQ(zero.count(), 1);

    // The twenty-point state is passed on unparsed, whatever it holds.
    robot.robot_net_slot_receive20PointState(QByteArray("not json\0x", 10));
    ASSERT_EQ(state20.count(), 1);
    EXPECT_EQ(state20.at(0).at(0).toByteArray(), QByteArray("not json\0x", 10));

    // Nothing parses: nothing else is emitted; wrong member kinds do not raise.
    for (const char* bad : {"{", "[1]", "{\"pointNum\":\"x\",\"pos\":{\"a\":1},\"status\":\"s\"}"}) {
        // No assertion follows; the loop passes as long as none of these slots throws.
        robot.robot_net_slot_keepToolCheck(bad);
        robot.robot_net_slot_receive7MarkedPoint(bad);
        robot.slot_receivedAllToolCheck(bad);
        robot.robot_net_slot_keepToolCheckFor20(bad);
        robot.robot_net_slot_receive20MarkedPoint(bad);
    }
}

// The signal carries the tool number and the eleven toolDeg numbers: x, y, z, A, B, C, payload
// mass, inertia and mass centre X, Y, Z. It also carries the note as UTF-8 bytes.
TEST_F(RobotCalibration, ToolDataSignalAndStore)
{
    QSignalSpy spy(&robot, SIGNAL(robot_tool_count_check(int, QVector<double>, QByteArray)));
    const QByteArray reply =
        "{\"toolNum\":2,\"toolDeg\":{\"x\":1,\"y\":2,\"z\":3,\"A\":4,\"B\":5,\"C\":6,\"payload_mass\":7,"
        "\"payload_inertia\":8,\"payload_mass_center_X\":9,\"payload_mass_center_Y\":10,"
        "\"payload_mass_center_Z\":11,\"note\":\"夹爪\"}}";
    robot.robot_net_slot_countToolData(reply);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(spy.at(0).at(1).value<QVector<double>>(), (QVector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(spy.at(0).at(2).toByteArray(), QString::fromUtf8("夹爪").toUtf8());
    // A reply lacking toolNum or toolDeg is dropped. toolNum 3 with an empty toolDeg emits once,
    // with an empty note.
    robot.robot_net_slot_countToolData("{\"toolNum\":2}");
    robot.robot_net_slot_countToolData("{\"toolDeg\":{}}");
    robot.robot_net_slot_countToolData("{\"toolNum\":3,\"toolDeg\":{}}");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(1).at(2).toByteArray().isEmpty());

    // The stored x..C for query_tool_hand_param: written before the wake.
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_storeToolData(reply); }));
    std::array<double, 7> out = filled<7>(kSentinel);
    // Six values, x to C, are copied; the seventh slot keeps the sentinel.
    robot.robot_get_tool_param(out.data());
    EXPECT_EQ(out, (std::array<double, 7>{1, 2, 3, 4, 5, 6, kSentinel}));
    // An incomplete reply stores nothing but ends the wait.
    for (const char* bad : {"{\"toolNum\":1}", "{\"toolNum\":1,\"toolDeg\":[1,2]}", "nope"})
        EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_storeToolData(bad); }));
    robot.robot_get_tool_param(out.data());
    // out[0] stays 1 from the complete reply, since the incomplete ones stored nothing.
    EXPECT_EQ(out[0], 1.0);
}

// Four-axis trimming keeps posDeg entries 0, 1, 2 and 5 (x, y, z and the last angle). The check
// slot trims for SCARA, DELTA and PALLET_1. The reply slot trims only for SCARA, and only when
// inquire is not exactly "Calibration".
TEST_F(RobotCalibration, UserFrameReplies)
{
    QSignalSpy reply(&robot, SIGNAL(robot_usercoords_reply(int, QString, QVector<double>, bool)));
    QSignalSpy check(&robot, SIGNAL(robot_usercoords_check(int, QString, QVector<double>, bool)));
    const QByteArray calib = "{\"userNum\":4,\"status\":true,\"inquire\":\"Calibration\",\"posDeg\":[1,2,3,4,5,6]}";
    const QByteArray other = "{\"userNum\":4,\"status\":true,\"inquire\":\"calibration\",\"posDeg\":[1,2,3,4,5,6]}";
    const QVector<double> six{1, 2, 3, 4, 5, 6};
    const QVector<double> four{1, 2, 3, 6};

    struct Row {
        RobotType type;
        const QByteArray* payload;
        QVector<double> reply;
        QVector<double> check;
    };
    const std::vector<Row> rows = {
        {R_SCARA, &calib, six, four},        {R_SCARA, &other, four, four},
        {R_DELTA, &other, six, four},        {R_FOURAXIS_PALLET_1, &other, six, four},
        {R_GENERAL_6S, &other, six, six},    {R_NULL, &calib, six, six},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        robot.robotType = r.type;
        reply.clear();
        check.clear();
        robot.robot_net_slot_userReply(*r.payload);
        robot.robot_net_slot_userCheck(*r.payload);
        ASSERT_EQ(reply.count(), 1);
        ASSERT_EQ(check.count(), 1);
        EXPECT_EQ(reply.at(0).at(2).value<QVector<double>>(), r.reply);
        EXPECT_EQ(check.at(0).at(2).value<QVector<double>>(), r.check);
        EXPECT_EQ(reply.at(0).at(0).toInt(), 4);
        EXPECT_TRUE(check.at(0).at(3).toBool());
    }
    // After the loop the spies hold only the R_NULL row, whose inquire is Calibration.
    EXPECT_EQ(reply.at(0).at(1).toString(), QString("Calibration"));

    // No members: zeros, 0, false, empty text. Not JSON: nothing.
    robot.robotType = R_SCARA;
    reply.clear();
    robot.robot_net_slot_userReply("{}");
    robot.robot_net_slot_userReply("{\"posDeg\"");
    robot.robot_net_slot_userReply("{\"posDeg\":\"x\",\"userNum\":[1],\"inquire\":7}");
    // "{}" and the wrong-typed members both emit; only the truncated text is dropped. Under SCARA
    // with no inquire, the first gives four zeros.
    ASSERT_EQ(reply.count(), 2);
    EXPECT_EQ(reply.at(0).at(2).value<QVector<double>>(), (QVector<double>{0, 0, 0, 0}));
    EXPECT_FALSE(reply.at(0).at(3).toBool());

    QSignalSpy suc(&robot, SIGNAL(robot_user_suc(bool, bool, bool, bool)));
    // Emits result followed by O, X and Y; a reply without result is dropped.
    robot.robot_net_slot_userSuc("{\"result\":true,\"status\":{\"O\":true,\"X\":false,\"Y\":true}}");
    robot.robot_net_slot_userSuc("{\"status\":{\"O\":true}}");
    ASSERT_EQ(suc.count(), 1);
    EXPECT_EQ(suc.at(0), (QList<QVariant>{true, true, false, true}));

    QSignalSpy inuse(&robot, SIGNAL(robot_usercoords_inuse(int)));
    robot.robot_net_slot_receiveUser("{\"curUserNum\":5,\"robot\":3}");
    EXPECT_EQ(robot.get_userCoord(), 5);
    // Numbers that name no user frame, and replies without one, change nothing.
    for (const char* bad : {"{\"curUserNum\":-1}", "{\"curUserNum\":1000}", "{\"robot\":1}",
                            "{\"curUserNum\":\"7\"}", "{"})
        robot.robot_net_slot_receiveUser(bad);
    EXPECT_EQ(robot.get_userCoord(), 5);
    // Only the first, valid reply emitted.
    ASSERT_EQ(inuse.count(), 1);
    EXPECT_EQ(inuse.at(0).at(0).toInt(), 5);

    QSignalSpy note(&robot, SIGNAL(robot_usercoords_note(QString)));
    // Needs note; the text passes through as UTF-8.
    robot.robot_net_slot_userNote("{\"note\":\"工件坐标\"}");
    robot.robot_net_slot_userNote("{\"text\":\"x\"}");
    ASSERT_EQ(note.count(), 1);
    EXPECT_EQ(note.at(0).at(0).toString(), QString::fromUtf8("工件坐标"));
}

TEST_F(RobotCalibration, ZeroPointAndSingleCycle)
{
    QSignalSpy zero(&robot, SIGNAL(robot_zero_success(QByteArray)));
    // setZeroState clears the flag; the zero reply sets it before ending the query, whatever its
    // payload (here empty).
    robot.setZeroState();
    EXPECT_FALSE(robot.getZeroState());
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_zeroSuccess(QByteArray()); }));
    EXPECT_TRUE(robot.getZeroState());
    ASSERT_EQ(zero.count(), 1);

    QSignalSpy single(&robot, SIGNAL(robot_singlevalue(QByteArray)));
    std::array<double, 8> out = filled<8>(kSentinel);
    robot.robot_get_single_cycle(out.data());
    // Before any reply the getter copies seven zeros and leaves the eighth slot alone.
    EXPECT_EQ(out, (std::array<double, 8>{0, 0, 0, 0, 0, 0, 0, kSentinel}));

    struct Step {
        const char* payload;
        std::array<double, 7> expected;
    };
    // Each expected array carries over what earlier steps left in the seven stored values;
    // truncation toward zero shows in 3.9 becoming 3 and -3.9 becoming -3.
    const std::vector<Step> steps = {
        {"{\"value\":[10,20,30,40,50,60,70]}", {10, 20, 30, 40, 50, 60, 0}},
        {"{\"value\":[1,2,3,4,5,6,7,8]}", {1, 2, 3, 4, 5, 6, 7}},
        {"{\"value\":[5]}", {5, 2, 3, 4, 5, 6, 7}},
        {"{\"value\":[]}", {0, 2, 3, 4, 5, 6, 7}},
        {"{\"value\":[3.9,-3.9,9]}", {3, -3, 3, 4, 5, 6, 7}},
        {"{}", {0, -3, 3, 4, 5, 6, 7}},
        {"{\"value\":[1,2,3,4,5,6,7,8,9,10,11,12]}", {1, 2, 3, 4, 5, 6, 7}},
        {"not json", {1, 2, 3, 4, 5, 6, 7}},
        // Nothing usable: no array, or an entry that is no number in range.
        {"{\"value\":\"1 2 3\"}", {1, 2, 3, 4, 5, 6, 7}},
        {"{\"value\":[9,\"x\",9]}", {1, 2, 3, 4, 5, 6, 7}},
        {"{\"value\":[9,1e30,9]}", {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.payload);
        // Every reply ends the query and emits its raw payload, usable or not.
        EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_SingleCycleValue(s.payload); }));
        std::array<double, 7> copy{};
        robot.robot_get_single_cycle(copy.data());
        EXPECT_EQ(copy, s.expected);
    }
    EXPECT_EQ(single.count(), static_cast<int>(steps.size()));
    // Index 7 is the unparsable step, emitted as given.
    EXPECT_EQ(single.at(7).at(0).toByteArray(), QByteArray("not json"));
}

// ---- against the simulator -----------------------------------------------------

class RobotCalibrationSim : public robottest::SimRobotTest
{
};

// Drives the reply slots through the simulator's link. setReply pairs a request word with the
// reply frame sent back, and each blocking request waits until that reply's slot ends it.
TEST_F(RobotCalibrationSim, RequestsAndWakingReplies)
{
    // Each simulator test connects on its own loopback address; the next test uses 127.0.0.161.
    connectTo("127.0.0.160");
    auto& link = sim->link();

    robot->sendAllToolData(1.5, 2);
    robot->resultsInDHPara();
    ASSERT_TRUE(link.waitForFrame(0x7201, kReplyTimeoutMs));
    ASSERT_TRUE(link.waitForFrame(0x7205, kReplyTimeoutMs));
    // The two values are sent under ParamOf4Points, formatted 1.50 and 2.0, and the DH result
    // request carries no payload.
    EXPECT_EQ(link.framesWithWord(0x7201).front().payload, QByteArray("{\"ParamOf4Points\":[1.50,2.0]}\n"));
    EXPECT_TRUE(link.framesWithWord(0x7205).front().payload.isEmpty());

    // Each reply arrives on the link thread, stores and ends the query.
    link.setReply(0x7207, 0x7208, "{\"status\":[1,2,3,4],\"length\":[5,6],\"dtheta\":[7,8],\"result\":1}\n");
    link.setReply(0x7201, 0x7204, "{\"result\":1,\"length\":[10,20],\"dtheta\":[0.5,0.25]}\n");
    link.setReply(0x7205, 0x7206, "{\"apply\":1}\n");
    link.setReply(0x3301, 0x3303, QByteArray());
    link.setReply(0x3309, 0x330A, "{\"value\":[1,2,3,4,5,6,7,8]}\n");
    link.setReply(0x3806, 0x3807, "{\"toolNum\":1,\"toolDeg\":{\"x\":1,\"y\":2,\"z\":3,\"A\":4,\"B\":5,\"C\":6}}\n");

    std::array<double, 9> four{};
    // Sends and waits in one call; nine values come back with result 1 last.
    ASSERT_TRUE(robot->robot_func_sync_request(0x7207, QByteArray()));
    robot->robot_ask_four(four.data());
    EXPECT_EQ(four, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 7, 8, 1}));

    std::array<double, 5> result{};
    // init comes before the request, the same order endsTheQuery tests, since the reply may arrive
    // before wait is reached.
    robot->robot_func_sync_init();
    robot->sendAllToolData(3, 4);
    ASSERT_TRUE(robot->robot_func_sync_wait());
    robot->robot_calculation_result(result.data());
    EXPECT_EQ(result, (std::array<double, 5>{1, 10, 20, 0.5, 0.25}));

    robot->robot_func_sync_init();
    robot->resultsInDHPara();
    ASSERT_TRUE(robot->robot_func_sync_wait());
    EXPECT_TRUE(robot->get_apply());

    robot->setZeroState();
    ASSERT_TRUE(robot->robot_func_sync_request(0x3301, "{\"axis\":1,\"clearEncoder\":false}\n"));
    EXPECT_TRUE(robot->getZeroState());

    std::array<double, 7> single{};
    ASSERT_TRUE(robot->robot_func_sync_request(0x3309, "{\"robot\":1}\n"));
    robot->robot_get_single_cycle(single.data());
    EXPECT_EQ(single, (std::array<double, 7>{1, 2, 3, 4, 5, 6, 7}));

    // Tool data: the query ends on the direct store; the signal follows on
    // the host thread.
    QSignalSpy toolSignal(robot, SIGNAL(robot_tool_count_check(int, QVector<double>, QByteArray)));
    std::array<double, 6> tool{};
    ASSERT_TRUE(robot->robot_func_sync_request(0x3806, "{\"toolNum\":1}\n"));
    robot->robot_get_tool_param(tool.data());
    EXPECT_EQ(tool, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
    // The signal is delivered on the host thread, so it is awaited with waitFor rather than
    // counted at once.
    ASSERT_TRUE(waitFor([&] { return toolSignal.count() == 1; }, kReplyTimeoutMs));
}

// Pushed reports are handled on the host thread. The test waits only for the last one and then
// checks the rest, relying on the frames being handled in push order.
TEST_F(RobotCalibrationSim, QueuedReportsReachTheirSignals)
{
    connectTo("127.0.0.161");
    auto& link = sim->link();
    // R_DELTA gives four values from the parameter report and five from the state report, as in
    // DhListsByRobotKind.
    robot->robotType = R_DELTA;
    QSignalSpy dh(robot, SIGNAL(robot_user_dhParaState(QStringList)));
    QSignalSpy finish(robot, SIGNAL(signal_DHreviewFinish()));
    QSignalSpy check20(robot, SIGNAL(robot_tool_checkFor20(int, QByteArray)));
    QSignalSpy inuse(robot, SIGNAL(robot_usercoords_inuse(int)));
    QSignalSpy suc(robot, SIGNAL(robot_user_suc(bool, bool, bool, bool)));

    ASSERT_TRUE(link.push(0x3E05, "{\"Link\":{\"L1\":1,\"L2\":2,\"L3\":3,\"L4\":4,\"L5\":5},\"Joint\":[]}\n"));
    ASSERT_TRUE(link.push(0x3A03, "{\"Link\":{\"L1\":1,\"L2\":2,\"L3\":3,\"L4\":4,\"L5\":5}}\n"));
    ASSERT_TRUE(link.push(0x7103, "{\"pointNum\":3,\"pos\":[1,2,3,4,5,6]}\n"));
    ASSERT_TRUE(link.push(0x3C0C, "{\"curUserNum\":7}\n"));
    ASSERT_TRUE(link.push(0x3C02, "{\"result\":true,\"status\":{\"O\":true,\"X\":true,\"Y\":false}}\n"));
    ASSERT_TRUE(waitFor([&] { return suc.count() == 1; }, kReplyTimeoutMs));
    ASSERT_EQ(dh.count(), 2);
    EXPECT_EQ(dh.at(0).at(0).toStringList().size(), 4);
    EXPECT_EQ(dh.at(1).at(0).toStringList().size(), 5);
    EXPECT_EQ(finish.count(), 1);
    ASSERT_EQ(check20.count(), 1);
    EXPECT_EQ(check20.at(0).at(1).toByteArray(), QByteArray("1 2 3 4 5 6"));
    ASSERT_EQ(inuse.count(), 1);
    // curUserNum 7 is stored as the current user frame.
    EXPECT_EQ(robot->get_userCoord(), 7);
    EXPECT_EQ(suc.at(0), (QList<QVariant>{true, true, true, false}));
}
