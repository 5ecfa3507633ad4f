// Reply relays: controller reports that mean nothing to the library itself
// reach Qt host programs as Robot signals, unparsed. Each relay slot re-emits
// its notification's byte array unchanged (implicitly shared, not copied) on
// the facade's thread; a few reports go straight from the link notification
// to a Robot signal with no slot between. The one relay that builds something
// is the vision-range slot, which joins the range texts of its report.
//
// The file-list relays (0x5533..0x5546) live in robot_filelists.cpp.
#include "robot.h"

#include "jsonread.h"
#include "tcpconnectmodule.h"

#include <json/value.h>

#include <string>

// The plain relays the constructor connects: slot, Robot signal, link
// notification (and the command word that the link turns into it). Every
// notification and signal carries one QByteArray.
#define OVK_RELAY_TABLE(X) \
    /* robot state, positions, programs and I/O */ \
    X(robotNetSlotReceivedPosOver, robotReceivedPosOver, receivedPosOver) /* 0x2A09 */ \
    X(robotNetSlotReceivedTrackingError, robotReceivedTrackingError, receivedTrackingError) /* 0x2A16 */ \
    X(slot_receivedOverlordProtect, robotReceivedOverlordProtect, receivedOverlordProtect) /* 0x2A19 */ \
    X(robot_net_slot_programTitle, robot_programtitle_reflash, receivedRobotProgramTitle) /* 0x2C03 */ \
    X(robot_net_slot_ControlComCycle, receive_ControlComCycle, receiveControlComCycle) /* 0x2E09 */ \
    X(robot_net_slot_RobotSyncAxle, robot_RobotSyncAxle, receivedRobotSyncAxle) /* 0x2E19 */ \
    X(robot_net_slot_ENI, robot_ENI, receivedENI) /* 0x2E1C */ \
    X(robot_net_slot_MoreRobotResetPosition, receive_moreRobot_ResetPosition, recriveMoreRobotResetPosition) /* 0x2F06 */ \
    X(slot_doubleRobotCurPosition, signal_doubleRobotPosition, signal_doubleRobotCurPosition) /* 0x2F11 */ \
    X(robot_net_slot_receiveReservation, robot_receiveReservation, receiveReservationState) /* 0x2F1C */ \
    X(slot_receivedMainJob, signal_mainJob, signal_receivedMainJob) /* 0x3119 */ \
    X(robot_net_slot_receiveCollisionDetectDragTeach, robot_receiveCollisionDetectDragTeach, receiveCollisionDetectDragTeach) /* 0x3205 */ \
    X(robot_net_slot_receiveClearCollision, robot_receiveClearCollision, receiveClearCollision) /* 0x3207 */ \
    X(robot_net_slot_EncoderState, robot_mtservo_error, receivedEncoderState) /* 0x3306 */ \
    X(robot_net_slot_ControlVersion, robot_Rec_ControlVersion, recvControlVersion) /* 0x3403 */ \
    X(robot_net_slot_DecareParam, robot_Decare_Param, receiveDecareParam) /* 0x3B06 */ \
    X(robot_net_slot_EncoderPara, robot_EncoderPara, receivedEncoderPara) /* 0x3B09 */ \
    X(robot_net_slot_interfereRange, robot_interfereIO_data, receivedInterfereRange) /* 0x3F09 */ \
    X(slot_robotCurRunLine, signal_curRunLine, signal_receivedCurRunLine) /* 0x9106 */ \
    /* welding */ \
    X(robot_net_slot_weldData, robot_weldCheckData, receivedWeldEquipmentData) /* 0x4003 */ \
    X(robot_net_slot_matchData, robot_match_data_check, receivedCurVolMatData) /* 0x4006 */ \
    X(robot_net_slot_arcsetData, robot_arcset_data_check, receivedArcsettingData) /* 0x4009 */ \
    X(robot_net_slot_waveweldData, robot_waveweld_data_check, receivedWaveweldData) /* 0x400D */ \
    X(robot_net_slot_WaveIUMatch, robot_waveweld_IUmatch, receiveWaveIUMatch) /* 0x400F */ \
    X(robot_net_slot_weldIOData, robot_weldIO_data_get, receiveWeldIOData) /* 0x4013 */ \
    X(robot_net_slot_receiveWeldMonitor, robot_receiveWeldMonitor, receiveWeldMonitor) /* 0x4016 */ \
    X(robot_net_slot_receiveWeldEnableState, robot_weldEnableState, receiveWeldEnableState) /* 0x401C */ \
    X(robot_net_slot_receivedWelder, robot_receivedWelder, receivedWelder) /* 0x401F */ \
    X(robot_net_slot_receivedWelderState, robot_receivedWelderState, receivedWelderState) /* 0x4023 */ \
    X(slot_receivedWeldParaNotes, signal_weldParaNotes, signal_receivedWeldParaNotes) /* 0x4025 */ \
    X(robot_net_slot_receiveWeldRecord, robot_receivedWeldRecord, receivedReceiveWeldRecord) /* 0x4027 */ \
    X(robot_net_slot_receiveWeldAdjustment, robot_receiveWeldAdjustment, receiveWeldAdjustment) /* 0x402A */ \
    X(robot_net_slot_receiveWeldIntersectionPoint, robot_get_weldIntersectionPoint, receiveweldintersectionPoint) /* 0x4053 */ \
    X(robot_net_slot_receiveWeldIntersectionCal, robot_get_weldIntersectionCal, receiveWeldintersectionCal) /* 0x4054 */ \
    X(robot_net_slot_receiveWeldIntersectionPara, robot_get_weldIntersectionPara, receiveweldintersectionPara) /* 0x4057 */ \
    X(robot_net_slot_receiveOuterWeldTorchParam, robot_receiveOuterWeldTorchParam, receiveOuterWeldTorchParam) /* 0x4063 */ \
    X(robot_net_slot_receiveOuterWeldType, robot_receiveOuterWeldType, receiveOuterWeldType) /* 0x4067 */ \
    /* vision */ \
    X(robot_net_slot_visionParameter, robot_vision_para, receiveVisionParameter) /* 0x4103 */ \
    X(robot_net_slot_visionPosParameter, robot_visionpos_para, receiveVisionPosParameter) /* 0x4106, 0x4115 */ \
    X(robot_net_slot_receiveVisionDebugPosList, robot_receiveVisionDebugPosList, receiveVisionDebugPosList) /* 0x4108 */ \
    X(robot_net_slot_visionPosGeture, robot_visionposgesture_para, receiveVisionPosGesture) /* 0x4111 */ \
    X(robot_net_slot_visionPostrytakephoto, robot_visionpostrytakephoto_para, receiveVisionPostrytakephoto) /* 0x4113 */ \
    X(robot_net_slot_visionIp, robot_vision_ip, receiveVisionIp) /* 0x4115 */ \
    /* laser sensor, seam finding and arc tracking */ \
    X(robot_net_slot_LaserParameter, robot_laser_para, receivedLaserParameter) /* 0x4132 */ \
    X(slot_receivedSensorType, signal_sensorType, signal_receivedSensorType) /* 0x4135 */ \
    X(robot_net_slot_TrackParameter, robot_track_para, receivedTrackParameter) /* 0x4138 */ \
    X(robot_net_slot_SearchParameter, robot_search_para, receivedSearchParameter) /* 0x413B */ \
    X(robot_net_slot_LaserCalibate, robot_laser_Calibate, receivedLaserCalibate) /* 0x4141 */ \
    X(robot_net_slot_LaserCalibateReCord, robot_laser_CalibateReCord, receivedLaserCalibateReCord) /* 0x4143 */ \
    X(robot_net_slot_LaserCalibateResult, robot_laser_CalibateResult, receivedLaserCalibateResult) /* 0x4146 */ \
    X(slot_receivedCalibrated, signal_calibrated, signal_calibrated) /* 0x414A */ \
    X(robot_net_slot_ArcTrackCOMM, robot_arc_TrackCOMM, receivedArcTrackCOMM) /* 0x4152 */ \
    X(robot_net_slot_ArcTrackCOMP, robot_arc_TrackCOMP, receivedArcTrackCOMP) /* 0x4155 */ \
    X(robot_net_slot_ArcHTrackCOMP, robot_arc_hTrackCOMP, receivedArcHTrackCOMP) /* 0x4158 */ \
    X(slot_receivedArcSearch, signal_arcSearchPara, signal_receivedArcSearch) /* 0x4162 */ \
    X(robot_net_slot_ArcVolTrackCOMP, robot_arc_vol_TrackCOMP, receivedArcVolTrackCOMP) /* 0x4166 */ \
    X(slot_receivedTrackSensorType, signal_trackSensorType, signal_receivedTrackSensorType) /* 0x4171 */ \
    X(robot_net_slot_TCPParameter, robot_tcp_para, receiveTCPParameter) /* 0x4182 */ \
    /* palletising, controller address, laser cutting and polishing */ \
    X(robot_net_slot_palletLocATPara, robot_pallet_LocATPara, recvPalletLocATPara) /* 0x4243 */ \
    X(robot_net_slot_pieceLocAT, robot_piece_LocAT, recvPieceLocAT) /* 0x4249 */ \
    X(robot_net_slot_receiveControlIp, robot_receiveControlIp, receiveControlIp) /* 0x4303 */ \
    X(robot_net_slot_receiveConntrollerInitState, robot_receiveConntrollerInitState, receiveConntrollerInitState) /* 0x4306 */ \
    X(robot_net_slot_receiveChangeIosetData, robot_recLaserChangerIoSet, receiveChangeIosetData) /* 0x4403 */ \
    X(robot_net_slot_receiveLaserTechParam, robot_recLaserTechParam, receiveLaserTechParam) /* 0x4406 */ \
    X(robot_net_slot_receiveChangeLaserAnalog, robot_recLaserChangerAnalog, receiveChangeLaserAnalog) /* 0x4409 */ \
    X(robot_net_slot_receiveCutTechParam, robot_recCutTechParam, receiveCutTechParam) /* 0x440C */ \
    X(robot_net_slot_currentState, robot_change_CurrentState, receiveCurrentState) /* 0x440F */ \
    X(robot_net_slot_shotParameter, robot_change_ShotParameter, receiveShotParameter) /* 0x4413 */ \
    X(robot_net_slot_receiveChangeLaserAnalogSet, robot_recLaserChangerAnalogSet, receiveChangeLaserAnalogSet) /* 0x4419 */ \
    X(robot_net_slot_receivePolishPara, robot_Polish_Para, receivedPolishPara) /* 0x4603 */ \
    /* conveyor tracking */ \
    X(robot_net_slot_trackConBasic, robot_trackConBasic_para, receiveTrackConBasic) /* 0x4803 */ \
    X(robot_net_slot_trackConTool, robot_trackConTool_para, receiveTrackConTool) /* 0x4806 */ \
    X(robot_net_slot_trackSpeed, robot_trackSpeed_para, receiveTrackSpeed) /* 0x4808 */ \
    X(robot_net_slot_TrackConUerPoint, robot_TrackConUerPoint_para, receiveTrackConUerPoint) /* 0x480F */ \
    X(robot_net_slot_trackConCalibration, robot_trackConCalibration_para, receiveCalibrationedPoint) /* 0x4813 */ \
    X(robot_net_slot_trackConSensorPos, robot_trackConSensorPos_para, receiveSensorPos) /* 0x4817 */ \
    X(robot_net_slot_trackConCaliSensorPoint, robot_trackConCaliSensorPoint_para, receiveCalibrationedSensorPoint) /* 0x4819 */ \
    X(robot_net_slot_trackConCaliSensorPos, robot_trackConCaliSensorPos_para, receiveCalibrationedSensorPos) /* 0x481D */ \
    X(robot_net_slot_trackConPosr, robot_trackConPosr_para, rceiveTrackConPos) /* 0x4832 */ \
    X(robot_net_slot_calibrationPos, robot_calibrationPos_para, receiveCalibrationPos) /* 0x4834 */ \
    X(robot_net_slot_receiveWaitPoint, robot_WaitPoint, receiveWaitPoint) /* 0x483C */ \
    X(robot_net_slot_receiveCalibarteRespond, robot_CalibarteRespond, receiveCalibarteRespond) /* 0x483E */ \
    /* controller reports: running time, clock, backup, servo, history, auto run */ \
    X(robot_net_slot_runningtime, robot_runningtime_update, receiveRobotRunningTime) /* 0x5023 */ \
    X(robot_net_slot_SysClock, robot_ControlSys_Clock, recvSysClock) /* 0x505C */ \
    X(robot_net_slot_recvBackup, signal_receiveBackupParam, recvBackup) /* 0x5066 */ \
    X(robot_net_slot_recvBackupRestore, signal_receiveBackupRestoreParam, recvBackupRestore) /* 0x5068 */ \
    X(robot_net_slot_recvServoPara, receive_servo_Param, recvServoPara) /* 0x5073 */ \
    X(robot_net_slot_receivehistorycmd, receive_his_cmd, receivehistorycmd) /* 0x5093 */ \
    X(robot_net_slot_RunModeAutoMan, robot_runModeAutoMan, receivedRunModeAutoMan) /* 0x50A3 */ \
    X(slot_recvGAutoRun, signal_gloablAutoRun, singal_recvGAutoRun) /* 0x50C3 */ \
    X(slot_recvGAutoRunState, signal_gloablAutoRunState, singal_recvGAutoRunState) /* 0x50C6 */ \
    /* file lists (the other file-list relays are in robot_filelists.cpp) */ \
    X(robot_net_slot_FileNamesNeedDownOrUp, robot_FileName_Need_DownOrUp, receiveFileNamesNeedByDownload) /* 0x5508 */ \
    /* variables and global positions */ \
    X(robot_net_slot_receiveAllglobalPosition, robot_rec_allGlobalPosition, receiveAllGlobalPosition) /* 0x5603 */ \
    X(robot_net_slot_receiveGlobalVariant, robot_get_globalVariant, receiveGlobalVariant) /* 0x5609 */ \
    X(robot_net_slot_receiveLocalVariantPosP, robot_receiveLocalVariantPosP, receiveLocalVariantPosP) /* 0x5613 */ \
    X(robot_net_slot_receiveLocalVariantPosE, robot_receiveLocalVariantPosE, receiveLocalVariantPosE) /* 0x5616 */ \
    X(robot_net_slot_receiveLocalVariantValue, robot_receiveLocalVariantValue, receiveLocalVariantValue) /* 0x5619 */ \
    /* modbus and screwing */ \
    X(robot_net_slot_receivedModbusProgram, robot_receivedModbusProgram_reflash, receivedModbusProgram) /* 0x5703 */ \
    X(robot_net_slot_receivedModbusSlaveParameter, robot_receivedModbusSlaveParameter, reveivedModbusParameter) /* 0x5713 */ \
    X(slot_receivedModbusModbusCheckHeart, robot_receivedModbusCheckHeart, reveivedModbusCheckHeart) /* 0x5717 */ \
    X(robot_net_slot_receivedUploadEnable, robot_receivedUploadEnable, receivedUploadEnable) /* 0x5723 */ \
    X(robot_net_slot_receivedUploadPara, robot_receivedUploadPara, receivedUploadPara) /* 0x5726 */ \
    X(robot_net_slot_receivedDAformat, robot_receivedDAformat, receivedDAformat) /* 0x5729 */ \
    X(robot_net_slot_receivedScrewPara, robotReceivedScrewPara, receivedScrewPara) /* 0x5733 */ \
    X(robot_net_slot_receivedScrewIO, robotReceivedScrewIO, receivedScrewIO) /* 0x5736 */ \
    X(robot_net_slot_receivedScrewState, robotReceivedScrewState, receivedScrewState) /* 0x5739 */ \
    X(robot_net_slot_receivedModbusMasterParameter, robot_receivedModbusMasterParameter, reveivedModbusMaterParameter) /* 0x5746 */ \
    /* outer axes */ \
    X(robot_net_slot_outterAxisPos, robot_syncAxis_pos, recvOutterAxisPos) /* 0x7003 */ \
    X(robot_net_slot_outterAxisState, robot_syncAxis_state, recvOutterAxisState) /* 0x7004 */ \
    X(slot_receivedSyncCalibration, signal_syncCalibationState, receivedSyncCalibration) /* 0x7006 */ \
    X(slot_receivedSyncPositionerNum, signal_syncPositionerNum, receivedSyncPositionerNum) /* 0x700B */ \
    X(robot_net_slot_outterJointPara, robot_syncJoint_para, recvSyncJointPara) /* 0x7023 */ \
    X(slot_robot_net_slot_SyncJogSpeed, signal_robot_syncJogSpeed_data, signal_receivedSyncJogSpeed) /* 0x7026 */ \
    X(slot_robot_net_slot_SyncEncodeOverflow, signal_robot_syncEncodeOverflow_data, signal_ReceiveSyncEncodeOverflow) /* 0x7029 */ \
    X(robot_net_slot_outterZeroPoint, robot_syncZeroPoint, recvSyncZeroPoint) /* 0x7033 */ \
    X(robot_net_slot_OuterSingleCycle, robot_syncSingleCycle, receiveOuterSingleCycle) /* 0x7037 */ \
    X(robotNetSlotOutterAxisCalResult, robotSyncAxisCalResult, recvOutterCalResult) /* 0x7043 */ \
    /* calibration, 3D mouse, dynamics, collision, drag teaching, brake, remote */ \
    X(robot_net_slot_receivedAllowCalibration, signal_receivedAllowCalibration, receivedAllowCalibration) /* 0x710E */ \
    X(robot_net_slot_receivedThreeMouse, robot_threeMouse_para, receivedThreeMouse) /* 0x7303 */ \
    X(robot_net_slot_received3DMousePoint, robot_3DMouse_Point, received3DMousePoint) /* 0x7306 */ \
    X(robot_net_slot_received3DMouseMark, robot_3DMouse_Mark, received3DMouseMark) /* 0x7309 */ \
    X(robot_net_slot_receivedDynaPara, robot_dynaPara, receivedDynaPara) /* 0x7403 */ \
    X(robot_net_slot_receivedDynaIdentify, robot_dynaIdentify, receivedDynaIdentify) /* 0x7405 */ \
    X(robot_net_slot_receivedCollision, robot_collision, receivedCollision) /* 0x7408 */ \
    X(robot_net_slot_receivedCollisionPara, robot_collisionPara, receivedCollisionPara) /* 0x740B */ \
    X(robot_net_slot_receivedTorqFeedback, robot_torqFeedback, receivedTorqFeedback) /* 0x740E */ \
    X(robot_net_slot_receivedDragPara, robot_DragPara, receivedDragPara) /* 0x7506 */ \
    X(robot_net_slot_TrackData, robot_TrackData, receivedTrackData) /* 0x7603 */ \
    X(robot_net_slot_SafeCheck, robot_SafeCheck, receivedSafeCheck) /* 0x7605 */ \
    X(robot_net_slot_IdentificationData, robot_IdentificationData, receivedIdentificationData) /* 0x7607 */ \
    X(robot_net_slot_Finish, robot_Finish, receivedFinish) /* 0x7608 */ \
    X(robot_net_slot_TrackRange, robot_TrackRange, receivedTrackRange) /* 0x7609 */ \
    X(robot_net_slot_ErrorStop, robot_ErrorStop, receivedErrorStop) /* 0x760A */ \
    X(robot_net_slot_receiveBrakeAvoidCrushed, robot_receiveBrakeAvoidCrushed, receiveBrakeAvoidCrushed) /* 0x7703 */ \
    X(robot_net_slot_receiveBrakeAvoidCrushedDelay, robot_receiveBrakeAvoidCrushedDelay, receiveBrakeAvoidCrushedDelay) /* 0x7706 */ \
    X(robot_net_slot_receiveBrakeAvoidCrushedParam, robot_receiveBrakeAvoidCrushedParam, receiveBrakeAvoidCrushedParam) /* 0x7709 */ \
    X(robot_net_slot_receiveBrakeAvoidCrushedRecordtorq, robot_receiveBrakeAvoidCrushedRecordtorq, receiveBrakeAvoidCrushedRecordtorq) /* 0x770C */ \
    X(robot_net_slot_receiveRemoteCtl, robot_receiveRemoteCtl, receiveRemoteCtl) /* 0x7803 */ \
    /* punching and press tending */ \
    X(slot_receivedMaterialState, signal_receivedMaterialState, receivedMaterialState) /* 0x8002 */ \
    X(slot_receivedControlMode, signal_receivedControlMode, receivedControlMode) /* 0x8005 */ \
    X(slot_receivedPunchAmount, signal_receivedPunchAmount, receivedPunchAmount) /* 0x8007 */ \
    X(slot_receivedPunchEnable, signal_receivedPunchEnable, receivedPunchEnable) /* 0x800B */ \
    X(slot_receivedFixtrueAct, signal_receivedFixtrueAct, receivedFixtrueAct) /* 0x8010 */ \
    X(robot_net_slot_PunchState, signal_punch_state, receivedPunchState) /* 0x8014 */ \
    X(slot_receivedPunchPopup, signal_receivedPunchPopup, receivedPunchPopup) /* 0x8015 */ \
    X(robot_net_slot_ProcessNum, signal_ProcessNum, receivedProcessNum) /* 0x801A */ \
    X(robot_net_slot_ProcessParame, signal_ProcessParame, receivedProcessParame) /* 0x801D */ \
    X(robot_net_slot_CommunicationStatus, signal_CommunicationStatus, receivedCommunicationStatus) /* 0x8022 */ \
    X(robot_net_slot_feederStationSetting, signal_feederStationSet, receivedFeederStation) /* 0x802C */ \
    X(robot_net_slot_PunchIOPort, singal_Punch_IOPort, receivePunchIOPortData) /* 0x8030 */ \
    X(robot_net_slot_PunchIOStatus, singal_Punch_IOStatus, receivePunchStatusData) /* 0x8033 */ \
    X(robot_net_slot_PunchInterferenceSingle, singal_Punch_InterferenceSingle, receiveInterferecalibrationData) /* 0x8035 */ \
    X(robot_net_slot_PunchInterference, singal_Punch_Interference, receivePunchInterferenceData) /* 0x8038 */ \
    X(robot_net_slot_PunchFixture, singal_Punch_IOFixture, receivePunchFixtureData) /* 0x803B */ \
    X(slot_receivedPunchDelayTime, signal_receivedPunchDelayTime, receivedPunchDelayTime) /* 0x803F */ \
    X(slot_receivedPunchTrack, signal_receivedPunchTrack, receivedPunchTrack) /* 0x8042 */ \
    X(slot_receivedPunchPoint, signal_receivedPunchPoint, receivedPunchPoint) /* 0x8045 */ \
    X(robot_net_slot_CurTopPoint, signal_CurTopPoint, receivedCurTopPoint) /* 0x804D */ \
    X(robot_net_slot_punch_variable_cylinder_param, singal_Punch_variable_cylinder_param, receive_punch_variable_cylinder_data) /* 0x8050 */ \
    X(slot_receivedRunStatus, signal_receivedRunStatus, receivedRunStatus) /* 0x8052 */ \
    /* bus and payload */ \
    X(robot_net_slot_receiveCanOpenPara, robot_receiveCanOpenPara, receiveCanOpenPara) /* 0x8106 */ \
    X(robot_net_slot_receivePayloadPara, robot_receivePayloadPara, receivePayloadPara) /* 0x8132 */ \
    X(robot_net_slot_receivePayloadNumPara, robot_receivePayloadNumPara, receivePayloadNumPara) /* emitted by nothing */ \
    X(robot_net_slot_receiveAutoModifyAccPara, robot_receiveAutoModifyAccPara, receiveAutoModifyAccPara) /* 0x8142 */ \
    X(robot_net_slot_receiveReceiveAutoModifyAccThresholdpara, robot_receiveReceiveAutoModifyAccThresholdpara, receiveReceiveAutoModifyAccThresholdpara) /* 0x8149 */ \
    /* end */

// Relays that follow the same pattern but that the constructor leaves
// unconnected: a host connects them (e.g. to the link from getSharePoint).
#define OVK_UNWIRED_RELAY_TABLE(X) \
    /* not connected by the constructor: a host connects them */ \
    X(robot_net_slot_receiveTransCoordPos, robot_receiveTransCoordPos, receiveTransCoordPos) /* 0x2A13 */ \
    X(robot_net_slot_receivedIODinAlarm, robot_receivedIODinAlarm, receivedIODinAlarm) /* 0x2F43 */ \
    X(robot_net_slot_receivedIODoutAlarm, robot_receivedIODoutAlarm, receivedIODoutAlarm) /* 0x2F46 */ \
    X(robot_net_slot_receivedIODinPortName, robot_receivedIODinPortName, receivedIODinPortName) /* 0x2F49 */ \
    X(robot_net_slot_receivedIODoutPortName, robot_receivedIODoutPortName, receivedIODoutPortName) /* 0x2F4C */ \
    X(robot_net_slot_receivedIOAIPortName, robot_receivedIOAIPortName, receivedIOAIPortName) /* 0x2F4F */ \
    X(robot_net_slot_receivedIOAOPortName, robot_receivedIOAOPortName, receivedIOAOPortName) /* 0x2F52 */ \
    X(robot_net_slot_receivePalletData, robot_receivePalletData, receivePalletData) /* 0x4233 */ \
    X(robot_net_slot_receivedDragSwitch, robot_DragSwitch, receivedDragSwitch) /* emitted by nothing */ \
    /* end */

// Link notifications connected straight to a Robot signal of the same
// argument list.
#define OVK_STRAIGHT_RELAY_TABLE(X) \
    X(receivedReceiveRemotePara, signal_receivedReceiveRemotePara) /* 0x2C06 */ \
    X(receivevisualcarbinpara, signal_ReceivevisualCarbinPara) /* 0x4119 */ \
    X(receiveVisualCarbinPoint, signal_receiveVisualCarbinPoint) /* 0x411B */ \
    X(receiveCaculateVisualCarbinPoint, signal_receiveCaculateVisualCarbinPoint) /* 0x4120 */ \
    X(caculateVisualCarbinPointFinish, signal_caculateVisualCarbinPointFinish) /* 0x4121 */ \
    X(receivedSprayAnalog, robot_Spray_Analog) /* 0x4703 */ \
    X(receivedSprayDigital, robot_Spray_Digital) /* 0x4706 */ \
    X(receivedSpraySequence, robot_Spray_Sequence) /* 0x4709 */ \
    X(receivedSprayTrackPara, robot_Spray_TrackPara) /* 0x470C */ \
    X(receivedSprayHandOperatOne, robot_Spray_HandOperatOne) /* 0x4713 */ \
    X(receivedSprayHandOperatTwo, robot_Spray_HandOperatTwo) /* 0x4716 */ \
    X(receivedSprayHandOperatThree, robot_Spray_HandOperatThree) /* 0x4719 */ \
    X(received_threeD_mouse_port, receive_threeD_mouse_port) /* 0x730D */ \
    X(receivedDragTrackName, signal_DragTrackName) /* 0x7502 */ \
    X(receivedDragTrajParaOnOff, robot_DragTrajParaOnOff) /* 0x7509 */ \
    X(receivedDragTrajState, robot_DragTrajState) /* 0x750B */ \
    X(receivedDragMode, robot_DragMode) /* 0x7511 */ \
    /* end */

void Robot::wireRelays()
{
    // Auto connections throughout: the link emits on its own thread, so the
    // relays run queued on the facade's thread, in the order of arrival.
#define OVK_WIRE_RELAY(slot, signal, notification) \
    connectLink(SIGNAL(notification(QByteArray)), SLOT(slot(QByteArray)));
    OVK_RELAY_TABLE(OVK_WIRE_RELAY)
#undef OVK_WIRE_RELAY

#define OVK_WIRE_STRAIGHT(notification, signal) \
    connectLink(SIGNAL(notification(QByteArray)), SIGNAL(signal(QByteArray)));
    OVK_STRAIGHT_RELAY_TABLE(OVK_WIRE_STRAIGHT)
#undef OVK_WIRE_STRAIGHT

    connectLink(SIGNAL(receivedRobotTypeSlave(QByteArray)), SLOT(robot_net_slot_RobotTypeSlave(QByteArray)));
    connectLink(SIGNAL(receivedData(quint16, QByteArray)),
                SLOT(robot_net_slot_receivedDataProcess(quint16, QByteArray)));
    connectLink(SIGNAL(receivedRunningMode(quint8)), SLOT(robot_net_slot_runningStatusProcess(quint8)));
    connectLink(SIGNAL(ReceivedForcedInputStatus(QByteArray)),
                SLOT(robot_net_slot_forcedInputProcess(QByteArray)));
    connectLink(SIGNAL(ReceivedForcedAnalogInputStatus(QByteArray)),
                SLOT(robot_net_slot_forcedAnalogInputProcess(QByteArray)));
    connectLink(SIGNAL(receivedVisionRange(QByteArray)), SLOT(robot_net_slot_visionRange(QByteArray)));
    // 0x3504: a relay, which the Windows library also reads (below).
    connectLink(SIGNAL(receivedJobfileLine(QByteArray)), SLOT(robot_net_slot_JobfiletoLine(QByteArray)));
}

#define OVK_DEFINE_RELAY(slot, signal, notification) \
    void Robot::slot(const QByteArray& data) { emit signal(data); }
OVK_RELAY_TABLE(OVK_DEFINE_RELAY)
OVK_UNWIRED_RELAY_TABLE(OVK_DEFINE_RELAY)
#undef OVK_DEFINE_RELAY

void Robot::robot_net_slot_JobfiletoLine(const QByteArray& data)
{
    emit robot_JobfiletoLine(data);
#ifdef OVK_WINDOWS_BUILD
    // The Windows library keeps the running line for get_job_running_lines,
    // from whatever request the reply answers: an integer "num" in the int
    // range, a real cut toward zero, true 1, false and null 0. A payload that
    // is no JSON object, or has no "num", or whose "num" is text, an array,
    // an object or out of range, leaves the line as it was.
    Json::Value root;
    if (ovk::jsonread::parsePayload(data, root))
        ovk::jsonread::readIntMember(root, "num", jobRunningLine);
#endif
}

void Robot::robot_net_slot_RobotTypeSlave(const QByteArray& data)
{
    // The host only needs to know that the slave robot kinds changed; it
    // asks for them itself.
    Q_UNUSED(data)
    emit signal_updateRobotTypeSlave();
}

void Robot::robot_net_slot_receivedDataProcess(quint16 cmd, QByteArray data)
{
    emit robot_received_data(cmd, data);
}

void Robot::robot_net_slot_runningStatusProcess(quint8 runningStatus)
{
    emit robot_running_status_changed(runningStatus);
}

// Forced digital and analog input reports end here.
void Robot::robot_net_slot_forcedInputProcess(QByteArray data)
{
    Q_UNUSED(data)
}

void Robot::robot_net_slot_forcedAnalogInputProcess(QByteArray data)
{
    Q_UNUSED(data)
}

void Robot::servoerrordelete()
{
    emit robot_servoerrordelete();
}

void Robot::setWeldManulOperateVisible(int ok)
{
    emit robot_weldManulOperateVisible(ok);
}

void Robot::light_switch(unsigned int, unsigned int)
{
}

void Robot::monitor_light_on()
{
    light_switch(0, 1);
}

void Robot::robot_net_slot_visionRange(QByteArray data)
{
    using namespace ovk::jsonread;
    // "maxX minX maxY minY maxZ minZ": the texts that the report has, each but
    // "minZ" followed by one space; a missing member leaves no gap. A member
    // that is not a text (true/false and null read as "true", "false" and "")
    // counts as missing.
    QByteArray text;
    Json::Value root;
    if (parsePayload(data, root)) {
        std::string value;
        for (const char* name : {"maxX", "minX", "maxY", "minY", "maxZ"}) {
            if (has(root, name) && toText(member(root, name), value)) {
                text.append(value.data(), static_cast<int>(value.size()));
                text.append(' ');
            }
        }
        if (has(root, "minZ") && toText(member(root, "minZ"), value))
            text.append(value.data(), static_cast<int>(value.size()));
    }
    emit robot_visionRange_data_check(text);
}
