// The example host program (examples/example_host.c) run as a host runs it,
// against a controller that answers what it asks and against one that
// accepts the connection and answers nothing: it exits with 0 only in the
// first case, and in the second it commands nothing (127.0.53.1, 127.0.53.2).
#include "controllersim.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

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

} // namespace

TEST(ExampleHost, ControllerThatAnswersNothingFailsItAndGetsNoCommand)
{
    ovksim::ControllerSimulator sim("127.0.53.1");
    sim.setHeartbeatAnswer(false);
    ASSERT_TRUE(sim.start());
    const ExampleRun run = runExample(sim, "127.0.53.1");
    ASSERT_TRUE(run.finished) << qPrintable(run.output);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.output);
    // It asked, and got no answer ...
    EXPECT_FALSE(sim.link().framesWithWord(kServoSet).empty());
    EXPECT_FALSE(sim.link().framesWithWord(kPositionQuery).empty());
    EXPECT_TRUE(run.output.contains(QStringLiteral("no answer"))) << qPrintable(run.output);
    // ... so it neither moved the robot nor ran a job.
    EXPECT_TRUE(sim.link().framesWithWord(kMovj).empty());
    EXPECT_TRUE(sim.link().framesWithWord(kRunJob).empty());
}

TEST(ExampleHost, AnsweredItMovesFromTheReportedPositionAndRunsTheJob)
{
    ovksim::ControllerSimulator sim("127.0.53.2");
    sim.link().setReply(kServoSet, 0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n");
    sim.link().setReply(kPositionQuery, 0x2F08,
                        "{\"coord\":0,\"pos\":[0.0,10.0,20.0,0.0,-30.0,0.0,0.0],"
                        "\"posDeg\":[0.0,10.0,20.0,0.0,-30.0,0.0,0.0],\"robot\":1}\n");
    ASSERT_TRUE(sim.start());
    const ExampleRun run = runExample(sim, "127.0.53.2");
    ASSERT_TRUE(run.finished) << qPrintable(run.output);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains(
        QStringLiteral("current joint position (answered): 0.0000 10.0000 20.0000 0.0000 -30.0000 0.0000")))
        << qPrintable(run.output);
    const auto moves = sim.link().framesWithWord(kMovj);
    ASSERT_EQ(moves.size(), 1u);
    const QJsonArray pos = QJsonDocument::fromJson(moves[0].payload).object().value("pos").toArray();
    ASSERT_EQ(pos.size(), 6);
    EXPECT_EQ(pos[0].toDouble(), 10.0);
    EXPECT_EQ(pos[1].toDouble(), 10.0);
    EXPECT_EQ(pos[4].toDouble(), -30.0);
    const auto runs = sim.link().framesWithWord(kRunJob);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(runs[0].payload).object().value("jobname").toString(), "DEMO");
}
