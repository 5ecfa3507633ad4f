// The exported frame, zero-point, calibration and motor-data functions.
// Setters send one request and return; readers are blocking queries that
// wait (bounded) for the next waking reply and then copy what the facade
// stored, which may be the values of an earlier reply when the controller
// did not answer in time.
#include "capi_internal.h"

#include <json/value.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr quint16 kZeroPosition = 0x3301;
constexpr quint16 kZeroShift = 0x3307;
constexpr quint16 kSingleCycle = 0x3309;
constexpr quint16 kFourPointMark = 0x7202;
constexpr quint16 kFourPointData = 0x7207;
constexpr quint16 kUserCalibration = 0x3C08;
constexpr quint16 kUserSelect = 0x3C0A;
constexpr quint16 kToolSwitch = 0x380A;
constexpr quint16 kToolQuery = 0x380B;
constexpr quint16 kToolSet = 0x3805;
constexpr quint16 kToolParamQuery = 0x3806;
constexpr quint16 kMotorSpeed = 0x2A04;
constexpr quint16 kMotorTorque = 0x2A06;
constexpr quint16 kMotorOverload = 0x2A0A;

// The replies that answer the queries.
constexpr quint16 kZeroReply = 0x3303;
constexpr quint16 kSingleCycleReply = 0x330A;
constexpr quint16 kFourPointResultReply = 0x7204;
constexpr quint16 kDhResultReply = 0x7206;
constexpr quint16 kFourPointDataReply = 0x7208;
constexpr quint16 kToolReply = 0x380C;
constexpr quint16 kToolParamReply = 0x3807;
constexpr quint16 kMotorSpeedReply = 0x2A05;
constexpr quint16 kMotorTorqueReply = 0x2A07;
constexpr quint16 kMotorOverloadReply = 0x2A0B;

// Servo states in which an axis's zero point must not be changed.
constexpr int kServoBusy = 2;
constexpr int kServoRunning = 3;

// Bounds of a zero shift: axes 1 to 6, at most one turn either way.
constexpr int kShiftAxes = 6;
constexpr double kMaxShift = 360.0;
constexpr int kShiftValues = 7;

Json::Value robotRequest()
{
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::currentRobot();
    return request;
}

} // namespace

extern "C" {

int set_axis_zero_position(int axis)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeZeroPosition;
    const int servo = robot->get_servo_state();
    if (servo == kServoBusy || servo == kServoRunning)
        return 0;
    robot->setZeroState();
    Json::Value request(Json::objectValue);
    request["axis"] = axis;
    request["clearEncoder"] = false;
    // Confirmed only by a reply that answers this call's request: a late
    // reply to an earlier one is taken by that one's claim while it lasts
    // (it sets the facade's flag as well); later still it cannot be told
    // from this call's own.
    return ovk::capi::query(robot, kZeroPosition, request, kZeroReply, nullptr) ? 1 : 0;
}

void set_zero_pos_shift(int axis, double shift)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    // Written so that a NaN shift fails the test as well.
    if (axis < 1 || axis > kShiftAxes || !(shift >= -kMaxShift && shift <= kMaxShift))
        return;
    Json::Value values(Json::arrayValue);
    for (int i = 0; i < kShiftValues; ++i)
        values.append(i == axis - 1 ? Json::Value(shift) : Json::Value(0));
    Json::Value request = robotRequest();
    request["axis"] = axis;
    request["value"] = values;
    ovk::capi::send(robot, kZeroShift, request);
}

void get_single_cycle(double* out)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    ovk::capi::query(robot, kSingleCycle, robotRequest(), kSingleCycleReply,
                     [&] { robot->robot_get_single_cycle(out); });
}

void four_point_mark(int pointNum, int status)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request(Json::objectValue);
    request["pointNum"] = pointNum;
    request["status"] = status;
    ovk::capi::send(robot, kFourPointMark, request);
}

void four_point_calculation(double a, double b, double* out)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    // Values JSON cannot carry are not sent; nothing would answer the wait.
    if (!std::isfinite(a) || !std::isfinite(b)) {
        robot->robot_calculation_result(out);
        return;
    }
    ovk::capi::ask(robot, {kFourPointResultReply}, [&] { robot->sendAllToolData(a, b); },
                   [&] { robot->robot_calculation_result(out); });
}

void ask_four_point(double* out)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    ovk::capi::queryEmpty(robot, kFourPointData, kFourPointDataReply, [&] { robot->robot_ask_four(out); });
}

bool result_for_DH(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeBool;
    bool apply = false;
    // The stored verdict of an earlier request is no answer to this one's:
    // not when it did not go out, nor when its reply did not come.
    return ovk::capi::ask(robot, {kDhResultReply}, [&] { robot->resultsInDHPara(); },
                          [&] { apply = robot->get_apply(); })
           && apply;
}

void set_user_coord_number(int userNum)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    // 0x3C08 is the request that the user-frame reply 0x3C09 answers, and
    // that reply echoes its "inquire"; 0x3C0A then selects the frame for the
    // current robot.
    Json::Value calibration(Json::objectValue);
    calibration["userNum"] = userNum;
    calibration["inquire"] = "Calibration";
    ovk::capi::send(robot, kUserCalibration, calibration);
    Json::Value select = robotRequest();
    select["userNum"] = userNum;
    ovk::capi::send(robot, kUserSelect, select);
}

void switch_tool_hand(int toolNum)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request = robotRequest();
    request["curToolNum"] = toolNum;
    ovk::capi::send(robot, kToolSwitch, request);
}

int get_current_tool_hand(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeInt;
    // The reply about the robot the request names answers, also once the
    // selection has moved on; without it, the number stored before.
    const int named = ovk::capi::currentRobot();
    Json::Value request(Json::objectValue);
    request["robot"] = named;
    int tool = 0;
    ovk::capi::queryAbout(robot, named, kToolQuery, request, kToolReply, [&] { tool = robot->get_tool_reply(); },
                          [&] { tool = robot->get_toolCoord(); });
    return tool;
}

void set_tool_hand_param(int toolNum, double* p)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    // A tool made of invented values must not reach the controller.
    if (!robot || !p)
        return;
    static const char* const keys[] = {"x", "y", "z", "A", "B", "C"};
    Json::Value tool(Json::objectValue);
    for (int i = 0; i < 6; ++i)
        tool[keys[i]] = p[i];
    Json::Value request = robotRequest();
    request["toolNum"] = toolNum;
    request["tool"] = tool;
    ovk::capi::send(robot, kToolSet, request);
}

void query_tool_hand_param(int toolNum, double* out)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request(Json::objectValue);
    request["toolNum"] = toolNum;
    ovk::capi::query(robot, kToolParamQuery, request, kToolParamReply, [&] { robot->robot_get_tool_param(out); });
}

void get_motor_vel(double* vel, double* maxVel, double* velSync, double* maxVelSync)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    ovk::capi::query(robot, kMotorSpeed, robotRequest(), kMotorSpeedReply,
                     [&] { robot->robot_get_motor_vel(vel, maxVel, velSync, maxVelSync); });
}

void get_motor_torque(double* torq, double* maxTorq, double* torqSync, double* maxTorqSync)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    // The reply about the robot the request names answers, also once the
    // selection has moved on; without it, the torques stored before. Copied
    // out once, when the call has its values.
    const int named = ovk::capi::currentRobot();
    Json::Value request(Json::objectValue);
    request["robot"] = named;
    std::array<double, 7> axes{};
    std::array<double, 7> maxAxes{};
    std::array<double, 5> sync{};
    std::array<double, 5> maxSync{};
    ovk::capi::queryAbout(
        robot, named, kMotorTorque, request, kMotorTorqueReply,
        [&] { robot->robot_get_motor_torque_reply(axes.data(), maxAxes.data(), sync.data(), maxSync.data()); },
        [&] { robot->robot_get_motor_torque(axes.data(), maxAxes.data(), sync.data(), maxSync.data()); });
    if (torq)
        std::copy(axes.begin(), axes.end(), torq);
    if (maxTorq)
        std::copy(maxAxes.begin(), maxAxes.end(), maxTorq);
    if (torqSync)
        std::copy(sync.begin(), sync.end(), torqSync);
    if (maxTorqSync)
        std::copy(maxSync.begin(), maxSync.end(), maxTorqSync);
}

void get_motor_overload(double* load, double* loadSync)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    ovk::capi::query(robot, kMotorOverload, robotRequest(), kMotorOverloadReply,
                     [&] { robot->robot_get_motor_overload(load, loadSync); });
}

} // extern "C"
