// I/O, global variables and global positions in the facade: the reply slots
// called as the link calls them, the variable tables with names in and out of
// range, and the requests against the controller simulator (127.0.0.91).
#include "controllersim.h"
#include "morerobot.h"
#include "robot.h"
#include "robot_test_util.h"
#include "tcpconnectmodule.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

using robottest::endsTheQuery;
using robottest::waitFor;

namespace {

constexpr double kSentinel = -777.0;

std::array<double, 17> sentinels()
{
    return robottest::filled<17>(kSentinel);
}

} // namespace

class RobotIo : public robottest::FacadeTest
{
};

TEST_F(RobotIo, DigitalPorts)
{
    QSignalSpy douts(&robot, SIGNAL(robot_dout_display(QByteArray)));
    QSignalSpy dins(&robot, SIGNAL(robot_din_display(QByteArray)));
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_doutProcess("{\"status\":[1,0,1]}"); }));
    ASSERT_EQ(douts.count(), 1);
    QByteArray expected(128, '\0');
    expected[0] = 1;
    expected[2] = 1;
    EXPECT_EQ(douts.at(0).at(0).toByteArray(), expected);
    std::array<double, 17> out = sentinels();
    robot.robot_get_dout(out.data());
    std::array<double, 17> want{};
    want[0] = want[2] = 1;
    want[16] = kSentinel;
    EXPECT_EQ(out, want);

    // Inputs: 20 ports, only 16 stored, each display byte cut to one byte.
    std::string status = "{\"status\":[";
    for (int i = 0; i < 20; ++i)
        status += std::to_string(i == 1 ? 257 : i) + (i < 19 ? "," : "]}");
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_dinProcess(QByteArray::fromStdString(status)); }));
    ASSERT_EQ(dins.count(), 1);
    const QByteArray image = dins.at(0).at(0).toByteArray();
    ASSERT_EQ(image.size(), 128);
    EXPECT_EQ(image[1], 1);
    EXPECT_EQ(image[19], 19);
    EXPECT_EQ(image[20], 0);
    out = sentinels();
    robot.robot_get_din(out.data());
    EXPECT_EQ(out[1], 257.0);
    EXPECT_EQ(out[15], 15.0);
    EXPECT_EQ(out[16], kSentinel);

    // Unusable replies: no signal, nothing stored, the wait still ends.
    for (const char* reply : {"{\"status\":", "{}", "{\"status\":5}"}) {
        SCOPED_TRACE(reply);
        EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_doutProcess(reply); }));
    }
    EXPECT_EQ(douts.count(), 1);
    out = sentinels();
    robot.robot_get_dout(out.data());
    EXPECT_EQ(out[0], 1.0);
}

TEST_F(RobotIo, AnalogPorts)
{
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_aoutProcess("{\"value\":[1.5,-2.25]}"); }));
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_ainProcess("{\"value\":[3,4,5]}"); }));
    std::array<double, 17> out = sentinels();
    robot.robot_get_aout(out.data());
    EXPECT_EQ(out[0], 1.5);
    EXPECT_EQ(out[1], -2.25);
    EXPECT_EQ(out[15], 0.0);
    EXPECT_EQ(out[16], kSentinel);

    // Without "value", or not parsing: nothing stored, the wait ends.
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_ainProcess("{\"status\":[9]}"); }));
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_ainProcess("[1,2"); }));
    out = sentinels();
    robot.robot_get_ain(out.data());
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[2], 5.0);
}

TEST_F(RobotIo, GlobalVariablesByKind)
{
    QSignalSpy relayed(&robot, SIGNAL(robot_get_oneglobalVariant(QByteArray)));
    const std::vector<const char*> replies = {
        "{\"varName\":\"GI012\",\"varType\":2,\"varValue\":-5}",
        "{\"varName\":\"GB007\",\"varType\":1,\"varValue\":true}",
        "{\"varName\":\"GD100\",\"varType\":3,\"varValue\":2.75}",
        "{\"varName\":\"GI013\",\"varType\":2,\"varValue\":7.9}",   // cut toward zero
        "{\"varName\":\"GD101\",\"varType\":4,\"varValue\":1.5}",   // unknown kind
        "{\"varName\":\"GD102\",\"varType\":3,\"varValue\":\"x\"}", // unreadable value
        "{\"varName\":\"GD103\",\"varType\":3}",                   // absent value reads 0
        "{\"varName\":\"GI999\",\"varType\":2,\"varValue\":99}",   // last number of every table
        "{\"varName\":\"GD999\",\"varType\":3,\"varValue\":9.5}",
        "{\"varName\":\"GB999\",\"varType\":1,\"varValue\":1}",
        "{\"varName\":\"GI-12\",\"varType\":2,\"varValue\":44}",   // outside: ignored
        "{\"varName\":\"GD-01\",\"varType\":3,\"varValue\":44}",
        "{\"varName\":\"G\",\"varType\":2,\"varValue\":8}",        // no number: index 0
        "not json",
    };
    // Preload GD103 to see the absent value overwrite it.
    robot.robot_net_slot_receiveOneGlobalVariant("{\"varName\":\"GD103\",\"varType\":3,\"varValue\":6}");
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_receiveOneGlobalVariant(reply); }));
    }
    ASSERT_EQ(relayed.count(), static_cast<int>(replies.size()) + 1);
    EXPECT_EQ(relayed.last().at(0).toByteArray(), QByteArray("not json"));

    struct Read {
        const char* name;
        double value;
    };
    const std::vector<Read> reads = {
        {"GI012", -5.0}, {"GB007", 1.0},  {"GD100", 2.75}, {"GI013", 7.0},  {"GD101", 0.0},
        {"GD102", 0.0},  {"GD103", 0.0},  {"GI999", 99.0}, {"GD999", 9.5},  {"GB999", 1.0},
        {"GI-12", 0.0},  {"GD-01", 0.0},   {"GI000", 8.0},  {"gi012", 0.0},  {"GX001", 0.0},
        {"GB008", 0.0},  {"GI1000", 8.0}, {"", 0.0},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(robot.robot_get_global_variant(r.name), r.value);
    }
    EXPECT_EQ(robot.robot_get_global_variant(nullptr), 0.0);
    // The number is the last three characters: GI1000 is GI000.
    // A value stored under GI012 is read by any name ending in 012 of that kind.
    EXPECT_EQ(robot.robot_get_global_variant("GIx012"), -5.0);

    EXPECT_EQ(Robot::globalVariantKind("GD5"), 3);
    EXPECT_EQ(Robot::globalVariantKind("GI"), 2);
    EXPECT_EQ(Robot::globalVariantKind("GB001"), 1);
    EXPECT_EQ(Robot::globalVariantKind("G"), 0);
    EXPECT_EQ(Robot::globalVariantKind("gd001"), 0);
    EXPECT_EQ(Robot::globalVariantIndex("GI-12"), -12);
    EXPECT_EQ(Robot::globalVariantIndex("GIabc"), 0);
}

TEST_F(RobotIo, GlobalPositionOnlyWholeAndForTheCurrentRobot)
{
    QSignalSpy relayed(&robot, SIGNAL(robot_rec_globalPosition(QByteArray)));
    const QByteArray whole =
        "{\"robot\":1,\"posName\":\"GP0001\",\"posValue\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14.5]}";
    EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_receiveGlobalPosition(whole); }));
    std::array<double, 15> out;
    out.fill(kSentinel);
    robot.robot_get_global_position(out.data());
    EXPECT_EQ(out, (std::array<double, 15>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14.5, kSentinel}));

    const std::vector<QByteArray> ignored = {
        "{\"robot\":1,\"posName\":\"GP0001\",\"posValue\":[9,9,9,9,9,9,9,9,9,9,9,9,9]}",         // 13 values
        "{\"robot\":1,\"posName\":\"GP0001\",\"posValue\":[9,9,9,9,9,9,9,9,9,9,9,9,9,9,9]}",     // 15 values
        "{\"robot\":2,\"posName\":\"GP0001\",\"posValue\":[9,9,9,9,9,9,9,9,9,9,9,9,9,9]}",       // other robot
        "{\"robot\":1,\"posValue\":[9,9,9,9,9,9,9,9,9,9,9,9,9,9]}",                            // no name
        "{\"robot\":1,\"posName\":\"GP0001\",\"posValue\":{\"a\":1}}",
        "{\"robot\":1,\"posName\":\"GP0001\",",
    };
    for (const QByteArray& reply : ignored) {
        SCOPED_TRACE(reply.toStdString());
        EXPECT_TRUE(endsTheQuery(robot, [&] { robot.robot_net_slot_receiveGlobalPosition(reply); }));
    }
    ASSERT_EQ(relayed.count(), 1 + static_cast<int>(ignored.size()));
    EXPECT_EQ(relayed.at(1).at(0).toByteArray(), ignored[0]);
    robot.robot_get_global_position(out.data());
    EXPECT_EQ(out[13], 14.5);
    EXPECT_EQ(out[0], 1.0);

    // While all robots are selected, the stand-in robot is the current one.
    MoreRobot::setCurRobot(1, 2);
    robot.robot_net_slot_receiveGlobalPosition(ignored[2]);
    robot.robot_get_global_position(out.data());
    EXPECT_EQ(out[0], 9.0);
}

// The values kept by name (what a named query returns without its reply)
// are bounded by count and by bytes of name text, and each name is held
// once. Before, only the count was bounded and each name was held twice:
// 4096 answered names of 30,000 characters took 235 MB. A name whose
// request could not be sent can never be asked for and is not kept.
TEST_F(RobotIo, ValuesKeptByNameAreBoundedByCountAndBytes)
{
    const auto variable = [&](const std::string& name, int value) {
        robot.robot_net_slot_receiveOneGlobalVariant(QByteArray::fromStdString(
            "{\"varName\":\"" + name + "\",\"varType\":3,\"varValue\":" + std::to_string(value) + "}\n"));
    };
    const auto position = [&](const std::string& name, int value) {
        std::string values;
        for (int i = 0; i < 14; ++i)
            values += (i ? "," : "") + std::to_string(value);
        robot.robot_net_slot_receiveGlobalPosition(QByteArray::fromStdString(
            "{\"posName\":\"" + name + "\",\"posValue\":[" + values + "],\"robot\":1}\n"));
    };
    // The value kept for a name, -1 when none is.
    const auto keptVariable = [&](const std::string& name) {
        double value = 0.0;
        return robot.robot_get_global_variant_of(name, value) ? static_cast<int>(value) : -1;
    };
    const auto keptPosition = [&](const std::string& name) {
        std::array<double, 14> out{};
        return robot.robot_get_global_position_of(name, out.data()) ? static_cast<int>(out[13]) : -1;
    };
    // Names of `length` bytes, told apart by `i`; the last three characters
    // give a slot the tables hold.
    const auto nameOf = [](std::size_t i, std::size_t length) {
        std::string name = "GD" + std::to_string(i) + "-";
        name.resize(std::max(name.size(), length - 3), 'x');
        return name + "001";
    };

    // The count: one name more than are kept drops the oldest.
    const std::size_t count = Robot::kValuesKeptByName;
    for (std::size_t i = 0; i <= count; ++i)
        variable(nameOf(i, 8), static_cast<int>(i));
    EXPECT_EQ(keptVariable(nameOf(0, 8)), -1);
    EXPECT_EQ(keptVariable(nameOf(1, 8)), 1);
    EXPECT_EQ(keptVariable(nameOf(count, 8)), static_cast<int>(count));
    // A name answered again is the newest: the next one drops another.
    variable(nameOf(1, 8), 11);
    variable(nameOf(count + 1, 8), 0);
    EXPECT_EQ(keptVariable(nameOf(1, 8)), 11);
    EXPECT_EQ(keptVariable(nameOf(2, 8)), -1);

    // The bytes: names of 30,000 characters, far more than fit. The newest
    // ones that fit are kept, the one before them is not, and the heap holds
    // each name once.
    const std::size_t length = 30000;
    const std::size_t fit = Robot::kNameBytesKept / length;
    const std::size_t stored = fit + 40;
    const long long heapBefore = ovktest::heapInUse();
    for (std::size_t i = 0; i < stored; ++i) {
        variable(nameOf(i, length), static_cast<int>(i));
        position(nameOf(i, length), static_cast<int>(i));
    }
    const long long grown = ovktest::heapInUse() - heapBefore;
    for (std::size_t i = stored - fit; i < stored; ++i) {
        EXPECT_EQ(keptVariable(nameOf(i, length)), static_cast<int>(i)) << i;
        EXPECT_EQ(keptPosition(nameOf(i, length)), static_cast<int>(i)) << i;
    }
    EXPECT_EQ(keptVariable(nameOf(stored - fit - 1, length)), -1);
    EXPECT_EQ(keptPosition(nameOf(stored - fit - 1, length)), -1);
    EXPECT_EQ(keptVariable(nameOf(count, 8)), -1) << "short names make room for the long ones";
    // Two stores (variables, positions), each at most its bound of name
    // text and little else.
    EXPECT_LT(grown, static_cast<long long>(2 * Robot::kNameBytesKept * 5 / 4)) << "heap grew by " << grown;

    // A name the controller sends with raw control characters: the request
    // for it writes each as \u0001, six bytes, and would not fit in a frame.
    // Its reply is stored in the tables, not by its name; a name of the same
    // length without them is.
    const std::string unaskable = "GD" + std::string(12000, '\x01') + "001";
    const std::string askable = nameOf(9, unaskable.size());
    variable(unaskable, 5);
    variable(askable, 6);
    EXPECT_EQ(keptVariable(unaskable), -1);
    EXPECT_EQ(robot.robot_get_global_variant("GD001"), 6.0);
    EXPECT_EQ(keptVariable(askable), 6);
    position(unaskable, 5);
    EXPECT_EQ(keptPosition(unaskable), -1);
}

TEST_F(RobotIo, ModbusStates)
{
    QSignalSpy modbus(&robot, SIGNAL(robot_Modbus_State(QByteArray)));
    QSignalSpy modbusIo(&robot, SIGNAL(robot_Modbus_Io_State(QByteArray)));
    robot.robot_net_slot_ModbusState("{\"ModbusConnect\":1}");
    robot.robot_net_slot_ModbusState("{}");
    robot.robot_net_slot_ModbusState("{");
    robot.robot_net_slot_ModbusIoState("{\"ModbusConnect\":0,\"ExternIOConnect\":258}");
    robot.robot_net_slot_ModbusIoState("{\"ExternIOConnect\":1}");
    ASSERT_EQ(modbus.count(), 2);
    EXPECT_EQ(modbus.at(0).at(0).toByteArray(), QByteArray("\x01", 1));
    EXPECT_TRUE(modbus.at(1).at(0).toByteArray().isEmpty());
    ASSERT_EQ(modbusIo.count(), 2);
    EXPECT_EQ(modbusIo.at(0).at(0).toByteArray(), QByteArray("\x00\x02", 2));
    EXPECT_EQ(modbusIo.at(1).at(0).toByteArray(), QByteArray("\x01", 1));
}

// ---- against the simulator -------------------------------------------------------

TEST(RobotIoLink, RequestsAndTheirReplies)
{
    Robot::_pInstance = nullptr;
    MoreRobot::g_CurRobot = 3;
    ovksim::ControllerSimulator sim("127.0.0.91");
    ASSERT_TRUE(sim.start());
    Robot* robot = Robot::getInstanceIP(QStringLiteral("127.0.0.91"));
    robot->startTcpThread();
    ASSERT_TRUE(waitFor([&] { return robot->isConnected.load(); }, 60000));
    QSignalSpy modbus(robot, SIGNAL(robot_Modbus_State(QByteArray)));

    sim.link().setReply(0x3602, 0x3603, "{\"status\":[0,1,1]}\n");
    robot->robot_func_sync_init();
    robot->getDout();
    EXPECT_TRUE(robot->robot_func_sync_wait());
    std::array<double, 16> ports{};
    robot->robot_get_dout(ports.data());
    EXPECT_EQ(ports[2], 1.0);
    robot->getDin();
    robot->getAout();
    robot->getAin();
    for (quint16 word : {0x3602, 0x3605, 0x3608, 0x360A}) {
        ASSERT_TRUE(sim.link().waitForFrame(word, 30000));
        EXPECT_TRUE(sim.link().framesWithWord(word).front().payload.isEmpty()) << word;
    }

    sim.link().setReply(0x560B, 0x560C, "{\"varName\":\"GD100\",\"varType\":3,\"varValue\":-0.5}\n");
    robot->robot_func_sync_init();
    robot->getGlobalVariant("GD100");
    EXPECT_TRUE(robot->robot_func_sync_wait());
    EXPECT_EQ(robot->robot_get_global_variant("GD100"), -0.5);
    robot->getGlobalVariant("XY001");
    ASSERT_TRUE(sim.link().waitForFrame(0x560B, 30000, 2));
    const auto vars = sim.link().framesWithWord(0x560B);
    EXPECT_EQ(vars[0].payload, QByteArray("{\"varName\":\"GD100\",\"varType\":3}\n"));
    EXPECT_EQ(vars[1].payload, QByteArray("{\"varName\":\"XY001\",\"varType\":0}\n"));

    robot->getGlobalPosition("GP0002");
    ASSERT_TRUE(sim.link().waitForFrame(0x5605, 30000));
    EXPECT_EQ(sim.link().framesWithWord(0x5605).front().payload,
              QByteArray("{\"posName\":\"GP0002\",\"robot\":3}\n"));

    // The Modbus report reaches the facade on the host thread.
    ASSERT_TRUE(sim.link().push(0x5719, "{\"ModbusConnect\":1}\n"));
    EXPECT_TRUE(waitFor([&] { return modbus.count() == 1; }, 30000));

    robot->robot_DisconnectToC();
    delete robot;
    Robot::_pInstance = nullptr;
    MoreRobot::g_CurRobot = 1;
    sim.stop();
}
