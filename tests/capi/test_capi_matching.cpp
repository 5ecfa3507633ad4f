// Blocking queries get no other request's answer, against a controller whose
// replies are tagged: two threads with one request dropped, replies that come
// after the bound in order, keyed replies (a variable or position name) of
// another key and keyed queries without their reply, 32 threads taking turns
// on one kind, a wait longer than the claim used to last, a wait on a keyed
// word alone; a mode reply holds up only its own query, not the thread that
// reads replies; calls after disconnect_robot report no success and start no
// transfer; texts that are not UTF-8 send nothing. Loopback addresses
// 127.0.46.1 to 127.0.46.9 and 127.0.51.4 to 127.0.51.6; every case runs in a
// process of its own under CTest.
#include "capitestutil.h"
#include "morerobot.h"
#include "robot.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using capitest::msBetween;
using capitest::parse;
using capitest::positionReply;
using capitest::timed;
using ovksim::SimFrame;
using ovksim::SimReply;
using Clock = std::chrono::steady_clock;

namespace {

// Bound of every wait for a condition: things that take milliseconds, on a
// loaded machine under a sanitizer.
constexpr int kBoundMs = 60000;
// Replies this late come after their query's bound, well within the claim's.
constexpr int kLateMs = Robot::kSyncWaitTimeoutMs + 300;

// A query that ran into its bound took at least the bound (the library's own
// clock); one that took less was ended by a reply.
bool endedByAReply(long long ms)
{
    return ms < Robot::kSyncWaitTimeoutMs;
}

class CapiMatching : public capitest::SimConnectedTest {
protected:
    void SetUp() override { MoreRobot::g_CurRobot = 1; }

    // Used by the reply rules on the simulator thread: members, so that they
    // outlive it (TearDown stops it).
    std::mutex mutex;
    int requests = 0;
    Clock::time_point lastDue = Clock::now();
    std::atomic<bool> positionAsked{false};
};

} // namespace

// Two threads ask for the position in frames of their own (0 and 1); every
// reply carries the frame asked for. The controller drops one request. Before,
// the dropped query took the other thread's reply, and from then on every
// query got the reply of the request after it. Now no query ended by a reply
// gets the other thread's values, and only the queries made while the
// dropped request's claim lasts run into their bound: the dropped one and at
// most one more of each thread.
TEST_F(CapiMatching, TwoThreadsOneDroppedRequestNoWrongAnswer)
{
    connectTo("127.0.46.1");
    constexpr int kDropped = 7;
    sim->link().setReplyRule(0x2F07, [this](const SimFrame& f) {
        std::lock_guard<std::mutex> lock(mutex);
        const int n = ++requests;
        if (n == kDropped)
            return std::vector<SimReply>{};
        const int coord = parse(f.payload).value("coord").toInt();
        return std::vector<SimReply>{{0x2F08, positionReply(coord, n)}};
    });
    constexpr int kQueries = 30;
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};
    auto ask = [&](int coord) {
        for (int i = 0; i < kQueries; ++i) {
            std::array<double, 6> pos{};
            pos.fill(-1);
            const long long ms = timed([&] { get_current_position(pos.data(), coord); });
            if (!endedByAReply(ms))
                continue;
            ++answered;
            if (pos[0] != coord && ++wrong <= 5)
                ADD_FAILURE() << "frame " << coord << " query " << i << " got the values of frame " << pos[0]
                              << " (request " << pos[1] << ")";
        }
    };
    std::thread other(ask, 1);
    ask(0);
    other.join();
    EXPECT_EQ(wrong.load(), 0);
    // The claim lasts 6 s, and each query that runs into it waits 3 s.
    EXPECT_GE(answered.load(), 2 * kQueries - 4);
}

// Queries in a row, each answered 3.3 s late, in order: each runs into its
// bound, and no late reply ends a later query (before, the third query
// returned after 0.3 s with the second's values). The next query waits for
// the late reply within its own bound before it sends: each query sends one
// request.
TEST_F(CapiMatching, LateRepliesInOrderEndNoLaterQuery)
{
    connectTo("127.0.46.2");
    sim->link().setReplyRule(0x2F07, [this](const SimFrame&) {
        std::lock_guard<std::mutex> lock(mutex);
        const int n = ++requests;
        // In order: never before the answer in front of it.
        const auto now = Clock::now();
        const auto due = std::max(now + std::chrono::milliseconds(kLateMs), lastDue + std::chrono::milliseconds(1));
        lastDue = due;
        return std::vector<SimReply>{{0x2F08, positionReply(0, n), static_cast<int>(msBetween(now, due))}};
    });
    for (int q = 1; q <= 4; ++q) {
        std::array<double, 6> pos{};
        const long long ms = timed([&] { get_current_position(pos.data(), 0); });
        ASSERT_TRUE(sim->link().waitForFrame(0x2F07, kBoundMs, static_cast<std::size_t>(q)));
        const std::size_t sent = sim->link().framesWithWord(0x2F07).size();
        EXPECT_EQ(sent, static_cast<std::size_t>(q)) << "query " << q;
        EXPECT_FALSE(endedByAReply(ms) && pos[1] != static_cast<double>(sent))
            << "query " << q << " ended after " << ms << " ms with the reply to request " << pos[1] << " of "
            << sent;
    }
}

// A reply that carries the key of its request answers only a query of that
// key, and a keyed query never returns another name's values: a variable
// query answered with another variable's reply, a position query with
// another position's, run into their bound and return NaN (nothing was ever
// stored for their names), and so do queries whose request cannot be sent
// (a name too long for a frame). Before, they returned what the other name
// stored: GD1002 shares its table slot with GD002, and positions had one
// slot for all names. A name's own values, once stored, are what it returns
// without its reply; a query of another key is not held up.
TEST_F(CapiMatching, AKeyedQueryNeverReturnsAnotherNamesValues)
{
    connectTo("127.0.46.3");
    sim->link().setReply(0x560B, 0x560C, "{\"varName\":\"GD002\",\"varType\":3,\"varValue\":5.5}\n");
    sim->link().setReply(0x5605, 0x5606,
                         "{\"posName\":\"GP0002\",\"posValue\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14],\"robot\":1}\n");
    // The replies' own keys: answered at once, with the values stored.
    {
        capitest::TimedOutWaits timedOut;
        EXPECT_EQ(get_global_variant("GD002"), 5.5);
        std::array<double, 14> position{};
        get_GPosition("GP0002", position.data());
        EXPECT_EQ(position[13], 14.0);
        EXPECT_EQ(timedOut.count(), 0);
    }
    const std::string tooLong = std::string(70000, 'D') + "002";
    struct Case {
        const char* what;
        bool waits;  // sent, and runs into its bound
        std::function<std::vector<double>()> ask;
    };
    const auto position = [](const std::string& name) {
        std::vector<double> out(14, -1.0);
        get_GPosition(name.c_str(), out.data());
        return out;
    };
    const Case cases[] = {
        {"variable, no reply of its name", true, [] { return std::vector<double>{get_global_variant("GD1002")}; }},
        {"variable, not sent", false, [&] { return std::vector<double>{get_global_var("G" + tooLong)}; }},
        {"position, no reply of its name", true, [&] { return position("GP0001"); }},
        {"position, not sent", false, [&] { return position("GP" + tooLong); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capitest::TimedOutWaits timedOut;
        std::vector<double> got;
        const long long ms = timed([&] { got = c.ask(); });
        EXPECT_FALSE(endedByAReply(ms) && c.waits) << ms << " ms";
        EXPECT_EQ(timedOut.count(), c.waits ? 1 : 0);
        EXPECT_EQ(std::count_if(got.begin(), got.end(), [](double v) { return std::isnan(v); }),
                  static_cast<long>(got.size()))
            << "got " << got.front() << " (first of " << got.size() << ")";
    }
    // Once GD1002 has a value of its own, that is what it returns without
    // its reply.
    sim->link().setReply(0x560B, 0x560C, "{\"varName\":\"GD1002\",\"varType\":3,\"varValue\":-7.25}\n");
    EXPECT_EQ(get_global_variant("GD1002"), -7.25);
    sim->link().setNoReply(0x560B);
    EXPECT_EQ(get_global_variant("GD1002"), -7.25);
}

// The pause after a mode reply holds up the mode query only, not the thread
// that reads replies. A mode query is answered by a mode reply, two unasked
// mode reports and then the reply to a position query already waiting:
// before, reading paused 200 ms on each mode report, so the mode query had
// returned long before the position reply was read. Then fast position
// queries beside eight threads of mode queries answered at once all get
// their own answers, and none runs into its bound.
TEST_F(CapiMatching, AModeReplyHoldsUpOnlyItsOwnQuery)
{
    connectTo("127.0.46.4");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    const QByteArray mode = "{\"mode\":2}\n";
    sim->link().setReplyRule(0x2F07, [this](const SimFrame&) {
        positionAsked = true;
        return std::vector<SimReply>{};
    });
    sim->link().setReplyRule(0x2102, [this, mode](const SimFrame&) {
        std::vector<SimReply> out{{0x2103, mode}, {0x2103, mode}, {0x2103, mode}};
        if (positionAsked.exchange(false))
            out.push_back({0x2F08, positionReply(0, 1)});
        return out;
    });

    std::atomic<int> order{0};
    std::atomic<int> positionRead{0};
    std::atomic<bool> positionAnswered{false};
    std::thread position([&] {
        positionAnswered = robot->awaitReplies(
            {0x2F08}, [&] { robot->getRobotPosition(0); }, [&] { positionRead = ++order; });
    });
    ASSERT_TRUE(sim->link().waitForFrame(0x2F07, kBoundMs));
    EXPECT_EQ(get_current_mode(), 2);
    const int modeReturned = ++order;
    position.join();
    EXPECT_TRUE(positionAnswered.load());
    EXPECT_LT(positionRead.load(), modeReturned) << "the position reply was read only after the mode query returned";

    // Eight threads ask for the mode again and again, answered at once.
    sim->link().setReply(0x2102, 0x2103, mode);
    sim->link().clearFrames();
    sim->link().setReplyRule(0x2F07, [this](const SimFrame& f) {
        std::lock_guard<std::mutex> lock(mutex);
        const int n = ++requests;
        return std::vector<SimReply>{{0x2F08, positionReply(parse(f.payload).value("coord").toInt(), n)}};
    });
    std::atomic<bool> stop{false};
    std::atomic<int> modeQueries{0};
    std::vector<std::thread> modeThreads;
    for (int k = 0; k < 8; ++k)
        modeThreads.emplace_back([&] {
            while (!stop.load()) {
                get_current_mode();
                ++modeQueries;
            }
        });
    ASSERT_TRUE(capitest::eventually([&] { return modeQueries.load() >= 8; }, kBoundMs));
    int late = 0;
    for (int q = 1; q <= 20; ++q) {
        std::array<double, 6> pos{};
        const long long ms = timed([&] { get_current_position(pos.data(), 3); });
        if (!endedByAReply(ms)) {
            ++late;
            continue;
        }
        EXPECT_EQ(pos[0], 3);
        EXPECT_EQ(pos[1], static_cast<double>(sim->link().framesWithWord(0x2F07).size())) << "query " << q;
    }
    stop = true;
    for (std::thread& t : modeThreads)
        t.join();
    EXPECT_EQ(late, 0) << "position queries waited their bound behind mode replies";
}

// After disconnect_robot nothing goes out: servo_power_on reports no success
// from the servo state stored before, servo_power_off returns without
// waiting, and neither upload_job nor download_job starts a transfer.
TEST_F(CapiMatching, AfterADisconnectNoSuccessAndNoTransfer)
{
    connectTo("127.0.46.5");
    // Teach mode, servo ready: servo_power_on would report success.
    ASSERT_TRUE(sim->link().push(0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n"));
    ASSERT_TRUE(capitest::eventually([] { return get_servo_state() == 1; }, kBoundMs));
    sim->link().setReply(0x2001, 0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n");
    sim->link().setReply(0x2301, 0x2303, "{\"deadman\":1}\n");
    ASSERT_TRUE(servo_power_on());

    disconnect_robot();
    ASSERT_FALSE(connection_status());
    capitest::TimedOutWaits timedOut;
    EXPECT_FALSE(servo_power_on());
    servo_power_off();
    EXPECT_EQ(timedOut.count(), 0) << "a call waited for a reply to a request that did not go out";
    upload_job();
    EXPECT_EQ(gRobot->upDownFile, nullptr) << "upload_job made a file channel";
    download_job();
    EXPECT_EQ(gRobot->upDownFile, nullptr) << "download_job made a file channel";
    EXPECT_EQ(sim->files().acceptedCount(), 0);
}

// A text that is not UTF-8 is refused by every function that takes one:
// nothing is sent, and a query returns its failure value at once. The calls
// are followed by a request that is sent: frames of one thread arrive in
// order, so none of the refused ones was sent once it has arrived.
TEST_F(CapiMatching, TextsThatAreNotUtf8SendNothing)
{
    connectTo("127.0.46.6");
    // Servo ready, no job running: the job functions would send.
    ASSERT_TRUE(sim->link().push(0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n"));
    ASSERT_TRUE(capitest::eventually([] { return get_servo_state() == 1; }, kBoundMs));
    sim->link().clearFrames();

    const char* const bad = "GD\xff\xfe" "1";
    double pos[7] = {1, 2, 3, 4, 5, 6, 7};
    std::array<double, 14> out;
    out.fill(-7);
    auto queue = [](const std::function<void(cmdPara&)>& fill) {
        std::vector<cmdPara> records(1);
        fill(records[0]);
        send_continuous_motion_queue(records.data(), 1);
    };
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"set_global_variant", [&] { set_global_variant(bad, 1.5); }},
        {"get_global_variant", [&] { EXPECT_EQ(get_global_variant(bad), 0.0); }},
        {"get_global_var", [&] { EXPECT_EQ(get_global_var(bad), 0.0); }},
        {"set_GPosition", [&] { set_GPosition(bad, 0, pos, pos); }},
        {"get_GPosition", [&] { get_GPosition(bad, out.data()); }},
        {"open_job", [&] { open_job(bad); }},
        {"run_job", [&] { run_job(bad); }},
        {"step_job", [&] { step_job(bad, 3); }},
        {"delete_job", [&] { delete_job(bad); }},
        {"queue SETINT name", [&] {
             queue([&](cmdPara& r) { r.typeCode = 22; r.setVarName = std::string("GI") + bad; });
         }},
        {"queue DIN variable", [&] {
             queue([&](cmdPara& r) { r.typeCode = 21; r.dinVarKind = "INT"; r.dinVarName = bad; });
         }},
        {"queue SWITCHTOOL variable", [&] {
             queue([&](cmdPara& r) { r.typeCode = 25; r.toolNumKind = "GINT"; r.toolNumVarName = bad; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capitest::TimedOutWaits timedOut;
        c.call();
        EXPECT_EQ(timedOut.count(), 0) << "a refused query waited";
        set_dout(1, 1);
        ASSERT_TRUE(sim->link().waitForFrame(0x3601, kBoundMs));
        const std::vector<SimFrame> frames = sim->link().frames();
        for (const SimFrame& f : frames)
            if (f.word != 0x3601 && f.word != 0x7266)
                ADD_FAILURE() << "sent 0x" << std::hex << f.word << ": " << f.payload.toStdString();
        sim->link().clearFrames();
    }
    EXPECT_EQ(out[0], -7.0) << "get_GPosition wrote its output";
}

// 32 threads ask for the position again and again, and the controller answers
// every request, each after 25 ms: the kind serves one request at a time, so
// a query may wait for up to 31 others, about a second. Turns go in the order
// the queries came: none runs into its 3 s bound. Before, whoever found no
// claim took the turn, ahead of older waiters, and some queries lost every
// race for 3 s.
TEST_F(CapiMatching, ThirtyTwoThreadsOnOneKindTakeTurnsInOrder)
{
    connectTo("127.0.51.4");
    sim->link().setReplyRule(0x2F07, [this](const SimFrame&) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::vector<SimReply>{{0x2F08, positionReply(0, ++requests), 25}};
    });
    constexpr int kThreads = 32;
    constexpr int kQueries = 12;
    capitest::TimedOutWaits timedOut;
    std::mutex seenMutex;
    std::vector<double> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kQueries; ++i) {
                std::array<double, 6> pos{};
                pos.fill(-1);
                get_current_position(pos.data(), 0);
                std::lock_guard<std::mutex> lock(seenMutex);
                seen.push_back(pos[1]);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(timedOut.count(), 0) << "queries ran into their bound";
    // Every query got the answer to a request of its own.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two queries got one answer";
    EXPECT_EQ(seen.front(), 1.0);
}

// A wait longer than a claim used to last. A host waits 10 s for a position
// reply that comes 7 s after its request, while the C interface asks for the
// position beside it: no second request of the kind goes out, the C queries
// get no answer (they run into their bound), and the long wait gets its own
// reply. Before, the claim lapsed after 6 s, a C query sent a second request
// and took the reply to the first, and the long wait ran out.
TEST_F(CapiMatching, AClaimLastsAsLongAsItsWait)
{
    connectTo("127.0.51.5");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    sim->link().setReplyRule(0x2F07, [this](const SimFrame&) {
        std::lock_guard<std::mutex> lock(mutex);
        const int n = ++requests;
        return std::vector<SimReply>{{0x2F08, positionReply(9, n), n == 1 ? 7000 : 0}};
    });
    std::atomic<bool> done{false};
    std::atomic<bool> answered{false};
    std::array<double, 6> own{};
    std::thread longWait([&] {
        answered = robot->awaitReplies(
            {0x2F08}, [&] { robot->getRobotPosition(0); }, [&] { robot->robot_get_current_position(own.data()); },
            10000);
        done = true;
    });
    ASSERT_TRUE(sim->link().waitForFrame(0x2F07, kBoundMs));
    int foreign = 0;
    while (!done.load()) {
        std::array<double, 6> pos{};
        const long long ms = timed([&] { get_current_position(pos.data(), 0); });
        if (endedByAReply(ms) && pos[1] == 1.0)
            ++foreign;
    }
    longWait.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(own[1], 1.0) << "the long wait got the reply to request " << own[1];
    EXPECT_EQ(foreign, 0) << "a C query got the reply to the long wait's request";
    // A second request went out only once the first one's reply had come.
    const std::vector<SimFrame> asked = sim->link().framesWithWord(0x2F07);
    if (asked.size() >= 2) {
        EXPECT_GE(msBetween(asked[0].time, asked[1].time), 7000) << "a second request went out beside the first";
    }
}

// A wait on the word of a keyed reply alone (the variable reply 0x560C, which
// carries its name) ends on a reply of that word, whatever its name. Before,
// it ended on none and ran out its bound.
TEST_F(CapiMatching, AWaitOnAKeyedWordAloneEndsOnItsReply)
{
    connectTo("127.0.51.6");
    Robot* robot = Robot::_pInstance;
    ASSERT_NE(robot, nullptr);
    sim->link().setReply(0x560B, 0x560C, "{\"varName\":\"GI007\",\"varType\":2,\"varValue\":42}\n");
    capitest::TimedOutWaits timedOut;
    double value = 0;
    EXPECT_TRUE(robot->awaitReplies(
        {0x560C}, [&] { robot->getGlobalVariant("GI007"); },
        [&] { value = robot->robot_get_global_variant("GI007"); }));
    EXPECT_EQ(value, 42.0);
    EXPECT_EQ(timedOut.count(), 0);
}
