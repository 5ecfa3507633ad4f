// Connection and controller status: the link's connect notice and the
// controller's robot selection, robot count, identity and continuous-motion
// channel reports.
#include "robot.h"
#include "ovk/tsanlock.h"

#include "jsonread.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

using namespace ovk::jsonread;

void Robot::wireStatus()
{
    connectLink(SIGNAL(connectSucceed(int)), SLOT(robot_net_slot_connectSucceed(int)));
    // The selection is taken as the link reads the report: every request
    // made from then on, on any thread, names it, also while the report
    // still waits for the host thread (a stop goes out ahead of it). The
    // host thread is told in order with the other reports.
    connectLink(SIGNAL(receivedChangeRobot(QByteArray)), SLOT(takeSelection(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedChangeRobot(QByteArray)), SLOT(announceSelection(QByteArray)));
    connectLink(SIGNAL(receiveRobotSum(QByteArray)), SLOT(robot_net_slot_robotSum(QByteArray)));
    connectLink(SIGNAL(recvControlNumber(QByteArray)), SLOT(robot_net_slot_ControlNumber(QByteArray)));
    // receivedSocketState (0x50B3) stays unconnected: robot_net_slot_SocketState
    // is for host programs that connect or call it themselves.
}

void Robot::robot_net_slot_connectSucceed(int state)
{
    // Direct receivers of the signal still see the previous value.
    emit robot_connect_succeed(state);
    isConnected.store(state != 0);
}

namespace {

// The two members of a selection report; false when either is missing.
bool readSelection(const QByteArray& payload, int& mode, int& robot)
{
    Json::Value root;
    return parsePayload(payload, root) && readIntMember(root, "mode", mode) && readIntMember(root, "robot", robot);
}

} // namespace

void Robot::robot_net_slot_changeRobot(QByteArray whichRobot)
{
    int mode = 0;
    int robot = 0;
    if (!readSelection(whichRobot, mode, robot))
        return;
    outerAxisJog = 0;
    MoreRobot::setCurRobot(mode, robot);
    emit robot_change_CurRobot(mode, robot);
}

void Robot::takeSelection(QByteArray whichRobot)
{
    int mode = 0;
    int robot = 0;
    if (!readSelection(whichRobot, mode, robot))
        return;
    std::lock_guard<std::mutex> lock(selectionMutex);
    // The first one the host thread has not been told of: until it is,
    // reports delivered there are judged against the selection before it.
    if (selectionsUntold++ == 0) {
        selectionTold = MoreRobot::g_CurRobot.load();
        standInTold = MoreRobot::g_RobotAll_ONE.load();
    }
    outerAxisJog = 0;
    MoreRobot::setCurRobot(mode, robot);
}

void Robot::announceSelection(QByteArray whichRobot)
{
    int mode = 0;
    int robot = 0;
    if (!readSelection(whichRobot, mode, robot))
        return;
    {
        std::lock_guard<std::mutex> lock(selectionMutex);
        if (selectionsUntold > 0)
            --selectionsUntold;
        if (mode == 0) {
            selectionTold = robot;
        } else if (mode == 1) {
            selectionTold = 0;
            standInTold = robot;
        }
    }
    emit robot_change_CurRobot(mode, robot);
}

int Robot::selectionOfDeliveredReports()
{
    std::lock_guard<std::mutex> lock(selectionMutex);
    return selectionsUntold > 0 ? selectionTold : MoreRobot::g_CurRobot.load();
}

int Robot::currentRobotOfDeliveredReports()
{
    std::lock_guard<std::mutex> lock(selectionMutex);
    if (selectionsUntold == 0)
        return MoreRobot::getCurrentRobot();
    return selectionTold != 0 ? selectionTold : standInTold;
}

void Robot::robot_net_slot_robotSum(QByteArray data)
{
    Json::Value root;
    int sum = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "sum", sum))
        return;
    robotSum.store(sum);
    emit robot_change_RobotSum(sum);
}

void Robot::robot_net_slot_ControlNumber(QByteArray data)
{
    Json::Value root;
    std::string id;
    if (!parsePayload(data, root) || !readTextMember(root, "controllerID", id))
        return;
    const QString text = toQString(id);
    ovk::MutexLocker locker(&valuesMutex);
    controllerID = text;
}

void Robot::robot_net_slot_SocketState(QByteArray data)
{
    Json::Value root;
    bool open = false;
    if (parsePayload(data, root) && readBoolMember(root, "open", open))
        socketOpen.store(open);
    robot_func_sync_done();
}
