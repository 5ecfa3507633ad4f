#pragma once
// The Windows build's continuous-motion record.
//
// It has the fields of the Linux record (cmdPara in ovk_host.h) in the same
// order, then eight more before the type code: the incremental move IMOV
// (type code 29), whose speed, acceleration, deceleration, time and
// smoothing, and position values 7 to 18, are each a number or the name of a
// variable, written as text.
//
// Layout: doubles lie on 8-byte boundaries and the record is aligned to 8
// bytes, as the Windows toolchain lays it out. With that toolchain's 32-bit
// standard-library string (24 bytes) the record is 1304 bytes long and the
// type code lies at byte 1296; a 32-bit Linux build whose strings are also
// 24 bytes lays it out the same. In any other build the offsets follow that
// build's string size: a record is valid only for a library built the same
// way, and never for the other build's queue.
#include <string>

namespace ovk {
namespace win {

struct cmdPara {
    alignas(8) double moveVelocity;
    alignas(8) double moveAcc;
    alignas(8) double moveDec;
    alignas(8) double movePl;
    int moveSpin;
    alignas(8) double movePos[13];
    char moveReserved[48];
    int arcParameterId;
    int searchStartId;
    int searchStartSenseType;
    int searchStaticId;
    int searchStaticTableId;
    std::string searchStaticOutId;
    alignas(8) double searchStaticDelay;
    int searchCalcArtifactType;
    int searchCalcType;
    std::string searchCalcOutId;
    std::string searchCalcPos1Id;
    std::string searchCalcPos2Id;
    std::string searchCalcPos3Id;
    std::string searchCalcPos4Id;
    std::string searchCalcPos5Id;
    std::string searchCalcPos6Id;
    int searchCalcCoordNum;
    alignas(8) double searchCalcLength;
    std::string searchDynamicPos1Id;
    int searchDynamicId;
    int searchDynamicTableId;
    int searchDynamicPointEffet;
    alignas(8) double searchDynamicVelocity;
    int searchDynamicPl;
    alignas(8) double searchDynamicAcc;
    std::string searchDynamicOutId;
    alignas(8) double searchDynamicDelay;
    int searchEndId;
    std::string searchOffsetPos1Id;
    std::string dinVarKind;
    std::string doutValueKind;
    std::string dinVarName;
    std::string doutVarName;
    int ioPortId;
    int ioPortKind;
    int doutValue;
    std::string setVarName;
    std::string setSourceName;
    std::string setReserved;
    int setIntValue;
    alignas(8) double setDoubleValue;
    bool setBoolValue;
    std::string toolNumKind;
    std::string toolNumVarName;
    int toolNum;
    std::string userNumKind;
    std::string userNumVarName;
    int userNum;
    int frameReserved;
    alignas(8) double timerDuration;
    // IMOV (type code 29). Each text is a number, or a variable name
    // beginning with I, D, GI or GD (smoothing: I or GI).
    std::string imovAcc;
    std::string imovDec;
    std::string imovVelocity;
    std::string imovTime;
    std::string imovPl;
    int imovFrame;          // 0 RF, 1 BF, 2 TF, 3 UF
    int imovValueCount;     // how many of imovValues are used, 0 to 12
    std::string imovValues[12];  // position values 7 to 18
    int typeCode;
};

// Type code of the incremental move, known only to the Windows queue.
constexpr int kImovTypeCode = 29;
// Texts in imovValues.
constexpr int kImovValueTexts = 12;
// Position value fed by imovValues[0].
constexpr int kImovFirstValue = 7;

} // namespace win
} // namespace ovk
