// Job control through the exported C functions against the simulator: the
// request of each function with its robot number, the guards on the running
// and servo state, and continue_job's mode query and results. Loopback
// addresses 127.0.0.65 to 127.0.0.67.
#include "capitestutil.h"
#include "morerobot.h"
#include "robot.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

using capitest::addr;
using capitest::eventually;
using ovksim::ControllerSimulator;
using ovksim::SimFrame;

namespace {

constexpr int kTimeoutMs = 30000;

class CapiJobs : public ::testing::Test {
protected:
    void connect(const char* address)
    {
        sim = std::make_unique<ControllerSimulator>(address);
        ASSERT_TRUE(sim->start());
        ASSERT_TRUE(connect_robot(addr(address)));
        ASSERT_TRUE(sim->link().waitForConnection(kTimeoutMs));
        ASSERT_NE(gRobot, nullptr);
    }
    void TearDown() override
    {
        disconnect_robot();
        if (sim)
            sim->stop();
    }

    // A report from the controller, followed by a robot-count marker: once
    // the marker's queued slot has run, the report before it has been handled
    // too, and can no longer end a later blocking query. Each poll calls into
    // the library, which delivers the host thread's events.
    void report(uint16_t word, const QByteArray& payload, const std::function<bool()>& handled)
    {
        ASSERT_TRUE(sim->link().push(word, payload));
        const int sum = ++marker;
        ASSERT_TRUE(sim->link().push(0x2E06, "{\"sum\":" + QByteArray::number(sum) + "}\n"));
        ASSERT_TRUE(eventually([&] { connection_status(); return gRobot->get_robot_sum() == sum && handled(); },
                               kTimeoutMs));
    }
    void select(int mode, int robotNumber)
    {
        report(0x5003,
               "{\"mode\":" + QByteArray::number(mode) + ",\"robot\":" + QByteArray::number(robotNumber) + "}\n",
               [&] { return MoreRobot::getCurrentRobot() == robotNumber
                            && MoreRobot::g_CurRobot.load() == (mode == 0 ? robotNumber : 0); });
    }
    void servo(int status)
    {
        // In teach mode only the selected robot's report sets the servo state.
        report(0x2003,
               "{\"mode\":0,\"robot\":" + QByteArray::number(MoreRobot::g_CurRobot.load()) + ",\"status\":"
                   + QByteArray::number(status) + "}\n",
               [&] { return gRobot->get_servo_state() == status; });
    }
    void runState(int status)
    {
        report(0x3D03, "{\"robot\":1,\"status\":" + QByteArray::number(status) + "}\n",
               [&] { return gRobot->get_currentrobot_state() == status; });
    }
    // The job frames received since the last clear, once the marker request
    // (stop_job, 0x2503) sent after them has arrived.
    std::vector<SimFrame> framesUpToMarker()
    {
        stop_job();
        EXPECT_TRUE(sim->link().waitForFrame(0x2503, kTimeoutMs));
        std::vector<SimFrame> out;
        for (const SimFrame& f : sim->link().frames()) {
            if (f.word == 0x2503)
                break;
            if (f.word != 0x7266)
                out.push_back(f);
        }
        sim->link().clearFrames();
        return out;
    }

    std::unique_ptr<ControllerSimulator> sim;
    int marker = 1;
};

TEST_F(CapiJobs, RequestsCarryTheirRobotNumbers)
{
    connect("127.0.0.65");
    select(0, 2);
    servo(1);
    sim->link().clearFrames();

    open_job("a");
    delete_job("a");
    run_job("作业");
    step_job("a", 7);
    continue_run();
    pause_job();
    set_runs(5);
    open_job(nullptr);

    struct Expected {
        uint16_t word;
        QByteArray payload;
    };
    const std::vector<Expected> selectedTwo = {
        {0x3114, "{\"jobName\":\"a\",\"robot\":1,\"suffixname\":\".JBR\"}\n"},
        {0x3111, "{\"jobfilename\":\"a\",\"robot\":2,\"suffixname\":\".JBR\"}\n"},
        {0x2501, QByteArray("{\"continueRun\":0,\"jobname\":\"作业\",\"line\":1,\"robot\":2,\"startOver\":true}\n")},
        {0x2501, "{\"jobname\":\"a\",\"line\":7,\"robot\":2}\n"},
        {0x2501, "{\"callerName\":\"moveToPos\",\"continueRun\":true,\"index\":1,\"onFileRun\":true,"
                 "\"robot\":2,\"startOver\":false}\n"},
        {0x2401, "{\"robot\":2,\"type\":1}\n"},
        {0x5011, "{\"index\":5,\"robot\":2}\n"},
        {0x3114, "{\"jobName\":\"\",\"robot\":1,\"suffixname\":\".JBR\"}\n"},
    };
    std::vector<SimFrame> got = framesUpToMarker();
    ASSERT_EQ(got.size(), selectedTwo.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].word, selectedTwo[i].word);
        EXPECT_EQ(got[i].payload, selectedTwo[i].payload);
    }

    // All robots selected, robot 3 standing in: pause, stop and the run
    // setting name the selection itself (0); the others the stand-in; open
    // still robot 1.
    select(1, 3);
    sim->link().clearFrames();
    pause_job();
    stop_job();
    set_runs(-1);
    delete_job("b");
    open_job("b");
    step_job("b", 2);
    const std::vector<Expected> allRobots = {
        {0x2401, "{\"robot\":0,\"type\":1}\n"},
        {0x2503, "{\"robot\":0}\n"},
        {0x5011, "{\"index\":-1,\"robot\":0}\n"},
        {0x3111, "{\"jobfilename\":\"b\",\"robot\":3,\"suffixname\":\".JBR\"}\n"},
        {0x3114, "{\"jobName\":\"b\",\"robot\":1,\"suffixname\":\".JBR\"}\n"},
        {0x2501, "{\"jobname\":\"b\",\"line\":2,\"robot\":3}\n"},
    };
    ASSERT_TRUE(sim->link().waitUntil(
        [&] {
            std::size_t n = 0;
            for (const SimFrame& f : sim->link().frames())
                n += f.word != 0x7266;
            return n >= allRobots.size();
        },
        kTimeoutMs));
    got.clear();
    for (const SimFrame& f : sim->link().frames())
        if (f.word != 0x7266)
            got.push_back(f);
    ASSERT_EQ(got.size(), allRobots.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].word, allRobots[i].word);
        EXPECT_EQ(got[i].payload, allRobots[i].payload);
    }
}

TEST_F(CapiJobs, GuardsOnRunningStateAndServoState)
{
    connect("127.0.0.66");
    struct Case {
        int runState;
        int servoState;
        bool opens;
        bool runsAndSteps;
    };
    const std::vector<Case> cases = {
        {0, 1, true, true},
        {0, 3, true, true},
        {0, 0, true, false},  // open does not look at the servo
        {2, 1, false, false}, // a job runs
        {2, 0, false, false},
        {1, 1, true, true},
        {3, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "run state " << c.runState << ", servo " << c.servoState);
        runState(c.runState);
        servo(c.servoState);
        sim->link().clearFrames();
        open_job("j");
        run_job("j");
        step_job("j", 3);
        // Never guarded.
        delete_job("j");
        continue_run();
        std::vector<uint16_t> words;
        for (const SimFrame& f : framesUpToMarker())
            words.push_back(f.word);
        std::vector<uint16_t> expected;
        if (c.opens)
            expected.push_back(0x3114);
        if (c.runsAndSteps) {
            expected.push_back(0x2501);
            expected.push_back(0x2501);
        }
        expected.push_back(0x3111);
        expected.push_back(0x2501);
        EXPECT_EQ(words, expected);
    }
}

TEST_F(CapiJobs, ContinueJobAsksTheModeAndReportsRefusals)
{
    connect("127.0.0.67");
    std::atomic<int> reportedMode{0};
    sim->link().setReplyRule(0x2102, [&](const SimFrame&) {
        return std::vector<ovksim::SimReply>{
            {0x2103, "{\"mode\":" + QByteArray::number(reportedMode.load()) + "}\n", 0}};
    });
    struct Case {
        int mode;
        int servoState;
        int result;
    };
    const std::vector<Case> cases = {
        {0, 1, 1}, {1, 1, 1}, {0, 0, 1}, {2, 0, 2}, {2, 3, 2}, {2, 2, 2}, {2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", servo " << c.servoState);
        // The servo state is set while the stored mode is teach or run, and
        // the mode report of the previous case has been handled.
        servo(c.servoState);
        reportedMode.store(c.mode);
        sim->link().clearFrames();
        EXPECT_EQ(continue_job(), c.result);
        EXPECT_EQ(gRobot->get_teach_mode(), c.mode);
        const std::vector<SimFrame> got = framesUpToMarker();
        std::vector<SimFrame> modeQueries;
        std::vector<SimFrame> continues;
        for (const SimFrame& f : got) {
            if (f.word == 0x2102)
                modeQueries.push_back(f);
            if (f.word == 0x2501)
                continues.push_back(f);
        }
        ASSERT_EQ(modeQueries.size(), 1u);
        EXPECT_TRUE(modeQueries.front().payload.isEmpty());
        if (c.result == 0) {
            ASSERT_EQ(continues.size(), 1u);
            EXPECT_EQ(continues.front().payload,
                      QByteArray("{\"continueRun\":1,\"line\":1,\"robot\":1,\"startOver\":false}\n"));
        } else {
            EXPECT_TRUE(continues.empty());
        }
    }

    // No answer to the mode query: the wait is bounded, and a mode that was
    // not confirmed does not continue the job, even though the mode last
    // stored was run.
    sim->link().setNoReply(0x2102);
    ASSERT_EQ(gRobot->get_teach_mode(), 2);
    sim->link().clearFrames();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(continue_job(), 1);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(took, Robot::kSyncWaitTimeoutMs - 100);
    EXPECT_LT(took, Robot::kSyncWaitTimeoutMs + 5000);
    for (const SimFrame& f : framesUpToMarker())
        EXPECT_NE(f.word, 0x2501);
}

} // namespace
