// The exported C interface: the facade global, connecting and disconnecting,
// the connection state and the last controller message. The message
// callback (showMessage, setErrorHandle) lives with the facade's message
// handlers.
#include "capi_internal.h"

#include <QDebug>

namespace {

constexpr quint16 kDisconnectNotice = 0x7277;
// connect_robot waits this many times this long for the connect notice.
constexpr int kConnectWaits = 5;
constexpr unsigned int kConnectWaitMs = 1000;

} // namespace

extern "C" {

Robot* gRobot = nullptr;

bool connect_robot(char* ip)
{
    // A plain C host has no application object, and without one the queued
    // connect notice could never reach the facade.
    ovk::capi::ensureApplication();
    ovk::capi::CApiEntry entry;

    Robot* const previous = gRobot;
    if (previous && !previous->get_handDisConnect())
        return false;

    const QString address = ovk::capi::qtext(ip);
    Robot* const robot = Robot::getInstanceIP(address);
    gRobot = robot;
    // Freed later, when no C function runs: this call may come from a
    // message callback that a reply slot of `previous` is running.
    if (previous && previous != robot)
        ovk::capi::retireFacade(previous);

    if (robot->get_handDisConnect())
        robot->robot_startConnectToC();
    else
        robot->startTcpThread();

    for (int i = 0; i < kConnectWaits && !robot->getIsConnected(); ++i)
        Robot::Delayms(kConnectWaitMs);

    if (robot->getIsConnected()) {
        qDebug() << "connected, facade" << static_cast<void*>(robot) << "at" << robot->getIp();
        robot->getID();
        return true;
    }
    robot->robot_DisconnectToC();
    return false;
}

void disconnect_robot(void)
{
    ovk::capi::CApiEntry entry;
    Robot* const robot = entry.robot();
    if (!robot)
        return;
    if (!robot->get_handDisConnect())
        ovk::capi::sendEmpty(robot, kDisconnectNotice);
    robot->robot_DisconnectToC();
}

bool connection_status(void)
{
    ovk::capi::CApiEntry entry;
    Robot* const robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeBool;
    return robot->getIsConnected();
}

std::string show_log()
{
    ovk::capi::CApiEntry entry;
    Robot* const robot = entry.robot();
    if (!robot)
        return ovk::capi::kNoFacadeLog;
    return robot->get_log();
}

} // extern "C"

int mainB(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
