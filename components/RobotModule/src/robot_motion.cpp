// Motion-state reports: servo, operation mode, coordinate frame, deadman,
// jog speed, tool and program run status (the direct slots, which serve the
// blocking queries), and the lesser reports handled on the host thread
// (deadman wiring, teach type, cooperative robot, teach-box line).
#include "robot.h"

#include "jsonread.h"
#include "jsonwriter.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

#include <QDebug>
#include <QMetaType>

#include <json/value.h>

#include <atomic>
#include <string>

using namespace ovk::jsonread;

namespace {
constexpr quint16 kTeachModeTypeQuery = 0x2105;
constexpr quint16 kUserFrameQuery = 0x3C0B;
// The pause between storing a mode report and ending the waiting query.
constexpr int kModeSettleMs = 200;
// The synchronised-axis state in which coordinate reports are ignored.
constexpr int kSyncAxisBusy = 7;
// Only the first accepted mode report after loading signals without a change.
std::atomic<bool> g_firstModeReport{true};
} // namespace

void Robot::wireMotionState()
{
    // robot_mode_changed crosses to queued receivers on the host thread.
    static const int modeType = qRegisterMetaType<OperationMode>("OperationMode");
    (void)modeType;

    connectLink(SIGNAL(receivedServoStatus(QByteArray)),
                SLOT(robot_net_slot_servoChangedProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedOperationMode(QByteArray)),
                SLOT(robot_net_slot_modeProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedCoordinationMode(QByteArray)),
                SLOT(robot_net_slot_coordChangedProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedDeadmanStatus(QByteArray)),
                SLOT(robot_net_slot_deadmanChangedProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedSpeedInfo(QByteArray)),
                SLOT(robot_net_slot_velocityProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedToolInfo(QByteArray)),
                SLOT(robot_net_slot_ToolChangedProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedProRunStatus(QByteArray)),
                SLOT(robot_net_slot_prorunstatus(QByteArray)), Qt::DirectConnection);

    connectLink(SIGNAL(receivedDeadManMode(QByteArray)), SLOT(robot_net_slot_DeadManMode(QByteArray)));
    connectLink(SIGNAL(receivedTeachModeType(QByteArray)), SLOT(robot_net_slot_teachtype(QByteArray)));
    connectLink(SIGNAL(recvCOOPERATIVE(QByteArray)), SLOT(robot_net_slot_recvCOOPERATIVE(QByteArray)));
    connectLink(SIGNAL(receivedBWBStatus(QByteArray)), SLOT(robot_net_slot_BWBCommandStatus(QByteArray)));
}

bool Robot::get_servo_deadman_state()
{
    const int servo = servoState.load();
    if (servo == 1)
        return true;
    qDebug().noquote().nospace() << "servo " << servo << " deadman " << deadmanState.load();
    return false;
}

void Robot::markReport()
{
    lastReportTime = QTime::currentTime();
    lastReportClock = std::chrono::steady_clock::now();
}

// ---- direct slots (link thread): store, then wake --------------------------

void Robot::robot_net_slot_servoChangedProcess(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root)) {
        // About no robot that can be read: it answers no servo request.
        robot_func_sync_done_keyed(nullptr);
        return;
    }
    const int mode = readInt(root, "mode");
    const int robot = readInt(root, "robot");
    const int status = readInt(root, "status");

    // In teach mode only the selected robot's servo counts as "the" servo.
    if (operationMode.load() != 0 || robot == MoreRobot::g_CurRobot.load())
        servoState.store(status);
    servoReplyStatus.store(status);

    if (mode == 1 && robot >= 1 && robot <= 4) {
        robotServoState[robot - 1].store(status);
        switch (robot) {
        case 1: emit updateR1MotButtonText(); break;
        case 2: emit updateR2MotButtonText(); break;
        case 3: emit updateR3MotButtonText(); break;
        default: emit updateR4MotButtonText(); break;
        }
    }

    QByteArray bytes;
    bytes.append(static_cast<char>(static_cast<signed char>(mode)));
    bytes.append(static_cast<char>(static_cast<signed char>(robot)));
    bytes.append(static_cast<char>(static_cast<signed char>(status)));
    emit robot_servo_changed(bytes);

    emit show_hide_Axis_widget((operationMode.load() == 0 && status == 3) ? 1 : 0);
    // It answers the servo request about the robot it names, whatever the
    // facade took as the servo state: a request about another robot waits
    // on for its own robot's reply. The state it reports picks the request
    // among those about the robot (they may have asked for that state).
    const std::string key = std::to_string(robot);
    int reported = 0;
    finishReply(&key, 0, readIntMember(root, "status", reported) ? &reported : nullptr);
}

void Robot::robot_net_slot_modeProcess(const QByteArray& data)
{
    // A mode report read while the link is not connected (a leftover of a
    // connection being replaced) is not trusted: it is dropped and a pending
    // query keeps waiting.
    if (!getIsConnected())
        return;

    Json::Value root;
    int mode = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "mode", mode)) {
        robot_func_sync_done();
        return;
    }
    if (mode < 0 || mode > 2)
        return;

    const bool changed = mode != operationMode.load();
    if (!changed)
        setRecRunModeSpeed(true);
    operationMode.store(mode);

    if (mode == 0) {
        qDebug() << tr("接收当前工作模式: 示教模式");
        sendCommandData(kTeachModeTypeQuery, QByteArray());
    } else if (mode == 1) {
        qDebug() << tr("接收当前工作模式: 远程模式");
    }

    if (changed || g_firstModeReport.exchange(false)) {
        g_firstModeReport.store(false);
        emit robot_mode_changed(static_cast<OperationMode>(mode));
    }

    // The controller needs a moment after a mode report before the caller
    // goes on. The caller waits it out: this thread reads every other reply
    // meanwhile.
    robot_func_sync_done_paused(kModeSettleMs);
}

void Robot::robot_net_slot_coordChangedProcess(const QByteArray& data)
{
    Json::Value root;
    int robot = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "robot", robot))
        return;
    if (syncAxisNumStateFlag.load() == kSyncAxisBusy)
        return;
    // It answers the coordinate query whose request named its robot; the
    // selection may have moved on meanwhile (a pendant switching robots).
    const std::string key = std::to_string(robot);
    int coord = 0;
    const bool hasCoord = readIntMember(root, "coord", coord);
    const unsigned char frame = static_cast<unsigned char>(coord);
    // The selection this report came under: the link takes each selection
    // report as it reads it, ahead of the reports after it. Only a report
    // about that robot is the coordinate state.
    if (robot != MoreRobot::getCurrentRobot()) {
        if (hasCoord) {
            coordReply.store(frame);
            finishReplyIfAwaited(key);
        }
        return;
    }
    if (!hasCoord) {
        coordReply.store(coordState.load());
        finishReply(&key, 0);
        return;
    }
    coordState.store(frame);
    coordReply.store(frame);
    emit robot_coord_changed(frame);
    if (frame == 3) {
        Json::Value request(Json::objectValue);
        request["robot"] = robot;
        sendCommandData(kUserFrameQuery, ovk::compactPayload(request));
    }
    finishReply(&key, 0);
}

void Robot::robot_net_slot_deadmanChangedProcess(const QByteArray& data)
{
    Json::Value root;
    int deadman = 0;
    static const std::string noKey;
    if (parsePayload(data, root) && readIntMember(root, "deadman", deadman)) {
        deadmanState.store(deadman);
        emit deadmanStateChange(deadman);
        // Answers the deadman request that asked for what it reports.
        finishReply(&noKey, 0, &deadman);
        return;
    }
    finishReply(&noKey, 0);
}

void Robot::robot_net_slot_velocityProcess(const QByteArray& data)
{
    Json::Value root;
    int speed = 0;
    if (parsePayload(data, root) && readIntMember(root, "speed", speed)) {
        curSpeed.store(speed);
        emit robot_speed_changed(static_cast<signed char>(speed));
    }
    robot_func_sync_done();
}

void Robot::robot_net_slot_ToolChangedProcess(QByteArray data)
{
    Json::Value root;
    int tool = 0;
    int robot = 0;
    const bool parsed = parsePayload(data, root);
    const bool hasTool = parsed && readIntMember(root, "curToolNum", tool);
    const bool named = parsed && readIntMember(root, "robot", robot);
    // Only a report about the selection it came under (taken by the link as
    // it read the selection report) is the tool state.
    const bool selected = parsed && readInt(root, "robot") == MoreRobot::getCurrentRobot();
    if (hasTool && selected) {
        toolNumber.store(tool);
        emit robot_tool_changed(tool);
    }
    // It answers the tool query whose request named its robot, with its
    // own tool number; the selection may have moved on meanwhile. Without
    // a tool number, only the query about the selected robot, with the
    // number stored before. It wakes the rendezvous waiters in any case.
    if (named && (hasTool || selected)) {
        toolReply.store(hasTool ? tool : toolNumber.load());
        const std::string key = std::to_string(robot);
        finishReply(&key, 0);
        return;
    }
    finishReply(nullptr, 0);
}

void Robot::robot_net_slot_prorunstatus(QByteArray data)
{
    Json::Value root;
    QByteArray text;
    int status = 0;
    if (parsePayload(data, root)) {
        int robot = 0;
        if (readIntMember(root, "robot", robot))
            text.append(static_cast<char>('0' + robot));
        if (readIntMember(root, "status", status))
            text.append(static_cast<char>('0' + status));
    }
    emit pro_run_status(text);
    runStatus.store(status);
    robot_func_sync_done();
}

// ---- queued slots (host thread): never wake ---------------------------------

void Robot::robot_net_slot_DeadManMode(const QByteArray& data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    emit deadmanModeChange(readInt(root, "deadmanMode") == 1, readInt(root, "deadmanPortOne"),
                           readInt(root, "deadmanPortTwo"));
}

void Robot::robot_net_slot_teachtype(const QByteArray& data)
{
    Json::Value root;
    int type = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "teachType", type))
        return;
    if (type == 0)
        teachTypeText = tr("点动");
    else if (type == 1)
        teachTypeText = tr("拖拽");
    else
        return;
    emit signal_updateTeachtype(teachTypeText);
}

void Robot::robot_net_slot_recvCOOPERATIVE(const QByteArray& data)
{
    emit robot_recvCOOPERATIVE(data);
}

void Robot::robot_net_slot_BWBCommandStatus(const QByteArray& data)
{
    if (!teachboxFinishInit.load())
        return;
    // A monotonic clock: a time of day would jump at midnight (and with clock
    // changes) and hold the reports back.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReportClock < std::chrono::milliseconds(kLineReportSpacingMs))
        return;
    markReport();

    Json::Value root;
    int robot = 0;
    int line = 0;
    if (parsePayload(data, root) && readIntMember(root, "robot", robot)
        && readIntMember(root, "num", line))
        emit robot_BWB_command(robot, line);
}
