// The Windows variant library's continuous-motion queue, exported as
// send_continuous_motion_queue on the Windows record: the record layout, the
// incremental move of type code 29, and the queue against the simulator,
// where every other type code must come out exactly as the shared (Linux)
// queue code builds it. Loopback addresses 127.0.23.20 to 127.0.23.24; each
// test case runs in a process of its own.
#include "wintestutil.h"

#include "continuous_queue.h"
#include "robot.h"
#include "wincontinuous.h"

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

using WinRecord = ovk::win::cmdPara;

// Word of the frames that carry the queue; sent() collects the payloads of these frames.
constexpr uint16_t kQueue = 0x50B4;
// Word of the start request that sent() sends after the queue as a marker.
constexpr uint16_t kStart = 0x50B8;

// ---- layout -----------------------------------------------------------------

template <class T>
std::size_t at(const WinRecord& r, const T& field)
{
    // Byte offset of `field` within `r`, measured from the addresses of both.
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&r));
}

// The record laid out field by field as the Windows toolchain does (doubles
// on 8 bytes, the rest on their own alignment), with this build's string:
// the actual offsets must match. With a 24-byte string on 4 bytes this is
// the Windows record of 1304 bytes.
TEST(WinQueueRecord, LayoutFollowsTheWindowsRules)
{
    // The string fields use this build's std::string size and alignment. Every other field is
    // sized from the fixed rules the test states.
    const std::size_t S = sizeof(std::string);
    const std::size_t SA = alignof(std::string);
    struct Field {
        const char* name;
        std::size_t size;
        std::size_t align;
        // `actual` is the offset the compiler gave the field; size and align are what the Windows
        // rules expect.
        std::size_t actual;
    };
    WinRecord r{};
    const std::size_t D = sizeof(double);
    const std::size_t I = sizeof(int);
    // The entries follow the record's declaration order, which the offset walk below depends on.
    // moveReserved is 48 single bytes; imovValues is twelve strings laid end to end.
    const Field fields[] = {
        {"moveVelocity", D, 8, at(r, r.moveVelocity)},
        {"moveAcc", D, 8, at(r, r.moveAcc)},
        {"moveDec", D, 8, at(r, r.moveDec)},
        {"movePl", D, 8, at(r, r.movePl)},
        {"moveSpin", I, 4, at(r, r.moveSpin)},
        {"movePos", 13 * D, 8, at(r, r.movePos)},
        {"moveReserved", 48, 1, at(r, r.moveReserved)},
        {"arcParameterId", I, 4, at(r, r.arcParameterId)},
        {"searchStartId", I, 4, at(r, r.searchStartId)},
        {"searchStartSenseType", I, 4, at(r, r.searchStartSenseType)},
        {"searchStaticId", I, 4, at(r, r.searchStaticId)},
        {"searchStaticTableId", I, 4, at(r, r.searchStaticTableId)},
        {"searchStaticOutId", S, SA, at(r, r.searchStaticOutId)},
        {"searchStaticDelay", D, 8, at(r, r.searchStaticDelay)},
        {"searchCalcArtifactType", I, 4, at(r, r.searchCalcArtifactType)},
        {"searchCalcType", I, 4, at(r, r.searchCalcType)},
        {"searchCalcOutId", S, SA, at(r, r.searchCalcOutId)},
        {"searchCalcPos1Id", S, SA, at(r, r.searchCalcPos1Id)},
        {"searchCalcPos2Id", S, SA, at(r, r.searchCalcPos2Id)},
        {"searchCalcPos3Id", S, SA, at(r, r.searchCalcPos3Id)},
        {"searchCalcPos4Id", S, SA, at(r, r.searchCalcPos4Id)},
        {"searchCalcPos5Id", S, SA, at(r, r.searchCalcPos5Id)},
        {"searchCalcPos6Id", S, SA, at(r, r.searchCalcPos6Id)},
        {"searchCalcCoordNum", I, 4, at(r, r.searchCalcCoordNum)},
        {"searchCalcLength", D, 8, at(r, r.searchCalcLength)},
        {"searchDynamicPos1Id", S, SA, at(r, r.searchDynamicPos1Id)},
        {"searchDynamicId", I, 4, at(r, r.searchDynamicId)},
        {"searchDynamicTableId", I, 4, at(r, r.searchDynamicTableId)},
        {"searchDynamicPointEffet", I, 4, at(r, r.searchDynamicPointEffet)},
        {"searchDynamicVelocity", D, 8, at(r, r.searchDynamicVelocity)},
        {"searchDynamicPl", I, 4, at(r, r.searchDynamicPl)},
        {"searchDynamicAcc", D, 8, at(r, r.searchDynamicAcc)},
        {"searchDynamicOutId", S, SA, at(r, r.searchDynamicOutId)},
        {"searchDynamicDelay", D, 8, at(r, r.searchDynamicDelay)},
        {"searchEndId", I, 4, at(r, r.searchEndId)},
        {"searchOffsetPos1Id", S, SA, at(r, r.searchOffsetPos1Id)},
        {"dinVarKind", S, SA, at(r, r.dinVarKind)},
        {"doutValueKind", S, SA, at(r, r.doutValueKind)},
        {"dinVarName", S, SA, at(r, r.dinVarName)},
        {"doutVarName", S, SA, at(r, r.doutVarName)},
        {"ioPortId", I, 4, at(r, r.ioPortId)},
        {"ioPortKind", I, 4, at(r, r.ioPortKind)},
        {"doutValue", I, 4, at(r, r.doutValue)},
        {"setVarName", S, SA, at(r, r.setVarName)},
        {"setSourceName", S, SA, at(r, r.setSourceName)},
        {"setReserved", S, SA, at(r, r.setReserved)},
        {"setIntValue", I, 4, at(r, r.setIntValue)},
        {"setDoubleValue", D, 8, at(r, r.setDoubleValue)},
        {"setBoolValue", 1, 1, at(r, r.setBoolValue)},
        {"toolNumKind", S, SA, at(r, r.toolNumKind)},
        {"toolNumVarName", S, SA, at(r, r.toolNumVarName)},
        {"toolNum", I, 4, at(r, r.toolNum)},
        {"userNumKind", S, SA, at(r, r.userNumKind)},
        {"userNumVarName", S, SA, at(r, r.userNumVarName)},
        {"userNum", I, 4, at(r, r.userNum)},
        {"frameReserved", I, 4, at(r, r.frameReserved)},
        {"timerDuration", D, 8, at(r, r.timerDuration)},
        {"imovAcc", S, SA, at(r, r.imovAcc)},
        {"imovDec", S, SA, at(r, r.imovDec)},
        {"imovVelocity", S, SA, at(r, r.imovVelocity)},
        {"imovTime", S, SA, at(r, r.imovTime)},
        {"imovPl", S, SA, at(r, r.imovPl)},
        {"imovFrame", I, 4, at(r, r.imovFrame)},
        {"imovValueCount", I, 4, at(r, r.imovValueCount)},
        {"imovValues", 12 * S, SA, at(r, r.imovValues)},
        {"typeCode", I, 4, at(r, r.typeCode)},
    };
    std::size_t offset = 0;
    for (const Field& f : fields) {
        // Rounds up to the field's alignment. After the four doubles (0 to 31) moveSpin sits at 32
        // and ends at 36, so movePos, aligned to 8, must be at 40.
        offset = (offset + f.align - 1) / f.align * f.align;
        EXPECT_EQ(f.actual, offset) << f.name;
        // Carries on from the actual offset, not the expected one, so a single misplaced field
        // fails once instead of putting off every field after it.
        offset = f.actual + f.size;
    }
    // The record's size is its end rounded up to 8, the alignment checked on the next line.
    const std::size_t size = (offset + 7) / 8 * 8;
    EXPECT_EQ(sizeof(WinRecord), size);
    EXPECT_EQ(alignof(WinRecord), 8u);
    // The absolute figures only apply where std::string is 24 bytes aligned to 4; elsewhere the
    // walk above is the whole check.
    if (S == 24 && SA == 4) {
        EXPECT_EQ(sizeof(WinRecord), 1304u);
        EXPECT_EQ(at(r, r.typeCode), 1296u);
        EXPECT_EQ(at(r, r.imovAcc), 880u);
        EXPECT_EQ(at(r, r.setBoolValue), 760u);
    }
    // Records follow each other without gaps.
    WinRecord pair[2];
    // The element stride of an array equals sizeof, so a caller's array of records lines up with
    // the library's indexing.
    EXPECT_EQ(reinterpret_cast<char*>(&pair[1]) - reinterpret_cast<char*>(&pair[0]),
              static_cast<std::ptrdiff_t>(sizeof(WinRecord)));
}

// ---- the incremental move ----------------------------------------------------

WinRecord imov()
{
    // Value-initialised, so every number is zero and every string empty; only the type code marks
    // it as an incremental move.
    WinRecord r{};
    r.typeCode = ovk::win::kImovTypeCode;
    return r;
}

TEST(WinQueueImov, BindingsFrameAndPositionValues)
{
    WinRecord r = imov();
    r.imovVelocity = "D005";
    r.imovAcc = "30";
    r.imovDec = "GD002";
    r.imovTime = "I001";
    r.imovPl = "GI002";
    r.imovFrame = 2;
    // Only the first three value texts count; index 3 is set to prove the count limits the read.
    r.imovValueCount = 3;
    r.imovValues[0] = "100.5";
    r.imovValues[1] = "I003";
    r.imovValues[2] = "GD010";
    r.imovValues[3] = "77";   // beyond the count: not read
    const Json::Value e = ovk::win::imovElement(r);

    EXPECT_EQ(e["type"].asInt(), 5);
    EXPECT_EQ(e["imovecoord"].asString(), "TF");
    // The velocity's mode is 2 here because "D005" names a D variable.
    EXPECT_EQ(e["ParaV"]["value"].asInt(), 2);
    EXPECT_EQ(e["ParaV"]["varname"].asString(), "D005");
    EXPECT_EQ(e["ParaV"]["m_vUnit"].asInt(), 1);
    EXPECT_EQ(e["ParaACC"]["value"].asInt(), 0);
    EXPECT_DOUBLE_EQ(e["ParaACC"]["data"].asDouble(), 30.0);
    EXPECT_EQ(e["ParaDEC"]["value"].asInt(), 5);
    EXPECT_EQ(e["ParaTIME"]["value"].asInt(), 1);
    EXPECT_EQ(e["ParaTIME"]["varname"].asString(), "I001");
    EXPECT_EQ(e["ParaPL"]["value"].asInt(), 4);
    EXPECT_EQ(e["ParaPL"]["varname"].asString(), "GI002");

    const Json::Value& pos = e["RobotPos"];
    ASSERT_TRUE(pos.isObject());
    EXPECT_EQ(pos["key"].asString(), "");
    EXPECT_EQ(pos["ctype"].asInt(), 0);
    // Value k is written at slot 7 + k of data and paraVarData, so the first of the three is at
    // slot 7.
    EXPECT_DOUBLE_EQ(pos["data"][7].asDouble(), 100.5);
    EXPECT_EQ(pos["paraVarData"][7]["value"].asInt(), 0);
    EXPECT_EQ(pos["paraVarData"][8]["value"].asInt(), 1);
    EXPECT_EQ(pos["paraVarData"][8]["varname"].asString(), "I003");
    EXPECT_EQ(pos["paraVarData"][8]["secondvalue"].asInt(), 0);
    // A value bound to a variable leaves its data slot at zero.
    EXPECT_DOUBLE_EQ(pos["data"][8].asDouble(), 0.0);
    EXPECT_EQ(pos["paraVarData"][9]["value"].asInt(), 5);
    EXPECT_EQ(pos["paraVarData"][9]["varname"].asString(), "GD010");
    // All 21 data slots except slot 7 stay zero, including slots 8 and 9, which carry variables.
    for (int k = 0; k < 21; ++k) {
        if (k == 7)
            continue;
        EXPECT_DOUBLE_EQ(pos["data"][k].asDouble(), 0.0) << k;
    }
}

TEST(WinQueueImov, NumbersFramesAndCounts)
{
    struct PlCase {
        const char* text;
        int value;
        int data;
    };
    for (const PlCase& c : {PlCase{"12", 0, 12}, PlCase{"1.5", 0, 0}, PlCase{"", 0, 0}, PlCase{"D3", 0, 0},
                            PlCase{"I7", 1, 0}, PlCase{"-4", 0, -4}}) {
        WinRecord r = imov();
        r.imovPl = c.text;
        const Json::Value e = ovk::win::imovElement(r);
        EXPECT_EQ(e["ParaPL"]["value"].asInt(), c.value) << c.text;
        EXPECT_EQ(e["ParaPL"]["data"].asInt(), c.data) << c.text;
    }
    // Texts that are no number read as 0 (a non-finite number too: no JSON
    // could carry it).
    for (const char* text : {"abc", "", "G", "inf", "nan", "12abc"}) {
        // The whole text has to be a number: "12abc" reads as 0, not 12.
        EXPECT_EQ(ovk::win::imovNumber(text), 0.0) << text;
    }
    EXPECT_EQ(ovk::win::imovNumber("-2.25"), -2.25);

    const char* frames[] = {"RF", "BF", "TF", "UF"};
    for (int f = -1; f <= 7; ++f) {
        WinRecord r = imov();
        r.imovFrame = f;
        // Frames 0 to 3 pick their name by index; -1 and anything above 3 fall back to "UF".
        EXPECT_EQ(ovk::win::imovElement(r)["imovecoord"].asString(), f >= 0 && f <= 3 ? frames[f] : "UF") << f;
    }

    // A count above twelve reads the twelve texts; a negative one none.
    WinRecord many = imov();
    // A count above twelve is capped at the twelve texts the record holds, so slots 7 to 18 hold 1
    // to 12.
    many.imovValueCount = 1000;
    for (int k = 0; k < 12; ++k)
        many.imovValues[k] = std::to_string(k + 1);
    const Json::Value e = ovk::win::imovElement(many);
    for (int k = 0; k < 12; ++k)
        EXPECT_DOUBLE_EQ(e["RobotPos"]["data"][7 + k].asDouble(), k + 1.0);
    many.imovValueCount = -5;
    // A negative count reads nothing, so slot 7 keeps its zero.
    EXPECT_DOUBLE_EQ(ovk::win::imovElement(many)["RobotPos"]["data"][7].asDouble(), 0.0);

    // A lone G, G with another letter and an empty text are numbers (0).
    WinRecord odd = imov();
    // None of these three match a known binding prefix, so each counts as a number (mode 0).
    odd.imovValueCount = 3;
    odd.imovValues[0] = "G";
    odd.imovValues[1] = "GX1";
    odd.imovValues[2] = "";
    const Json::Value o = ovk::win::imovElement(odd)["RobotPos"]["paraVarData"];
    for (int k = 7; k <= 9; ++k)
        EXPECT_EQ(o[k]["value"].asInt(), 0) << k;
}

// ---- the queue against the simulator ------------------------------------------

Json::Value parsed(const QByteArray& payload)
{
    // On a parse failure the case is failed but the call still returns, handing back whatever
    // `out` holds.
    Json::Value out;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::string errors;
    if (!reader->parse(payload.constData(), payload.constData() + payload.size(), &out, &errors))
        ADD_FAILURE() << "payload does not parse: " << errors;
    return out;
}

class WinQueue : public wintest::WinSimTest {
protected:
    // Runs `send`, then a start request as a marker (frames arrive in
    // order); returns the queue payloads received.
    template <class Send>
    std::vector<QByteArray> sent(Send send)
    {
        // Clearing first means only frames caused by `send` are collected.
        sim->link().clearFrames();
        send();
        // Frames on the link arrive in order, so once the start request is recorded, any queue
        // frame sent before it is recorded too.
        continuous_motion_start();
        // A missing marker fails the case, but the function still returns what was recorded.
        EXPECT_TRUE(sim->link().waitForFrame(kStart, kReplyTimeoutMs));
        std::vector<QByteArray> out;
        for (const auto& f : sim->link().framesWithWord(kQueue))
            out.push_back(f.payload);
        return out;
    }
};

TEST_F(WinQueue, SharedCodesMatchTheLinuxQueueAndImovIsAdded)
{
    connectTo("127.0.23.20");

    // The same shared records in both layouts.
    std::vector<WinRecord> win(6);
    std::vector<cmdPara> lin(6);
    const int codes[] = {1, 27, 0, 21, 28, 16};
    for (int i = 0; i < 6; ++i) {
        WinRecord& w = win[i];
        w.typeCode = codes[i];
        w.moveVelocity = 50;
        w.moveAcc = 0.5;
        w.movePl = 3;
        for (int k = 0; k < 13; ++k)
            w.movePos[k] = 10.0 + k;
        w.dinVarKind = "GINT";
        w.dinVarName = "GI004";
        w.ioPortKind = 1;
        w.ioPortId = 3;
        w.timerDuration = 1.5;
        w.searchCalcArtifactType = 0;
        w.searchCalcType = 8;
        w.searchCalcPos1Id = "P0001";
        w.searchCalcPos6Id = "P0006";
        w.searchCalcCoordNum = 2;
        // The Linux copy is taken before win[2] is replaced, so lin[2] keeps type code 0.
        ovk::win::toSharedRecord(w, lin[i]);
    }
    win[2] = imov();   // code 29 in place of the skipped 0
    win[2].imovVelocity = "25";
    win[2].imovValueCount = 1;
    win[2].imovValues[0] = "GI001";

    // What the shared (Linux) queue code builds for the Linux records.
    Json::Value l(Json::arrayValue);
    for (int i = 0; i < 6; ++i) {
        Json::Value element;
        // An element that is not built leaves l[i] null, just as the Windows queue leaves a null
        // at a skipped index.
        if (ovk::capi::continuousElement(lin[i], i, element) == ovk::capi::QueueOutcome::Built)
            l[i] = element;
    }
    const std::vector<QByteArray> windowsSent = sent([&] { send_continuous_motion_queue(win.data(), 6); });
    ASSERT_EQ(windowsSent.size(), 1u);
    const Json::Value w = parsed(windowsSent[0]);
    EXPECT_EQ(w["robot"].asInt(), 1);
    ASSERT_EQ(w["data"].size(), 6u);
    // Index 2 is left out because the Linux side has no incremental move to compare against.
    for (int i : {0, 1, 3, 4, 5})
        EXPECT_EQ(w["data"][i], l[i]) << i;
    for (int i : {0, 3, 4, 5})
        EXPECT_TRUE(w["data"][i].isObject() && w["data"][i].isMember("type")) << i;
    // movePos[k] was set to 10 + k, so the last of the 13, slot 12, holds 22.
    EXPECT_EQ(w["data"][0]["RobotPos"]["data"][12].asDouble(), 22.0);
    EXPECT_EQ(w["data"][5]["position6Id"].asString(), "P0006");
    // Code 27 yields no element, but its index stays in the array as null, so later elements keep
    // their positions.
    EXPECT_TRUE(w["data"][1].isNull());
    EXPECT_TRUE(l[2].isNull());
    EXPECT_EQ(w["data"][2], ovk::win::imovElement(win[2]));
    // "GI001" is a GI binding, mode 4, at the first value slot, 7.
    EXPECT_EQ(w["data"][2]["RobotPos"]["paraVarData"][7]["value"].asInt(), 4);
    EXPECT_EQ(windowsSent[0].right(1), QByteArray("\n"));
}

TEST_F(WinQueue, AbandonPathsAndEmptyQueue)
{
    connectTo("127.0.23.21");
    std::vector<WinRecord> records(3);
    records[0] = imov();
    records[1].typeCode = 1;
    records[2].typeCode = 22;
    // This record makes the whole call send nothing, not just skip its own element.
    records[2].setVarName = "i001";   // a wrong start ends the whole call
    EXPECT_TRUE(sent([&] { send_continuous_motion_queue(records.data(), 3); }).empty());

    records[2].typeCode = 15;
    // An unknown dynamic search mode also ends the call with nothing sent.
    records[2].searchDynamicPointEffet = 2;   // no such mode
    EXPECT_TRUE(sent([&] { send_continuous_motion_queue(records.data(), 3); }).empty());

    // A null array with a nonzero count sends nothing.
    EXPECT_TRUE(sent([&] { send_continuous_motion_queue(nullptr, 2); }).empty());

    // A null array with a count of zero still sends a queue, with no data member at all.
    const auto empty = sent([&] { send_continuous_motion_queue(nullptr, 0); });
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0], QByteArray("{\"robot\":1}\n"));

    // Only skipped codes after the IMOV: the IMOV alone.
    records[1].typeCode = 6;
    records[2].typeCode = -1;
    const auto one = sent([&] { send_continuous_motion_queue(records.data(), 3); });
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(parsed(one[0])["data"].size(), 1u);
}

TEST_F(WinQueue, OversizedQueueIsNotSent)
{
    connectTo("127.0.23.22");
    // An IMOV element is well over 1000 bytes: a hundred of them exceed one
    // frame.
    std::vector<WinRecord> records(100, imov());
    EXPECT_TRUE(sent([&] { send_continuous_motion_queue(records.data(), 100); }).empty());
    // The oversized queue is dropped, but the connection stays up.
    EXPECT_TRUE(connection_status());
}

// No connect_robot before: the queue goes nowhere, also not to a controller
// listening on the test's address, and no facade, link or application
// object comes of it.
TEST(WinQueueGuard, NoFacadeSendsNothingAndMakesNone)
{
    // Listening on its own address shows that nothing connects even when a controller is there to
    // take a connection.
    ovksim::ControllerSimulator sim("127.0.23.23");
    ASSERT_TRUE(sim.start());
    // Confirms no application object exists beforehand, so the check at the end shows none was
    // created.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    WinRecord r = imov();
    send_continuous_motion_queue(&r, 1);
    // A null array with a nonzero count, with no facade present.
    send_continuous_motion_queue(nullptr, 3);
    std::vector<WinRecord> records(3, imov());
    send_continuous_motion_queue(records.data(), 3);
    EXPECT_FALSE(connection_status());
    EXPECT_EQ(gRobot, nullptr);
    EXPECT_EQ(Robot::_pInstance.load(), nullptr) << "a facade was made";
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "an application object was made";
    // Nothing reached the simulator: no accept, no frame, not even raw bytes.
    EXPECT_EQ(sim.link().acceptedCount(), 0);
    EXPECT_TRUE(sim.link().frames().empty());
    EXPECT_TRUE(sim.link().rawReceived().isEmpty());
}

} // namespace
