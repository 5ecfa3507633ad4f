// The exported C interface: the facade global, connecting and disconnecting,
// the connection state and the last controller message. The message
// callback (showMessage, setErrorHandle) lives with the facade's message
// handlers.
#include "capi_internal.h"

#include <QDebug>

#include <mutex>

namespace {

constexpr quint16 kDisconnectNotice = 0x7277;
// connect_robot waits this many times this long for the connect notice.
constexpr int kConnectWaits = 5;
constexpr unsigned int kConnectWaitMs = 1000;

} // namespace

extern "C" {

// Written only by connect_robot, with release (ovk::capi::publishFacade);
// the library reads it with acquire (ovk::capi::currentFacade, CApiEntry).
Robot* gRobot = nullptr;

bool connect_robot(char* ip)
{
    // One connect or disconnect at a time in the process; the message
    // callback may call them again from inside this call's wait.
    std::lock_guard<std::recursive_mutex> serial(ovk::capi::connectionMutex());
    // A plain C host has no application object, and without one the queued
    // connect notice could never reach the facade.
    ovk::capi::ensureApplication();
    ovk::capi::CApiEntry entry;

    Robot* const previous = entry.robot();
    if (previous && !previous->get_handDisConnect())
        return false;

    const QString address = ovk::capi::qtext(ip);
    Robot* const robot = Robot::getInstanceIP(address);
    // The previous facade is retired: this call may come from a message
    // callback that a reply slot of `previous` is running, or another thread
    // may still be inside a call on it; it is freed when nothing holds it.
    ovk::capi::publishFacade(robot, previous);
    ovk::capi::FacadePin pin(robot);

    if (robot->get_handDisConnect())
        robot->robot_startConnectToC();
    else
        robot->startTcpThread();

    // A callback inside the wait may have replaced this facade (a reconnect
    // on an error report): the wait is over then.
    for (int i = 0; i < kConnectWaits && !robot->getIsConnected() && ovk::capi::currentFacade() == robot; ++i)
        Robot::Delayms(kConnectWaitMs);

    Robot* const current = ovk::capi::currentFacade();
    if (current != robot) {
        // The call reports the facade that is current when it returns; the
        // one it made was stopped by whoever replaced it.
        return current && current->getIsConnected();
    }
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
    std::lock_guard<std::recursive_mutex> serial(ovk::capi::connectionMutex());
    ovk::capi::CApiEntry entry;
    Robot* const robot = entry.robot();
    if (!robot)
        return;
    if (!robot->get_handDisConnect())
        ovk::capi::sendEmpty(robot, kDisconnectNotice);
    // Also ends, unanswered, every blocking query waiting on this facade.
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
