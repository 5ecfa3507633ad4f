#pragma once
// Helpers of the facade tests: waiting on a condition while the test thread
// (the host thread) processes its Qt events, the facade's globals put back,
// and running a reply slot inside a pending query.
#include "../support/hosttestutil.h"
#include "morerobot.h"
#include "robot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <array>
#include <cstddef>
#include <functional>

namespace robottest {

// Processes events in short slices until `pred` holds or `timeoutMs` passed.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    return ovktest::processEventsUntil(pred, timeoutMs, 10, false);
}

// No facade instance, robot 1 selected, one robot: the globals as a fresh
// process has them.
inline void resetFacadeGlobals()
{
    Robot::_pInstance = nullptr;
    MoreRobot::g_CurRobot = 1;
    MoreRobot::g_RobotAll_ONE = 1;
}

// Runs `reply` between init and wait on this thread, as a slot on the waiting
// thread would: true when it ended the query (at once, no time-out).
inline bool endsTheQuery(Robot& robot, const std::function<void()>& reply)
{
    robot.robot_func_sync_init();
    reply();
    QElapsedTimer clock;
    clock.start();
    const bool woken = robot.robot_func_sync_wait();
    return woken && clock.elapsed() < Robot::kSyncWaitTimeoutMs;
}

template <std::size_t N>
std::array<double, N> filled(double v)
{
    std::array<double, N> a;
    a.fill(v);
    return a;
}

// A facade object of the test's own (no link), with the globals reset
// around each test.
class FacadeTest : public ::testing::Test
{
protected:
    void SetUp() override { resetFacadeGlobals(); }
    void TearDown() override { resetFacadeGlobals(); }
    Robot robot{QString()};
};

} // namespace robottest
