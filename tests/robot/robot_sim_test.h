#pragma once
// The fixture of the facade tests that run against the controller simulator:
// a simulator on the test's own loopback address and the facade's singleton
// connected to it, both taken down again after the test.
#include "controllersim.h"
#include "robot_test_util.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace robottest {

class SimRobotTest : public ::testing::Test
{
protected:
    // Bounds of the waits for a connection and for a reply or frame: generous
    // for a loaded machine under a sanitizer; they cost nothing when things
    // go right.
    static constexpr int kConnectTimeoutMs = 60000;
    static constexpr int kReplyTimeoutMs = 30000;

    // Starts the simulator on `address` and connects the facade to it; the
    // globals are left as the test set them.
    void connectTo(const char* address)
    {
        sim = std::make_unique<ovksim::ControllerSimulator>(address);
        ASSERT_TRUE(sim->start());
        robot = Robot::getInstanceIP(QString::fromLatin1(address));
        ASSERT_NE(robot, nullptr);
        robot->startTcpThread();
        ASSERT_TRUE(waitFor([&] { return robot->isConnected.load(); }, kConnectTimeoutMs));
        ASSERT_TRUE(sim->link().waitForConnection(kReplyTimeoutMs));
    }
    void TearDown() override
    {
        if (robot) {
            robot->robot_DisconnectToC();
            delete robot;
        }
        resetFacadeGlobals();
        if (sim)
            sim->stop();
    }

    std::unique_ptr<ovksim::ControllerSimulator> sim;
    Robot* robot = nullptr;
};

} // namespace robottest
