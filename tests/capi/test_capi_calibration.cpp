// Frames, zero point, calibration and motor data through the exported C
// functions, against the simulator: the exact bytes of every request, the
// blocking queries with their replies, and the refusals that send nothing.
// Loopback addresses 127.0.0.170 to 127.0.0.173 and 127.0.51.3.
#include "capitestutil.h"
#include "robot.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using capitest::eventually;

namespace {

constexpr double kSentinel = -777.0;

template <std::size_t N>
std::array<double, N> filled(double v)
{
    std::array<double, N> a;
    a.fill(v);
    return a;
}

class CapiCalibration : public capitest::SimConnectedTest {
protected:
    std::vector<std::string> sent(uint16_t word)
    {
        std::vector<std::string> out;
        for (const auto& f : sim->link().framesWithWord(word))
            out.push_back(f.payload.toStdString());
        return out;
    }
    // A marker request after the calls under test: once it arrived, every
    // request made before it has arrived too.
    void flush()
    {
        const std::size_t before = sim->link().framesWithWord(0x7202).size();
        four_point_mark(-1, -1);
        ASSERT_TRUE(sim->link().waitForFrame(0x7202, kReplyTimeoutMs, before + 1));
    }
};

} // namespace

TEST_F(CapiCalibration, SettersByteForByte)
{
    connectTo("127.0.0.170");
    double tool[6] = {1.5, -2, 0, 100, 0.25, 3};
    set_zero_pos_shift(3, 1.5);
    set_zero_pos_shift(1, -360);
    set_zero_pos_shift(6, 360);
    set_user_coord_number(12);
    switch_tool_hand(4);
    set_tool_hand_param(2, tool);
    four_point_mark(3, 1);
    // Refused: axis outside 1..6, shift outside one turn or not a number,
    // a tool without values.
    set_zero_pos_shift(7, 1);
    set_zero_pos_shift(0, 1);
    set_zero_pos_shift(1, 400);
    set_zero_pos_shift(1, -360.5);
    set_zero_pos_shift(2, std::numeric_limits<double>::quiet_NaN());
    set_tool_hand_param(2, nullptr);
    flush();

    EXPECT_EQ(sent(0x3307), (std::vector<std::string>{
                                "{\"axis\":3,\"robot\":1,\"value\":[0,0,1.50,0,0,0,0]}\n",
                                "{\"axis\":1,\"robot\":1,\"value\":[-360.0,0,0,0,0,0,0]}\n",
                                "{\"axis\":6,\"robot\":1,\"value\":[0,0,0,0,0,360.0,0]}\n"}));
    // 0x3C08 carries the "inquire" that its reply 0x3C09 echoes, and no
    // robot; 0x3C0A selects the frame for the current robot.
    EXPECT_EQ(sent(0x3C08), (std::vector<std::string>{"{\"inquire\":\"Calibration\",\"userNum\":12}\n"}));
    EXPECT_EQ(sent(0x3C0A), (std::vector<std::string>{"{\"robot\":1,\"userNum\":12}\n"}));
    EXPECT_EQ(sent(0x380A), (std::vector<std::string>{"{\"curToolNum\":4,\"robot\":1}\n"}));
    EXPECT_EQ(sent(0x3805), (std::vector<std::string>{
                                "{\"robot\":1,\"tool\":{\"A\":100.0,\"B\":0.250,\"C\":3.0,\"x\":1.50,"
                                "\"y\":-2.0,\"z\":0.0},\"toolNum\":2}\n"}));
    EXPECT_EQ(sent(0x7202).front(), "{\"pointNum\":3,\"status\":1}\n");

    // The two user-frame requests go out in the order 0x3C08, 0x3C0A.
    std::vector<uint16_t> order;
    for (const auto& f : sim->link().frames())
        if (f.word == 0x3C08 || f.word == 0x3C0A)
            order.push_back(f.word);
    EXPECT_EQ(order, (std::vector<uint16_t>{0x3C08, 0x3C0A}));
}

TEST_F(CapiCalibration, ZeroPointAndSingleTurn)
{
    connectTo("127.0.0.171");
    auto& link = sim->link();
    link.setReply(0x3301, 0x3303, QByteArray());
    EXPECT_EQ(set_axis_zero_position(2), 1);
    EXPECT_EQ(sent(0x3301), (std::vector<std::string>{"{\"axis\":2,\"clearEncoder\":false}\n"}));

    // Unanswered (bounded wait): not confirmed.
    link.setNoReply(0x3301);
    EXPECT_EQ(set_axis_zero_position(3), 0);

    // With the servo running nothing is sent.
    ASSERT_TRUE(link.push(0x2003, "{\"mode\":0,\"robot\":1,\"status\":3}\n"));
    ASSERT_TRUE(eventually([] { return get_servo_state() == 3; }, kReplyTimeoutMs));
    link.clearFrames();
    link.setReply(0x3301, 0x3303, QByteArray());
    EXPECT_EQ(set_axis_zero_position(1), 0);
    flush();
    EXPECT_TRUE(sent(0x3301).empty());

    link.setReply(0x3309, 0x330A, "{\"value\":[1,2,3,4,5,6,7,8]}\n");
    std::array<double, 8> out = filled<8>(kSentinel);
    get_single_cycle(out.data());
    EXPECT_EQ(out, (std::array<double, 8>{1, 2, 3, 4, 5, 6, 7, kSentinel}));
    EXPECT_EQ(sent(0x3309), (std::vector<std::string>{"{\"robot\":1}\n"}));
    link.setReply(0x3309, 0x330A, "{\"value\":[10,20,30,40,50,60,70]}\n");
    get_single_cycle(out.data());
    EXPECT_EQ(out, (std::array<double, 8>{10, 20, 30, 40, 50, 60, 7, kSentinel}));
}

// A call reports success only on its own reply. The first zero-point
// request is confirmed 3.5 s late, the second never: neither call reports
// its zero point confirmed (before, the late confirmation of the first set
// the flag that the second call returned: 1, after its 3 s). A DH result
// query without its reply reports no verdict (before, the one stored by the
// query before it).
TEST_F(CapiCalibration, SuccessOnlyOnTheCallsOwnReply)
{
    connectTo("127.0.51.3");
    auto requests = std::make_shared<std::atomic<int>>(0);
    sim->link().setReplyRule(0x3301, [requests](const ovksim::SimFrame&) {
        if (++*requests > 1)
            return std::vector<ovksim::SimReply>{};
        return std::vector<ovksim::SimReply>{{0x3303, QByteArray(), Robot::kSyncWaitTimeoutMs + 500}};
    });
    EXPECT_EQ(set_axis_zero_position(1), 0);
    EXPECT_EQ(set_axis_zero_position(2), 0);
    // The second request went out (after the late confirmation, within its
    // bound): it was not confirmed.
    EXPECT_TRUE(sim->link().waitForFrame(0x3301, kReplyTimeoutMs, 2));

    sim->link().setReply(0x7205, 0x7206, "{\"apply\":1}\n");
    EXPECT_TRUE(result_for_DH());
    sim->link().setNoReply(0x7205);
    EXPECT_FALSE(result_for_DH());
}

TEST_F(CapiCalibration, FourPointToolAndDh)
{
    connectTo("127.0.0.172");
    auto& link = sim->link();

    link.setReply(0x7207, 0x7208, "{\"status\":[1,1,0,1],\"length\":[5,6],\"dtheta\":[7,8],\"result\":3}\n");
    std::array<double, 10> four = filled<10>(kSentinel);
    ask_four_point(four.data());
    EXPECT_EQ(four, (std::array<double, 10>{1, 1, 0, 1, 5, 6, 7, 8, 3, kSentinel}));
    EXPECT_EQ(sent(0x7207), (std::vector<std::string>{""}));

    link.setReply(0x7201, 0x7204, "{\"result\":1,\"length\":[10,20],\"dtheta\":[0.5,0.25]}\n");
    std::array<double, 6> result = filled<6>(kSentinel);
    four_point_calculation(1.5, 2, result.data());
    EXPECT_EQ(result, (std::array<double, 6>{1, 10, 20, 0.5, 0.25, kSentinel}));
    EXPECT_EQ(sent(0x7201), (std::vector<std::string>{"{\"ParamOf4Points\":[1.50,2.0]}\n"}));
    link.setReply(0x7201, 0x7204, "{\"result\":2}\n");
    four_point_calculation(1, 1, result.data());
    EXPECT_EQ(result, (std::array<double, 6>{1, 10, 20, 0.5, 0.25, kSentinel}));
    link.setReply(0x7201, 0x7204, "{\"result\":0,\"length\":[10,20]}\n");
    four_point_calculation(1, 1, result.data());
    EXPECT_EQ(result, (std::array<double, 6>{0, 0, 0, 0, 0, kSentinel}));

    link.setReply(0x7205, 0x7206, "{\"apply\":1}\n");
    EXPECT_TRUE(result_for_DH());
    link.setReply(0x7205, 0x7206, "{\"apply\":2}\n");
    EXPECT_FALSE(result_for_DH());
    EXPECT_EQ(sent(0x7205), (std::vector<std::string>{"", ""}));

    // Tool parameters: the query carries no "robot"; the reply's x..C come back.
    link.setReply(0x3806, 0x3807,
                  "{\"toolNum\":2,\"toolDeg\":{\"x\":1,\"y\":2,\"z\":3,\"A\":4,\"B\":5,\"C\":6.5,"
                  "\"payload_mass\":9}}\n");
    std::array<double, 7> tool = filled<7>(kSentinel);
    query_tool_hand_param(2, tool.data());
    EXPECT_EQ(tool, (std::array<double, 7>{1, 2, 3, 4, 5, 6.5, kSentinel}));
    EXPECT_EQ(sent(0x3806), (std::vector<std::string>{"{\"toolNum\":2}\n"}));

    link.setReply(0x380B, 0x380C, "{\"curToolNum\":4,\"robot\":1}\n");
    EXPECT_EQ(get_current_tool_hand(), 4);
    EXPECT_EQ(sent(0x380B), (std::vector<std::string>{"{\"robot\":1}\n"}));
}

TEST_F(CapiCalibration, MotorData)
{
    connectTo("127.0.0.173");
    auto& link = sim->link();
    link.setReply(0x2A04, 0x2A05,
                  "{\"robot\":2,\"vel\":[1,2,3,4,5,6,7],\"maxVel\":[8,8,8,8,8,8,8],"
                  "\"velSync\":[1,1,1,1,1],\"maxVelSync\":[2,2,2,2,2]}\n");
    std::array<double, 8> a = filled<8>(kSentinel), b = filled<8>(kSentinel);
    std::array<double, 6> c = filled<6>(kSentinel), d = filled<6>(kSentinel);
    get_motor_vel(a.data(), b.data(), c.data(), d.data());
    EXPECT_EQ(a, (std::array<double, 8>{1, 2, 3, 4, 5, 6, 7, kSentinel}));
    EXPECT_EQ(b[6], 8.0);
    EXPECT_EQ(c, (std::array<double, 6>{1, 1, 1, 1, 1, kSentinel}));
    EXPECT_EQ(d[4], 2.0);

    link.setReply(0x2A06, 0x2A07,
                  "{\"robot\":1,\"torq\":[9,9,9,9,9,9,9],\"maxTorq\":[3,3,3,3,3,3,3],"
                  "\"torqSync\":[4,4,4,4,4],\"maxTorqSync\":[5,5,5,5,5]}\n");
    get_motor_torque(a.data(), b.data(), c.data(), d.data());
    EXPECT_EQ(a[0], 9.0);
    EXPECT_EQ(d[4], 5.0);
    // A torque reply for another robot keeps the earlier values.
    link.setReply(0x2A06, 0x2A07, "{\"robot\":2,\"torq\":[1,1,1,1,1,1,1]}\n");
    get_motor_torque(a.data(), b.data(), c.data(), d.data());
    EXPECT_EQ(a[0], 9.0);

    link.setReply(0x2A0A, 0x2A0B, "{\"robot\":3,\"motorOverload\":[1,2,3,4,5,6,7],\"motorOverloadSync\":[8,9]}\n");
    std::array<double, 8> load = filled<8>(kSentinel);
    std::array<double, 6> loadSync = filled<6>(kSentinel);
    get_motor_overload(load.data(), loadSync.data());
    EXPECT_EQ(load, (std::array<double, 8>{1, 2, 3, 4, 5, 6, 7, kSentinel}));
    EXPECT_EQ(loadSync, (std::array<double, 6>{8, 9, 0, 0, 0, kSentinel}));

    for (uint16_t word : {0x2A04, 0x2A06, 0x2A0A})
        EXPECT_EQ(sent(word).front(), "{\"robot\":1}\n") << word;
}
