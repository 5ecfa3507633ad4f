#include "morerobot.h"

std::atomic<int> MoreRobot::g_CurRobot{1};
std::atomic<int> MoreRobot::g_RobotAll_ONE{1};

void MoreRobot::setCurRobot(int mode, int robot)
{
    if (mode == 0) {
        g_CurRobot.store(robot);
    } else if (mode == 1) {
        // Two separate steps: a reader in between sees the previous stand-in.
        g_CurRobot.store(0);
        g_RobotAll_ONE.store(robot);
    }
}

int MoreRobot::getCurrentRobot()
{
    const int current = g_CurRobot.load();
    return current != 0 ? current : g_RobotAll_ONE.load();
}
