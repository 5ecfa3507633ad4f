// The link object's request slots and sending: exact words and payloads for
// the current robot selection, the speed limit, raw payloads, refusals, and
// the parse-checking emitters and connect-notice relay.
#include "controllersim.h"
#include "linktestutil.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace linktest;
using ovksim::ControllerSimulator;

namespace {

// One row of the table: `call` invokes a slot on the link and yields its result, and `word` with
// `payload` are the frame the simulator must then receive.
struct Request {
    const char* name;
    std::function<bool(TcpConnectModule&)> call;
    quint16 word;
    QByteArray payload; // "%R" stands for the robot number
};

// The order is the sending order: each round compares the n-th received request frame with the
// n-th row, so a new row also changes the count of 17 checked below. Fixed arguments give fixed
// bytes: setTestMode(-1) becomes the single byte 0xFF, and the error number 0x01020305 becomes its
// four bytes, most significant first.
std::vector<Request> allRequests()
{
    using M = TcpConnectModule;
    return {
        {"setServoStatus", [](M& m) { return m.setServoStatus(M::SERVO_ON); }, 0x2001, "{\"robot\":%R,\"status\":1}\n"},
        {"getRobotRunStatus", [](M& m) { return m.getRobotRunStatus(); }, 0x3D02, "{\"robot\":%R}\n"},
        {"getServoStatus", [](M& m) { return m.getServoStatus(); }, 0x2002, "{\"robot\":%R}\n"},
        {"setOperationMode", [](M& m) { return m.setOperationMode(OPERATION_MODE_RUN); }, 0x2101, "{\"mode\":2}\n"},
        {"getOperationMode", [](M& m) { return m.getOperationMode(); }, 0x2102, QByteArray()},
        {"setCoordinationMode", [](M& m) { return m.setCoordinationMode(COORDINATION_TOOL); }, 0x2201,
         "{\"coord\":2,\"robot\":%R}\n"},
        {"getCoordinationMode", [](M& m) { return m.getCoordinationMode(); }, 0x2202, "{\"robot\":%R}\n"},
        {"setSpeed", [](M& m) { return m.setSpeed(55); }, 0x2601, "{\"robot\":%R,\"speed\":55}\n"},
        {"getSpeed", [](M& m) { return m.getSpeed(); }, 0x2602, "{\"robot\":%R}\n"},
        {"getSelectTool", [](M& m) { return m.getSelectTool(); }, 0x380B, "{\"robot\":%R}\n"},
        {"setTestMode", [](M& m) { return m.setTestMode(-1); }, 0x2701, QByteArray("\xFF", 1)},
        {"getTestMode", [](M& m) { return m.getTestMode(); }, 0x2702, QByteArray()},
        {"clearError", [](M& m) { return m.clearError(static_cast<ErrorList>(0x01020305)); }, 0x2B01,
         QByteArray("\x01\x02\x03\x05", 4)},
        {"clearAllError", [](M& m) { return m.clearAllError(); }, 0x3201, "{\"robot\":%R}\n"},
        {"getPosition", [](M& m) { return m.getPosition(); }, 0x2A02, "{\"robot\":%R}\n"},
        {"sendDeadmanCommand", [](M& m) { return m.sendDeadmanCommand(200); }, 0x2301, "{\"deadman\":200}\n"},
        {"sendStopMoveCommand", [](M& m) { m.sendStopMoveCommand(3); return true; }, 0x2902, "{\"axis\":3}\n"},
    };
}

// Frames the simulator received, without the link's own heartbeats.
std::vector<ovksim::SimFrame> requestFrames(ovksim::SimChannel& ch)
{
    // The link sends heartbeats of word 0x7266 at times the test does not choose; left in, one
    // could fall between two requests and shift every index after it.
    std::vector<ovksim::SimFrame> out;
    for (const auto& f : ch.frames())
        if (f.word != 0x7266)
            out.push_back(f);
    return out;
}

// sendCommand is retried until it accepts, because the link reports being connected only some time
// after the simulator has accepted it. Waiting for the probe frame 0x1000 means it has arrived
// before the caller clears the simulator's frames.
bool connectLink(ControllerSimulator& sim, TcpConnectModule& link)
{
    return sim.start() && link.startTcpThread() && sim.link().waitForConnection(30000)
           && pollUntil([&] { return link.sendCommand(0x1000, "{}\n"); }, 30000)
           && sim.link().waitForFrame(0x1000, 30000);
}

} // namespace

TEST(LinkRequests, SlotsSendTheirExactFramesForTheCurrentRobot)
{
    ControllerSimulator sim("127.0.0.19");
    TcpConnectModule link("127.0.0.19", 6001, 300000);
    const auto requests = allRequests();
    ASSERT_EQ(requests.size(), 17u);

    for (const auto& r : requests) {
        // sendStopMoveCommand returns nothing and its wrapper always yields true, so it has no
        // refusal to check.
        if (r.word != 0x2902) {
            EXPECT_FALSE(r.call(link)) << r.name << " before the link connected";
        }
    }

    ASSERT_TRUE(connectLink(sim, link));

    // `mode` and `robot` are handed to MoreRobot::setCurRobot; `expected` is the robot number that
    // must replace %R in each payload.
    struct Round {
        int mode, robot, expected;
    };
    // Robot 1 as at start, a single robot 3, then all robots with robot 2 standing in.
    for (const Round round : {Round{0, 1, 1}, Round{0, 3, 3}, Round{1, 2, 2}}) {
        MoreRobot::setCurRobot(round.mode, round.robot);
        // Cleared each round, so index 0 is this round's first request.
        sim.link().clearFrames();
        for (const auto& r : requests)
            EXPECT_TRUE(r.call(link)) << r.name;
        // Waiting for at least as many frames and then asserting exactly as many also catches a
        // request that sent more than one frame.
        ASSERT_TRUE(sim.link().waitUntil([&] { return requestFrames(sim.link()).size() >= requests.size(); }, 30000));
        const auto frames = requestFrames(sim.link());
        ASSERT_EQ(frames.size(), requests.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            QByteArray expected = requests[i].payload;
            expected.replace("%R", QByteArray::number(round.expected));
            EXPECT_EQ(frames[i].word, requests[i].word) << requests[i].name;
            EXPECT_EQ(frames[i].payload, expected) << requests[i].name << " robot " << round.expected;
        }
    }
    // The selection is process-wide; it goes back to robot 1 because the speed frames below expect
    // robot 1.
    MoreRobot::setCurRobot(0, 1);

    // The speed is limited to 0..103.
    sim.link().clearFrames();
    // Out-of-range values are clamped, not refused: -128 and -5 go out as 0, 104 to 127 go out as
    // 103, and every call still returns true.
    const signed char speeds[] = {-128, -5, 0, 103, 104, 120, 127};
    for (signed char s : speeds)
        EXPECT_TRUE(link.setSpeed(s));
    ASSERT_TRUE(sim.link().waitForFrame(0x2601, 30000, std::size(speeds)));
    const auto frames = sim.link().framesWithWord(0x2601);
    const char* expected[] = {"0", "0", "0", "103", "103", "103", "103"};
    for (std::size_t i = 0; i < std::size(speeds); ++i)
        EXPECT_EQ(frames[i].payload, QByteArray("{\"robot\":1,\"speed\":") + expected[i] + "}\n")
            << "speed " << int(speeds[i]);

    // The last value of the error number's four bytes.
    sim.link().clearFrames();
    // Here the upper three bytes are zero: 5 goes out as 00 00 00 05, in the same byte order as
    // 0x01020305 above.
    EXPECT_TRUE(link.clearError(static_cast<ErrorList>(5)));
    ASSERT_TRUE(sim.link().waitForFrame(0x2B01, 30000));
    EXPECT_EQ(sim.link().framesWithWord(0x2B01).at(0).payload, QByteArray("\0\0\0\x05", 4));
}

TEST(LinkRequests, RefusesOversizedPayloadsAndSendsRawBytes)
{
    ControllerSimulator sim("127.0.0.22");
    TcpConnectModule link("127.0.0.22", 6001, 300000);
    ASSERT_TRUE(connectLink(sim, link));
    sim.link().clearFrames();

    // 65535 is the largest payload the link accepts. The refused payload never reaches the
    // simulator, which is why only two request frames arrive.
    EXPECT_FALSE(link.sendCommand(0x1201, QByteArray(65536, 'a'))) << "does not fit the length field";
    EXPECT_TRUE(link.sendCommand(0x1202, QByteArray(65535, 'b')));
    // sendRawData writes the bytes as given: a frame already built by makeFrame arrives as word
    // 0x1203 with payload "raw". The zero error counts show neither frame was damaged.
    EXPECT_TRUE(link.sendRawData(ovksim::makeFrame(0x1203, "raw")));
    // Both frames use one connection, so once the later raw frame has arrived, the large one sent
    // before it has arrived too.
    ASSERT_TRUE(sim.link().waitForFrame(0x1203, 30000));
    const auto frames = requestFrames(sim.link());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].word, 0x1202);
    EXPECT_EQ(frames[0].payload, QByteArray(65535, 'b'));
    EXPECT_EQ(frames[1].payload, QByteArray("raw"));
    EXPECT_EQ(sim.link().badCrcCount(), 0);
    EXPECT_EQ(sim.link().headErrorCount(), 0);
}

TEST(LinkRequests, SendsFromManyThreadsKeepFramesWhole)
{
    ControllerSimulator sim("127.0.0.23");
    TcpConnectModule link("127.0.0.23", 6001, 300000);
    ASSERT_TRUE(connectLink(sim, link));
    sim.link().clearFrames();

    // Four threads send 50 frames each, and each thread uses its own word. If every frame arrives
    // whole and in its thread's order, with no CRC or head error at the simulator, concurrent
    // sends did not interleave their bytes.
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&link, t] {
            for (int i = 0; i < kEach; ++i)
                link.sendCommand(static_cast<quint16>(0x1100 + t), QByteArray::number(i) + "\n");
        });
    for (auto& s : senders)
        s.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_TRUE(sim.link().waitForFrame(static_cast<quint16>(0x1100 + t), 30000, kEach)) << t;
        const auto frames = sim.link().framesWithWord(static_cast<quint16>(0x1100 + t));
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(frames[i].payload, QByteArray::number(i) + "\n") << "sender " << t << " keeps its order";
    }
    EXPECT_EQ(sim.link().badCrcCount(), 0);
    EXPECT_EQ(sim.link().headErrorCount(), 0);
}

// Each Judge method is expected to emit its signal only for a payload that parses as JSON, and
// then with the payload unchanged.
TEST(LinkRequests, ParseCheckingEmittersPassOnlyJson)
{
    TcpConnectModule link("127.0.0.1", 6001, 300000);
    QSignalSpy servo(&link, &TcpConnectModule::receivedServoStatus);
    QSignalSpy speed(&link, &TcpConnectModule::receivedSpeedInfo);
    QSignalSpy coords(&link, &TcpConnectModule::receivedCurrentUserCoords);
    QSignalSpy tool(&link, &TcpConnectModule::receivedToolInfo);

    // Five thousand nested arrays; the test expects this to be refused like the malformed texts.
    const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
    const QByteArray notJson[] = {QByteArray("NONE"), QByteArray(), QByteArray("\n"), QByteArray("{\"a\":"),
                                  QByteArray("\0{}", 3), deep};
    for (const QByteArray& p : notJson) {
        link.receivedServoStatusJudge(p);
        link.receivedSpeedInfoJudge(p);
        link.receivedCurrentUserCoordsJudge(p);
        link.receivedToolInfoJudge(p);
    }
    EXPECT_EQ(servo.count() + speed.count() + coords.count() + tool.count(), 0);

    // A length of 17 keeps the NUL and the eight bytes after it. The object and its newline take
    // the first eight bytes, and the signal must still carry all 17.
    const QByteArray json[] = {QByteArray("{\"status\":1}\n"), QByteArray("{\"a\":1}\n\0trailing", 17),
                               QByteArray("[1,2] // note\n")};
    for (const QByteArray& p : json) {
        link.receivedServoStatusJudge(p);
        link.receivedSpeedInfoJudge(p);
        link.receivedCurrentUserCoordsJudge(p);
        link.receivedToolInfoJudge(p);
    }
    for (QSignalSpy* spy : {&servo, &speed, &coords, &tool}) {
        // Three accepted payloads give three emissions per signal, in the order they were passed.
        ASSERT_EQ(spy->count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(spy->at(i).at(0).toByteArray(), json[i]) << "the payload goes on as received";
    }
}

TEST(LinkRequests, ConnectNoticeIsRelayed)
{
    TcpConnectModule link("127.0.0.1", 6001, 300000);
    QSignalSpy notices(&link, &TcpConnectModule::connectSucceed);
    // onConnectSucceed returns false for 0 and true for 1, and relays either value as the
    // connectSucceed argument; afterwards get_handDisConnect reads false.
    EXPECT_FALSE(link.onConnectSucceed(0));
    EXPECT_TRUE(link.onConnectSucceed(1));
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.at(0).at(0).toInt(), 0);
    EXPECT_EQ(notices.at(1).at(0).toInt(), 1);
    EXPECT_FALSE(link.get_handDisConnect());
}
