// The exported I/O, global-variable and global-position functions. Setters
// send one request and return; readers block until a reply ends the wait
// (bounded), then return what the facade stored.
#include "capi_internal.h"

#include <json/value.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace {

constexpr quint16 kSetDout = 0x3601;
constexpr quint16 kSetAout = 0x3607;
constexpr quint16 kSetGlobalPosition = 0x5604;
constexpr quint16 kSetGlobalVariant = 0x5607;

constexpr int kGlobalPositionHalf = 7;

constexpr quint16 kDoutReply = 0x3603;
constexpr quint16 kDinReply = 0x3606;
constexpr quint16 kAoutReply = 0x3609;
constexpr quint16 kAinReply = 0x360B;
constexpr quint16 kGlobalPositionReply = 0x5606;
constexpr quint16 kGlobalVariantReply = 0x560C;

// One I/O image query: the facade's request, answered by `reply`, then the
// copy of the image that reply stored.
void readImage(Robot* robot, void (Robot::*request)(), quint16 reply, void (Robot::*copy)(double*) const,
               double* out)
{
    ovk::capi::ask(robot, {reply}, [&] { (robot->*request)(); }, [&] { (robot->*copy)(out); });
}

// What a keyed query returns when neither its reply nor any earlier reply
// about its name gave a value: no number a controller can send, and one no
// request can carry on (a move or a setter refuses it).
const double kNoValue = std::numeric_limits<double>::quiet_NaN();
constexpr int kGlobalPositionValues = 14;

// The reply names the variable: only a reply with this name answers. Without
// it, the value the last reply about this name carried; never another
// variable's, which may share its slot in the tables.
double readGlobalVariant(Robot* robot, const std::string& name)
{
    double value = 0.0;
    bool known = false;
    const bool answered = ovk::capi::askKeyed(robot, kGlobalVariantReply, name, [&] { robot->getGlobalVariant(name); },
                                              [&] { known = robot->robot_get_global_variant_of(name, value); });
    // A name of another kind is asked for all the same, and reads 0.0.
    if (Robot::globalVariantKind(name) == 0)
        return 0.0;
    if (known)
        return value;
    // Its own reply came but carried no value the tables hold.
    return answered ? 0.0 : kNoValue;
}

} // namespace

extern "C" {

void set_dout(int port, int status)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request(Json::objectValue);
    request["port"] = port;
    request["status"] = status;
    ovk::capi::send(robot, kSetDout, request);
}

void set_aout(int port, double value)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request(Json::objectValue);
    request["port"] = port;
    request["value"] = value;
    ovk::capi::send(robot, kSetAout, request);
}

void get_dout(double* out)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        readImage(robot, &Robot::getDout, kDoutReply, &Robot::robot_get_dout, out);
}

void get_din(double* out)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        readImage(robot, &Robot::getDin, kDinReply, &Robot::robot_get_din, out);
}

void get_aout(double* out)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        readImage(robot, &Robot::getAout, kAoutReply, &Robot::robot_get_aout, out);
}

void get_ain(double* out)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        readImage(robot, &Robot::getAin, kAinReply, &Robot::robot_get_ain, out);
}

void set_global_variant(const char* name, double value)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot || !ovk::capi::validUtf8(name))
        return;
    const std::string text = ovk::capi::text(name);
    // A name of another kind still goes out (kind 0): the controller decides.
    Json::Value request(Json::objectValue);
    request["varType"] = Robot::globalVariantKind(text);
    request["varName"] = text;
    request["varValue"] = value;
    ovk::capi::send(robot, kSetGlobalVariant, request);
}

double get_global_variant(const char* name)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot || !ovk::capi::validUtf8(name))
        return ovk::capi::kNoFacadeDouble;
    return readGlobalVariant(robot, ovk::capi::text(name));
}

double get_global_var(std::string name)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeDouble;
    // Only the three known kinds are asked for.
    if (Robot::globalVariantKind(name) == 0 || !ovk::capi::validUtf8(name))
        return 0.0;
    return readGlobalVariant(robot, name);
}

void set_GPosition(const char* name, int coord, double* pos, double* ext)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot || !ovk::capi::validUtf8(name))
        return;
    // Seven robot values, then seven outer-axis values. A missing half sends
    // nothing rather than a position made up in part.
    Json::Value robotPart;
    Json::Value extPart;
    if (!ovk::capi::realArray(pos, kGlobalPositionHalf, robotPart)
        || !ovk::capi::realArray(ext, kGlobalPositionHalf, extPart))
        return;
    Json::Value values = robotPart;
    for (Json::ArrayIndex i = 0; i < extPart.size(); ++i)
        values.append(extPart[i]);
    Json::Value request(Json::objectValue);
    request["posName"] = ovk::capi::text(name);
    request["coord"] = coord;
    request["robot"] = ovk::capi::selectedRobot();
    request["pos"] = values;
    ovk::capi::send(robot, kSetGlobalPosition, request);
}

void get_GPosition(const char* name, double* out)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    // A name that is not UTF-8 asks nothing and leaves `out` as it is.
    if (!robot || !ovk::capi::validUtf8(name))
        return;
    const std::string text = ovk::capi::text(name);
    // The reply names the position: only a reply with this name answers.
    // Its values are looked up under the robot the request named, also once
    // the selection has moved on. Without one that stored them, the position
    // the last reply about this name carried for that robot, never another
    // name's or another robot's.
    const int named = ovk::capi::currentRobot();
    std::array<double, kGlobalPositionValues> position;
    position.fill(kNoValue);
    ovk::capi::askKeyed(robot, kGlobalPositionReply, text, [&] { robot->getGlobalPosition(text, named); },
                        [&] { robot->robot_get_global_position_of(named, text, position.data()); });
    if (out)
        std::copy(position.begin(), position.end(), out);
}

} // extern "C"
