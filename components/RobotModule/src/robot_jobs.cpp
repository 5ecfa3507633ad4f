// Job control and job status: the requests that open, run, step, continue and
// delete jobs stored on the controller, and the reports of job status, step
// end, cycle counters, upload consent and program self-start.
//
// The requests check nothing themselves: the guards on the running state and
// the servo state belong to their callers (the C interface). The report slots
// run queued on the host thread and never wake the rendezvous.
#include "robot.h"
#include "ovk/tsanlock.h"

#include "jsonread.h"
#include "jsonwriter.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

#include <json/value.h>

using namespace ovk::jsonread;

namespace {

// Job names travel exactly as the caller gives them, as UTF-8 JSON text.
Json::Value jobNameValue(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return Json::Value(utf8.constData(), utf8.constData() + utf8.size());
}

// Extension of the job files that the open and delete requests name.
const char* const kJobSuffix = ".JBR";

// Word of every run, step and continue request.
constexpr quint16 kRunJobWord = 0x2501;

} // namespace

void Robot::wireJobs()
{
    // 0x4919 and 0x9103 reach the direct run-status slot first (motion
    // state); the job-status slot then runs queued on the host thread.
    connectLink(SIGNAL(receivedJobStatus(QByteArray)), SLOT(robot_net_slot_JobStatusProcess(QByteArray)));
    connectLink(SIGNAL(receivedStepEndStatus(QByteArray)), SLOT(robot_net_slot_stepEndProcess(QByteArray)));
    connectLink(SIGNAL(recriveRobotCycleIndex(QByteArray)), SLOT(robot_net_slot_RobotCycleIndex(QByteArray)));
    connectLink(SIGNAL(receiveUploadAnswer(QByteArray)), SLOT(robot_net_slot_UploadAnswer(QByteArray)));
    connectLink(SIGNAL(receivedProSelfStart(QByteArray)), SLOT(robot_net_slot_recvProSelfStart(QByteArray)));
}

// ---- requests ----------------------------------------------------------------

void Robot::delete_job(QString name)
{
    Json::Value obj(Json::objectValue);
    obj["jobfilename"] = jobNameValue(name);
    obj["robot"] = MoreRobot::getCurrentRobot();
    obj["suffixname"] = kJobSuffix;
    sendCommandData(0x3111, ovk::compactPayload(obj));
}

void Robot::open_job(QString name)
{
    // Jobs are always opened for robot 1, whatever robot is selected.
    Json::Value obj(Json::objectValue);
    obj["jobName"] = jobNameValue(name);
    obj["robot"] = 1;
    obj["suffixname"] = kJobSuffix;
    sendCommandData(0x3114, ovk::compactPayload(obj));
}

void Robot::step_job(QString name, int line)
{
    Json::Value obj(Json::objectValue);
    obj["jobname"] = jobNameValue(name);
    obj["line"] = line;
    obj["robot"] = MoreRobot::getCurrentRobot();
    sendCommandData(kRunJobWord, ovk::compactPayload(obj));
}

void Robot::run_job(QString name)
{
    Json::Value obj(Json::objectValue);
    obj["continueRun"] = 0;
    obj["jobname"] = jobNameValue(name);
    obj["line"] = 1;
    obj["robot"] = MoreRobot::getCurrentRobot();
    obj["startOver"] = true;
    sendCommandData(kRunJobWord, ovk::compactPayload(obj));
}

bool Robot::continue_job()
{
    Json::Value obj(Json::objectValue);
    obj["continueRun"] = 1;
    obj["line"] = 1;
    obj["robot"] = MoreRobot::getCurrentRobot();
    obj["startOver"] = false;
    return sendCommandData(kRunJobWord, ovk::compactPayload(obj));
}

void Robot::continue_run()
{
    Json::Value obj(Json::objectValue);
    obj["callerName"] = "moveToPos";
    obj["continueRun"] = true;
    obj["index"] = 1;
    obj["onFileRun"] = true;
    obj["robot"] = MoreRobot::getCurrentRobot();
    obj["startOver"] = false;
    sendCommandData(kRunJobWord, ovk::compactPayload(obj));
}

void Robot::setUploadAnswer(QString answer)
{
    // The file channel reads and resets the answer under the same lock.
    ovk::MutexLocker lock(&valuesMutex);
    uploadAnswer = answer;
}

// ---- reports (queued, host thread) -------------------------------------------

void Robot::robot_net_slot_JobStatusProcess(QByteArray data)
{
    Json::Value root;
    int robot = 0;
    int continueRun = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "robot", robot)
        || !readIntMember(root, "continueRun", continueRun))
        return;
    int status = 0;
    if (!readIntMember(root, "status", status))
        return;
    if (continueRun == 1)
        emit robotp_jstatus(robot, status);
    else if (continueRun == 0)
        emit robot_job_status(robot, status, 0);
}

void Robot::robot_net_slot_stepEndProcess(QByteArray data)
{
    // Until the host has finished its own start-up the reports are dropped
    // unread.
    if (!teachboxFinishInit.load())
        return;
    Json::Value root;
    int robot = 0;
    std::string jobName;
    int line = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "robot", robot)
        || !readTextMember(root, "jobname", jobName) || !readIntMember(root, "num", line))
        return;
    if (jobName.empty())
        return;
    emit robot_step_end(robot, toQString(jobName), line);
}

void Robot::robot_net_slot_RobotCycleIndex(QByteArray data)
{
    Json::Value root;
    int robot = 0;
    int count = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "robot", robot)
        || !readIntMember(root, "count", count))
        return;
    emit robot_cycletimes_update(robot, count);
    int index = 0;
    if (readIntMember(root, "index", index)) {
        emit RobotCycleIndex(robot, count, index);
        emit sPBtnState(robot, count, index);
    }
}

void Robot::robot_net_slot_UploadAnswer(QByteArray data)
{
    Json::Value root;
    std::string answer;
    if (!parsePayload(data, root) || !readTextMember(root, "answer", answer))
        return;
    ovk::MutexLocker lock(&valuesMutex);
    uploadAnswer = toQString(answer);
}

void Robot::robot_net_slot_recvProSelfStart(QByteArray data)
{
    // The self-start settings are read for the current robot but nothing of
    // them is kept or shown: the report has no observable effect. The
    // current robot is the selection the report came under: this slot runs
    // on the facade's thread, where a selection report read after it may
    // be taken already but not yet delivered.
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    if (readInt(root, "robot") != currentRobotOfDeliveredReports())
        return;
    (void)readInt(root, "enable");
    (void)readInt(root, "count");
    (void)readInt(root, "speed");
    (void)readString(root, "jobname");
}
