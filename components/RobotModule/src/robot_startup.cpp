// Start-up queries: asks the controller for its whole current state in one go,
// for a host that shows it (a teach-pendant style interface). Only sends; the
// answers arrive later as reports and go to the reply slots of their families.
#include "robot.h"

#include "jsonwriter.h"
#include "morerobot.h"

#include <json/value.h>

namespace {

// Pause after the mode query and after the robot count and selection
// queries, so that their answers (the robot selection above all) are handled
// before the robot number of the later queries is taken.
constexpr unsigned int kStartupPauseMs = 500;

} // namespace

void Robot::robot_teachBoxStateInit()
{
    const QByteArray none;
    sendCommandData(0x2102, none);   // operation mode
    Delayms(kStartupPauseMs);
    sendCommandData(0x2E05, none);   // robot count
    sendCommandData(0x5002, none);   // current-robot selection
    Delayms(kStartupPauseMs);

    Json::Value obj(Json::objectValue);
    obj["robot"] = MoreRobot::getCurrentRobot();
    const QByteArray robot = ovk::compactPayload(obj);

    sendCommandData(0x2602, robot);  // jog speed
    sendCommandData(0x3C0B, robot);  // current user frame
    sendCommandData(0x2E02, none);   // robot type
    sendCommandData(0x2002, robot);  // servo state
    sendCommandData(0x2202, robot);  // coordinate frame
    sendCommandData(0x2405, none);   // (answer not handled)
    sendCommandData(0x3D02, robot);  // run state
    sendCommandData(0x5082, robot);  // self-start settings
}
