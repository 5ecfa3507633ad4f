#include "morerobot.h"

#include <gtest/gtest.h>

namespace {

struct Selection {
    int cur;
    int allOne;
};

Selection now()
{
    return {MoreRobot::g_CurRobot.load(), MoreRobot::g_RobotAll_ONE.load()};
}

} // namespace

// Runs first in its process: the selection is process-wide.
TEST(MoreRobot, StartsAtRobotOne)
{
    EXPECT_EQ(MoreRobot::g_CurRobot.load(), 1);
    EXPECT_EQ(MoreRobot::g_RobotAll_ONE.load(), 1);
    EXPECT_EQ(MoreRobot::getCurrentRobot(), 1);
}

TEST(MoreRobot, FollowsSelectionReports)
{
    struct Step {
        int mode, robot;
        int cur, allOne, current;
    };
    // Applied in order: each step builds on the one before.
    const Step steps[] = {
        {0, 3, 3, 1, 3},  // single robot
        {1, 2, 0, 2, 2},  // all robots, robot 2 stands for them
        {0, 4, 4, 2, 4},  // single again; the stand-in is kept
        {2, 1, 4, 2, 4},  // unknown modes change nothing
        {-1, 1, 4, 2, 4},
        {0, 0, 0, 2, 2},  // robot 0 reads like all robots with the old stand-in
        {1, 0, 0, 0, 0},  // stand-in 0 is kept as reported
        {0, 7, 7, 0, 7},  // no range test
        {0, 1, 1, 0, 1},
    };
    for (const Step& s : steps) {
        MoreRobot::setCurRobot(s.mode, s.robot);
        const Selection sel = now();
        EXPECT_EQ(sel.cur, s.cur) << "after mode " << s.mode << " robot " << s.robot;
        EXPECT_EQ(sel.allOne, s.allOne) << "after mode " << s.mode << " robot " << s.robot;
        EXPECT_EQ(MoreRobot::getCurrentRobot(), s.current) << "after mode " << s.mode << " robot " << s.robot;
    }
}
