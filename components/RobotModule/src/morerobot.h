#pragma once
// The process-wide selection of the robot that requests address. One
// controller drives up to four robots (1 to 4); the controller reports either
// a single robot or "all robots" together with the robot number that stands
// for the selection. Both values are read from any thread without a lock.
#include <atomic>

class MoreRobot
{
public:
    MoreRobot() = delete;

    // The selected robot, 1 to 4; 0 while all robots are selected.
    static std::atomic<int> g_CurRobot;
    // The robot number used for requests while all robots are selected.
    static std::atomic<int> g_RobotAll_ONE;

    // Takes the controller's selection report: mode 0 selects `robot`, mode 1
    // selects all robots with `robot` as the stand-in; other modes are ignored.
    // The values are kept as reported, without a range test.
    static void setCurRobot(int mode, int robot);

    // The robot number for a request that addresses the current robot.
    static int getCurrentRobot();
};
