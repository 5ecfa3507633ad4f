// Robot types: the kind of robot the controller drives, its report (0x2E03)
// with the translation from the controller's type codes, and the id texts and
// display titles that host programs look up.
#include "robot.h"

#include "jsonread.h"

#include <json/value.h>

using namespace ovk::jsonread;

namespace {

// One kind: its id text (the enumerator's name) and its display title
// (source text of the translation).
struct KindName {
    RobotType kind;
    const char* id;
    const char* title;
};

const KindName kKindNames[kRobotTypeCount] = {
    {R_NULL, "R_NULL", QT_TRANSLATE_NOOP("Robot", "无")},
    {R_GENERAL_6S, "R_GENERAL_6S", QT_TRANSLATE_NOOP("Robot", "六轴串联多关节")},
    {R_GENERAL_6S_1, "R_GENERAL_6S_1", QT_TRANSLATE_NOOP("Robot", "六轴协作")},
    {R_SIXAXIS_SPRAY_BBR, "R_SIXAXIS_SPRAY_BBR", QT_TRANSLATE_NOOP("Robot", "六轴喷涂")},
    {R_GENERAL_6S_2, "R_GENERAL_6S_2", QT_TRANSLATE_NOOP("Robot", "六轴异型一")},
    {R_GENERAL_5S, "R_GENERAL_5S", QT_TRANSLATE_NOOP("Robot", "五轴串联多关节")},
    {R_SCARA, "R_SCARA", QT_TRANSLATE_NOOP("Robot", "四轴SCARA")},
    {R_SCARA_1, "R_SCARA_1", QT_TRANSLATE_NOOP("Robot", "四轴SCARA异型1")},
    {R_FOURAXIS_PALLET, "R_FOURAXIS_PALLET", QT_TRANSLATE_NOOP("Robot", "四轴连杆码垛")},
    {R_FOURAXIS_PALLET_1, "R_FOURAXIS_PALLET_1", QT_TRANSLATE_NOOP("Robot", "四轴码垛丝杆")},
    {R_FOURAXIS, "R_FOURAXIS", QT_TRANSLATE_NOOP("Robot", "四轴串联多关节")},
    {R_FOUR_CARTESIAN_COORDINATE, "R_FOUR_CARTESIAN_COORDINATE", QT_TRANSLATE_NOOP("Robot", "四轴直角")},
    {R_FOUR_POLAR_COORDINATE_1, "R_FOUR_POLAR_COORDINATE_1", QT_TRANSLATE_NOOP("Robot", "四轴极坐标异型")},
    {R_SCARA_THREEAXIS, "R_SCARA_THREEAXIS", QT_TRANSLATE_NOOP("Robot", "三轴SCARA")},
    {R_THREE_CARTESIAN_COORDINATE, "R_THREE_CARTESIAN_COORDINATE", QT_TRANSLATE_NOOP("Robot", "三轴直角")},
    {R_THREE_CARTESIAN_COORDINATE_1, "R_THREE_CARTESIAN_COORDINATE_1", QT_TRANSLATE_NOOP("Robot", "三轴直角异型1")},
    {R_SCARA_TWOAXIS, "R_SCARA_TWOAXIS", QT_TRANSLATE_NOOP("Robot", "二轴SCARA")},
    {R_GENERAL_7S, "R_GENERAL_7S", QT_TRANSLATE_NOOP("Robot", "七轴串联多关节")},
    {R_GENERAL_1S, "R_GENERAL_1S", QT_TRANSLATE_NOOP("Robot", "单轴")},
    {R_GANTRY_WELD, "R_GANTRY_WELD", QT_TRANSLATE_NOOP("Robot", "龙门焊接模型")},
    {R_DELTA, "R_DELTA", QT_TRANSLATE_NOOP("Robot", "四轴并联机器人")},
};

// The controller numbers the kinds in an order of its own. Index: controller
// type code 1..20. The joint count 0 marks "none stored" (the delta robot).
struct ControllerCode {
    RobotType kind;
    int axisCount;
};

const ControllerCode kControllerCodes[21] = {
    {R_NULL, 0},                          // 0: no kind
    {R_GENERAL_6S, 6},                    // 1
    {R_SCARA, 4},                         // 2
    {R_FOURAXIS_PALLET, 4},               // 3
    {R_FOURAXIS, 4},                      // 4
    {R_GENERAL_1S, 1},                    // 5
    {R_GENERAL_5S, 5},                    // 6
    {R_GENERAL_6S_1, 6},                  // 7
    {R_SCARA_TWOAXIS, 2},                 // 8
    {R_SCARA_THREEAXIS, 3},               // 9
    {R_THREE_CARTESIAN_COORDINATE, 3},    // 10
    {R_THREE_CARTESIAN_COORDINATE_1, 3},  // 11
    {R_GENERAL_7S, 7},                    // 12
    {R_SCARA_1, 4},                       // 13
    {R_FOURAXIS_PALLET_1, 4},             // 14
    {R_SIXAXIS_SPRAY_BBR, 6},             // 15
    {R_FOUR_CARTESIAN_COORDINATE, 4},     // 16
    {R_FOUR_POLAR_COORDINATE_1, 4},       // 17
    {R_GENERAL_6S_2, 6},                  // 18
    {R_GANTRY_WELD, 5},                   // 19
    {R_DELTA, 0},                         // 20
};

constexpr int kLastControllerCode = 20;

} // namespace

void Robot::wireRobotTypes()
{
    connectLink(SIGNAL(receivedRobotType(QByteArray)), SLOT(robot_net_slot_robotType(QByteArray)));
}

void Robot::initRobotTypeNames()
{
    // Titles are translated once, here: a translator installed before the
    // facade was made applies to them.
    for (const KindName& row : kKindNames)
        robotTypeNames.insert(QString::fromLatin1(row.id), tr(row.title));
}

RobotType Robot::robotTypeFromControllerCode(int code)
{
    if (code < 1 || code > kLastControllerCode)
        return R_NULL;
    return kControllerCodes[code].kind;
}

int Robot::axisCountOfControllerCode(int code)
{
    if (code < 1 || code > kLastControllerCode)
        return 0;
    return kControllerCodes[code].axisCount;
}

QString Robot::getCurRobotType()
{
    const int value = static_cast<int>(robotType);
    if (value < 1 || value >= kRobotTypeCount)
        return QString();
    return QString::fromLatin1(kKindNames[value].id);
}

QString Robot::getRobotTypeFromMap(QString id)
{
    const auto it = robotTypeNames.constFind(id);
    if (it == robotTypeNames.constEnd())
        return tr("无");
    return it.value();
}

QString Robot::getRobotTypeEnglishNameFromMap(QString title)
{
    for (auto it = robotTypeNames.constBegin(); it != robotTypeNames.constEnd(); ++it) {
        if (it.value() == title)
            return it.key();
    }
    return tr(" R_NULL");
}

void Robot::reSetRobotType(RobotType type)
{
    robotType = type;
    emit robot_change_CurRobotType(type);
}

void Robot::robot_net_slot_robotType(const QByteArray& data)
{
    Json::Value root;
    int code = 0;
    // A "type" that is no number in the int range is dropped with the report.
    if (!parsePayload(data, root) || !readIntMember(root, "type", code))
        return;
    const int axes = axisCountOfControllerCode(code);
    if (axes > 0)
        robotAxisCount = axes;
    reSetRobotType(robotTypeFromControllerCode(code));
}
