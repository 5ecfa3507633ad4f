// Servo, modes, coordinate frame, speed, jogging and the running state
// through the exported C functions, against the simulator. Loopback
// addresses 127.0.0.84 to 127.0.0.88, 127.0.21.4, 127.0.51.1, 127.0.51.2,
// 127.0.51.7, 127.0.56.1, 127.0.56.4, 127.0.63.1, 127.0.63.2, 127.0.66.1
// to 127.0.66.4, 127.0.90.1, 127.0.94.1 and 127.0.194.1 to 127.0.194.2.
#include "capitestutil.h"
#include "morerobot.h"
#include "ovk/hostbacklog.h"
#include "robot.h"
#include "tcpconnectmodule.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using capitest::eventually;
using capitest::msBetween;
using ovksim::ControllerSimulator;
using ovksim::SimFrame;
using Clock = std::chrono::steady_clock;

namespace {

// A word nobody answers, sent after an action that must send nothing: once
// it arrived, anything the action had sent would have arrived before it.
constexpr uint16_t kMarker = 0x7F7F;

class CapiMotion : public capitest::SimConnectedTest {
protected:
    void connectTo(const char* address)
    {
        MoreRobot::g_CurRobot = 1;
        MoreRobot::g_RobotAll_ONE = 1;
        SimConnectedTest::connectTo(address);
    }
    void TearDown() override
    {
        SimConnectedTest::TearDown();
        MoreRobot::g_CurRobot = 1;
        MoreRobot::g_RobotAll_ONE = 1;
    }
    // The controller reports operation mode `mode` (answering get_current_mode).
    void setMode(int mode)
    {
        sim->link().setReply(0x2102, 0x2103, QByteArray("{\"mode\":") + QByteArray::number(mode) + "}\n");
        ASSERT_EQ(get_current_mode(), mode);
    }
    // The controller reports servo state `status` for robot 1. A report with
    // a fresh value follows it, a deadman report or, where that would end
    // the claim of a deadman request still unanswered, a jog-speed report:
    // once that one is stored, the servo report was handled too and cannot
    // end a later query's wait.
    enum class Marker { Deadman, JogSpeed };
    void setServo(int status, Marker marker = Marker::Deadman)
    {
        ASSERT_TRUE(sim->link().push(
            0x2003, QByteArray("{\"mode\":0,\"robot\":1,\"status\":") + QByteArray::number(status) + "}\n"));
        const int mark = ++reportMark;
        const bool deadman = marker == Marker::Deadman;
        ASSERT_TRUE(sim->link().push(deadman ? 0x2303 : 0x2603, QByteArray(deadman ? "{\"deadman\":" : "{\"speed\":")
                                                                    + QByteArray::number(mark) + "}\n"));
        ASSERT_TRUE(eventually(
            [&] { return (deadman ? gRobot->get_deadman_state() : gRobot->get_cur_speed()) == mark; },
            kReplyTimeoutMs));
        ASSERT_EQ(get_servo_state(), status);
    }
    int reportMark = 100;
    void flush()
    {
        const std::size_t before = sim->link().framesWithWord(kMarker).size();
        gRobot->sendCommandData(kMarker, QByteArray());
        ASSERT_TRUE(sim->link().waitForFrame(kMarker, kReplyTimeoutMs, before + 1));
    }
    std::vector<QByteArray> payloads(uint16_t word)
    {
        std::vector<QByteArray> out;
        for (const SimFrame& f : sim->link().framesWithWord(word))
            out.push_back(f.payload);
        return out;
    }
    // Words of all frames received, markers and heartbeats left out.
    std::vector<uint16_t> words()
    {
        std::vector<uint16_t> out;
        for (const SimFrame& f : sim->link().frames())
            if (f.word != kMarker && f.word != 0x7266)
                out.push_back(f.word);
        return out;
    }
    // Processes the host's events (each C call delivers them) for `ms`.
    static void pumpFor(int ms)
    {
        eventually([] { get_servo_state(); return false; }, ms);
    }
};

} // namespace

TEST_F(CapiMotion, ServoPowerAndState)
{
    connectTo("127.0.0.84");
    const struct {
        int mode;
        int servoBefore;
        int servoReply;
        bool deadmanSent;
        bool result;
    } rows[] = {
        {0, 1, 1, true, true},    // teach, ready: servo request then deadman
        {0, 3, 3, true, false},   // teach, running: only state 1 is success
        // Teach, off: no deadman. The reply must not qualify for the deadman
        // either: it may be handled before the decision is taken.
        {0, 0, 2, false, false},
        {1, 3, 1, false, true},   // remote: servo request only
        {2, 1, 2, false, false},  // run
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " servo " << row.servoBefore);
        setMode(row.mode);
        setServo(row.servoBefore);
        sim->link().clearFrames();
        sim->link().setReply(0x2001, 0x2003,
                             QByteArray("{\"mode\":0,\"robot\":1,\"status\":") + QByteArray::number(row.servoReply) + "}\n");
        EXPECT_EQ(servo_power_on(), row.result);
        EXPECT_EQ(get_servo_state(), row.servoReply);
        flush();
        const std::vector<uint16_t> expected = row.deadmanSent ? std::vector<uint16_t>{0x2001, 0x2301}
                                                               : std::vector<uint16_t>{0x2001};
        EXPECT_EQ(words(), expected);
        EXPECT_EQ(payloads(0x2001), std::vector<QByteArray>{"{\"robot\":1,\"status\":1}\n"});
        if (row.deadmanSent) {
            EXPECT_EQ(payloads(0x2301), std::vector<QByteArray>{"{\"deadman\":1}\n"});
        }
    }

    // Servo off: a deadman request only in teach mode with servo 1 or 3,
    // waiting for its reply; otherwise nothing and no wait.
    sim->link().setReply(0x2301, 0x2303, "{\"deadman\":0}\n");
    setMode(0);
    setServo(1);
    sim->link().clearFrames();
    servo_power_off();
    flush();
    EXPECT_EQ(payloads(0x2301), std::vector<QByteArray>{"{\"deadman\":0}\n"});
    setServo(2);
    sim->link().clearFrames();
    capitest::TimedOutWaits timedOut;
    const auto t0 = Clock::now();
    servo_power_off();
    EXPECT_EQ(timedOut.count(), 0);
    EXPECT_LT(msBetween(t0, Clock::now()), Robot::kSyncWaitTimeoutMs);
    flush();
    EXPECT_TRUE(words().empty());

    // set_servo_state carries the selection itself: 0 while all robots are
    // selected, where clear_servo_error carries the stand-in robot.
    ASSERT_TRUE(sim->link().push(0x5003, "{\"mode\":1,\"robot\":3}\n"));
    ASSERT_TRUE(eventually([] { get_servo_state(); return MoreRobot::g_CurRobot.load() == 0; }, kReplyTimeoutMs));
    sim->link().clearFrames();
    set_servo_state(2);
    set_servo_state(-1);
    clear_servo_error();
    flush();
    EXPECT_EQ(payloads(0x2001),
              (std::vector<QByteArray>{"{\"robot\":0,\"status\":2}\n", "{\"robot\":0,\"status\":-1}\n"}));
    EXPECT_EQ(payloads(0x3201), std::vector<QByteArray>{"{\"robot\":3}\n"});
}

TEST_F(CapiMotion, ModeCoordinateAndSpeed)
{
    connectTo("127.0.0.85");
    struct Row {
        const char* what;
        std::function<int()> call;      // the C call; its result (setters: 0)
        uint16_t word;                  // request expected
        QByteArray payload;
        uint16_t replyWord;             // 0: no reply
        QByteArray reply;
        int result;
    };
    const std::vector<Row> rows = {
        {"mode query", [] { return get_current_mode(); }, 0x2102, "", 0x2103, "{\"mode\":2}\n", 2},
        {"mode set", [] { set_current_mode(7); return 0; }, 0x2101, "{\"mode\":7}\n", 0, "", 0},
        {"coord query", [] { return get_current_coord(); }, 0x2202, "{\"robot\":1}\n", 0x2203,
         "{\"coord\":2,\"robot\":1}\n", 2},
        // A reply for another robot does not end the wait: the bound does,
        // and the frame stored before is returned.
        {"coord other robot", [] { return get_current_coord(); }, 0x2202, "{\"robot\":1}\n", 0x2203,
         "{\"coord\":3,\"robot\":2}\n", 2},
        {"coord set", [] { set_current_coord(3); return 0; }, 0x2201, "{\"coord\":3,\"robot\":1}\n", 0, "", 0},
        {"speed query", [] { return get_jogging_speed(); }, 0x2602, "{\"robot\":1}\n", 0x2603,
         "{\"speed\":55}\n", 55},
        {"speed increment", [] { return get_jogging_speed(); }, 0x2602, "{\"robot\":1}\n", 0x2603,
         "{\"speed\":103}\n", 103},
        {"speed above", [] { set_jogging_speed(150); return 0; }, 0x2601, "{\"robot\":1,\"speed\":103}\n", 0, "", 0},
        {"speed below", [] { set_jogging_speed(-5); return 0; }, 0x2601, "{\"robot\":1,\"speed\":0}\n", 0, "", 0},
        {"speed inside", [] { set_jogging_speed(101); return 0; }, 0x2601, "{\"robot\":1,\"speed\":101}\n", 0, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sim->link().clearFrames();
        if (row.replyWord)
            sim->link().setReply(row.word, row.replyWord, row.reply);
        const auto t0 = Clock::now();
        EXPECT_EQ(row.call(), row.result);
        const long long took = msBetween(t0, Clock::now());
        flush();
        EXPECT_EQ(payloads(row.word), std::vector<QByteArray>{row.payload});
        if (row.word == 0x2102) {
            EXPECT_GE(took, 200) << "the mode reply settles 200 ms before the caller goes on";
        }
        EXPECT_LT(took, Robot::kSyncWaitTimeoutMs + 3000) << "every query is bounded";
    }
}

TEST_F(CapiMotion, JoggingRepeatsInTeachModeUntilStopped)
{
    connectTo("127.0.0.86");
    setMode(0);

    // Servo not running: nothing is sent.
    setServo(1);
    sim->link().clearFrames();
    start_jogging(3, true);
    flush();
    EXPECT_TRUE(payloads(0x2901).empty());

    setServo(3);
    sim->link().clearFrames();
    const auto started = Clock::now();
    start_jogging(3, true);
    // The host processes its events; the timer repeats the request.
    ASSERT_TRUE(eventually([&] { get_servo_state(); return sim->link().framesWithWord(0x2901).size() >= 6; },
                           kReplyTimeoutMs));
    stop_jogging(3);
    const auto stopped = Clock::now();
    ASSERT_TRUE(sim->link().waitForFrame(0x2902, kReplyTimeoutMs));
    const std::vector<SimFrame> jogs = sim->link().framesWithWord(0x2901);
    for (const SimFrame& f : jogs)
        EXPECT_EQ(f.payload, QByteArray("{\"axis\":3,\"direction\":1}\n"));
    // About one every 200 ms. No more than the period allows, judged by the
    // sender's clock: every request was handed over between the start and
    // the stop on this thread, the first at once, each repeat a period
    // after the one before (a timer may fire a little early). Arrival times
    // cannot tell: two requests the link thread wrote late arrive together.
    EXPECT_LE(static_cast<long long>(jogs.size() - 1), msBetween(started, stopped) / 180)
        << "jog requests came faster than the period";
    // ... and not slower either: the typical gap is the period, within a
    // bound several times it, whatever a loaded machine adds to some of them.
    std::vector<long long> gaps;
    for (std::size_t i = 1; i < jogs.size(); ++i)
        gaps.push_back(msBetween(jogs[i - 1].time, jogs[i].time));
    std::sort(gaps.begin(), gaps.end());
    const long long median = gaps[gaps.size() / 2];
    EXPECT_LE(median, 3 * Robot::kJogRepeatMs) << "jog requests came far slower than the period";
    EXPECT_EQ(payloads(0x2902), std::vector<QByteArray>{"{\"axis\":3}\n"});

    // After the stop nothing follows; a stop while idle is still sent.
    const std::size_t count = jogs.size();
    pumpFor(700);
    stop_jogging(5);
    ASSERT_TRUE(sim->link().waitForFrame(0x2902, kReplyTimeoutMs, 2));
    EXPECT_EQ(sim->link().framesWithWord(0x2901).size(), count);
    EXPECT_EQ(payloads(0x2902).back(), QByteArray("{\"axis\":5}\n"));

    // Axis 0 or 8: nothing sent, and a running jog stops repeating.
    sim->link().clearFrames();
    start_jogging(1, false);
    start_jogging(8, true);
    start_jogging(0, true);
    pumpFor(500);
    flush();
    EXPECT_EQ(payloads(0x2901), std::vector<QByteArray>{"{\"axis\":1,\"direction\":-1}\n"});
    EXPECT_TRUE(payloads(0x2902).empty());
}

// A host that blocks between the calls (no call into the library, no event
// loop) sends only the first jog request: the overdue repetition must not go
// out just before the stop, as one more step of motion. The same for a
// servo power-off that ends a jog.
TEST_F(CapiMotion, HostBlockingWhileJoggingSendsOnlyTheFirstStep)
{
    connectTo("127.0.21.4");
    setMode(0);
    sim->link().setReply(0x2301, 0x2303, QByteArray("{\"deadman\":0}\n"));
    const struct {
        const char* what;
        std::function<void()> stop;
        uint16_t stopWord;
    } rows[] = {
        {"stop_jogging", [] { stop_jogging(4); }, 0x2902},
        {"servo_power_off", [] { servo_power_off(); }, 0x2301},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        setServo(3);
        sim->link().clearFrames();
        start_jogging(4, true);
        ASSERT_TRUE(sim->link().waitForFrame(0x2901, kReplyTimeoutMs));
        // Blocked well past two periods of the jog timer.
        std::this_thread::sleep_for(std::chrono::milliseconds(650));
        row.stop();
        ASSERT_TRUE(sim->link().waitForFrame(row.stopWord, kReplyTimeoutMs));
        pumpFor(500);
        flush();
        EXPECT_EQ(words(), (std::vector<uint16_t>{0x2901, row.stopWord}));
        EXPECT_FALSE(gRobot->get_jogTimer_state());
    }
}

// A plain C host (every call on the thread that connected, no event loop of
// its own) whose message callback is slow, as one that shows each message
// to the operator, has a burst of info reports pending (an alarm cascade)
// as it calls a stop. The stop is at the controller before the first of
// those reports reaches the callback, and every report is delivered after
// it, within the same call, once and in order; a running jog sends no step
// after the decision. Before, the call delivered the whole burst first: 150
// reports at 2 ms each held a stop back 0.8 to 2.3 s while the jog went on
// (set_servo_state(0), continuous_motion_stop and continuous_motion_suspend
// were not at the controller 3 s after the call). servo_power_on is no
// stop: the callback has seen every report before its request goes out
// (it had gone out first, and the host saw an alarm only after the servo
// was on).
TEST_F(CapiMotion, EachStopGoesOutBeforeTheHostThreadsPendingReportsServoOnAfterThem)
{
    constexpr int kReports = 150;
    // Bound of the first callback's look for the request at the controller:
    // it was handed to the system before, and takes milliseconds.
    constexpr int kLookMs = 10000;
    connectTo("127.0.90.1");
    setMode(0);
    sim->link().setReply(0x2301, 0x2303, "{\"deadman\":0}\n");
    sim->link().setReply(0x2001, 0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n");

    // What the callback saw: the reports' numbers in the order they ran,
    // and, at the first one, whether the request had reached the controller.
    // Statics: the callback is a plain function.
    static std::mutex mutex;
    static std::vector<int> delivered;
    static std::atomic<int> requestFirst{-1};
    static ovksim::SimChannel* controller = nullptr;
    static uint16_t awaited = 0;
    static std::size_t awaitedCount = 0;
    // A stop's request was handed over before the first callback: it is
    // looked for until it comes. Servo on's is handed over only once the
    // reports are delivered: it cannot come during the callback.
    static int lookMs = 0;
    controller = &sim->link();
    setErrorHandle([](const char* text) {
        const char* space = std::strchr(text, ' ');
        const int n = space ? std::atoi(space + 1) : -1;
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            first = delivered.empty();
            delivered.push_back(n);
        }
        if (first)
            requestFirst = controller->waitForFrame(awaited, lookMs, awaitedCount) ? 1 : 0;
        // The operator's display.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    // Counted on the link thread as it hands each report on, after the
    // facade's queued call for it has been posted to the host thread.
    static std::atomic<int> handedOn{0};
    const QMetaObject::Connection counting = QObject::connect(
        gRobot->getSharePoint().data(), &TcpConnectModule::receivedInfo, [](const QByteArray&) { ++handedOn; });

    const struct {
        const char* what;
        std::function<void()> act;
        uint16_t word;
        bool jogging;  // a jog runs when the call is made
        bool stop;     // goes out first; otherwise after the reports
    } rows[] = {
        {"stop_job", [] { stop_job(); }, 0x2503, false, true},
        {"pause_job", [] { pause_job(); }, 0x2401, false, true},
        {"stop_jogging", [] { stop_jogging(2); }, 0x2902, true, true},
        {"servo_power_off", [] { servo_power_off(); }, 0x2301, true, true},
        {"set_servo_state(0)", [] { set_servo_state(0); }, 0x2001, true, true},
        {"continuous_motion_stop", [] { continuous_motion_stop(); }, 0x50B9, false, true},
        {"continuous_motion_suspend", [] { continuous_motion_suspend(); }, 0x50B7, false, true},
        {"servo_power_on", [] { EXPECT_TRUE(servo_power_on()); }, 0x2001, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        lookMs = row.stop ? kLookMs : 0;
        // Running: a jog may start, and servo_power_off sends its release.
        setServo(3);
        sim->link().clearFrames();
        if (row.jogging) {
            start_jogging(2, true);
            ASSERT_TRUE(sim->link().waitForFrame(0x2901, kReplyTimeoutMs));
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.clear();
        }
        requestFirst = -1;
        awaited = row.word;
        awaitedCount = sim->link().framesWithWord(row.word).size() + 1;
        handedOn = 0;
        // The burst, all of it queued for this thread, which makes no call
        // meanwhile.
        for (int n = 0; n < kReports; ++n)
            ASSERT_TRUE(sim->link().push(0x2B05, "{\"data\":\"" + QByteArray::number(n) + " alarm\"}\n"));
        const auto end = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        while (handedOn.load() < kReports && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(handedOn.load(), kReports) << "the burst never reached the host thread";

        row.act();
        if (row.stop)
            EXPECT_EQ(requestFirst.load(), 1) << "a pending report reached the callback before the stop went out";
        else
            EXPECT_EQ(requestFirst.load(), 0) << "the request went out before the pending reports were delivered";
        EXPECT_TRUE(sim->link().waitForFrame(row.word, kReplyTimeoutMs, awaitedCount)) << "the request never came";
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::vector<int> expected(kReports);
            for (int n = 0; n < kReports; ++n)
                expected[n] = n;
            EXPECT_EQ(delivered, expected) << "the pending reports were not all delivered within the call, once, in order";
        }
        if (row.jogging) {
            flush();
            EXPECT_EQ(sim->link().framesWithWord(0x2901).size(), 1u) << "a jog step went out with the stop";
            EXPECT_FALSE(gRobot->get_jogTimer_state());
        }
    }
    QObject::disconnect(counting);
    setErrorHandle(nullptr);
}

// A burst of info reports, more than the link holds for the host thread
// (4,096), waits for a plain C host as it calls servo_power_off, which waits
// for its release's reply. What was pending at the hand-over is delivered
// right after it, before the wait, and so is what the link reads meanwhile;
// while the call waits (3 s at most), the link reads on to the reply as for
// any query that waits, keeping 4,096 more for the host thread and dropping
// what it reads beyond them. So of 5,000 every report reaches the callback,
// and of 12,000 at least the first 8,192 do (two holds: 2 fewer where the
// mode and servo reports before the burst were still in the first), the
// rest unless the debug line counts reports dropped; each once, in order,
// none inside another. Before,
// the call waited first, and the link, reading through to the reply,
// dropped the 904 of 5,000 beyond what it held.
TEST_F(CapiMotion, ServoPowerOffBehindMoreReportsThanTheLinkHoldsLosesNone)
{
    connectTo("127.0.194.2");
    setMode(0);
    sim->link().setReply(0x2301, 0x2303, "{\"deadman\":0}\n");
    static std::mutex mutex;
    static std::vector<int> delivered;
    static std::atomic<int> depth{0};
    static std::atomic<int> deepest{0};
    setErrorHandle([](const char* text) {
        const int now = ++depth;
        if (now > deepest.load())
            deepest = now;
        const char* space = std::strchr(text, ' ');
        {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.push_back(space ? std::atoi(space + 1) : -1);
        }
        --depth;
    });
    // Counted on the link thread as it hands each report on.
    static std::atomic<int> handedOn{0};
    const QMetaObject::Connection counting = QObject::connect(
        gRobot->getSharePoint().data(), &TcpConnectModule::receivedInfo, [](const QByteArray&) { ++handedOn; });
    const ovktest::DebugLines dropped("host thread behind while a query waits");
    const struct {
        int reports;
        bool whole;  // all arrive; otherwise the first two holds' worth
    } rows[] = {{5000, true}, {12000, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reports);
        setServo(3);
        {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.clear();
        }
        deepest = 0;
        handedOn = 0;
        const int droppedBefore = dropped.count();
        const std::size_t releases = sim->link().framesWithWord(0x2301).size();
        // The link pauses reading once it holds as many reports as it may
        // for the host thread (the mode and servo reports above may still be
        // among them); the rest wait unread.
        const ovktest::DebugLines paused("reports wait for the host thread:");
        for (int n = 0; n < row.reports; ++n)
            ASSERT_TRUE(sim->link().push(0x2B05, "{\"data\":\"" + QByteArray::number(n) + " alarm\"}\n"));
        const auto end = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        while (paused.count() == 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(paused.count(), 0) << "the link did not hold the reports for the host";
        EXPECT_TRUE(paused.last().contains(QString::number(ovk::kMaxHostBacklogFrames) + " frames"))
            << qPrintable(paused.last());
        EXPECT_LT(handedOn.load(), row.reports) << "the link read every report: none waits unread";

        servo_power_off();
        EXPECT_TRUE(sim->link().waitForFrame(0x2301, kReplyTimeoutMs, releases + 1)) << "the release never came";
        // The reply comes behind the whole burst: once the link has read it
        // (it stores the deadman state itself), every report was handed to
        // this thread or dropped, and one more call delivers what waits.
        EXPECT_TRUE(eventually([&] { get_servo_state(); return gRobot->get_deadman_state() == 0; }, kReplyTimeoutMs))
            << "the release's reply was never read";
        get_servo_state();
        std::lock_guard<std::mutex> lock(mutex);
        const int arrived = static_cast<int>(delivered.size());
        const bool anyDropped = dropped.count() > droppedBefore;
        if (row.whole) {
            EXPECT_FALSE(anyDropped) << "reports were dropped";
            EXPECT_EQ(arrived, row.reports) << "reports were lost or delivered twice";
        } else if (!anyDropped) {
            EXPECT_EQ(arrived, row.reports) << "reports were lost without a debug line";
        }
        // Each once and in order, the first two holds' worth whole.
        EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end())
                    && std::adjacent_find(delivered.begin(), delivered.end()) == delivered.end())
            << "the reports were not delivered once each, in order";
        const int whole = std::min(row.reports, 2 * ovk::kMaxHostBacklogFrames - 2);
        ASSERT_GE(arrived, whole) << "fewer than two holds' worth arrived";
        for (int n = 0; n < whole; ++n)
            ASSERT_EQ(delivered[static_cast<std::size_t>(n)], n) << "a report of the first two holds' worth was lost";
        EXPECT_EQ(deepest.load(), 1) << "a callback ran inside another";
    }
    QObject::disconnect(counting);
    setErrorHandle(nullptr);
}

// The controller reports "robot 2 selected" or "all robots selected" (robot
// 3 stands for them) and, with no call in between, the host stops the
// robot: on the host thread, which has not delivered the report (it made
// no call), or from another thread while the host thread is held in a
// callback. The stop names what the controller last reported: robot 2, or
// 0 for all robots; servo_power_on names robot 2 or the stand-in.
// servo_power_off is built from the servo state, which a servo report
// counts in teach mode only for the selected robot: "robot 2's servo runs"
// after robot 2's selection lets it release the deadman. Before, the
// selection changed only as the host thread delivered the report: the stop
// named robot 1 (with all robots selected, only robot 1 was stopped), and
// servo_power_off sent nothing.
TEST_F(CapiMotion, AStopNamesTheSelectionTheControllerLastReported)
{
    connectTo("127.0.194.1");
    setMode(0);
    sim->link().setReply(0x2301, 0x2303, "{\"deadman\":0}\n");
    // A servo request's reply: about the robot it named, on.
    sim->link().setReplyRule(0x2001, [](const SimFrame& f) {
        const int robot = capitest::parse(f.payload).value("robot").toInt();
        return std::vector<ovksim::SimReply>{
            {0x2003, "{\"mode\":0,\"robot\":" + QByteArray::number(robot) + ",\"status\":1}\n"}};
    });
    // Selection reports the host thread has been told of.
    static std::atomic<int> told{0};
    const QMetaObject::Connection telling =
        QObject::connect(gRobot, &Robot::robot_change_CurRobot, [](int, int) { ++told; });
    int pushed = 0;

    const QByteArray robot2 = "{\"mode\":0,\"robot\":2}\n";
    const QByteArray allRobots = "{\"mode\":1,\"robot\":3}\n";
    constexpr int kNoRobot = -1;  // the request carries none
    const struct {
        const char* what;
        QByteArray selection;
        QByteArray servoReport;  // after the selection, when not empty
        std::function<void()> act;
        uint16_t word;
        int robot;  // the "robot" the request names
    } rows[] = {
        {"stop_job, robot 2", robot2, {}, [] { stop_job(); }, 0x2503, 2},
        {"stop_job, all robots", allRobots, {}, [] { stop_job(); }, 0x2503, 0},
        {"pause_job, robot 2", robot2, {}, [] { pause_job(); }, 0x2401, 2},
        {"pause_job, all robots", allRobots, {}, [] { pause_job(); }, 0x2401, 0},
        {"set_servo_state(0), robot 2", robot2, {}, [] { set_servo_state(0); }, 0x2001, 2},
        {"set_servo_state(0), all robots", allRobots, {}, [] { set_servo_state(0); }, 0x2001, 0},
        {"servo_power_on, robot 2", robot2, {}, [] { EXPECT_TRUE(servo_power_on()); }, 0x2001, 2},
        {"servo_power_on, all robots", allRobots, {}, [] { EXPECT_TRUE(servo_power_on()); }, 0x2001, 3},
        {"servo_power_off, robot 2 running", robot2, "{\"mode\":0,\"robot\":2,\"status\":3}\n",
         [] { servo_power_off(); }, 0x2301, kNoRobot},
    };
    // The row's reports, read by the link (a report that follows them has
    // been stored) and not delivered: nothing here calls into the library.
    const auto report = [&](decltype(rows[0]) row) {
        ASSERT_TRUE(sim->link().push(0x5003, row.selection));
        ++pushed;
        if (!row.servoReport.isEmpty()) {
            ASSERT_TRUE(sim->link().push(0x2003, row.servoReport));
        }
        const int mark = ++reportMark;
        ASSERT_TRUE(sim->link().push(0x2303, "{\"deadman\":" + QByteArray::number(mark) + "}\n"));
        const auto end = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        while (gRobot->get_deadman_state() != mark && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(gRobot->get_deadman_state(), mark) << "the reports never came";
    };
    static std::function<void()> inCallback;
    setErrorHandle([](const char*) {
        if (!inCallback)
            return;
        const std::function<void()> run = std::move(inCallback);
        inCallback = nullptr;
        run();
    });
    for (const bool fromCallback : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (fromCallback ? ", from another thread during a callback" : ""));
            // Robot 1 selected, its servo off; the host thread told of all.
            ASSERT_TRUE(sim->link().push(0x5003, "{\"mode\":0,\"robot\":1}\n"));
            ++pushed;
            ASSERT_TRUE(eventually([&] { get_servo_state(); return told.load() == pushed; }, kReplyTimeoutMs));
            setServo(0);
            const std::size_t before = sim->link().framesWithWord(row.word).size();
            if (!fromCallback) {
                report(row);
                row.act();
            } else {
                bool ran = false;
                inCallback = [&] {
                    ran = true;
                    report(row);
                    std::thread(row.act).join();
                };
                ASSERT_TRUE(sim->link().push(0x2B05, "{\"data\":\"hold\"}\n"));
                ASSERT_TRUE(eventually([&] { get_servo_state(); return ran; }, kReplyTimeoutMs));
            }
            const bool sent = sim->link().waitForFrame(row.word, kReplyTimeoutMs, before + 1);
            EXPECT_TRUE(sent) << "nothing was sent";
            if (sent && row.robot != kNoRobot) {
                EXPECT_EQ(capitest::parse(sim->link().framesWithWord(row.word).at(before).payload).value("robot").toInt(),
                          row.robot);
            }
        }
    }
    setErrorHandle(nullptr);
    QObject::disconnect(telling);
}

// A jog belongs to the connection it was started on: the controller goes
// away and comes back, and the library connects again by itself. Before, the
// repeats of a jog started before the loss went on on the new connection
// (about ten requests in two seconds, until stop_jogging), and so did those
// of a jog started while the link was down. Now no jog request goes out on
// the new connection, and the jog has ended.
TEST_F(CapiMotion, AJogEndsWithItsConnection)
{
    connectTo("127.0.51.1");
    setMode(0);
    const struct {
        const char* what;
        bool startWhileDown;
    } rows[] = {
        {"started before the loss", false},
        {"started while the link is down", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        setServo(3);
        sim->link().clearFrames();
        if (!row.startWhileDown) {
            start_jogging(1, true);
            ASSERT_TRUE(eventually([&] { get_servo_state(); return sim->link().framesWithWord(0x2901).size() >= 2; },
                                   kReplyTimeoutMs));
        }
        const int accepted = sim->link().acceptedCount();
        sim->link().dropConnection();
        ASSERT_TRUE(eventually([] { return !connection_status(); }, kReplyTimeoutMs));
        if (row.startWhileDown)
            start_jogging(1, true);
        ASSERT_TRUE(eventually([&] { return sim->link().acceptedCount() > accepted && connection_status(); },
                               kReplyTimeoutMs));
        const Clock::time_point reconnected = sim->link().acceptTimes().back();
        // Ten periods of the jog timer, the host's events processed.
        pumpFor(10 * Robot::kJogRepeatMs);
        flush();
        const std::vector<SimFrame> jogs = sim->link().framesWithWord(0x2901);
        EXPECT_EQ(std::count_if(jogs.begin(), jogs.end(), [&](const SimFrame& f) { return f.time >= reconnected; }), 0)
            << "jog requests went out on the new connection";
        EXPECT_FALSE(gRobot->get_jogTimer_state());
        stop_jogging(1);
    }
}

// servo_power_on's deadman request goes unanswered (a controller that
// reports the deadman state only when it changes). servo_power_off right
// after it sends its release at once, while that request is still out, and
// only then waits for its reply (which would come after that request's);
// before, it waited its 3 s behind that request's claim and sent nothing.
TEST_F(CapiMotion, PowerOffGoesOutWhileADeadmanRequestIsUnanswered)
{
    connectTo("127.0.51.2");
    setMode(0);
    setServo(1);
    sim->link().setReply(0x2001, 0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n");
    // Answers no deadman request; notes whether the release arrived while
    // servo_power_off had not returned yet.
    const auto offReturned = std::make_shared<std::atomic<bool>>(false);
    const auto releaseWhileCalling = std::make_shared<std::atomic<int>>(-1);
    sim->link().setReplyRule(0x2301, [offReturned, releaseWhileCalling](const SimFrame& request) {
        if (request.payload == "{\"deadman\":0}\n")
            releaseWhileCalling->store(offReturned->load() ? 0 : 1);
        return std::vector<ovksim::SimReply>{};
    });
    sim->link().clearFrames();
    ASSERT_TRUE(servo_power_on());
    servo_power_off();
    offReturned->store(true);
    EXPECT_EQ(sim->link().payloadsOnceArrived(0x2301, 2, kReplyTimeoutMs),
              (std::vector<QByteArray>{"{\"deadman\":1}\n", "{\"deadman\":0}\n"}));
    EXPECT_EQ(releaseWhileCalling->load(), 1) << "the release went out only once servo_power_off had returned";
}

// servo_power_on reports success only on its servo reply: here only the
// deadman request is answered, so the servo state 1 held from before proves
// nothing about this request. Before, the deadman reply ended the wait and
// the call returned true.
TEST_F(CapiMotion, ServoPowerOnSucceedsOnlyOnItsServoReply)
{
    connectTo("127.0.51.7");
    setMode(0);
    setServo(1);
    sim->link().setNoReply(0x2001);
    sim->link().setReply(0x2301, 0x2303, "{\"deadman\":1}\n");
    EXPECT_FALSE(servo_power_on());
    EXPECT_EQ(get_servo_state(), 1);
}

// In teach mode servo_power_on draws two replies, and a controller
// acknowledges the deadman at once while the servo takes a moment to power
// up. Before, the deadman reply ended the call's wait: it returned false
// although the servo reply (state 1) came 150 ms later. Now only the servo
// reply ends it, in either order, and the deadman reply is taken by the
// call's own claim: the next deadman request gets its own reply, never that
// one.
TEST_F(CapiMotion, ServoPowerOnEndsOnItsServoReplyWhicheverReplyComesFirst)
{
    connectTo("127.0.56.1");
    const struct {
        const char* what;
        int servoDelayMs;
        int deadmanDelayMs;
    } rows[] = {
        {"deadman at once, servo 150 ms later", 150, 0},
        {"servo at once, deadman 150 ms later", 0, 150},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Running before: the state 1 afterwards is the servo reply's.
        setMode(0);
        setServo(3);
        sim->link().setReply(0x2001, 0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n", row.servoDelayMs);
        // Every deadman request is answered with its own value: servo on's
        // (1) after the row's delay, any other after 300 ms, so that servo
        // on's late one would come first.
        sim->link().setReplyRule(0x2301, [delayMs = row.deadmanDelayMs](const SimFrame& request) {
            const int value = capitest::parse(request.payload).value("deadman").toInt();
            return std::vector<ovksim::SimReply>{
                {0x2303, QByteArray("{\"deadman\":") + QByteArray::number(value) + "}\n",
                 value == 1 ? delayMs : 300}};
        });
        sim->link().clearFrames();
        capitest::TimedOutWaits timedOut;
        EXPECT_TRUE(servo_power_on());
        EXPECT_EQ(timedOut.count(), 0) << "servo_power_on ran into its bound";
        EXPECT_EQ(get_servo_state(), 1);
        EXPECT_EQ(sim->link().payloadsOnceArrived(0x2301, 1, kReplyTimeoutMs),
                  std::vector<QByteArray>{"{\"deadman\":1}\n"});

        // A deadman request of its own, right after: answered by its own
        // reply (5), whenever servo on's deadman reply comes.
        int deadman = -1;
        EXPECT_TRUE(gRobot->awaitReplies({0x2303}, [] { gRobot->sendCommandData(0x2301, "{\"deadman\":5}\n"); },
                                         [&] { deadman = gRobot->get_deadman_state(); }));
        EXPECT_EQ(deadman, 5);
        EXPECT_EQ(timedOut.count(), 0);
    }
}

// A host that calls servo_power_on again once the servo is ready, after a
// refusal (an emergency stop answers state 0) or after a success, with the
// deadman request answered or not (a controller that reports the deadman
// only when it changes). Every call sends its servo request at once and
// reports its own servo reply; in teach mode with the servo ready it sends
// the deadman request too. Before, a call that decided on the deadman
// request but then found the servo off left a claim on the deadman reply
// without a request, and any call's unanswered deadman request left one
// too: every call for the next 6 s waited 3 s for its turn behind it, sent
// nothing and returned false.
TEST_F(CapiMotion, ServoPowerOnGoesOutWhateverAnEarlierCallLeftUnanswered)
{
    connectTo("127.0.63.1");
    const struct {
        const char* what;
        bool deadmanAnswered;
        std::vector<int> servoReplies;  // one call per reply, each with the servo ready before
    } rows[] = {
        {"retry after a refusal, deadman answered", true, {0, 1}},
        {"retry after a refusal, deadman never answered", false, {0, 1}},
        {"servo on again and again, deadman never answered", false, {1, 1, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        setMode(0);
        if (row.deadmanAnswered)
            sim->link().setReply(0x2301, 0x2303, "{\"deadman\":1}\n");
        else
            sim->link().setNoReply(0x2301);
        sim->link().clearFrames();
        capitest::TimedOutWaits timedOut;
        for (std::size_t call = 0; call < row.servoReplies.size(); ++call) {
            SCOPED_TRACE(testing::Message() << "call " << call);
            // The last call's deadman reply, when it has one, goes before
            // the reports that make the servo ready again.
            flush();
            setServo(1, Marker::JogSpeed);
            const int reply = row.servoReplies[call];
            sim->link().setReply(0x2001, 0x2003,
                                 QByteArray("{\"mode\":0,\"robot\":1,\"status\":") + QByteArray::number(reply) + "}\n");
            EXPECT_EQ(servo_power_on(), reply == 1);
            EXPECT_EQ(get_servo_state(), reply);
        }
        EXPECT_EQ(timedOut.count(), 0) << "a call waited behind an earlier one";
        flush();
        EXPECT_EQ(sim->link().framesWithWord(0x2001).size(), row.servoReplies.size());
        EXPECT_EQ(sim->link().framesWithWord(0x2301).size(), row.servoReplies.size());
    }
}

// servo_power_on is answered by the servo reply about the robot its request
// named, in every mode and selection, and is true exactly when that reply
// says 1; how the facade stores the servo state (in teach mode only a reply
// about the selected robot; with all robots selected, none) does not decide
// it. Before, that rule decided: in teach mode with all robots selected the
// reply about the very robot the request named (the stand-in) was refused,
// the call returned false after its bound and every call in the next 6 s at
// once; in remote and run mode the first servo reply of any robot ended the
// call, which then reported the state that reply left.
TEST_F(CapiMotion, ServoPowerOnIsAnsweredByTheReplyAboutItsRobot)
{
    connectTo("127.0.63.2");
    sim->link().setReply(0x2301, 0x2303, "{\"deadman\":1}\n");
    const auto servo = [](int robot, int status, int delayMs) {
        return ovksim::SimReply{0x2003,
                                QByteArray("{\"mode\":0,\"robot\":") + QByteArray::number(robot) + ",\"status\":"
                                    + QByteArray::number(status) + "}\n",
                                delayMs};
    };
    const struct {
        const char* what;
        int mode;
        int standIn;  // 0: robot 1 selected; else all robots, with this one standing in
        int servoBefore;
        std::vector<ovksim::SimReply> replies;
        bool result;
        int servoAfter;
        int timedOut;
    } rows[] = {
        {"teach: robot 2 on, then robot 1 off", 0, 0, 1, {servo(2, 1, 0), servo(1, 0, 100)}, false, 0, 0},
        {"teach: robot 2 off, then robot 1 on", 0, 0, 0, {servo(2, 0, 0), servo(1, 1, 100)}, true, 1, 0},
        // Stored for no robot: the servo state stays as it was.
        {"teach, all robots by robot 1: robot 1 on", 0, 1, 3, {servo(1, 1, 0)}, true, 3, 0},
        {"teach, all robots by robot 2: robot 1 on, then robot 2 off", 0, 2, 3, {servo(1, 1, 0), servo(2, 0, 100)},
         false, 3, 0},
        // Stored whichever robot they are about: the last one is left.
        {"remote: robot 2 on, then robot 1 off", 1, 0, 1, {servo(2, 1, 0), servo(1, 0, 100)}, false, 0, 0},
        {"remote: robot 2 off, then robot 1 on", 1, 0, 0, {servo(2, 0, 0), servo(1, 1, 100)}, true, 1, 0},
        {"run: robot 2 on, then robot 1 off", 2, 0, 1, {servo(2, 1, 0), servo(1, 0, 100)}, false, 0, 0},
        // Last: their calls' requests stay out for the late replies they
        // never get.
        {"teach: robot 2 only", 0, 0, 1, {servo(2, 1, 0)}, false, 1, 1},
        {"remote: robot 2 only", 1, 0, 0, {servo(2, 1, 0)}, false, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        setMode(row.mode);
        MoreRobot::g_CurRobot = 1;
        MoreRobot::g_RobotAll_ONE = 1;
        setServo(row.servoBefore);
        if (row.standIn != 0) {
            MoreRobot::g_CurRobot = 0;
            MoreRobot::g_RobotAll_ONE = row.standIn;
        }
        sim->link().clearFrames();
        sim->link().setReplyRule(0x2001, [replies = row.replies](const SimFrame&) { return replies; });
        capitest::TimedOutWaits timedOut;
        EXPECT_EQ(servo_power_on(), row.result);
        EXPECT_EQ(timedOut.count(), row.timedOut);
        EXPECT_EQ(get_servo_state(), row.servoAfter);
        // The next row starts with no reply of this one still on its way.
        flush();
        sim->link().setNoReply(0x2001);
        const int named = row.standIn != 0 ? row.standIn : 1;
        EXPECT_EQ(payloads(0x2001), std::vector<QByteArray>{QByteArray("{\"robot\":") + QByteArray::number(named)
                                                            + ",\"status\":1}\n"});
    }
}

// Replies come in the order of their requests, and a servo or deadman
// request goes out at once also while an earlier one is unanswered: each
// call's answer is the reply after the replies of the requests in front.

namespace {

// What a scripted controller did: when it answered (or will answer) its
// requests, by their number from 1.
struct AnswerTimes {
    std::mutex mutex;
    std::vector<Clock::time_point> due;
    std::atomic<int> requests{0};
    // Milliseconds from now until `ms` after request `n`'s reply is due.
    int msUntilAfter(std::size_t n, int ms)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const long long left = msBetween(Clock::now(), due.at(n - 1)) + ms;
        return static_cast<int>(std::max(0LL, left));
    }
    void note(int delayMs)
    {
        std::lock_guard<std::mutex> lock(mutex);
        due.push_back(Clock::now() + std::chrono::milliseconds(delayMs));
    }
    Clock::time_point dueOf(std::size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return due.at(n - 1);
    }
};

QByteArray servoReport(int status)
{
    return QByteArray("{\"mode\":0,\"robot\":1,\"status\":") + QByteArray::number(status) + "}\n";
}

} // namespace

// A retry after a call whose servo reply is late: the controller sends that
// late reply once the retry has come (so after the retry went out), or
// before the retry is made, and answers the retry after it, right after
// or 3.5 s after it came. The retry is true exactly when a servo reply
// that says 1 came after its request went out: the late one, or its own.
// A late 0 goes to the first request, and the retry waits on for its own
// reply (which may be as late as that one). Before, a late 1 that came
// after the retry went out went to the first request only, and the retry
// reported its own reply, or false after 6 s when it never came.
TEST_F(CapiMotion, ARetryIsTrueOnAServoReplyThatSaysOnAfterItWentOut)
{
    connectTo("127.0.66.1");
    // Servo replies handled, counted on the reading thread (connected before
    // the query below, which the reading thread answers after it).
    const auto handled = std::make_shared<std::atomic<int>>(0);
    const QMetaObject::Connection counting =
        QObject::connect(gRobot, &Robot::robot_servo_changed, [handled](const QByteArray&) { ++*handled; });
    setMode(1);  // remote: the servo request alone
    const struct {
        const char* what;
        int lateStatus;
        bool lateBeforeRetry;  // else once the retry came
        int retryStatus;       // -1: the retry is never answered
        int retryDelayMs;
        bool result;
    } rows[] = {
        {"late on after the retry, retry's own on", 1, false, 1, 100, true},
        {"late on after the retry, retry's own off", 1, false, 0, 100, true},
        {"late off (a refusal), retry's own on right after", 0, false, 1, 100, true},
        {"late off (a refusal), retry's own on 3.5 s after it came", 0, false, 1, 3500, true},
        {"late off (a refusal), retry's own off", 0, false, 0, 100, false},
        {"late on before the retry, retry's own off", 1, true, 0, 100, false},
        // Last: the retry's request stays out for the reply it never gets.
        {"late on after the retry, retry never answered", 1, false, -1, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        setServo(2);
        const int servoRepliesBefore = handled->load();
        const auto times = std::make_shared<AnswerTimes>();
        sim->link().setReplyRule(0x2001, [this, times, row](const SimFrame&) {
            const int n = ++times->requests;
            std::vector<ovksim::SimReply> out;
            if (n == 1 && row.lateBeforeRetry)
                out.push_back({0x2003, servoReport(row.lateStatus), Robot::kSyncWaitTimeoutMs + 200});
            if (n == 2) {
                if (!row.lateBeforeRetry)
                    sim->link().push(0x2003, servoReport(row.lateStatus));
                if (row.retryStatus >= 0) {
                    times->note(row.retryDelayMs);
                    out.push_back({0x2003, servoReport(row.retryStatus), row.retryDelayMs});
                }
            }
            return out;
        });
        sim->link().clearFrames();
        capitest::TimedOutWaits timedOut;
        EXPECT_FALSE(servo_power_on()) << "the first call got a reply within its bound";
        EXPECT_EQ(timedOut.count(), 1);
        if (row.lateBeforeRetry) {
            ASSERT_TRUE(eventually([] { return gRobot->get_servo_reply_status() == 1; }, kReplyTimeoutMs));
        }
        EXPECT_EQ(servo_power_on(), row.result);
        const Clock::time_point returned = Clock::now();
        EXPECT_EQ(timedOut.count(), 1) << "the retry ran out of time";
        ASSERT_EQ(times->requests.load(), 2);
        // Answered by its own reply: it returned once that reply had come.
        if (row.retryStatus >= 0 && (row.lateStatus == 0 || row.lateBeforeRetry)) {
            EXPECT_GE(returned, times->dueOf(1)) << "the retry returned before its own reply came";
        }
        // The next row starts once every reply of this one was handled.
        sim->link().setNoReply(0x2001);
        const int replies = row.retryStatus >= 0 ? 2 : 1;
        EXPECT_TRUE(eventually([&] { return handled->load() >= servoRepliesBefore + replies; }, kReplyTimeoutMs));
    }
    QObject::disconnect(counting);
}

// A host's ordinary retry loop, while (!servo_power_on()) {}, against
// controllers that answer late or not at all for a while: every call sends
// one request and waits for an answer, and the loop ends true once the
// controller answers the calls' requests, each with its own reply. Before,
// once a reply was late or missing, every call returned false at once for
// as long as it was due (6 s): thousands of requests in half a second.
// A request that is never answered leaves one retry unanswered at most (its
// reply goes to that request), and a request of a connection that was lost
// none.
TEST_F(CapiMotion, AServoOnRetryLoopSendsAboutOneRequestPerCall)
{
    connectTo("127.0.66.2");
    // Servo replies handled, counted on the reading thread (connected before
    // the query below, which the reading thread answers after it).
    const auto handled = std::make_shared<std::atomic<int>>(0);
    const QMetaObject::Connection counting =
        QObject::connect(gRobot, &Robot::robot_servo_changed, [handled](const QByteArray&) { ++*handled; });
    setMode(1);  // remote: the servo request alone
    enum class Controller { AnswersLate, DropsFirst, DropsFirstTwo, DropsEverySecond, LosesTheConnection };
    const struct {
        const char* what;
        Controller controller;
        int mostRequests;
    } rows[] = {
        // The retry's claim lines up behind the first's, whose reply it sees
        // come: it waits on for its own. Under load the first reply may come
        // before the retry is out: then the next retry is the one.
        {"every request answered 3.5 s after it came", Controller::AnswersLate, 3},
        // The first call whose request is answered at once ends the loop,
        // whatever requests in front were never answered.
        {"the first request never answered, the others at once", Controller::DropsFirst, 2},
        {"the first two never answered, the others at once", Controller::DropsFirstTwo, 3},
        {"every second request never answered, the first too", Controller::DropsEverySecond, 2},
        // Calls while the link is down send nothing and return at once.
        {"the connection lost while the first request is out", Controller::LosesTheConnection, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto requests = std::make_shared<std::atomic<int>>(0);
        const auto answered = std::make_shared<std::atomic<int>>(0);
        const int servoRepliesBefore = handled->load();
        sim->link().setReplyRule(0x2001, [this, requests, answered, controller = row.controller](const SimFrame&) {
            const int n = ++*requests;
            int delayMs = 0;
            switch (controller) {
            case Controller::AnswersLate: delayMs = 3500; break;
            case Controller::DropsFirst:
                if (n == 1)
                    return std::vector<ovksim::SimReply>{};
                break;
            case Controller::DropsFirstTwo:
                if (n <= 2)
                    return std::vector<ovksim::SimReply>{};
                break;
            case Controller::DropsEverySecond:
                if (n % 2 == 1)
                    return std::vector<ovksim::SimReply>{};
                break;
            case Controller::LosesTheConnection:
                if (n == 1) {
                    sim->link().dropConnection();
                    return std::vector<ovksim::SimReply>{};
                }
                break;
            }
            ++*answered;
            return std::vector<ovksim::SimReply>{{0x2003, servoReport(1), delayMs}};
        });
        capitest::TimedOutWaits timedOut;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(2 * kReplyTimeoutMs);
        int calls = 1;
        bool on = false;
        // Guarded: a loop that floods ends after 100 requests.
        while (!(on = servo_power_on()) && requests->load() <= 100 && Clock::now() < end)
            ++calls;
        EXPECT_TRUE(on) << "the loop did not end";
        EXPECT_LE(requests->load(), row.mostRequests);
        if (row.controller != Controller::LosesTheConnection) {
            EXPECT_EQ(calls, requests->load()) << "a call sent no request, or returned without waiting";
            EXPECT_EQ(timedOut.count(), requests->load() - 1) << "a call returned before it ran out of time";
        } else {
            EXPECT_EQ(timedOut.count(), 0) << "a call waited for a request of the connection lost";
        }
        // The next row starts once every reply of this one was handled: the
        // loop may end on an earlier request's reply while its own is still
        // on its way (late answers), and that one must not end the next
        // row's first call.
        sim->link().setNoReply(0x2001);
        EXPECT_TRUE(
            eventually([&] { return handled->load() >= servoRepliesBefore + answered->load(); }, kReplyTimeoutMs));
    }
    QObject::disconnect(counting);
}

// The deadman request and its reply: servo_power_off's release right after
// a servo_power_on whose deadman reply is late (1.5 s: the servo reply came
// at once), or comes at once and again once the release has come, goes out
// at once, leaves that reply to servo_power_on's request and returns on its
// own reply, the 0, which comes after it: right after, 1.1 s or 3.5 s after
// the release (the deadman state it leaves is the release's). Before, it
// returned at once, before any reply, as another deadman request was out;
// later, on the second copy of servo on's 1, which went to its claim by
// request order.
TEST_F(CapiMotion, ServoPowerOffReturnsOnItsOwnDeadmanReplyAfterALateOne)
{
    connectTo("127.0.66.3");
    const struct {
        const char* what;
        int servoOnDelayMs;
        bool repeated;           // servo on's reply sent again once the release came
        int releaseDelayMs;      // -1: right after servo on's reply
    } rows[] = {
        {"release answered right after the late reply", 1500, false, -1},
        {"release answered 3.5 s after it came", 1500, false, 3500},
        {"servo on's 1 repeated once the release came, release answered 1.1 s after", 0, true, 1100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        setMode(0);
        setServo(1);
        sim->link().setReply(0x2001, 0x2003, servoReport(1));
        // Each deadman request answered with its own value: servo on's first,
        // the release after it.
        const auto times = std::make_shared<AnswerTimes>();
        sim->link().setReplyRule(0x2301, [this, times, row](const SimFrame& request) {
            const int value = capitest::parse(request.payload).value("deadman").toInt();
            const int n = ++times->requests;
            if (n == 2 && row.repeated)
                sim->link().push(0x2303, "{\"deadman\":1}\n");
            const int delayMs = n == 1                   ? row.servoOnDelayMs
                                : row.releaseDelayMs < 0 ? times->msUntilAfter(1, 100)
                                                         : row.releaseDelayMs;
            times->note(delayMs);
            return std::vector<ovksim::SimReply>{
                {0x2303, QByteArray("{\"deadman\":") + QByteArray::number(value) + "}\n", delayMs}};
        });
        capitest::TimedOutWaits timedOut;
        ASSERT_TRUE(servo_power_on());
        servo_power_off();
        const Clock::time_point returned = Clock::now();
        EXPECT_EQ(timedOut.count(), 0);
        ASSERT_EQ(times->requests.load(), 2);
        EXPECT_GE(returned, times->dueOf(2)) << "servo_power_off returned before its own reply came";
        EXPECT_EQ(gRobot->get_deadman_state(), 0);
        sim->link().setNoReply(0x2301);
    }
}

// A controller that reports the deadman only when it changes, with the
// deadman held: servo_power_on's deadman request (1) gets no reply, and
// servo_power_off right after is answered at once with {"deadman":0}. That
// reply says what the release asked for: it returns on it at once. Before,
// the reply went to servo_power_on's claim, the oldest, and the release
// waited until its own claim lapsed (6 s).
TEST_F(CapiMotion, ServoPowerOffReturnsOnItsReleaseReplyBehindAnUnansweredDeadman)
{
    connectTo("127.0.66.4");
    setMode(0);
    setServo(1);
    sim->link().setReply(0x2001, 0x2003, servoReport(1));
    const auto deadman = std::make_shared<std::atomic<int>>(1);
    sim->link().setReplyRule(0x2301, [deadman](const SimFrame& request) {
        const int value = capitest::parse(request.payload).value("deadman").toInt();
        if (deadman->exchange(value) == value)
            return std::vector<ovksim::SimReply>{};
        return std::vector<ovksim::SimReply>{{0x2303, QByteArray("{\"deadman\":") + QByteArray::number(value) + "}\n"}};
    });
    capitest::TimedOutWaits timedOut;
    ASSERT_TRUE(servo_power_on());
    const long long ms = capitest::timed([] { servo_power_off(); });
    EXPECT_EQ(timedOut.count(), 0) << "the release waited past its reply";
    EXPECT_LT(ms, Robot::kSyncWaitTimeoutMs) << "the release waited past its reply";
    EXPECT_EQ(gRobot->get_deadman_state(), 0);
    EXPECT_EQ(sim->link().payloadsOnceArrived(0x2301, 2, kReplyTimeoutMs),
              (std::vector<QByteArray>{"{\"deadman\":1}\n", "{\"deadman\":0}\n"}));
}

// The controller ignores the first servo request, answers the second with
// 1 and the third with 0, each at once: the first call runs into its
// bound, the second is true and the third false, both at once. The second
// call's 1 goes to the first call's request, still out, and answers the
// second call as well (it asked for 1); its claim goes with the answer.
// Before, that claim stayed, took the third call's refusal, and the third
// call waited until its own claim lapsed (6 s).
TEST_F(CapiMotion, TheCallAfterALostServoRequestIsAnsweredAtOnce)
{
    connectTo("127.0.66.5");
    setMode(1);  // remote: the servo request alone
    const auto requests = std::make_shared<std::atomic<int>>(0);
    sim->link().setReplyRule(0x2001, [requests](const SimFrame&) {
        const int n = ++*requests;
        if (n == 1)
            return std::vector<ovksim::SimReply>{};
        return std::vector<ovksim::SimReply>{{0x2003, servoReport(n == 2 ? 1 : 0), 0}};
    });
    capitest::TimedOutWaits timedOut;
    EXPECT_FALSE(servo_power_on());
    EXPECT_EQ(timedOut.count(), 1);
    EXPECT_TRUE(servo_power_on());
    bool third = true;
    const long long ms = capitest::timed([&] { third = servo_power_on(); });
    EXPECT_FALSE(third);
    EXPECT_EQ(timedOut.count(), 1) << "a call after the lost request ran out of time";
    EXPECT_LT(ms, Robot::kSyncWaitTimeoutMs) << "the refusal did not answer the call at once";
    EXPECT_EQ(requests->load(), 3);
}

// start_jogging while the link is down: its own check leaves nothing
// behind, no jog timer running, no jogging state, nothing handed to a
// socket. Without it the call armed the timer and marked the jog, and only
// the send's refusal and the first repeat's look at the connection kept the
// steps from going out.
TEST_F(CapiMotion, StartJoggingWhileTheLinkIsDownLeavesNothingBehind)
{
    connectTo("127.0.56.4");
    setMode(0);
    setServo(3);
    // Nothing listens any more: the link cannot come back during the call.
    sim->stop();
    ASSERT_TRUE(eventually([] { return !connection_status(); }, kReplyTimeoutMs));
    const quint64 sentBefore = TcpConnectModule::framesSentByThisThread();
    start_jogging(1, true);
    EXPECT_FALSE(gRobot->jogTimer->isActive());
    EXPECT_FALSE(gRobot->get_jogTimer_state());
    EXPECT_EQ(TcpConnectModule::framesSentByThisThread(), sentBefore);

    // The controller is back and the link reconnects by itself: no step of
    // that call goes out on the new connection.
    sim = std::make_unique<ControllerSimulator>("127.0.56.4");
    ASSERT_TRUE(sim->start());
    ASSERT_TRUE(eventually([] { return connection_status(); }, kReplyTimeoutMs));
    pumpFor(5 * Robot::kJogRepeatMs);
    flush();
    EXPECT_TRUE(sim->link().framesWithWord(0x2901).empty());
    EXPECT_FALSE(gRobot->get_jogTimer_state());
}

TEST_F(CapiMotion, JoggingOutsideTeachModeAndOuterAxes)
{
    connectTo("127.0.0.87");
    setMode(1);
    setServo(3);

    // Remote mode: exactly two requests, one period apart, then silence.
    start_jogging(2, false);
    ASSERT_TRUE(eventually([&] { get_servo_state(); return sim->link().framesWithWord(0x2901).size() >= 2; },
                           kReplyTimeoutMs));
    pumpFor(800);
    flush();
    const std::vector<SimFrame> jogs = sim->link().framesWithWord(0x2901);
    ASSERT_EQ(jogs.size(), 2u);
    EXPECT_GE(msBetween(jogs[0].time, jogs[1].time), 150);
    for (const SimFrame& f : jogs)
        EXPECT_EQ(f.payload, QByteArray("{\"axis\":2,\"direction\":-1}\n"));
    stop_jogging(2);
    ASSERT_TRUE(sim->link().waitForFrame(0x2902, kReplyTimeoutMs));

    // Outer-axis selection (a host setting of the facade): axes 1..5 go out
    // as 8..12, axes 6 and 7 send nothing.
    gRobot->setOuterAxisJog(1);
    const struct {
        int axis;
        int sent;  // 0: nothing
    } rows[] = {{1, 8}, {2, 9}, {3, 10}, {4, 11}, {5, 12}, {6, 0}, {7, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.axis);
        sim->link().clearFrames();
        start_jogging(row.axis, true);
        stop_jogging(row.axis);
        flush();
        const std::vector<QByteArray> sent = payloads(0x2901);
        if (row.sent == 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.front(),
                      QByteArray("{\"axis\":") + QByteArray::number(row.sent) + ",\"direction\":1}\n");
        }
        EXPECT_EQ(payloads(0x2902), std::vector<QByteArray>{QByteArray("{\"axis\":") +
                                                            QByteArray::number(row.axis) + "}\n"});
    }
}

TEST_F(CapiMotion, RunningState)
{
    connectTo("127.0.0.88");
    const struct {
        int selected;
        int standIn;
        QByteArray request;
        QByteArray reply;
        int result;
    } rows[] = {
        {1, 1, "{\"robot\":1}\n", "{\"robot\":1,\"status\":2}\n", 2},
        {1, 1, "{\"robot\":1}\n", "{\"status\":0}\n", 0},
        {0, 4, "{\"robot\":4}\n", "{\"robot\":4,\"status\":1}\n", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply.toStdString());
        MoreRobot::g_CurRobot = row.selected;
        MoreRobot::g_RobotAll_ONE = row.standIn;
        sim->link().clearFrames();
        sim->link().setReply(0x3D02, 0x3D03, row.reply);
        capitest::TimedOutWaits timedOut;
        const auto t0 = Clock::now();
        EXPECT_EQ(get_robot_running_state(), row.result);
        EXPECT_EQ(timedOut.count(), 0);
        EXPECT_LT(msBetween(t0, Clock::now()), Robot::kSyncWaitTimeoutMs);
        EXPECT_EQ(payloads(0x3D02), std::vector<QByteArray>{row.request});
    }
    // No answer: the query ends at its bound with the state stored before.
    sim->link().setNoReply(0x3D02);
    const auto t0 = Clock::now();
    EXPECT_EQ(get_robot_running_state(), 1);
    EXPECT_GE(msBetween(t0, Clock::now()), Robot::kSyncWaitTimeoutMs - 100);
}

// A controller that stops reading while the host streams moves past the
// send bound (4 MiB unsent in the library, beyond what the system's buffers
// hold), with a stop after every tenth move, each stop in turn (after every
// fifth past the bound), and once the bound is reached a burst of stops
// that fills what room is left, so that the later ones wait, and then
// servo_power_off, whose release waits too: no stop is dropped. Once the controller reads
// again, every stop call is followed by a stop of its kind that comes
// after every move sent before the call and before every move sent after
// it (a stop that waits holds back what comes after it). Before, past the
// bound every frame was dropped, stops too.
TEST_F(CapiMotion, NoStopIsDroppedWhileTheControllerDoesNotRead)
{
    connectTo("127.0.94.1");
    setMode(0);
    setServo(1); // servo_power_off sends its release
    const struct {
        const char* name;
        uint16_t word;
        void (*call)();
    } stops[] = {
        {"stop_jogging", 0x2902, [] { stop_jogging(1); }},
        {"stop_job", 0x2503, [] { stop_job(); }},
        {"pause_job", 0x2401, [] { pause_job(); }},
        {"set_servo_state(0)", 0x2001, [] { set_servo_state(0); }},
        {"continuous_motion_stop", 0x50B9, [] { continuous_motion_stop(); }},
        {"continuous_motion_suspend", 0x50B7, [] { continuous_motion_suspend(); }},
        // Last, called once: it waits its bound for the reply that does not
        // come.
        {"servo_power_off", 0x2301, [] { servo_power_off(); }},
    };
    constexpr std::size_t kStops = sizeof stops / sizeof stops[0];
    constexpr uint16_t kMovs = 0x4504;
    // About 48 KB a move: the bound is reached within a few hundred.
    constexpr int kPoints = 500;
    constexpr int kMaxMoves = 2000;
    constexpr int kMovesPastTheBound = 35;
    // Stops of a few dozen bytes each fill what room a move left.
    constexpr int kMaxBurst = 5000;
    std::vector<std::vector<double>> values(kPoints, std::vector<double>(6));
    std::vector<double*> points(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        for (int j = 0; j < 6; ++j)
            values[i][j] = i * 6 + j + 0.123456789;
        points[i] = values[i].data();
    }

    // A report every half second keeps the link's watchdog quiet while the
    // controller reads nothing.
    sim->link().setStopReading(true);
    sim->link().startTrickle(0x2603, "{\"speed\":5}\n", 500);
    const ovktest::DebugLines full("send queue full");
    const ovktest::DebugLines waits("waits until it reads");
    // Every spell of dropping has its line: a marker refused while stops
    // waited starts a spell of its own.
    std::mutex drainedMutex;
    std::vector<QString> drainedLines;
    const ovktest::DebugLines drained("send queue drained", [&](const QString& line) {
        std::lock_guard<std::mutex> lock(drainedMutex);
        drainedLines.push_back(line);
    });
    struct Call {
        std::size_t stop;
        int movesBefore;
    };
    std::vector<Call> calls;
    const auto callStop = [&](std::size_t stop, int movesBefore) {
        stops[stop].call();
        calls.push_back(Call{stop, movesBefore});
    };
    int moves = 0;
    int boundAt = -1;
    int burst = 0;
    std::size_t turn = 0;
    while (moves < kMaxMoves && (boundAt < 0 || moves < boundAt + kMovesPastTheBound)) {
        values[0][0] = moves; // the move's number
        robot_movs(kPoints, points.data(), 10, 0, 10, 10);
        ++moves;
        if (moves % (boundAt < 0 ? 10 : 5) == 0)
            callStop(turn++ % (kStops - 1), moves);
        if (boundAt < 0 && full.count() > 0) {
            boundAt = moves;
            // Until one waits, then two rounds more: identical ones that
            // wait take each other's place.
            for (; burst < kMaxBurst && waits.count() == 0; ++burst)
                callStop(burst % (kStops - 1), moves);
            for (int more = 0; more < 2 * static_cast<int>(kStops - 1); ++more, ++burst)
                callStop(burst % (kStops - 1), moves);
            callStop(kStops - 1, moves);
        }
    }
    ASSERT_GE(boundAt, 0) << "the send bound was never reached";
    EXPECT_GT(waits.count(), 0) << "no stop waited (" << burst << " called at the bound)";
    sim->link().setStopReading(false);
    sim->link().stopTrickle();
    // Everything that went out has arrived once a marker sent after it has
    // (markers are dropped too until the controller has taken the queue).
    ASSERT_TRUE(eventually(
        [&] {
            gRobot->sendCommandData(kMarker, QByteArray());
            return !sim->link().framesWithWord(kMarker).empty();
        },
        kReplyTimeoutMs))
        << "the controller never got the queue";
    // The debug lines name what was dropped: the moves in one spell's.
    {
        std::lock_guard<std::mutex> lock(drainedMutex);
        const QRegularExpression movesDropped("dropped: .*0x4504 x[0-9]+ \\([0-9]+ bytes\\)");
        EXPECT_TRUE(std::any_of(drainedLines.begin(), drainedLines.end(),
                                [&](const QString& line) { return line.contains(movesDropped); }))
            << qPrintable(QStringList(drainedLines.begin(), drainedLines.end()).join(QLatin1Char('\n')));
    }

    // The arrival order: each move's number, or -1 for another frame; and
    // at each place the highest number that came before it and the lowest
    // that came after it.
    const std::vector<SimFrame> frames = sim->link().frames();
    const std::size_t n = frames.size();
    std::vector<int> moveAt(n, -1);
    int movesArrived = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (frames[i].word != kMovs)
            continue;
        // The first value of the first point (read without parsing the
        // whole move, which is slow under the sanitizers).
        const QByteArray head = "\"pos\":[[";
        const int at = frames[i].payload.indexOf(head);
        ASSERT_GE(at, 0) << "a move without its points";
        moveAt[i] = static_cast<int>(std::strtod(frames[i].payload.constData() + at + head.size(), nullptr));
        ++movesArrived;
    }
    EXPECT_LT(movesArrived, moves) << "no move was dropped at the bound";
    std::vector<int> highestBefore(n, -1);
    std::vector<int> lowestAfter(n, kMaxMoves);
    for (std::size_t i = 1; i < n; ++i)
        highestBefore[i] = std::max(highestBefore[i - 1], moveAt[i - 1]);
    for (std::size_t i = n - 1; i-- > 0;)
        lowestAfter[i] = std::min(lowestAfter[i + 1], moveAt[i + 1] < 0 ? kMaxMoves : moveAt[i + 1]);
    int missing = 0;
    for (const Call& call : calls) {
        bool followed = false;
        for (std::size_t p = 0; p < n && !followed; ++p)
            followed = frames[p].word == stops[call.stop].word && highestBefore[p] < call.movesBefore
                       && lowestAfter[p] >= call.movesBefore;
        if (!followed && ++missing <= 10) {
            ADD_FAILURE() << stops[call.stop].name << " after move " << call.movesBefore
                          << ": no stop of its kind came after the moves before it and before the moves after it";
        }
    }
    EXPECT_EQ(missing, 0) << "of " << calls.size() << " stop calls, " << boundAt << " moves before the bound and "
                          << moves << " in all";
}
