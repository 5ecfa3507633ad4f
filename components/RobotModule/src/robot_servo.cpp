// Servo power, the deadman switch, the return to teach mode, the jog-speed
// scale, pause, stop, return to the zero position and servo error clear.
#include "robot.h"

#include "jsonwriter.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

#include <QDebug>

#include <json/value.h>

namespace {

// Command words this file sends. Each request goes out as compact JSON, either straight through
// the link's sendCommand (only when a link exists) or through sendCommandData.
constexpr quint16 kServoRequest = 0x2001;
constexpr quint16 kSetOperationMode = 0x2101;
constexpr quint16 kDeadmanRequest = 0x2301;
constexpr quint16 kStopMotion = 0x2401;
constexpr quint16 kStopAfterMotion = 0x2314;
constexpr quint16 kReturnZero = 0x3002;
constexpr quint16 kClearError = 0x3201;

// The jog-speed scale, from the smallest fixed increment to the highest
// speed: 103, 102, 101 are the increments (0.01, 0.1, 1 mm; 0.001, 0.01,
// 0.1 degree in the joint frame), the rest percent.
const signed char VELOCITY[Robot::kVelocityCount] = {
    103, 102, 101, 1, 5, 10, 15, 20, 25, 30, 35, 40,
    45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100,
};

// Builds the body {"robot": n}. Both the after-motion stop and the single-robot error clear send
// it.
QByteArray robotPayload(int robot)
{
    Json::Value root(Json::objectValue);
    root["robot"] = robot;
    return ovk::compactPayload(root);
}

} // namespace

void Robot::robot_servo_on()
{
    sendServoRequest(MoreRobot::getCurrentRobot(), 1);
}

void Robot::robot_servo_off()
{
    sendServoRequest(MoreRobot::getCurrentRobot(), 0);
}

void Robot::sendServoRequest(int robot, int status)
{
    Json::Value root(Json::objectValue);
    root["robot"] = robot;
    root["status"] = status;
    if (link)
        link->sendCommand(kServoRequest, ovk::compactPayload(root));
}

// A deadman request passes only in operation mode 0 with servo state 1 or 3. In any other mode or
// state the switch change is dropped without a send or notice.
bool Robot::deadmanRequestAllowed() const
{
    const int servo = servoState.load();
    return operationMode.load() == 0 && (servo == 1 || servo == 3);
}

void Robot::robot_key_slot_saftySwitchProcess(int status)
{
    if (deadmanRequestAllowed())
        sendDeadmanRequest(status);
}

void Robot::sendDeadmanRequest(int status)
{
    Json::Value root(Json::objectValue);
    // Only the low byte of the status is kept, and it is sent as an unsigned number: -1 goes out
    // as 255, and 256 as 0.
    root["deadman"] = static_cast<unsigned int>(static_cast<unsigned char>(status));
    if (link)
        link->sendCommand(kDeadmanRequest, ovk::compactPayload(root));
}

void Robot::changeTeachMode()
{
    Json::Value root(Json::objectValue);
    root["mode"] = 0;
    // Straight to the link: the run-mode speed flag is left as it is.
    if (link)
        link->sendCommand(kSetOperationMode, ovk::compactPayload(root));
}

void Robot::setSpeedIndex(qint8 speed)
{
    // The run-mode speed flag is set even when the value matches no case below and speedIndex
    // stays as it was.
    setRecRunModeSpeed(true);
    // Maps a VELOCITY value back to its index. 5..100 step by 5 from index 4 (5 → 4, 100 → 23),
    // and a value between steps rounds down (37 → 10, the 35 entry). 1..4 all land on index 3, the
    // 1 percent entry, and 101..103 give indexes 2..0.
    if (speed >= 5 && speed <= 100)
        speedIndex = static_cast<unsigned char>(3 + speed / 5);
    else if (speed >= 1 && speed <= 4)
        speedIndex = 3;
    else if (speed == 101)
        speedIndex = 2;
    else if (speed == 102)
        speedIndex = 1;
    else if (speed == 103)
        speedIndex = 0;
}

unsigned char Robot::get_robot_speed() const
{
    // An index past the table reads as entry 2, so the value returned is 101.
    const unsigned char index = speedIndex < kVelocityCount ? speedIndex : 2;
    return static_cast<unsigned char>(VELOCITY[index]);
}

void Robot::emit_RobotSpeedAcc()
{
    emit robot_acc_speed();
}

void Robot::emit_RobotSpeedDec()
{
    emit robot_dec_speed();
}

void Robot::pauseRobotMove()
{
    Json::Value root(Json::objectValue);
    root["robot"] = MoreRobot::g_CurRobot.load();
    root["type"] = 1;
    sendCommandData(kStopMotion, ovk::compactPayload(root));
}

void Robot::SendSTOPRobot()
{
    // Acts on the current facade; without one there is no link to send on,
    // and none is made for it.
    Robot* robot = currentInstance();
    if (!robot)
        return;
    Json::Value root(Json::objectValue);
    root["robot"] = MoreRobot::getCurrentRobot();
    root["type"] = 5;
    robot->sendCommandData(kStopMotion, ovk::compactPayload(root));
    // The stop goes first and the after-motion stop second. Each names the robot that
    // getCurrentRobot gives at the moment it is built.
    robot->sendCommandData(kStopAfterMotion, robotPayload(MoreRobot::getCurrentRobot()));
}

void Robot::robotReturnZero()
{
    // Return to zero is sent only in mode 0 with servo state 3 and deadman state 1. Otherwise it
    // returns silently.
    if (operationMode.load() != 0 || servoState.load() != 3 || deadmanState.load() != 1)
        return;
    Json::Value root(Json::objectValue);
    root["robot"] = MoreRobot::getCurrentRobot();
    root["type"] = 0;
    sendCommandData(kReturnZero, ovk::compactPayload(root));
}

void Robot::robot_net_slot_returnZero()
{
    robotReturnZero();
}

void Robot::robot_key_slot_errClearProcess()
{
    const int mode = operationMode.load();
    if (mode != 0 && mode != 2)
        return;
    bool running = servoState.load() == 3;
    // In mode 2 with robot 0 selected, every entry of robotServoState is checked and one clear
    // goes to all robots. Otherwise only the shared servoState counts and the clear names the
    // current robot. Any state of 3 refuses the clear.
    const bool allRobots = mode == 2 && MoreRobot::g_CurRobot.load() == 0;
    if (allRobots) {
        running = false;
        for (const std::atomic<int>& state : robotServoState)
            running = running || state.load() == 3;
    }
    if (running) {
        qDebug() << tr("伺服运行不允许清错！");
        return;
    }
    if (!link)
        return;
    if (allRobots)
        link->clearAllError();
    else
        link->sendCommand(kClearError, robotPayload(MoreRobot::getCurrentRobot()));
}
