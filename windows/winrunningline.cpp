// The Windows running-line query: get_job_running_lines asks the controller
// for the running job's line and returns the line reported before; the
// reply is stored when the host thread handles it.
#include "winrunningline.h"

#include "capi_internal.h"
#include "jsonread.h"
#include "ovk_host_win.h"
#include "robot.h"

#include <json/value.h>

namespace {

constexpr quint16 kRunningLineQuery = 0x3503;
const char* const kStoreName = "ovk_win_running_line";

} // namespace

namespace ovk {
namespace win {

RunningLineStore::RunningLineStore(Robot* facade)
    : QObject(facade)
{
    setObjectName(QLatin1String(kStoreName));
    connect(facade, &Robot::robot_JobfiletoLine, this, &RunningLineStore::storeReply);
}

RunningLineStore* RunningLineStore::of(Robot* facade)
{
    if (!facade)
        return nullptr;
    if (auto* store = facade->findChild<RunningLineStore*>(QLatin1String(kStoreName), Qt::FindDirectChildrenOnly))
        return store;
    return new RunningLineStore(facade);
}

bool RunningLineStore::readRunningLine(const QByteArray& payload, int& line)
{
    Json::Value root;
    if (!ovk::jsonread::parsePayload(payload, root) || !root.isObject())
        return false;
    const Json::Value& num = ovk::jsonread::member(root, "num");
    if (num.isNull())
        return false;
    // Integers in range, reals cut toward zero, false 0 and true 1.
    return ovk::jsonread::toInt(num, line);
}

void RunningLineStore::storeReply(const QByteArray& payload)
{
    int line = 0;
    if (readRunningLine(payload, line))
        jobRunningLine = line;
}

} // namespace win
} // namespace ovk

extern "C" {

int OVK_WIN_NAME(get_job_running_lines)(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeInt;
    // Attached before the first request goes out, so its answer is kept.
    ovk::win::RunningLineStore* store = ovk::win::RunningLineStore::of(robot);
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::currentRobot();
    ovk::capi::send(robot, kRunningLineQuery, request);
    // The answer to this request is handled later on this thread; what is
    // returned is the line reported before.
    return store->line();
}

} // extern "C"
