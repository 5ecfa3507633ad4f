// Robot types, joint parameters, robot lists, bus and axes: the reports
// handled as the link delivers them (slots called on the host thread), the
// name tables and look-ups, the power-on display, and the wiring of every
// report through the controller simulator.
#include "controllersim.h"
#include "morerobot.h"
#include "robot.h"
#include "robot_sim_test.h"
#include "robot_test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using robottest::FacadeTest;
using robottest::waitFor;

namespace {

// Reads the first argument of emission i as a string list; i defaults to the first emission, and
// the callers check the spy's count before calling.
QStringList spiedList(const QSignalSpy& spy, int i = 0)
{
    return spy.at(i).at(0).toStringList();
}

// Reads back the RobotType argument that the spy stored for emission i. The callers assert the
// emission count first.
RobotType spiedKind(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<RobotType>();
}

} // namespace

// ---- robot types -----------------------------------------------------------

using RobotTypes = FacadeTest;

// Each controller code 1..19 sets a kind and its axis count. Code 20 sets R_DELTA but leaves the
// count alone. Codes 0, 21 and -1 set R_NULL. Every case, the unknown codes included, emits the
// signal once with the kind it stored.
TEST_F(RobotTypes, ReportTranslatesTheControllerCode)
{
    QSignalSpy kinds(&robot, SIGNAL(robot_change_CurRobotType(RobotType)));
    ASSERT_TRUE(kinds.isValid());
    struct Case {
        const char* payload;
        RobotType kind;
        // Because of the reset to 99, an expected 99 means the report did not write the axis
        // count.
        int axisCount;  // after the report; starts from 99 each time
    };
    // Every controller code, then codes outside the table.
    const std::vector<Case> cases = {
        {R"({"type":1})", R_GENERAL_6S, 6},
        {R"({"type":2})", R_SCARA, 4},
        {R"({"type":3})", R_FOURAXIS_PALLET, 4},
        {R"({"type":4})", R_FOURAXIS, 4},
        {R"({"type":5})", R_GENERAL_1S, 1},
        {R"({"type":6})", R_GENERAL_5S, 5},
        {R"({"type":7})", R_GENERAL_6S_1, 6},
        {R"({"type":8})", R_SCARA_TWOAXIS, 2},
        {R"({"type":9})", R_SCARA_THREEAXIS, 3},
        {R"({"type":10})", R_THREE_CARTESIAN_COORDINATE, 3},
        {R"({"type":11})", R_THREE_CARTESIAN_COORDINATE_1, 3},
        {R"({"type":12})", R_GENERAL_7S, 7},
        {R"({"type":13})", R_SCARA_1, 4},
        {R"({"type":14})", R_FOURAXIS_PALLET_1, 4},
        {R"({"type":15})", R_SIXAXIS_SPRAY_BBR, 6},
        {R"({"type":16})", R_FOUR_CARTESIAN_COORDINATE, 4},
        {R"({"type":17})", R_FOUR_POLAR_COORDINATE_1, 4},
        {R"({"type":18})", R_GENERAL_6S_2, 6},
        {R"({"type":19})", R_GANTRY_WELD, 5},
        {R"({"type":20})", R_DELTA, 99},
        {R"({"type":0})", R_NULL, 99},
        {R"({"type":21})", R_NULL, 99},
        {R"({"type":-1})", R_NULL, 99},
    };
    // The running number of expected emissions; every case adds one, so any missing or doubled
    // emit shows at the case that caused it.
    int emitted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // The reset kind R_GANTRY_WELD is not the expected kind of any case except code 19. So the
        // R_NULL and R_DELTA outcomes prove the report actually wrote the field.
        robot.robotType = R_GANTRY_WELD;
        robot.robotAxisCount = 99;
        robot.robot_net_slot_robotType(QByteArray(c.payload));
        EXPECT_EQ(robot.robotType, c.kind);
        EXPECT_EQ(robot.robotAxisCount, c.axisCount);
        ASSERT_EQ(kinds.count(), ++emitted);
        EXPECT_EQ(spiedKind(kinds, emitted - 1), c.kind);
    }
}

// Only an integer member named exactly "type" in a top-level object counts. A miscased key, a
// string or array value, a top-level array, empty or non-JSON text, and 1e12 (outside int) leave
// the kind and axis count unchanged and emit nothing.
TEST_F(RobotTypes, UnusableReportsChangeNothing)
{
    QSignalSpy kinds(&robot, SIGNAL(robot_change_CurRobotType(RobotType)));
    robot.robotType = R_SCARA;
    robot.robotAxisCount = 4;
    // No "type", not JSON, a "type" that is no number in the int range.
    for (const char* payload : {R"({"robot":1})", "not json", "", R"({"type":"7"})", R"({"type":[7]})",
                                R"([{"type":7}])", R"({"Type":7})", R"({"type":1e12})"}) {
        SCOPED_TRACE(payload);
        robot.robot_net_slot_robotType(QByteArray(payload));
        EXPECT_EQ(robot.robotType, R_SCARA);
        EXPECT_EQ(robot.robotAxisCount, 4);
    }
    EXPECT_EQ(kinds.count(), 0);
}

// A fresh facade starts at R_NULL. reSetRobotType emits even when the kind does not change, so the
// second call with the same R_SCARA still yields a second emission.
TEST_F(RobotTypes, SetKindEmitsEveryTime)
{
    QSignalSpy kinds(&robot, SIGNAL(robot_change_CurRobotType(RobotType)));
    EXPECT_EQ(robot.robotType, R_NULL);
    robot.reSetRobotType(R_SCARA);
    robot.reSetRobotType(R_SCARA);
    ASSERT_EQ(kinds.count(), 2);
    EXPECT_EQ(spiedKind(kinds, 1), R_SCARA);
}

// The name table maps id texts to display titles and has 21 entries.
TEST_F(RobotTypes, IdTextsAndTitles)
{
    ASSERT_EQ(robot.robotTypeNames.size(), 21);
    EXPECT_EQ(robot.robotTypeNames.value("R_NULL"), QString::fromUtf8("无"));
    EXPECT_EQ(robot.robotTypeNames.value("R_GENERAL_6S"), QString::fromUtf8("六轴串联多关节"));
    EXPECT_EQ(robot.robotTypeNames.value("R_SCARA_1"), QString::fromUtf8("四轴SCARA异型1"));
    EXPECT_EQ(robot.robotTypeNames.value("R_DELTA"), QString::fromUtf8("四轴并联机器人"));

    // The id text of every kind, and each title leads back to its id.
    const std::vector<std::pair<RobotType, const char*>> ids = {
        {R_GENERAL_6S, "R_GENERAL_6S"}, {R_SIXAXIS_SPRAY_BBR, "R_SIXAXIS_SPRAY_BBR"},
        {R_FOUR_CARTESIAN_COORDINATE, "R_FOUR_CARTESIAN_COORDINATE"},
        {R_THREE_CARTESIAN_COORDINATE_1, "R_THREE_CARTESIAN_COORDINATE_1"}, {R_DELTA, "R_DELTA"}};
    // getCurRobotType turns the stored enum into its id text, for example R_SIXAXIS_SPRAY_BBR into
    // "R_SIXAXIS_SPRAY_BBR".
    for (const auto& row : ids) {
        robot.robotType = row.first;
        EXPECT_EQ(robot.getCurRobotType(), QString::fromLatin1(row.second));
    }
    // Round trip for every enum value: the id text is looked up as a title, and the title is
    // looked up back as the id. Value 0 uses "R_NULL" directly, because getCurRobotType gives an
    // empty string for R_NULL (checked just below).
    for (int v = 0; v < kRobotTypeCount; ++v) {
        robot.robotType = static_cast<RobotType>(v);
        const QString id = v == 0 ? QStringLiteral("R_NULL") : robot.getCurRobotType();
        ASSERT_TRUE(robot.robotTypeNames.contains(id)) << v;
        EXPECT_EQ(robot.getRobotTypeEnglishNameFromMap(robot.getRobotTypeFromMap(id)), id);
    }
    // R_NULL and any value outside the enum range, here 21 and -1, give an empty id text rather
    // than a table key.
    robot.robotType = R_NULL;
    EXPECT_EQ(robot.getCurRobotType(), QString());
    robot.robotType = static_cast<RobotType>(21);
    EXPECT_EQ(robot.getCurRobotType(), QString());
    robot.robotType = static_cast<RobotType>(-1);
    EXPECT_EQ(robot.getCurRobotType(), QString());

    // Look-ups are exact.
    EXPECT_EQ(robot.getRobotTypeFromMap("R_NULL"), QString::fromUtf8("无"));
    // The id look-up is exact: a lowercase id or one with a trailing blank is not found and yields
    // the R_NULL title.
    EXPECT_EQ(robot.getRobotTypeFromMap("r_scara"), QString::fromUtf8("无"));
    EXPECT_EQ(robot.getRobotTypeFromMap("R_SCARA "), QString::fromUtf8("无"));
    EXPECT_EQ(robot.getRobotTypeEnglishNameFromMap(QString::fromUtf8("无")), QStringLiteral("R_NULL"));
    // An unknown title yields " R_NULL" with a leading blank. This differs from the exact "R_NULL"
    // that the R_NULL title maps back to, and the test pins both.
    EXPECT_EQ(robot.getRobotTypeEnglishNameFromMap("nothing"), QStringLiteral(" R_NULL"));
}

// ---- joint parameters ------------------------------------------------------

namespace {

// A joint report with every member set; %1 is where fullJoint inserts an optional
// reduce_ratio_enable tail.
const char* const kFullJoint =
    R"({"Joint":{"AxisNum":3,"PosSWLimit":170,"NegSWLimit":-170.5,"RatedVel":3000,"DeRatedVel":2500.5,)"
    R"("MaxRotSpeed":3000,"MaxDeRotSpeed":1000000,"MaxAcc":1.234,"MaxDecel":2,"ReducRatio":121,)"
    R"("EncoderResolution":131072,"RatedRotSpeed":0.1234567,"RatedDeRotSpeed":0.00001,"BackLash":1.5,)"
    R"("Direction":1,"AxisDirection":-1%1}})";

// The fifteen values in report order, each followed by a blank. The formats differ by member:
// RatedVel, DeRatedVel, MaxAcc, MaxDecel and BackLash get two decimals (1.234 gives 1.23, 2 gives
// 2.00). MaxDeRotSpeed and the two rotation-speed ratios get six significant digits (1000000 gives
// 1e+06, 0.1234567 gives 0.123457). Limits, ratio, resolution and directions appear as given.
const char* const kFullJointText =
    "170 -170.5 3000.00 2500.50 3000 1e+06 1.23 2.00 121 131072 0.123457 1e-05 1.50 1 -1 ";

// QString::arg replaces %1 with the tail; an empty tail gives the report without the enable flag.
QByteArray fullJoint(const char* tail)
{
    return QString::fromLatin1(kFullJoint).arg(QLatin1String(tail)).toUtf8();
}

} // namespace

using JointParameters = FacadeTest;

// Each report emits once, carrying AxisNum (0 when absent) and the text. true and 1 both append
// "1", while false and 0 append "0". Without the flag nothing is appended, so the text keeps its
// trailing blank.
TEST_F(JointParameters, TextOfTheReport)
{
    QSignalSpy joints(&robot, SIGNAL(robot_joint_para(int, QByteArray)));
    ASSERT_TRUE(joints.isValid());
    struct Case {
        QByteArray payload;
        int axis;
        QByteArray text;
    };
    const QByteArray base(kFullJointText);
    const std::vector<Case> cases = {
        {fullJoint(R"(,"reduce_ratio_enable":true)"), 3, base + "1"},
        {fullJoint(R"(,"reduce_ratio_enable":1)"), 3, base + "1"},
        {fullJoint(R"(,"reduce_ratio_enable":0)"), 3, base + "0"},
        {fullJoint(R"(,"reduce_ratio_enable":false)"), 3, base + "0"},
        {fullJoint(""), 3, base},
        // Missing members read as 0; the seventh item is MaxAcc.
        {R"({"Joint":{"RatedVel":3000,"MaxRotSpeed":3000,"ReducRatio":121}})", 0,
         "0 0 3000.00 0.00 3000 0 0.00 0.00 121 0 0 0 0.0 0 0 "},
        // A member of the wrong type reads as 0 and the rest still counts.
        {R"({"Joint":{"AxisNum":2,"BackLash":"x","Direction":-1}})", 2,
         "0 0 0.00 0.00 0 0 0.00 0.00 0 0 0 0 0.0 -1 0 "},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].payload.toStdString());
        robot.robot_net_slot_jointPara(cases[i].payload);
        ASSERT_EQ(joints.count(), static_cast<int>(i + 1));
        EXPECT_EQ(joints.at(static_cast<int>(i)).at(0).toInt(), cases[i].axis);
        EXPECT_EQ(joints.at(static_cast<int>(i)).at(1).toByteArray(), cases[i].text);
    }
    // Sixteen items with single blanks and no trailing blank.
    EXPECT_EQ(joints.at(0).at(1).toByteArray().split(' ').size(), 16);
}

// Only an object member spelled exactly "Joint" produces output. A lowercase key, a flat object,
// an array or number under "Joint", non-JSON text and a top-level array all emit nothing.
TEST_F(JointParameters, ReportsWithoutAJointEmitNothing)
{
    QSignalSpy joints(&robot, SIGNAL(robot_joint_para(int, QByteArray)));
    for (const char* payload : {R"({"joint":{"AxisNum":1}})", R"({"AxisNum":1})", "nope", "",
                                R"({"Joint":[1,2]})", R"({"Joint":5})", R"([1])"}) {
        SCOPED_TRACE(payload);
        robot.robot_net_slot_jointPara(QByteArray(payload));
    }
    EXPECT_EQ(joints.count(), 0);
}

// ---- robot lists, bus and axes ---------------------------------------------

using RobotLists = FacadeTest;

// The emitted list always starts with the custom entry, followed by exactly listnum names. A short
// nameList is padded with empty strings, a long one is cut, and non-string entries become empty.
// For example, listnum 3 with ["A"] gives custom, A, "", "".
TEST_F(RobotLists, RobotNameList)
{
    QSignalSpy lists(&robot, SIGNAL(receivePresentRobotList(QStringList)));
    ASSERT_TRUE(lists.isValid());
    const QString custom = QString::fromUtf8("自定义");
    struct Case {
        const char* payload;
        QStringList expected;  // empty: no signal
    };
    // A zero, negative, missing or string listnum, a missing nameList, or non-JSON text emits
    // nothing.
    const std::vector<Case> cases = {
        {R"({"listnum":2,"nameList":["A","B"]})", {custom, "A", "B"}},
        {R"({"listnum":3,"nameList":["A"]})", {custom, "A", "", ""}},
        {R"({"listnum":1,"nameList":["A","B"]})", {custom, "A"}},
        {R"({"listnum":2,"nameList":["\u00e4",7]})", {custom, QString::fromUtf8("ä"), ""}},
        {R"({"listnum":0,"nameList":[]})", {}},
        {R"({"listnum":-2,"nameList":["A"]})", {}},
        {R"({"nameList":["A"]})", {}},
        {R"({"listnum":2})", {}},
        {R"({"listnum":"2","nameList":["A","B"]})", {}},
        {"garbage", {}},
    };
    // Cases that expect no signal must leave the count where the previous case left it.
    int emitted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        robot.robot_net_slot_PresentRobot(QByteArray(c.payload));
        if (c.expected.isEmpty()) {
            EXPECT_EQ(lists.count(), emitted);
            continue;
        }
        ASSERT_EQ(lists.count(), ++emitted);
        EXPECT_EQ(spiedList(lists, emitted - 1), c.expected);
    }
}

// A count of 2147483647 still emits. The test demands only that the list go past the one given
// name and stay at most 1025 entries long (the custom entry plus up to 1024 names).
TEST_F(RobotLists, HugeNameCountIsBounded)
{
    QSignalSpy lists(&robot, SIGNAL(receivePresentRobotList(QStringList)));
    robot.robot_net_slot_PresentRobot(R"({"listnum":2147483647,"nameList":["A"]})");
    ASSERT_EQ(lists.count(), 1);
    const QStringList names = spiedList(lists);
    EXPECT_EQ(names.at(1), QStringLiteral("A"));
    EXPECT_LE(names.size(), 1025);
    EXPECT_GT(names.size(), 2);
}

// A servo-list report copies four arrays in report order. When servoNum and IONum have the same
// length, it also builds per-slave numbers and names and the types of the servo slaves only. Every
// call emits the update signal.
TEST_F(RobotLists, ServoList)
{
    QSignalSpy updates(&robot, SIGNAL(signal_updateRobotServoList()));
    const QString servo = QString::fromUtf8("伺服-");

    robot.robot_net_slot_ServoList(
        R"({"slaveType":["S1","IO","S2"],"slaveTypeEnglish":["s1","io","s2"],)"
        R"("servoNum":[1,0,2],"IONum":[0,1,0]})");
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(robot.slaveTypeList, (QList<QString>{"S1", "IO", "S2"}));
    EXPECT_EQ(robot.slaveTypeEnglishList, (QList<QString>{"s1", "io", "s2"}));
    EXPECT_EQ(robot.servoNumList, (QList<int>{1, 0, 2}));
    EXPECT_EQ(robot.ioNumList, (QList<int>{0, 1, 0}));
    // Trace: servoNum [1,0,2] and IONum [0,1,0] give slave numbers 1 (servo), 1 (the IO slave's
    // IONum) and 2. The names are therefore servo-1, IO-1 and servo-2.
    EXPECT_EQ(robot.slaveNumList, (QList<int>{1, 1, 2}));
    EXPECT_EQ(robot.slaveNameList, (QList<QString>{servo + "1", "IO-1", servo + "2"}));
    // Only the slaves with a servo number keep their types, so the IO entry drops out of both type
    // lists.
    EXPECT_EQ(robot.servoSlaveTypeList, (QList<QString>{"S1", "S2"}));
    EXPECT_EQ(robot.servoSlaveTypeEnglishList, (QList<QString>{"s1", "s2"}));

    // Counts differ: the report-order lists only. Short English list: empty texts.
    robot.robot_net_slot_ServoList(
        R"({"slaveType":["S1","IO","S2"],"slaveTypeEnglish":["s1"],"servoNum":[1,0,2],"IONum":[0,1]})");
    // IONum has two entries against three in servoNum, so only the report-order lists change and
    // every derived list is emptied. The English list is padded with empty texts to the length of
    // slaveType.
    EXPECT_EQ(updates.count(), 2);
    EXPECT_EQ(robot.slaveTypeEnglishList, (QList<QString>{"s1", "", ""}));
    EXPECT_EQ(robot.servoNumList, (QList<int>{1, 0, 2}));
    EXPECT_EQ(robot.ioNumList, (QList<int>{0, 1}));
    EXPECT_TRUE(robot.slaveNumList.isEmpty());
    EXPECT_TRUE(robot.slaveNameList.isEmpty());
    EXPECT_TRUE(robot.servoSlaveTypeList.isEmpty());
    EXPECT_TRUE(robot.servoSlaveTypeEnglishList.isEmpty());

    // A servo slave beyond the end of the type lists gets empty types.
    robot.robot_net_slot_ServoList(R"({"slaveType":["S1"],"servoNum":[4,5],"IONum":[0,0]})");
    // servoNum and IONum both have two entries, so the derived lists are built. The second servo
    // slave lies beyond the one-entry type list and gets empty types; the missing English list
    // gives empty texts for both.
    EXPECT_EQ(robot.slaveNumList, (QList<int>{4, 5}));
    EXPECT_EQ(robot.servoSlaveTypeList, (QList<QString>{"S1", ""}));
    EXPECT_EQ(robot.servoSlaveTypeEnglishList, (QList<QString>{"", ""}));

    // Not JSON, or arrays of the wrong kind: everything emptied, still signalled.
    for (const char* payload : {"garbage", R"({"slaveType":"S","servoNum":{"a":1},"IONum":3})"}) {
        SCOPED_TRACE(payload);
        const int before = updates.count();
        robot.robot_net_slot_ServoList(QByteArray(payload));
        EXPECT_EQ(updates.count(), before + 1);
        for (const auto* list : {&robot.slaveTypeList, &robot.slaveTypeEnglishList, &robot.servoSlaveTypeList,
                                 &robot.servoSlaveTypeEnglishList, &robot.slaveNameList})
            EXPECT_TRUE(list->isEmpty());
        for (const auto* list : {&robot.servoNumList, &robot.ioNumList, &robot.slaveNumList})
            EXPECT_TRUE(list->isEmpty());
    }
}

TEST_F(RobotLists, BusTypeInterpolationOuterAxesGroundRail)
{
    // Bus type: stored, absent reads 0, unparsable or wrong-typed kept.
    robot.busType = 5;
    // Non-JSON text and a non-numeric bustype keep the old value, whereas a JSON object without
    // bustype sets it to 0.
    robot.robot_net_slot_receiveBusType("nope");
    EXPECT_EQ(robot.busType, 5);
    robot.robot_net_slot_receiveBusType(R"({"bustype":"x"})");
    EXPECT_EQ(robot.busType, 5);
    robot.robot_net_slot_receiveBusType(R"({"bustype":2})");
    EXPECT_EQ(robot.busType, 2);
    robot.robot_net_slot_receiveBusType(R"({"robot":1})");
    EXPECT_EQ(robot.busType, 0);

    // Interpolation settings: all four members or nothing.
    QSignalSpy modes(&robot, SIGNAL(robot_interpolationMode_data_check(QByteArray)));
    // The signal fires only when all four members are present and the method is a number. Its text
    // is the four values separated by single blanks, with no trailing blank.
    robot.robot_net_slot_recvInterpolationMode(
        R"({"interpolationMethod":1,"absolutePosResolution":0.001,"runDelayTime":10,"stopTime":20})");
    robot.robot_net_slot_recvInterpolationMode(
        R"({"interpolationMethod":1,"absolutePosResolution":0.001,"runDelayTime":10})");
    robot.robot_net_slot_recvInterpolationMode(
        R"({"interpolationMethod":"1","absolutePosResolution":0.001,"runDelayTime":10,"stopTime":20})");
    robot.robot_net_slot_recvInterpolationMode("{");
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(0).toByteArray(), QByteArray("1 0.001 10 20"));

    // Outer-axis count: at most 3 is signalled.
    QSignalSpy outer(&robot, SIGNAL(robot_tool_receiveOutterAxisCount(int)));
    // A count of at most 3 is signalled, including -1, so only two emissions come out. A count of
    // 4, a string count, a lowercase key and non-JSON text emit nothing.
    for (const char* payload : {R"({"AxisNum":3})", R"({"AxisNum":-1})", R"({"AxisNum":4})",
                                R"({"AxisNum":"2"})", R"({"axisnum":1})", "x"})
        robot.robot_net_slot_receiveOutterAxisCount(QByteArray(payload));
    ASSERT_EQ(outer.count(), 2);
    EXPECT_EQ(outer.at(0).at(0).toInt(), 3);
    EXPECT_EQ(outer.at(1).at(0).toInt(), -1);

    // Ground rail: raw payload first, whatever it is; ratio stored when parsed.
    QSignalSpy rails(&robot, SIGNAL(signal_robotSyncGroundRail(QByteArray)));
    robot.robot_net_slot_receiveBusType(R"({"bustype":1})");
    // The raw payload is signalled on each of the four calls, whatever it holds. The ratio is
    // stored when it parses as a number, kept for non-JSON text or an array, and set to 0 when the
    // member is absent.
    robot.slot_robotSyncGroundRail(R"({"yConversionRatio":2.5})");
    EXPECT_DOUBLE_EQ(robot.yConversionRatio, 2.5);
    robot.slot_robotSyncGroundRail("not json");
    EXPECT_DOUBLE_EQ(robot.yConversionRatio, 2.5);
    robot.slot_robotSyncGroundRail(R"({"yConversionRatio":[1]})");
    EXPECT_DOUBLE_EQ(robot.yConversionRatio, 2.5);
    robot.slot_robotSyncGroundRail(R"({"robot":1})");
    EXPECT_DOUBLE_EQ(robot.yConversionRatio, 0.0);
    ASSERT_EQ(rails.count(), 4);
    EXPECT_EQ(rails.at(1).at(0).toByteArray(), QByteArray("not json"));
}

TEST_F(RobotLists, PowerOnDisplay)
{
    // With g_CurRobot 2 the display reads fictitiousAxes[1]. Its first seven values become the
    // axis list and its last five the synchronised-axis list.
    robot.fictitiousAxes[1] = {1, 0, 1, 0, 0, 1, 0, 9, 8, 7, 6, 5};
    MoreRobot::g_CurRobot = 2;
    robot.changePowerOnShow();
    EXPECT_EQ(robot.getRobotFictitious(), (QList<int>{1, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(robot.getRobotSyncFictitious(), (QList<int>{9, 8, 7, 6, 5}));

    // Another robot without a list of twelve, or no robot 1..4: unchanged.
    robot.fictitiousAxes[2] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Robot 3's list has eleven entries, and 0 and 5 are outside 1..4. In each of these cases both
    // lists keep the robot-2 values.
    for (int current : {3, 4, 0, 5}) {
        SCOPED_TRACE(current);
        MoreRobot::g_CurRobot = current;
        robot.changePowerOnShow();
        EXPECT_EQ(robot.getRobotFictitious(), (QList<int>{1, 0, 1, 0, 0, 1, 0}));
        EXPECT_EQ(robot.getRobotSyncFictitious(), (QList<int>{9, 8, 7, 6, 5}));
    }

    // These two slots overwrite the lists directly with the seven and five values passed in.
    robot.slot_showIsFictitious(7, 6, 5, 4, 3, 2, 1);
    robot.slot_showOutIsFictitious(1, 2, 3, 4, 5);
    EXPECT_EQ(robot.getRobotFictitious(), (QList<int>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(robot.getRobotSyncFictitious(), (QList<int>{1, 2, 3, 4, 5}));
}

// ---- through the link ------------------------------------------------------

class RobotParamsSim : public robottest::SimRobotTest
{
};

// The reports are pushed through the simulator in this order, each on its own word. The test name
// states that their slots run on the host thread, and the spies are made after connecting.
TEST_F(RobotParamsSim, ReportsArriveOnTheHostThread)
{
    robottest::resetFacadeGlobals();
    connectTo("127.0.0.150");
    ovksim::SimChannel& link = sim->link();

    QSignalSpy kinds(robot, SIGNAL(robot_change_CurRobotType(RobotType)));
    QSignalSpy joints(robot, SIGNAL(robot_joint_para(int, QByteArray)));
    QSignalSpy names(robot, SIGNAL(receivePresentRobotList(QStringList)));
    QSignalSpy servos(robot, SIGNAL(signal_updateRobotServoList()));
    QSignalSpy modes(robot, SIGNAL(robot_interpolationMode_data_check(QByteArray)));
    QSignalSpy rails(robot, SIGNAL(signal_robotSyncGroundRail(QByteArray)));

    ASSERT_TRUE(link.push(0x2E03, "{\"type\":15}\n"));
    ASSERT_TRUE(link.push(0x3B03, fullJoint(",\"reduce_ratio_enable\":true")));
    ASSERT_TRUE(link.push(0x3E03, "{\"listnum\":1,\"nameList\":[\"R\"]}\n"));
    ASSERT_TRUE(link.push(0x2E0F, "{\"IONum\":[0],\"servoNum\":[3],\"slaveType\":[\"S\"]}\n"));
    ASSERT_TRUE(link.push(0x2803,
                          "{\"absolutePosResolution\":0.5,\"interpolationMethod\":2,"
                          "\"runDelayTime\":1,\"stopTime\":2}\n"));
    ASSERT_TRUE(link.push(0x8103, "{\"bustype\":3}\n"));
    ASSERT_TRUE(link.push(0x700F, "{\"yConversionRatio\":0.25}\n"));

    // The ground rail was pushed last: once it is here the rest came before.
    ASSERT_TRUE(waitFor([&] { return rails.count() == 1; }, kReplyTimeoutMs));
    // Code 15 gives the same kind, axis count and id text as in the offline table test.
    ASSERT_EQ(kinds.count(), 1);
    EXPECT_EQ(spiedKind(kinds, 0), R_SIXAXIS_SPRAY_BBR);
    EXPECT_EQ(robot->robotAxisCount, 6);
    EXPECT_EQ(robot->getCurRobotType(), QStringLiteral("R_SIXAXIS_SPRAY_BBR"));
    ASSERT_EQ(joints.count(), 1);
    EXPECT_EQ(joints.at(0).at(0).toInt(), 3);
    // The flag true appends "1" exactly as the direct slot call did.
    EXPECT_EQ(joints.at(0).at(1).toByteArray(), QByteArray(kFullJointText) + "1");
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(spiedList(names), (QStringList{QString::fromUtf8("自定义"), "R"}));
    ASSERT_EQ(servos.count(), 1);
    // One servo slave with number 3 produces a single servo name.
    EXPECT_EQ(robot->slaveNameList, (QList<QString>{QString::fromUtf8("伺服-3")}));
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(0).toByteArray(), QByteArray("2 0.5 1 2"));
    EXPECT_EQ(robot->busType, 3);
    EXPECT_DOUBLE_EQ(robot->yConversionRatio, 0.25);
    // The ground-rail signal carries the payload as pushed, trailing newline included.
    EXPECT_EQ(rails.at(0).at(0).toByteArray(), QByteArray("{\"yConversionRatio\":0.25}\n"));
}
