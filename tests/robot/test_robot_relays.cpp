// Reply relays and parameter-file names in the facade: every relayed report
// reaches its Robot signal unchanged (through the controller simulator on
// 127.0.0.140), the members that differ from the plain relay, the vision-range
// text, the parameter-file tables, the file-list request (127.0.0.141) and the
// menu-picture paths.
#include "controllersim.h"
#include "robot.h"
#include "robot_sim_test.h"
#include "robot_test_util.h"
#include "tcpconnectmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using robottest::waitFor;

namespace {

// One expected relay: a report word pushed by the simulator and the name of the Robot signal that
// must carry its payload.
struct RelayRow {
    // Command word that the simulator sends.
    quint16 word;
    const char* signal; // Robot signal with one QByteArray parameter
};

// The reports relayed one to one: command word and the Robot signal it must
// reach. 0x4115 reaches two signals.
const RelayRow kRelays[] = {
    {0x2A09, "robotReceivedPosOver"},
    {0x2A16, "robotReceivedTrackingError"},
    {0x2A19, "robotReceivedOverlordProtect"},
    {0x2C03, "robot_programtitle_reflash"},
    {0x2E09, "receive_ControlComCycle"},
    {0x2E19, "robot_RobotSyncAxle"},
    {0x2E1C, "robot_ENI"},
    {0x2F06, "receive_moreRobot_ResetPosition"},
    {0x2F11, "signal_doubleRobotPosition"},
    {0x2F1C, "robot_receiveReservation"},
    {0x3119, "signal_mainJob"},
    {0x3205, "robot_receiveCollisionDetectDragTeach"},
    {0x3207, "robot_receiveClearCollision"},
    {0x3306, "robot_mtservo_error"},
    {0x3403, "robot_Rec_ControlVersion"},
    {0x3504, "robot_JobfiletoLine"},
    {0x3B06, "robot_Decare_Param"},
    {0x3B09, "robot_EncoderPara"},
    {0x3F09, "robot_interfereIO_data"},
    {0x9106, "signal_curRunLine"},
    {0x4003, "robot_weldCheckData"},
    {0x4006, "robot_match_data_check"},
    {0x4009, "robot_arcset_data_check"},
    {0x400D, "robot_waveweld_data_check"},
    {0x400F, "robot_waveweld_IUmatch"},
    {0x4013, "robot_weldIO_data_get"},
    {0x4016, "robot_receiveWeldMonitor"},
    {0x401C, "robot_weldEnableState"},
    {0x401F, "robot_receivedWelder"},
    {0x4023, "robot_receivedWelderState"},
    {0x4025, "signal_weldParaNotes"},
    {0x4027, "robot_receivedWeldRecord"},
    {0x402A, "robot_receiveWeldAdjustment"},
    {0x4053, "robot_get_weldIntersectionPoint"},
    {0x4054, "robot_get_weldIntersectionCal"},
    {0x4057, "robot_get_weldIntersectionPara"},
    {0x4063, "robot_receiveOuterWeldTorchParam"},
    {0x4067, "robot_receiveOuterWeldType"},
    {0x4103, "robot_vision_para"},
    {0x4106, "robot_visionpos_para"},
    {0x4115, "robot_visionpos_para"},
    {0x4108, "robot_receiveVisionDebugPosList"},
    {0x4111, "robot_visionposgesture_para"},
    {0x4113, "robot_visionpostrytakephoto_para"},
    {0x4115, "robot_vision_ip"},
    {0x4132, "robot_laser_para"},
    {0x4135, "signal_sensorType"},
    {0x4138, "robot_track_para"},
    {0x413B, "robot_search_para"},
    {0x4141, "robot_laser_Calibate"},
    {0x4143, "robot_laser_CalibateReCord"},
    {0x4146, "robot_laser_CalibateResult"},
    {0x414A, "signal_calibrated"},
    {0x4152, "robot_arc_TrackCOMM"},
    {0x4155, "robot_arc_TrackCOMP"},
    {0x4158, "robot_arc_hTrackCOMP"},
    {0x4162, "signal_arcSearchPara"},
    {0x4166, "robot_arc_vol_TrackCOMP"},
    {0x4171, "signal_trackSensorType"},
    {0x4182, "robot_tcp_para"},
    {0x4243, "robot_pallet_LocATPara"},
    {0x4249, "robot_piece_LocAT"},
    {0x4303, "robot_receiveControlIp"},
    {0x4306, "robot_receiveConntrollerInitState"},
    {0x4403, "robot_recLaserChangerIoSet"},
    {0x4406, "robot_recLaserTechParam"},
    {0x4409, "robot_recLaserChangerAnalog"},
    {0x440C, "robot_recCutTechParam"},
    {0x440F, "robot_change_CurrentState"},
    {0x4413, "robot_change_ShotParameter"},
    {0x4419, "robot_recLaserChangerAnalogSet"},
    {0x4603, "robot_Polish_Para"},
    {0x4803, "robot_trackConBasic_para"},
    {0x4806, "robot_trackConTool_para"},
    {0x4808, "robot_trackSpeed_para"},
    {0x480F, "robot_TrackConUerPoint_para"},
    {0x4813, "robot_trackConCalibration_para"},
    {0x4817, "robot_trackConSensorPos_para"},
    {0x4819, "robot_trackConCaliSensorPoint_para"},
    {0x481D, "robot_trackConCaliSensorPos_para"},
    {0x4832, "robot_trackConPosr_para"},
    {0x4834, "robot_calibrationPos_para"},
    {0x483C, "robot_WaitPoint"},
    {0x483E, "robot_CalibarteRespond"},
    {0x5023, "robot_runningtime_update"},
    {0x505C, "robot_ControlSys_Clock"},
    {0x5066, "signal_receiveBackupParam"},
    {0x5068, "signal_receiveBackupRestoreParam"},
    {0x5073, "receive_servo_Param"},
    {0x5093, "receive_his_cmd"},
    {0x50A3, "robot_runModeAutoMan"},
    {0x50C3, "signal_gloablAutoRun"},
    {0x50C6, "signal_gloablAutoRunState"},
    {0x5508, "robot_FileName_Need_DownOrUp"},
    {0x5603, "robot_rec_allGlobalPosition"},
    {0x5609, "robot_get_globalVariant"},
    {0x5613, "robot_receiveLocalVariantPosP"},
    {0x5616, "robot_receiveLocalVariantPosE"},
    {0x5619, "robot_receiveLocalVariantValue"},
    {0x5703, "robot_receivedModbusProgram_reflash"},
    {0x5713, "robot_receivedModbusSlaveParameter"},
    {0x5717, "robot_receivedModbusCheckHeart"},
    {0x5723, "robot_receivedUploadEnable"},
    {0x5726, "robot_receivedUploadPara"},
    {0x5729, "robot_receivedDAformat"},
    {0x5733, "robotReceivedScrewPara"},
    {0x5736, "robotReceivedScrewIO"},
    {0x5739, "robotReceivedScrewState"},
    {0x5746, "robot_receivedModbusMasterParameter"},
    {0x7003, "robot_syncAxis_pos"},
    {0x7004, "robot_syncAxis_state"},
    {0x7006, "signal_syncCalibationState"},
    {0x700B, "signal_syncPositionerNum"},
    {0x7023, "robot_syncJoint_para"},
    {0x7026, "signal_robot_syncJogSpeed_data"},
    {0x7029, "signal_robot_syncEncodeOverflow_data"},
    {0x7033, "robot_syncZeroPoint"},
    {0x7037, "robot_syncSingleCycle"},
    {0x7043, "robotSyncAxisCalResult"},
    {0x710E, "signal_receivedAllowCalibration"},
    {0x7303, "robot_threeMouse_para"},
    {0x7306, "robot_3DMouse_Point"},
    {0x7309, "robot_3DMouse_Mark"},
    {0x7403, "robot_dynaPara"},
    {0x7405, "robot_dynaIdentify"},
    {0x7408, "robot_collision"},
    {0x740B, "robot_collisionPara"},
    {0x740E, "robot_torqFeedback"},
    {0x7506, "robot_DragPara"},
    {0x7603, "robot_TrackData"},
    {0x7605, "robot_SafeCheck"},
    {0x7607, "robot_IdentificationData"},
    {0x7608, "robot_Finish"},
    {0x7609, "robot_TrackRange"},
    {0x760A, "robot_ErrorStop"},
    {0x7703, "robot_receiveBrakeAvoidCrushed"},
    {0x7706, "robot_receiveBrakeAvoidCrushedDelay"},
    {0x7709, "robot_receiveBrakeAvoidCrushedParam"},
    {0x770C, "robot_receiveBrakeAvoidCrushedRecordtorq"},
    {0x7803, "robot_receiveRemoteCtl"},
    {0x8002, "signal_receivedMaterialState"},
    {0x8005, "signal_receivedControlMode"},
    {0x8007, "signal_receivedPunchAmount"},
    {0x800B, "signal_receivedPunchEnable"},
    {0x8010, "signal_receivedFixtrueAct"},
    {0x8014, "signal_punch_state"},
    {0x8015, "signal_receivedPunchPopup"},
    {0x801A, "signal_ProcessNum"},
    {0x801D, "signal_ProcessParame"},
    {0x8022, "signal_CommunicationStatus"},
    {0x802C, "signal_feederStationSet"},
    {0x8030, "singal_Punch_IOPort"},
    {0x8033, "singal_Punch_IOStatus"},
    {0x8035, "singal_Punch_InterferenceSingle"},
    {0x8038, "singal_Punch_Interference"},
    {0x803B, "singal_Punch_IOFixture"},
    {0x803F, "signal_receivedPunchDelayTime"},
    {0x8042, "signal_receivedPunchTrack"},
    {0x8045, "signal_receivedPunchPoint"},
    {0x804D, "signal_CurTopPoint"},
    {0x8050, "singal_Punch_variable_cylinder_param"},
    {0x8052, "signal_receivedRunStatus"},
    {0x8106, "robot_receiveCanOpenPara"},
    {0x8132, "robot_receivePayloadPara"},
    {0x8142, "robot_receiveAutoModifyAccPara"},
    {0x8149, "robot_receiveReceiveAutoModifyAccThresholdpara"},
    // straight to the signal
    {0x2C06, "signal_receivedReceiveRemotePara"},
    {0x4119, "signal_ReceivevisualCarbinPara"},
    {0x411B, "signal_receiveVisualCarbinPoint"},
    {0x4120, "signal_receiveCaculateVisualCarbinPoint"},
    {0x4121, "signal_caculateVisualCarbinPointFinish"},
    {0x4703, "robot_Spray_Analog"},
    {0x4706, "robot_Spray_Digital"},
    {0x4709, "robot_Spray_Sequence"},
    {0x470C, "robot_Spray_TrackPara"},
    {0x4713, "robot_Spray_HandOperatOne"},
    {0x4716, "robot_Spray_HandOperatTwo"},
    {0x4719, "robot_Spray_HandOperatThree"},
    {0x730D, "receive_threeD_mouse_port"},
    {0x7502, "signal_DragTrackName"},
    {0x7509, "robot_DragTrajParaOnOff"},
    {0x750B, "robot_DragTrajState"},
    {0x7511, "robot_DragMode"},
};

// Builds the string that SIGNAL() would produce, so a spy can be made from a name held at run
// time. For example, "robot_ENI" gives "2robot_ENI(QByteArray)".
QByteArray signature(const char* name, const char* params = "(QByteArray)")
{
    // "2" marks a signal, as SIGNAL() writes it.
    return QByteArray("2") + name + params;
}

// Gives each word its own payload, so a spy's argument shows which report it came from. For
// example, 0x2A09 gives "{\"word\":10761}\n".
QByteArray payloadOf(quint16 word)
{
    return "{\"word\":" + QByteArray::number(word) + "}\n";
}

} // namespace

// The tests use the inherited connectTo, robot, sim and kReplyTimeoutMs.
class RobotRelaysSim : public robottest::SimRobotTest
{
};

// Pushes every relayed report once. Each signal must then carry exactly its expected payloads in
// order, while the reports outside the table reach only their own signals.
TEST_F(RobotRelaysSim, EveryReportReachesItsSignalUnchanged)
{
    // The facade is connected to the simulator at this address.
    connectTo("127.0.0.140");

    // Expected payloads per signal, in the order the words are pushed.
    std::map<std::string, std::vector<QByteArray>> expected;
    // The set drops the repeated 0x4115 and orders the words ascending. Both building the
    // expectations and pushing walk this set, so their orders agree.
    std::set<quint16> words;
    for (const RelayRow& row : kRelays)
        words.insert(row.word);
    // A word with two rows adds its payload to both signals. robot_visionpos_para therefore
    // expects the 0x4106 payload and then the 0x4115 payload.
    for (quint16 word : words) {
        for (const RelayRow& row : kRelays) {
            if (row.word == word)
                expected[row.signal].push_back(word == 0x4009 ? QByteArray() : payloadOf(word));
        }
    }
    // One spy per distinct signal name, so a signal fed by two words is counted once across both.
    std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
    for (const auto& e : expected) {
        spies[e.first] = std::make_unique<QSignalSpy>(robot, signature(e.first.c_str()).constData());
        // isValid fails when Robot has no such signal with one QByteArray parameter, which catches
        // a misspelt row.
        ASSERT_TRUE(spies[e.first]->isValid()) << e.first;
    }
    QSignalSpy noArg(robot, SIGNAL(signal_updateRobotTypeSlave()));
    QSignalSpy generic(robot, SIGNAL(robot_received_data(quint16, QByteArray)));
    // This spy receives the text built from the 0x3F06 report pushed below.
    QSignalSpy range(robot, SIGNAL(robot_visionRange_data_check(QByteArray)));
    // The 0x2F43 report: no connection reaches this signal until the end of the test.
    QSignalSpy unwired(robot, SIGNAL(robot_receivedIODinAlarm(QByteArray)));
    // The two relays of 0x4115 run in the order the link emits them.
    std::vector<std::string> order;
    // These lambdas record the order in which the two 0x4115 relays fire.
    QObject::connect(robot, &Robot::robot_vision_ip, robot, [&](QByteArray) { order.push_back("ip"); });
    QObject::connect(robot, &Robot::robot_visionpos_para, robot, [&](QByteArray) { order.push_back("pos"); });

    // 0x4009 is pushed with an empty payload, as the expectations above assume.
    for (quint16 word : words)
        ASSERT_TRUE(sim->link().push(word, word == 0x4009 ? QByteArray() : payloadOf(word)));
    // Reports with no signal of their own, then the ones that differ.
    ASSERT_TRUE(sim->link().push(0x360E, payloadOf(0x360E)));
    // 0x360E and 0x3613 have no signal of their own; the checks below show that neither produces
    // the generic report.
    ASSERT_TRUE(sim->link().push(0x3613, payloadOf(0x3613)));
    // The unconnected report, later checked against the unwired spy.
    ASSERT_TRUE(sim->link().push(0x2F43, payloadOf(0x2F43)));
    ASSERT_TRUE(sim->link().push(0x2E16, payloadOf(0x2E16)));
    // The values run from "1" to "6" in the key order maxX, minX, maxY, minY, maxZ, minZ. The
    // relayed text therefore reads "1 2 3 4 5 6" only if that order is kept.
    ASSERT_TRUE(sim->link().push(0x3F06, "{\"maxX\":\"1\",\"minX\":\"2\",\"maxY\":\"3\",\"minY\":\"4\",\"maxZ\":\"5\",\"minZ\":\"6\"}"));
    // A word with no row and a one-byte payload. It should surface only as the generic report.
    ASSERT_TRUE(sim->link().push(0x1234, QByteArray(1, '\x07')));

    // Counts are compared with >= so the wait ends as soon as everything is in; the exact counts
    // are checked afterwards.
    auto allArrived = [&] {
        for (const auto& e : expected) {
            if (spies[e.first]->count() < static_cast<int>(e.second.size()))
                return false;
        }
        return noArg.count() >= 1 && range.count() >= 1 && generic.count() >= 1;
    };
    // 0x1234 went last: once it is out, every earlier report has been relayed
    // (queued calls keep the order of arrival).
    ASSERT_TRUE(waitFor(allArrived, 60000));

    // Exact counts and payloads per signal. An extra or reordered emission fails here even though
    // the wait above had already passed.
    for (const auto& e : expected) {
        QSignalSpy& spy = *spies[e.first];
        ASSERT_EQ(spy.count(), static_cast<int>(e.second.size())) << e.first;
        for (int i = 0; i < spy.count(); ++i)
            EXPECT_EQ(spy.at(i).at(0).toByteArray(), e.second[static_cast<std::size_t>(i)]) << e.first;
    }
    EXPECT_EQ(noArg.count(), 1);
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.at(0).at(0).toByteArray(), QByteArray("1 2 3 4 5 6"));
    // 0x4106 fires "pos". Then 0x4115 fires "ip" before "pos", matching the order its relays are
    // emitted in.
    EXPECT_EQ(order, (std::vector<std::string>{"pos", "ip", "pos"})); // 0x4106, then 0x4115
    // Only the word without a row comes out as the generic report; the forced
    // input reports and the unconnected 0x2F43 reach no signal.
    ASSERT_EQ(generic.count(), 1);
    // The word and payload are both passed through unchanged.
    EXPECT_EQ(generic.at(0).at(0).value<quint16>(), 0x1234);
    EXPECT_EQ(generic.at(0).at(1).toByteArray(), QByteArray(1, '\x07'));
    // Zero: the 0x2F43 report reached nothing while the relay slot was unconnected.
    EXPECT_EQ(unwired.count(), 0);

    // A host that connects the unwired relay gets the report.
    ASSERT_TRUE(QObject::connect(robot->getSharePoint().data(), SIGNAL(receivedIODinAlarm(QByteArray)), robot,
                                 SLOT(robot_net_slot_receivedIODinAlarm(QByteArray))));
    // The same report again, now that its relay slot is connected.
    ASSERT_TRUE(sim->link().push(0x2F43, payloadOf(0x2F43)));
    ASSERT_TRUE(waitFor([&] { return unwired.count() == 1; }, kReplyTimeoutMs));
    // The payload arrives unchanged through the newly connected relay.
    EXPECT_EQ(unwired.at(0).at(0).toByteArray(), payloadOf(0x2F43));
}

// The file-list request is sent through whichever facade is current in _pInstance, not through the
// object it is called on.
TEST_F(RobotRelaysSim, FileNameListRequestGoesThroughTheCurrentFacade)
{
    // The facade is connected to the simulator at this address.
    connectTo("127.0.0.141");
    // Asks for the export list: the payload carries "isExport":true.
    robot->getConFigFileNameList(true);
    // Called on another facade object: still the current one's controller.
    Robot other{QString()};
    // This line makes robot the current facade, so the call on `other` goes out through robot's
    // link.
    Robot::_pInstance = robot;
    other.getConFigFileNameList(false);
    // Waits until two 0x5507 frames have arrived.
    ASSERT_TRUE(sim->link().waitForFrame(0x5507, kReplyTimeoutMs, 2));
    const std::vector<ovksim::SimFrame> frames = sim->link().framesWithWord(0x5507);
    ASSERT_EQ(frames.size(), 2u);
    // Frames arrive in call order, with the flag written as a JSON boolean.
    EXPECT_EQ(frames[0].payload, QByteArray("{\"isExport\":true}\n"));
    EXPECT_EQ(frames[1].payload, QByteArray("{\"isExport\":false}\n"));

    // Without a current facade nothing is sent and none is made.
    Robot::_pInstance = nullptr;
    // With no current facade the call sends no frame, and the next line confirms it created no
    // facade either.
    other.getConFigFileNameList(true);
    EXPECT_EQ(Robot::_pInstance, nullptr);
    Robot::_pInstance = robot;
    // A frame sent after the null-facade call, giving the test something to wait for before it
    // counts.
    robot->getConFigFileNameList(false); // a marker behind it
    ASSERT_TRUE(sim->link().waitForFrame(0x5507, kReplyTimeoutMs, 3));
    // Three frames: the two above plus the marker.
    EXPECT_EQ(sim->link().framesWithWord(0x5507).size(), 3u);
}

// These tests use the inherited `robot` directly, with no simulator.
class RobotRelays : public robottest::FacadeTest
{
};

// The vision-range text is checked for each payload, including malformed ones.
TEST_F(RobotRelays, VisionRangeText)
{
    struct Case {
        QByteArray payload;
        QByteArray text;
    };
    // The fields always come out in the order maxX, minX, maxY, minY, maxZ, minZ, whatever the key
    // order, with a space after each of the first five that is present. A missing key drops both
    // its value and its space. null counts as present but empty, and booleans appear as "true" or
    // "false". Trailing text after the object and bytes after a NUL are ignored.
    const Case cases[] = {
        {"{\"minZ\":\"6\",\"maxZ\":\"5\",\"minY\":\"4\",\"maxY\":\"3\",\"minX\":\"2\",\"maxX\":\"1\"}", "1 2 3 4 5 6"},
        {"{\"maxX\":\"1\",\"minX\":\"2\",\"minY\":\"4\",\"maxZ\":\"5\",\"minZ\":\"6\"}", "1 2 4 5 6"},
        {"{\"maxX\":\"1\",\"minX\":\"2\",\"maxY\":\"3\",\"minY\":\"4\",\"maxZ\":\"5\"}", "1 2 3 4 5 "},
        {"{\"maxX\":true,\"minX\":null,\"minZ\":false}", "true  false"},
        {"{\"maxX\":\"\xe6\xaf\xab\xe7\xb1\xb3\"} // mm", "\xe6\xaf\xab\xe7\xb1\xb3 "},
        {QByteArray("{\"minZ\":\"a\"}\0{", 14), "a"},
        // Numbers, arrays and objects count as missing; other roots give nothing.
        {"{\"maxX\":1.5,\"minX\":[\"x\"],\"maxY\":{},\"minZ\":\"z\"}", "z"},
        {"[\"maxX\"]", ""},
        {"\"maxX\"", ""},
        {"{}", ""},
        {"not json", ""},
        {"", ""},
    };
    // Every payload, including the unparseable ones, emits exactly one text.
    QSignalSpy spy(&robot, SIGNAL(robot_visionRange_data_check(QByteArray)));
    for (const Case& c : cases) {
        robot.robot_net_slot_visionRange(c.payload);
        // takeLast empties the spy after each case, so this check proves that the current call
        // emitted.
        ASSERT_FALSE(spy.isEmpty());
        // The payload is printed on failure, which shows which case broke.
        EXPECT_EQ(spy.takeLast().at(0).toByteArray(), c.text) << c.payload.constData();
    }
}

// These members do something other than pass a payload to a signal: they convert a type, emit
// without an argument, or are called directly rather than from a report.
TEST_F(RobotRelays, MembersThatDifferFromThePlainRelay)
{
    QSignalSpy running(&robot, SIGNAL(robot_running_status_changed(quint8)));
    QSignalSpy payloadNum(&robot, SIGNAL(robot_receivePayloadNumPara(QByteArray)));
    QSignalSpy servoErr(&robot, SIGNAL(robot_servoerrordelete()));
    QSignalSpy weld(&robot, SIGNAL(robot_weldManulOperateVisible(int)));
    QSignalSpy noArg(&robot, SIGNAL(signal_updateRobotTypeSlave()));
    // Notifications the dispatcher never emits, but the constructor connects;
    // on the facade's own thread the auto connections run at once.
    TcpConnectModule* link = robot.getSharePoint().data();
    // 200 arrives as the same quint8 value on robot_running_status_changed.
    emit link->receivedRunningMode(quint8(200));
    emit link->receivePayloadNumPara("p");
    // Even a payload that is not JSON produces the argument-free signal, once.
    emit link->receivedRobotTypeSlave("not even json");
    robot.servoerrordelete();
    // The value -3 is passed on unchanged, showing that the value is not checked against a range.
    robot.setWeldManulOperateVisible(-3);
    // Nothing here asserts on this call; the test only runs it.
    robot.monitor_light_on();
    ASSERT_EQ(running.count(), 1);
    EXPECT_EQ(running.at(0).at(0).value<quint8>(), 200);
    ASSERT_EQ(payloadNum.count(), 1);
    EXPECT_EQ(payloadNum.at(0).at(0).toByteArray(), QByteArray("p"));
    EXPECT_EQ(noArg.count(), 1);
    EXPECT_EQ(servoErr.count(), 1);
    ASSERT_EQ(weld.count(), 1);
    EXPECT_EQ(weld.at(0).at(0).toInt(), -3);
}

// The lookup table used depends on robotSum: 1 selects the single-robot names and any other value
// tested selects the multi-robot names. Lookups never add rows.
TEST_F(RobotRelays, ParameterFileTablesFollowTheRobotCount)
{
    // The multi-robot table has 47 rows and the single-robot table has 26.
    EXPECT_EQ(robot.configFileNamesMulti.size(), 47);
    EXPECT_EQ(robot.configFileNamesSingle.size(), 26);
    // Every single-robot file is a multi-robot file too.
    for (const QString& name : robot.configFileNamesSingle.keys())
        EXPECT_TRUE(robot.configFileNamesMulti.contains(name)) << name.toStdString();

    // A new facade starts with one robot, so the single-robot table applies.
    ASSERT_EQ(robot.get_robot_sum(), 1);
    EXPECT_TRUE(robot.checkConFigFileName("Robot_A.json"));
    EXPECT_EQ(robot.getChineseConFigFileName("Robot_A.json"), QString::fromUtf8("参数配置"));
    // Names for a second robot are not in the single-robot table.
    EXPECT_FALSE(robot.checkConFigFileName("Robot_B.json"));
    EXPECT_FALSE(robot.checkConFigFileName("position_R2.json"));
    EXPECT_EQ(robot.getChineseConFigFileName("slaveTypeLib.json"), QString::fromUtf8("伺服自定义添加配置"));

    // With two robots the multi-robot table applies, and Robot_A.json now returns a different name
    // than it did with one robot.
    robot.robotSum.store(2);
    EXPECT_TRUE(robot.checkConFigFileName("Robot_B.json"));
    EXPECT_EQ(robot.getChineseConFigFileName("Robot_B.json"), QString::fromUtf8("机器人2参数配置"));
    EXPECT_EQ(robot.getChineseConFigFileName("Robot_A.json"), QString::fromUtf8("机器人1参数配置"));
    // A robot 4 file is found even with robotSum at 2, so the multi table is not trimmed to the
    // robot count.
    EXPECT_EQ(robot.getChineseConFigFileName("R4spray.json"), QString::fromUtf8("机器人4喷涂参数配置"));

    // Exact names only; asking for an unknown one adds nothing.
    for (int sum : {0, 1, 4}) {
        robot.robotSum.store(sum);
        // Matching is exact and case-sensitive: "Controller.json" fails for every count tried,
        // while "controller.json" succeeds.
        EXPECT_FALSE(robot.checkConFigFileName("Controller.json"));
        EXPECT_TRUE(robot.getChineseConFigFileName("Controller.json").isEmpty());
        // Asking again still fails, so the lookup on the line above did not add "Controller.json".
        EXPECT_FALSE(robot.checkConFigFileName("Controller.json"));
        EXPECT_TRUE(robot.checkConFigFileName("controller.json"));
    }
    // The table sizes are unchanged after all these lookups.
    EXPECT_EQ(robot.configFileNamesMulti.size(), 47);
    EXPECT_EQ(robot.configFileNamesSingle.size(), 26);

    // Filling again writes the same rows.
    robot.initConfigFileNameMap();
    // Refilling leaves the sizes at 47 and 26, so rows are replaced, not appended.
    EXPECT_EQ(robot.configFileNamesMulti.size(), 47);
    EXPECT_EQ(robot.configFileNamesSingle.size(), 26);
}

// Menu pictures come from change/img beside the executable when the file exists there. Otherwise
// they come from the built-in resource path.
TEST_F(RobotRelays, PagePicturesPreferTheUsersFolder)
{
    // The user folder is created if it is missing, so the test can write into it.
    const QString folder = QCoreApplication::applicationDirPath() + "/change/img";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = "ovk_relays_test_picture";
    const QString png = folder + "/" + name + ".png";
    const QString bare = folder + "/" + name;
    // Leftovers from an earlier run are removed so the first checks see no user file.
    QFile::remove(png);
    QFile::remove(bare);

    // With no user file, the stylesheet points at the resource. The page form adds ".png" to the
    // name itself.
    EXPECT_EQ(robot.getPagePicture(name),
              "border-image: url(:/MenuBarImages/Resources/btnMenu/" + name + ".png);color:rgb(255,255,255);");
    EXPECT_EQ(robot.getPagePictureIcon(name + ".png"), ":/MenuBarImages/Resources/btnMenu/" + name + ".png");

    // An empty file is enough, because only its existence is checked.
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The user file now wins for both the page form and the icon form.
    EXPECT_EQ(robot.getPagePicture(name), "border-image: url(" + png + ");color:rgb(255,255,255);");
    EXPECT_EQ(robot.getPagePictureIcon(name + ".png"), png);
    // The icon form adds no extension: the bare name finds only a bare file.
    EXPECT_EQ(robot.getPagePictureIcon(name), ":/MenuBarImages/Resources/btnMenu/" + name);

    // Removing the file cleans up and shows the lookup falling back to the resource.
    ASSERT_TRUE(QFile::remove(png));
    // The stylesheet points back at the resource once the user file is gone.
    EXPECT_EQ(robot.getPagePicture(name),
              "border-image: url(:/MenuBarImages/Resources/btnMenu/" + name + ".png);color:rgb(255,255,255);");
}
