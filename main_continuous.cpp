// The continuous-motion queue and its control. The queue turns each cmdPara
// record into an instruction of the job program model, takes its JSON form
// and destroys it (with the position made for a move) before the next record;
// all forms travel in one request. The control functions open or close the
// controller's continuous-motion mode and start, suspend or stop the queue.
#include "capi_internal.h"
#include "continuous_queue.h"

#include "command.h"
#include "iocommands.h"
#include "jsonwriter.h"
#include "movecommand.h"
#include "robotpos.h"
#include "seamcommands.h"
#include "speedframecommands.h"
#include "timingcommands.h"
#include "variablecommands.h"
#include "weldcommands.h"

#include <json/value.h>

#include <QDebug>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr quint16 kContinuousMode = 0x50B1;
constexpr quint16 kContinuousQueue = 0x50B4;
constexpr quint16 kContinuousSuspend = 0x50B7;
constexpr quint16 kContinuousStart = 0x50B8;
constexpr quint16 kContinuousStop = 0x50B9;

// A frame's payload length is a 16-bit field.
constexpr quint64 kMaxPayloadBytes = 65535;

// Literal values of SETINT and SETDOUBLE beyond this magnitude are reported.
constexpr double kVarValueLimit = 999999.0;

constexpr int kMovePositionValues = 13;

// What became of one record (shared with the Windows build's queue).
using Outcome = ovk::capi::QueueOutcome;

bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The record's bool as stored: any non-zero byte is true. Reading it through a
// byte keeps a record whose flag holds something other than 0 or 1 (a host
// that filled it with memset, say) from being undefined behaviour here.
bool recordBool(const bool& field)
{
    unsigned char byte = 0;
    std::memcpy(&byte, &field, 1);
    return byte != 0;
}

// "%f": fixed notation with six decimals, as long as the value needs.
std::string fixedSix(double value)
{
    const int n = std::snprintf(nullptr, 0, "%f", value);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&out[0], out.size(), "%f", value);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Outcome buildMove(Command::Type type, bool withSpin, const cmdPara& r, Json::Value& element)
{
    MoveCommand move(type);
    move.velocity = r.moveVelocity;
    move.acc = r.moveAcc;
    move.dec = r.moveDec;
    move.pl = r.movePl;
    if (withSpin)
        move.spin = r.moveSpin;
    // The target exists for this move alone; the move frees it with itself.
    auto* target = new RobotPos;
    for (int k = 0; k < kMovePositionValues; ++k)
        target->data[k] = r.movePos[k];
    ovk::setOwnedPosition(move.robotPos, move.ownsRobotPos, target);
    element = move.toJson();
    return Outcome::Built;
}

Outcome buildArc(Command::Type type, const cmdPara& r, Json::Value& element)
{
    ARCCommand arc(type);
    if (type == Command::CMD_ARCON)
        arc.arcParameterId = r.arcParameterId;
    element = arc.toJson();
    return Outcome::Built;
}

void setSearchCalc(SEARCHCommand& s, const cmdPara& r)
{
    const int artifact = r.searchCalcArtifactType;
    const int calc = r.searchCalcType;
    s.artifactType = artifact;
    if (artifact == 0)
        s.calculType = calc;
    else if (artifact == 1)
        s.calculType = 0;
    s.position1Id = r.searchCalcPos1Id;

    if (artifact == 1) {
        s.position2Id = r.searchCalcPos2Id;
        s.position3Id = r.searchCalcPos3Id;
        s.positionOutId = r.searchCalcOutId;
        return;
    }
    if (artifact != 0)
        return;

    // How many further points (2..6), and whether the result position, the
    // frame number and the length are set, by calculation type.
    int lastPoint = 1;
    bool out = false;
    bool coord = false;
    bool length = false;
    switch (calc) {
    case 0: out = true; break;
    case 1: case 7: lastPoint = 2; out = true; break;
    case 2: case 5: lastPoint = 3; coord = true; break;
    case 3: lastPoint = 3; out = true; break;
    case 4: lastPoint = 4; out = true; break;
    case 6: lastPoint = 4; coord = true; break;
    case 8: lastPoint = 6; coord = true; break;
    case 9: lastPoint = 2; length = true; out = true; break;
    default: lastPoint = calc < 0 ? 2 : 3; break;
    }
    if (lastPoint >= 2)
        s.position2Id = r.searchCalcPos2Id;
    if (lastPoint >= 3)
        s.position3Id = r.searchCalcPos3Id;
    if (lastPoint >= 4)
        s.position4Id = r.searchCalcPos4Id;
    if (lastPoint >= 5)
        s.position5Id = r.searchCalcPos5Id;
    if (lastPoint >= 6)
        s.position6Id = r.searchCalcPos6Id;
    if (out)
        s.positionOutId = r.searchCalcOutId;
    if (coord)
        s.coordNum = r.searchCalcCoordNum;
    if (length)
        s.length = r.searchCalcLength;
}

Outcome buildSearch(Command::Type type, const cmdPara& r, Json::Value& element)
{
    SEARCHCommand s(type);
    switch (type) {
    case Command::CMD_SEARCH_START:
        s.ID = r.searchStartId;
        s.senseType = r.searchStartSenseType;
        break;
    case Command::CMD_SEARCH_STATIC:
        s.ID = r.searchStaticId;
        s.tableID = r.searchStaticTableId;
        s.positionOutId = r.searchStaticOutId;
        s.delay = r.searchStaticDelay;
        break;
    case Command::CMD_SEARCH_DYNAMIC:
        s.ID = r.searchDynamicId;
        s.pointEffet = r.searchDynamicPointEffet;
        s.position1Id = r.searchDynamicPos1Id;
        if (r.searchDynamicPointEffet == 0) {
            s.velocity = r.searchDynamicVelocity;
            s.pl = r.searchDynamicPl;
            s.acc = r.searchDynamicAcc;
        } else if (r.searchDynamicPointEffet == 1) {
            s.tableID = r.searchDynamicTableId;
            s.positionOutId = r.searchDynamicOutId;
        } else {
            return Outcome::Abort;   // no mode of that number; silently refused
        }
        s.delay = r.searchDynamicDelay;
        break;
    case Command::CMD_SEARCH_CALC:
        setSearchCalc(s, r);
        break;
    case Command::CMD_SEARCH_END:
        s.ID = r.searchEndId;
        break;
    case Command::CMD_SEARCH_OFFSET:
        s.position1Id = r.searchOffsetPos1Id;
        break;
    default:   // SEARCH_OFFSETEND: nothing to set
        break;
    }
    element = s.toJson();
    return Outcome::Built;
}

// The variable kind a DIN reads into, or a DOUT takes its value from.
int ioVarType(const std::string& kind)
{
    if (kind == "INT")
        return 1;
    if (kind == "GINT")
        return 4;
    if (kind == "BOOL")
        return 3;
    if (kind == "GBOOL")
        return 6;
    return 0;
}

Outcome buildDout(const cmdPara& r, unsigned int index, Json::Value& element)
{
    IOCommand io(Command::CMD_DOUT);
    io.portId = r.ioPortId;
    io.valueIsVariant = true;
    io.varName = r.doutVarName;
    const std::string& kind = r.doutValueKind;
    if (kind == "AUTO") {
        io.valueIsVariant = false;
        io.varType = 0;
    } else {
        io.varType = ioVarType(kind);
        // A flag variable can only drive a single output.
        if ((io.varType == 3 || io.varType == 6) && r.ioPortKind != 0) {
            qDebug() << "命令[" << index << "] 非1路输出不可使用布尔变量";
            return Outcome::Abort;
        }
    }
    static const char* const groups[] = {"OT#", "OGH#", "OG#"};
    if (r.ioPortKind >= 0 && r.ioPortKind <= 2) {
        io.groupType = groups[r.ioPortKind];
        io.portValue = static_cast<double>(r.doutValue);
    }
    element = io.toJson();
    return Outcome::Built;
}

Outcome buildDin(const cmdPara& r, Json::Value& element)
{
    IOCommand io(Command::CMD_DIN);
    io.valueIsVariant = true;
    io.varType = ioVarType(r.dinVarKind);
    static const char* const groups[] = {"IN#", "IGH#", "IG#"};
    if (r.ioPortKind >= 0 && r.ioPortKind <= 2)
        io.groupType = groups[r.ioPortKind];
    io.portId = r.ioPortId;
    io.varName = r.dinVarName;
    element = io.toJson();
    return Outcome::Built;
}

// SETINT, SETDOUBLE, SETBOOL: the name starts of the variable set and of a
// source variable, with the kind numbers a source gets.
struct SetRule {
    const char* local;    // one-letter start
    const char* global;   // two-letter start
    int localKind;
    int globalKind;
};

Outcome buildSet(Command::Type type, const cmdPara& r, Json::Value& element)
{
    SetRule rule{"I", "GI", 2, 5};
    if (type == Command::CMD_SETDOUBLE)
        rule = SetRule{"D", "GD", 3, 6};
    else if (type == Command::CMD_SETBOOL)
        rule = SetRule{"B", "GB", 1, 4};

    VARCommand var(type);
    var.key = r.setVarName;
    if (!startsWith(r.setVarName, rule.local) && !startsWith(r.setVarName, rule.global)) {
        qDebug() << "参数类型错误";
        return Outcome::Abort;
    }

    bool literal = true;
    const std::string& source = r.setSourceName;
    if (!source.empty()) {
        int kind = 0;
        if (startsWith(source, rule.local))
            kind = rule.localKind;
        else if (startsWith(source, rule.global))
            kind = rule.globalKind;
        if (kind != 0) {
            var.varType = kind;
            var.strValue = source;
            literal = false;
        }
    }

    const double checked = r.setDoubleValue;
    bool inRange = true;
    if (type == Command::CMD_SETBOOL)
        inRange = checked == 0.0 || checked == 1.0;
    else
        inRange = !(checked < -kVarValueLimit || checked > kVarValueLimit);
    if (!inRange)
        qDebug() << "参数值超限";   // reported; the value is sent all the same

    switch (type) {
    case Command::CMD_SETINT:
        var.intValue = r.setIntValue;
        if (literal)
            var.strValue = std::to_string(r.setIntValue);
        break;
    case Command::CMD_SETDOUBLE:
        var.doubleValue = r.setDoubleValue;
        if (literal)
            var.strValue = fixedSix(r.setDoubleValue);
        break;
    default: {
        const bool value = recordBool(r.setBoolValue);
        var.boolValue = value;
        if (literal)
            var.strValue = value ? "1" : "0";
        break;
    }
    }
    element = var.toJson();
    return Outcome::Built;
}

Outcome buildFrameSwitch(Command::Type type, const cmdPara& r, unsigned int index, Json::Value& element)
{
    const bool tool = type == Command::CMD_SWITCHTOOL;
    COORDCommand c(type);
    c.coordType = tool ? 0 : 1;
    const std::string& kind = tool ? r.toolNumKind : r.userNumKind;
    const std::string& varName = tool ? r.toolNumVarName : r.userNumVarName;
    if (kind == "CONST") {
        c.varType = 0;
        if (tool) {
            // Tool numbers arrive counted from 1 and go out counted from 0;
            // the lowest int has no predecessor.
            if (r.toolNum == INT_MIN) {
                qDebug() << "continuous-motion queue: record" << index << "has no valid tool number; queue not sent";
                return Outcome::Abort;
            }
            c.coordNum = r.toolNum - 1;
        } else {
            c.coordNum = r.userNum;
        }
    } else if (kind == "INT") {
        c.varType = 1;
        c.valueName = varName;
    } else if (kind == "GINT") {
        c.varType = 2;
        c.valueName = varName;
    }
    element = c.toJson();
    return Outcome::Built;
}

Outcome buildTimer(const cmdPara& r, Json::Value& element)
{
    TimerCommand timer;
    timer.duration = r.timerDuration;
    element = timer.toJson();
    return Outcome::Built;
}

// Converts record `index`. Every instruction made here lives on this frame
// and is gone when the call returns.
Outcome buildElement(const cmdPara& r, unsigned int index, Json::Value& element)
{
    switch (r.typeCode) {
    case 1: return buildMove(Command::CMD_MOVJ, false, r, element);
    case 2: return buildMove(Command::CMD_MOVL, false, r, element);
    case 3: return buildMove(Command::CMD_MOVC, false, r, element);
    case 4: return buildMove(Command::CMD_MOVS, true, r, element);
    case 5: return buildMove(Command::CMD_MOVCA, true, r, element);
    case 9: case 11: return buildArc(Command::CMD_ARCON, r, element);
    case 10: case 12: return buildArc(Command::CMD_ARCOFF, r, element);
    case 13: return buildSearch(Command::CMD_SEARCH_START, r, element);
    case 14: return buildSearch(Command::CMD_SEARCH_STATIC, r, element);
    case 15: return buildSearch(Command::CMD_SEARCH_DYNAMIC, r, element);
    case 16: return buildSearch(Command::CMD_SEARCH_CALC, r, element);
    case 17: return buildSearch(Command::CMD_SEARCH_END, r, element);
    case 18: return buildSearch(Command::CMD_SEARCH_OFFSET, r, element);
    case 19: return buildSearch(Command::CMD_SEARCH_OFFSETEND, r, element);
    case 20: return buildDout(r, index, element);
    case 21: return buildDin(r, element);
    case 22: return buildSet(Command::CMD_SETINT, r, element);
    case 23: return buildSet(Command::CMD_SETDOUBLE, r, element);
    case 24: return buildSet(Command::CMD_SETBOOL, r, element);
    case 25: return buildFrameSwitch(Command::CMD_SWITCHTOOL, r, index, element);
    case 26: return buildFrameSwitch(Command::CMD_SWITCHUSER, r, index, element);
    case 28: return buildTimer(r, element);
    default: return Outcome::Skipped;
    }
}

} // namespace

namespace ovk {
namespace capi {

QueueOutcome continuousElement(const cmdPara& record, unsigned int index, Json::Value& element)
{
    return buildElement(record, index, element);
}

void sendContinuousQueue(Robot* robot, unsigned int count, const QueueElementBuilder& build)
{
    if (!robot)
        return;
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::currentRobot();

    // The whole queue must fit one frame. The compact texts of the elements
    // so far (with a separator each, and "null," for each gap) are a lower
    // bound of the payload, so an oversized queue is refused as soon as it
    // shows, before the rest of it is converted.
    quint64 sizeFloor = 0;
    unsigned int elements = 0;
    for (unsigned int i = 0; i < count; ++i) {
        Json::Value element;
        const Outcome outcome = build(i, element);
        if (outcome == Outcome::Skipped)
            continue;
        if (outcome == Outcome::Abort)
            return;
        const std::string text = ovk::compactJson(element, false);
        if (text.empty()) {
            qDebug() << "continuous-motion queue: record" << i << "holds a value JSON cannot carry; queue not sent";
            return;
        }
        sizeFloor += 5ull * (i - elements) + text.size() + 1;
        if (sizeFloor > kMaxPayloadBytes) {
            qDebug() << "continuous-motion queue: more than" << kMaxPayloadBytes
                     << "bytes by record" << i << "of" << count << "; queue not sent";
            return;
        }
        request["data"][static_cast<Json::ArrayIndex>(i)] = std::move(element);
        elements = i + 1;
    }

    QByteArray payload;
    if (!ovk::capi::payloadOf(request, payload)) {
        qDebug() << "continuous-motion queue: holds a value JSON cannot carry or a text that is not UTF-8; queue not sent";
        return;
    }
    if (static_cast<quint64>(payload.size()) > kMaxPayloadBytes) {
        qDebug() << "continuous-motion queue:" << payload.size() << "bytes, more than one frame carries ("
                 << kMaxPayloadBytes << "); queue not sent";
        return;
    }
    robot->sendCommandData(kContinuousQueue, payload);
}

void sendContinuousRecords(bool recordsGiven, unsigned int count, const QueueElementBuilder& build)
{
    CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    if (!recordsGiven && count > 0) {
        qDebug() << "continuous-motion queue:" << count << "records announced but none given; queue not sent";
        return;
    }
    sendContinuousQueue(robot, count, build);
}

} // namespace capi
} // namespace ovk

extern "C" {

#ifndef OVK_WINDOWS_BUILD
// The Windows library exports its own queue under this name, on its own
// record (windows/wincontinuous.cpp).
void send_continuous_motion_queue(cmdPara* records, unsigned int count)
{
    ovk::capi::sendContinuousRecords(records != nullptr, count, [records](unsigned int i, Json::Value& element) {
        return buildElement(records[i], i, element);
    });
}
#endif

void continuous_motion_mode(int mode)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    if (!robot)
        return;
    const bool open = mode == 1;
    Json::Value request(Json::objectValue);
    request["robot"] = ovk::capi::currentRobot();
    request["open"] = open;
    ovk::capi::send(robot, kContinuousMode, request);
    // Leaving the mode puts the controller back into teach mode.
    if (!open)
        robot->changeTeachMode();
}

void continuous_motion_start(void)
{
    ovk::capi::CApiEntry entry;
    ovk::capi::sendEmpty(entry.robot(), kContinuousStart);
}

void continuous_motion_suspend(void)
{
    ovk::capi::CApiEntry entry(kContinuousSuspend);
    ovk::capi::sendEmpty(entry.robot(), kContinuousSuspend);
}

void continuous_motion_stop(void)
{
    ovk::capi::CApiEntry entry(kContinuousStop);
    ovk::capi::sendEmpty(entry.robot(), kContinuousStop);
}

} // extern "C"
