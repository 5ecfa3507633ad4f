// Job control, job status and the start-up queries of the facade, against the
// controller simulator (loopback addresses 127.0.0.60 to 127.0.0.63) and, for
// the report slots' handling of odd payloads, called as the link would call
// them.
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
#include <string>
#include <vector>

using robottest::waitFor;

namespace {

// Keeps the bytes of a C string up to its first zero byte, so expected payloads compare byte for
// byte with what the simulator recorded.
QByteArray utf8(const char* text)
{
    return QByteArray(text);
}

// Truncates toward zero to whole milliseconds, so 350.9 ms gives 350. The result is negative when
// b comes before a.
long long msBetween(ovksim::Clock::time_point a, ovksim::Clock::time_point b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

} // namespace

class RobotJobs : public robottest::SimRobotTest
{
protected:
    // Resets the facade globals before each test so that state left in them by another test does
    // not leak into this test's expectations.
    void SetUp() override { robottest::resetFacadeGlobals(); }
    // A fatal failure in connectTo ends start early. Clearing the frames drops whatever the
    // connection itself exchanged, so requests() sees only what the test body causes.
    void start(const char* address)
    {
        connectTo(address);
        if (HasFatalFailure())
            return;
        sim->link().clearFrames();
    }
    // Frames the simulator received apart from the heartbeat.
    std::vector<ovksim::SimFrame> requests() const
    {
        std::vector<ovksim::SimFrame> out;
        for (const ovksim::SimFrame& f : sim->link().frames())
            if (f.word != 0x7266)
                out.push_back(f);
        return out;
    }
    // Polls through the simulator until at least count non-heartbeat frames have arrived. It
    // returns false once kReplyTimeoutMs passes. Callers then check the exact size, so extra
    // frames still fail.
    bool waitForRequests(std::size_t count)
    {
        return sim->link().waitUntil([&] { return requests().size() >= count; }, kReplyTimeoutMs);
    }
};

TEST_F(RobotJobs, RequestsCarryTheirOwnMembersAndRobot)
{
    start("127.0.0.60");
    // Robot 2 selected: every request names it except open_job, which always
    // names robot 1.
    MoreRobot::setCurRobot(0, 2);
    // A non-ASCII job name checks that the name is sent as UTF-8 inside the JSON text.
    const QString chinese = QStringLiteral("焊接作业");

    robot->delete_job(QStringLiteral("a"));
    robot->open_job(QStringLiteral("a"));
    robot->step_job(QStringLiteral("a"), 7);
    robot->run_job(QStringLiteral("a"));
    robot->continue_job();
    robot->continue_run();
    robot->run_job(chinese);
    robot->open_job(QStringLiteral("q\"\\x"));

    struct Expected {
        quint16 word;
        QByteArray payload;
    };
    // One entry per call above, in call order. continue_job sends no jobname, and continue_run
    // sends caller fields with boolean continueRun. Word 0x2501 is shared by step, run and both
    // continues.
    const std::vector<Expected> expected = {
        {0x3111, utf8("{\"jobfilename\":\"a\",\"robot\":2,\"suffixname\":\".JBR\"}\n")},
        {0x3114, utf8("{\"jobName\":\"a\",\"robot\":1,\"suffixname\":\".JBR\"}\n")},
        {0x2501, utf8("{\"jobname\":\"a\",\"line\":7,\"robot\":2}\n")},
        {0x2501, utf8("{\"continueRun\":0,\"jobname\":\"a\",\"line\":1,\"robot\":2,\"startOver\":true}\n")},
        {0x2501, utf8("{\"continueRun\":1,\"line\":1,\"robot\":2,\"startOver\":false}\n")},
        {0x2501, utf8("{\"callerName\":\"moveToPos\",\"continueRun\":true,\"index\":1,\"onFileRun\":true,"
                      "\"robot\":2,\"startOver\":false}\n")},
        {0x2501, (QStringLiteral("{\"continueRun\":0,\"jobname\":\"") + chinese
                  + QStringLiteral("\",\"line\":1,\"robot\":2,\"startOver\":true}\n"))
                     .toUtf8()},
        // A quote or backslash in a name stays inside the JSON text.
        {0x3114, utf8("{\"jobName\":\"q\\\"\\\\x\",\"robot\":1,\"suffixname\":\".JBR\"}\n")},
    };
    // Waiting for all of them first, then asserting the exact count, catches both missing and
    // surplus requests.
    ASSERT_TRUE(waitForRequests(expected.size()));
    const std::vector<ovksim::SimFrame> got = requests();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].word, expected[i].word);
        EXPECT_EQ(got[i].payload, expected[i].payload);
    }

    // While all robots are selected, the stand-in robot is named.
    MoreRobot::setCurRobot(1, 3);
    sim->link().clearFrames();
    // A negative line number is passed through unchanged into the payload.
    robot->step_job(QStringLiteral("b"), -4);
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(requests().front().payload, utf8("{\"jobname\":\"b\",\"line\":-4,\"robot\":3}\n"));

    // The requests change no stored state.
    EXPECT_EQ(robot->get_currentrobot_state(), 0);
    EXPECT_EQ(robot->uploadAnswer, QStringLiteral("no"));
}

TEST_F(RobotJobs, JobStatusReportsReachRunningStateAndSignals)
{
    start("127.0.0.61");
    QSignalSpy jobStatus(robot, SIGNAL(robot_job_status(int, int, int)));
    QSignalSpy pStatus(robot, SIGNAL(robotp_jstatus(int, int)));

    struct Case {
        quint16 word;
        const char* payload;
        int runState;              // stored running state afterwards
        std::vector<int> job;      // robot_job_status arguments, empty: none
        std::vector<int> p;        // robotp_jstatus arguments, empty: none
    };
    // Traced: 0x4919 with continueRun 0 stores status 2 and emits robot_job_status(1,2,0). 0x9103
    // with continueRun 1 emits robotp_jstatus(2,1) instead. continueRun 2 emits neither but still
    // stores the status. Without robot, status 3 is still stored. A report without status, or one
    // that is not JSON, sets the state to 0 even after a stored 2.
    const std::vector<Case> cases = {
        {0x4919, "{\"robot\":1,\"continueRun\":0,\"status\":2}\n", 2, {1, 2, 0}, {}},
        {0x9103, "{\"robot\":2,\"continueRun\":1,\"status\":1}\n", 1, {}, {2, 1}},
        {0x4919, "{\"robot\":1,\"continueRun\":2,\"status\":2}\n", 2, {}, {}},
        {0x9103, "{\"continueRun\":0,\"status\":3}\n", 3, {}, {}},
        {0x4919, "{\"robot\":1,\"status\":2}\n", 2, {}, {}},
        {0x4919, "{\"robot\":1,\"continueRun\":0}\n", 0, {}, {}},
        {0x9103, "{\"robot\":\"x\",\"continueRun\":0,\"status\":2}\n", 2, {}, {}},
        {0x4919, "not json", 0, {}, {}},
    };
    // Raised before every push, so the first marker is 2 and each marker differs from the count
    // already stored. This keeps the wait from succeeding on a stale value.
    int marker = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        jobStatus.clear();
        pStatus.clear();
        ASSERT_TRUE(sim->link().push(c.word, utf8(c.payload)));
        // The run state is stored on the link thread before the job-status
        // slot is even queued; a robot-count marker queued behind that slot
        // proves it has run.
        ++marker;
        ASSERT_TRUE(sim->link().push(0x2E06, "{\"sum\":" + QByteArray::number(marker) + "}\n"));
        ASSERT_TRUE(waitFor([&] { return robot->get_robot_sum() == marker; }, kReplyTimeoutMs));
        EXPECT_EQ(robot->get_currentrobot_state(), c.runState);
        if (c.job.empty()) {
            EXPECT_EQ(jobStatus.count(), 0);
        } else {
            // Asserting the count first keeps front() from being read on an empty spy.
            ASSERT_EQ(jobStatus.count(), 1);
            const QList<QVariant> args = jobStatus.front();
            EXPECT_EQ((std::vector<int>{args[0].toInt(), args[1].toInt(), args[2].toInt()}), c.job);
        }
        if (c.p.empty()) {
            EXPECT_EQ(pStatus.count(), 0);
        } else {
            ASSERT_EQ(pStatus.count(), 1);
            const QList<QVariant> args = pStatus.front();
            EXPECT_EQ((std::vector<int>{args[0].toInt(), args[1].toInt()}), c.p);
        }
    }
}

TEST_F(RobotJobs, StepEndCycleUploadAndSelfStartReports)
{
    start("127.0.0.62");
    QSignalSpy stepEnd(robot, SIGNAL(robot_step_end(int, QString, int)));
    QSignalSpy cycles(robot, SIGNAL(robot_cycletimes_update(int, int)));
    QSignalSpy cycleIndex(robot, SIGNAL(RobotCycleIndex(int, int, int)));
    QSignalSpy btnState(robot, SIGNAL(sPBtnState(int, int, int)));
    // The spies are separate objects, so this vector records the relative order in which the three
    // signals fire.
    std::vector<QString> order;
    QObject::connect(robot, &Robot::robot_cycletimes_update, [&] { order.push_back("cycles"); });
    QObject::connect(robot, &Robot::RobotCycleIndex, [&] { order.push_back("index"); });
    QObject::connect(robot, &Robot::sPBtnState, [&] { order.push_back("button"); });

    // Every report is followed by a robot-count marker: once the marker is
    // handled, the report before it was too.
    int marker = 1;
    // A failed ASSERT inside this lambda returns only from the lambda, so the test body goes on to
    // its next checks.
    auto pushAndSettle = [&](quint16 word, const QByteArray& payload) {
        ASSERT_TRUE(sim->link().push(word, payload));
        ++marker;
        ASSERT_TRUE(sim->link().push(0x2E06, "{\"sum\":" + QByteArray::number(marker) + "}\n"));
        ASSERT_TRUE(waitFor([&] { return robot->get_robot_sum() == marker; }, kReplyTimeoutMs));
    };

    // Step end: dropped until the host has finished its start-up.
    pushAndSettle(0x3501, "{\"robot\":1,\"jobname\":\"a\",\"num\":12}\n");
    EXPECT_EQ(stepEnd.count(), 0);
    robot->setTeachboxFinishInit(true);
    // Robot 4 and a non-ASCII job name both pass through to the signal unchanged.
    pushAndSettle(0x3501, QStringLiteral("{\"robot\":4,\"jobname\":\"作业\",\"num\":12}\n").toUtf8());
    ASSERT_EQ(stepEnd.count(), 1);
    EXPECT_EQ(stepEnd.front()[0].toInt(), 4);
    EXPECT_EQ(stepEnd.front()[1].toString(), QStringLiteral("作业"));
    EXPECT_EQ(stepEnd.front()[2].toInt(), 12);
    // Dropped in turn: an empty job name, a missing job name, a missing num, a missing robot, and
    // a JSON array instead of an object.
    for (const char* dropped : {"{\"robot\":1,\"jobname\":\"\",\"num\":12}\n", "{\"robot\":1,\"num\":12}\n",
                                "{\"robot\":1,\"jobname\":\"a\"}\n", "{\"jobname\":\"a\",\"num\":1}\n", "[1,2]\n"}) {
        SCOPED_TRACE(dropped);
        pushAndSettle(0x3501, utf8(dropped));
        EXPECT_EQ(stepEnd.count(), 1);
    }

    // Cycle counters: the index adds two more signals, in this order.
    pushAndSettle(0x5013, "{\"robot\":1,\"count\":3}\n");
    ASSERT_EQ(cycles.count(), 1);
    EXPECT_EQ(cycles.front()[0].toInt(), 1);
    EXPECT_EQ(cycles.front()[1].toInt(), 3);
    EXPECT_EQ(cycleIndex.count(), 0);
    EXPECT_EQ(btnState.count(), 0);
    order.clear();
    pushAndSettle(0x5013, "{\"robot\":2,\"count\":3,\"index\":10}\n");
    EXPECT_EQ(order, (std::vector<QString>{"cycles", "index", "button"}));
    ASSERT_EQ(cycleIndex.count(), 1);
    EXPECT_EQ(cycleIndex.front()[0].toInt(), 2);
    EXPECT_EQ(cycleIndex.front()[1].toInt(), 3);
    EXPECT_EQ(cycleIndex.front()[2].toInt(), 10);
    ASSERT_EQ(btnState.count(), 1);
    EXPECT_EQ(btnState.front()[2].toInt(), 10);
    // A report with index but no count still emits the cycle-count signal, raising the count to 2.
    pushAndSettle(0x5013, "{\"robot\":1,\"index\":10}\n");
    EXPECT_EQ(cycles.count(), 2);

    // Upload answer: kept until the next answer.
    EXPECT_EQ(robot->uploadAnswer, QStringLiteral("no"));
    pushAndSettle(0x5502, "{\"answer\":\"yes\"}\n");
    EXPECT_EQ(robot->uploadAnswer, QStringLiteral("yes"));
    // A missing answer and a non-string answer both leave the stored "yes" in place.
    pushAndSettle(0x5502, "{\"other\":1}\n");
    pushAndSettle(0x5502, "{\"answer\":5}\n");
    EXPECT_EQ(robot->uploadAnswer, QStringLiteral("yes"));
    robot->setUploadAnswer(QStringLiteral("no"));
    EXPECT_EQ(robot->uploadAnswer, QStringLiteral("no"));

    // Self-start settings: no observable effect.
    const int stepEnds = stepEnd.count();
    // The checks below only confirm that the step-end signal, the upload answer and the running
    // state are untouched.
    pushAndSettle(0x5083, "{\"robot\":1,\"enable\":1,\"count\":2,\"speed\":30,\"jobname\":\"a\"}\n");
    EXPECT_EQ(stepEnd.count(), stepEnds);
    EXPECT_EQ(robot->uploadAnswer, QStringLiteral("no"));
    EXPECT_EQ(robot->get_currentrobot_state(), 0);
}

TEST(RobotJobSlots, OddPayloadsAreDroppedWithoutFault)
{
    Robot::_pInstance = nullptr;
    // No link is involved: each slot below is called directly on the test thread, as the link
    // would call it.
    Robot robot(QString{});
    // With start-up marked finished, any step-end report dropped below is dropped for its payload
    // alone.
    robot.setTeachboxFinishInit(true);
    QSignalSpy jobStatus(&robot, SIGNAL(robot_job_status(int, int, int)));
    QSignalSpy pStatus(&robot, SIGNAL(robotp_jstatus(int, int)));
    QSignalSpy stepEnd(&robot, SIGNAL(robot_step_end(int, QString, int)));
    QSignalSpy cycles(&robot, SIGNAL(robot_cycletimes_update(int, int)));
    // Covers an empty payload, JSON null, an array, a string, fields of the wrong types, a number
    // beyond int range, an unterminated object, and an object followed by a zero byte and a second
    // object.
    const std::vector<QByteArray> odd = {
        QByteArray(),
        "null",
        "[1,2,3]",
        "\"text\"",
        "{\"robot\":{},\"continueRun\":[],\"status\":\"2\",\"jobname\":7,\"num\":\"x\",\"count\":{}}",
        "{\"robot\":1e40,\"continueRun\":0,\"status\":2,\"count\":1}",
        "{\"answer\":[\"yes\"],\"robot\":null",
        QByteArray("{\"answer\":\"ok\"}").append('\0').append("{\"answer\":\"no\"}"),
    };
    // Every payload goes through every slot, so each slot meets each odd form.
    for (const QByteArray& p : odd) {
        robot.robot_net_slot_JobStatusProcess(p);
        robot.robot_net_slot_stepEndProcess(p);
        robot.robot_net_slot_RobotCycleIndex(p);
        robot.robot_net_slot_UploadAnswer(p);
        robot.robot_net_slot_recvProSelfStart(p);
    }
    EXPECT_EQ(jobStatus.count(), 0);
    EXPECT_EQ(pStatus.count(), 0);
    EXPECT_EQ(stepEnd.count(), 0);
    EXPECT_EQ(cycles.count(), 0);
    // Only the text before the zero byte counts.
    EXPECT_EQ(robot.uploadAnswer, QStringLiteral("ok"));
}

TEST_F(RobotJobs, StartupQueriesInOrderWithTwoPauses)
{
    start("127.0.0.63");
    // Robot 1 is selected first, so the robot 3 in the later payloads can only come from the
    // simulated reply.
    MoreRobot::setCurRobot(0, 1);
    // The selection query is answered: the report, handled during the second
    // pause, selects the robot that the later queries name.
    sim->link().setReply(0x5002, 0x5003, "{\"mode\":0,\"robot\":3}\n");

    // At least 1000 ms must pass across the two pauses. The 10 s ceiling only catches a call that
    // hangs.
    QElapsedTimer clock;
    clock.start();
    robot->robot_teachBoxStateInit();
    const qint64 took = clock.elapsed();
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 10000);

    const QByteArray robot3("{\"robot\":3}\n");
    struct Expected {
        quint16 word;
        QByteArray payload;
    };
    // The 0x5002 query is the one the reply answers. Every query sent after it that names a robot
    // names 3, which shows that the selection report was handled before those queries were built.
    const std::vector<Expected> expected = {
        {0x2102, {}}, {0x2E05, {}}, {0x5002, {}}, {0x2602, robot3}, {0x3C0B, robot3}, {0x2E02, {}},
        {0x2002, robot3}, {0x2202, robot3}, {0x2405, {}}, {0x3D02, robot3}, {0x5082, robot3},
    };
    ASSERT_TRUE(waitForRequests(expected.size()));
    const std::vector<ovksim::SimFrame> got = requests();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].word, expected[i].word);
        EXPECT_EQ(got[i].payload, expected[i].payload);
    }
    // The two pauses lie after the mode query and after the selection query.
    // (Arrival times at the simulator; the lower bound leaves room for a
    // late first frame on a loaded machine.)
    EXPECT_GE(msBetween(got[0].time, got[1].time), 300);
    EXPECT_GE(msBetween(got[2].time, got[3].time), 300);
    // The selection from the reply outlives the start-up call.
    EXPECT_EQ(MoreRobot::getCurrentRobot(), 3);
}

TEST(RobotStartup, WithoutConnectionNothingIsSentAndBothPausesAreTaken)
{
    // g_CurRobot is set directly because this plain TEST has no fixture to reset the globals. No
    // simulator is started for this address.
    Robot::_pInstance = nullptr;
    MoreRobot::g_CurRobot = 1;
    Robot robot(QStringLiteral("127.0.0.64"));
    QElapsedTimer clock;
    clock.start();
    // Even without a connection, the call must still take both pauses, hence the same 1000 ms
    // lower bound.
    robot.robot_teachBoxStateInit();
    const qint64 took = clock.elapsed();
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 10000);
}
