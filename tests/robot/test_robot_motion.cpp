// Motion state, jogging and the servo commands of the facade: the reports
// against the simulator (with the rendezvous they end or leave pending), the
// teach-box line throttle, the jog-parameter texts, the speed scale, the
// preconditions of the servo commands and the jog timer.
#include "controllersim.h"
#include "morerobot.h"
#include "robot.h"
#include "robot_sim_test.h"
#include "tcpconnectmodule.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using robottest::waitFor;

namespace {

// A word nobody answers, sent after an action that must send nothing: once
// it arrived, anything the action had sent would have arrived before it.
constexpr quint16 kMarker = 0x7F7F;

std::vector<QByteArray> payloads(ovksim::SimChannel& channel, quint16 word)
{
    std::vector<QByteArray> out;
    for (const ovksim::SimFrame& f : channel.framesWithWord(word))
        out.push_back(f.payload);
    return out;
}

} // namespace

class RobotMotion : public robottest::SimRobotTest
{
protected:
    void start(const char* address)
    {
        robottest::resetFacadeGlobals();
        connectTo(address);
    }
    // Sends the marker and waits for it (see kMarker).
    void flush()
    {
        const std::size_t before = sim->link().framesWithWord(kMarker).size();
        ASSERT_TRUE(robot->sendCommandData(kMarker, QByteArray()));
        ASSERT_TRUE(sim->link().waitForFrame(kMarker, kReplyTimeoutMs, before + 1));
    }
    // Pushes a report and waits until the direct slot has handled it.
    bool report(quint16 word, const QByteArray& payload)
    {
        robot->robot_func_sync_init();
        if (!sim->link().push(word, payload)) {
            robot->robot_func_sync_wait();
            return false;
        }
        return robot->robot_func_sync_wait();
    }
};

TEST_F(RobotMotion, ReportsStoreSignalAndWake)
{
    // The spies are filled on the link thread (direct reply slots): they are
    // made before that thread starts.
    robottest::resetFacadeGlobals();
    robot = Robot::getInstanceIP(QStringLiteral("127.0.0.80"));
    QSignalSpy servo(robot, SIGNAL(robot_servo_changed(QByteArray)));
    QSignalSpy axisWidget(robot, SIGNAL(show_hide_Axis_widget(int)));
    QSignalSpy r3(robot, SIGNAL(updateR3MotButtonText()));
    QSignalSpy modes(robot, SIGNAL(robot_mode_changed(OperationMode)));
    QSignalSpy coords(robot, SIGNAL(robot_coord_changed(unsigned char)));
    QSignalSpy runs(robot, SIGNAL(pro_run_status(QByteArray)));
    connectTo("127.0.0.80");
    ovksim::SimChannel& link = sim->link();

    // Servo, teach mode: a report for another robot is not "the" servo state.
    robot->servoState.store(2);
    ASSERT_TRUE(report(0x2003, "{\"mode\":0,\"robot\":2,\"status\":3}\n"));
    EXPECT_EQ(robot->get_servo_state(), 2);
    ASSERT_EQ(servo.count(), 1);
    EXPECT_EQ(servo.at(0).at(0).toByteArray(), QByteArray("\x00\x02\x03", 3));
    EXPECT_EQ(axisWidget.last().at(0).toInt(), 1);

    // First mode report after loading, mode unchanged: flag, log, 0x2105, signal.
    robot->setRecRunModeSpeed(false);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(report(0x2103, "{\"mode\":0}\n"));
    EXPECT_GE(clock.elapsed(), 200);  // the settle pause before the wake
    EXPECT_TRUE(robot->getRecRunModeSpeed());
    EXPECT_TRUE(link.waitForFrame(0x2105, kReplyTimeoutMs));
    EXPECT_TRUE(link.framesWithWord(0x2105).front().payload.isEmpty());
    ASSERT_EQ(modes.count(), 1);
    ASSERT_TRUE(report(0x2103, "{\"mode\":0}\n"));
    EXPECT_EQ(modes.count(), 1);
    ASSERT_TRUE(report(0x2103, "{\"mode\":1}\n"));
    ASSERT_EQ(modes.count(), 2);
    EXPECT_EQ(robot->get_teach_mode(), 1);

    // Servo, remote mode: stored, per-robot state and button signal.
    ASSERT_TRUE(report(0x2003, "{\"mode\":1,\"robot\":3,\"status\":1}\n"));
    EXPECT_EQ(robot->get_servo_state(), 1);
    EXPECT_EQ(robot->get_morerobot_R3_servo_state(), 1);
    EXPECT_EQ(r3.count(), 1);
    EXPECT_EQ(axisWidget.last().at(0).toInt(), 0);

    // Coordinate frame 3 for the selected robot asks for the user frame.
    ASSERT_TRUE(report(0x2203, "{\"coord\":3,\"robot\":1}\n"));
    EXPECT_EQ(robot->get_coord_state(), 3);
    ASSERT_EQ(coords.count(), 1);
    ASSERT_TRUE(link.waitForFrame(0x3C0B, kReplyTimeoutMs));
    EXPECT_EQ(link.framesWithWord(0x3C0B).front().payload, QByteArray("{\"robot\":1}\n"));

    // Deadman, speed, tool; a tool report for another robot still wakes.
    ASSERT_TRUE(report(0x2303, "{\"deadman\":1}\n"));
    EXPECT_EQ(robot->get_deadman_state(), 1);
    ASSERT_TRUE(report(0x2603, "{\"speed\":102}\n"));
    EXPECT_EQ(robot->get_cur_speed(), 102);
    ASSERT_TRUE(report(0x380C, "{\"curToolNum\":4,\"robot\":1}\n"));
    EXPECT_EQ(robot->get_toolCoord(), 4);
    ASSERT_TRUE(report(0x380C, "{\"curToolNum\":6,\"robot\":2}\n"));
    EXPECT_EQ(robot->get_toolCoord(), 4);
    // A member of the wrong type reads as absent: woken, nothing stored.
    ASSERT_TRUE(report(0x2603, "{\"speed\":\"fast\"}\n"));
    EXPECT_EQ(robot->get_cur_speed(), 102);

    // Run status, through all three words.
    ASSERT_TRUE(report(0x3D03, "{\"robot\":1,\"status\":2}\n"));
    EXPECT_EQ(robot->get_currentrobot_state(), 2);
    EXPECT_EQ(runs.last().at(0).toByteArray(), QByteArray("12"));
    ASSERT_TRUE(report(0x9103, "{\"status\":0}\n"));
    EXPECT_EQ(runs.last().at(0).toByteArray(), QByteArray("0"));
    ASSERT_TRUE(report(0x4919, "{\"robot\":2,\"status\":1}\n"));
    EXPECT_EQ(robot->get_currentrobot_state(), 1);
}

TEST_F(RobotMotion, ReportsThatLeaveTheQueryWaiting)
{
    start("127.0.0.81");
    // Each of these must leave a pending query to its bound; a waking report
    // pushed afterwards then ends it (the wait ends on that one, not before).
    const std::vector<std::pair<quint16, QByteArray>> silent = {
        {0x2103, "{\"mode\":3}\n"},
        {0x2203, "{\"coord\":2,\"robot\":2}\n"},    // another robot
        {0x2203, "{\"coord\":2}\n"},                // no robot
        {0x2203, "NONE"},                           // does not parse
    };
    for (const auto& row : silent) {
        SCOPED_TRACE(row.second.toStdString());
        robot->robot_func_sync_init();
        ASSERT_TRUE(sim->link().push(row.first, row.second));
        ASSERT_TRUE(sim->link().push(0x2303, "{\"deadman\":7}\n"));
        ASSERT_TRUE(robot->robot_func_sync_wait());
        // The deadman report ended it, so the silent one came and went first.
        EXPECT_EQ(robot->get_deadman_state(), 7);
        robot->deadmanState.store(0);
        EXPECT_EQ(robot->get_coord_state(), 0);
        EXPECT_EQ(robot->get_teach_mode(), 0);
    }
    // While the synchronised-axis state is 7 coordinate reports are ignored.
    robot->syncAxisNumStateFlag = 7;
    robot->robot_func_sync_init();
    ASSERT_TRUE(sim->link().push(0x2203, "{\"coord\":2,\"robot\":1}\n"));
    EXPECT_FALSE(robot->robot_func_sync_wait());
    EXPECT_EQ(robot->get_coord_state(), 0);
    robot->syncAxisNumStateFlag = 0;
    // Without "coord": woken, nothing stored.
    ASSERT_TRUE(report(0x2203, "{\"robot\":1}\n"));
    EXPECT_EQ(robot->get_coord_state(), 0);
}

TEST(RobotMotionOffline, ModeReportBeforeTheConnectNoticeIsDropped)
{
    Robot robot(QString{});
    QSignalSpy modes(&robot, SIGNAL(robot_mode_changed(OperationMode)));
    robot.robot_func_sync_init();
    robot.robot_net_slot_modeProcess("{\"mode\":2}\n");
    QElapsedTimer clock;
    clock.start();
    // Not woken: the wait runs into its bound.
    EXPECT_FALSE(robot.robot_func_sync_wait());
    EXPECT_EQ(robot.get_teach_mode(), 0);
    EXPECT_EQ(modes.count(), 0);
}

TEST(RobotMotionOffline, LineReportThrottleUsesAMonotonicClock)
{
    Robot robot(QString{});
    QSignalSpy lines(&robot, SIGNAL(robot_BWB_command(int, int)));
    const auto longAgo = [] { return std::chrono::steady_clock::now() - std::chrono::seconds(1); };

    // Before the host finished its start-up nothing passes.
    robot.lastReportClock = longAgo();
    robot.robot_net_slot_BWBCommandStatus("{\"num\":5,\"robot\":1}\n");
    EXPECT_EQ(lines.count(), 0);
    robot.setTeachboxFinishInit(true);

    // Within 200 ms of construction: dropped.
    robot.lastReportClock = std::chrono::steady_clock::now();
    robot.robot_net_slot_BWBCommandStatus("{\"num\":5,\"robot\":1}\n");
    EXPECT_EQ(lines.count(), 0);

    // The last report just before midnight by the time of day must not hold
    // back the next one.
    robot.lastReportTime = QTime(23, 59, 59, 900);
    robot.lastReportClock = longAgo();
    robot.robot_net_slot_BWBCommandStatus("{\"num\":5,\"robot\":1}\n");
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines.at(0).at(0).toInt(), 1);
    EXPECT_EQ(lines.at(0).at(1).toInt(), 5);

    // Right after it: dropped; so is one right after a warning report.
    robot.robot_net_slot_BWBCommandStatus("{\"num\":6,\"robot\":1}\n");
    EXPECT_EQ(lines.count(), 1);
    robot.lastReportClock = longAgo();
    robot.robot_net_slot_warnProcess("{\"data\":\"w\"}\n");
    robot.robot_net_slot_BWBCommandStatus("{\"num\":7,\"robot\":1}\n");
    EXPECT_EQ(lines.count(), 1);

    // A report that passes the gates but lacks "num" emits nothing, yet
    // counts for the throttle.
    robot.lastReportClock = longAgo();
    const auto before = std::chrono::steady_clock::now();
    robot.robot_net_slot_BWBCommandStatus("{\"robot\":1}\n");
    EXPECT_EQ(lines.count(), 1);
    EXPECT_GE(robot.lastReportClock, before);
}

TEST(RobotMotionOffline, QueuedReportsAndJogParameterTexts)
{
    Robot robot(QString{});
    QSignalSpy joint(&robot, SIGNAL(robot_jointInchSpeed_data_check(int, QByteArray)));
    QSignalSpy rect(&robot, SIGNAL(robot_rectInchSpeed_data_check(QByteArray)));
    QSignalSpy sens(&robot, SIGNAL(robot_sensitivity_data_check(QByteArray)));
    QSignalSpy teach(&robot, SIGNAL(signal_updateTeachtype(QString)));
    QSignalSpy wiring(&robot, SIGNAL(deadmanModeChange(bool, int, int)));
    QSignalSpy coop(&robot, SIGNAL(robot_recvCOOPERATIVE(QByteArray)));

    robot.robot_net_slot_jointInchSpeed("{\"AxisNum\":2,\"MaxAcc\":200,\"MaxSpeed\":100}\n");
    robot.robot_net_slot_jointInchSpeed("{\"AxisNum\":2,\"MaxSpeed\":250.5}\n");
    robot.robot_net_slot_jointInchSpeed("{\"MaxSpeed\":100}\n");
    robot.robot_net_slot_jointInchSpeed("[1,2]\n");
    ASSERT_EQ(joint.count(), 2);
    EXPECT_EQ(joint.at(0).at(0).toInt(), 2);
    EXPECT_EQ(joint.at(0).at(1).toByteArray(), QByteArray("100 200"));
    EXPECT_EQ(joint.at(1).at(1).toByteArray(), QByteArray("250.5 "));

    robot.robot_net_slot_rectInchSpeed("{\"MaxAcc\":0.25}\n");
    robot.robot_net_slot_rectInchSpeed("{}\n");
    robot.robot_net_slot_rectInchSpeed("{\"MaxSpeed\":1234567}\n");
    ASSERT_EQ(rect.count(), 3);
    EXPECT_EQ(rect.at(0).at(0).toByteArray(), QByteArray("0.25"));
    EXPECT_EQ(rect.at(1).at(0).toByteArray(), QByteArray());
    EXPECT_EQ(rect.at(2).at(0).toByteArray(), QByteArray("1.23457e+06 "));

    robot.robot_net_slot_sensitivity("{\"Sensitivity\":0.5}\n");
    robot.robot_net_slot_sensitivity("{\"Sensitivity\":\"x\"}\n");
    ASSERT_EQ(sens.count(), 1);
    EXPECT_EQ(sens.at(0).at(0).toByteArray(), QByteArray("0.5"));

    robot.robot_net_slot_teachtype("{\"teachType\":1}\n");
    robot.robot_net_slot_teachtype("{\"teachType\":2}\n");
    ASSERT_EQ(teach.count(), 1);
    EXPECT_EQ(robot.teachTypeText, QStringLiteral("拖拽"));

    robot.robot_net_slot_DeadManMode("{\"deadmanMode\":1,\"deadmanPortOne\":3,\"deadmanPortTwo\":4}\n");
    ASSERT_EQ(wiring.count(), 1);
    EXPECT_TRUE(wiring.at(0).at(0).toBool());
    EXPECT_EQ(wiring.at(0).at(2).toInt(), 4);

    robot.robot_net_slot_recvCOOPERATIVE("not json");
    ASSERT_EQ(coop.count(), 1);
    EXPECT_EQ(coop.at(0).at(0).toByteArray(), QByteArray("not json"));
}

TEST(RobotMotionOffline, SpeedScaleSelection)
{
    Robot robot(QString{});
    EXPECT_EQ(static_cast<int>(robot.get_robot_speed()), 101);
    const struct {
        int speed;
        int expected;  // scale value afterwards
    } rows[] = {{7, 5}, {100, 100}, {3, 1}, {103, 103}, {0, 103}, {-5, 103}, {104, 103},
                {102, 102}, {99, 95}, {101, 101}, {14, 10}, {127, 10}, {-128, 10}};
    for (const auto& row : rows) {
        robot.setRecRunModeSpeed(false);
        robot.setSpeedIndex(static_cast<qint8>(row.speed));
        EXPECT_EQ(static_cast<int>(robot.get_robot_speed()), row.expected) << row.speed;
        EXPECT_TRUE(robot.getRecRunModeSpeed());
    }
}

TEST_F(RobotMotion, ServoCommandPreconditions)
{
    start("127.0.0.82");
    ovksim::SimChannel& link = sim->link();

    // Deadman switch: teach mode and servo 1 or 3 only; the low byte is sent.
    const struct {
        int mode;
        int servo;
        int status;
        const char* sent;  // null: nothing
    } deadman[] = {{0, 2, 1, nullptr}, {0, 1, 1, "{\"deadman\":1}\n"}, {1, 3, 1, nullptr},
                   {0, 3, 257, "{\"deadman\":1}\n"}, {0, 3, 0, "{\"deadman\":0}\n"}};
    for (const auto& row : deadman) {
        link.clearFrames();
        robot->operationMode.store(row.mode);
        robot->servoState.store(row.servo);
        robot->robot_key_slot_saftySwitchProcess(row.status);
        flush();
        const auto sent = payloads(link, 0x2301);
        if (row.sent) {
            ASSERT_EQ(sent.size(), 1u) << row.mode << " " << row.servo;
            EXPECT_EQ(sent[0], QByteArray(row.sent));
        } else {
            EXPECT_TRUE(sent.empty()) << row.mode << " " << row.servo;
        }
    }

    // Error clear by mode, selection and servo states.
    const struct {
        int mode;
        int selected;
        int servo;
        int robot3;
        bool sent;
    } clears[] = {{0, 1, 3, 0, false}, {0, 1, 2, 0, true},  {2, 1, 3, 0, false}, {2, 1, 2, 0, true},
                  {2, 0, 0, 3, false}, {2, 0, 3, 0, true},  {1, 1, 0, 0, false}};
    for (const auto& row : clears) {
        link.clearFrames();
        robot->operationMode.store(row.mode);
        MoreRobot::g_CurRobot = row.selected;
        MoreRobot::g_RobotAll_ONE = 2;
        robot->servoState.store(row.servo);
        robot->robotServoState[2].store(row.robot3);
        robot->robot_key_slot_errClearProcess();
        flush();
        const auto sent = payloads(link, 0x3201);
        EXPECT_EQ(sent.size(), row.sent ? 1u : 0u) << row.mode << " " << row.selected << " " << row.servo;
        if (row.sent && !sent.empty()) {
            EXPECT_EQ(sent[0], row.selected ? QByteArray("{\"robot\":1}\n") : QByteArray("{\"robot\":2}\n"));
        }
    }
    robot->robotServoState[2].store(0);

    // Pause carries the selection itself, stop the stand-in robot.
    link.clearFrames();
    MoreRobot::g_CurRobot = 0;
    MoreRobot::g_RobotAll_ONE = 2;
    robot->pauseRobotMove();
    Robot::SendSTOPRobot();
    ASSERT_TRUE(link.waitForFrame(0x2314, kReplyTimeoutMs));
    EXPECT_EQ(payloads(link, 0x2401),
              (std::vector<QByteArray>{"{\"robot\":0,\"type\":1}\n", "{\"robot\":2,\"type\":5}\n"}));
    EXPECT_EQ(payloads(link, 0x2314), std::vector<QByteArray>{"{\"robot\":2}\n"});
    MoreRobot::g_CurRobot = 1;

    // Return to zero needs teach mode, servo 3 and the deadman held.
    link.clearFrames();
    robot->operationMode.store(0);
    robot->servoState.store(3);
    robot->deadmanState.store(0);
    robot->robotReturnZero();
    robot->deadmanState.store(1);
    robot->robot_net_slot_returnZero();
    flush();
    EXPECT_EQ(payloads(link, 0x3002), std::vector<QByteArray>{"{\"robot\":1,\"type\":0}\n"});

    // Back to teach mode bypasses the run-mode speed bookkeeping; servo on/off.
    link.clearFrames();
    robot->setRecRunModeSpeed(true);
    robot->changeTeachMode();
    robot->robot_servo_on();
    robot->robot_servo_off();
    flush();
    EXPECT_TRUE(robot->getRecRunModeSpeed());
    EXPECT_EQ(payloads(link, 0x2101), std::vector<QByteArray>{"{\"mode\":0}\n"});
    EXPECT_EQ(payloads(link, 0x2001), (std::vector<QByteArray>{"{\"robot\":1,\"status\":1}\n",
                                                               "{\"robot\":1,\"status\":0}\n"}));
}

TEST_F(RobotMotion, JogTimerAndOuterAxes)
{
    start("127.0.0.83");
    ovksim::SimChannel& link = sim->link();
    robot->operationMode.store(0);

    // Servo not running: nothing, state kept.
    robot->servoState.store(2);
    robot->startJogTimer(1, true);
    EXPECT_FALSE(robot->get_jogTimer_state());
    robot->servoState.store(3);

    // An axis outside 1..7: marked jogging, nothing sent, timer stopped.
    robot->startJogTimer(8, true);
    EXPECT_TRUE(robot->get_jogTimer_state());
    EXPECT_FALSE(robot->jogTimer->isActive());
    flush();
    EXPECT_TRUE(link.framesWithWord(0x2901).empty());

    // Two starts in a row: from the second on only axis 4 repeats.
    robot->startJogTimer(1, true);
    robot->startJogTimer(4, false);
    ASSERT_TRUE(waitFor([&] { return link.framesWithWord(0x2901).size() >= 4; }, kReplyTimeoutMs));
    robot->stopJointJog(4);
    ASSERT_TRUE(link.waitForFrame(0x2902, kReplyTimeoutMs));
    const auto jogs = payloads(link, 0x2901);
    EXPECT_EQ(jogs.front(), QByteArray("{\"axis\":1,\"direction\":1}\n"));
    for (std::size_t i = 1; i < jogs.size(); ++i)
        EXPECT_EQ(jogs[i], QByteArray("{\"axis\":4,\"direction\":-1}\n"));
    EXPECT_FALSE(robot->get_jogTimer_state());

    // Outer-axis selection: keys One..Five become 8..12, Six and the O-slots
    // send nothing. Without it an O-slot sends its own code once.
    link.clearFrames();
    robot->setOuterAxisJog(1);
    robot->startJogTimer(2, false);
    robot->StopJogTimer();
    robot->startJogTimer(6, true);
    EXPECT_TRUE(robot->jogTimer->isActive());
    robot->StopJogTimer();
    robot->startJogO1AxisPositiveDirection();
    robot->setOuterAxisJog(0);
    robot->startJogO3AxisNegativeDirection();
    robot->stopJointJog(5);
    ASSERT_TRUE(link.waitForFrame(0x2902, kReplyTimeoutMs));
    EXPECT_EQ(payloads(link, 0x2901), (std::vector<QByteArray>{"{\"axis\":9,\"direction\":-1}\n",
                                                               "{\"axis\":10,\"direction\":-1}\n"}));
    EXPECT_EQ(payloads(link, 0x2902), std::vector<QByteArray>{"{\"axis\":5}\n"});

    // The servo leaves state 3 during a teach-mode jog: the timer goes on,
    // nothing more is sent.
    link.clearFrames();
    robot->startJogTimer(3, true);
    ASSERT_TRUE(link.waitForFrame(0x2901, kReplyTimeoutMs));
    robot->servoState.store(1);
    QSignalSpy ticks(robot->jogTimer, SIGNAL(timeout()));
    ASSERT_TRUE(waitFor([&] { return ticks.count() >= 2; }, kReplyTimeoutMs));
    EXPECT_TRUE(robot->jogTimer->isActive());
    robot->stopJointJog(3);
    ASSERT_TRUE(link.waitForFrame(0x2902, kReplyTimeoutMs));
    EXPECT_EQ(link.framesWithWord(0x2901).size(), 1u);
}
