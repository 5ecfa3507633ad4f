// I/O, global variables and global positions through the exported C
// functions, against the simulator. Loopback addresses 127.0.0.95 to
// 127.0.0.97 and 127.0.21.5.
#include "capitestutil.h"
#include "morerobot.h"
#include "robot.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using ovksim::ControllerSimulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kSentinel = -777.0;

class CapiIo : public capitest::SimConnectedTest {
protected:
    // Payloads of the frames with `word`, once `count` of them arrived.
    std::vector<QByteArray> sent(uint16_t word, std::size_t count)
    {
        return sim->link().payloadsOnceArrived(word, count, kReplyTimeoutMs);
    }
    // A variable query answered with `reply`.
    double queried(const char* name, const QByteArray& reply)
    {
        sim->link().setReply(0x560B, 0x560C, reply);
        return get_global_variant(name);
    }
};

} // namespace

TEST_F(CapiIo, PortsSetAndRead)
{
    connectTo("127.0.0.95");
    set_dout(3, 1);
    set_aout(2, 5);
    set_aout(-1, 0.125);
    EXPECT_EQ(sent(0x3601, 1), std::vector<QByteArray>{"{\"port\":3,\"status\":1}\n"});
    EXPECT_EQ(sent(0x3607, 2),
              (std::vector<QByteArray>{"{\"port\":2,\"value\":5.0}\n", "{\"port\":-1,\"value\":0.1250}\n"}));

    // Each reader asks with an empty payload and copies exactly 16 values.
    struct Reader {
        const char* what;
        void (*fn)(double*);
        uint16_t word;
        uint16_t replyWord;
        QByteArray reply;
        double first;
    };
    const std::vector<Reader> readers = {
        {"dout", get_dout, 0x3602, 0x3603, "{\"status\":[1,0,1]}\n", 1.0},
        {"din", get_din, 0x3605, 0x3606, "{\"status\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,1]}\n", 0.0},
        {"aout", get_aout, 0x3608, 0x3609, "{\"value\":[2.5]}\n", 2.5},
        {"ain", get_ain, 0x360A, 0x360B, "{\"value\":[-1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,7.5,8]}\n", -1.0},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.what);
        sim->link().setReply(r.word, r.replyWord, r.reply);
        std::array<double, 17> out;
        out.fill(kSentinel);
        capitest::TimedOutWaits timedOut;
        const auto t0 = Clock::now();
        r.fn(out.data());
        EXPECT_EQ(timedOut.count(), 0) << "the reply ends the wait";
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(Robot::kSyncWaitTimeoutMs)) << "woken, not waited out";
        EXPECT_EQ(out[0], r.first);
        EXPECT_EQ(out[16], kSentinel);
        EXPECT_EQ(sent(r.word, 1), std::vector<QByteArray>{QByteArray()});
    }
    std::array<double, 16> out{};
    get_din(out.data());
    EXPECT_EQ(out[15], 1.0);
    get_ain(out.data());
    EXPECT_EQ(out[15], 7.5);
    get_dout(out.data());
    EXPECT_EQ(out[2], 1.0);
    EXPECT_EQ(out[3], 0.0);

    // A reply without its member ends the wait and keeps the values.
    sim->link().setReply(0x3602, 0x3603, "{}\n");
    capitest::TimedOutWaits timedOut;
    const auto t0 = Clock::now();
    get_dout(out.data());
    EXPECT_EQ(timedOut.count(), 0);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(Robot::kSyncWaitTimeoutMs));
    EXPECT_EQ(out[2], 1.0);
}

TEST_F(CapiIo, GlobalVariablesByKind)
{
    connectTo("127.0.0.96");
    EXPECT_EQ(queried("GI012", "{\"varName\":\"GI012\",\"varType\":2,\"varValue\":-5}\n"), -5.0);
    EXPECT_EQ(queried("GD100", "{\"varName\":\"GD100\",\"varType\":3,\"varValue\":2.5}\n"), 2.5);
    EXPECT_EQ(queried("GB007", "{\"varName\":\"GB007\",\"varType\":1,\"varValue\":true}\n"), 1.0);
    // The last number of every table, and numbers outside them.
    EXPECT_EQ(queried("GI999", "{\"varName\":\"GI999\",\"varType\":2,\"varValue\":99}\n"), 99.0);
    EXPECT_EQ(queried("GD999", "{\"varName\":\"GD999\",\"varType\":3,\"varValue\":-9.5}\n"), -9.5);
    EXPECT_EQ(queried("GB999", "{\"varName\":\"GB999\",\"varType\":1,\"varValue\":1}\n"), 1.0);
    EXPECT_EQ(queried("GI-12", "{\"varName\":\"GI-12\",\"varType\":2,\"varValue\":44}\n"), 0.0);
    EXPECT_EQ(queried("GD-01", "{\"varName\":\"GD-01\",\"varType\":3,\"varValue\":44}\n"), 0.0);
    // What was stored before is still there.
    EXPECT_EQ(queried("GI012", "{\"varName\":\"GI012\",\"varType\":9,\"varValue\":1}\n"), -5.0);

    // An unknown kind is asked for with kind 0 and reads 0.0.
    EXPECT_EQ(queried("GX001", "{\"varName\":\"GX001\",\"varType\":0,\"varValue\":3}\n"), 0.0);
    const auto asked = sent(0x560B, 10);
    ASSERT_EQ(asked.size(), 10u);
    EXPECT_EQ(asked[0], QByteArray("{\"varName\":\"GI012\",\"varType\":2}\n"));
    EXPECT_EQ(asked[1], QByteArray("{\"varName\":\"GD100\",\"varType\":3}\n"));
    EXPECT_EQ(asked[2], QByteArray("{\"varName\":\"GB007\",\"varType\":1}\n"));
    EXPECT_EQ(asked[9], QByteArray("{\"varName\":\"GX001\",\"varType\":0}\n"));

    // get_global_var: the same for the three kinds; nothing sent for another,
    // and a blocking query right after it works.
    sim->link().clearFrames();
    sim->link().setReply(0x560B, 0x560C, "{\"varName\":\"GD005\",\"varType\":3,\"varValue\":0.75}\n");
    capitest::TimedOutWaits timedOut;
    const auto t0 = Clock::now();
    EXPECT_EQ(get_global_var("GX001"), 0.0);
    EXPECT_EQ(get_global_var("gd005"), 0.0);
    // Neither waited for a reply (each wait would run out its bound).
    EXPECT_EQ(timedOut.count(), 0);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(Robot::kSyncWaitTimeoutMs));
    EXPECT_EQ(get_global_var("GD005"), 0.75);
    EXPECT_EQ(sent(0x560B, 1), std::vector<QByteArray>{"{\"varName\":\"GD005\",\"varType\":3}\n"});
    EXPECT_EQ(get_global_variant(nullptr), 0.0);

    // Setting: the kind as the prefix gives it (case-sensitive), the value a real.
    set_global_variant("GI001", 3);
    set_global_variant("gi001", -2.5);
    EXPECT_EQ(sent(0x5607, 2), (std::vector<QByteArray>{"{\"varName\":\"GI001\",\"varType\":2,\"varValue\":3.0}\n",
                                                       "{\"varName\":\"gi001\",\"varType\":0,\"varValue\":-2.50}\n"}));
}

TEST_F(CapiIo, GlobalPositions)
{
    connectTo("127.0.0.97");
    double pos[7] = {1, 2, 3, 4, 5, 6, 7};
    double ext[7] = {8, 9, 10, 11, 12, 13, 14};
    set_GPosition("GP0001", 1, pos, ext);
    set_GPosition("GP0002", 0, pos, nullptr); // half a position: nothing sent
    set_GPosition(nullptr, 0, pos, ext);
    EXPECT_EQ(sent(0x5604, 2),
              (std::vector<QByteArray>{
                  "{\"coord\":1,\"pos\":[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0],"
                  "\"posName\":\"GP0001\",\"robot\":1}\n",
                  "{\"coord\":0,\"pos\":[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,14.0],"
                  "\"posName\":\"\",\"robot\":1}\n"}));

    std::array<double, 15> out;
    out.fill(kSentinel);
    sim->link().setReply(0x5605, 0x5606,
                         "{\"posName\":\"GP0001\",\"posValue\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14.5],\"robot\":1}\n");
    get_GPosition("GP0001", out.data());
    EXPECT_EQ(out, (std::array<double, 15>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14.5, kSentinel}));
    EXPECT_EQ(sent(0x5605, 1), std::vector<QByteArray>{"{\"posName\":\"GP0001\",\"robot\":1}\n"});

    // 13 values, or another robot: the wait ends, and with no position of
    // that name stored the values are NaN, not those of another name.
    const std::vector<QByteArray> ignored = {
        "{\"posName\":\"GP0003\",\"posValue\":[9,9,9,9,9,9,9,9,9,9,9,9,9],\"robot\":1}\n",
        "{\"posName\":\"GP0003\",\"posValue\":[9,9,9,9,9,9,9,9,9,9,9,9,9,9],\"robot\":2}\n",
    };
    for (const QByteArray& reply : ignored) {
        SCOPED_TRACE(reply.toStdString());
        sim->link().setReply(0x5605, 0x5606, reply);
        out.fill(kSentinel);
        capitest::TimedOutWaits timedOut;
        const auto t0 = Clock::now();
        get_GPosition("GP0003", out.data());
        EXPECT_EQ(timedOut.count(), 0);
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(Robot::kSyncWaitTimeoutMs));
        for (int i = 0; i < 14; ++i)
            EXPECT_TRUE(std::isnan(out[static_cast<std::size_t>(i)])) << i << ": " << out[static_cast<std::size_t>(i)];
        EXPECT_EQ(out[14], kSentinel);
    }
    // GP0001's own values stay its own.
    get_GPosition("GP0001", out.data());
    EXPECT_EQ(out, (std::array<double, 15>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14.5, kSentinel}));
}

// While all robots are selected, set_GPosition carries the selection itself
// (0); a request for the current robot carries the robot standing in for
// the selection.
TEST_F(CapiIo, GlobalPositionWhileAllRobotsAreSelected)
{
    connectTo("127.0.21.5");
    MoreRobot::setCurRobot(1, 3);
    double pos[7] = {1, 2, 3, 4, 5, 6, 7};
    double ext[7] = {8, 9, 10, 11, 12, 13, 14};
    set_GPosition("GP0009", 0, pos, ext);
    sim->link().setReply(0x5605, 0x5606, "{\"posName\":\"GP0009\",\"posValue\":[],\"robot\":3}\n");
    std::array<double, 14> out{};
    get_GPosition("GP0009", out.data());
    MoreRobot::setCurRobot(0, 1);
    EXPECT_EQ(sent(0x5604, 1),
              std::vector<QByteArray>{"{\"coord\":0,\"pos\":[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,13.0,"
                                      "14.0],\"posName\":\"GP0009\",\"robot\":0}\n"});
    EXPECT_EQ(sent(0x5605, 1), std::vector<QByteArray>{"{\"posName\":\"GP0009\",\"robot\":3}\n"});
}
