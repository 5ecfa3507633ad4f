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
    connectLink(SIGNAL(receivedChangeRobot(QByteArray)), SLOT(robot_net_slot_changeRobot(QByteArray)));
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

void Robot::robot_net_slot_changeRobot(QByteArray whichRobot)
{
    Json::Value root;
    int mode = 0;
    int robot = 0;
    if (!parsePayload(whichRobot, root) || !readIntMember(root, "mode", mode)
        || !readIntMember(root, "robot", robot))
        return;
    outerAxisJog = 0;
    MoreRobot::setCurRobot(mode, robot);
    emit robot_change_CurRobot(mode, robot);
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
