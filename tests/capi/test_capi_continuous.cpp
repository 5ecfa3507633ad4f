// The continuous-motion queue and its control through the exported C
// functions, against the simulator. Loopback addresses 127.0.0.180 to
// 127.0.0.189, one per test case (each case runs in a process of its own).
#include "capitestutil.h"

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kQueue = 0x50B4;
constexpr uint16_t kMode = 0x50B1;
constexpr uint16_t kStart = 0x50B8;
constexpr uint16_t kSuspend = 0x50B7;
constexpr uint16_t kStop = 0x50B9;
constexpr uint16_t kTeachMode = 0x2101;

// Debug messages of the library, collected while a test case runs (the
// link thread writes some of its own).
std::mutex g_messagesMutex;
std::vector<std::string> g_messages;

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_messages.push_back(text.toStdString());
}

void clearMessages()
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_messages.clear();
}

Json::Value parsed(const QByteArray& payload)
{
    Json::Value out;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(payload.constData(), payload.constData() + payload.size(), &out, &errors))
        ADD_FAILURE() << "payload does not parse: " << errors;
    return out;
}

cmdPara record(int typeCode)
{
    cmdPara r{};
    r.typeCode = typeCode;
    return r;
}

cmdPara move(int typeCode, double base)
{
    cmdPara r = record(typeCode);
    r.moveVelocity = 50;
    r.moveAcc = 0.5;
    r.moveDec = 0.25;
    r.movePl = 3;
    r.moveSpin = 7;
    for (int k = 0; k < 13; ++k)
        r.movePos[k] = base + k;
    return r;
}

class CapiContinuous : public capitest::SimConnectedTest {
protected:
    void SetUp() override
    {
        clearMessages();
        previousHandler = qInstallMessageHandler(collectMessage);
    }
    void TearDown() override
    {
        capitest::SimConnectedTest::TearDown();
        qInstallMessageHandler(previousHandler);
    }

    // Sends the queue, then a start request as a marker: frames arrive in
    // order, so once the marker is in, a queue frame that was sent is too.
    // Returns the queue payloads received since the last clear.
    std::vector<QByteArray> sendQueue(std::vector<cmdPara>& records)
    {
        return sendRaw(records.empty() ? nullptr : records.data(), static_cast<unsigned>(records.size()));
    }
    std::vector<QByteArray> sendRaw(cmdPara* records, unsigned count)
    {
        sim->link().clearFrames();
        clearMessages();
        send_continuous_motion_queue(records, count);
        continuous_motion_start();
        EXPECT_TRUE(sim->link().waitForFrame(kStart, kReplyTimeoutMs));
        std::vector<QByteArray> out;
        for (const auto& f : sim->link().framesWithWord(kQueue))
            out.push_back(f.payload);
        return out;
    }
    // The single element of a one-record queue.
    Json::Value element(const cmdPara& r)
    {
        std::vector<cmdPara> records{r};
        const auto sent = sendQueue(records);
        if (sent.size() != 1) {
            ADD_FAILURE() << "queue not sent";
            return Json::Value();
        }
        const Json::Value data = parsed(sent[0])["data"];
        EXPECT_EQ(data.size(), 1u);
        return data[0];
    }
    static bool said(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(g_messagesMutex);
        for (const auto& m : g_messages)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

    QtMessageHandler previousHandler = nullptr;
};

} // namespace

// Several kinds in one queue: skipped codes give null before a built record
// and nothing after the last one; the small instructions are checked byte by
// byte, the moves by their members and their own target positions.
TEST_F(CapiContinuous, MixedQueueGoesOutAsOneExactPayload)
{
    connectTo("127.0.0.180");
    std::vector<cmdPara> records;
    records.push_back(record(0));
    records.push_back(move(1, 10));
    cmdPara dout = record(20);
    dout.doutValueKind = "AUTO";
    dout.ioPortKind = 0;
    dout.ioPortId = 3;
    dout.doutValue = 1;
    dout.doutVarName = "";
    records.push_back(dout);
    cmdPara timer = record(28);
    timer.timerDuration = 2.5;
    records.push_back(timer);
    records.push_back(move(4, -100.25));
    cmdPara setd = record(23);
    setd.setVarName = "D001";
    setd.setDoubleValue = 1.5;
    records.push_back(setd);
    records.push_back(record(27));

    const auto sent = sendQueue(records);
    ASSERT_EQ(sent.size(), 1u);
    const QByteArray& p = sent[0];
    EXPECT_TRUE(p.startsWith("{\"data\":[null,{")) << p.left(40).constData();
    EXPECT_TRUE(p.endsWith("],\"robot\":1}\n")) << p.right(40).constData();
    EXPECT_EQ(p.count('\n'), 1);

    const char* doutText =
        ",{\"errorHanding\":0,\"group\":-1,\"groupType\":\"OT#\",\"groupValue\":-1,\"logout\":false,"
        "\"portId\":3,\"portValue\":1.0,\"rate\":0,\"sum\":0,\"time\":0.0,\"type\":16,\"userParamInt\":0,"
        "\"userParamString\":\"\",\"valueIsVariant\":false,\"varName\":\"\",\"varType\":0},";
    const char* timerText =
        ",{\"desType\":0,\"desValue\":\"0\",\"duration\":2.50,\"logout\":false,\"type\":7,"
        "\"userParamInt\":0,\"userParamString\":\"\"},";
    const char* setText =
        ",{\"boolValue\":false,\"doubleValue\":1.50,\"intValue\":0,\"key\":\"D001\",\"logout\":false,"
        "\"strValue\":\"1.500000\",\"type\":41,\"userParamInt\":0,\"userParamString\":\"\",\"varType\":0}]";
    EXPECT_NE(p.indexOf(doutText), -1);
    EXPECT_NE(p.indexOf(timerText), -1);
    EXPECT_NE(p.indexOf(setText), -1);

    const Json::Value root = parsed(p);
    ASSERT_TRUE(root.isObject());
    EXPECT_EQ(root["robot"], 1);
    const Json::Value& data = root["data"];
    ASSERT_EQ(data.size(), 6u);
    EXPECT_TRUE(data[0].isNull());
    struct Expect {
        int index;
        int type;
        int spin;
        double base;
    };
    for (const Expect& e : {Expect{1, 1, 0, 10}, Expect{4, 6, 7, -100.25}}) {
        SCOPED_TRACE(e.index);
        const Json::Value& m = data[e.index];
        EXPECT_EQ(m["type"], e.type);
        EXPECT_EQ(m["velocity"].asDouble(), 50);
        EXPECT_EQ(m["acc"].asDouble(), 0.5);
        EXPECT_EQ(m["dec"].asDouble(), 0.25);
        EXPECT_EQ(m["pl"].asDouble(), 3);
        EXPECT_EQ(m["spin"], e.spin);   // codes 1 to 3 leave "spin" alone
        const Json::Value& pos = m["RobotPos"];
        ASSERT_TRUE(pos.isObject());
        EXPECT_EQ(pos["key"], "");
        EXPECT_EQ(pos["ctype"], 0);
        ASSERT_EQ(pos["data"].size(), 21u);
        ASSERT_EQ(pos["paraVarData"].size(), 21u);
        for (Json::ArrayIndex k = 0; k < 21; ++k) {
            const double want = k < 13 ? e.base + k : 0.0;
            EXPECT_EQ(pos["data"][k].asDouble(), want) << k;
            EXPECT_EQ(pos["paraVarData"][k]["value"], 0) << k;
            EXPECT_EQ(pos["paraVarData"][k]["data"].asDouble(), want) << k;
        }
    }
    EXPECT_FALSE(said("not sent"));
}

// One record at a time: what each kind and each branch sets.
TEST_F(CapiContinuous, RecordKindsSetTheirMembers)
{
    connectTo("127.0.0.181");

    // Codes 9 and 11 build the same ARCON, 10 and 12 the same ARCOFF.
    cmdPara arc = record(9);
    arc.arcParameterId = 4;
    const Json::Value arcOn = element(arc);
    arc.typeCode = 11;
    EXPECT_EQ(element(arc), arcOn);
    EXPECT_EQ(arcOn["type"], 23);
    EXPECT_EQ(arcOn["arcParameterId"], 4);
    arc.typeCode = 10;
    const Json::Value arcOff = element(arc);
    arc.typeCode = 12;
    EXPECT_EQ(element(arc), arcOff);
    EXPECT_EQ(arcOff["type"], 24);
    EXPECT_EQ(arcOff["arcParameterId"], 0);

    // Code 5 is MOVCA (4) with its spin.
    const Json::Value movca = element(move(5, 0));
    EXPECT_EQ(movca["type"], 4);
    EXPECT_EQ(movca["spin"], 7);

    // SETINT: a "GI" name is accepted; a variable source sets the kind and
    // the text, the literal still goes out.
    cmdPara seti = record(22);
    seti.setVarName = "GI005";
    seti.setSourceName = "I003";
    seti.setIntValue = -12;
    Json::Value e = element(seti);
    EXPECT_EQ(e["type"], 40);
    EXPECT_EQ(e["key"], "GI005");
    EXPECT_EQ(e["varType"], 2);
    EXPECT_EQ(e["strValue"], "I003");
    EXPECT_EQ(e["intValue"], -12);
    seti.setSourceName = "X9";   // unknown start: a literal
    e = element(seti);
    EXPECT_EQ(e["varType"], 0);
    EXPECT_EQ(e["strValue"], "-12");

    // SETDOUBLE from a global variable.
    cmdPara setd = record(23);
    setd.setVarName = "D001";
    setd.setSourceName = "GD002";
    e = element(setd);
    EXPECT_EQ(e["varType"], 6);
    EXPECT_EQ(e["strValue"], "GD002");

    // The range check: the limits pass quietly, beyond them a message and
    // the value still goes out; SETBOOL accepts only exactly 0 or 1.
    setd.setSourceName = "";
    for (double v : {999999.0, -999999.0}) {
        setd.setDoubleValue = v;
        EXPECT_EQ(element(setd)["doubleValue"].asDouble(), v);
        EXPECT_FALSE(said("参数值超限")) << v;
    }
    setd.setDoubleValue = 999999.5;
    e = element(setd);
    EXPECT_TRUE(said("参数值超限"));
    EXPECT_EQ(e["doubleValue"].asDouble(), 999999.5);
    EXPECT_EQ(e["strValue"], "999999.500000");
    cmdPara setb = record(24);
    setb.setVarName = "B010";
    setb.setBoolValue = true;
    setb.setDoubleValue = 0.5;
    e = element(setb);
    EXPECT_TRUE(said("参数值超限"));
    EXPECT_EQ(e["type"], 42);
    EXPECT_EQ(e["boolValue"], true);
    EXPECT_EQ(e["strValue"], "1");
    EXPECT_EQ(e["varType"], 0);
    {
        // A flag byte other than 0 or 1 (a record cleared or filled byte by
        // byte) reads as true instead of being undefined.
        std::vector<cmdPara> records{setb};
        const unsigned char two = 2;
        std::memcpy(&records[0].setBoolValue, &two, 1);
        const auto sent = sendQueue(records);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(parsed(sent[0])["data"][0]["boolValue"], true);
    }

    // Frame switches: the tool number goes out counted from 0, the user
    // frame number unchanged; variables by kind.
    cmdPara tool = record(25);
    tool.toolNumKind = "CONST";
    tool.toolNum = 1;
    e = element(tool);
    EXPECT_EQ(e["type"], 49);
    EXPECT_EQ(e["coordType"], 0);
    EXPECT_EQ(e["coordNum"], 0);
    EXPECT_EQ(e["varType"], 0);
    tool.toolNumKind = "GINT";
    tool.toolNumVarName = "GI007";
    e = element(tool);
    EXPECT_EQ(e["varType"], 2);
    EXPECT_EQ(e["valueName"], "GI007");
    cmdPara user = record(26);
    user.userNumKind = "CONST";
    user.userNum = 1;
    e = element(user);
    EXPECT_EQ(e["type"], 50);
    EXPECT_EQ(e["coordType"], 1);
    EXPECT_EQ(e["coordNum"], 1);
    user.userNumKind = "const";   // compared case-sensitively: nothing set
    e = element(user);
    EXPECT_EQ(e["coordNum"], 0);
    EXPECT_EQ(e["valueName"], "I001");

    // DIN and DOUT with a variable.
    cmdPara din = record(21);
    din.dinVarKind = "GBOOL";
    din.ioPortKind = 1;
    din.ioPortId = 5;
    din.dinVarName = "GB001";
    e = element(din);
    EXPECT_EQ(e["type"], 17);
    EXPECT_EQ(e["varType"], 6);
    EXPECT_EQ(e["groupType"], "IGH#");
    EXPECT_EQ(e["valueIsVariant"], true);
    EXPECT_EQ(e["portValue"].asDouble(), -1.0);
    cmdPara dout = record(20);
    dout.doutValueKind = "BOOL";
    dout.ioPortKind = 0;
    dout.doutVarName = "B002";
    e = element(dout);
    EXPECT_EQ(e["groupType"], "OT#");
    EXPECT_EQ(e["varType"], 3);
    EXPECT_EQ(e["valueIsVariant"], true);

    // Searches.
    cmdPara calc = record(16);
    calc.searchCalcArtifactType = 1;
    calc.searchCalcType = 8;
    calc.searchCalcPos1Id = "P1";
    calc.searchCalcPos2Id = "P2";
    calc.searchCalcPos3Id = "P3";
    calc.searchCalcPos4Id = "P4";
    calc.searchCalcPos5Id = "P5";
    calc.searchCalcPos6Id = "P6";
    calc.searchCalcOutId = "PO";
    calc.searchCalcCoordNum = 3;
    e = element(calc);
    EXPECT_EQ(e["type"], 154);
    EXPECT_EQ(e["calculType"], 0);
    EXPECT_EQ(e["position3Id"], "P3");
    EXPECT_EQ(e["position4Id"], "");
    EXPECT_EQ(e["positionOutId"], "PO");
    calc.searchCalcArtifactType = 0;
    e = element(calc);
    EXPECT_EQ(e["calculType"], 8);
    EXPECT_EQ(e["position6Id"], "P6");
    EXPECT_EQ(e["coordNum"], 3);
    EXPECT_EQ(e["positionOutId"], "");
    calc.searchCalcType = -1;
    e = element(calc);
    EXPECT_EQ(e["position2Id"], "P2");
    EXPECT_EQ(e["position3Id"], "");

    cmdPara dyn = record(15);
    dyn.searchDynamicId = 2;
    dyn.searchDynamicPos1Id = "P0001";
    dyn.searchDynamicVelocity = 12.5;
    dyn.searchDynamicTableId = 9;
    dyn.searchDynamicOutId = "P0009";
    dyn.searchDynamicDelay = 0.75;
    e = element(dyn);
    EXPECT_EQ(e["type"], 153);
    EXPECT_EQ(e["velocity"].asDouble(), 12.5);
    EXPECT_EQ(e["tableID"], 1);
    EXPECT_EQ(e["positionOutId"], "");
    EXPECT_EQ(e["delay"].asDouble(), 0.75);
    dyn.searchDynamicPointEffet = 1;
    e = element(dyn);
    EXPECT_EQ(e["velocity"].asDouble(), 0.0);
    EXPECT_EQ(e["tableID"], 9);
    EXPECT_EQ(e["positionOutId"], "P0009");
}

// A record that must not go out stops the whole queue, earlier good records
// included; nothing is sent.
TEST_F(CapiContinuous, BadRecordSendsNothing)
{
    connectTo("127.0.0.182");
    struct Case {
        const char* what;
        cmdPara bad;
        const char* message;   // null: refused without a message
    };
    std::vector<Case> cases;
    cmdPara lower = record(22);
    lower.setVarName = "i001";
    cases.push_back({"lower-case SETINT name", lower, "参数类型错误"});
    cmdPara empty = record(23);
    cases.push_back({"empty SETDOUBLE name", empty, "参数类型错误"});
    cmdPara wrongKind = record(24);
    wrongKind.setVarName = "I001";
    cases.push_back({"SETBOOL of an int", wrongKind, "参数类型错误"});
    cmdPara flagGroup = record(20);
    flagGroup.doutValueKind = "GBOOL";
    flagGroup.ioPortKind = 1;
    cases.push_back({"flag on an output group", flagGroup, "命令[ 1 ] 非1路输出不可使用布尔变量"});
    cmdPara mode = record(15);
    mode.searchDynamicPointEffet = 2;
    cases.push_back({"unknown search mode", mode, nullptr});
    cmdPara nan = move(1, 0);
    nan.movePos[3] = std::numeric_limits<double>::quiet_NaN();
    cases.push_back({"non-finite position", nan, "not sent"});
    cmdPara lowestTool = record(25);
    lowestTool.toolNumKind = "CONST";
    lowestTool.toolNum = std::numeric_limits<int>::min();
    cases.push_back({"tool number without predecessor", lowestTool, "no valid tool number"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cmdPara> records{move(2, 1), c.bad, record(28)};
        EXPECT_TRUE(sendQueue(records).empty());
        if (c.message)
            EXPECT_TRUE(said(c.message));
        else
            EXPECT_FALSE(said("queue") || said("参数") || said("命令"));
    }
}

// Nothing to convert: the request still goes out, without "data". A missing
// array with records announced is refused.
TEST_F(CapiContinuous, EmptyQueues)
{
    connectTo("127.0.0.183");
    const std::vector<QByteArray> bare{"{\"robot\":1}\n"};
    EXPECT_EQ(sendRaw(nullptr, 0), bare);
    std::vector<cmdPara> skipped{record(0), record(6), record(7), record(8), record(27), record(29), record(-3)};
    EXPECT_EQ(sendQueue(skipped), bare);
    EXPECT_EQ(sendRaw(skipped.data(), 0), bare);
    EXPECT_TRUE(sendRaw(nullptr, 3).empty());
    EXPECT_TRUE(said("not sent"));
}

// One frame carries at most 65535 payload bytes: a queue of exactly that
// size goes out, one byte more is refused with a message, and so is a long
// queue of moves.
TEST_F(CapiContinuous, PayloadBoundOfOneFrame)
{
    connectTo("127.0.0.184");
    cmdPara dout = record(20);
    dout.doutValueKind = "AUTO";
    std::vector<cmdPara> one{dout};
    const auto base = sendQueue(one);
    ASSERT_EQ(base.size(), 1u);
    const int pad = 65535 - base[0].size();

    one[0].doutVarName = std::string(static_cast<std::size_t>(pad), 'x');
    auto sent = sendQueue(one);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 65535);
    EXPECT_TRUE(sent[0].endsWith("}\n"));

    one[0].doutVarName += 'x';
    EXPECT_TRUE(sendQueue(one).empty());
    EXPECT_TRUE(said("queue not sent"));

    std::vector<cmdPara> moves(200, move(2, 1.123456789));
    EXPECT_TRUE(sendQueue(moves).empty());
    EXPECT_TRUE(said("queue not sent"));

    // Gaps count too: many skipped records before one built record.
    std::vector<cmdPara> gaps(20000, record(0));
    gaps.push_back(record(28));
    EXPECT_TRUE(sendQueue(gaps).empty());

    // The link still works afterwards.
    one[0].doutVarName = "v";
    EXPECT_EQ(sendQueue(one).size(), 1u);
}

TEST_F(CapiContinuous, ControlRequestsExactBytes)
{
    connectTo("127.0.0.185");
    auto relevant = [this]() {
        std::vector<std::pair<uint16_t, QByteArray>> out;
        for (const auto& f : sim->link().frames())
            if (f.word == kMode || f.word == kTeachMode || f.word == kStart || f.word == kSuspend || f.word == kStop)
                out.emplace_back(f.word, f.payload);
        return out;
    };
    using Frames = std::vector<std::pair<uint16_t, QByteArray>>;

    // Opening sends 0x50B1 alone (the start is only the end marker).
    sim->link().clearFrames();
    continuous_motion_mode(1);
    continuous_motion_start();
    ASSERT_TRUE(sim->link().waitForFrame(kStart, kReplyTimeoutMs));
    EXPECT_EQ(relevant(), (Frames{{kMode, "{\"open\":true,\"robot\":1}\n"}, {kStart, QByteArray()}}));

    // Any other value closes the mode and then returns to teach mode.
    for (int mode : {0, 2, -1}) {
        SCOPED_TRACE(mode);
        sim->link().clearFrames();
        continuous_motion_mode(mode);
        continuous_motion_start();
        ASSERT_TRUE(sim->link().waitForFrame(kStart, kReplyTimeoutMs));
        EXPECT_EQ(relevant(), (Frames{{kMode, "{\"open\":false,\"robot\":1}\n"},
                                      {kTeachMode, "{\"mode\":0}\n"},
                                      {kStart, QByteArray()}}));
    }

    sim->link().clearFrames();
    continuous_motion_start();
    continuous_motion_suspend();
    continuous_motion_stop();
    ASSERT_TRUE(sim->link().waitForFrame(kStop, kReplyTimeoutMs));
    EXPECT_EQ(relevant(), (Frames{{kStart, QByteArray()}, {kSuspend, QByteArray()}, {kStop, QByteArray()}}));
}
