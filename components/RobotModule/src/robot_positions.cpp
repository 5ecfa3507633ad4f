// Positions and motor data: the position queries of the robot and of its
// synchronised outer axes, and the motor speed, torque and overload replies.
// The reply slots run on the link thread: they store the answer, emit its
// text form and wake the blocking query waiting for it.
#include "robot.h"
#include "ovk/tsanlock.h"

#include "jsonread.h"
#include "jsonwriter.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

#include <json/value.h>

#include <algorithm>

using namespace ovk::jsonread;

namespace {

constexpr quint16 kPositionQuery = 0x2F07;
constexpr quint16 kSyncPositionQuery = 0x7012;

// Appends arr[first..last] to `text`, each value followed by `separator`
// except the last, which is followed by `end`. Motor values use the shortest
// form with six significant digits.
void appendMotorValues(QByteArray& text, const Json::Value& arr, int count, const char* end)
{
    for (int i = 0; i < count; ++i) {
        text += QByteArray::number(readDoubleAt(arr, i), 'g', 6);
        text += (i + 1 < count) ? " " : end;
    }
}

// The position text of a position reply: "robot" and "coord" when present,
// then the seven values of `key` with four decimals, single blanks between.
QByteArray positionText(const Json::Value& root, const char* key)
{
    QByteArray text;
    int value = 0;
    if (readIntMember(root, "robot", value))
        text += QByteArray::number(value) + ' ';
    if (readIntMember(root, "coord", value))
        text += QByteArray::number(value) + ' ';
    if (has(root, key)) {
        const Json::Value& arr = member(root, key);
        for (int i = 0; i < 7; ++i) {
            if (i > 0)
                text += ' ';
            text += QByteArray::number(readDoubleAt(arr, i), 'f', 4);
        }
    }
    return text;
}

template <std::size_t N>
void copyOut(const std::array<double, N>& from, double* to)
{
    if (to)
        std::copy(from.begin(), from.end(), to);
}

template <std::size_t N>
void readInto(const Json::Value& arr, std::array<double, N>& to)
{
    readDoubles(arr, to.data(), static_cast<int>(N));
}

// Member names of one motor report: joints, outer axes and their maxima.
// `syncOther` is a second spelling of the outer-axis member, read when the
// first is absent (null: none).
struct MotorMembers {
    const char* axes;
    const char* sync;
    const char* maxAxes;
    const char* maxSync;
    const char* syncOther;
};
constexpr MotorMembers kSpeedMembers{"vel", "velSync", "maxVel", "maxVelSync", nullptr};
// Outer-axis torques come as "torqSync" or, from some controllers, as
// "TorqSync".
constexpr MotorMembers kTorqueMembers{"torq", "torqSync", "maxTorq", "maxTorqSync", "TorqSync"};

const Json::Value& syncMember(const Json::Value& root, const MotorMembers& m)
{
    if (m.syncOther && !has(root, m.sync) && has(root, m.syncOther))
        return member(root, m.syncOther);
    return member(root, m.sync);
}

Robot::MotorValues readMotorValues(const Json::Value& root, const MotorMembers& m)
{
    Robot::MotorValues values;
    readInto(member(root, m.axes), values.axes);
    readInto(member(root, m.maxAxes), values.maxAxes);
    readInto(syncMember(root, m), values.sync);
    readInto(member(root, m.maxSync), values.maxSync);
    return values;
}

// The display text of a motor report: joints, outer axes (ended by ';'),
// joint maxima, outer-axis maxima.
QByteArray motorText(const Json::Value& root, const MotorMembers& m)
{
    QByteArray text;
    appendMotorValues(text, member(root, m.axes), 7, " ");
    appendMotorValues(text, syncMember(root, m), 5, ";");
    appendMotorValues(text, member(root, m.maxAxes), 7, " ");
    appendMotorValues(text, member(root, m.maxSync), 5, "");
    return text;
}

} // namespace

void Robot::wirePositions()
{
    connectLink(SIGNAL(recriveMoreRobotCurPosition(QByteArray)),
                SLOT(robot_net_slot_MoreRobotCurPosition(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(recvCurEXPosition(QByteArray)),
                SLOT(robot_net_slot_curEXPosition(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receiveMotorSpeed(QByteArray)),
                SLOT(robot_net_slot_receiveMotorSpeed(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receiveMotorTorque(QByteArray)),
                SLOT(robot_net_slot_receiveMotorTorque(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(signal_receivedMotorLoad(QByteArray)),
                SLOT(slot_robotNetSlotReceivedMotorLoad(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receiveUnsafePoint(QByteArray)),
                SLOT(robot_net_slot_receiveUnsafePoint(QByteArray)));
}

// ---- requests ---------------------------------------------------------------

void Robot::getRobotPosition(int coord)
{
    Json::Value root(Json::objectValue);
    root["robot"] = MoreRobot::getCurrentRobot();
    root["coord"] = coord;
    sendCommandData(kPositionQuery, ovk::compactPayload(root));
}

void Robot::getRobotSyncPosition()
{
    Json::Value root(Json::objectValue);
    root["robot"] = MoreRobot::getCurrentRobot();
    root["coord"] = 0;
    sendCommandData(kSyncPositionQuery, ovk::compactPayload(root));
}

// ---- copy getters -------------------------------------------------------------

void Robot::robot_get_current_position(double* out) const
{
    ovk::MutexLocker locker(&valuesMutex);
    copyOut(currentPosition, out);
}

void Robot::robot_get_current_sync_position(double* out) const
{
    ovk::MutexLocker locker(&valuesMutex);
    copyOut(currentSyncPosition, out);
}

void Robot::robot_get_motor_vel(double* vel, double* maxVel, double* velSync, double* maxVelSync) const
{
    ovk::MutexLocker locker(&valuesMutex);
    copyOut(motorVel.axes, vel);
    copyOut(motorVel.maxAxes, maxVel);
    copyOut(motorVel.sync, velSync);
    copyOut(motorVel.maxSync, maxVelSync);
}

void Robot::robot_get_motor_torque(double* torq, double* maxTorq, double* torqSync, double* maxTorqSync) const
{
    ovk::MutexLocker locker(&valuesMutex);
    copyOut(motorTorque.axes, torq);
    copyOut(motorTorque.maxAxes, maxTorq);
    copyOut(motorTorque.sync, torqSync);
    copyOut(motorTorque.maxSync, maxTorqSync);
}

void Robot::robot_get_motor_torque_reply(double* torq, double* maxTorq, double* torqSync,
                                         double* maxTorqSync) const
{
    ovk::MutexLocker locker(&valuesMutex);
    copyOut(motorTorqueReply.axes, torq);
    copyOut(motorTorqueReply.maxAxes, maxTorq);
    copyOut(motorTorqueReply.sync, torqSync);
    copyOut(motorTorqueReply.maxSync, maxTorqSync);
}

void Robot::robot_get_motor_overload(double* load, double* loadSync) const
{
    ovk::MutexLocker locker(&valuesMutex);
    copyOut(motorOverload.axes, load);
    copyOut(motorOverload.sync, loadSync);
}

// ---- reply slots (link thread) -------------------------------------------------

void Robot::robot_net_slot_MoreRobotCurPosition(QByteArray data)
{
    // The reply is stored whatever robot it names: the query asked for the
    // current one.
    QByteArray position;
    QByteArray degrees;
    Json::Value root;
    if (parsePayload(data, root)) {
        position = positionText(root, "pos");
        degrees = positionText(root, "posDeg");
        std::array<double, 6> values{};
        readInto(member(root, "pos"), values);
        ovk::MutexLocker locker(&valuesMutex);
        currentPosition = values;
    }
    emit receive_moreRobot_CurPosition(position, degrees);
    robot_func_sync_done();
}

void Robot::robot_net_slot_curEXPosition(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root)) {
        robot_func_sync_done();
        return;
    }
    // Only the answer in joint frame (the integer 0) is the one asked for;
    // any other leaves the query waiting.
    const Json::Value& coord = member(root, "coord");
    const bool jointFrame = (coord.type() == Json::intValue && coord.asLargestInt() == 0)
                            || (coord.type() == Json::uintValue && coord.asLargestUInt() == 0);
    if (!jointFrame)
        return;
    std::array<double, 5> values{};
    readInto(member(root, "posSync"), values);
    {
        ovk::MutexLocker locker(&valuesMutex);
        currentSyncPosition = values;
    }
    robot_func_sync_done();
}

void Robot::robot_net_slot_receiveMotorSpeed(QByteArray data)
{
    Json::Value root;
    // A reply that does not parse ends the wait but keeps the speeds stored
    // before: zeros read from nothing would pass for a standing robot.
    if (!parsePayload(data, root)) {
        robot_func_sync_done();
        return;
    }
    const MotorValues values = readMotorValues(root, kSpeedMembers);
    {
        ovk::MutexLocker locker(&valuesMutex);
        motorVel = values;
    }
    if (readInt(root, "robot") == MoreRobot::getCurrentRobot())
        emit robot_tool_receiveMotorSpeed(motorText(root, kSpeedMembers));
    robot_func_sync_done();
}

void Robot::robot_net_slot_receiveMotorTorque(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    const MotorValues values = readMotorValues(root, kTorqueMembers);
    // The selection this reply came under (the link takes each selection
    // report as it reads it): only a reply about that robot is stored and
    // shown as the robot's torques.
    const bool selected = readInt(root, "robot") == MoreRobot::getCurrentRobot();
    {
        ovk::MutexLocker locker(&valuesMutex);
        motorTorqueReply = values;
        if (selected)
            motorTorque = values;
    }
    if (selected) {
        const QByteArray text = motorText(root, kTorqueMembers);
        QByteArray theoretical;
        appendMotorValues(theoretical, member(root, "theoTorq"), 7, " ");
        appendMotorValues(theoretical, member(root, "maxTheoTorq"), 7, " ");
        emit robot_tool_receiveMotorTorque(text);
        emit robot_tool_receiveMotorTorqueTheo(theoretical);
    }
    // It answers the torque query whose request named its robot, whatever
    // the selection is now; one without a robot number answers none. It
    // wakes the rendezvous waiters in any case.
    int robot = 0;
    if (readIntMember(root, "robot", robot)) {
        const std::string key = std::to_string(robot);
        finishReply(&key, 0);
        return;
    }
    finishReply(nullptr, 0);
}

void Robot::slot_robotNetSlotReceivedMotorLoad(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root)) {
        robot_func_sync_done();
        return;
    }
    if (readInt(root, "robot") == MoreRobot::getCurrentRobot()) {
        QByteArray text;
        appendMotorValues(text, member(root, "motorOverload"), 7, " ");
        appendMotorValues(text, member(root, "motorOverloadSync"), 5, ";");
        emit signal_robotReceivedMotorLoad(text);
    }
    MotorLoad values;
    readInto(member(root, "motorOverload"), values.axes);
    readInto(member(root, "motorOverloadSync"), values.sync);
    {
        ovk::MutexLocker locker(&valuesMutex);
        motorOverload = values;
    }
    robot_func_sync_done();
}

void Robot::robot_net_slot_positionProcess(QVector<double> pos, int coord, int robot)
{
    emit robot_position_update(pos, coord, robot);
}

void Robot::robot_net_slot_receiveUnsafePoint(QByteArray data)
{
    // The report that a robot or its outer axes are not in a safe position
    // needs no action of the facade; host programs that want it connect the
    // link's receiveUnsafePoint themselves.
    Q_UNUSED(data);
}
