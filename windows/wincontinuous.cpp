// The Windows build's continuous-motion queue. Its record carries the Linux
// record's fields and the incremental move IMOV (type code 29); every other
// type code, check, message and abandon path is the Linux queue's, reached by
// copying the shared fields into a Linux record.
#include "wincontinuous.h"

#include "capi_internal.h"
#include "continuous_queue.h"
#include "movecommand.h"
#include "motionparams.h"
#include "ovk_host_win.h"
#include "robotpos.h"

#include <QDebug>
#include <QString>

#include <cmath>
#include <cstring>

namespace ovk {
namespace win {

namespace {

bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Speed, acceleration, deceleration and time: a variable of kind 1 (I),
// 2 (D), 4 (GI) or 5 (GD), or a number.
template <class Binding>
void setRealBinding(Binding& binding, const std::string& text)
{
    int kind = 0;
    if (startsWith(text, "I"))
        kind = 1;
    else if (startsWith(text, "D"))
        kind = 2;
    else if (startsWith(text, "GI"))
        kind = 4;
    else if (startsWith(text, "GD"))
        kind = 5;
    if (kind != 0) {
        binding.value = kind;
        binding.varname = text;
    } else {
        binding.data = imovNumber(text);
    }
}

// Smoothing: a variable of kind 1 (I) or 4 (GI), or an integer.
void setPlBinding(ParaPlCommand& binding, const std::string& text)
{
    int kind = 0;
    if (startsWith(text, "I"))
        kind = 1;
    else if (startsWith(text, "GI"))
        kind = 4;
    if (kind != 0) {
        binding.value = kind;
        binding.varname = text;
    } else {
        binding.data = imovInteger(text);
    }
}

// Position value `slot` from `text`: a variable of kind 4 (GI), 5 (GD),
// 1 (I) or 2 (D), whose value stays 0.0; otherwise a number. A text that
// names no variable (empty, a lone G, G followed by another letter) is read
// as a number, which is 0 unless it is one.
void setPositionValue(RobotPos& pos, int slot, const std::string& text)
{
    ParaVarCommand& binding = *pos.paraVarData[slot];
    int kind = 0;
    if (startsWith(text, "GI"))
        kind = 4;
    else if (startsWith(text, "GD"))
        kind = 5;
    else if (startsWith(text, "I"))
        kind = 1;
    else if (startsWith(text, "D"))
        kind = 2;
    if (kind != 0) {
        binding.value = kind;
        binding.varname = text;
        pos.data[slot] = 0.0;
    } else {
        binding.value = 0;
        pos.data[slot] = imovNumber(text);
    }
}

const char* const kFrames[] = {"RF", "BF", "TF", "UF"};

} // namespace

double imovNumber(const std::string& text)
{
    bool ok = false;
    const double d = QString::fromStdString(text).toDouble(&ok);
    // "inf" and "nan" read as numbers but no JSON can carry them.
    return ok && std::isfinite(d) ? d : 0.0;
}

int imovInteger(const std::string& text)
{
    bool ok = false;
    const int i = QString::fromStdString(text).toInt(&ok, 10);
    return ok ? i : 0;
}

void toSharedRecord(const cmdPara& r, ::cmdPara& s)
{
    s.moveVelocity = r.moveVelocity;
    s.moveAcc = r.moveAcc;
    s.moveDec = r.moveDec;
    s.movePl = r.movePl;
    s.moveSpin = r.moveSpin;
    std::memcpy(s.movePos, r.movePos, sizeof s.movePos);
    std::memcpy(s.moveReserved, r.moveReserved, sizeof s.moveReserved);
    s.arcParameterId = r.arcParameterId;
    s.searchStartId = r.searchStartId;
    s.searchStartSenseType = r.searchStartSenseType;
    s.searchStaticId = r.searchStaticId;
    s.searchStaticTableId = r.searchStaticTableId;
    s.searchStaticOutId = r.searchStaticOutId;
    s.searchStaticDelay = r.searchStaticDelay;
    s.searchCalcArtifactType = r.searchCalcArtifactType;
    s.searchCalcType = r.searchCalcType;
    s.searchCalcOutId = r.searchCalcOutId;
    s.searchCalcPos1Id = r.searchCalcPos1Id;
    s.searchCalcPos2Id = r.searchCalcPos2Id;
    s.searchCalcPos3Id = r.searchCalcPos3Id;
    s.searchCalcPos4Id = r.searchCalcPos4Id;
    s.searchCalcPos5Id = r.searchCalcPos5Id;
    s.searchCalcPos6Id = r.searchCalcPos6Id;
    s.searchCalcCoordNum = r.searchCalcCoordNum;
    s.searchCalcLength = r.searchCalcLength;
    s.searchDynamicPos1Id = r.searchDynamicPos1Id;
    s.searchDynamicId = r.searchDynamicId;
    s.searchDynamicTableId = r.searchDynamicTableId;
    s.searchDynamicPointEffet = r.searchDynamicPointEffet;
    s.searchDynamicVelocity = r.searchDynamicVelocity;
    s.searchDynamicPl = r.searchDynamicPl;
    s.searchDynamicAcc = r.searchDynamicAcc;
    s.searchDynamicOutId = r.searchDynamicOutId;
    s.searchDynamicDelay = r.searchDynamicDelay;
    s.searchEndId = r.searchEndId;
    s.searchOffsetPos1Id = r.searchOffsetPos1Id;
    s.dinVarKind = r.dinVarKind;
    s.doutValueKind = r.doutValueKind;
    s.dinVarName = r.dinVarName;
    s.doutVarName = r.doutVarName;
    s.ioPortId = r.ioPortId;
    s.ioPortKind = r.ioPortKind;
    s.doutValue = r.doutValue;
    s.setVarName = r.setVarName;
    s.setSourceName = r.setSourceName;
    s.setReserved = r.setReserved;
    s.setIntValue = r.setIntValue;
    s.setDoubleValue = r.setDoubleValue;
    // Byte by byte: a host's flag byte other than 0 or 1 stays as it is for
    // the shared code, which reads it the same way.
    std::memcpy(&s.setBoolValue, &r.setBoolValue, sizeof s.setBoolValue);
    s.toolNumKind = r.toolNumKind;
    s.toolNumVarName = r.toolNumVarName;
    s.toolNum = r.toolNum;
    s.userNumKind = r.userNumKind;
    s.userNumVarName = r.userNumVarName;
    s.userNum = r.userNum;
    s.frameReserved = r.frameReserved;
    s.timerDuration = r.timerDuration;
    s.typeCode = r.typeCode;
}

Json::Value imovElement(const cmdPara& r)
{
    MoveCommand move(Command::CMD_IMOV);
    // The move owns its bindings and frees them with itself.
    move.ParaV = new ParaVCommand;
    move.ParaACC = new ParaAccCommand;
    move.ParaDEC = new ParaDecCommand;
    move.ParaTIME = new ParaTimeCommand;
    move.ParaPL = new ParaPlCommand;
    setRealBinding(*move.ParaV, r.imovVelocity);
    setRealBinding(*move.ParaACC, r.imovAcc);
    setRealBinding(*move.ParaDEC, r.imovDec);
    setRealBinding(*move.ParaTIME, r.imovTime);
    setPlBinding(*move.ParaPL, r.imovPl);

    // The target exists for this move alone; the move frees it with itself.
    auto* target = new RobotPos;
    target->setPosKey(move.positionId);
    ovk::setOwnedPosition(move.robotPos, move.ownsRobotPos, target);

    if (r.imovFrame >= 0 && r.imovFrame <= 3)
        move.imovecoord = kFrames[r.imovFrame];

    // The record holds twelve texts; a larger count reads those twelve.
    const int count = r.imovValueCount < kImovValueTexts ? r.imovValueCount : kImovValueTexts;
    for (int k = 0; k < count; ++k)
        setPositionValue(*target, kImovFirstValue + k, r.imovValues[k]);

    return move.toJson();
}

} // namespace win
} // namespace ovk

extern "C" {

void send_continuous_motion_queue(ovk::win::cmdPara* records, unsigned int count)
{
    ovk::capi::sendContinuousRecords(records != nullptr, count, [records](unsigned int i, Json::Value& element) {
        const ovk::win::cmdPara& record = records[i];
        if (record.typeCode == ovk::win::kImovTypeCode) {
            element = ovk::win::imovElement(record);
            return ovk::capi::QueueOutcome::Built;
        }
        ::cmdPara shared{};
        ovk::win::toSharedRecord(record, shared);
        return ovk::capi::continuousElement(shared, i, element);
    });
}

} // extern "C"
