// The dispatcher turns each command word into its notification. The row
// list below is the public signal interface as host programs see it: they
// connect to these signatures by text, so a renamed or retyped signal, a row
// that lands on the wrong word, or a wrong payload treatment is a break.
#include "commandtable.h"
#include "tcpconnectmodule.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Builds a QByteArray from a std::string so that embedded zero bytes survive. With an "s" literal,
// bytes("\0{...}"s) keeps the leading zero and its full length, while the QByteArray(const char*)
// constructor would stop at the first zero and yield an empty array.
QByteArray bytes(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

// How the tests expect the dispatcher to treat a row's payload. Plain hands on any payload
// unchanged. Json hands it on only when it parses as JSON. NonEmpty hands it on only when it has
// at least one byte. Byte needs exactly one byte, passed as a signed char. NoArg emits with no
// arguments whatever the payload. Position parses JSON into seven doubles and three ints. Two
// emits two notifications, each carrying the payload.
enum Kind { Plain, Json, NonEmpty, Byte, NoArg, Position, Two };

// One expected dispatch entry: the command word and the signature or signatures its notification
// must arrive under.
struct Row
{
    // Command word; the table test requires the rows to be strictly ascending, which also rules
    // out duplicate words.
    quint16 word;
    // Selects which payload rule from Kind this row's expectations follow.
    Kind kind;
    const char* signal; // normalized signature
    const char* second; // second notification of a Two row
};

// clang-format off
const Row kRows[] = {
    {0x2003, Json, "receivedServoStatus(QByteArray)", nullptr},
    {0x2103, Plain, "receivedOperationMode(QByteArray)", nullptr},
    {0x2106, Plain, "receivedTeachModeType(QByteArray)", nullptr},
    {0x2203, Plain, "receivedCoordinationMode(QByteArray)", nullptr},
    {0x2303, Plain, "receivedDeadmanStatus(QByteArray)", nullptr},
    {0x2306, Plain, "receivedDeadManMode(QByteArray)", nullptr},
    {0x2406, Plain, "receivedFbCmdMode(QByteArray)", nullptr},
    {0x2603, Json, "receivedSpeedInfo(QByteArray)", nullptr},
    {0x2606, Plain, "receiveJointInchSpeed(QByteArray)", nullptr},
    {0x2609, Plain, "receiveRectInchSpeed(QByteArray)", nullptr},
    {0x260C, Plain, "recvSensitivity(QByteArray)", nullptr},
    {0x2703, Byte, "receivedTestMode(signed char)", nullptr},
    {0x2803, Plain, "receiveInterpolationMode(QByteArray)", nullptr},
    {0x2A03, Position, "receivedPosition(QVector<double>,int,int,int)", nullptr},
    {0x2A05, Plain, "receiveMotorSpeed(QByteArray)", nullptr},
    {0x2A07, Plain, "receiveMotorTorque(QByteArray)", nullptr},
    {0x2A09, Plain, "receivedPosOver(QByteArray)", nullptr},
    {0x2A0B, Plain, "signal_receivedMotorLoad(QByteArray)", nullptr},
    {0x2A13, Plain, "receiveTransCoordPos(QByteArray)", nullptr},
    {0x2A16, Plain, "receivedTrackingError(QByteArray)", nullptr},
    {0x2A19, Plain, "receivedOverlordProtect(QByteArray)", nullptr},
    {0x2B03, NonEmpty, "receivedError(QByteArray)", nullptr},
    {0x2B04, NonEmpty, "receivedWarning(QByteArray)", nullptr},
    {0x2B05, NonEmpty, "receivedInfo(QByteArray)", nullptr},
    {0x2B06, NonEmpty, "receivedPopup(QByteArray)", nullptr},
    {0x2C03, Plain, "receivedRobotProgramTitle(QByteArray)", nullptr},
    {0x2C06, Plain, "receivedReceiveRemotePara(QByteArray)", nullptr},
    {0x2E03, Plain, "receivedRobotType(QByteArray)", nullptr},
    {0x2E06, Plain, "receiveRobotSum(QByteArray)", nullptr},
    {0x2E09, Plain, "receiveControlComCycle(QByteArray)", nullptr},
    {0x2E0C, Plain, "recvSelectFuncton(QByteArray)", nullptr},
    {0x2E0F, Plain, "receivedServoList(QByteArray)", nullptr},
    {0x2E16, Plain, "receivedRobotTypeSlave(QByteArray)", nullptr},
    {0x2E19, Plain, "receivedRobotSyncAxle(QByteArray)", nullptr},
    {0x2E1C, Plain, "receivedENI(QByteArray)", nullptr},
    {0x2F03, Plain, "recriveioparam(QByteArray)", nullptr},
    {0x2F06, Plain, "recriveMoreRobotResetPosition(QByteArray)", nullptr},
    {0x2F08, Plain, "recriveMoreRobotCurPosition(QByteArray)", nullptr},
    {0x2F0B, Plain, "recriveIoStatus(QByteArray)", nullptr},
    {0x2F0F, Plain, "receiveIOState(QByteArray)", nullptr},
    {0x2F11, Plain, "signal_doubleRobotCurPosition(QByteArray)", nullptr},
    {0x2F13, Plain, "receiveIOFuncState(QByteArray)", nullptr},
    {0x2F16, Plain, "receiveUnsafePoint(QByteArray)", nullptr},
    {0x2F1C, Plain, "receiveReservationState(QByteArray)", nullptr},
    {0x2F23, Plain, "recvIOConfig(QByteArray)", nullptr},
    {0x2F26, Plain, "recvIORemoteOutput(QByteArray)", nullptr},
    {0x2F33, Plain, "receiveSafetySet(QByteArray)", nullptr},
    {0x2F43, Plain, "receivedIODinAlarm(QByteArray)", nullptr},
    {0x2F46, Plain, "receivedIODoutAlarm(QByteArray)", nullptr},
    {0x2F49, Plain, "receivedIODinPortName(QByteArray)", nullptr},
    {0x2F4C, Plain, "receivedIODoutPortName(QByteArray)", nullptr},
    {0x2F4F, Plain, "receivedIOAIPortName(QByteArray)", nullptr},
    {0x2F52, Plain, "receivedIOAOPortName(QByteArray)", nullptr},
    {0x3119, Plain, "signal_receivedMainJob(QByteArray)", nullptr},
    {0x3202, Plain, "receiveErrorStatus(QByteArray)", nullptr},
    {0x3205, Plain, "receiveCollisionDetectDragTeach(QByteArray)", nullptr},
    {0x3207, Plain, "receiveClearCollision(QByteArray)", nullptr},
    {0x3303, Plain, "receivedZeroSuccess(QByteArray)", nullptr},
    {0x3306, Plain, "receivedEncoderState(QByteArray)", nullptr},
    {0x330A, Plain, "receivedSingleCycleValue(QByteArray)", nullptr},
    {0x3403, Plain, "recvControlVersion(QByteArray)", nullptr},
    {0x3501, Plain, "receivedStepEndStatus(QByteArray)", nullptr},
    {0x3502, Plain, "receivedBWBStatus(QByteArray)", nullptr},
    {0x3504, Plain, "receivedJobfileLine(QByteArray)", nullptr},
    {0x3603, Plain, "receivedDoutStatus(QByteArray)", nullptr},
    {0x3606, Plain, "receivedDinStatus(QByteArray)", nullptr},
    {0x3609, Plain, "receivedAoutStatus(QByteArray)", nullptr},
    {0x360B, Plain, "receivedAinStatus(QByteArray)", nullptr},
    {0x360E, Plain, "ReceivedForcedInputStatus(QByteArray)", nullptr},
    {0x3613, Plain, "ReceivedForcedAnalogInputStatus(QByteArray)", nullptr},
    {0x3803, Plain, "receivedToolCheck(QByteArray)", nullptr},
    {0x3804, Plain, "receivedCountSuccess(QByteArray)", nullptr},
    {0x3807, Plain, "receivedCountToolData(QByteArray)", nullptr},
    {0x380C, Plain, "receivedToolInfo(QByteArray)", nullptr},
    {0x3813, Plain, "receive7MarkedPoint(QByteArray)", nullptr},
    {0x3816, Plain, "signal_receivedAllToolCheck(QByteArray)", nullptr},
    {0x3A03, Plain, "recvDHparaState(QByteArray)", nullptr},
    {0x3B03, Plain, "receivedJointPara(QByteArray)", nullptr},
    {0x3B06, Plain, "receiveDecareParam(QByteArray)", nullptr},
    {0x3B09, Plain, "receivedEncoderPara(QByteArray)", nullptr},
    {0x3C02, Plain, "receivedUserSuccess(QByteArray)", nullptr},
    {0x3C04, Plain, "receivedUserCoordsCheck(QByteArray)", nullptr},
    {0x3C09, Plain, "receivedUserCoordsReply(QByteArray)", nullptr},
    {0x3C0C, Json, "receivedCurrentUserCoords(QByteArray)", nullptr},
    {0x3C0F, Plain, "receivedUserCoordsNote(QByteArray)", nullptr},
    {0x3D03, Plain, "receivedProRunStatus(QByteArray)", nullptr},
    {0x3E03, Plain, "receivedPresentRobot(QByteArray)", nullptr},
    {0x3E05, Plain, "receivedDHParaValueRobot(QByteArray)", nullptr},
    {0x3F03, Plain, "receivedRobotRange(QByteArray)", nullptr},
    {0x3F06, Plain, "receivedVisionRange(QByteArray)", nullptr},
    {0x3F09, Plain, "receivedInterfereRange(QByteArray)", nullptr},
    {0x4003, Plain, "receivedWeldEquipmentData(QByteArray)", nullptr},
    {0x4006, Plain, "receivedCurVolMatData(QByteArray)", nullptr},
    {0x4009, Plain, "receivedArcsettingData(QByteArray)", nullptr},
    {0x400D, Plain, "receivedWaveweldData(QByteArray)", nullptr},
    {0x400F, Plain, "receiveWaveIUMatch(QByteArray)", nullptr},
    {0x4013, Plain, "receiveWeldIOData(QByteArray)", nullptr},
    {0x4016, Plain, "receiveWeldMonitor(QByteArray)", nullptr},
    {0x401C, Plain, "receiveWeldEnableState(QByteArray)", nullptr},
    {0x401F, Plain, "receivedWelder(QByteArray)", nullptr},
    {0x4023, Plain, "receivedWelderState(QByteArray)", nullptr},
    {0x4025, Plain, "signal_receivedWeldParaNotes(QByteArray)", nullptr},
    {0x4027, Plain, "receivedReceiveWeldRecord(QByteArray)", nullptr},
    {0x402A, Plain, "receiveWeldAdjustment(QByteArray)", nullptr},
    {0x4053, Plain, "receiveweldintersectionPoint(QByteArray)", nullptr},
    {0x4054, Plain, "receiveWeldintersectionCal(QByteArray)", nullptr},
    {0x4057, Plain, "receiveweldintersectionPara(QByteArray)", nullptr},
    {0x4063, Plain, "receiveOuterWeldTorchParam(QByteArray)", nullptr},
    {0x4067, Plain, "receiveOuterWeldType(QByteArray)", nullptr},
    {0x4103, NonEmpty, "receiveVisionParameter(QByteArray)", nullptr},
    {0x4106, Plain, "receiveVisionPosParameter(QByteArray)", nullptr},
    {0x4108, Plain, "receiveVisionDebugPosList(QByteArray)", nullptr},
    {0x4111, Plain, "receiveVisionPosGesture(QByteArray)", nullptr},
    {0x4113, Plain, "receiveVisionPostrytakephoto(QByteArray)", nullptr},
    {0x4115, Two, "receiveVisionIp(QByteArray)", "receiveVisionPosParameter(QByteArray)"},
    {0x4119, Plain, "receivevisualcarbinpara(QByteArray)", nullptr},
    {0x411B, Plain, "receiveVisualCarbinPoint(QByteArray)", nullptr},
    {0x4120, Plain, "receiveCaculateVisualCarbinPoint(QByteArray)", nullptr},
    {0x4121, Plain, "caculateVisualCarbinPointFinish(QByteArray)", nullptr},
    {0x4132, Plain, "receivedLaserParameter(QByteArray)", nullptr},
    {0x4135, Plain, "signal_receivedSensorType(QByteArray)", nullptr},
    {0x4138, Plain, "receivedTrackParameter(QByteArray)", nullptr},
    {0x413B, Plain, "receivedSearchParameter(QByteArray)", nullptr},
    {0x4141, Plain, "receivedLaserCalibate(QByteArray)", nullptr},
    {0x4143, Plain, "receivedLaserCalibateReCord(QByteArray)", nullptr},
    {0x4146, Plain, "receivedLaserCalibateResult(QByteArray)", nullptr},
    {0x414A, Plain, "signal_calibrated(QByteArray)", nullptr},
    {0x4152, Plain, "receivedArcTrackCOMM(QByteArray)", nullptr},
    {0x4155, Plain, "receivedArcTrackCOMP(QByteArray)", nullptr},
    {0x4158, Plain, "receivedArcHTrackCOMP(QByteArray)", nullptr},
    {0x4162, Plain, "signal_receivedArcSearch(QByteArray)", nullptr},
    {0x4166, Plain, "receivedArcVolTrackCOMP(QByteArray)", nullptr},
    {0x4171, Plain, "signal_receivedTrackSensorType(QByteArray)", nullptr},
    {0x4182, Plain, "receiveTCPParameter(QByteArray)", nullptr},
    {0x4203, Plain, "recvPalletToolParameter(QByteArray)", nullptr},
    {0x4206, Plain, "recvPalletTrayParameter(QByteArray)", nullptr},
    {0x4209, Plain, "recvPalletPositionParameter(QByteArray)", nullptr},
    {0x420C, Plain, "recvPalletWorkpieceParameter(QByteArray)", nullptr},
    {0x420F, Plain, "recvPalletApproachParameter(QByteArray)", nullptr},
    {0x4212, Plain, "recvPalletOverlappingModel(QByteArray)", nullptr},
    {0x4215, Plain, "recvPalletPlaneModel(QByteArray)", nullptr},
    {0x4217, Plain, "recvPalletChangeModel(QByteArray)", nullptr},
    {0x4219, Plain, "recvPalletPlanePreview(QByteArray)", nullptr},
    {0x421C, Plain, "recvPalletState(QByteArray)", nullptr},
    {0x4223, Plain, "recvSwitchPalletMode(QByteArray)", nullptr},
    {0x4226, Plain, "recvPalletEasyPositionParameter(QByteArray)", nullptr},
    {0x4229, Plain, "recvPalletEasyToolParameter(QByteArray)", nullptr},
    {0x422B, Plain, "recvPalletAutoCalculate(QByteArray)", nullptr},
    {0x422E, Plain, "receivealletPlaneCarbin(QByteArray)", nullptr},
    {0x4233, Plain, "receivePalletData(QByteArray)", nullptr},
    {0x4243, Plain, "recvPalletLocATPara(QByteArray)", nullptr},
    {0x4249, Plain, "recvPieceLocAT(QByteArray)", nullptr},
    {0x4303, Plain, "receiveControlIp(QByteArray)", nullptr},
    {0x4306, Plain, "receiveConntrollerInitState(QByteArray)", nullptr},
    {0x4403, Plain, "receiveChangeIosetData(QByteArray)", nullptr},
    {0x4406, Plain, "receiveLaserTechParam(QByteArray)", nullptr},
    {0x4409, Plain, "receiveChangeLaserAnalog(QByteArray)", nullptr},
    {0x440C, Plain, "receiveCutTechParam(QByteArray)", nullptr},
    {0x440F, Plain, "receiveCurrentState(QByteArray)", nullptr},
    {0x4413, Plain, "receiveShotParameter(QByteArray)", nullptr},
    {0x4419, Plain, "receiveChangeLaserAnalogSet(QByteArray)", nullptr},
    {0x4603, Plain, "receivedPolishPara(QByteArray)", nullptr},
    {0x4703, Plain, "receivedSprayAnalog(QByteArray)", nullptr},
    {0x4706, Plain, "receivedSprayDigital(QByteArray)", nullptr},
    {0x4709, Plain, "receivedSpraySequence(QByteArray)", nullptr},
    {0x470C, Plain, "receivedSprayTrackPara(QByteArray)", nullptr},
    {0x4713, Plain, "receivedSprayHandOperatOne(QByteArray)", nullptr},
    {0x4716, Plain, "receivedSprayHandOperatTwo(QByteArray)", nullptr},
    {0x4719, Plain, "receivedSprayHandOperatThree(QByteArray)", nullptr},
    {0x4803, Plain, "receiveTrackConBasic(QByteArray)", nullptr},
    {0x4806, Plain, "receiveTrackConTool(QByteArray)", nullptr},
    {0x4808, Plain, "receiveTrackSpeed(QByteArray)", nullptr},
    {0x480F, Plain, "receiveTrackConUerPoint(QByteArray)", nullptr},
    {0x4813, Plain, "receiveCalibrationedPoint(QByteArray)", nullptr},
    {0x4817, Plain, "receiveSensorPos(QByteArray)", nullptr},
    {0x4819, Plain, "receiveCalibrationedSensorPoint(QByteArray)", nullptr},
    {0x481D, Plain, "receiveCalibrationedSensorPos(QByteArray)", nullptr},
    {0x4832, Plain, "rceiveTrackConPos(QByteArray)", nullptr},
    {0x4834, Plain, "receiveCalibrationPos(QByteArray)", nullptr},
    {0x483C, Plain, "receiveWaitPoint(QByteArray)", nullptr},
    {0x483E, Plain, "receiveCalibarteRespond(QByteArray)", nullptr},
    {0x4919, Two, "receivedProRunStatus(QByteArray)", "receivedJobStatus(QByteArray)"},
    {0x5003, Plain, "receivedChangeRobot(QByteArray)", nullptr},
    {0x5013, Plain, "recriveRobotCycleIndex(QByteArray)", nullptr},
    {0x5023, Plain, "receiveRobotRunningTime(QByteArray)", nullptr},
    {0x5033, Plain, "recriveModbusIoState(QByteArray)", nullptr},
    {0x5053, Plain, "recvControlNumber(QByteArray)", nullptr},
    {0x505C, Plain, "recvSysClock(QByteArray)", nullptr},
    {0x5066, Plain, "recvBackup(QByteArray)", nullptr},
    {0x5068, Plain, "recvBackupRestore(QByteArray)", nullptr},
    {0x5073, Plain, "recvServoPara(QByteArray)", nullptr},
    {0x5083, Plain, "receivedProSelfStart(QByteArray)", nullptr},
    {0x5093, Plain, "receivehistorycmd(QByteArray)", nullptr},
    {0x50A3, Plain, "receivedRunModeAutoMan(QByteArray)", nullptr},
    {0x50B3, Plain, "receivedSocketState(QByteArray)", nullptr},
    {0x50C3, Plain, "singal_recvGAutoRun(QByteArray)", nullptr},
    {0x50C6, Plain, "singal_recvGAutoRunState(QByteArray)", nullptr},
    {0x5502, Plain, "receiveUploadAnswer(QByteArray)", nullptr},
    {0x5508, Plain, "receiveFileNamesNeedByDownload(QByteArray)", nullptr},
    {0x5533, Plain, "recvJobSumlist(QByteArray)", nullptr},
    {0x5534, Plain, "recvJobFileList(QByteArray)", nullptr},
    {0x5535, NoArg, "recvJobFileInfoFinish()", nullptr},
    {0x5543, Plain, "recvControlLoglist(QByteArray)", nullptr},
    {0x5546, Plain, "recvControlENIlist(QByteArray)", nullptr},
    {0x5603, Plain, "receiveAllGlobalPosition(QByteArray)", nullptr},
    {0x5606, Plain, "receiveGlobalPosition(QByteArray)", nullptr},
    {0x5609, Plain, "receiveGlobalVariant(QByteArray)", nullptr},
    {0x560C, Plain, "receiveOneGlobalVariant(QByteArray)", nullptr},
    {0x5613, Plain, "receiveLocalVariantPosP(QByteArray)", nullptr},
    {0x5616, Plain, "receiveLocalVariantPosE(QByteArray)", nullptr},
    {0x5619, Plain, "receiveLocalVariantValue(QByteArray)", nullptr},
    {0x561C, Plain, "receiveGlobalExternPosition(QByteArray)", nullptr},
    {0x5703, Plain, "receivedModbusProgram(QByteArray)", nullptr},
    {0x5713, Plain, "reveivedModbusParameter(QByteArray)", nullptr},
    {0x5717, Plain, "reveivedModbusCheckHeart(QByteArray)", nullptr},
    {0x5719, Plain, "recrivedModbusState(QByteArray)", nullptr},
    {0x5723, Plain, "receivedUploadEnable(QByteArray)", nullptr},
    {0x5726, Plain, "receivedUploadPara(QByteArray)", nullptr},
    {0x5729, Plain, "receivedDAformat(QByteArray)", nullptr},
    {0x5733, Plain, "receivedScrewPara(QByteArray)", nullptr},
    {0x5736, Plain, "receivedScrewIO(QByteArray)", nullptr},
    {0x5739, Plain, "receivedScrewState(QByteArray)", nullptr},
    {0x5746, Plain, "reveivedModbusMaterParameter(QByteArray)", nullptr},
    {0x7003, Plain, "recvOutterAxisPos(QByteArray)", nullptr},
    {0x7004, Plain, "recvOutterAxisState(QByteArray)", nullptr},
    {0x7006, Plain, "receivedSyncCalibration(QByteArray)", nullptr},
    {0x700B, Plain, "receivedSyncPositionerNum(QByteArray)", nullptr},
    {0x700F, Plain, "receivedSyncGroundRail(QByteArray)", nullptr},
    {0x7013, Plain, "recvCurEXPosition(QByteArray)", nullptr},
    {0x7017, Plain, "recvCOOPERATIVE(QByteArray)", nullptr},
    {0x7023, Plain, "recvSyncJointPara(QByteArray)", nullptr},
    {0x7026, Plain, "signal_receivedSyncJogSpeed(QByteArray)", nullptr},
    {0x7029, Plain, "signal_ReceiveSyncEncodeOverflow(QByteArray)", nullptr},
    {0x7033, Plain, "recvSyncZeroPoint(QByteArray)", nullptr},
    {0x7037, Plain, "receiveOuterSingleCycle(QByteArray)", nullptr},
    {0x7043, Plain, "recvOutterCalResult(QByteArray)", nullptr},
    {0x7103, Plain, "receivedToolCheckFor20(QByteArray)", nullptr},
    {0x7104, Plain, "receivedCountSuccessFor20(QByteArray)", nullptr},
    {0x7106, Plain, "receiveResetResultToZeroPoint(QByteArray)", nullptr},
    {0x7108, Plain, "receive20PointState(QByteArray)", nullptr},
    {0x710B, Plain, "receive20MarkedPoint(QByteArray)", nullptr},
    {0x710E, Plain, "receivedAllowCalibration(QByteArray)", nullptr},
    {0x7204, Plain, "receivedCountSuccessFor4(QByteArray)", nullptr},
    {0x7206, Plain, "receivedresultForDH(QByteArray)", nullptr},
    {0x7208, Plain, "received4Point(QByteArray)", nullptr},
    {0x7303, Plain, "receivedThreeMouse(QByteArray)", nullptr},
    {0x7306, Plain, "received3DMousePoint(QByteArray)", nullptr},
    {0x7309, Plain, "received3DMouseMark(QByteArray)", nullptr},
    {0x730D, Plain, "received_threeD_mouse_port(QByteArray)", nullptr},
    {0x7403, Plain, "receivedDynaPara(QByteArray)", nullptr},
    {0x7405, Plain, "receivedDynaIdentify(QByteArray)", nullptr},
    {0x7408, Plain, "receivedCollision(QByteArray)", nullptr},
    {0x740B, Plain, "receivedCollisionPara(QByteArray)", nullptr},
    {0x740E, Plain, "receivedTorqFeedback(QByteArray)", nullptr},
    {0x7502, Plain, "receivedDragTrackName(QByteArray)", nullptr},
    {0x7506, Plain, "receivedDragPara(QByteArray)", nullptr},
    {0x7509, Plain, "receivedDragTrajParaOnOff(QByteArray)", nullptr},
    {0x750B, Plain, "receivedDragTrajState(QByteArray)", nullptr},
    {0x7511, Plain, "receivedDragMode(QByteArray)", nullptr},
    {0x7603, Plain, "receivedTrackData(QByteArray)", nullptr},
    {0x7605, Plain, "receivedSafeCheck(QByteArray)", nullptr},
    {0x7607, Plain, "receivedIdentificationData(QByteArray)", nullptr},
    {0x7608, Plain, "receivedFinish(QByteArray)", nullptr},
    {0x7609, Plain, "receivedTrackRange(QByteArray)", nullptr},
    {0x760A, Plain, "receivedErrorStop(QByteArray)", nullptr},
    {0x7703, Plain, "receiveBrakeAvoidCrushed(QByteArray)", nullptr},
    {0x7706, Plain, "receiveBrakeAvoidCrushedDelay(QByteArray)", nullptr},
    {0x7709, Plain, "receiveBrakeAvoidCrushedParam(QByteArray)", nullptr},
    {0x770C, Plain, "receiveBrakeAvoidCrushedRecordtorq(QByteArray)", nullptr},
    {0x7803, Plain, "receiveRemoteCtl(QByteArray)", nullptr},
    {0x8002, Plain, "receivedMaterialState(QByteArray)", nullptr},
    {0x8005, Plain, "receivedControlMode(QByteArray)", nullptr},
    {0x8007, Plain, "receivedPunchAmount(QByteArray)", nullptr},
    {0x800B, Plain, "receivedPunchEnable(QByteArray)", nullptr},
    {0x8010, Plain, "receivedFixtrueAct(QByteArray)", nullptr},
    {0x8014, Plain, "receivedPunchState(QByteArray)", nullptr},
    {0x8015, Plain, "receivedPunchPopup(QByteArray)", nullptr},
    {0x801A, Plain, "receivedProcessNum(QByteArray)", nullptr},
    {0x801D, Plain, "receivedProcessParame(QByteArray)", nullptr},
    {0x8020, Plain, "receivedOnlineParame(QByteArray)", nullptr},
    {0x8022, Plain, "receivedCommunicationStatus(QByteArray)", nullptr},
    {0x8025, Plain, "receivedFrontStation(QByteArray)", nullptr},
    {0x8029, Plain, "receivedStation(QByteArray)", nullptr},
    {0x802C, Plain, "receivedFeederStation(QByteArray)", nullptr},
    {0x8030, Plain, "receivePunchIOPortData(QByteArray)", nullptr},
    {0x8033, Plain, "receivePunchStatusData(QByteArray)", nullptr},
    {0x8035, Plain, "receiveInterferecalibrationData(QByteArray)", nullptr},
    {0x8038, Plain, "receivePunchInterferenceData(QByteArray)", nullptr},
    {0x803B, Plain, "receivePunchFixtureData(QByteArray)", nullptr},
    {0x803F, Plain, "receivedPunchDelayTime(QByteArray)", nullptr},
    {0x8042, Plain, "receivedPunchTrack(QByteArray)", nullptr},
    {0x8045, Plain, "receivedPunchPoint(QByteArray)", nullptr},
    {0x804D, Plain, "receivedCurTopPoint(QByteArray)", nullptr},
    {0x8050, Plain, "receive_punch_variable_cylinder_data(QByteArray)", nullptr},
    {0x8052, Plain, "receivedRunStatus(QByteArray)", nullptr},
    {0x8103, Plain, "receiveBusType(QByteArray)", nullptr},
    {0x8106, Plain, "receiveCanOpenPara(QByteArray)", nullptr},
    {0x8132, Plain, "receivePayloadPara(QByteArray)", nullptr},
    {0x8142, Plain, "receiveAutoModifyAccPara(QByteArray)", nullptr},
    {0x8149, Plain, "receiveReceiveAutoModifyAccThresholdpara(QByteArray)", nullptr},
    {0x9103, Two, "receivedProRunStatus(QByteArray)", "receivedJobStatus(QByteArray)"},
    {0x9106, Plain, "signal_receivedCurRunLine(QByteArray)", nullptr},
};
// clang-format on

// Declared notifications that no word emits; hosts and the facade still
// connect to them by text.
const char* const kUnemitted[] = {
    "receivedRunningMode(quint8)",     "receivedLaserManufacturer(QByteArray)",
    "receivedDragSwitch(QByteArray)",  "receiveRobotCycleTimes(QByteArray)",
    "receivedOutInchSpeed(QByteArray)", "recvSyncPositonerSwitch(QByteArray)",
    "receivePayloadNumPara(QByteArray)",
};

// One captured emission: the meta-object signature of the spy that saw it, and the argument list
// that the spy recorded.
struct Emission
{
    // Canonical signature as produced by methodSignature(), comparable with the result of sig().
    std::string signal;
    QList<QVariant> args;
};

// Fixture shared by every test: one module instance plus a spy on every signal its class declares,
// so each test can see every notification a dispatch produces, not only the one it expects.
class Dispatcher : public ::testing::Test
{
protected:
    // The spies are set up in the constructor, before any test body runs, so no emission made by a
    // test can be missed.
    Dispatcher() : link(QStringLiteral("127.0.0.30"), 6001, 300000)
    {
        const QMetaObject* mo = link.metaObject();
        // Starting at methodOffset() skips the methods inherited from base classes, such as
        // QObject's destroyed and objectNameChanged, so only signals declared by the module's own
        // class are watched.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Signal)
                continue;
            // Keyed by methodSignature() so that the names match sig(); the spy is built from the
            // QMetaMethod itself rather than from text.
            spies.emplace_back(m.methodSignature().toStdString(), std::make_unique<QSignalSpy>(&link, m));
        }
    }

    // Calls onReceivedData by name with a direct connection, so every resulting notification has
    // been emitted, and every direct receiver has run, by the time this returns. The assertion
    // records a fatal failure if no invokable method with that name and these argument types
    // exists.
    void dispatch(quint16 word, const QByteArray& payload)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(&link, "onReceivedData", Qt::DirectConnection,
                                              Q_ARG(quint16, word), Q_ARG(QByteArray, payload)));
    }

    // The signature under which the meta-object knows the signal that the
    // given text connects to (typedefs such as quint16 are resolved).
    std::string sig(const char* text) const
    {
        // Looks the text up in the module's own meta-object, after Qt normalization.
        const QMetaObject* mo = link.metaObject();
        // normalizedSignature turns spellings such as "const QByteArray &" into "QByteArray"
        // before the lookup.
        const int i = mo->indexOfSignal(QMetaObject::normalizedSignature(text).constData());
        // A signal that cannot be found yields the sentinel "<no signal text>". It never equals a
        // real signature, so a failed comparison names the missing text instead of matching an
        // empty string.
        return i < 0 ? std::string("<no signal ") + text + ">" : mo->method(i).methodSignature().toStdString();
    }

    // Every notification emitted since the last call, in signal order.
    std::vector<Emission> take()
    {
        // Gathers emissions spy by spy, which groups them by signal declaration order rather than
        // by emission time. Tests that care about order use direct-connection lambdas instead.
        std::vector<Emission> out;
        for (auto& s : spies) {
            for (const QList<QVariant>& args : *s.second)
                out.push_back({s.first, args});
            // Clearing each spy means the next take() reports only emissions made after this call.
            s.second->clear();
        }
        return out;
    }

    // The module under test. In these tests, data reaches it only through dispatch().
    TcpConnectModule link;
    // QSignalSpy is a QObject and cannot be copied or moved, so it is held by unique_ptr to let
    // the vector grow.
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies;
};

// Formats a word as four hex digits for trace messages. toUpper() applies to the whole string, so
// 0x2a03 prints as "0X2A03".
std::string hex(quint16 w)
{
    // The field width of 4 with '0' fill pads short words, so 0x1 prints as "0X0001".
    return QStringLiteral("0x%1").arg(w, 4, 16, QLatin1Char('0')).toUpper().toStdString();
}

// Checks the shape of the public interface: 302 rows, each word used once, every tabled or listed
// signature connectable by its text, and no declared signal outside the table except the listed
// extras.
TEST_F(Dispatcher, TableHasOneRowPerWordAndEverySignatureIsConnectableByText)
{
    // The library's own row count must agree with the local table, so a row added on one side only
    // shows up here.
    EXPECT_EQ(ovk::dispatchRowCount(), 302);
    // Asserted before the loop, which indexes kRows up to 302 and would otherwise read past the
    // array.
    ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), 302u);
    std::set<std::string> expected;
    for (size_t i = 0; i < 302; ++i) {
        if (i > 0) {
            // Strictly increasing words rule out duplicates; for example, two rows both at 0x4919
            // would fail this check.
            EXPECT_LT(kRows[i - 1].word, kRows[i].word);
        }
        // A missing signal contributes its sentinel text here, which matches no spy. Its absence
        // is reported by the isValid checks below, not by this set.
        expected.insert(sig(kRows[i].signal));
        if (kRows[i].second)
            expected.insert(sig(kRows[i].second));
    }
    for (const char* s : kUnemitted)
        expected.insert(sig(s));
    // receivedData is the notification for words without a row, and connectSucceed has no word at
    // all, so both are added by hand.
    expected.insert(sig("receivedData(quint16,QByteArray)"));
    expected.insert(sig("connectSucceed(int)"));

    // The raw texts exactly as a host would write them, checked separately from the canonical
    // forms collected in expected.
    std::vector<const char*> texts{"receivedData(quint16,QByteArray)", "connectSucceed(int)"};
    for (const Row& row : kRows) {
        texts.push_back(row.signal);
        if (row.second)
            texts.push_back(row.second);
    }
    texts.insert(texts.end(), std::begin(kUnemitted), std::end(kUnemitted));
    for (const char* text : texts) {
        // The leading "2" is the prefix that Qt's SIGNAL() macro adds, so this connects the same
        // way a host using SIGNAL(text) does. isValid() is false when the text names no signal.
        QSignalSpy spy(&link, (std::string("2") + text).c_str());
        EXPECT_TRUE(spy.isValid()) << text;
    }
    // The declared const& forms connect under their written text as well.
    for (const char* written : {"receivedError(const QByteArray&)", "receivedTestMode(const signed char&)",
                                "receivedJobStatus(const QByteArray &)", "reveivedModbusParameter(const QByteArray&)"}) {
        // These texts normalize to the same canonical forms as the table rows; for example,
        // "receivedTestMode(const signed char&)" resolves to the tabled "receivedTestMode(signed
        // char)".
        QSignalSpy spy(&link, (std::string("2") + written).c_str());
        EXPECT_TRUE(spy.isValid()) << written;
    }
    // Nothing the table does not know about (other than connectSucceed).
    for (const auto& s : spies)
        EXPECT_TRUE(expected.count(s.first)) << "unexpected signal " << s.first;
}

// Each row against three payloads: a position report (valid JSON), an empty
// payload, and the single byte FF (not JSON).
TEST_F(Dispatcher, EveryRowEmitsItsNotificationPerPayloadKind)
{
    // A payload that every parsing row accepts: valid JSON with all four position keys, where
    // coord is 1, robot is 2, configuration is 0 and posDeg holds seven numbers. The trailing
    // newline must not stop it from parsing.
    const QByteArray json("{\"configuration\":0,\"coord\":1,\"posDeg\":[1,2,3,4,5,6,7],\"robot\":2}\n");
    const QByteArray empty;
    // Exactly one byte and not JSON, so only Plain, NonEmpty, Two, NoArg and Byte rows may emit
    // for it.
    const QByteArray ff(1, '\xff');

    for (const Row& row : kRows) {
        SCOPED_TRACE(hex(row.word) + " " + row.signal);
        for (const QByteArray* payload : {&json, &empty, &ff}) {
            // Which payload failed appears in the gtest trace next to the row.
            SCOPED_TRACE(payload == &json ? "json" : payload == &empty ? "empty" : "ff");
            dispatch(row.word, *payload);
            const std::vector<Emission> got = take();

            // For example, a Byte row given the JSON payload (many bytes) expects nothing, while a
            // NonEmpty row given FF expects one emission.
            bool expectEmit = true;
            switch (row.kind) {
            case Json:
            case Position:
                // Json and Position rows must stay silent for the empty payload and for FF, which
                // are not JSON.
                expectEmit = payload == &json;
                break;
            case NonEmpty:
                expectEmit = !payload->isEmpty();
                break;
            case Byte:
                // Of the three payloads, only FF is exactly one byte long.
                expectEmit = payload == &ff;
                break;
            default:
                break;
            }
            if (!expectEmit) {
                // Names the first unexpected emission so that a row landing on the wrong signal is
                // easy to spot.
                EXPECT_TRUE(got.empty()) << "emitted " << (got.empty() ? "" : got[0].signal);
                continue;
            }
            // take() loses the order between different signals, so a Two row is compared as a set
            // of both names; the order itself is covered by TwoNotificationRowsEmitInOrder.
            if (row.kind == Two) {
                ASSERT_EQ(got.size(), 2u);
                std::set<std::string> names{got[0].signal, got[1].signal};
                EXPECT_EQ(names, (std::set<std::string>{sig(row.signal), sig(row.second)}));
                for (const Emission& e : got)
                    EXPECT_EQ(e.args.value(0).toByteArray(), *payload);
                continue;
            }
            // Exactly one emission in total, so a row that also fires receivedData or any other
            // signal fails here.
            ASSERT_EQ(got.size(), 1u) << "first: " << (got.empty() ? "(none)" : got[0].signal);
            EXPECT_EQ(got[0].signal, sig(row.signal));
            switch (row.kind) {
            case Byte:
                // FF read as a signed char is -1.
                EXPECT_EQ(got[0].args.value(0).value<signed char>(), -1);
                break;
            case NoArg:
                EXPECT_TRUE(got[0].args.isEmpty());
                break;
            case Position:
                // Argument order is vector, coord, robot, configuration. The JSON payload's coord
                // 1, robot 2 and configuration 0 land in positions 1, 2 and 3.
                EXPECT_EQ(got[0].args.value(0).value<QVector<double>>(), (QVector<double>{1, 2, 3, 4, 5, 6, 7}));
                EXPECT_EQ(got[0].args.value(1).toInt(), 1);
                EXPECT_EQ(got[0].args.value(2).toInt(), 2);
                EXPECT_EQ(got[0].args.value(3).toInt(), 0);
                break;
            default:
                // Byte for byte as received, never re-written.
                EXPECT_EQ(got[0].args.value(0).toByteArray(), *payload);
                EXPECT_EQ(got[0].args.value(0).toByteArray().isEmpty(), payload->isEmpty());
                break;
            }
        }
    }
}

// Every word without a row must produce exactly one emission in total, on receivedData, carrying
// the word and the payload unchanged. All 65536 word values are covered.
TEST_F(Dispatcher, EveryWordWithoutARowGoesOutAsReceivedData)
{
    std::set<quint16> rowWords;
    for (const Row& row : kRows)
        rowWords.insert(row.word);
    // The explicit length keeps the embedded zero, so a payload cut off at the zero would show up
    // as a mismatch.
    const QByteArray payload("\x01\x00\x02", 3);
    // Finds the receivedData spy through its canonical signature instead of assuming where it sits
    // in the spy list.
    QSignalSpy* received = nullptr;
    for (auto& s : spies) {
        if (s.first == sig("receivedData(quint16,QByteArray)"))
            received = s.second.get();
    }
    ASSERT_NE(received, nullptr);
    // Counts emissions on all spies. Only the receivedData spy is cleared each round, which is
    // enough, because any other emission fails an assertion and ends the test at once.
    auto emissions = [&] {
        int n = 0;
        for (const auto& s : spies)
            n += s.second->count();
        return n;
    };
    int checked = 0;
    // An int counter, because a quint16 counter would wrap from 0xFFFF to 0 and the loop would
    // never end.
    for (int w = 0; w <= 0xFFFF; ++w) {
        if (rowWords.count(static_cast<quint16>(w)))
            continue;
        dispatch(static_cast<quint16>(w), payload);
        ASSERT_EQ(emissions(), 1) << hex(static_cast<quint16>(w));
        ASSERT_EQ(received->count(), 1) << hex(static_cast<quint16>(w));
        // The word arrives as the first argument and must equal the loop value, so a word altered
        // on the way out fails here.
        ASSERT_EQ(received->at(0).value(0).value<quint16>(), w);
        ASSERT_EQ(received->at(0).value(1).toByteArray(), payload);
        received->clear();
        ++checked;
    }
    // All 65536 words minus the 302 row words leaves 65234 checked.
    EXPECT_EQ(checked, 65536 - 302);
}

// The payload must reach receivers as the same implicitly shared QByteArray buffer, with no copy
// on the way.
TEST_F(Dispatcher, PayloadIsHandedOnSharedNotCopied)
{
    // Built from a C string, so it owns its own buffer and its constData() pointer identifies that
    // buffer.
    const QByteArray payload("{\"robot\":1}\n");
    const char* seen = nullptr;
    // The direct connection makes the lambda run inside dispatch(), while payload is still alive,
    // so comparing the pointers is meaningful.
    QObject::connect(&link, &TcpConnectModule::receivedJointPara, &link,
                     [&](QByteArray data) { seen = data.constData(); }, Qt::DirectConnection);
    // 0x3B03 is a Plain row, whose notification is receivedJointPara.
    dispatch(0x3B03, payload);
    // Equal pointers mean the receiver saw the very buffer that was dispatched.
    EXPECT_EQ(seen, payload.constData());
}

// The Json rows accept only parseable JSON and then pass the original bytes on, not a
// re-serialized form.
TEST_F(Dispatcher, JsonRowsPassOnlyJsonUnchanged)
{
    struct Case
    {
        QByteArray payload;
        bool passes;
    };
    // "NONE" and the empty payload are not JSON. The extra blanks must survive because the bytes
    // are not rewritten. A zero byte after the document is accepted, and the trailing bytes are
    // still handed on, because emission compares against the whole payload. A leading zero byte is
    // rejected.
    const Case cases[] = {
        {QByteArray("NONE"), false},
        {QByteArray(), false},
        {QByteArray("{\"status\": 1, \"robot\" : 1}\n"), true}, // blanks kept, not re-written
        {bytes("{\"status\":1}\n\0trailing"s), true},
        {bytes("\0{\"status\":1}"s), false},
        {QByteArray(3000, '[') , false}, // deeper than the JSON reader allows
    };
    // The three Json rows of the table.
    for (quint16 word : {quint16(0x2003), quint16(0x2603), quint16(0x3C0C)}) {
        for (const Case& c : cases) {
            // left(40) keeps the trace readable for the 3000-byte case.
            SCOPED_TRACE(hex(word) + " " + c.payload.left(40).toStdString());
            dispatch(word, c.payload);
            const std::vector<Emission> got = take();
            // Silence for rejected payloads and exactly one emission for accepted ones.
            ASSERT_EQ(got.size(), c.passes ? 1u : 0u);
            if (c.passes) {
                EXPECT_EQ(got[0].args.value(0).toByteArray(), c.payload);
            }
        }
    }
    // The tool report has no such check.
    dispatch(0x380C, QByteArray("NONE"));
    // The tool report row is Plain, so even "NONE" goes out unchanged.
    const std::vector<Emission> got = take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].signal, "receivedToolInfo(QByteArray)");
    EXPECT_EQ(got[0].args.value(0).toByteArray(), QByteArray("NONE"));
}

// The test-mode word needs a payload of exactly one byte, which is read as a signed char.
TEST_F(Dispatcher, TestModeTakesExactlyOneSignedByte)
{
    const struct
    {
        QByteArray payload;
        // -1000 lies outside the signed char range of -128 to 127, so it cannot clash with a real
        // result.
        int expected; // -1000: nothing
    } cases[] = {
        {QByteArray(1, '\x01'), 1},
        {QByteArray(1, '\xff'), -1},
        {QByteArray(1, '\x80'), -128},
        {QByteArray(1, '\0'), 0},
        {QByteArray(), -1000},
        {QByteArray(2, '\x01'), -1000},
    };
    for (const auto& c : cases) {
        // 0x80 must come out as -128, which shows the byte is read as signed, not unsigned.
        dispatch(0x2703, c.payload);
        const std::vector<Emission> got = take();
        // Both the empty payload and the two-byte payload must produce no notification at all.
        if (c.expected == -1000) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].args.value(0).value<signed char>(), c.expected);
        }
    }
}

// The NoArg row emits once for every payload, whether empty, garbage or JSON, and never inspects
// it.
TEST_F(Dispatcher, JobFileInfoFinishIgnoresItsPayload)
{
    for (const QByteArray& p : {QByteArray(), QByteArray("garbage"), QByteArray("{}\n")}) {
        // Each payload must produce exactly one recvJobFileInfoFinish emission.
        dispatch(0x5535, p);
        const std::vector<Emission> got = take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].signal, "recvJobFileInfoFinish()");
    }
}

// The first notification's direct receivers have run before the second
// notification is emitted.
TEST_F(Dispatcher, TwoNotificationRowsEmitInOrder)
{
    // Direct-connection lambdas record the real emission order, which take() cannot recover.
    std::vector<std::string> order;
    QObject::connect(&link, &TcpConnectModule::receivedProRunStatus, &link,
                     [&](QByteArray) { order.push_back("proRun"); }, Qt::DirectConnection);
    // receivedJobStatus is declared with a const reference, so the lambda takes one too.
    QObject::connect(&link, &TcpConnectModule::receivedJobStatus, &link,
                     [&](const QByteArray&) { order.push_back("job"); }, Qt::DirectConnection);
    QObject::connect(&link, &TcpConnectModule::receiveVisionIp, &link,
                     [&](QByteArray) { order.push_back("visionIp"); }, Qt::DirectConnection);
    QObject::connect(&link, &TcpConnectModule::receiveVisionPosParameter, &link,
                     [&](QByteArray) { order.push_back("visionPos"); }, Qt::DirectConnection);

    // A small valid JSON payload, so that no row's parser can reject it.
    const QByteArray p("{}\n");
    // Tracing the dispatches: 0x4919 gives proRun then job, 0x9103 gives proRun then job, and
    // 0x3D03 is a Plain row giving only proRun. After that, 0x4115 gives visionIp then visionPos,
    // and 0x4106 gives visionPos. Together these make the eight expected entries.
    dispatch(0x4919, p);
    dispatch(0x9103, p);
    dispatch(0x3D03, p);
    dispatch(0x4115, p);
    dispatch(0x4106, p);
    EXPECT_EQ(order, (std::vector<std::string>{"proRun", "job", "proRun", "job", "proRun", "visionIp",
                                               "visionPos", "visionPos"}));
}

// Queued receivers (the facade's thread) need every argument type to be
// queueable, including the vector of the position report and the signed char.
TEST_F(Dispatcher, NotificationsReachQueuedReceivers)
{
    // The receiver lives on this thread, so queued calls are delivered only when qWaitFor spins
    // the event loop.
    QObject receiver;
    QVector<double> position;
    int coord = -1;
    int testMode = 0;
    // A queued connection has to copy every argument into an event, which requires QVector<double>
    // and signed char to be usable as queued types.
    QObject::connect(&link, &TcpConnectModule::receivedPosition, &receiver,
                     [&](QVector<double> p, int c, int, int) { position = p; coord = c; }, Qt::QueuedConnection);
    QObject::connect(&link, &TcpConnectModule::receivedTestMode, &receiver,
                     [&](const signed char& m) { testMode = m; }, Qt::QueuedConnection);

    // A posDeg holding one number must arrive padded with zeros to seven: 9, then six zeros.
    dispatch(0x2A03, "{\"posDeg\":[9],\"coord\":3,\"robot\":1,\"configuration\":0}");
    // FE read as a signed char is -2.
    dispatch(0x2703, QByteArray(1, '\xfe'));
    // Waits up to 10000 ms for both queued calls to land.
    EXPECT_TRUE(QTest::qWaitFor([&] { return coord == 3 && testMode == -2; }, 10000));
    EXPECT_EQ(position, (QVector<double>{9, 0, 0, 0, 0, 0, 0}));
}

// One position-report case. The expected position and the three ints matter only when emits is
// true.
struct PositionCase
{
    const char* name;
    QByteArray payload;
    bool emits;
    QVector<double> position;
    int coord, robot, configuration;
};

// Expected vector whenever posDeg yields no numbers, because the report is always padded to seven
// doubles.
const QVector<double> kZeros{0, 0, 0, 0, 0, 0, 0};

TEST_F(Dispatcher, PositionReportIsParsedIntoSevenDoublesAndThreeInts)
{
    // Traced rules: all four keys must be present and the root must be an object. posDeg is padded
    // or cut to seven entries. null or false count as 0, and true counts as 1. Reals are truncated
    // toward zero, so coord 1.9 gives 1 and robot -2.7 gives -2. A text or array element is
    // rejected unless it comes after the seventh entry. An object or number posDeg is rejected,
    // while a null posDeg gives all zeros.
    const PositionCase cases[] = {
        {"five numbers", R"({"posDeg":[1,2,3,4,5],"coord":1,"robot":2,"configuration":0})", true,
         {1, 2, 3, 4, 5, 0, 0}, 1, 2, 0},
        {"nine numbers", R"({"posDeg":[1,2,3,4,5,6,7,8,9],"coord":0,"robot":1,"configuration":3})", true,
         {1, 2, 3, 4, 5, 6, 7}, 0, 1, 3},
        {"no configuration", R"({"posDeg":[1,2,3,4,5,6,7],"coord":1,"robot":2})", false, {}, 0, 0, 0},
        {"no coord", R"({"posDeg":[1],"robot":2,"configuration":0})", false, {}, 0, 0, 0},
        {"no robot", R"({"posDeg":[1],"coord":2,"configuration":0})", false, {}, 0, 0, 0},
        {"no posDeg", R"({"coord":1,"robot":2,"configuration":0})", false, {}, 0, 0, 0},
        {"coord 1.9 cut", R"({"posDeg":[],"coord":1.9,"robot":-2.7,"configuration":true})", true, kZeros, 1, -2, 1},
        {"null posDeg", R"({"posDeg":null,"coord":null,"robot":false,"configuration":0})", true, kZeros, 0, 0, 0},
        {"bool and null elements", R"({"posDeg":[true,false,null,-1.5,1e3],"coord":0,"robot":0,"configuration":0})",
         true, {1, 0, 0, -1.5, 1000, 0, 0}, 0, 0, 0},
        {"reals kept exactly", R"({"posDeg":[0.1,-179.999999999999,123456.789012345678],"coord":0,"robot":0,"configuration":0})",
         true, {0.1, -179.999999999999, 123456.789012345678, 0, 0, 0, 0}, 0, 0, 0},
        {"zero byte then garbage", bytes(R"({"posDeg":[7],"coord":1,"robot":1,"configuration":1})"
                                         "\n\0\xff\xfe garbage{"s),
         true, {7, 0, 0, 0, 0, 0, 0}, 1, 1, 1},
        {"zero byte inside", bytes(R"({"posDeg":[7],"coord":1,)" "\0" R"("robot":1,"configuration":1})"s),
         false, {}, 0, 0, 0},
        {"comments allowed", "// report\n{\"posDeg\":[2] /* deg */,\"coord\":1,\"robot\":1,\"configuration\":1}",
         true, {2, 0, 0, 0, 0, 0, 0}, 1, 1, 1},
        {"int limits", R"({"posDeg":[],"coord":2147483647,"robot":-2147483648,"configuration":2147483647.9})",
         true, kZeros, 2147483647, -2147483647 - 1, 2147483647},
        {"coord above int", R"({"posDeg":[],"coord":2147483648,"robot":1,"configuration":0})", false, {}, 0, 0, 0},
        {"robot below int", R"({"posDeg":[],"coord":1,"robot":-2147483649,"configuration":0})", false, {}, 0, 0, 0},
        {"huge unsigned", R"({"posDeg":[],"coord":18446744073709551615,"robot":1,"configuration":0})", false, {}, 0, 0, 0},
        {"huge real", R"({"posDeg":[],"coord":1e300,"robot":1,"configuration":0})", false, {}, 0, 0, 0},
        {"huge element", R"({"posDeg":[18446744073709551615,-9223372036854775808],"coord":0,"robot":0,"configuration":0})",
         true, {18446744073709551615.0, -9223372036854775808.0, 0, 0, 0, 0, 0}, 0, 0, 0},
        {"text element", R"({"posDeg":[1,"2"],"coord":1,"robot":1,"configuration":0})", false, {}, 0, 0, 0},
        {"array element", R"({"posDeg":[1,[2]],"coord":1,"robot":1,"configuration":0})", false, {}, 0, 0, 0},
        {"text after the seventh ignored", R"({"posDeg":[1,2,3,4,5,6,7,"x"],"coord":1,"robot":1,"configuration":0})",
         true, {1, 2, 3, 4, 5, 6, 7}, 1, 1, 0},
        {"posDeg object", R"({"posDeg":{"0":1},"coord":1,"robot":1,"configuration":0})", false, {}, 0, 0, 0},
        {"posDeg number", R"({"posDeg":5,"coord":1,"robot":1,"configuration":0})", false, {}, 0, 0, 0},
        {"coord text", R"({"posDeg":[],"coord":"1","robot":1,"configuration":0})", false, {}, 0, 0, 0},
        {"configuration object", R"({"posDeg":[],"coord":1,"robot":1,"configuration":{}})", false, {}, 0, 0, 0},
        {"root array", R"([{"posDeg":[],"coord":1,"robot":1,"configuration":0}])", false, {}, 0, 0, 0},
        {"root number", "42", false, {}, 0, 0, 0},
        {"not JSON", "NONE", false, {}, 0, 0, 0},
        {"empty", "", false, {}, 0, 0, 0},
        {"truncated", R"({"posDeg":[1,2,3)", false, {}, 0, 0, 0},
        {"deep nesting", QByteArray(R"({"posDeg":)") + QByteArray(5000, '['), false, {}, 0, 0, 0},
    };
    // Range rules for the three ints: the value must fit in int, and the fraction is dropped
    // first, so 2147483647.9 gives 2147483647 while 2147483648 and -2147483649 reject the whole
    // report. posDeg elements have no such limit; 18446744073709551615 becomes the nearest double.
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The zero-byte cases show that bytes after a zero following the document are ignored,
        // while a zero inside the document makes it unparseable.
        dispatch(0x2A03, c.payload);
        const std::vector<Emission> got = take();
        // A rejected report must emit nothing at all, not even receivedData.
        if (!c.emits) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        // The vector and the three ints are read from the recorded argument list in declaration
        // order.
        EXPECT_EQ(got[0].args.value(0).value<QVector<double>>(), c.position);
        EXPECT_EQ(got[0].args.value(1).toInt(), c.coord);
        EXPECT_EQ(got[0].args.value(2).toInt(), c.robot);
        EXPECT_EQ(got[0].args.value(3).toInt(), c.configuration);
    }
}

// Whatever the controller sends, every row returns (the sanitizers watch)
// and notifies only through its own signals: the rows that hand the payload
// on do so once, byte for byte; the others at most once, or not at all when
// they cannot read it.
TEST_F(Dispatcher, HostilePayloadsOnEveryRowReturnQuietly)
{
    // Malformed inputs: zero bytes, nesting of 65535 levels, infinities and NaN, invalid UTF-8
    // inside a string, wrongly typed fields, and several documents placed one after another.
    const QByteArray hostile[] = {
        bytes("\0\0\0"s),
        QByteArray(65535, '['),
        QByteArray(65535, '{'),
        QByteArray("{\"posDeg\":[1e999,-1e999],\"coord\":1e999,\"robot\":-0,\"configuration\":NaN}"),
        QByteArray("{\"a\":\"\xff\xfe\xc0\x80\"}"),
        QByteArray("{\"posDeg\":\"text\",\"coord\":[],\"robot\":{},\"configuration\":\"\"}"),
        QByteArray("{} {} {}"),
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(hex(row.word) + " " + row.signal);
        // The row's own canonical signatures; any other signal, receivedData included, counts as
        // an unexpected emission.
        std::set<std::string> own{sig(row.signal)};
        if (row.second)
            own.insert(sig(row.second));
        for (const QByteArray& p : hostile) {
            SCOPED_TRACE(p.left(24).toStdString());
            dispatch(row.word, p);
            const std::vector<Emission> got = take();
            for (const Emission& e : got) {
                EXPECT_EQ(own.count(e.signal), 1u) << "emitted " << e.signal;
                // Only rows whose first argument is the payload are checked byte for byte;
                // Position, Byte and NoArg rows carry other argument types.
                if (row.kind != Position && row.kind != Byte && row.kind != NoArg) {
                    EXPECT_EQ(e.args.value(0).toByteArray(), p) << e.signal;
                }
            }
            // Every malformed input is non-empty, so NonEmpty rows must hand each one on just like
            // Plain and Two rows. That means one emission, or two for a Two row.
            const bool handsOn = row.kind == Plain || row.kind == Two || row.kind == NonEmpty;
            if (handsOn) {
                EXPECT_EQ(got.size(), own.size());
            } else {
                // Parsing rows may accept or reject a payload, but must never emit more than once
                // for it.
                EXPECT_LE(got.size(), 1u);
            }
        }
    }
}

} // namespace
