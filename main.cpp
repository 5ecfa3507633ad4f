// The exported C interface: the facade global, connecting and disconnecting,
// the connection state and the last controller message. The message
// callback (showMessage, setErrorHandle) lives with the facade's message
// handlers.
#include "capi_internal.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <mutex>

namespace {

constexpr quint16 kDisconnectNotice = 0x7277;
// connect_robot waits this many times this long for the connect notice.
constexpr int kConnectWaits = 5;
constexpr qint64 kConnectWaitMs = 1000;

// Set on a thread while its connect_robot waits for the connect notice: a
// connect_robot from a callback inside that wait starts its facade and
// leaves the waiting to this one, instead of waiting inside it (callbacks
// that reconnect on every report would otherwise nest without end).
thread_local bool connectWaiting = false;

// One of connect_robot's waits for the facade `held` (kConnectWaitMs while
// processing events). Ends early, with false, when that facade is stopped
// by hand (disconnect_robot, from any thread or from inside this wait) or
// the process exits. A facade that a connect_robot inside the wait has put
// in its place is waited for from then on.
bool connectWait(ovk::capi::FacadePin& held)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (ovk::capi::currentFacade() != held.get())
            held.holdCurrent();
        Robot* const robot = held.get();
        if (!robot || robot->get_handDisConnect() || ovk::capi::processExiting())
            return false;
        const qint64 left = kConnectWaitMs - clock.elapsed();
        if (left <= 0)
            return true;
        Robot::Delayms(static_cast<unsigned int>(std::min<qint64>(left, Robot::kDelaySliceMs)));
    }
}

} // namespace

extern "C" {

// Written only by connect_robot, with release (ovk::capi::publishFacade);
// the library reads it with acquire (ovk::capi::currentFacade, CApiEntry).
Robot* gRobot = nullptr;

bool connect_robot(const char* ip)
{
    // An address that is not UTF-8 names no controller; refused like every
    // such text, before anything is made or started.
    if (ovk::capi::processExiting() || !ovk::capi::validUtf8(ip))
        return false;
    // One connect at a time in the process; the message callback may call
    // connect_robot again from inside this call's wait.
    std::lock_guard<std::recursive_mutex> serial(ovk::capi::connectMutex());
    // A plain C host has no application object, and without one the queued
    // connect notice could never reach the facade.
    ovk::capi::ensureApplication();
    ovk::capi::CApiEntry entry;
    if (ovk::capi::processExiting())
        return false;

    Robot* const previous = entry.robot();
    if (previous && !previous->get_handDisConnect())
        return false;

    const QString address = ovk::capi::qtext(ip);
    Robot* robot = nullptr;
    {
        // A disconnect_robot on another thread finds either the previous
        // facade or this one with its link started, which it then stops.
        std::lock_guard<std::recursive_mutex> state(ovk::capi::linkStateMutex());
        // The process has one facade, whoever made it (a Qt host may have
        // made and started its own): while it is connected or connecting,
        // this call would only attach to it, whatever controller it names.
        Robot* const existing = Robot::currentInstance();
        if (existing && existing->linkActive())
            return false;
        // A stopped facade for another controller is left to whoever made
        // it: this call connects to the controller it names.
        if (existing && !existing->addressedTo(address))
            Robot::forgetInstance(existing);
        // A stopped facade of a Qt host for this controller is taken on; the
        // host made it and keeps it.
        const bool made = !Robot::currentInstance();
        robot = Robot::getInstanceIP(address);
        // The previous facade is retired: this call may come from a message
        // callback that a reply slot of `previous` is running, or another
        // thread may still be inside a call on it; it is freed when nothing
        // holds it.
        ovk::capi::publishFacade(robot, previous, made);
        if (robot->get_handDisConnect()) {
            // A facade of a Qt host that stopped its link itself starts as
            // one made here does: its link thread connects and reads the
            // socket. Connected on this thread instead, its replies would be
            // read only while this thread runs its events, which it never
            // does inside a blocking query.
            robot->resumeMessageCallbacks();
            robot->restartLinkThread();
        } else {
            robot->startTcpThread();
        }
    }
    ovk::capi::watchThreadEnd();
    ovk::capi::FacadePin held(robot);

    if (connectWaiting) {
        // Called from a callback inside another connect_robot's wait, which
        // waits for this facade now and reports it.
        return robot->getIsConnected();
    }

    connectWaiting = true;
    for (int i = 0; i < kConnectWaits && !held.get()->getIsConnected(); ++i) {
        if (!connectWait(held))
            break;
    }
    connectWaiting = false;

    std::lock_guard<std::recursive_mutex> state(ovk::capi::linkStateMutex());
    robot = held.get();
    if (ovk::capi::processExiting() || robot->get_handDisConnect())
        return false;   // ended by disconnect_robot
    if (robot->getIsConnected()) {
        qDebug() << "connected, facade" << static_cast<void*>(robot) << "at" << robot->getIp();
        robot->getID();
        return true;
    }
    robot->endMessageCallbacks();
    robot->robot_DisconnectToC();
    return false;
}

void disconnect_robot(void)
{
    ovk::capi::CApiEntry entry;
    if (!entry.robot())
        return;
    // Not behind connects: only behind a connect's start or verdict. The
    // facade stopped is the current one, so a connect_robot waiting for it
    // ends (false).
    ovk::capi::FacadePin held(nullptr);
    {
        std::lock_guard<std::recursive_mutex> state(ovk::capi::linkStateMutex());
        Robot* const robot = held.holdCurrent();
        if (!robot->get_handDisConnect())
            ovk::capi::sendEmpty(robot, kDisconnectNotice);
        // A report still queued for this facade's thread reaches no
        // callback any more.
        robot->endMessageCallbacks();
        // Also ends, unanswered, every blocking query waiting on this facade.
        robot->robot_DisconnectToC();
    }
    // A callback of it still running on another thread has returned when
    // this call does (one that made this call is not waited for).
    held.get()->awaitMessageCallbacks();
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
