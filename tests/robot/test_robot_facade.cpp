// The facade without a controller: JSON reading, singleton, wiring, the
// event-processing wait, the rendezvous, and the status and message slots
// called as the link would call them.
#include "jsonread.h"
#include "morerobot.h"
#include "robot.h"
#include "robot_test_util.h"
#include "tcpconnectmodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace ovk::jsonread;

// ---- type-checked JSON reading ---------------------------------------------

TEST(JsonRead, WrongTypesReadAsDefaultWithoutThrowing)
{
    // Filled by parsePayload; each key holds a different JSON type, so every reader is checked
    // against every kind of value.
    Json::Value root;
    ASSERT_TRUE(parsePayload(
        R"({"i":7,"r":2.9,"s":"x","b":true,"a":[1,"two",3.5],"o":{"k":1},"big":99999999999,"n":null})",
        root));
    // One row per key: the value each of the three readers must return when called with the
    // defaults -1, -1.0 and "D".
    struct Case {
        const char* key;
        int asInt;      // with default -1
        double asDouble; // with default -1
        const char* asText; // with default "D"
    };
    // Worked rows: "r" 2.9 reads as int 2, so readInt cuts a real toward zero. "big" does not fit
    // an int, so readInt gives -1 while readDouble gives the value. "b" true reads as 1, 1.0 and
    // "true". null reads as 0, 0.0 and "", not as the defaults.
    const std::vector<Case> cases = {
        {"i", 7, 7.0, "D"},
        {"r", 2, 2.9, "D"},
        {"s", -1, -1.0, "x"},
        {"b", 1, 1.0, "true"},
        {"a", -1, -1.0, "D"},
        {"o", -1, -1.0, "D"},
        {"big", -1, 99999999999.0, "D"},
        {"n", 0, 0.0, ""},
        {"missing", -1, -1.0, "D"},
    };
    // SCOPED_TRACE adds the key to any failure message, so a failing row can be found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(readInt(root, c.key, -1), c.asInt);
        EXPECT_DOUBLE_EQ(readDouble(root, c.key, -1.0), c.asDouble);
        EXPECT_EQ(readString(root, c.key, "D"), c.asText);
    }
    // Member access on values that are not objects never throws.
    const Json::Value array = root["a"];
    // readInt on an array with a member key gives the default 5 instead of throwing.
    EXPECT_EQ(readInt(array, "x", 5), 5);
    EXPECT_FALSE(has(Json::Value(3), "x"));
    // Array elements: wrong type, past the end and non-arrays read as default.
    EXPECT_DOUBLE_EQ(readDoubleAt(array, 0), 1.0);
    // Element 1 is the string "two", so the caller's default -2.0 comes back.
    EXPECT_DOUBLE_EQ(readDoubleAt(array, 1, -2.0), -2.0);
    EXPECT_DOUBLE_EQ(readDoubleAt(array, 2), 3.5);
    EXPECT_DOUBLE_EQ(readDoubleAt(array, 3, -3.0), -3.0);
    // A negative index counts as out of range, not as counting from the end.
    EXPECT_DOUBLE_EQ(readDoubleAt(array, -1, -4.0), -4.0);
    EXPECT_DOUBLE_EQ(readDoubleAt(root["o"], 0, -5.0), -5.0);
    // Prefilled with 9 so every written slot is visible. readDoubles writes all five: 0.0 for the
    // string at index 1 and 0.0 past the array's three elements.
    double out[5] = {9, 9, 9, 9, 9};
    readDoubles(array, out, 5);
    EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{1.0, 0.0, 3.5, 0.0, 0.0}));
}

// false, 0, "", [], {} and null read as false. "no", [0] and 0.5 read as true, so any non-empty
// string or container is true whatever it holds.
TEST(JsonRead, TruthValues)
{
    Json::Value root;
    ASSERT_TRUE(parsePayload(
        R"({"f":false,"z":0,"e":"","ea":[],"eo":{},"n":null,"t":"no","x":[0],"r":0.5})", root));
    for (const char* key : {"f", "z", "e", "ea", "eo", "n"}) {
        bool v = true;
        // readBoolMember returns whether the key exists and writes the truth value into v.
        EXPECT_TRUE(readBoolMember(root, key, v)) << key;
        EXPECT_FALSE(v) << key;
    }
    for (const char* key : {"t", "x", "r"})
        EXPECT_TRUE(readBool(root, key, false)) << key;
    bool untouched = true;
    // An absent key returns false and leaves the out variable as it was.
    EXPECT_FALSE(readBoolMember(root, "absent", untouched));
    EXPECT_TRUE(untouched);
}

TEST(JsonRead, PayloadParsing)
{
    Json::Value root;
    // An empty byte array fails rather than yielding a null root.
    EXPECT_FALSE(parsePayload(QByteArray(), root));
    EXPECT_FALSE(parsePayload("NONE", root));
    // Text after the first zero byte is not read.
    ASSERT_TRUE(parsePayload(QByteArray("{\"a\":1}\0garbage", 15), root));
    EXPECT_EQ(readInt(root, "a"), 1);
    // Comments are allowed.
    ASSERT_TRUE(parsePayload("{\"a\":2 /* note */}", root));
    EXPECT_EQ(readInt(root, "a"), 2);
    // Nesting beyond the reader's limit fails instead of throwing.
    EXPECT_FALSE(parsePayload(QByteArray(5000, '['), root));
    // Texts with a zero byte convert up to it.
    ASSERT_TRUE(parsePayload(R"({"s":"ab\u0000cd"})", root));
    // The string escape puts a zero inside the value; readQString stops there and gives "ab".
    EXPECT_EQ(readQString(root, "s"), QStringLiteral("ab"));
}

// ---- the facade object -----------------------------------------------------

class RobotFacade : public ::testing::Test
{
protected:
    // Clears the facade globals, the message callback and the recorded messages, so each test
    // starts from the same state whatever ran before.
    void SetUp() override
    {
        robottest::resetFacadeGlobals();
        showMessage = nullptr;
        messages().clear();
    }
    // Repeats the reset so a callback or singleton left by this test cannot reach later tests.
    void TearDown() override
    {
        showMessage = nullptr;
        robottest::resetFacadeGlobals();
    }
    // Function-local static, so record, used as a plain function pointer without an object, has
    // somewhere to append.
    static std::vector<QByteArray>& messages()
    {
        static std::vector<QByteArray> m;
        return m;
    }
    // Matches the const char* callback taken by setErrorHandle and copies each text into the
    // store.
    static void record(const char* text) { messages().emplace_back(text); }
};

namespace {
// Holds the handler replaced at install time so messages are still forwarded and the old handler
// can be restored.
QtMessageHandler previousHandler = nullptr;
std::vector<QString> capturedWarnings;
// Records every message type, not only warnings, because type is ignored.
void captureWarnings(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // Anything said while the facade is built is a failed connection.
    capturedWarnings.push_back(msg);
    (void)type;
    if (previousHandler)
        previousHandler(type, ctx, msg);
}
} // namespace

TEST_F(RobotFacade, ConstructionDefaultsAndEveryConnectionResolves)
{
    capturedWarnings.clear();
    // The handler is installed only around construction, so only messages emitted while the facade
    // is built are counted.
    previousHandler = qInstallMessageHandler(captureWarnings);
    Robot robot(QStringLiteral("127.0.0.40"));
    qInstallMessageHandler(previousHandler);
    // The streamed text is evaluated only when the check fails, which is when the vector is
    // non-empty, so front() is always valid there.
    EXPECT_TRUE(capturedWarnings.empty()) << capturedWarnings.front().toStdString();

    EXPECT_EQ(robot.ip, QStringLiteral("127.0.0.40"));
    EXPECT_EQ(robot.get_robot_sum(), 1);
    EXPECT_EQ(robot.get_coord_state(), 0);
    EXPECT_EQ(robot.get_log(), std::string());
    EXPECT_EQ(robot.uploadAnswer, QStringLiteral("no"));
    EXPECT_EQ(robot.speedIndex, 2);
    EXPECT_FALSE(robot.isConnected);
    EXPECT_EQ(robot.upDownFile, nullptr);
    ASSERT_NE(robot.jogTimer, nullptr);
    // Parented to the facade, so the timer is destroyed with it.
    EXPECT_EQ(robot.jogTimer->parent(), &robot);
    EXPECT_FALSE(robot.jogTimer->isActive());
    // Jog repeats keep their period: no coarse timer's slack.
    EXPECT_EQ(robot.jogTimer->timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(robot.lastReportTime.isValid());
    ASSERT_FALSE(robot.getSharePoint().isNull());
    // The shared pointer handed out is the same object as link.
    EXPECT_EQ(robot.getSharePoint(), robot.link);
    EXPECT_FALSE(robot.get_handDisConnect());
}

TEST_F(RobotFacade, SingletonLifecycle)
{
    // The first call creates the singleton with this address. The later call with another address
    // returns the same object and keeps the first address.
    Robot* first = Robot::getInstanceIP(QStringLiteral("127.0.0.41"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Robot::getInstanceIP(QStringLiteral("127.0.0.42")), first);
    EXPECT_EQ(first->ip, QStringLiteral("127.0.0.41"));
    EXPECT_EQ(Robot::getInstance(), first);

    // A facade forgotten by the manual stop stays usable; the next accessor
    // call makes a new one with an empty address.
    first->robot_DisconnectToC();
    // After the manual stop the accessor forgets the object, but the object itself is not
    // destroyed.
    EXPECT_EQ(Robot::currentInstance(), nullptr);
    EXPECT_TRUE(first->get_handDisConnect());
    EXPECT_FALSE(first->get_servo_state());
    Robot* second = Robot::getInstance();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->ip.isEmpty());

    // Constructing a facade directly makes the accessors forget the current one.
    {
        // Direct construction clears the current instance; the scope end destroys this object.
        Robot direct{QString()};
        EXPECT_EQ(Robot::currentInstance(), nullptr);
    }
    // A destroyed singleton is not left behind as a dangling pointer.
    Robot* third = Robot::getInstance();
    // Deleting the singleton through a plain delete clears currentInstance. The earlier objects
    // are still owned by the test and are freed by hand below.
    delete third;
    EXPECT_EQ(Robot::currentInstance(), nullptr);
    delete second;
    delete first;
}

TEST_F(RobotFacade, SendingWhileUnconnectedOnlyMarksModeRequests)
{
    Robot robot{QString()};
    // Sets the flag first so the test can see whether the send clears it.
    robot.setRecRunModeSpeed(true);
    // Unconnected sends return false. With word 0x2102 the flag stays set and lastDataRecvTime
    // stays null.
    EXPECT_FALSE(robot.sendCommandData(0x2102, QByteArray()));
    EXPECT_TRUE(robot.getRecRunModeSpeed());
    EXPECT_TRUE(robot.lastDataRecvTime.isNull());

    // Taken before the send so the stamp can be checked to be no earlier.
    const QDateTime before = QDateTime::currentDateTime();
    // With word 0x2101 and a mode payload, the failed send still clears the flag and stamps the
    // receive time.
    EXPECT_FALSE(robot.sendCommandData(0x2101, QByteArray("{\"mode\":0}\n")));
    EXPECT_FALSE(robot.getRecRunModeSpeed());
    EXPECT_GE(robot.lastDataRecvTime, before);
    EXPECT_FALSE(robot.sendRawData(QByteArray("x")));
}

// ---- Delayms -----------------------------------------------------------------

namespace {
// Adds user and system CPU time of the calling thread in milliseconds; for example 1 s plus 250000
// µs of user time gives 1250. RUSAGE_THREAD is Linux-specific.
double threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0
           + usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0;
}
} // namespace

// Delayms(0) returns without processing events, so a zero-delay single shot queued beforehand is
// delivered only by the 50 ms wait.
TEST_F(RobotFacade, DelaymsZeroProcessesNothing)
{
    bool delivered = false;
    QTimer::singleShot(0, [&] { delivered = true; });
    Robot::Delayms(0);
    EXPECT_FALSE(delivered);
    Robot::Delayms(50);
    EXPECT_TRUE(delivered);
}

TEST_F(RobotFacade, DelaymsDeliversEventsAndSleepsBetweenThem)
{
    Robot robot{QString()};
    QSignalSpy notices(&robot, SIGNAL(robot_connect_succeed(int)));
    // A queued connect notice posted before the wait arrives in its first slice.
    QMetaObject::invokeMethod(&robot, "robot_net_slot_connectSucceed", Qt::QueuedConnection,
                              Q_ARG(int, 1));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Ticks every 20 ms; a 1000 ms wait gives about 50 ticks, while the check asks only for more
    // than 5.
    ticker.start(20);

    QElapsedTimer clock;
    clock.start();
    // CPU is measured around the wait alone. A polling loop would come near 1000 ms, and the bound
    // is 500.
    const double cpuBefore = threadCpuMs();
    Robot::Delayms(1000);
    const double cpu = threadCpuMs() - cpuBefore;
    const qint64 elapsed = clock.elapsed();

    EXPECT_TRUE(robot.isConnected);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 5000);
    // Timers keep running during the wait ...
    EXPECT_GT(ticks, 5);
    // ... and the wait does not keep a core busy (a polling loop would use
    // about as much CPU time as wall time).
    EXPECT_LT(cpu, 500.0);
}

// ---- rendezvous --------------------------------------------------------------

TEST_F(RobotFacade, RendezvousWakeBeforeWaitIsNotLost)
{
    Robot robot{QString()};
    // Init must come before the waker starts, so the wake has a rendezvous to end.
    robot.robot_func_sync_init();
    std::atomic<bool> entered{false};
    std::thread waker([&] {
        entered = true;
        robot.robot_func_sync_done(); // blocks until the waiter waits
    });
    // Spins until the thread runs, so the wake is already on its way when the wait begins. This
    // tests that an early wake is not lost.
    while (!entered)
        std::this_thread::yield();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(robot.robot_func_sync_wait()) << "woken, not ended by the bound";
    // Returning under the bound shows the wait was ended by the wake, not by its timeout.
    EXPECT_LT(clock.elapsed(), Robot::kSyncWaitTimeoutMs);
    waker.join();
    // The mutex is free again.
    EXPECT_TRUE(robot.syncMutex.tryLock());
    robot.syncMutex.unlock();
}

TEST_F(RobotFacade, RendezvousEndsAfterTheBoundWithoutReply)
{
    Robot robot{QString()};
    // A wake-up before the query does not end it.
    robot.robot_func_sync_done();
    // A done without init leaves the mutex unheld.
    EXPECT_TRUE(robot.syncMutex.tryLock());
    robot.syncMutex.unlock();

    QElapsedTimer clock;
    clock.start();
    // No controller is connected, so no reply comes and the request returns false after the bound.
    EXPECT_FALSE(robot.robot_func_sync_request(0x2A02, QByteArray("{\"robot\":1}\n")));
    const qint64 elapsed = clock.elapsed();
    // 50 ms of slack below the bound allows for timer granularity.
    EXPECT_GE(elapsed, Robot::kSyncWaitTimeoutMs - 50);
    EXPECT_LT(elapsed, Robot::kSyncWaitTimeoutMs + 5000);
    EXPECT_TRUE(robot.syncMutex.tryLock());
    robot.syncMutex.unlock();
}

TEST_F(RobotFacade, RendezvousWaitWithoutInitReturnsAtOnce)
{
    Robot robot{QString()};
    // The counter built from this text must stay at zero, showing the wait was refused rather than
    // timed out.
    ovktest::DebugLines timedOut("等待控制器回复超时");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(robot.robot_func_sync_wait());
    EXPECT_EQ(timedOut.count(), 0) << "refused, not waited out";
    EXPECT_LT(clock.elapsed(), Robot::kSyncWaitTimeoutMs);
    EXPECT_TRUE(robot.syncMutex.tryLock());
    robot.syncMutex.unlock();
}

TEST_F(RobotFacade, RendezvousWakerOnTheWaitingThreadDoesNotHang)
{
    Robot robot{QString()};
    robot.robot_func_sync_init();
    // A waking slot that runs on the waiting thread itself (events processed
    // between init and wait).
    robot.robot_net_slot_SocketState(QByteArray("{\"open\":true}"));
    EXPECT_TRUE(robot.robot_func_sync_wait());
    EXPECT_TRUE(robot.socketOpen);
}

// ---- status slots ----------------------------------------------------------------

TEST_F(RobotFacade, ConnectNoticeSignalsBeforeStoring)
{
    Robot robot{QString()};
    std::vector<std::pair<int, bool>> seen;
    // Records the state passed and the stored flag as seen inside the signal.
    QObject::connect(&robot, &Robot::robot_connect_succeed, [&](int state) {
        seen.emplace_back(state, robot.isConnected.load());
    });
    robot.robot_net_slot_connectSucceed(1);
    EXPECT_TRUE(robot.isConnected);
    robot.robot_net_slot_connectSucceed(0);
    robot.robot_net_slot_connectSucceed(0);
    EXPECT_FALSE(robot.isConnected);
    // The signal is emitted before the flag is stored. The first 0 still sees true from the call
    // before it, and the repeated 0 emits again.
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, false}, {0, true}, {0, false}}));
}

TEST_F(RobotFacade, RobotSelectionReport)
{
    Robot robot{QString()};
    QSignalSpy changes(&robot, SIGNAL(robot_change_CurRobot(int, int)));
    // Set to 1 so the reset by a mode-0 selection is visible.
    robot.outerAxisJog = 1;
    robot.robot_net_slot_changeRobot(R"({"mode":0,"robot":2})");
    EXPECT_EQ(MoreRobot::getCurrentRobot(), 2);
    EXPECT_EQ(robot.outerAxisJog, 0);
    // With mode 1, g_CurRobot becomes 0 while getCurrentRobot still reports robot 3.
    robot.robot_net_slot_changeRobot(R"({"mode":1,"robot":3})");
    EXPECT_EQ(MoreRobot::g_CurRobot.load(), 0);
    EXPECT_EQ(MoreRobot::getCurrentRobot(), 3);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(1).at(0).toInt(), 1);
    EXPECT_EQ(changes.at(1).at(1).toInt(), 3);

    // Missing, mistyped or unparsable: nothing changes, nothing is emitted.
    robot.outerAxisJog = 1;
    // Payloads missing either key, a string mode, an array robot, an array root, unparsable text
    // and empty input.
    for (const char* bad : {R"({"robot":2})", R"({"mode":0})", R"({"mode":"0","robot":2})",
                            R"({"mode":0,"robot":[2]})", "[0,2]", "NONE", ""}) {
        robot.robot_net_slot_changeRobot(QByteArray(bad));
        EXPECT_EQ(MoreRobot::getCurrentRobot(), 3) << bad;
    }
    EXPECT_EQ(robot.outerAxisJog, 1);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(RobotFacade, RobotCountAndIdentityReports)
{
    Robot robot{QString()};
    QSignalSpy sums(&robot, SIGNAL(robot_change_RobotSum(int)));
    // The sum is stored and signalled once. A string "4", a wrong key and unparsable text are
    // ignored.
    robot.robot_net_slot_robotSum(R"({"sum":4})");
    EXPECT_EQ(robot.get_robot_sum(), 4);
    for (const char* bad : {R"({"sum":"4"})", R"({"total":2})", "NONE"})
        robot.robot_net_slot_robotSum(QByteArray(bad));
    EXPECT_EQ(robot.get_robot_sum(), 4);
    ASSERT_EQ(sums.count(), 1);
    EXPECT_EQ(sums.at(0).at(0).toInt(), 4);

    // The UTF-8 payload carries non-ASCII text that must come back unchanged; a numeric id and a
    // wrong key are ignored.
    robot.robot_net_slot_ControlNumber(QStringLiteral("{\"controllerID\":\"控制器-7\"}").toUtf8());
    EXPECT_EQ(robot.getControllerID(), QStringLiteral("控制器-7"));
    for (const char* bad : {R"({"controllerID":5})", R"({"id":"x"})", "NONE"})
        robot.robot_net_slot_ControlNumber(QByteArray(bad));
    EXPECT_EQ(robot.getControllerID(), QStringLiteral("控制器-7"));
}

TEST_F(RobotFacade, SocketStateWakesEvenWhenUnreadable)
{
    Robot robot{QString()};
    robot.robot_net_slot_SocketState(R"({"open":true})");
    EXPECT_TRUE(robot.socketOpen);
    robot.robot_func_sync_init();
    // An unparsable report from another thread still ends the wait, and socketOpen keeps its
    // earlier true.
    std::thread waker([&] { robot.robot_net_slot_SocketState("NONE"); });
    EXPECT_TRUE(robot.robot_func_sync_wait());
    waker.join();
    EXPECT_TRUE(robot.socketOpen);
}

// ---- message slots -----------------------------------------------------------------

TEST_F(RobotFacade, MessagesReachTheCallbackWithTheirPrefix)
{
    Robot robot{QString()};
    setErrorHandle(&RobotFacade::record);
    const QString text = QStringLiteral("机器人1伺服报警 A");
    const QByteArray payload = QStringLiteral("{\"data\":\"%1\"}").arg(text).toUtf8();
    robot.robot_net_slot_infoProcess(payload);
    robot.robot_net_slot_warnProcess(payload);
    robot.robot_net_slot_errProcess(payload);
    ASSERT_EQ(messages().size(), 3u);
    // Each kind gets its own UTF-8 prefix and a space before the text.
    EXPECT_EQ(messages()[0], QByteArray("\xE6\xB6\x88\xE6\x81\xAF\xEF\xBC\x9A ") + text.toUtf8());
    EXPECT_EQ(messages()[1], QByteArray("\xE8\xAD\xA6\xE5\x91\x8A\xEF\xBC\x9A ") + text.toUtf8());
    EXPECT_EQ(messages()[2], QByteArray("\xE9\x94\x99\xE8\xAF\xAF\xEF\xBC\x9A ") + text.toUtf8());
    // The log keeps the text without its prefix.
    EXPECT_EQ(robot.get_log(), text.toUtf8().toStdString());

    // Boolean data is accepted and stored as the text "true".
    robot.robot_net_slot_infoProcess(R"({"data":true})");
    EXPECT_EQ(robot.get_log(), "true");
}

TEST_F(RobotFacade, CallbackSeesThePreviousLogText)
{
    // Statics, because the callback must be a captureless lambda; current gives it access to the
    // facade.
    static Robot* current = nullptr;
    static std::string seenInCallback;
    Robot robot{QString()};
    current = &robot;
    setErrorHandle([](const char*) { seenInCallback = current->get_log(); });
    robot.robot_net_slot_infoProcess(R"({"data":"first"})");
    robot.robot_net_slot_infoProcess(R"({"data":"second"})");
    // The callback saw "first" while the second message was handled, so the log is updated only
    // after the callback runs.
    EXPECT_EQ(seenInCallback, "first");
    EXPECT_EQ(robot.get_log(), "second");
    setErrorHandle(nullptr);
    current = nullptr;
}

TEST_F(RobotFacade, UnusableMessagesChangeNothing)
{
    Robot robot{QString()};
    setErrorHandle(&RobotFacade::record);
    robot.robot_net_slot_infoProcess(R"({"data":"kept"})");
    messages().clear();

    const QTime stamp = robot.lastReportTime;
    // A fixed earlier time, so any stamp written by the bad messages is visible.
    robot.lastReportTime = QTime(1, 2, 3);
    // An object without "data", numeric, array and object data, and an array root; each is sent to
    // all three slots.
    for (const char* bad : {"", "NONE", R"({"type":24592})", R"({"data":5})", R"({"data":["x"]})",
                            R"({"data":{"t":1}})", "[\"data\"]"}) {
        robot.robot_net_slot_errProcess(QByteArray(bad));
        robot.robot_net_slot_warnProcess(QByteArray(bad));
        robot.robot_net_slot_infoProcess(QByteArray(bad));
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(robot.get_log(), "kept");
    // Warnings and infos stamp the report time even when they are dropped.
    EXPECT_NE(robot.lastReportTime, QTime(1, 2, 3));
    EXPECT_GE(robot.lastReportTime, stamp);

    // Without a callback the text is still kept.
    setErrorHandle(nullptr);
    // With a null callback the text is still stored.
    robot.robot_net_slot_warnProcess(R"({"data":"quiet"})");
    EXPECT_EQ(robot.get_log(), "quiet");
}

TEST_F(RobotFacade, ServoErrorOfTheSelectedRobotIsSignalled)
{
    Robot robot{QString()};
    QSignalSpy servoErrors(&robot, SIGNAL(robot_servo_err_info(QString)));
    const QString text = QStringLiteral("机器人1伺服驱动器报警");
    // The servo type is sent as a number.
    const QByteArray servo = QStringLiteral("{\"data\":\"%1\",\"type\":24592}").arg(text).toUtf8();

    robot.robot_net_slot_errProcess(servo);
    ASSERT_EQ(servoErrors.count(), 1);
    EXPECT_EQ(servoErrors.at(0).at(0).toString(), text);

    // Robot 2 selected, then mode 1 with robot 1, then type 1, then the type as a string: none of
    // these emits a further signal.
    MoreRobot::setCurRobot(0, 2);
    robot.robot_net_slot_errProcess(servo);
    MoreRobot::setCurRobot(1, 1); // all robots, stand-in robot 1
    robot.robot_net_slot_errProcess(servo);
    MoreRobot::setCurRobot(0, 1);
    robot.robot_net_slot_errProcess(QStringLiteral("{\"data\":\"%1\",\"type\":1}").arg(text).toUtf8());
    robot.robot_net_slot_errProcess(QStringLiteral("{\"data\":\"%1\",\"type\":\"24592\"}").arg(text).toUtf8());
    EXPECT_EQ(servoErrors.count(), 1);
    // The log is updated even when no servo signal is emitted.
    EXPECT_EQ(robot.get_log(), text.toUtf8().toStdString());
}
