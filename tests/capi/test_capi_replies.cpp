// Blocking queries of the C interface end on their own reply, through the
// exported C functions against the simulator: a plain sequence of requests
// and queries, unasked reports during a query, a fast query beside a slow
// one, replies that come after the bound or never, a query right after a
// connect or a reconnect, a query behind a report burst at an idle host, the
// second reply of servo_power_on, many queries while the connecting thread
// only joins, the connection state seen from another thread, eight threads
// against a silent controller, a reply after the wait ran out, the claims of
// an ended connection, the waits of queries one at a time, a reply read
// before its request was written or waiting unread from before it, a query
// whose turn comes after its bound, a query whose bound ends before its
// request is written, requests that act written late, a query behind bytes
// the socket holds, a selection report between a request and its reply, an
// unasked report read before a selection report. Loopback addresses
// 127.0.34.1 to 127.0.34.22, 127.0.90.2 to 127.0.90.4; every case runs in a
// process of its own under CTest.
#include "capitestutil.h"
#include "linktestutil.h"
#include "morerobot.h"
#include "robot.h"
#include "tcpconnectmodule.h"
#include "tcpconnectmoduleprivate.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using capitest::addr;
using capitest::eventually;
using capitest::msBetween;
using capitest::json;
using capitest::parse;
using capitest::positionReply;
using capitest::timed;
using ovksim::ControllerSimulator;
using ovksim::SimFrame;
using ovksim::SimReply;
using Clock = std::chrono::steady_clock;

namespace {

// Bound of every wait for a condition: things that take milliseconds, on a
// loaded machine under a sanitizer.
constexpr int kBoundMs = 60000;
// A query left waiting for its bound takes at least the bound by the
// library's own clock; one that ends on its reply, or at once, takes less
// (milliseconds, seconds on a loaded machine).
constexpr long long kWaitedOutMs = Robot::kSyncWaitTimeoutMs;
// Longest a query may take, its 3 s bound included, on a loaded machine.
constexpr long long kBoundWithSlackMs = 10000;

// The simulator answers `word` with `reply`, numbering the requests from 1:
// `payloadOf(n)` is the payload of the n-th answer. Answers leave in the
// order the requests came, also when one of them is held back: `delayOf(n)`
// (milliseconds, negative: never answered) delays the n-th, and every later
// answer leaves after it.
struct OrderedReplies {
    std::mutex mutex;
    int served = 0;
    Clock::time_point lastDue = Clock::now();

    ovksim::ReplyRule rule(uint16_t reply, std::function<QByteArray(int)> payloadOf,
                           std::function<int(int)> delayOf = nullptr)
    {
        return [this, reply, payloadOf, delayOf](const SimFrame&) {
            std::lock_guard<std::mutex> lock(mutex);
            const int n = ++served;
            const int delay = delayOf ? delayOf(n) : 0;
            if (delay < 0)
                return std::vector<SimReply>{};
            const auto now = Clock::now();
            // Behind an answer still held back, well after it: the simulator
            // schedules each answer from its own clock reading, so answers due
            // close together may leave in either order on a loaded machine.
            const auto after = lastDue > now ? lastDue + std::chrono::milliseconds(300) : now;
            const auto due = std::max(now + std::chrono::milliseconds(delay), after);
            lastDue = due;
            const int wait = static_cast<int>(msBetween(now, due));
            return std::vector<SimReply>{{reply, payloadOf(n), wait}};
        };
    }
};

class CapiReplies : public capitest::SimConnectedTest {
protected:
    void SetUp() override { MoreRobot::g_CurRobot = 1; }

    // The controller sends `payload` as `word` unasked, then a deadman
    // report of `marker`: once that one is stored, the first frame has been
    // handled to the end. True when it was.
    bool pushHandled(uint16_t word, const QByteArray& payload, int marker)
    {
        Robot* robot = Robot::_pInstance;
        return robot && sim->link().push(word, payload) &&
               sim->link().push(0x2303, "{\"deadman\":" + QByteArray::number(marker) + "}\n") &&
               eventually([&] { return robot->get_deadman_state() == marker; }, kBoundMs);
    }

    // The controller answers each position query with the frame it asked
    // for ("coord") as every value: the answer tells which request it is.
    void answerPositionsWithTheirCoord()
    {
        sim->link().setReplyRule(0x2F07, [](const SimFrame& f) {
            const int coord = parse(f.payload).value("coord").toInt();
            return std::vector<SimReply>{{0x2F08, positionReply(coord, coord)}};
        });
    }

    // The query for frame 1 gave up: the next position query (frame 2) gets
    // its own answer at once, not held up by the first one's claim, and no
    // request for frame 1 reached the controller after its call returned.
    void expectTheNextQueryAnsweredAndNothingOfTheFirst()
    {
        std::array<double, 6> pos{};
        const long long ms = timed([&] { get_current_position(pos.data(), 2); });
        EXPECT_EQ(pos[0], 2) << "the next query did not get its own answer";
        EXPECT_LT(ms, kWaitedOutMs) << "the next query waited for the first one's claim";
        for (const SimFrame& f : sim->link().framesWithWord(0x2F07))
            EXPECT_NE(parse(f.payload).value("coord").toInt(), 1) << "the first query's request went out after its call";
    }

    // A word the dispatcher knows no notification for: handed on as it is
    // (receivedData), on the link thread to a direct slot.
    static constexpr quint16 kUnknownReport = 0x1234;
    // Holds the link thread, which writes what the host hands over, in a
    // direct slot of the unknown report "hold" (a host's own code run
    // there) until releaseLinkThread; true once it is held. The slot and
    // the flags it reads are statics: connected while the link thread
    // runs, it captures nothing that thread would read unordered.
    static std::atomic<bool> linkHeld;
    static std::atomic<bool> linkReleased;
    bool holdLinkThread()
    {
        if (!holdSlot) {
            TcpConnectModule* link = Robot::_pInstance.load()->getSharePoint().data();
            holdSlot = QObject::connect(
                link, &TcpConnectModule::receivedData, link,
                [](quint16 word, QByteArray payload) {
                    if (word != kUnknownReport || !payload.contains("hold"))
                        return;
                    linkHeld = true;
                    eventually([] { return linkReleased.load(); }, kBoundMs);
                },
                Qt::DirectConnection);
        }
        linkHeld = false;
        linkReleased = false;
        return sim->link().push(kUnknownReport, "{\"data\":\"hold\"}\n")
               && eventually([] { return linkHeld.load(); }, kBoundMs);
    }
    void releaseLinkThread() { linkReleased = true; }
    QMetaObject::Connection holdSlot;

    // Used by the reply rules on the simulator thread: members, so that they
    // outlive it (TearDown stops it).
    OrderedReplies replies;
    std::atomic<int> served{0};
    std::atomic<int> round{0};
};

std::atomic<bool> CapiReplies::linkHeld{false};
std::atomic<bool> CapiReplies::linkReleased{false};

} // namespace

// ---- the selection between a request and its reply --------------------------

namespace {

// A query whose reply names the robot it is about. The controller answers
// its request with "robot 2 selected" and then the reply about robot 1, the
// robot the request named, carrying `value`; `call` makes the C call and
// gives the value it returned (a position or motor array: its first value
// that tells the reply apart).
struct SelectionRow {
    const char* what;
    uint16_t request;
    std::function<SimReply(int value)> reply;
    std::function<double()> call;
};

QJsonArray arrayOf(int value, int count)
{
    QJsonArray values;
    for (int i = 0; i < count; ++i)
        values.append(value);
    return values;
}

const std::vector<SelectionRow>& selectionRows()
{
    static const std::vector<SelectionRow> rows = {
        {"coordinate frame", 0x2202,
         [](int v) { return SimReply{0x2203, json(QJsonObject{{"coord", v % 4}, {"robot", 1}})}; },
         [] { return static_cast<double>(get_current_coord()); }},
        {"tool number", 0x380B,
         [](int v) { return SimReply{0x380C, json(QJsonObject{{"curToolNum", v}, {"robot", 1}})}; },
         [] { return static_cast<double>(get_current_tool_hand()); }},
        {"global position", 0x5605,
         [](int v) {
             return SimReply{0x5606, json(QJsonObject{{"posName", "GP0007"}, {"posValue", arrayOf(v, 14)}, {"robot", 1}})};
         },
         [] {
             std::array<double, 14> out{};
             get_GPosition("GP0007", out.data());
             return out[13];
         }},
        {"torques", 0x2A06,
         [](int v) {
             return SimReply{0x2A07, json(QJsonObject{{"robot", 1}, {"torq", arrayOf(v, 7)}, {"maxTorq", arrayOf(v, 7)}})};
         },
         [] {
             std::array<double, 7> torq{}, maxTorq{};
             std::array<double, 5> sync{}, maxSync{};
             get_motor_torque(torq.data(), maxTorq.data(), sync.data(), maxSync.data());
             return torq[0];
         }},
        {"motor speeds", 0x2A04,
         [](int v) { return SimReply{0x2A05, json(QJsonObject{{"robot", 1}, {"vel", arrayOf(v, 7)}})}; },
         [] {
             std::array<double, 7> vel{}, maxVel{};
             std::array<double, 5> sync{}, maxSync{};
             get_motor_vel(vel.data(), maxVel.data(), sync.data(), maxSync.data());
             return vel[0];
         }},
        {"motor overloads", 0x2A0A,
         [](int v) { return SimReply{0x2A0B, json(QJsonObject{{"motorOverload", arrayOf(v, 7)}, {"robot", 1}})}; },
         [] {
             std::array<double, 7> load{};
             std::array<double, 5> sync{};
             get_motor_overload(load.data(), sync.data());
             return load[0];
         }},
        // The servo reply says what the request asked for: the call's
        // answer is whether it came (1) or not.
        {"servo on", 0x2001,
         [](int) { return SimReply{0x2003, json(QJsonObject{{"mode", 0}, {"robot", 1}, {"status", 1}})}; },
         [] { return servo_power_on() ? 1.0 : 0.0; }},
    };
    return rows;
}

} // namespace

// Every query kind whose reply handler compares the reply's robot with the
// selection: the controller reports robot 2 selected (a pendant switching)
// after the request about robot 1 and before its reply about robot 1. The
// reply answers the query at once with its own value, on the host thread
// and on a thread of the host's own; each request named robot 1. Before,
// the coordinate and tool queries ran into their bound and returned the
// value stored before, the global position was NaN, and the torques were
// those stored before.
TEST_F(CapiReplies, ASelectionReportBeforeTheReplyLeavesTheQueryItsAnswer)
{
    connectTo("127.0.34.21");
    const QByteArray robot2 = "{\"mode\":0,\"robot\":2}\n";
    const auto runRows = [&](int base, std::vector<std::string>& failures) {
        int value = base;
        for (const SelectionRow& row : selectionRows()) {
            ++value;
            const std::string what = std::string(row.what) + " (value " + std::to_string(value) + ")";
            // Robot 1 selected again, as the link has read it.
            if (!sim->link().push(0x5003, "{\"mode\":0,\"robot\":1}\n")
                || !eventually([] { return MoreRobot::g_CurRobot.load() == 1; }, kBoundMs)) {
                failures.push_back(what + ": robot 1 not selected again");
                continue;
            }
            sim->link().clearFrames();
            const SimReply reply = row.reply(value);
            sim->link().setReplyRule(row.request, [robot2, reply](const SimFrame&) {
                return std::vector<SimReply>{{0x5003, robot2}, reply};
            });
            capitest::TimedOutWaits timedOut;
            double got = 0;
            const long long ms = timed([&] { got = row.call(); });
            const double expected = row.request == 0x2001 ? 1.0 : row.request == 0x2202 ? value % 4 : value;
            if (got != expected)
                failures.push_back(what + ": returned " + std::to_string(got) + " after " + std::to_string(ms) + " ms");
            if (timedOut.count() != 0)
                failures.push_back(what + ": ran into its bound");
            const std::vector<SimFrame> requests = sim->link().framesWithWord(row.request);
            if (requests.size() != 1 || parse(requests.front().payload).value("robot").toInt() != 1)
                failures.push_back(what + ": not one request naming robot 1");
            if (MoreRobot::g_CurRobot.load() != 2)
                failures.push_back(what + ": the selection report was not taken before the reply");
            sim->link().setNoReply(row.request);
        }
    };
    {
        SCOPED_TRACE("on the host thread");
        std::vector<std::string> failures;
        runRows(10, failures);
        for (const std::string& f : failures)
            ADD_FAILURE() << f;
    }
    {
        SCOPED_TRACE("on another thread");
        std::vector<std::string> failures;
        std::thread other([&] { runRows(20, failures); });
        other.join();
        for (const std::string& f : failures)
            ADD_FAILURE() << f;
    }
}

// Unasked reports about robot 1 come while robot 1 is selected, then "robot
// 2 selected", then the same reports about robot 1 with other values and
// about robot 2: each is judged by the selection it came under, in the order
// the link read them. The first ones are the state of the selected robot
// (the servo error is signalled as one of the selected robot), the second
// ones about robot 1 are not, those about robot 2 are. The host thread
// delivers the error report only after the link took the selection.
TEST_F(CapiReplies, AnUnaskedReportReadBeforeASelectionIsJudgedByTheSelectionItCameUnder)
{
    connectTo("127.0.34.22");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    // In teach mode only the selected robot's servo report is the servo state.
    ASSERT_TRUE(pushHandled(0x2103, "{\"mode\":0}\n", 1));
    ASSERT_EQ(robot->get_teach_mode(), 0);
    std::atomic<int> servoErrors{0};
    const QMetaObject::Connection counting = QObject::connect(
        robot, &Robot::robot_servo_err_info, robot, [&servoErrors](const QString&) { ++servoErrors; },
        Qt::DirectConnection);
    const QByteArray servoError = QStringLiteral("{\"data\":\"机器人1伺服报警\",\"type\":24592}\n").toUtf8();
    struct Report {
        const char* what;
        std::function<QByteArray(int robot, int value)> payload;
        uint16_t word;
        std::function<double()> state;  // the selected robot's state it sets
    };
    const std::vector<Report> reports = {
        {"coordinate frame", [](int r, int v) { return json(QJsonObject{{"coord", v}, {"robot", r}}); }, 0x2203,
         [robot] { return static_cast<double>(robot->get_coord_state()); }},
        {"tool number", [](int r, int v) { return json(QJsonObject{{"curToolNum", v}, {"robot", r}}); }, 0x380C,
         [robot] { return static_cast<double>(robot->get_toolCoord()); }},
        {"torques", [](int r, int v) { return json(QJsonObject{{"robot", r}, {"torq", arrayOf(v, 7)}}); }, 0x2A07,
         [robot] {
             std::array<double, 7> torq{};
             robot->robot_get_motor_torque(torq.data(), nullptr, nullptr, nullptr);
             return torq[0];
         }},
        {"global position",
         [](int r, int v) {
             return json(QJsonObject{{"posName", "GP0008"}, {"posValue", arrayOf(v, 14)}, {"robot", r}});
         },
         0x5606,
         [robot] {
             std::array<double, 14> position{};
             robot->robot_get_global_position(position.data());
             return position[0];
         }},
        {"servo state", [](int r, int v) { return json(QJsonObject{{"mode", 0}, {"robot", r}, {"status", v}}); },
         0x2003, [robot] { return static_cast<double>(robot->get_servo_state()); }},
    };
    // Under robot 1's selection: value 1; then robot 2 selected; robot 1
    // again: value 2 (not taken); robot 2: value 3 (taken).
    int marker = 10;
    for (const Report& r : reports)
        ASSERT_TRUE(sim->link().push(r.word, r.payload(1, 1)));
    ASSERT_TRUE(sim->link().push(0x2B03, servoError));
    ASSERT_TRUE(pushHandled(0x5003, "{\"mode\":0,\"robot\":2}\n", ++marker));
    ASSERT_EQ(MoreRobot::g_CurRobot.load(), 2);
    for (const Report& r : reports) {
        EXPECT_EQ(r.state(), 1) << r.what << " under robot 1's selection";
        ASSERT_TRUE(pushHandled(r.word, r.payload(1, 2), ++marker));
        EXPECT_EQ(r.state(), 1) << r.what << " about robot 1 under robot 2's selection";
        ASSERT_TRUE(pushHandled(r.word, r.payload(2, 3), ++marker));
        EXPECT_EQ(r.state(), 3) << r.what << " about robot 2 under robot 2's selection";
    }
    // Delivered on the host thread (a call delivers): the error came under
    // robot 1's selection; one after the selection report is not signalled.
    ASSERT_TRUE(sim->link().push(0x2B03, servoError));
    ASSERT_TRUE(pushHandled(0x5003, "{\"mode\":0,\"robot\":2}\n", ++marker));
    get_servo_state();
    EXPECT_EQ(servoErrors.load(), 1) << "servo errors signalled as the selected robot's";
    QObject::disconnect(counting);
}

// ---- one thread --------------------------------------------------------------

// A host thread calls the C functions in a plain sequence against a
// controller that answers every request, the servo request too (its reply
// 0x2003 is a waking reply). Every query returns the values of its own
// reply, which change from round to round.
TEST_F(CapiReplies, APlainSequenceGetsEveryQuerysOwnValues)
{
    connectTo("127.0.34.1");
    // `round` is set before each round's first request.
    sim->link().setReplyRule(0x2001, [](const SimFrame& f) {
        const int status = parse(f.payload).value("status").toInt();
        return std::vector<SimReply>{{0x2003, json(QJsonObject{{"mode", 0}, {"robot", 1}, {"status", status}})}};
    });
    sim->link().setReplyRule(0x3602, [this](const SimFrame&) {
        return std::vector<SimReply>{{0x3603, json(QJsonObject{{"status", QJsonArray{round.load(), 1}}})}};
    });
    sim->link().setReplyRule(0x3605, [this](const SimFrame&) {
        return std::vector<SimReply>{{0x3606, json(QJsonObject{{"status", QJsonArray{1, round.load()}}})}};
    });
    sim->link().setReplyRule(0x3608, [this](const SimFrame&) {
        return std::vector<SimReply>{{0x3609, json(QJsonObject{{"value", QJsonArray{round.load() + 0.5}}})}};
    });
    sim->link().setReplyRule(0x2202, [this](const SimFrame&) {
        return std::vector<SimReply>{{0x2203, json(QJsonObject{{"coord", round.load() % 4}, {"robot", 1}})}};
    });
    sim->link().setReplyRule(0x2602, [this](const SimFrame&) {
        return std::vector<SimReply>{{0x2603, json(QJsonObject{{"speed", 10 + round.load()}})}};
    });
    sim->link().setReplyRule(0x2F07, [this](const SimFrame&) {
        return std::vector<SimReply>{{0x2F08, positionReply(round.load(), 100 + round.load())}};
    });
    sim->link().setReplyRule(0x560B, [this](const SimFrame&) {
        return std::vector<SimReply>{
            {0x560C, json(QJsonObject{{"varName", "GD001"}, {"varType", 3}, {"varValue", 1000.0 + round.load()}})}};
    });

    for (int r = 1; r <= 6; ++r) {
        round = r;
        SCOPED_TRACE("round " + std::to_string(r));
        set_servo_state(static_cast<signed char>(r % 2));
        std::array<double, 16> dout{};
        get_dout(dout.data());
        EXPECT_EQ(dout[0], r);
        std::array<double, 16> din{};
        get_din(din.data());
        EXPECT_EQ(din[1], r);
        std::array<double, 16> aout{};
        get_aout(aout.data());
        EXPECT_EQ(aout[0], r + 0.5);
        EXPECT_EQ(get_current_coord(), r % 4);
        EXPECT_EQ(get_jogging_speed(), 10 + r);
        std::array<double, 6> pos{};
        get_current_position(pos.data(), 0);
        EXPECT_EQ(pos[0], r);
        EXPECT_EQ(pos[1], 100 + r);
        EXPECT_EQ(get_global_variant("GD001"), 1000.0 + r);
    }
}

// Unasked reports of every waking kind but the one asked for arrive while a
// query waits for its reply: none of them ends it.
TEST_F(CapiReplies, UnaskedReportsDoNotEndAQuery)
{
    connectTo("127.0.34.2");
    // Each dout request is answered 300 ms late, after a burst of reports.
    sim->link().setReplyRule(0x3602, [this](const SimFrame&) {
        const int n = ++served;
        return std::vector<SimReply>{
            {0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n"},
            {0x3D03, "{\"robot\":1,\"status\":1}\n"},
            {0x2303, "{\"deadman\":1}\n"},
            {0x2F08, positionReply(9, 9)},
            {0x3606, "{\"status\":[1,1,1]}\n"},
            {0x3603, json(QJsonObject{{"status", QJsonArray{n, n}}}), 300}};
    });
    for (int i = 1; i <= 3; ++i) {
        std::array<double, 16> dout{};
        const long long ms = timed([&] { get_dout(dout.data()); });
        EXPECT_EQ(dout[0], i) << "query " << i << " ended on a report (" << ms << " ms)";
        EXPECT_EQ(dout[1], i);
    }
}

// A query whose reply comes after its bound does not end the next query of
// the same kind: the late reply is the first one's, and the second query
// gets its own, which the controller sends after it.
TEST_F(CapiReplies, AReplyAfterTheBoundEndsNoLaterQuery)
{
    connectTo("127.0.34.3");
    sim->link().setReplyRule(
        0x2602, replies.rule(
                    0x2603, [](int n) { return json(QJsonObject{{"speed", 10 * n}}); },
                    [](int n) { return n == 1 ? Robot::kSyncWaitTimeoutMs + 800 : 0; }));
    const long long first = timed([] { EXPECT_NE(get_jogging_speed(), 10); });
    EXPECT_GE(first, Robot::kSyncWaitTimeoutMs - 100);
    // Asked before the late reply comes; answered after it.
    EXPECT_EQ(get_jogging_speed(), 20);
    EXPECT_EQ(get_jogging_speed(), 30);
}

// The waits as the header gives them: position queries made one at a time
// against a controller that answers every one once, in order, 2 s late,
// each get their own values and none runs into its bound; against one that
// answers 3.5 s late, every query runs into its bound and returns the
// values held as it ends: never those of its own request or a later one.
TEST_F(CapiReplies, QueriesOneAtATimeRunIntoTheirBoundOnlyWhenTheAnswerIsLate)
{
    connectTo("127.0.34.16");
    const struct {
        const char* what;
        int delayMs;
        bool answered;
    } rows[] = {
        {"answered 2 s late", 2000, true},
        // Last: its replies come after the row has ended.
        {"answered 3.5 s late", 3500, false},
    };
    constexpr int kQueries = 3;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int first = served.load() + 1;
        sim->link().setReplyRule(0x2F07, [this, delayMs = row.delayMs](const SimFrame&) {
            const int n = ++served;
            return std::vector<SimReply>{{0x2F08, positionReply(n, n), delayMs}};
        });
        capitest::TimedOutWaits timedOut;
        for (int q = 0; q < kQueries; ++q) {
            std::array<double, 6> pos{};
            get_current_position(pos.data(), 0);
            if (row.answered)
                EXPECT_EQ(pos[0], first + q) << "query " << q;
            else
                EXPECT_LT(pos[0], first + q) << "query " << q;
        }
        EXPECT_EQ(timedOut.count(), row.answered ? 0 : kQueries);
    }
}

// The controller drops one request: no query gets another request's answer.
// The next query may run into its bound as well (it waits for the dropped
// request's claim, within its own bound, and then sends nothing); every one
// after it gets its own answer promptly.
TEST_F(CapiReplies, ADroppedRequestDoesNotShiftLaterAnswers)
{
    connectTo("127.0.34.4");
    sim->link().setReplyRule(0x2F07, replies.rule(
                                         0x2F08, [](int n) { return positionReply(n, n); },
                                         [](int n) { return n == 1 ? -1 : 0; }));
    // The n-th request is answered with n: a query's own answer is the
    // number of requests sent when it returns.
    const auto requests = [&] { return static_cast<double>(sim->link().framesWithWord(0x2F07).size()); };
    std::array<double, 6> pos{};
    EXPECT_GE(timed([&] { get_current_position(pos.data(), 0); }), Robot::kSyncWaitTimeoutMs - 100);
    EXPECT_EQ(pos[0], 0);
    get_current_position(pos.data(), 0);
    if (pos[0] != 0) {
        EXPECT_EQ(pos[0], requests());
    }
    for (int n = 3; n <= 6; ++n) {
        const long long ms = timed([&] { get_current_position(pos.data(), 0); });
        EXPECT_EQ(pos[0], requests());
        EXPECT_LT(ms, kWaitedOutMs) << "query " << n << " waited for a reply it did not get";
    }
}

// A query whose turn comes only as its bound ends, or after it (its thread
// woke late), sends nothing: its reply would count for nobody, and its
// claim would hold up the next query of the kind. The controller drops a
// position request; the next position query (from another thread) waits
// for its turn behind that request's claim while the reading thread, in a
// speed reply's copy-out, holds the claims until both its bound and the
// claim have passed. The query after it gets its own answer at once.
// Before, the query sent its request as it woke: the controller never
// answered it, and the query after it waited its whole bound for its turn
// and sent nothing.
TEST_F(CapiReplies, AQueryWhoseTurnComesAfterItsBoundSendsNothing)
{
    connectTo("127.0.34.19");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    // Position requests for frames 0 and 1 go unanswered; the others get
    // a reply of their frame's number.
    sim->link().setReplyRule(0x2F07, [](const SimFrame& f) {
        const int coord = parse(f.payload).value("coord").toInt();
        return coord < 2 ? std::vector<SimReply>{} : std::vector<SimReply>{{0x2F08, positionReply(coord, coord)}};
    });
    sim->link().setReply(0x2602, 0x2603, "{\"speed\":5}\n");
    std::array<double, 6> pos{};
    const auto dropped = Clock::now();
    get_current_position(pos.data(), 0);

    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        robot->awaitReplies(
            {0x2603}, [&] { robot->sendCommandData(0x2602, "{\"robot\":1}\n"); },
            [&] {
                holding = true;
                eventually([&] { return release.load(); }, kBoundMs);
            },
            kBoundMs);
    });
    ASSERT_TRUE(eventually([&] { return holding.load(); }, kBoundMs)) << "the speed reply never came";
    const auto asked = Clock::now();
    std::thread late([] {
        std::array<double, 6> out{};
        get_current_position(out.data(), 1);
    });
    // Past the query's bound and the dropped request's claim, with room.
    const auto claimEnds = dropped + std::chrono::milliseconds(Robot::kReplyClaimLapseMs);
    const auto boundEnds = asked + std::chrono::milliseconds(Robot::kSyncWaitTimeoutMs);
    const auto releaseAt = std::max(claimEnds, boundEnds) + std::chrono::milliseconds(500);
    eventually([&] { return Clock::now() >= releaseAt; }, kBoundMs);
    release = true;
    holder.join();
    late.join();

    expectTheNextQueryAnsweredAndNothingOfTheFirst();
}

// A query takes its turn at once, but the link thread, which writes its
// request, is held in a report's slot (a host's own code run there) until
// after the query's bound: the call returns at its bound, its debug line
// says its request was not sent, and that request, still waiting to be
// written, never goes out once it has. Its claim goes
// with it: the next query of the kind is answered at once by its own
// reply. Before, the request went out as the link thread came back, after
// the call had returned, drew a reply for nobody, and its claim held the
// next query of its kind.
TEST_F(CapiReplies, AQueryWhoseBoundEndsBeforeItsRequestIsWrittenSendsNothing)
{
    connectTo("127.0.34.20");
    answerPositionsWithTheirCoord();
    ASSERT_TRUE(holdLinkThread()) << "the report never came";

    capitest::TimedOutWaits timedOut;
    const ovktest::DebugLines notSent("（请求未发出）");
    std::array<double, 6> pos{};
    std::thread([&] { get_current_position(pos.data(), 1); }).join();
    EXPECT_EQ(timedOut.count(), 1) << "the query did not run into its bound";
    EXPECT_EQ(notSent.count(), 1) << "its debug line does not say that its request was not sent";
    releaseLinkThread();

    expectTheNextQueryAnsweredAndNothingOfTheFirst();
}

// The link thread, which writes what the host hands over, is held in a
// report's slot (a host's own code run there) until after the calls below
// have returned, a bounded wait among them. A request that acts is never
// dropped for that: each goes out as the thread comes back (where a query's
// request would be dropped, see above).
TEST_F(CapiReplies, ARequestThatActsIsWrittenWhenTheLinkThreadComesBackLate)
{
    connectTo("127.0.90.3");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    sim->link().setNoReply(0x2301);
    const struct {
        const char* what;
        std::function<void()> call;
        uint16_t word;
    } rows[] = {
        // Bounded: the wait for its reply runs out while the thread is held.
        {"the deadman release, waiting 300 ms for its reply",
         [robot] {
             bool sent = false;
             EXPECT_FALSE(robot->actAndAwaitReply({Robot::ReplyKind{0x2303, std::string()}},
                                                  [robot] { robot->sendDeadmanRequest(0); }, 300, &sent, 0, true));
             EXPECT_TRUE(sent);
         },
         0x2301},
        {"stop_job", [] { stop_job(); }, 0x2503},
        {"stop_jogging", [] { stop_jogging(3); }, 0x2902},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        sim->link().clearFrames();
        ASSERT_TRUE(holdLinkThread()) << "the report never came";
        std::thread(row.call).join();
        releaseLinkThread();
        EXPECT_TRUE(sim->link().waitForFrame(row.word, kBoundMs)) << "the request was dropped";
    }
}

// The controller stops reading while the link has more to write than the
// system takes: bytes wait in the socket's own buffer. A query's request on
// top of them would leave only once the controller reads again, long after
// its call returned, and its reply would answer the next query of its
// kind. It is dropped: the call says it sent nothing, nothing of it
// arrives once the controller reads again, and the next query of its kind
// gets its own answer; its debug line says it was not sent (before, that a
// reply was waited for 3,000 ms, though the call returned at once). A
// request that acts on top is never dropped: it arrives once the
// controller reads. Before, the query's request passed into the socket's
// buffer, the call returned at its bound saying it was sent, and the
// request left 8 s later, answered for the next query (1001 for 1000).
TEST_F(CapiReplies, AQueryBehindBytesTheSocketHoldsSendsNothing)
{
    connectTo("127.0.90.2");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    answerPositionsWithTheirCoord();
    // Filler that the controller ignores, written on the link thread (in a
    // report's direct slot) until the system no longer takes a whole frame:
    // the write of a frame is marked as it returns when the system took it,
    // so an unmarked one holds bytes in the socket's buffer.
    static constexpr quint16 kFiller = 0x7F7E;
    // Statics: the slot, connected while the link thread runs, captures
    // nothing that thread would read unordered.
    static std::atomic<int> filled{0};  // 1: bytes held in the socket, -1: never
    static std::atomic<TcpConnectModule*> link{nullptr};
    link = robot->getSharePoint().data();
    QObject::connect(
        link.load(), &TcpConnectModule::receivedData, link.load(),
        [](quint16 word, QByteArray payload) {
            if (word != kUnknownReport || !payload.contains("fill"))
                return;
            const QByteArray filler(60000, 'f');
            for (int i = 0; i < 4000; ++i) {
                const TcpConnectModule::WriteMark mark = TcpConnectModule::newWriteMark();
                TcpConnectModule::markFramesOfThisThread(mark);
                const bool handed = link.load()->sendCommand(kFiller, filler);
                TcpConnectModule::markFramesOfThisThread(nullptr);
                if (!handed)
                    break;
                if (mark->load() == TcpConnectModule::kNotWritten) {
                    filled = 1;
                    return;
                }
            }
            filled = -1;
        },
        Qt::DirectConnection);
    sim->link().setStopReading(true);
    ASSERT_TRUE(sim->link().push(kUnknownReport, "{\"data\":\"fill\"}\n"));
    ASSERT_TRUE(eventually([] { return filled.load() != 0; }, kBoundMs)) << "the report never came";
    ASSERT_EQ(filled.load(), 1) << "the system took everything";

    bool sent = true;
    bool answered = true;
    {
        const capitest::TimedOutWaits timedOut;
        const ovktest::DebugLines notSent("请求未发出，不等待回复");
        answered = robot->awaitReplies(
            {0x2F08}, [&] { robot->sendCommandData(0x2F07, "{\"coord\":1,\"robot\":1}\n"); },
            nullptr, 1000, &sent);
        EXPECT_EQ(notSent.count(), 1) << "the debug line does not say the query was not sent";
        EXPECT_EQ(timedOut.count(), 0) << "the debug line says a reply was waited for";
    }
    EXPECT_FALSE(answered);
    EXPECT_FALSE(sent) << "a query's request waits behind bytes the controller has not read";
    stop_job();
    sim->link().setStopReading(false);
    ASSERT_TRUE(sim->link().waitForFrame(0x2503, kBoundMs)) << "the request that acts was dropped";

    expectTheNextQueryAnsweredAndNothingOfTheFirst();
}

// The controller stops reading until the link holds more than its send
// bound (TcpConnectModulePrivate::kMaxUnsentBytes) of frames the system has
// not taken: every frame but a stop is then dropped as it is sent. Queries
// made then, from the C interface and the facade, send nothing and return
// at once, and each one's debug line says that its request was not sent
// and no reply waited for; none says a reply was waited for. Before, the
// link's refusal was taken as a lost link, and the queries logged nothing.
TEST_F(CapiReplies, AQueryDroppedAtTheSendBoundSaysItWasNotSent)
{
    connectTo("127.0.90.4");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    answerPositionsWithTheirCoord();
    // A report every half second keeps the link's watchdog quiet while the
    // controller reads nothing.
    sim->link().setStopReading(true);
    sim->link().startTrickle(0x2603, "{\"speed\":5}\n", 500);
    // Filler that the controller ignores, until the link drops one: the
    // bound is reached (a few MB in the system's buffers, 4 MiB above).
    const QByteArray filler(60000, 'f');
    int handed = 0;
    while (handed < 20000 && robot->getSharePoint()->sendCommand(0x7F7E, filler))
        ++handed;
    ASSERT_LT(handed, 20000) << "the link never reached its send bound";

    const capitest::TimedOutWaits timedOut;
    const ovktest::DebugLines notSent("请求未发出，不等待回复");
    std::array<double, 6> pos{};
    for (int i = 0; i < 3; ++i)
        get_current_position(pos.data(), 1);
    bool sent = true;
    const bool answered = robot->awaitReplies(
        {0x2F08}, [&] { robot->sendCommandData(0x2F07, "{\"coord\":1,\"robot\":1}\n"); }, nullptr, 1000, &sent);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(sent);
    EXPECT_EQ(notSent.count(), 4) << "a query dropped at the send bound does not say that it was not sent";
    EXPECT_EQ(timedOut.count(), 0) << "the debug line says a reply was waited for";
    EXPECT_TRUE(robot->getSharePoint()->isLinkConnected()) << "the link was lost, not the request dropped";

    // Once the controller has read all, the next query gets its own answer
    // and nothing of the dropped ones arrives.
    sim->link().setStopReading(false);
    sim->link().stopTrickle();
    ASSERT_TRUE(eventually(
        [&] {
            robot->sendCommandData(0x7F7D, QByteArray());
            return !sim->link().framesWithWord(0x7F7D).empty();
        },
        kBoundMs))
        << "the controller never got the queue";
    expectTheNextQueryAnsweredAndNothingOfTheFirst();
}

// A query whose request does not go out is answered by nothing, not even by
// a reply that comes while it sends: its claim is gone before another query
// can send (before, it stayed until the query waited, took the reply to the
// next query's request, and from then on every query got the reply of the
// one before it). Here the controller reports a position unasked while the
// query "sends" nothing.
TEST_F(CapiReplies, AQueryWhoseRequestDidNotGoOutTakesNoReply)
{
    connectTo("127.0.34.13");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    const bool answered = robot->awaitReplies(
        {0x2F08},
        [&] { EXPECT_TRUE(pushHandled(0x2F08, positionReply(9, 9), 4299)) << "the report was not handled"; },
        nullptr);
    EXPECT_FALSE(answered);
    sim->link().setReplyRule(0x2F07, replies.rule(0x2F08, [](int n) { return positionReply(n, n); }));
    std::array<double, 6> pos{};
    for (int n = 1; n <= 3; ++n) {
        get_current_position(pos.data(), 0);
        EXPECT_EQ(pos[0], n);
    }
}

// A reply that comes after its query's wait ran out is no answer to it,
// also when the query's thread has not yet woken to see the time: here the
// bound is 0 and the reply is handled, and a report behind it too, before
// the query looks. Before, the late reply was taken as the query's answer.
TEST_F(CapiReplies, AReplyAfterTheWaitRanOutIsNotItsAnswer)
{
    connectTo("127.0.34.14");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    // The answer, then a deadman report: once that one is stored, the
    // answer has been handled to the end.
    sim->link().setReplyRule(0x2602, [](const SimFrame&) {
        return std::vector<SimReply>{{0x2603, "{\"speed\":77}\n", 0}, {0x2303, "{\"deadman\":4242}\n", 0}};
    });
    int speed = -1;
    const bool answered = robot->awaitReplies(
        {0x2603},
        [&] {
            robot->sendCommandData(0x2602, "{\"robot\":1}\n");
            EXPECT_TRUE(eventually([&] { return robot->get_deadman_state() == 4242; }, kBoundMs))
                << "the reply was not handled";
        },
        [&] { speed = robot->get_cur_speed(); }, 0);
    EXPECT_FALSE(answered) << "a reply after the wait ran out was taken as its answer";
    // The values held when the wait ended: the reply's, stored by then.
    EXPECT_EQ(speed, 77);
}

// A reply read before the system took a call's request came before the
// request went out: it answers none of the call's claims, whether the call
// asks for what the reply reports (servo on, which any reply about its
// robot that says 1 answers) or waits for any reply of its kind (a query).
// Two moments: the facade handles the reply after the call has claimed and
// before its request is handed to the socket; or the reply comes in one
// write behind a report whose direct slot holds the reading thread until
// the call has handed its request over, so the reply is handled after the
// hand-over and before the request is written. The request itself goes
// unanswered. Before, the call returned true on that reply: at first in
// both moments, then in the second one (the hand-over counted as out).
TEST_F(CapiReplies, AReplyReadBeforeTheRequestWentOutIsNotItsAnswer)
{
    connectTo("127.0.34.17");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    const struct {
        const char* what;
        uint16_t request;
        uint16_t reply;
        const char* payload;
        bool acts;
    } rows[] = {
        {"servo on, the reply says 1", 0x2001, 0x2003, "{\"mode\":1,\"robot\":1,\"status\":1}\n", true},
        {"a query of the kind", 0x2602, 0x2603, "{\"speed\":66}\n", false},
    };
    // The report whose slot holds the reading thread, and the flags it
    // waits on: members of no row, as the slot outlives none.
    constexpr uint16_t kReport = 0x2B05;
    std::atomic<bool> holding{false};
    std::atomic<bool> handedOver{false};
    const QMetaObject::Connection hold = QObject::connect(
        robot->getSharePoint().data(), &TcpConnectModule::receivedInfo, [&](const QByteArray&) {
            holding = true;
            eventually([&] { return handedOver.load(); }, kBoundMs);
        });
    int marker = 4300;
    for (const bool heldReader : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            SCOPED_TRACE(heldReader ? "read before the request was written, handled after it was handed over"
                                    : "handled before the request was handed over");
            sim->link().setNoReply(row.request);
            const std::vector<Robot::ReplyKind> kinds{Robot::ReplyKind{row.reply, row.acts ? "1" : std::string()}};
            const int handled = ++marker;
            holding = false;
            handedOver = false;
            const auto send = [&] {
                if (heldReader) {
                    ASSERT_TRUE(sim->link().pushRaw(ovksim::makeFrame(kReport, "{\"data\":\"hold\"}\n")
                                                    + ovksim::makeFrame(row.reply, row.payload)));
                    ASSERT_TRUE(eventually([&] { return holding.load(); }, kBoundMs)) << "the report never came";
                } else {
                    ASSERT_TRUE(pushHandled(row.reply, row.payload, handled)) << "the reply was not handled";
                }
                robot->sendCommandData(row.request, "{\"robot\":1,\"status\":1}\n");
                handedOver = true;
            };
            bool sent = false;
            const bool answered = row.acts ? robot->actAndAwaitReply(kinds, send, 300, &sent, 1)
                                           : robot->awaitReplies(kinds, send, nullptr, 300, &sent);
            EXPECT_TRUE(sent);
            EXPECT_FALSE(answered) << "a reply read before the request went out was taken as its answer";
            // The next row starts once this one's reply was handled.
            handedOver = true;
            ASSERT_TRUE(pushHandled(kReport, "{\"data\":\"next\"}\n", handled + 1000));
        }
    }
    QObject::disconnect(hold);
}

// A reply that arrived before a call's request was written answers none of
// its waits also when it waited unread, in the socket or the system, while
// the link's reading waited for a host thread that is behind: here the
// connecting thread only joins a worker (it makes no call), the controller
// sends more reports than the link keeps for that thread, then a reply of
// the kind the worker's call waits for, unasked; the call never gets an
// answer. Before, the reply counted as read after the request:
// servo_power_on returned true a few milliseconds later, get_current_mode
// the mode sent before it after its 200 ms pause, neither at its bound.
TEST_F(CapiReplies, AReplyWaitingUnreadBeforeTheRequestIsNotItsAnswer)
{
    const char* const address = "127.0.34.18";
    sim = std::make_unique<ControllerSimulator>(address);
    // Only what the test pushes comes from the controller, so its arrival
    // can be counted.
    sim->setHeartbeatAnswer(false);
    ASSERT_TRUE(sim->start());
    ASSERT_TRUE(connect_robot(addr(address)));
    ASSERT_TRUE(sim->link().waitForFrame(0x5052, kBoundMs));
    const auto arrived = [&](long long bytes) {
        return eventually([&] { return linktest::bytesReceivedFrom(address) >= bytes; }, kBoundMs);
    };
    ASSERT_GE(linktest::bytesReceivedFrom(address), 0) << "the system does not give the bytes its socket received";

    // As many reports as the link keeps for the host thread, and more than
    // the socket hands over in one arrival behind them: the reading stops
    // before the reply, which can only wait in the socket or the system.
    const QByteArray report = ovksim::makeFrame(0x2B05, "{\"data\":\"" + QByteArray(600, 'r') + "\"}\n");
    const int margin = static_cast<int>(TcpConnectModulePrivate::kReadBufferBytes / report.size()) + 2;
    QByteArray reports;
    for (int i = 0; i < TcpConnectModulePrivate::kMaxHostBacklogFrames + margin; ++i)
        reports += report;
    const long long before = linktest::bytesReceivedFrom(address);
    ASSERT_TRUE(sim->link().pushRaw(reports));
    ASSERT_TRUE(arrived(before + reports.size())) << "the reports never reached the system";

    const struct {
        const char* what;
        uint16_t request;
        uint16_t reply;
        const char* payload;
        std::function<void()> call;
    } rows[] = {
        {"servo_power_on", 0x2001, 0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n",
         [] { EXPECT_FALSE(servo_power_on()) << "true on a reply that came before its request"; }},
        {"get_current_mode", 0x2102, 0x2103, "{\"mode\":2}\n", [] { get_current_mode(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray early = ovksim::makeFrame(row.reply, row.payload);
        const long long received = linktest::bytesReceivedFrom(address);
        ASSERT_TRUE(sim->link().pushRaw(early));
        ASSERT_TRUE(arrived(received + early.size())) << "the reply never reached the system";
        capitest::TimedOutWaits timedOut;
        std::thread worker(row.call);
        worker.join();
        EXPECT_TRUE(sim->link().waitForFrame(row.request, kBoundMs)) << "the request did not go out";
        EXPECT_EQ(timedOut.count(), 1) << "a reply that arrived before the request ended its wait";
    }
}

// A query times out, then the connection ends and a new one is made, while
// the timed-out request's claim would still last: the claims of the ended
// connection lapse with it, and the next call is answered at once by its
// own reply. Before, such a claim stayed live: the next query waited its
// whole bound for its turn and sent nothing, and servo_power_on, whose
// refusal went to that claim, waited until its own claim lapsed (6 s).
TEST_F(CapiReplies, ClaimsOfAnEndedConnectionLapseWithIt)
{
    connectTo("127.0.34.15");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    const struct {
        const char* what;
        uint16_t request;
        std::vector<Robot::ReplyKind> kinds;
        std::function<bool()> call;  // true: the call got what its reply said
    } rows[] = {
        {"a query of the kind", 0x2602, {Robot::ReplyKind{0x2603, std::string()}},
         [] { return get_jogging_speed() == 55; }},
        {"servo_power_on, refused", 0x2001, {Robot::ReplyKind{0x2003, "1"}},
         [] { return !servo_power_on() && get_servo_state() == 0; }},
    };
    int connections = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        sim->link().setNoReply(row.request);
        // Unanswered: its claim would last 6 s after it went out.
        bool sent = false;
        EXPECT_FALSE(robot->awaitReplies(
            row.kinds, [&] { robot->sendCommandData(row.request, "{\"robot\":1,\"status\":1}\n"); }, nullptr,
            100, &sent));
        ASSERT_TRUE(sent);
        sim->link().dropConnection();
        ++connections;
        ASSERT_TRUE(sim->link().waitUntil([&] { return sim->link().acceptedCount() == connections; }, kBoundMs));
        ASSERT_TRUE(eventually([] { return connection_status(); }, kBoundMs));
        sim->link().setReply(0x2602, 0x2603, "{\"speed\":55}\n");
        sim->link().setReply(0x2001, 0x2003, "{\"mode\":1,\"robot\":1,\"status\":0}\n");
        capitest::TimedOutWaits timedOut;
        EXPECT_TRUE(row.call());
        EXPECT_EQ(timedOut.count(), 0) << "the call waited for a claim of the ended connection";
    }
}

// servo_power_on sends the servo and the deadman request and returns on the
// first reply; the second ends no later query.
TEST_F(CapiReplies, TheSecondReplyOfServoPowerOnEndsNoLaterQuery)
{
    connectTo("127.0.34.5");
    sim->link().setReply(0x2001, 0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n");
    sim->link().setReply(0x2301, 0x2303, "{\"deadman\":1}\n");
    sim->link().setReplyRule(0x2F07, replies.rule(0x2F08, [](int n) { return positionReply(n, n); }));
    // Teach mode with the servo ready: servo_power_on sends both requests.
    ASSERT_TRUE(sim->link().push(0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n"));
    ASSERT_TRUE(eventually([] { return get_servo_state() == 1; }, kBoundMs));

    int wrong = 0;
    for (int n = 1; n <= 100; ++n) {
        EXPECT_TRUE(servo_power_on());
        std::array<double, 6> pos{};
        get_current_position(pos.data(), 0);
        if (pos[0] != n && ++wrong <= 5)
            ADD_FAILURE() << "query " << n << " got " << pos[0];
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(sim->link().framesWithWord(0x2301).size(), 100u);
}

// ---- the connection --------------------------------------------------------------

// A query right after connect_robot returns is answered; so is one from
// another thread right after the link has reconnected by itself, while the
// connecting thread, which saw the loss, makes no call.
TEST_F(CapiReplies, AQueryRightAfterAConnectIsAnswered)
{
    sim = std::make_unique<ControllerSimulator>("127.0.34.6");
    ASSERT_TRUE(sim->start());
    sim->link().setReply(0x2102, 0x2103, "{\"mode\":2}\n");
    sim->link().setReplyRule(0x2202, replies.rule(0x2203, [](int n) {
                                 return json(QJsonObject{{"coord", n % 4}, {"robot", 1}});
                             }));
    ASSERT_TRUE(connect_robot(addr("127.0.34.6")));
    EXPECT_EQ(get_current_mode(), 2);
    EXPECT_EQ(get_current_coord(), 1);

    // The controller drops the connection; the connecting thread sees the
    // loss, then makes no call while the link makes a new connection.
    sim->link().dropConnection();
    ASSERT_TRUE(eventually([] { return !connection_status(); }, kBoundMs));
    ASSERT_TRUE(sim->link().waitUntil([&] { return sim->link().acceptedCount() == 2; }, kBoundMs));
    std::thread other([&] {
        if (!eventually([] { return connection_status(); }, kBoundMs))
            ADD_FAILURE() << "the new connection is not seen from this thread";
        EXPECT_EQ(get_current_coord(), 2);
        EXPECT_EQ(get_current_coord(), 3);
    });
    other.join();
    EXPECT_EQ(get_current_coord(), 0);
}

// connection_status from another thread than the connecting one: false at
// once after disconnect_robot returned; during an outage false while the
// connecting thread makes no call, with queries returning at once; true
// again once the link is back.
TEST_F(CapiReplies, EveryThreadSeesTheLinksOwnState)
{
    sim = std::make_unique<ControllerSimulator>("127.0.34.7");
    ASSERT_TRUE(sim->start());
    sim->link().setReply(0x2602, 0x2603, "{\"speed\":42}\n");
    ASSERT_TRUE(connect_robot(addr("127.0.34.7")));

    // An outage: the controller closes the connection and refuses new ones.
    sim->link().setRefuseConnections(true);
    sim->link().dropConnection();
    std::thread other([&] {
        if (!eventually([] { return !connection_status(); }, kBoundMs))
            ADD_FAILURE() << "the loss is not seen from this thread";
        EXPECT_LT(timed([] { EXPECT_EQ(get_jogging_speed(), 0); }), kWaitedOutMs);
    });
    other.join();
    sim->link().setRefuseConnections(false);
    std::thread again([&] {
        if (!eventually([] { return connection_status(); }, kBoundMs))
            ADD_FAILURE() << "the new connection is not seen from this thread";
        EXPECT_EQ(get_jogging_speed(), 42);
    });
    again.join();

    disconnect_robot();
    bool seen = true;
    std::thread after([&] { seen = connection_status(); });
    after.join();
    EXPECT_FALSE(seen) << "connected after disconnect_robot returned";
}

// A query waiting when the link is lost ends at once, with the value held
// before.
TEST_F(CapiReplies, AQueryWaitingWhenTheLinkIsLostEndsAtOnce)
{
    connectTo("127.0.34.8");
    sim->link().setReply(0x2602, 0x2603, "{\"speed\":42}\n");
    ASSERT_EQ(get_jogging_speed(), 42);
    sim->link().clearFrames();
    sim->link().setNoReply(0x2602);
    sim->link().setRefuseConnections(true);
    Clock::time_point dropped;
    std::thread dropper([&] {
        if (!sim->link().waitForFrame(0x2602, kBoundMs))
            ADD_FAILURE() << "no query";
        dropped = Clock::now();
        sim->link().dropConnection();
    });
    const auto asked = Clock::now();
    EXPECT_EQ(get_jogging_speed(), 42);
    const auto returned = Clock::now();
    dropper.join();
    EXPECT_LE(dropped, returned);
    EXPECT_LT(msBetween(asked, returned), kWaitedOutMs) << "ended by its bound, not by the loss";
}

// ---- the host backlog --------------------------------------------------------------

// The controller sends 1000 info reports a second at a host whose connecting
// thread makes no call: the reports fill what the link keeps for that
// thread. A query from another thread still gets its own reply, with the
// burst going on.
TEST_F(CapiReplies, AQueryBehindAReportBurstAtAnIdleHostGetsItsReply)
{
    connectTo("127.0.34.9");
    sim->link().setReply(0x2202, 0x2203, "{\"coord\":2,\"robot\":1}\n");
    std::atomic<bool> stop{false};
    std::atomic<int> pushed{0};
    std::thread burst([&] {
        auto next = Clock::now();
        while (!stop.load()) {
            if (sim->link().push(0x2B05, "{\"data\":\"report\"}\n"))
                ++pushed;
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });
    // Past the 4096 frames kept for the host, with room to spare.
    const bool enough = eventually([&] { return pushed.load() >= 7000; }, kBoundMs);
    int coords[3] = {0, 0, 0};
    long long longest = 0;
    std::thread other([&] {
        for (int& c : coords)
            longest = std::max(longest, timed([&] { c = get_current_coord(); }));
    });
    other.join();
    stop = true;
    burst.join();
    ASSERT_TRUE(enough);
    for (int c : coords)
        EXPECT_EQ(c, 2);
    EXPECT_LT(longest, kBoundWithSlackMs);
}

std::atomic<int> g_reports{0};
void countReport(const char*)
{
    ++g_reports;
}

// Worker threads make 6000 queries while the connecting thread only joins
// them, and the controller sends info reports meanwhile. Every query is
// answered with its own value, and every report reaches the callback once
// the connecting thread calls in again: the replies, handled where they are
// read, never count as frames waiting for that thread. The reports stay
// under the frames kept for that thread (past them, a waiting query drops
// reports to reach its reply, which a slow run would reach), while replies
// and reports together go well past it.
TEST_F(CapiReplies, ManyQueriesWhileTheConnectingThreadOnlyJoins)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 1500;
    constexpr int kMostReports = TcpConnectModulePrivate::kMaxHostBacklogFrames / 2;
    connectTo("127.0.34.10");
    setErrorHandle(&countReport);
    answerPositionsWithTheirCoord();
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    for (int k = 0; k < kThreads; ++k) {
        workers.emplace_back([&, k] {
            for (int i = 0; i < kPerThread && wrong.load() == 0; ++i) {
                std::array<double, 6> pos{-1, -1, -1, -1, -1, -1};
                get_current_position(pos.data(), k);
                if (pos[0] == k && pos[5] == k)
                    ++answered;
                else if (++wrong == 1)
                    ADD_FAILURE() << "thread " << k << " query " << i << " got " << pos[0];
            }
            --running;
        });
    }
    int reports = 0;
    std::thread reporter([&] {
        while (running.load() > 0 && reports < kMostReports) {
            if (sim->link().push(0x2B05, "{\"data\":\"report\"}\n"))
                ++reports;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (std::thread& t : workers)
        t.join();
    reporter.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(answered.load(), kThreads * kPerThread);
    EXPECT_GT(reports, 0);
    EXPECT_TRUE(eventually([&] { connection_status(); return g_reports.load() >= reports; }, kBoundMs));
    EXPECT_EQ(g_reports.load(), reports);
    setErrorHandle(nullptr);
}

// ---- several threads --------------------------------------------------------------

// Thread B asks for the run state, answered only once A's queries have all
// returned, or never; thread A asks for the jog speed, answered at once. A
// never waits for B's reply or bound: all of A's queries return while B
// still waits. B's wait is not ended by A's replies: B returns its own reply
// (after the controller sent it), or runs into its bound.
TEST_F(CapiReplies, AFastQueryNeverWaitsForASlowOne)
{
    connectTo("127.0.34.11");
    sim->link().setReply(0x2602, 0x2603, "{\"speed\":7}\n");
    sim->link().setNoReply(0x3D02);
    // A's queries take milliseconds each; B's bound is 3 s.
    constexpr int kAQueries = 5;
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "B answered after A" : "B never answered");
        std::atomic<bool> bDone{false};
        int bState = -1;
        long long bTook = 0;
        std::thread b([&] {
            bTook = timed([&] { bState = get_robot_running_state(); });
            bDone = true;
        });
        // A starts once B's request is at the controller.
        ASSERT_TRUE(sim->link().waitForFrame(0x3D02, kBoundMs));
        for (int n = 0; n < kAQueries; ++n)
            EXPECT_EQ(get_jogging_speed(), 7) << "query " << n;
        EXPECT_FALSE(bDone.load()) << "A's queries waited for B's reply or bound, or B's wait ended on A's reply";
        if (answered)
            sim->link().push(0x3D03, "{\"robot\":1,\"status\":2}\n");
        b.join();
        sim->link().clearFrames();
        if (answered) {
            EXPECT_EQ(bState, 2);
        } else {
            EXPECT_GE(bTook, Robot::kSyncWaitTimeoutMs - 100) << "B's wait ended on A's reply";
        }
    }
}

// Eight threads query a controller that answers nothing: no call waits past
// its bound (none waits for the others' bounds).
TEST_F(CapiReplies, EightThreadsAgainstASilentControllerStayWithinTheBound)
{
    connectTo("127.0.34.12");
    std::atomic<long long> longest{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([&, k] {
            for (int i = 0; i < 2; ++i) {
                const long long ms = timed([k] {
                    if (k % 2 == 0)
                        get_current_coord();
                    else
                        get_robot_running_state();
                });
                long long seen = longest.load();
                while (ms > seen && !longest.compare_exchange_weak(seen, ms)) {
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_GE(longest.load(), Robot::kSyncWaitTimeoutMs - 100);
    EXPECT_LT(longest.load(), kBoundWithSlackMs);
}
