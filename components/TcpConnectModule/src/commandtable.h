/*
 * Lists, as one X-macro, the command words the controller sends, the link-object notification each
 * becomes, and the parsed form of the position report. OVK_COMMAND_TABLE is expanded three ways:
 * commanddispatch.cpp counts ROW and ROW2 entries and asserts 302, it builds one switch case per
 * word in onReceivedData, and OVK_DISPATCH_SIGNALS declares the signals. Adding or removing a ROW
 * or ROW2 therefore changes that count, and the static_assert must follow. A word listed twice
 * gives a duplicate case label and fails to compile. SIG entries add only a declaration, no case
 * and no count.
 */
#pragma once
// The table of command words that the controller sends and the notification
// each one becomes on the link object (TcpConnectModule).
//
// The table is data: OVK_COMMAND_TABLE lists every row once, and both the
// signal declarations (OVK_DISPATCH_SIGNALS, placed in the link object's
// "signals:" section; moc expands it) and the dispatch switch in
// commanddispatch.cpp are generated from it. Host programs connect to these
// signals by their signature text, so the names stay exactly as the
// controller's host software has always spelled them.
//
// Entries:
//   ROW(word, kind, notification, (parameters))  one word, one notification;
//                                                declares the notification
//   ROW2(word, first, second)    one word, two notifications declared
//                                elsewhere in the table, emitted in that order
//                                with the same payload (the first one's direct
//                                receivers have run before the second is emitted)
//   SIG(notification, (parameters))  a notification without a row of its own
//
// Payload kinds of ROW:
//   Plain     emitted at once with the payload as received (empty included)
//   Json      handed to the link object's parse-checking emitter
//             <notification>Judge, which emits only a payload that is JSON
//   NonEmpty  dropped when the payload is empty
//   Byte      emitted only for a one-byte payload, as a signed char
//   NoArg     emitted without argument whatever the payload holds
//   Position  parsed here into seven doubles and three integers
//             (ovk::parsePositionReport); dropped when that fails
// A word without a row goes out as receivedData(command, data).
#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// clang-format off
#define OVK_COMMAND_TABLE(ROW, ROW2, SIG) \
    ROW(0x2003, Json, receivedServoStatus, (QByteArray servoStatus)) \
    ROW(0x2103, Plain, receivedOperationMode, (const QByteArray& data)) \
    ROW(0x2106, Plain, receivedTeachModeType, (const QByteArray& data)) \
    ROW(0x2203, Plain, receivedCoordinationMode, (const QByteArray& data)) \
    ROW(0x2303, Plain, receivedDeadmanStatus, (const QByteArray& data)) \
    ROW(0x2306, Plain, receivedDeadManMode, (const QByteArray& data)) \
    ROW(0x2406, Plain, receivedFbCmdMode, (QByteArray data)) \
    ROW(0x2603, Json, receivedSpeedInfo, (const QByteArray& data)) \
    ROW(0x2606, Plain, receiveJointInchSpeed, (QByteArray data)) \
    ROW(0x2609, Plain, receiveRectInchSpeed, (QByteArray data)) \
    ROW(0x260C, Plain, recvSensitivity, (QByteArray data)) \
    ROW(0x2703, Byte, receivedTestMode, (const signed char& testMode)) \
    ROW(0x2803, Plain, receiveInterpolationMode, (QByteArray data)) \
    ROW(0x2A03, Position, receivedPosition, (QVector<double> position, int coord, int robot, int configuration)) \
    ROW(0x2A05, Plain, receiveMotorSpeed, (QByteArray data)) \
    ROW(0x2A07, Plain, receiveMotorTorque, (QByteArray data)) \
    ROW(0x2A09, Plain, receivedPosOver, (QByteArray data)) \
    ROW(0x2A0B, Plain, signal_receivedMotorLoad, (QByteArray data)) \
    ROW(0x2A13, Plain, receiveTransCoordPos, (QByteArray data)) \
    ROW(0x2A16, Plain, receivedTrackingError, (QByteArray data)) \
    ROW(0x2A19, Plain, receivedOverlordProtect, (QByteArray data)) \
    ROW(0x2B03, NonEmpty, receivedError, (const QByteArray& data)) \
    ROW(0x2B04, NonEmpty, receivedWarning, (const QByteArray& data)) \
    ROW(0x2B05, NonEmpty, receivedInfo, (const QByteArray& data)) \
    ROW(0x2B06, NonEmpty, receivedPopup, (const QByteArray& data)) \
    ROW(0x2C03, Plain, receivedRobotProgramTitle, (const QByteArray& data)) \
    ROW(0x2C06, Plain, receivedReceiveRemotePara, (const QByteArray& data)) \
    ROW(0x2E03, Plain, receivedRobotType, (const QByteArray& data)) \
    ROW(0x2E06, Plain, receiveRobotSum, (const QByteArray& data)) \
    ROW(0x2E09, Plain, receiveControlComCycle, (const QByteArray& data)) \
    ROW(0x2E0C, Plain, recvSelectFuncton, (const QByteArray& data)) \
    ROW(0x2E0F, Plain, receivedServoList, (const QByteArray& data)) \
    ROW(0x2E16, Plain, receivedRobotTypeSlave, (const QByteArray& data)) \
    ROW(0x2E19, Plain, receivedRobotSyncAxle, (const QByteArray& data)) \
    ROW(0x2E1C, Plain, receivedENI, (const QByteArray& data)) \
    ROW(0x2F03, Plain, recriveioparam, (QByteArray data)) \
    ROW(0x2F06, Plain, recriveMoreRobotResetPosition, (QByteArray data)) \
    ROW(0x2F08, Plain, recriveMoreRobotCurPosition, (QByteArray data)) \
    ROW(0x2F0B, Plain, recriveIoStatus, (QByteArray data)) \
    ROW(0x2F0F, Plain, receiveIOState, (QByteArray data)) \
    ROW(0x2F11, Plain, signal_doubleRobotCurPosition, (QByteArray data)) \
    ROW(0x2F13, Plain, receiveIOFuncState, (QByteArray data)) \
    ROW(0x2F16, Plain, receiveUnsafePoint, (QByteArray data)) \
    ROW(0x2F1C, Plain, receiveReservationState, (QByteArray data)) \
    ROW(0x2F23, Plain, recvIOConfig, (const QByteArray& data)) \
    ROW(0x2F26, Plain, recvIORemoteOutput, (const QByteArray& data)) \
    ROW(0x2F33, Plain, receiveSafetySet, (QByteArray data)) \
    ROW(0x2F43, Plain, receivedIODinAlarm, (QByteArray data)) \
    ROW(0x2F46, Plain, receivedIODoutAlarm, (QByteArray data)) \
    ROW(0x2F49, Plain, receivedIODinPortName, (const QByteArray& data)) \
    ROW(0x2F4C, Plain, receivedIODoutPortName, (const QByteArray& data)) \
    ROW(0x2F4F, Plain, receivedIOAIPortName, (const QByteArray& data)) \
    ROW(0x2F52, Plain, receivedIOAOPortName, (const QByteArray& data)) \
    ROW(0x3119, Plain, signal_receivedMainJob, (QByteArray data)) \
    ROW(0x3202, Plain, receiveErrorStatus, (QByteArray data)) \
    ROW(0x3205, Plain, receiveCollisionDetectDragTeach, (QByteArray data)) \
    ROW(0x3207, Plain, receiveClearCollision, (QByteArray data)) \
    ROW(0x3303, Plain, receivedZeroSuccess, (QByteArray data)) \
    ROW(0x3306, Plain, receivedEncoderState, (QByteArray data)) \
    ROW(0x330A, Plain, receivedSingleCycleValue, (QByteArray data)) \
    ROW(0x3403, Plain, recvControlVersion, (QByteArray data)) \
    ROW(0x3501, Plain, receivedStepEndStatus, (const QByteArray& data)) \
    ROW(0x3502, Plain, receivedBWBStatus, (const QByteArray& data)) \
    ROW(0x3504, Plain, receivedJobfileLine, (QByteArray data)) \
    ROW(0x3603, Plain, receivedDoutStatus, (const QByteArray& data)) \
    ROW(0x3606, Plain, receivedDinStatus, (const QByteArray& data)) \
    ROW(0x3609, Plain, receivedAoutStatus, (const QByteArray& data)) \
    ROW(0x360B, Plain, receivedAinStatus, (const QByteArray& data)) \
    ROW(0x360E, Plain, ReceivedForcedInputStatus, (QByteArray data)) \
    ROW(0x3613, Plain, ReceivedForcedAnalogInputStatus, (QByteArray data)) \
    ROW(0x3803, Plain, receivedToolCheck, (QByteArray data)) \
    ROW(0x3804, Plain, receivedCountSuccess, (QByteArray data)) \
    ROW(0x3807, Plain, receivedCountToolData, (QByteArray data)) \
    ROW(0x380C, Plain, receivedToolInfo, (QByteArray data)) \
    ROW(0x3813, Plain, receive7MarkedPoint, (QByteArray data)) \
    ROW(0x3816, Plain, signal_receivedAllToolCheck, (QByteArray data)) \
    ROW(0x3A03, Plain, recvDHparaState, (QByteArray data)) \
    ROW(0x3B03, Plain, receivedJointPara, (QByteArray data)) \
    ROW(0x3B06, Plain, receiveDecareParam, (QByteArray data)) \
    ROW(0x3B09, Plain, receivedEncoderPara, (QByteArray data)) \
    ROW(0x3C02, Plain, receivedUserSuccess, (QByteArray data)) \
    ROW(0x3C04, Plain, receivedUserCoordsCheck, (QByteArray data)) \
    ROW(0x3C09, Plain, receivedUserCoordsReply, (QByteArray data)) \
    ROW(0x3C0C, Json, receivedCurrentUserCoords, (QByteArray data)) \
    ROW(0x3C0F, Plain, receivedUserCoordsNote, (QByteArray data)) \
    ROW(0x3D03, Plain, receivedProRunStatus, (QByteArray data)) \
    ROW(0x3E03, Plain, receivedPresentRobot, (QByteArray data)) \
    ROW(0x3E05, Plain, receivedDHParaValueRobot, (QByteArray data)) \
    ROW(0x3F03, Plain, receivedRobotRange, (QByteArray data)) \
    ROW(0x3F06, Plain, receivedVisionRange, (QByteArray data)) \
    ROW(0x3F09, Plain, receivedInterfereRange, (QByteArray data)) \
    ROW(0x4003, Plain, receivedWeldEquipmentData, (QByteArray data)) \
    ROW(0x4006, Plain, receivedCurVolMatData, (QByteArray data)) \
    ROW(0x4009, Plain, receivedArcsettingData, (const QByteArray& data)) \
    ROW(0x400D, Plain, receivedWaveweldData, (const QByteArray& data)) \
    ROW(0x400F, Plain, receiveWaveIUMatch, (const QByteArray& data)) \
    ROW(0x4013, Plain, receiveWeldIOData, (const QByteArray& data)) \
    ROW(0x4016, Plain, receiveWeldMonitor, (QByteArray data)) \
    ROW(0x401C, Plain, receiveWeldEnableState, (QByteArray data)) \
    ROW(0x401F, Plain, receivedWelder, (QByteArray data)) \
    ROW(0x4023, Plain, receivedWelderState, (QByteArray data)) \
    ROW(0x4025, Plain, signal_receivedWeldParaNotes, (QByteArray data)) \
    ROW(0x4027, Plain, receivedReceiveWeldRecord, (QByteArray data)) \
    ROW(0x402A, Plain, receiveWeldAdjustment, (QByteArray data)) \
    ROW(0x4053, Plain, receiveweldintersectionPoint, (QByteArray data)) \
    ROW(0x4054, Plain, receiveWeldintersectionCal, (QByteArray data)) \
    ROW(0x4057, Plain, receiveweldintersectionPara, (QByteArray data)) \
    ROW(0x4063, Plain, receiveOuterWeldTorchParam, (QByteArray data)) \
    ROW(0x4067, Plain, receiveOuterWeldType, (QByteArray data)) \
    ROW(0x4103, NonEmpty, receiveVisionParameter, (QByteArray data)) \
    ROW(0x4106, Plain, receiveVisionPosParameter, (QByteArray data)) \
    ROW(0x4108, Plain, receiveVisionDebugPosList, (QByteArray data)) \
    ROW(0x4111, Plain, receiveVisionPosGesture, (QByteArray data)) \
    ROW(0x4113, Plain, receiveVisionPostrytakephoto, (QByteArray data)) \
    ROW2(0x4115, receiveVisionIp, receiveVisionPosParameter) \
    ROW(0x4119, Plain, receivevisualcarbinpara, (const QByteArray& data)) \
    ROW(0x411B, Plain, receiveVisualCarbinPoint, (const QByteArray& data)) \
    ROW(0x4120, Plain, receiveCaculateVisualCarbinPoint, (const QByteArray& data)) \
    ROW(0x4121, Plain, caculateVisualCarbinPointFinish, (const QByteArray& data)) \
    ROW(0x4132, Plain, receivedLaserParameter, (QByteArray data)) \
    ROW(0x4135, Plain, signal_receivedSensorType, (QByteArray data)) \
    ROW(0x4138, Plain, receivedTrackParameter, (QByteArray data)) \
    ROW(0x413B, Plain, receivedSearchParameter, (QByteArray data)) \
    ROW(0x4141, Plain, receivedLaserCalibate, (QByteArray data)) \
    ROW(0x4143, Plain, receivedLaserCalibateReCord, (QByteArray data)) \
    ROW(0x4146, Plain, receivedLaserCalibateResult, (QByteArray data)) \
    ROW(0x414A, Plain, signal_calibrated, (QByteArray data)) \
    ROW(0x4152, Plain, receivedArcTrackCOMM, (QByteArray data)) \
    ROW(0x4155, Plain, receivedArcTrackCOMP, (QByteArray data)) \
    ROW(0x4158, Plain, receivedArcHTrackCOMP, (QByteArray data)) \
    ROW(0x4162, Plain, signal_receivedArcSearch, (QByteArray data)) \
    ROW(0x4166, Plain, receivedArcVolTrackCOMP, (QByteArray data)) \
    ROW(0x4171, Plain, signal_receivedTrackSensorType, (QByteArray data)) \
    ROW(0x4182, Plain, receiveTCPParameter, (QByteArray data)) \
    ROW(0x4203, Plain, recvPalletToolParameter, (const QByteArray& data)) \
    ROW(0x4206, Plain, recvPalletTrayParameter, (const QByteArray& data)) \
    ROW(0x4209, Plain, recvPalletPositionParameter, (const QByteArray& data)) \
    ROW(0x420C, Plain, recvPalletWorkpieceParameter, (const QByteArray& data)) \
    ROW(0x420F, Plain, recvPalletApproachParameter, (const QByteArray& data)) \
    ROW(0x4212, Plain, recvPalletOverlappingModel, (const QByteArray& data)) \
    ROW(0x4215, Plain, recvPalletPlaneModel, (const QByteArray& data)) \
    ROW(0x4217, Plain, recvPalletChangeModel, (const QByteArray& data)) \
    ROW(0x4219, Plain, recvPalletPlanePreview, (const QByteArray& data)) \
    ROW(0x421C, Plain, recvPalletState, (const QByteArray& data)) \
    ROW(0x4223, Plain, recvSwitchPalletMode, (const QByteArray& data)) \
    ROW(0x4226, Plain, recvPalletEasyPositionParameter, (const QByteArray& data)) \
    ROW(0x4229, Plain, recvPalletEasyToolParameter, (const QByteArray& data)) \
    ROW(0x422B, Plain, recvPalletAutoCalculate, (const QByteArray& data)) \
    ROW(0x422E, Plain, receivealletPlaneCarbin, (const QByteArray& data)) \
    ROW(0x4233, Plain, receivePalletData, (QByteArray data)) \
    ROW(0x4243, Plain, recvPalletLocATPara, (const QByteArray& data)) \
    ROW(0x4249, Plain, recvPieceLocAT, (const QByteArray& data)) \
    ROW(0x4303, Plain, receiveControlIp, (QByteArray data)) \
    ROW(0x4306, Plain, receiveConntrollerInitState, (QByteArray data)) \
    ROW(0x4403, Plain, receiveChangeIosetData, (QByteArray data)) \
    ROW(0x4406, Plain, receiveLaserTechParam, (QByteArray data)) \
    ROW(0x4409, Plain, receiveChangeLaserAnalog, (QByteArray data)) \
    ROW(0x440C, Plain, receiveCutTechParam, (QByteArray data)) \
    ROW(0x440F, Plain, receiveCurrentState, (const QByteArray& data)) \
    ROW(0x4413, Plain, receiveShotParameter, (const QByteArray& data)) \
    ROW(0x4419, Plain, receiveChangeLaserAnalogSet, (const QByteArray& data)) \
    ROW(0x4603, Plain, receivedPolishPara, (QByteArray data)) \
    ROW(0x4703, Plain, receivedSprayAnalog, (QByteArray data)) \
    ROW(0x4706, Plain, receivedSprayDigital, (QByteArray data)) \
    ROW(0x4709, Plain, receivedSpraySequence, (QByteArray data)) \
    ROW(0x470C, Plain, receivedSprayTrackPara, (QByteArray data)) \
    ROW(0x4713, Plain, receivedSprayHandOperatOne, (QByteArray data)) \
    ROW(0x4716, Plain, receivedSprayHandOperatTwo, (QByteArray data)) \
    ROW(0x4719, Plain, receivedSprayHandOperatThree, (QByteArray data)) \
    ROW(0x4803, Plain, receiveTrackConBasic, (QByteArray data)) \
    ROW(0x4806, Plain, receiveTrackConTool, (QByteArray data)) \
    ROW(0x4808, Plain, receiveTrackSpeed, (QByteArray data)) \
    ROW(0x480F, Plain, receiveTrackConUerPoint, (QByteArray data)) \
    ROW(0x4813, Plain, receiveCalibrationedPoint, (QByteArray data)) \
    ROW(0x4817, Plain, receiveSensorPos, (QByteArray data)) \
    ROW(0x4819, Plain, receiveCalibrationedSensorPoint, (QByteArray data)) \
    ROW(0x481D, Plain, receiveCalibrationedSensorPos, (QByteArray data)) \
    ROW(0x4832, Plain, rceiveTrackConPos, (QByteArray data)) \
    ROW(0x4834, Plain, receiveCalibrationPos, (QByteArray data)) \
    ROW(0x483C, Plain, receiveWaitPoint, (const QByteArray& data)) \
    ROW(0x483E, Plain, receiveCalibarteRespond, (const QByteArray& data)) \
    ROW2(0x4919, receivedProRunStatus, receivedJobStatus) \
    ROW(0x5003, Plain, receivedChangeRobot, (QByteArray data)) \
    ROW(0x5013, Plain, recriveRobotCycleIndex, (QByteArray data)) \
    ROW(0x5023, Plain, receiveRobotRunningTime, (QByteArray data)) \
    ROW(0x5033, Plain, recriveModbusIoState, (QByteArray data)) \
    ROW(0x5053, Plain, recvControlNumber, (QByteArray data)) \
    ROW(0x505C, Plain, recvSysClock, (const QByteArray& data)) \
    ROW(0x5066, Plain, recvBackup, (QByteArray data)) \
    ROW(0x5068, Plain, recvBackupRestore, (QByteArray data)) \
    ROW(0x5073, Plain, recvServoPara, (QByteArray data)) \
    ROW(0x5083, Plain, receivedProSelfStart, (QByteArray data)) \
    ROW(0x5093, Plain, receivehistorycmd, (const QByteArray& data)) \
    ROW(0x50A3, Plain, receivedRunModeAutoMan, (QByteArray data)) \
    ROW(0x50B3, Plain, receivedSocketState, (QByteArray data)) \
    ROW(0x50C3, Plain, singal_recvGAutoRun, (QByteArray data)) \
    ROW(0x50C6, Plain, singal_recvGAutoRunState, (QByteArray data)) \
    ROW(0x5502, Plain, receiveUploadAnswer, (QByteArray data)) \
    ROW(0x5508, Plain, receiveFileNamesNeedByDownload, (QByteArray data)) \
    ROW(0x5533, Plain, recvJobSumlist, (QByteArray data)) \
    ROW(0x5534, Plain, recvJobFileList, (QByteArray data)) \
    ROW(0x5535, NoArg, recvJobFileInfoFinish, ()) \
    ROW(0x5543, Plain, recvControlLoglist, (QByteArray data)) \
    ROW(0x5546, Plain, recvControlENIlist, (const QByteArray& data)) \
    ROW(0x5603, Plain, receiveAllGlobalPosition, (QByteArray data)) \
    ROW(0x5606, Plain, receiveGlobalPosition, (QByteArray data)) \
    ROW(0x5609, Plain, receiveGlobalVariant, (QByteArray data)) \
    ROW(0x560C, Plain, receiveOneGlobalVariant, (QByteArray data)) \
    ROW(0x5613, Plain, receiveLocalVariantPosP, (QByteArray data)) \
    ROW(0x5616, Plain, receiveLocalVariantPosE, (QByteArray data)) \
    ROW(0x5619, Plain, receiveLocalVariantValue, (QByteArray data)) \
    ROW(0x561C, Plain, receiveGlobalExternPosition, (QByteArray data)) \
    ROW(0x5703, Plain, receivedModbusProgram, (const QByteArray& data)) \
    ROW(0x5713, Plain, reveivedModbusParameter, (const QByteArray& data)) \
    ROW(0x5717, Plain, reveivedModbusCheckHeart, (const QByteArray& data)) \
    ROW(0x5719, Plain, recrivedModbusState, (QByteArray data)) \
    ROW(0x5723, Plain, receivedUploadEnable, (const QByteArray& data)) \
    ROW(0x5726, Plain, receivedUploadPara, (const QByteArray& data)) \
    ROW(0x5729, Plain, receivedDAformat, (const QByteArray& data)) \
    ROW(0x5733, Plain, receivedScrewPara, (QByteArray data)) \
    ROW(0x5736, Plain, receivedScrewIO, (QByteArray data)) \
    ROW(0x5739, Plain, receivedScrewState, (QByteArray data)) \
    ROW(0x5746, Plain, reveivedModbusMaterParameter, (const QByteArray& data)) \
    ROW(0x7003, Plain, recvOutterAxisPos, (const QByteArray& data)) \
    ROW(0x7004, Plain, recvOutterAxisState, (const QByteArray& data)) \
    ROW(0x7006, Plain, receivedSyncCalibration, (QByteArray data)) \
    ROW(0x700B, Plain, receivedSyncPositionerNum, (QByteArray data)) \
    ROW(0x700F, Plain, receivedSyncGroundRail, (const QByteArray& data)) \
    ROW(0x7013, Plain, recvCurEXPosition, (const QByteArray& data)) \
    ROW(0x7017, Plain, recvCOOPERATIVE, (const QByteArray& data)) \
    ROW(0x7023, Plain, recvSyncJointPara, (const QByteArray& data)) \
    ROW(0x7026, Plain, signal_receivedSyncJogSpeed, (QByteArray data)) \
    ROW(0x7029, Plain, signal_ReceiveSyncEncodeOverflow, (QByteArray data)) \
    ROW(0x7033, Plain, recvSyncZeroPoint, (const QByteArray& data)) \
    ROW(0x7037, Plain, receiveOuterSingleCycle, (const QByteArray& data)) \
    ROW(0x7043, Plain, recvOutterCalResult, (const QByteArray& data)) \
    ROW(0x7103, Plain, receivedToolCheckFor20, (QByteArray data)) \
    ROW(0x7104, Plain, receivedCountSuccessFor20, (QByteArray data)) \
    ROW(0x7106, Plain, receiveResetResultToZeroPoint, (QByteArray data)) \
    ROW(0x7108, Plain, receive20PointState, (QByteArray data)) \
    ROW(0x710B, Plain, receive20MarkedPoint, (QByteArray data)) \
    ROW(0x710E, Plain, receivedAllowCalibration, (const QByteArray& data)) \
    ROW(0x7204, Plain, receivedCountSuccessFor4, (QByteArray data)) \
    ROW(0x7206, Plain, receivedresultForDH, (QByteArray data)) \
    ROW(0x7208, Plain, received4Point, (QByteArray data)) \
    ROW(0x7303, Plain, receivedThreeMouse, (const QByteArray& data)) \
    ROW(0x7306, Plain, received3DMousePoint, (const QByteArray& data)) \
    ROW(0x7309, Plain, received3DMouseMark, (const QByteArray& data)) \
    ROW(0x730D, Plain, received_threeD_mouse_port, (const QByteArray& data)) \
    ROW(0x7403, Plain, receivedDynaPara, (const QByteArray& data)) \
    ROW(0x7405, Plain, receivedDynaIdentify, (const QByteArray& data)) \
    ROW(0x7408, Plain, receivedCollision, (const QByteArray& data)) \
    ROW(0x740B, Plain, receivedCollisionPara, (const QByteArray& data)) \
    ROW(0x740E, Plain, receivedTorqFeedback, (const QByteArray& data)) \
    ROW(0x7502, Plain, receivedDragTrackName, (const QByteArray& data)) \
    ROW(0x7506, Plain, receivedDragPara, (const QByteArray& data)) \
    ROW(0x7509, Plain, receivedDragTrajParaOnOff, (const QByteArray& data)) \
    ROW(0x750B, Plain, receivedDragTrajState, (const QByteArray& data)) \
    ROW(0x7511, Plain, receivedDragMode, (const QByteArray& data)) \
    ROW(0x7603, Plain, receivedTrackData, (const QByteArray& data)) \
    ROW(0x7605, Plain, receivedSafeCheck, (const QByteArray& data)) \
    ROW(0x7607, Plain, receivedIdentificationData, (const QByteArray& data)) \
    ROW(0x7608, Plain, receivedFinish, (const QByteArray& data)) \
    ROW(0x7609, Plain, receivedTrackRange, (const QByteArray& data)) \
    ROW(0x760A, Plain, receivedErrorStop, (const QByteArray& data)) \
    ROW(0x7703, Plain, receiveBrakeAvoidCrushed, (QByteArray data)) \
    ROW(0x7706, Plain, receiveBrakeAvoidCrushedDelay, (QByteArray data)) \
    ROW(0x7709, Plain, receiveBrakeAvoidCrushedParam, (QByteArray data)) \
    ROW(0x770C, Plain, receiveBrakeAvoidCrushedRecordtorq, (QByteArray data)) \
    ROW(0x7803, Plain, receiveRemoteCtl, (const QByteArray& data)) \
    ROW(0x8002, Plain, receivedMaterialState, (QByteArray data)) \
    ROW(0x8005, Plain, receivedControlMode, (QByteArray data)) \
    ROW(0x8007, Plain, receivedPunchAmount, (QByteArray data)) \
    ROW(0x800B, Plain, receivedPunchEnable, (QByteArray data)) \
    ROW(0x8010, Plain, receivedFixtrueAct, (QByteArray data)) \
    ROW(0x8014, Plain, receivedPunchState, (QByteArray data)) \
    ROW(0x8015, Plain, receivedPunchPopup, (QByteArray data)) \
    ROW(0x801A, Plain, receivedProcessNum, (QByteArray data)) \
    ROW(0x801D, Plain, receivedProcessParame, (QByteArray data)) \
    ROW(0x8020, Plain, receivedOnlineParame, (QByteArray data)) \
    ROW(0x8022, Plain, receivedCommunicationStatus, (QByteArray data)) \
    ROW(0x8025, Plain, receivedFrontStation, (QByteArray data)) \
    ROW(0x8029, Plain, receivedStation, (QByteArray data)) \
    ROW(0x802C, Plain, receivedFeederStation, (QByteArray data)) \
    ROW(0x8030, Plain, receivePunchIOPortData, (QByteArray data)) \
    ROW(0x8033, Plain, receivePunchStatusData, (QByteArray data)) \
    ROW(0x8035, Plain, receiveInterferecalibrationData, (QByteArray data)) \
    ROW(0x8038, Plain, receivePunchInterferenceData, (QByteArray data)) \
    ROW(0x803B, Plain, receivePunchFixtureData, (QByteArray data)) \
    ROW(0x803F, Plain, receivedPunchDelayTime, (QByteArray data)) \
    ROW(0x8042, Plain, receivedPunchTrack, (QByteArray data)) \
    ROW(0x8045, Plain, receivedPunchPoint, (QByteArray data)) \
    ROW(0x804D, Plain, receivedCurTopPoint, (QByteArray data)) \
    ROW(0x8050, Plain, receive_punch_variable_cylinder_data, (QByteArray data)) \
    ROW(0x8052, Plain, receivedRunStatus, (QByteArray data)) \
    ROW(0x8103, Plain, receiveBusType, (const QByteArray& data)) \
    ROW(0x8106, Plain, receiveCanOpenPara, (const QByteArray& data)) \
    ROW(0x8132, Plain, receivePayloadPara, (QByteArray data)) \
    ROW(0x8142, Plain, receiveAutoModifyAccPara, (QByteArray data)) \
    ROW(0x8149, Plain, receiveReceiveAutoModifyAccThresholdpara, (QByteArray data)) \
    ROW2(0x9103, receivedProRunStatus, receivedJobStatus) \
    ROW(0x9106, Plain, signal_receivedCurRunLine, (QByteArray data)) \
    SIG(receiveVisionIp, (QByteArray data)) \
    SIG(receivedJobStatus, (const QByteArray& data)) \
    SIG(receivedRunningMode, (quint8 runningMode)) \
    SIG(receivedLaserManufacturer, (QByteArray data)) \
    SIG(receivedDragSwitch, (const QByteArray& data)) \
    SIG(receiveRobotCycleTimes, (QByteArray data)) \
    SIG(receivedOutInchSpeed, (QByteArray data)) \
    SIG(recvSyncPositonerSwitch, (const QByteArray& data)) \
    SIG(receivePayloadNumPara, (QByteArray data)) \
    SIG(receivedData, (quint16 command, QByteArray data))
// clang-format on

#define OVK_DECLARE_ROW_SIGNAL(word, kind, name, params) void name params;
// A ROW2 declares nothing. Its two notifications are declared by a ROW or SIG elsewhere:
// receiveVisionIp and receiveVisionPosParameter for 0x4115, and receivedProRunStatus and
// receivedJobStatus for 0x4919 and 0x9103. A second member declaration with the same parameters
// would not compile, so each ROW2 name needs exactly one declaring entry.
#define OVK_DECLARE_NOTHING(word, first, second)
// The parameter list arrives with its parentheses, so this yields for example void receivedData
// (quint16 command, QByteArray data);. No switch case emits a SIG entry. receivedData is emitted
// after the switch, which only words without a row reach, because every row's case returns, even
// when its payload check drops the report.
#define OVK_DECLARE_SIGNAL(name, params) void name params;

// Every notification signal of the link object except connectSucceed(int).
#define OVK_DISPATCH_SIGNALS \
    OVK_COMMAND_TABLE(OVK_DECLARE_ROW_SIGNAL, OVK_DECLARE_NOTHING, OVK_DECLARE_SIGNAL)

namespace ovk {

// The robot position report (0x2A03) as the dispatcher hands it on.
struct PositionReport
{
    // parsePositionReport fills all seven places with 0.0 before copying. A report with fewer
    // values, or with posDeg null, still yields seven. For example, posDeg [1.5, true] gives 1.5,
    // 1 and then five zeros, and values past the seventh are ignored.
    QVector<double> position; // always seven values
    // Read like the two members below: a real is cut toward zero (2.9 → 2, -2.9 → -2). A value
    // beyond 32 bits makes the parse fail, and then the dispatcher emits nothing for the frame.
    int coord = 0;
    // The robot number as the controller sent it. The dispatcher passes it on without comparing it
    // to the current selection.
    int robot = 0;
    // The zero defaults hold only for a new struct. After a failed parse, the position and any
    // member read before the failure keep their new values, because the reads stop at the first
    // failure. The struct is therefore used only when the parser returns true, as
    // OVK_EMIT_Position does.
    int configuration = 0;
};

// Reads a position report payload: JSON text up to the first zero byte, an
// object with "posDeg" (up to seven numbers; missing places read 0, further
// ones are ignored), "coord", "robot" and "configuration". Returns false and
// leaves `out` unspecified when the text does not parse, a member is missing,
// or a value has a type or range that cannot be read as its number (a text,
// an array or object, an integer outside 32 bits). Never throws.
bool parsePositionReport(const QByteArray& payload, PositionReport& out) noexcept;

// Number of command words with a row of their own.
int dispatchRowCount() noexcept;

} // namespace ovk
