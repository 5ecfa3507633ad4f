// The exported servo, mode, coordinate-frame, speed and jogging functions.
// Setters send one request and return; getters block until a reply ends the
// wait (bounded), then return what the facade stored; jogging hands over to
// the facade's jog timer.
#include "capi_internal.h"

#include <QDebug>

#include <json/value.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr quint16 kServoRequest = 0x2001;
constexpr quint16 kDeadmanRequest = 0x2301;
constexpr quint16 kJogStop = 0x2902;
// The deadman state servo_power_off asks for: released.
constexpr int kReleaseDeadman = 0;
constexpr quint16 kSetOperationMode = 0x2101;
constexpr quint16 kGetOperationMode = 0x2102;
constexpr quint16 kSetCoordinate = 0x2201;
constexpr quint16 kGetCoordinate = 0x2202;
constexpr quint16 kSetJogSpeed = 0x2601;
constexpr quint16 kGetJogSpeed = 0x2602;
constexpr quint16 kClearError = 0x3201;

// The replies that answer the queries.
constexpr quint16 kServoReply = 0x2003;
constexpr quint16 kModeReply = 0x2103;
constexpr quint16 kCoordinateReply = 0x2203;
constexpr quint16 kDeadmanReply = 0x2303;
constexpr quint16 kJogSpeedReply = 0x2603;
constexpr quint16 kRunStateReply = 0x3D03;

// The servo state servo_power_on reports as success.
constexpr int kServoOn = 1;

// Highest value of the jog-speed request: 1..100 percent, 101..103 the
// fixed increments.
constexpr int kMaxJogSpeed = 103;

Json::Value currentRobotRequest()
{
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::currentRobot();
    return request;
}

} // namespace

extern "C" {

bool servo_power_on(void)
{
    // No stop: the pending reports are delivered first, so the host has
    // seen what the controller said (an alarm) before the servo goes on.
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeBool;
    // The request names this robot, and its answer is the servo reply about
    // it, whichever robot the facade takes as "the" servo.
    const int named = ovk::capi::currentRobot();
    // Decided once, from the state before anything goes out: the servo
    // reply may change the state before the deadman request would be
    // decided on, and the deadman reply is claimed only when its request
    // is sent.
    const bool deadman = robot->deadmanRequestAllowed();
    const auto send = [&] {
        robot->sendServoRequest(named, 1);
        if (deadman)
            robot->sendDeadmanRequest(1);
    };
    // Only the servo reply tells what became of the servo request. The
    // deadman reply the call draws as well (a controller acknowledges it at
    // once, while the servo takes a moment to power up) is taken by the
    // call's own claim, before or after the servo reply: it ends no wait,
    // this one's neither. Both requests act on the robot: they go out now,
    // whatever an earlier call left unanswered; its reply comes first and
    // goes to it.
    std::vector<Robot::ReplyKind> drawn;
    if (deadman)
        drawn.push_back(Robot::ReplyKind{kDeadmanReply, std::string()});
    int status = -1;
    bool sent = false;
    // Both requests ask for 1: a servo reply about the robot that says 1,
    // coming while this call waits, answers it also when an earlier call's
    // request is still unanswered (it is what that one asked for too).
    const bool replied = robot->actAndAwaitReply({Robot::ReplyKind{kServoReply, std::to_string(named)}}, drawn,
                                                 send, [&] { status = robot->get_servo_reply_status(); },
                                                 Robot::kSyncWaitTimeoutMs, &sent, kServoOn);
    // Its own reply decides, not the servo state stored before or since: a
    // request that did not go out, or whose reply did not come, failed.
    if (!sent || !replied)
        return false;
    if (status != kServoOn)
        qDebug().noquote().nospace() << "servo " << status << " deadman " << robot->get_deadman_state();
    return status == kServoOn;
}

void servo_power_off(void)
{
    // The jog ends before anything else, whichever thread calls, and the
    // release is handed to the link thread before the host thread's
    // pending reports are delivered.
    ovk::capi::CApiEntry entry(kDeadmanRequest, kReleaseDeadman);
    Robot* robot = entry.robot();
    if (!robot)
        return;
    // Without a request there is nothing to wait for: return at once.
    if (!robot->deadmanRequestAllowed())
        return;
    // The release acts on the robot: it goes out now, also while a deadman
    // request is still unanswered (servo_power_on's, when the controller
    // reports the deadman only when it changes). It asks for 0, and only
    // the deadman reply that says 0 answers it, whatever request is in
    // front: a reply that says 1 (servo on's, first or repeated) ends no
    // release.
    // The reports pending on the host thread are delivered once the release
    // is handed over, before the wait: none is dropped while the link reads
    // on for the reply.
    robot->actAndAwaitReply({Robot::ReplyKind{kDeadmanReply, std::string()}}, {},
                            [&] { robot->sendDeadmanRequest(kReleaseDeadman); }, nullptr,
                            Robot::kSyncWaitTimeoutMs, nullptr, 0, true, [&] { entry.deliverBeforeWait(); });
}

void set_servo_state(signed char status)
{
    // 0 switches the servo off: a stop. Any other state starts something.
    ovk::capi::CApiEntry entry(kServoRequest, status);
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::selectedRobot();
    request["status"] = static_cast<int>(status);
    ovk::capi::send(robot, kServoRequest, request);
}

int get_servo_state(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeInt;
    return robot->get_servo_state();
}

void clear_servo_error(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    ovk::capi::send(robot, kClearError, currentRobotRequest());
}

int get_current_mode(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeInt;
    int mode = 0;
    ovk::capi::queryEmpty(robot, kGetOperationMode, kModeReply, [&] { mode = robot->get_teach_mode(); });
    return mode;
}

void set_current_mode(int mode)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request(Json::objectValue);
    request["mode"] = mode;
    ovk::capi::send(robot, kSetOperationMode, request);
}

int get_current_coord(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeInt;
    // The reply about the robot the request names answers, also once the
    // selection has moved on; without it, the frame stored before.
    const int named = ovk::capi::currentRobot();
    Json::Value request(Json::objectValue);
    request["robot"] = named;
    int coord = 0;
    ovk::capi::queryAbout(robot, named, kGetCoordinate, request, kCoordinateReply,
                          [&] { coord = robot->get_coord_reply(); }, [&] { coord = robot->get_coord_state(); });
    return coord;
}

void set_current_coord(int coord)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request = currentRobotRequest();
    request["coord"] = coord;
    ovk::capi::send(robot, kSetCoordinate, request);
}

int get_jogging_speed(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeInt;
    int speed = 0;
    ovk::capi::query(robot, kGetJogSpeed, currentRobotRequest(), kJogSpeedReply,
                     [&] { speed = robot->get_cur_speed(); });
    return speed;
}

void set_jogging_speed(int speed)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request = currentRobotRequest();
    request["speed"] = std::min(std::max(speed, 0), kMaxJogSpeed);
    ovk::capi::send(robot, kSetJogSpeed, request);
}

int get_robot_running_state(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeInt;
    int state = 0;
    ovk::capi::ask(robot, {kRunStateReply}, [&] { robot->getRobotState(); },
                   [&] { state = robot->get_currentrobot_state(); });
    return state;
}

void start_jogging(int axis, bool positive)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    robot->startJogTimer(axis, positive);
}

void stop_jogging(int axis)
{
    // The jog timer stops before anything else (an overdue one must not
    // send one more step of motion just before the stop request), and the
    // stop is handed to the link thread before the host thread's pending
    // reports are delivered.
    ovk::capi::CApiEntry entry(kJogStop);
    Robot* robot = entry.robot();
    if (!robot)
        return;
    robot->stopJointJog(axis);
}

} // extern "C"
