// The facade against the controller simulator: connecting through the
// singleton, status reports, the rendezvous across the link thread, messages
// and the manual stop. Each test has a loopback address of its own.
#include "controllersim.h"
#include "morerobot.h"
#include "robot.h"
#include "robot_sim_test.h"
#include "tcpconnectmodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using robottest::waitFor;

namespace {

std::vector<QByteArray> g_messages;
std::vector<QThread*> g_messageThreads;
void recordMessage(const char* text)
{
    g_messages.emplace_back(text);
    g_messageThreads.push_back(QThread::currentThread());
}

// Spins without processing events: the link thread works on its own.
bool spinUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

class RobotLink : public robottest::SimRobotTest
{
protected:
    void start(const char* address)
    {
        robottest::resetFacadeGlobals();
        g_messages.clear();
        g_messageThreads.clear();
        connectTo(address);
    }
    void TearDown() override
    {
        setErrorHandle(nullptr);
        SimRobotTest::TearDown();
    }
};

TEST_F(RobotLink, ConnectStatusReportsAndManualStop)
{
    start("127.0.0.46");
    EXPECT_EQ(Robot::getInstance(), robot);

    // Identity: 0x5052 with an empty payload, answer stored.
    sim->link().setReply(0x5052, 0x5053, QStringLiteral("{\"controllerID\":\"控制器A1\"}\n").toUtf8());
    robot->getID();
    ASSERT_TRUE(sim->link().waitForFrame(0x5052, kReplyTimeoutMs));
    EXPECT_TRUE(sim->link().framesWithWord(0x5052).front().payload.isEmpty());
    ASSERT_TRUE(waitFor([&] { return !robot->getControllerID().isEmpty(); }, kReplyTimeoutMs));
    EXPECT_EQ(robot->getControllerID(), QStringLiteral("控制器A1"));

    // Robot selection, modes 0 and 1.
    QSignalSpy selections(robot, SIGNAL(robot_change_CurRobot(int, int)));
    ASSERT_TRUE(sim->link().push(0x5003, "{\"mode\":0,\"robot\":2}\n"));
    ASSERT_TRUE(waitFor([&] { return selections.count() == 1; }, kReplyTimeoutMs));
    EXPECT_EQ(MoreRobot::getCurrentRobot(), 2);
    ASSERT_TRUE(sim->link().push(0x5003, "{\"mode\":1,\"robot\":3}\n"));
    ASSERT_TRUE(waitFor([&] { return selections.count() == 2; }, kReplyTimeoutMs));
    EXPECT_EQ(MoreRobot::g_CurRobot.load(), 0);
    EXPECT_EQ(MoreRobot::getCurrentRobot(), 3);

    // Robot count.
    ASSERT_TRUE(sim->link().push(0x2E06, "{\"sum\":4}\n"));
    ASSERT_TRUE(waitFor([&] { return robot->get_robot_sum() == 4; }, kReplyTimeoutMs));

    // The run-state query carries the selection's stand-in robot.
    robot->getRobotState();
    ASSERT_TRUE(sim->link().waitForFrame(0x3D02, kReplyTimeoutMs));
    EXPECT_EQ(sim->link().framesWithWord(0x3D02).front().payload, QByteArray("{\"robot\":3}\n"));

    // Manual stop: the facade is forgotten and reports no connection.
    QSignalSpy notices(robot, SIGNAL(robot_connect_succeed(int)));
    robot->robot_DisconnectToC();
    EXPECT_TRUE(robot->get_handDisConnect());
    ASSERT_TRUE(waitFor([&] { return !robot->isConnected.load(); }, kReplyTimeoutMs));
    EXPECT_GE(notices.count(), 1);
    EXPECT_EQ(notices.last().at(0).toInt(), 0);
    EXPECT_TRUE(sim->link().waitForDisconnection(kReplyTimeoutMs));
    EXPECT_EQ(Robot::currentInstance(), nullptr);
    EXPECT_FALSE(robot->sendCommandData(0x5052, QByteArray()));
    Robot* fresh = Robot::getInstance();
    EXPECT_NE(fresh, robot);
    delete fresh;
}

TEST_F(RobotLink, RendezvousAcrossTheLinkThread)
{
    start("127.0.0.47");
    // A host program connects the continuous-motion state report to the
    // facade's waking slot, directly, as the reply slots of blocking queries are.
    ASSERT_TRUE(QObject::connect(robot->link.data(), SIGNAL(receivedSocketState(QByteArray)), robot,
                                 SLOT(robot_net_slot_SocketState(QByteArray)), Qt::DirectConnection));
    sim->link().setNoReply(0x2A02);

    // 1. A reply that arrives before the wait starts still ends it.
    robot->robot_func_sync_init();
    ASSERT_TRUE(sim->link().push(0x50B3, "{\"open\":true}\n"));
    // The slot stores before it wakes: once the value is there, the link
    // thread is at (or past) the wake-up while this thread still holds the mutex.
    const bool stored = spinUntil([&] { return robot->socketOpen.load(); }, kReplyTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(robot->robot_func_sync_wait()) << "woken, not ended by the bound";
    ASSERT_TRUE(stored);
    EXPECT_LT(clock.elapsed(), Robot::kSyncWaitTimeoutMs);

    // 2. An unrelated waking report ends a pending query; the value asked for
    //    is the one stored before.
    robot->robot_func_sync_init();
    ASSERT_TRUE(robot->sendCommandData(0x2A02, "{\"robot\":1}\n"));
    ASSERT_TRUE(sim->link().waitForFrame(0x2A02, kReplyTimeoutMs));
    ASSERT_TRUE(sim->link().push(0x50B3, "NONE"));
    clock.restart();
    EXPECT_TRUE(robot->robot_func_sync_wait()) << "woken, not ended by the bound";
    EXPECT_LT(clock.elapsed(), Robot::kSyncWaitTimeoutMs);
    EXPECT_TRUE(robot->socketOpen.load());

    // 3. No reply at all: the wait ends after its bound and the link lives on.
    clock.restart();
    EXPECT_FALSE(robot->robot_func_sync_request(0x2A02, "{\"robot\":1}\n"));
    EXPECT_GE(clock.elapsed(), Robot::kSyncWaitTimeoutMs - 50);
    EXPECT_LT(clock.elapsed(), Robot::kSyncWaitTimeoutMs + 5000);
    ASSERT_TRUE(sim->link().waitForFrame(0x2A02, kReplyTimeoutMs, 2));
    EXPECT_TRUE(robot->syncMutex.tryLock());
    robot->syncMutex.unlock();
    EXPECT_TRUE(robot->isConnected.load());
}

TEST_F(RobotLink, MessagesArriveOnTheHostThread)
{
    start("127.0.0.48");
    setErrorHandle(&recordMessage);
    const QString text = QStringLiteral("机器人1伺服报警");

    // Dropped reports first: empty (the link drops it), not JSON, no "data".
    ASSERT_TRUE(sim->link().push(0x2B05, QByteArray()));
    ASSERT_TRUE(sim->link().push(0x2B04, "NONE"));
    ASSERT_TRUE(sim->link().push(0x2B03, "{\"type\":24592}\n"));
    QSignalSpy servoErrors(robot, SIGNAL(robot_servo_err_info(QString)));
    ASSERT_TRUE(sim->link().push(0x2B03,
                                 QStringLiteral("{\"data\":\"%1\",\"type\":24592}\n").arg(text).toUtf8()));
    ASSERT_TRUE(waitFor([&] { return !g_messages.empty(); }, kReplyTimeoutMs));
    ASSERT_TRUE(waitFor([&] { return servoErrors.count() == 1; }, kReplyTimeoutMs));

    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], QStringLiteral("错误： ").toUtf8() + text.toUtf8());
    EXPECT_EQ(g_messageThreads[0], QCoreApplication::instance()->thread());
    EXPECT_EQ(robot->get_log(), text.toUtf8().toStdString());
    EXPECT_EQ(servoErrors.at(0).at(0).toString(), text);
}

// A servo error about robot 1 comes while robot 1 is selected, then "robot 2
// selected"; the host thread has delivered neither as the link reads the
// selection. Requests name robot 2 at once: the link took the selection as
// it read it. Once the host thread delivers the two reports, the error is
// signalled as one of the selected robot (it came under robot 1's
// selection), and the selection is announced; an error about robot 1 after
// it is not signalled. Before, the selection changed only as the host thread
// delivered its report: requests made meanwhile named robot 1.
TEST_F(RobotLink, ASelectionTakesEffectAsTheLinkReadsItAndReportsBeforeItKeepTheirs)
{
    start("127.0.194.5");
    setErrorHandle(&recordMessage);
    QSignalSpy servoErrors(robot, SIGNAL(robot_servo_err_info(QString)));
    QSignalSpy selections(robot, SIGNAL(robot_change_CurRobot(int, int)));
    // Counted on the link thread; the slot captures nothing the link thread
    // would read unordered.
    static std::atomic<int> read{0};
    const QMetaObject::Connection reading = QObject::connect(
        robot->getSharePoint().data(), &TcpConnectModule::receivedChangeRobot, [](const QByteArray&) { ++read; });
    const QByteArray error =
        QStringLiteral("{\"data\":\"机器人1伺服报警\",\"type\":24592}\n").toUtf8();
    ASSERT_TRUE(sim->link().push(0x2B03, error));
    ASSERT_TRUE(sim->link().push(0x5003, "{\"mode\":0,\"robot\":2}\n"));
    ASSERT_TRUE(spinUntil([] { return read.load() == 1; }, kReplyTimeoutMs));
    EXPECT_EQ(MoreRobot::getCurrentRobot(), 2);
    sim->link().clearFrames();
    robot->getRobotState();
    ASSERT_TRUE(sim->link().waitForFrame(0x3D02, kReplyTimeoutMs));
    EXPECT_EQ(QJsonDocument::fromJson(sim->link().framesWithWord(0x3D02).front().payload).object().value("robot").toInt(),
              2);
    EXPECT_EQ(selections.count(), 0) << "the host thread was told before it delivered";

    ASSERT_TRUE(waitFor([&] { return selections.count() == 1; }, kReplyTimeoutMs));
    EXPECT_EQ(servoErrors.count(), 1) << "the error that came under robot 1's selection was judged by a later one";
    ASSERT_TRUE(sim->link().push(0x2B03, error));
    ASSERT_TRUE(waitFor([&] { return g_messages.size() == 2; }, kReplyTimeoutMs));
    EXPECT_EQ(servoErrors.count(), 1);
    QObject::disconnect(reading);
}

// What a selection report changes as the link reads it, before the host
// thread is told: the outer-axis jog flag goes off, and "all robots
// selected" counts as no single robot selected (0, never the stand-in
// robot it names). A servo error about the stand-in robot read while all
// robots were selected, with "robot 3 selected" read after it, is no error
// of the selected robot: it is not signalled, whether the host thread was
// told of "all robots" before the error was read or only after.
TEST_F(RobotLink, ASelectionReadEndsOuterAxisJoggingAndAllRobotsCountAsNoneSelected)
{
    start("127.0.194.6");
    setErrorHandle(&recordMessage);
    QSignalSpy servoErrors(robot, SIGNAL(robot_servo_err_info(QString)));
    QSignalSpy selections(robot, SIGNAL(robot_change_CurRobot(int, int)));
    static std::atomic<int> read{0};
    read = 0;
    const QMetaObject::Connection reading = QObject::connect(
        robot->getSharePoint().data(), &TcpConnectModule::receivedChangeRobot, [](const QByteArray&) { ++read; });
    const QByteArray error = QStringLiteral("{\"data\":\"机器人3伺服报警\",\"type\":24592}\n").toUtf8();
    const QByteArray allRobots = "{\"mode\":1,\"robot\":3}\n";
    const QByteArray robot3 = "{\"mode\":0,\"robot\":3}\n";
    const struct {
        const char* what;
        bool allToldFirst;  // the host thread was told of "all robots" before the error was read
    } rows[] = {
        {"all robots, the error and robot 3 read before the host thread is told", false},
        {"all robots told, then the error and robot 3 read", true},
    };
    // Selection reports pushed so far: the link has read them all once it
    // has counted as many (the counting slot runs after the link's own, and
    // may run after the host thread was told).
    int pushed = 0;
    const auto pushSelection = [&](const QByteArray& payload) {
        ++pushed;
        return sim->link().push(0x5003, payload);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t messagesBefore = g_messages.size();
        const int errorsBefore = servoErrors.count();
        const int selectionsBefore = selections.count();
        robot->setOuterAxisJog(1);
        if (row.allToldFirst) {
            ASSERT_TRUE(pushSelection(allRobots));
            ASSERT_TRUE(waitFor([&] { return selections.count() == selectionsBefore + 1; }, kReplyTimeoutMs));
            EXPECT_EQ(robot->getOuterAxisJog(), 0);
            robot->setOuterAxisJog(1);
            ASSERT_TRUE(sim->link().push(0x2B03, error));
            ASSERT_TRUE(pushSelection(robot3));
            ASSERT_TRUE(spinUntil([&] { return read.load() == pushed; }, kReplyTimeoutMs));
        } else {
            ASSERT_TRUE(pushSelection(allRobots));
            ASSERT_TRUE(sim->link().push(0x2B03, error));
            ASSERT_TRUE(pushSelection(robot3));
            ASSERT_TRUE(spinUntil([&] { return read.load() == pushed; }, kReplyTimeoutMs));
        }
        // Read by the link, not yet told to the host thread.
        EXPECT_EQ(robot->getOuterAxisJog(), 0) << "the outer-axis jog flag stayed on after the link read a selection";
        EXPECT_EQ(MoreRobot::getCurrentRobot(), 3);
        const int told = selectionsBefore + 2;
        ASSERT_TRUE(waitFor([&] { return selections.count() == told && g_messages.size() == messagesBefore + 1; },
                            kReplyTimeoutMs));
        EXPECT_EQ(servoErrors.count(), errorsBefore)
            << "an error read while all robots were selected was signalled as one of the selected robot";
        // Robot 3 is selected now: its error is signalled.
        ASSERT_TRUE(sim->link().push(0x2B03, error));
        ASSERT_TRUE(waitFor([&] { return g_messages.size() == messagesBefore + 2; }, kReplyTimeoutMs));
        EXPECT_EQ(servoErrors.count(), errorsBefore + 1);
        // Back to robot 1 for the next row.
        ASSERT_TRUE(pushSelection("{\"mode\":0,\"robot\":1}\n"));
        ASSERT_TRUE(waitFor([&] { return selections.count() == told + 1 && read.load() == pushed; }, kReplyTimeoutMs));
    }
    QObject::disconnect(reading);
}

TEST_F(RobotLink, ManualRestartFollowsTheChangedAddress)
{
    start("127.0.0.49");
    ovksim::ControllerSimulator other("127.0.0.50");
    ASSERT_TRUE(other.start());

    robot->robot_DisconnectToC();
    ASSERT_TRUE(sim->link().waitForDisconnection(kReplyTimeoutMs));
    robot->robot_setwd_slot_changeIP(QStringLiteral("127.0.0.50"));
    EXPECT_EQ(robot->ip, QStringLiteral("127.0.0.49"));
    EXPECT_TRUE(robot->get_handDisConnect());

    robot->robot_startConnectToC();
    EXPECT_FALSE(robot->get_handDisConnect());
    EXPECT_TRUE(other.link().waitForConnection(kReplyTimeoutMs));
    ASSERT_TRUE(waitFor([&] { return robot->isConnected.load(); }, kConnectTimeoutMs));
    EXPECT_EQ(sim->link().acceptedCount(), 1);
    robot->robot_DisconnectToC();
    other.stop();
}

TEST_F(RobotLink, FileChannelTimeReachesTheWatchdog)
{
    start("127.0.0.51");
    sim->setHeartbeatAnswer(false);
    QSignalSpy notices(robot, SIGNAL(robot_connect_succeed(int)));
    // A frame from the controller refreshes the link's time, and nothing
    // after it does: silence alone drops the link no earlier than 7 s after
    // it. Once the facade has seen it, an old time from the file channel
    // must make the watchdog drop the connection at its next check (every
    // 2 s), before those 7 s have passed.
    const QDateTime pushed = QDateTime::currentDateTime();
    QElapsedTimer sincePush;
    sincePush.start();
    ASSERT_TRUE(sim->link().push(0x2E06, "{\"sum\":2}\n"));
    ASSERT_TRUE(waitFor([&] { return robot->get_robot_sum() == 2; }, kReplyTimeoutMs));
    const QDateTime old = pushed.addSecs(-10);
    robot->setLastDataRecvTime(old);
    EXPECT_EQ(robot->lastDataRecvTime, old);
    ASSERT_TRUE(sim->link().waitForDisconnection(kReplyTimeoutMs));
    EXPECT_LT(sincePush.elapsed(), 7000) << "dropped by the silence rule, not by the old time";
    EXPECT_TRUE(waitFor(
        [&] {
            for (const QList<QVariant>& notice : notices)
                if (notice.at(0).toInt() == 0)
                    return true;
            return false;
        },
        kReplyTimeoutMs));
}
