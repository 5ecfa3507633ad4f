// The Windows running-line query: get_job_running_lines asks the controller
// for the running job's line and returns the line reported before. The
// facade keeps that line itself (Robot::jobRunningLine, stored by its 0x3504
// reply slot from its construction on), so a report that arrives before the
// first query is not lost.
#include "capi_internal.h"
#include "ovk_host_win.h"
#include "robot.h"

#include <json/value.h>

namespace {

constexpr quint16 kRunningLineQuery = 0x3503;

} // namespace

extern "C" {

int get_job_running_lines(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeInt;
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::currentRobot();
    ovk::capi::send(robot, kRunningLineQuery, request);
    // The answer to this request is handled later on this thread (the reply
    // slot runs there); what is returned is the line reported before.
    return robot->jobRunningLine;
}

} // extern "C"
