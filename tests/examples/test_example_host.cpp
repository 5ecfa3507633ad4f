// The example host program (examples/example_host.c) run as a host runs it,
// against controllers that answer both of its questions, one of them or
// none: it exits with 0 and moves the robot only when both the servo on was
// confirmed and the position came; otherwise it exits with 1 and commands
// nothing (127.0.53.1, 127.0.53.2, 127.0.53.5, 127.0.53.6).
#include "controllersim.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <ostream>

namespace {

constexpr uint16_t kServoSet = 0x2001;
constexpr uint16_t kPositionQuery = 0x2F07;
constexpr uint16_t kMovj = 0x4501;
constexpr uint16_t kRunJob = 0x2501;
// A connection takes up to 5 s and each unanswered query 3 s: several times
// that for a loaded machine.
constexpr int kBoundMs = 120000;

struct ExampleRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Runs the example against `address` until it ends; then waits until the
// controller has read everything it sent (it saw the connection close).
ExampleRun runExample(ovksim::ControllerSimulator& sim, const char* address)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(OVK_EXAMPLE_HOST), {QString::fromLatin1(address)});
    ExampleRun run;
    run.finished = process.waitForStarted(kBoundMs) && process.waitForFinished(kBoundMs)
                   && process.exitStatus() == QProcess::NormalExit;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kBoundMs);
    }
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    run.finished = run.finished && sim.link().waitForDisconnection(kBoundMs);
    return run;
}

// A controller: which of the example's two questions it answers.
struct Controller {
    const char* name;
    const char* address;
    bool servoAnswered;
    bool positionAnswered;
};

const Controller kControllers[] = {
    {"AnswersNothing", "127.0.53.1", false, false},
    {"AnswersBoth", "127.0.53.2", true, true},
    {"ConfirmsTheServoButNeverAnswersThePosition", "127.0.53.5", true, false},
    {"AnswersThePositionButNotTheServo", "127.0.53.6", false, true},
};

void PrintTo(const Controller& c, std::ostream* out)
{
    *out << c.name;
}

class ExampleHost : public ::testing::TestWithParam<Controller> {};

} // namespace

TEST_P(ExampleHost, MovesAndRunsTheJobOnlyWhenBothQuestionsWereAnswered)
{
    const Controller& c = GetParam();
    ovksim::ControllerSimulator sim(c.address);
    // One that answers nothing does not even answer the heartbeat.
    sim.setHeartbeatAnswer(c.servoAnswered || c.positionAnswered);
    if (c.servoAnswered)
        sim.link().setReply(kServoSet, 0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n");
    if (c.positionAnswered)
        sim.link().setReply(kPositionQuery, 0x2F08,
                            "{\"coord\":0,\"pos\":[0.0,10.0,20.0,0.0,-30.0,0.0,0.0],"
                            "\"posDeg\":[0.0,10.0,20.0,0.0,-30.0,0.0,0.0],\"robot\":1}\n");
    ASSERT_TRUE(sim.start());
    const ExampleRun run = runExample(sim, c.address);
    ASSERT_TRUE(run.finished) << qPrintable(run.output);
    // It asked both questions in every case.
    EXPECT_FALSE(sim.link().framesWithWord(kServoSet).empty());
    EXPECT_FALSE(sim.link().framesWithWord(kPositionQuery).empty());

    const auto moves = sim.link().framesWithWord(kMovj);
    const auto runs = sim.link().framesWithWord(kRunJob);
    if (!(c.servoAnswered && c.positionAnswered)) {
        EXPECT_EQ(run.exitCode, 1) << qPrintable(run.output);
        EXPECT_TRUE(moves.empty()) << "it moved the robot:\n" << qPrintable(run.output);
        EXPECT_TRUE(runs.empty()) << "it ran a job:\n" << qPrintable(run.output);
        return;
    }
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains(
        QStringLiteral("current joint position (answered): 0.0000 10.0000 20.0000 0.0000 -30.0000 0.0000")))
        << qPrintable(run.output);
    // One move, from the reported position, and one run of its job.
    ASSERT_EQ(moves.size(), 1u);
    const QJsonArray pos = QJsonDocument::fromJson(moves[0].payload).object().value("pos").toArray();
    ASSERT_EQ(pos.size(), 6);
    EXPECT_EQ(pos[0].toDouble(), 10.0);
    EXPECT_EQ(pos[1].toDouble(), 10.0);
    EXPECT_EQ(pos[4].toDouble(), -30.0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(runs[0].payload).object().value("jobname").toString(), "DEMO");
}

INSTANTIATE_TEST_SUITE_P(Controllers, ExampleHost, ::testing::ValuesIn(kControllers),
                         [](const ::testing::TestParamInfo<Controller>& info) { return info.param.name; });
