// The exported moves and position queries. A move is one request that the
// controller plans and executes by itself: it is sent and the function
// returns at once. The position queries block until a reply ends the wait
// (bounded), then copy what the facade stored.
#include "capi_internal.h"

#include <json/value.h>

namespace {

constexpr quint16 kMovj = 0x4501;
constexpr quint16 kMovl = 0x4502;
constexpr quint16 kMovc = 0x4503;
constexpr quint16 kMovs = 0x4504;
constexpr quint16 kExtraMovj = 0x4507;
constexpr quint16 kExtraMovl = 0x4508;
constexpr quint16 kExtraMovc = 0x4509;
// The replies that answer the position queries.
constexpr quint16 kPositionReply = 0x2F08;
constexpr quint16 kSyncPositionReply = 0x7013;

constexpr int kRobotValues = 6;
constexpr int kExtraValues = 12;

using ovk::capi::realArray;

// "robot", "vel", "coord" and, for moves that have them, "acc" and "dec".
Json::Value moveHead(int vel, int coord)
{
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::currentRobot();
    request["vel"] = vel;
    request["coord"] = coord;
    return request;
}

Json::Value moveHead(int vel, int coord, int acc, int dec)
{
    Json::Value request = moveHead(vel, coord);
    request["acc"] = acc;
    request["dec"] = dec;
    return request;
}

// A move to one position of `count` values. A missing position sends
// nothing: a move to invented values must not reach the controller.
void sendPointMove(Robot* robot, quint16 word, Json::Value request, const double* pos, int count)
{
    Json::Value values;
    if (!realArray(pos, count, values))
        return;
    request["pos"] = values;
    ovk::capi::send(robot, word, request);
}

// An arc through three positions of `count` values each.
bool addArcPoints(Json::Value& request, const double* p1, const double* p2, const double* p3, int count)
{
    Json::Value one, two, three;
    if (!realArray(p1, count, one) || !realArray(p2, count, two) || !realArray(p3, count, three))
        return false;
    request["posOne"] = one;
    request["posTwo"] = two;
    request["posThree"] = three;
    return true;
}

void sendArc(Robot* robot, bool full, double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec)
{
    Json::Value request = moveHead(vel, coord, acc, dec);
    if (!addArcPoints(request, p1, p2, p3, kRobotValues))
        return;
    request["isFull"] = full;
    ovk::capi::send(robot, kMovc, request);
}

} // namespace

extern "C" {

void robot_movj(double* pos, int vel, int coord, int acc, int dec)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        sendPointMove(robot, kMovj, moveHead(vel, coord, acc, dec), pos, kRobotValues);
}

void robot_movl(double* pos, int vel, int coord, int acc, int dec)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        sendPointMove(robot, kMovl, moveHead(vel, coord, acc, dec), pos, kRobotValues);
}

void robot_movc(double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        sendArc(robot, false, p1, p2, p3, vel, coord, acc, dec);
}

void robot_movca(double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        sendArc(robot, true, p1, p2, p3, vel, coord, acc, dec);
}

void robot_movs(int count, double** points, int vel, int coord, int acc, int dec)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request = moveHead(vel, coord, acc, dec);
    // No points: the request goes out without "pos".
    if (count > 0) {
        if (!points)
            return;
        Json::Value list(Json::arrayValue);
        for (int i = 0; i < count; ++i) {
            Json::Value point;
            if (!realArray(points[i], kRobotValues, point))
                return;
            list.append(point);
        }
        request["pos"] = list;
    }
    ovk::capi::send(robot, kMovs, request);
}

void robot_extra_movj(double* pos, int vel, int coord, int acc, int dec)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        sendPointMove(robot, kExtraMovj, moveHead(vel, coord, acc, dec), pos, kExtraValues);
}

void robot_extra_movl(double* pos, int vel, int coord)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        sendPointMove(robot, kExtraMovl, moveHead(vel, coord), pos, kExtraValues);
}

void robot_extra_movc(double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request = moveHead(vel, coord, acc, dec);
    if (addArcPoints(request, p1, p2, p3, kExtraValues))
        ovk::capi::send(robot, kExtraMovc, request);
}

void get_current_position(double* out, int coord)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    ovk::capi::ask(robot, {kPositionReply}, [&] { robot->getRobotPosition(coord); },
                   [&] { robot->robot_get_current_position(out); });
}

void get_current_sync_position(double* out)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    ovk::capi::ask(robot, {kSyncPositionReply}, [&] { robot->getRobotSyncPosition(); },
                   [&] { robot->robot_get_current_sync_position(out); });
}

} // extern "C"
