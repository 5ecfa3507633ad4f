// Robot lists, bus and axes: the robot-name list, the field-bus slaves, the
// bus type, the interpolation settings, the ground-rail ratio and the outer
// axis count reported by the controller, and the power-on display of virtual
// axes. All of it runs on the host thread.
#include "robot.h"

#include "jsonread.h"
#include "morerobot.h"

#include <json/value.h>

using namespace ovk::jsonread;

namespace {

// A name list claims "listnum" entries and names fewer; the missing ones are
// shown as empty entries. The count comes from the controller, so the padding
// is bounded: a wrong count must not make the host allocate without limit.
constexpr int kMaxPresentRobotNames = 1024;

// Element count of an array member; 0 for anything else.
int arrayCount(const Json::Value& value)
{
    return value.isArray() ? static_cast<int>(value.size()) : 0;
}

// Element `index` as UTF-8 text; beyond the end or not a text: empty.
QString textAt(const Json::Value& arr, int index)
{
    std::string text;
    if (!toText(element(arr, index), text))
        return QString();
    return toQString(text);
}

} // namespace

void Robot::wireRobotLists()
{
    connectLink(SIGNAL(receivedPresentRobot(QByteArray)), SLOT(robot_net_slot_PresentRobot(QByteArray)));
    connectLink(SIGNAL(receivedServoList(QByteArray)), SLOT(robot_net_slot_ServoList(QByteArray)));
    connectLink(SIGNAL(receiveBusType(QByteArray)), SLOT(robot_net_slot_receiveBusType(QByteArray)));
    connectLink(SIGNAL(receiveInterpolationMode(QByteArray)),
                SLOT(robot_net_slot_recvInterpolationMode(QByteArray)));
    connectLink(SIGNAL(receivedSyncGroundRail(QByteArray)), SLOT(slot_robotSyncGroundRail(QByteArray)));
}

void Robot::robot_net_slot_PresentRobot(QByteArray data)
{
    QStringList names;
    names.append(tr("自定义"));

    Json::Value root;
    int count = 0;
    if (parsePayload(data, root) && readIntMember(root, "listnum", count) && has(root, "nameList")
        && count > 0) {
        const Json::Value& list = member(root, "nameList");
        const int bound = qMax(arrayCount(list), kMaxPresentRobotNames);
        if (count > bound)
            count = bound;
        for (int i = 0; i < count; ++i)
            names.append(textAt(list, i));
    }
    if (names.size() == 1)
        return;
    emit receivePresentRobotList(names);
}

void Robot::robot_net_slot_ServoList(const QByteArray& data)
{
    slaveTypeList.clear();
    slaveTypeEnglishList.clear();
    servoNumList.clear();
    ioNumList.clear();
    slaveNumList.clear();
    servoSlaveTypeList.clear();
    servoSlaveTypeEnglishList.clear();
    slaveNameList.clear();

    Json::Value root;
    if (parsePayload(data, root)) {
        const Json::Value& types = member(root, "slaveType");
        const Json::Value& englishTypes = member(root, "slaveTypeEnglish");
        const Json::Value& servoNums = member(root, "servoNum");
        const Json::Value& ioNums = member(root, "IONum");

        const int typeCount = arrayCount(types);
        for (int i = 0; i < typeCount; ++i) {
            slaveTypeList.append(textAt(types, i));
            slaveTypeEnglishList.append(textAt(englishTypes, i));
        }
        const int servoCount = arrayCount(servoNums);
        for (int i = 0; i < servoCount; ++i)
            servoNumList.append(readIntAt(servoNums, i));
        const int ioCount = arrayCount(ioNums);
        for (int i = 0; i < ioCount; ++i)
            ioNumList.append(readIntAt(ioNums, i));

        // Per bus slave; only when both number lists describe the same slaves.
        if (servoCount == ioCount && servoCount >= 1) {
            for (int i = 0; i < servoCount; ++i) {
                const int servo = servoNumList.at(i);
                if (servo != 0) {
                    slaveNumList.append(servo);
                    // A slave beyond the end of the type lists has no type.
                    servoSlaveTypeList.append(slaveTypeList.value(i));
                    servoSlaveTypeEnglishList.append(slaveTypeEnglishList.value(i));
                    slaveNameList.append(tr("伺服-") + QString::number(servo));
                } else {
                    const int io = ioNumList.at(i);
                    slaveNumList.append(io);
                    slaveNameList.append(tr("IO-") + QString::number(io));
                }
            }
        }
    }
    emit signal_updateRobotServoList();
}

void Robot::robot_net_slot_receiveBusType(const QByteArray& data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    int type = 0;
    // A "bustype" that is present but no integer is dropped; absent reads 0.
    if (has(root, "bustype") && !readIntMember(root, "bustype", type))
        return;
    busType = type;
}

void Robot::robot_net_slot_recvInterpolationMode(QByteArray data)
{
    Json::Value root;
    double method = 0.0;
    double resolution = 0.0;
    int delay = 0;
    int stop = 0;
    if (!parsePayload(data, root) || !readDoubleMember(root, "interpolationMethod", method)
        || !readDoubleMember(root, "absolutePosResolution", resolution)
        || !readIntMember(root, "runDelayTime", delay) || !readIntMember(root, "stopTime", stop))
        return;
    const QString text = QString::number(method, 'g', 6) + QLatin1Char(' ')
        + QString::number(resolution, 'g', 6) + QLatin1Char(' ') + QString::number(delay)
        + QLatin1Char(' ') + QString::number(stop);
    emit robot_interpolationMode_data_check(text.toUtf8());
}

void Robot::robot_net_slot_receiveOutterAxisCount(QByteArray data)
{
    Json::Value root;
    int count = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "AxisNum", count))
        return;
    if (count <= 3)
        emit robot_tool_receiveOutterAxisCount(count);
}

void Robot::slot_robotSyncGroundRail(const QByteArray& data)
{
    // The raw payload goes out first, whatever it holds.
    emit signal_robotSyncGroundRail(data);
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    double ratio = 0.0;
    // A ratio that is present but no number is dropped; absent reads 0.0.
    if (has(root, "yConversionRatio") && !readDoubleMember(root, "yConversionRatio", ratio))
        return;
    yConversionRatio = ratio;
}

QList<int> Robot::getRobotFictitious()
{
    return robotFictitious;
}

QList<int> Robot::getRobotSyncFictitious()
{
    return robotSyncFictitious;
}

void Robot::slot_showIsFictitious(int axis1, int axis2, int axis3, int axis4, int axis5, int axis6,
                                  int axis7)
{
    robotFictitious = QList<int>{axis1, axis2, axis3, axis4, axis5, axis6, axis7};
}

void Robot::slot_showOutIsFictitious(int out1, int out2, int out3, int out4, int out5)
{
    robotSyncFictitious = QList<int>{out1, out2, out3, out4, out5};
}

void Robot::changePowerOnShow()
{
    const int robot = MoreRobot::getCurrentRobot();
    if (robot < 1 || robot > 4)
        return;
    const QList<int>& axes = fictitiousAxes[static_cast<std::size_t>(robot - 1)];
    if (axes.size() != 12)
        return;
    // Copy first: the slots replace lists a host may have aliased.
    const QList<int> a = axes;
    slot_showIsFictitious(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    slot_showOutIsFictitious(a[7], a[8], a[9], a[10], a[11]);
}
