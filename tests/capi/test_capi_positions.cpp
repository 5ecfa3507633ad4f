// Moves and position queries through the exported C functions, against the
// simulator: the exact bytes of every move request and the blocking position
// queries with their replies. Loopback addresses 127.0.0.92 to 127.0.0.94.
#include "capitestutil.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using ovksim::ControllerSimulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kSentinel = -777.0;

class CapiPositions : public capitest::SimConnectedTest {
protected:
    // The payload of the only frame with `word` sent so far.
    QByteArray sentOnce(uint16_t word)
    {
        if (!sim->link().waitForFrame(word, kReplyTimeoutMs))
            return "<nothing sent>";
        const auto frames = sim->link().framesWithWord(word);
        return frames.size() == 1 ? frames.front().payload : QByteArray("<sent more than once>");
    }
};

} // namespace

TEST_F(CapiPositions, MoveRequestsByteForByte)
{
    connectTo("127.0.0.92");
    double p[6] = {1.5, -2, 0.1, 1.123456789012345, 100, 0};
    double q[6] = {0, 0, 0, 0, 0, 0};
    double r[6] = {6, 5, 4, 3, 2, 1};
    double e1[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.25};
    double e2[12] = {0};
    double e3[12] = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12};
    const std::string P = "[1.50,-2.0,0.10,1.123456789012,100.0,0.0]";
    const std::string Q = "[0.0,0.0,0.0,0.0,0.0,0.0]";
    const std::string R = "[6.0,5.0,4.0,3.0,2.0,1.0]";
    const std::string E1 = "[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.250]";
    const std::string E2 = "[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]";
    const std::string E3 = "[-1.0,-2.0,-3.0,-4.0,-5.0,-6.0,-7.0,-8.0,-9.0,-10.0,-11.0,-12.0]";
    double* points[2] = {p, r};

    struct Case {
        const char* what;
        uint16_t word;
        std::function<void()> call;
        std::string payload;
    };
    const std::vector<Case> cases = {
        {"movj", 0x4501, [&] { robot_movj(q, 50, 0, 10, 10); },
         "{\"acc\":10,\"coord\":0,\"dec\":10,\"pos\":" + Q + ",\"robot\":1,\"vel\":50}\n"},
        {"movl", 0x4502, [&] { robot_movl(p, 7, 1, -3, 2000000000); },
         "{\"acc\":-3,\"coord\":1,\"dec\":2000000000,\"pos\":" + P + ",\"robot\":1,\"vel\":7}\n"},
        {"movs", 0x4504, [&] { robot_movs(2, points, 30, 3, 5, 6); },
         "{\"acc\":5,\"coord\":3,\"dec\":6,\"pos\":[" + P + "," + R + "],\"robot\":1,\"vel\":30}\n"},
        {"extra_movj", 0x4507, [&] { robot_extra_movj(e1, 40, 1, 8, 9); },
         "{\"acc\":8,\"coord\":1,\"dec\":9,\"pos\":" + E1 + ",\"robot\":1,\"vel\":40}\n"},
        {"extra_movl", 0x4508, [&] { robot_extra_movl(e3, 45, 2); },
         "{\"coord\":2,\"pos\":" + E3 + ",\"robot\":1,\"vel\":45}\n"},
        {"extra_movc", 0x4509, [&] { robot_extra_movc(e1, e2, e3, 11, 0, 12, 13); },
         "{\"acc\":12,\"coord\":0,\"dec\":13,\"posOne\":" + E1 + ",\"posThree\":" + E3 + ",\"posTwo\":" + E2
             + ",\"robot\":1,\"vel\":11}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(sentOnce(c.word).toStdString(), c.payload);
    }

    // movc and movca: one word, differing only in "isFull".
    robot_movc(p, q, r, 20, 1, 1, 2);
    ASSERT_TRUE(sim->link().waitForFrame(0x4503, kReplyTimeoutMs));
    robot_movca(p, q, r, 20, 1, 1, 2);
    ASSERT_TRUE(sim->link().waitForFrame(0x4503, kReplyTimeoutMs, 2));
    const auto arcs = sim->link().framesWithWord(0x4503);
    const auto arc = [&](const std::string& full) {
        return "{\"acc\":1,\"coord\":1,\"dec\":2,\"isFull\":" + full + ",\"posOne\":" + P + ",\"posThree\":" + R
               + ",\"posTwo\":" + Q + ",\"robot\":1,\"vel\":20}\n";
    };
    EXPECT_EQ(arcs[0].payload.toStdString(), arc("false"));
    EXPECT_EQ(arcs[1].payload.toStdString(), arc("true"));
}

TEST_F(CapiPositions, MovesWithoutPointsAndWithMissingPositions)
{
    connectTo("127.0.0.93");
    // count 0 (or less): no "pos" at all, still sent.
    robot_movs(0, nullptr, 10, 0, 1, 1);
    robot_movs(-2, nullptr, 10, 0, 1, 1);
    ASSERT_TRUE(sim->link().waitForFrame(0x4504, kReplyTimeoutMs, 2));
    for (const auto& f : sim->link().framesWithWord(0x4504))
        EXPECT_EQ(f.payload, QByteArray("{\"acc\":1,\"coord\":0,\"dec\":1,\"robot\":1,\"vel\":10}\n"));

    // A missing position or point sends nothing; the non-finite value of a
    // position cannot be written as JSON and sends nothing either.
    double p[6] = {1, 2, 3, 4, 5, 6};
    double bad[6] = {1, 2, 3, 4, 5, std::numeric_limits<double>::quiet_NaN()};
    double* holes[2] = {p, nullptr};
    robot_movj(nullptr, 10, 0, 1, 1);
    robot_movc(p, nullptr, p, 10, 0, 1, 1);
    robot_movs(2, holes, 10, 0, 1, 1);
    robot_movs(1, nullptr, 10, 0, 1, 1);
    robot_extra_movl(nullptr, 10, 0);
    robot_movl(bad, 10, 0, 1, 1);
    // A move after them arrives, and is the only one.
    robot_movl(p, 10, 0, 1, 1);
    ASSERT_TRUE(sim->link().waitForFrame(0x4502, kReplyTimeoutMs));
    const auto frames = sim->link().frames();
    int moves = 0;
    for (const auto& f : frames)
        if (f.word >= 0x4501 && f.word <= 0x4509)
            ++moves;
    EXPECT_EQ(moves, 3);
}

TEST_F(CapiPositions, PositionQueries)
{
    connectTo("127.0.0.94");
    sim->link().setReply(0x2F07, 0x2F08,
                         "{\"coord\":1,\"pos\":[1,2,3,4,5,6,7],\"posDeg\":[0,0,0,0,0,0,0],\"robot\":2}\n");
    std::array<double, 8> pos;
    pos.fill(kSentinel);
    get_current_position(pos.data(), 1);
    EXPECT_EQ(pos, (std::array<double, 8>{1, 2, 3, 4, 5, 6, kSentinel, kSentinel}));
    EXPECT_EQ(sentOnce(0x2F07), QByteArray("{\"coord\":1,\"robot\":1}\n"));

    // A reply that does not parse ends the query at once; the values stay.
    sim->link().setReply(0x2F07, 0x2F08, "garbage");
    auto t0 = Clock::now();
    {
        capitest::TimedOutWaits timedOut;
        get_current_position(pos.data(), 0);
        EXPECT_EQ(timedOut.count(), 0);
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(3000)) << "woken, not waited out (3 s)";
    }
    EXPECT_EQ(pos[0], 1.0);

    // The outer axes: always frame 0, five values.
    sim->link().setReply(0x7012, 0x7013, "{\"coord\":0,\"posSync\":[0.5,1,2,3,4,5]}\n");
    std::array<double, 6> sync;
    sync.fill(kSentinel);
    get_current_sync_position(sync.data());
    EXPECT_EQ(sync, (std::array<double, 6>{0.5, 1, 2, 3, 4, kSentinel}));
    EXPECT_EQ(sentOnce(0x7012), QByteArray("{\"coord\":0,\"robot\":1}\n"));

    // An answer in another frame neither stores nor ends the wait: the query
    // returns after its bound with the values from before.
    sim->link().setReply(0x7012, 0x7013, "{\"coord\":1,\"posSync\":[9,9,9,9,9]}\n");
    t0 = Clock::now();
    get_current_sync_position(sync.data());
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(2900));
    EXPECT_EQ(sync, (std::array<double, 6>{0.5, 1, 2, 3, 4, kSentinel}));

    // The next query works as before; the one right after the unanswered
    // one may run into its bound as well (it waits for that one's claim).
    sim->link().setReply(0x7012, 0x7013, "{\"coord\":0,\"posSync\":[5,4,3,2,1]}\n");
    get_current_sync_position(sync.data());
    get_current_sync_position(sync.data());
    EXPECT_EQ(sync[0], 5.0);

    // A null array is not written and the query still runs.
    get_current_position(nullptr, 0);
}
