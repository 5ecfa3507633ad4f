// Job control through the C interface: open, run, step, continue, pause, stop
// and delete jobs stored on the controller, and set the run setting. Each
// function sends one request and returns; the controller carries the job out
// and reports its state by itself. Refusals by the guards are silent, except
// continue_job's, which it reports by its result.
#include "capi_internal.h"

#include <json/value.h>

namespace {

// The running state while a job runs; the guards refuse to open, run or step
// then.
constexpr int kJobRunning = 2;
// The servo state of a robot whose servo is off; running and stepping need
// more.
constexpr int kServoOff = 0;
// The servo state that continue_job needs (servo on, not running).
constexpr int kServoReady = 1;
// The operation mode that continue_job needs.
constexpr int kRunMode = 2;

// continue_job's results.
constexpr int kContinueSent = 0;
constexpr int kContinueNotRunMode = 1;
constexpr int kContinueServoNotReady = 2;

constexpr quint16 kModeQuery = 0x2102;
constexpr quint16 kModeReply = 0x2103;
constexpr quint16 kPauseJob = 0x2401;
constexpr quint16 kStopJob = 0x2503;
constexpr quint16 kSetRuns = 0x5011;

bool jobRunning(const Robot* robot)
{
    return robot->get_currentrobot_state() == kJobRunning;
}

} // namespace

extern "C" {

void open_job(const char* name)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot || !ovk::capi::validUtf8(name) || jobRunning(robot))
        return;
    robot->open_job(ovk::capi::qtext(name));
}

void run_job(const char* name)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot || !ovk::capi::validUtf8(name) || jobRunning(robot) || robot->get_servo_state() == kServoOff)
        return;
    robot->run_job(ovk::capi::qtext(name));
}

void step_job(const char* name, int line)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot || !ovk::capi::validUtf8(name) || jobRunning(robot) || robot->get_servo_state() == kServoOff)
        return;
    robot->step_job(ovk::capi::qtext(name), line);
}

void continue_run(void)
{
    ovk::capi::CApiEntry entry;
    if (Robot* robot = entry.robot())
        robot->continue_run();
}

int continue_job(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    // Not 0, which says the request was sent: nothing can be.
    if (!robot)
        return kContinueNotRunMode;
    // The mode is asked for afresh. When no answer comes within the bound
    // the mode is not known to be run, and the job is not continued.
    int mode = 0;
    if (!ovk::capi::queryEmpty(robot, kModeQuery, kModeReply, [&] { mode = robot->get_teach_mode(); })
        || mode != kRunMode)
        return kContinueNotRunMode;
    // The servo state as cached, without a query.
    if (robot->get_servo_state() != kServoReady)
        return kContinueServoNotReady;
    // 0 only for a request that went out (the link may have gone since).
    return robot->continue_job() ? kContinueSent : kContinueNotRunMode;
}

void pause_job(void)
{
    ovk::capi::CApiEntry entry(kPauseJob);
    Robot* robot = entry.robot();
    if (!robot)
        return;
    // The selection itself: 0 pauses all robots while all are selected.
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::selectedRobot();
    request["type"] = 1;
    ovk::capi::send(robot, kPauseJob, request);
}

void stop_job(void)
{
    ovk::capi::CApiEntry entry(kStopJob);
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::selectedRobot();
    ovk::capi::send(robot, kStopJob, request);
}

void set_runs(int index)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    Json::Value request(Json::objectValue);
    request["index"] = index;
    request["robot"] = ovk::capi::selectedRobot();
    ovk::capi::send(robot, kSetRuns, request);
}

void delete_job(const char* name)
{
    ovk::capi::CApiEntry entry;
    // A name that is not UTF-8 is refused, not repaired into another name.
    Robot* robot = entry.robot();
    if (robot && ovk::capi::validUtf8(name))
        robot->delete_job(ovk::capi::qtext(name));
}

} // extern "C"
