// Positions and motor data in the facade: the reply slots called as the link
// calls them (stored values, text forms, which replies end a pending query),
// the copy getters' fixed counts, and the two position queries against the
// controller simulator (127.0.0.90).
#include "controllersim.h"
#include "morerobot.h"
#include "robot.h"
#include "robot_test_util.h"
#include "tcpconnectmodule.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using robottest::endsTheQuery;
using robottest::filled;
using robottest::waitFor;

namespace {

// A value that no reply writes. Arrays are filled with it before a getter runs, so any slot the
// getter leaves untouched still holds it afterwards; this is how the tests prove each getter
// copies a fixed count.
constexpr double kSentinel = -777.0;

} // namespace

// Fixture with no members of its own. Its tests use the inherited `robot` and call the reply slots
// directly, on the test thread, as the link would.
class RobotPositions : public robottest::FacadeTest
{
};

// A current-position reply yields two texts, one built from "pos" and one from "posDeg". Each text
// has seven values at four decimals, led by the robot and coord numbers when those are present.
// Six values of "pos" are stored for the getter.
TEST_F(RobotPositions, PositionReplyTextsAndStore)
{
    // Slot 0 of each emission is the "pos" text and slot 1 is the "posDeg" text.
    QSignalSpy texts(&robot, SIGNAL(receive_moreRobot_CurPosition(QByteArray, QByteArray)));
    // This reply must end a pending query wait; endsTheQuery reports whether the call in the
    // lambda did so.
    EXPECT_TRUE(endsTheQuery(robot, [&] {
        robot.robot_net_slot_MoreRobotCurPosition(
            "{\"robot\":1,\"coord\":0,\"pos\":[1,2,3,4,5,6,7],\"posDeg\":[0,0,0,0,0,0,0.12346]}\n");
    }));
    ASSERT_EQ(texts.count(), 1);
    EXPECT_EQ(texts.at(0).at(0).toByteArray(),
              QByteArray("1 0 1.0000 2.0000 3.0000 4.0000 5.0000 6.0000 7.0000"));
    // Four decimals means rounding: 0.12346 becomes 0.1235.
    EXPECT_EQ(texts.at(0).at(1).toByteArray(),
              QByteArray("1 0 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.1235"));
    // Exactly six values come out; the seventh is only in the text.
    std::array<double, 8> out = filled<8>(kSentinel);
    // The getter writes indices 0 to 5 only, so the seventh value (7) and index 7 keep kSentinel.
    robot.robot_get_current_position(out.data());
    EXPECT_EQ(out, (std::array<double, 8>{1, 2, 3, 4, 5, 6, kSentinel, kSentinel}));

    // Without "robot" and "coord" the texts hold only the numbers; a reply
    // for another robot is stored all the same; a short array reads as 0.
    robot.robot_net_slot_MoreRobotCurPosition("{\"robot\":3,\"pos\":[9.5]}");
    // "posDeg" is empty here, so every one of its seven values in the text reads as 0.
    robot.robot_net_slot_MoreRobotCurPosition("{\"pos\":[-1.5,2],\"posDeg\":[]}");
    // Three emissions: the robot 3 reply emitted as well, so a reply for another robot is not
    // filtered out.
    ASSERT_EQ(texts.count(), 3);
    EXPECT_EQ(texts.at(2).at(0).toByteArray(),
              QByteArray("-1.5000 2.0000 0.0000 0.0000 0.0000 0.0000 0.0000"));
    EXPECT_EQ(texts.at(2).at(1).toByteArray(),
              QByteArray("0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000"));
    // The values -1.5 and 2, padded with zeros, replace the 9.5 that the robot 3 reply stored one
    // call earlier.
    robot.robot_get_current_position(out.data());
    EXPECT_EQ(out, (std::array<double, 8>{-1.5, 2, 0, 0, 0, 0, kSentinel, kSentinel}));

    // A reply that does not parse: two empty texts, nothing stored, the wait ends.
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_MoreRobotCurPosition("{\"pos\":[7,"); }));
    // A reply that fails to parse still emits once, with both texts empty.
    ASSERT_EQ(texts.count(), 4);
    EXPECT_TRUE(texts.at(3).at(0).toByteArray().isEmpty());
    EXPECT_TRUE(texts.at(3).at(1).toByteArray().isEmpty());
    robot.robot_get_current_position(out.data());
    // The value -1.5 survives, which shows the unparseable reply stored nothing.
    EXPECT_EQ(out[0], -1.5);

    // Members of other types do not raise out of the slot.
    robot.robot_net_slot_MoreRobotCurPosition("{\"robot\":\"x\",\"coord\":[1],\"pos\":7}");
    // Here "pos" is a number, not an array. The stored values become 0, so a non-array "pos" is
    // read as an empty array.
    robot.robot_get_current_position(out.data());
    EXPECT_EQ(out[0], 0.0);
}

// The outer-axis position is taken only from an answer whose "coord" is the integer 0. Any other
// answer leaves both the stored values and the pending wait untouched.
TEST_F(RobotPositions, SyncPositionOnlyFromAJointFrameAnswer)
{
    // A frame 0 answer with "posSync" ends the wait.
    EXPECT_TRUE(endsTheQuery(robot, [&] {
        robot.robot_net_slot_curEXPosition("{\"coord\":0,\"posSync\":[1,2,3,4,5,6]}");
    }));
    std::array<double, 6> out = filled<6>(kSentinel);
    robot.robot_get_current_sync_position(out.data());
    // The getter copies five values even though the reply carried six; index 5 keeps kSentinel.
    EXPECT_EQ(out, (std::array<double, 6>{1, 2, 3, 4, 5, kSentinel}));

    // Not parsing ends the wait without storing.
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_curEXPosition("not json"); }));

    // Another frame, no frame or a frame of another type: nothing stored, and
    // the query goes on waiting (here until its bound); so does an
    // unparseable torque reply.
    robot.robot_func_sync_init();
    // Each of these is rejected: frame 1, no "coord", 0.0, false and the string "0". None of them
    // stores the 9s, and none ends the wait opened by robot_func_sync_init.
    for (const char* reply : {"{\"coord\":1,\"posSync\":[9,9,9,9,9]}", "{\"posSync\":[9,9,9,9,9]}",
                              "{\"coord\":0.0,\"posSync\":[9]}", "{\"coord\":false,\"posSync\":[9]}",
                              "{\"coord\":\"0\",\"posSync\":[9]}"})
        robot.robot_net_slot_curEXPosition(reply);
    // A torque reply that fails to parse does not end this wait either.
    robot.robot_net_slot_receiveMotorTorque("{\"robot\":1,");
    // The call returns false because no reply ended the wait before its bound.
    EXPECT_FALSE(robot.robot_func_sync_wait());
    robot.robot_get_current_sync_position(out.data());
    // The values are still those from the first reply; the 9s were never stored.
    EXPECT_EQ(out, (std::array<double, 6>{1, 2, 3, 4, 5, kSentinel}));
}

// A motor-speed reply carries four arrays. The text joins "vel" and "velSync" with spaces, adds
// ';', then joins "maxVel" and "maxVelSync". Only robot 1 emits a text, but every reply that
// parses is stored.
TEST_F(RobotPositions, MotorSpeed)
{
    QSignalSpy texts(&robot, SIGNAL(robot_tool_receiveMotorSpeed(QByteArray)));
    EXPECT_TRUE(endsTheQuery(robot, [&] {
        robot.robot_net_slot_receiveMotorSpeed(
            "{\"robot\":1,\"vel\":[1,2,3,4,5,6,7],\"velSync\":[0.5,0.5,0.5,0.5,0.5],"
            "\"maxVel\":[10,10,10,10,10,10,10],\"maxVelSync\":[2,2,2,2,2]}");
    }));
    ASSERT_EQ(texts.count(), 1);
    // Numbers appear in their shortest form, for example 0.5 and 10, not at fixed decimals.
    EXPECT_EQ(texts.at(0).at(0).toByteArray(),
              QByteArray("1 2 3 4 5 6 7 0.5 0.5 0.5 0.5 0.5;10 10 10 10 10 10 10 2 2 2 2 2"));

    // Four arrays of 7, 7, 5 and 5, nothing more.
    std::array<double, 8> vel = filled<8>(kSentinel), maxVel = filled<8>(kSentinel);
    std::array<double, 6> velSync = filled<6>(kSentinel), maxVelSync = filled<6>(kSentinel);
    // The counts copied are 7 for vel, 7 for maxVel, 5 for velSync and 5 for maxVelSync. The
    // larger arrays prove that nothing beyond those counts is written.
    robot.robot_get_motor_vel(vel.data(), maxVel.data(), velSync.data(), maxVelSync.data());
    EXPECT_EQ(vel, (std::array<double, 8>{1, 2, 3, 4, 5, 6, 7, kSentinel}));
    EXPECT_EQ(maxVel[6], 10.0);
    EXPECT_EQ(maxVel[7], kSentinel);
    EXPECT_EQ(velSync, (std::array<double, 6>{0.5, 0.5, 0.5, 0.5, 0.5, kSentinel}));
    EXPECT_EQ(maxVelSync[5], kSentinel);

    // Another robot: stored, no text, the wait ends.
    EXPECT_TRUE(endsTheQuery(robot, [&] {
        // This reply for robot 2 has no max arrays.
        robot.robot_net_slot_receiveMotorSpeed("{\"robot\":2,\"vel\":[123456789,0.000012345]}");
    }));
    // The count stays 1: another robot's reply emits no text.
    EXPECT_EQ(texts.count(), 1);
    robot.robot_get_motor_vel(vel.data(), maxVel.data(), velSync.data(), maxVelSync.data());
    EXPECT_EQ(vel[0], 123456789.0);
    // maxVel[0] becomes 0, not 10, because an array missing from a stored reply overwrites the old
    // values with zeros.
    EXPECT_EQ(maxVel[0], 0.0);

    // A reply that does not parse ends the wait and keeps what was stored.
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_receiveMotorSpeed("{\"robot\":1,\"vel\""); }));
    // The values stored from the robot 2 reply are kept after the unparseable one.
    robot.robot_get_motor_vel(vel.data(), maxVel.data(), velSync.data(), maxVelSync.data());
    EXPECT_EQ(vel[0], 123456789.0);
    EXPECT_EQ(texts.count(), 1);

    // Six significant digits in the text.
    robot.robot_net_slot_receiveMotorSpeed("{\"robot\":1,\"vel\":[123456789,0.000012345,1.23456789]}");
    // Robot 1 again, so this reply emits a text.
    ASSERT_EQ(texts.count(), 2);
    // Six significant digits, as a 'g' conversion gives: 123456789 becomes 1.23457e+08,
    // 0.000012345 becomes 1.2345e-05 and 1.23456789 becomes 1.23457. The fourth value is missing
    // and reads as 0.
    EXPECT_TRUE(texts.at(1).at(0).toByteArray().startsWith("1.23457e+08 1.2345e-05 1.23457 0 "));
}

// A torque reply emits two texts. The first is measured torque and its outer axes, ';', then their
// maxima. The second is theoretical torque followed by its maxima. Unlike the speed and overload
// replies, a reply for another robot stores nothing.
TEST_F(RobotPositions, MotorTorque)
{
    QSignalSpy texts(&robot, SIGNAL(robot_tool_receiveMotorTorque(QByteArray)));
    QSignalSpy theo(&robot, SIGNAL(robot_tool_receiveMotorTorqueTheo(QByteArray)));
    EXPECT_TRUE(endsTheQuery(robot, [&] {
        robot.robot_net_slot_receiveMotorTorque(
            "{\"robot\":1,\"torq\":[1,1,1,1,1,1,1],\"theoTorq\":[3,3,3,3,3,3,3],"
            "\"torqSync\":[1,2,3,4,5],\"maxTorq\":[2,2,2,2,2,2,2],\"maxTheoTorq\":[4,4,4,4,4,4,4],"
            "\"maxTorqSync\":[6,7,8,9,10]}");
    }));
    ASSERT_EQ(texts.count(), 1);
    ASSERT_EQ(theo.count(), 1);
    EXPECT_EQ(texts.at(0).at(0).toByteArray(), QByteArray("1 1 1 1 1 1 1 1 2 3 4 5;2 2 2 2 2 2 2 6 7 8 9 10"));
    // Every value in the theoretical text is followed by a space, including the last one, and
    // there is no ';'.
    EXPECT_EQ(theo.at(0).at(0).toByteArray(), QByteArray("3 3 3 3 3 3 3 4 4 4 4 4 4 4 "));

    // Seven is enough for these arrays, because the getter copies seven torque and seven
    // max-torque values.
    std::array<double, 7> torq{}, maxTorq{};
    std::array<double, 6> torqSync = filled<6>(kSentinel), maxTorqSync = filled<6>(kSentinel);
    robot.robot_get_motor_torque(torq.data(), maxTorq.data(), torqSync.data(), maxTorqSync.data());
    // Five outer-axis values are copied; index 5 keeps kSentinel.
    EXPECT_EQ(torqSync, (std::array<double, 6>{1, 2, 3, 4, 5, kSentinel}));
    EXPECT_EQ(maxTorqSync, (std::array<double, 6>{6, 7, 8, 9, 10, kSentinel}));
    EXPECT_EQ(maxTorq[6], 2.0);

    // Another robot: nothing stored, no signal, but the wait ends.
    EXPECT_TRUE(endsTheQuery(robot, [&] {
        // This is robot 2's reply.
        robot.robot_net_slot_receiveMotorTorque("{\"robot\":2,\"torq\":[9,9,9,9,9,9,9]}");
    }));
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(theo.count(), 1);
    robot.robot_get_motor_torque(torq.data(), maxTorq.data(), torqSync.data(), maxTorqSync.data());
    // torq[0] is still 1, so robot 2's 9s were not stored.
    EXPECT_EQ(torq[0], 1.0);
}

// The outer-axis torques come as "torqSync" or "TorqSync"; with both, the
// first spelling counts.
TEST_F(RobotPositions, MotorTorqueOuterAxesInEitherSpelling)
{
    // Each row gives the first of five consecutive expected outer-axis values.
    QSignalSpy texts(&robot, SIGNAL(robot_tool_receiveMotorTorque(QByteArray)));
    const struct {
        const char* payload;
        double first;
    } rows[] = {
        {"{\"robot\":1,\"torqSync\":[1,2,3,4,5]}", 1},
        {"{\"robot\":1,\"TorqSync\":[6,7,8,9,10]}", 6},
        {"{\"robot\":1,\"TorqSync\":[9,9,9,9,9],\"torqSync\":[2,3,4,5,6]}", 2},
    };
    // Clearing the spy makes each row's count start from zero.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.payload);
        texts.clear();
        EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_receiveMotorTorque(row.payload); }));
        std::array<double, 7> torq{}, maxTorq{};
        // Five elements are enough for the outer-axis arrays, since the getter writes five.
        std::array<double, 5> torqSync{}, maxTorqSync{};
        robot.robot_get_motor_torque(torq.data(), maxTorq.data(), torqSync.data(), maxTorqSync.data());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(torqSync[i], row.first + i) << i;
        ASSERT_EQ(texts.count(), 1);
        // Builds the expected outer-axis part of the text. For row.first 6 it is "6 7 8 9 10;",
        // and the ';' pins it to the part before the maxima.
        const QByteArray syncText = QByteArray::number(row.first) + ' ' + QByteArray::number(row.first + 1) + ' '
                                    + QByteArray::number(row.first + 2) + ' ' + QByteArray::number(row.first + 3)
                                    + ' ' + QByteArray::number(row.first + 4) + ';';
        EXPECT_TRUE(texts.at(0).at(0).toByteArray().contains(syncText)) << texts.at(0).at(0).toByteArray().constData();
    }
}

// A motor-overload reply emits one text: seven joint values and five outer-axis values, followed
// by ';'. Replies for other robots are stored without a text, and short arrays are padded with
// zeros.
TEST_F(RobotPositions, MotorOverload)
{
    QSignalSpy texts(&robot, SIGNAL(signal_robotReceivedMotorLoad(QByteArray)));
    // Run before the overload reply, this torque reply adds nothing to the overload spy, as the
    // count of 1 at the next assertion shows.
    robot.robot_net_slot_receiveMotorTorque("{}"); // nothing to do with overloads
    EXPECT_TRUE(endsTheQuery(robot, [&] {
        robot.slot_robotNetSlotReceivedMotorLoad(
            "{\"robot\":1,\"motorOverload\":[1,2,3,4,5,6,7],\"motorOverloadSync\":[8,9,10,11,12]}");
    }));
    ASSERT_EQ(texts.count(), 1);
    // Nothing follows the ';' because this reply has no further arrays.
    EXPECT_EQ(texts.at(0).at(0).toByteArray(), QByteArray("1 2 3 4 5 6 7 8 9 10 11 12;"));

    // Another robot: stored, no signal, the wait ends.
    EXPECT_TRUE(endsTheQuery(robot, [&] {
        // Only "robot":4 differs from the case above, so this reply is stored but emits nothing.
        robot.slot_robotNetSlotReceivedMotorLoad("{\"robot\":4,\"motorOverload\":[0.25],\"motorOverloadSync\":[1]}");
    }));
    EXPECT_EQ(texts.count(), 1);
    std::array<double, 8> load = filled<8>(kSentinel);
    std::array<double, 6> loadSync = filled<6>(kSentinel);
    robot.robot_get_motor_overload(load.data(), loadSync.data());
    // The getter copies 7 values: 0.25, then six zeros from padding. Index 7 keeps kSentinel.
    EXPECT_EQ(load, (std::array<double, 8>{0.25, 0, 0, 0, 0, 0, 0, kSentinel}));
    // Five outer-axis values are copied (1, then four zeros); index 5 keeps kSentinel.
    EXPECT_EQ(loadSync, (std::array<double, 6>{1, 0, 0, 0, 0, kSentinel}));

    // Not parsing: the wait ends, nothing stored.
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.slot_robotNetSlotReceivedMotorLoad("]"); }));
    robot.robot_get_motor_overload(load.data(), loadSync.data());
    // 0.25 remains after the "]" reply, so that reply stored nothing.
    EXPECT_EQ(load[0], 0.25);

    // Null arrays are skipped.
    robot.robot_get_motor_overload(nullptr, nullptr);
    robot.robot_get_motor_vel(nullptr, nullptr, nullptr, nullptr);
    robot.robot_get_current_position(nullptr);
}

// The position-process slot passes its vector and both integers on to robot_position_update
// unchanged.
TEST_F(RobotPositions, PositionUpdateRelayAndUnsafePointReport)
{
    QSignalSpy updates(&robot, SIGNAL(robot_position_update(QVector<double>, int, int)));
    robot.robot_net_slot_positionProcess(QVector<double>{1, 2, 3}, 2, 3);
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(0).value<QVector<double>>(), (QVector<double>{1, 2, 3}));
    EXPECT_EQ(updates.at(0).at(1).toInt(), 2);
    EXPECT_EQ(updates.at(0).at(2).toInt(), 3);
    // There is no assertion here: the unsafe-point slot only has to return.
    robot.robot_net_slot_receiveUnsafePoint("{\"isSync\":true,\"safePos\":[1],\"robot\":1}");
}

// ---- against the simulator -------------------------------------------------------

TEST(RobotPositionsLink, QueriesGoOutAndTheirRepliesEndTheWait)
{
    // Clears the singleton so that getInstanceIP builds a facade bound to the simulator's address.
    Robot::_pInstance = nullptr;
    // The queries read this value: each request payload below carries "robot":2.
    MoreRobot::g_CurRobot = 2;
    ovksim::ControllerSimulator sim("127.0.0.90");
    ASSERT_TRUE(sim.start());
    Robot* robot = Robot::getInstanceIP(QStringLiteral("127.0.0.90"));
    robot->startTcpThread();
    // The connection flag is polled for up to 60 s, because the link thread connects on its own
    // schedule.
    ASSERT_TRUE(waitFor([&] { return robot->isConnected.load(); }, 60000));

    // The simulator's answer to the position query is set before the query goes out.
    sim.link().setReply(0x2F07, 0x2F08, "{\"coord\":1,\"pos\":[10.5,20,30,40,50,60,70],\"robot\":2}\n");
    // The wait is opened before the query is sent, so even a quick reply finds it open.
    robot->robot_func_sync_init();
    robot->getRobotPosition(1);
    EXPECT_TRUE(robot->robot_func_sync_wait());
    ASSERT_TRUE(sim.link().waitForFrame(0x2F07, 30000));
    // The request carries the frame given to getRobotPosition (1) and the current robot (2).
    EXPECT_EQ(sim.link().framesWithWord(0x2F07).front().payload, QByteArray("{\"coord\":1,\"robot\":2}\n"));
    std::array<double, 6> pos{};
    robot->robot_get_current_position(pos.data());
    // Six values are copied; the seventh value, 70, is not.
    EXPECT_EQ(pos, (std::array<double, 6>{10.5, 20, 30, 40, 50, 60}));

    // The outer-axis query always asks in frame 0; an answer in another
    // frame leaves it waiting until its bound.
    sim.link().setReply(0x7012, 0x7013, "{\"coord\":0,\"posSync\":[1,2,3,4,5]}\n");
    robot->robot_func_sync_init();
    robot->getRobotSyncPosition();
    EXPECT_TRUE(robot->robot_func_sync_wait());
    ASSERT_TRUE(sim.link().waitForFrame(0x7012, 30000));
    // "coord" is 0 even though nothing was passed to getRobotSyncPosition.
    EXPECT_EQ(sim.link().framesWithWord(0x7012).front().payload, QByteArray("{\"coord\":0,\"robot\":2}\n"));
    std::array<double, 5> sync{};
    robot->robot_get_current_sync_position(sync.data());
    EXPECT_EQ(sync, (std::array<double, 5>{1, 2, 3, 4, 5}));

    // A frame 1 answer, which the sync slot rejects.
    sim.link().setReply(0x7012, 0x7013, "{\"coord\":1,\"posSync\":[9,9,9,9,9]}\n");
    robot->robot_func_sync_init();
    robot->getRobotSyncPosition();
    // false: the rejected answer left the wait running until its bound.
    EXPECT_FALSE(robot->robot_func_sync_wait());
    robot->robot_get_current_sync_position(sync.data());
    // The earlier frame 0 values are kept.
    EXPECT_EQ(sync, (std::array<double, 5>{1, 2, 3, 4, 5}));

    // The teardown restores the globals so that later tests start with no facade and robot 1.
    robot->robot_DisconnectToC();
    delete robot;
    Robot::_pInstance = nullptr;
    MoreRobot::g_CurRobot = 1;
    sim.stop();
}
