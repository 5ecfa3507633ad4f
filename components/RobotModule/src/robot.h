#pragma once
// The robot facade: one controller connection. The Robot owns the controller
// link, keeps the last value the controller reported for each state item,
// sends requests, handles the link's notifications and re-emits what it learns
// as Qt signals. Host programs (and the C interface) reach the current facade
// through getInstance / getInstanceIP.
//
// The facade's code is split by family: robot.cpp holds the object, the
// singleton and the constructor; each family of requests and reply slots
// lives in robot_<family>.cpp together with its wiring function
// wire<Family>(), which makes that family's connections to the link and which
// the constructor calls.
//
// Threads: the Robot belongs to the thread that constructs it (the host
// thread). Reply slots connected directly to the link run on the link thread;
// every field they write is either atomic or guarded by valuesMutex, and
// blocking queries order those writes before the host's reads through the
// rendezvous (robot_func_sync_init / wait / done).
#include "robottype.h"
#include "showmessage.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <chrono>
#include <string>

class QTimer;
enum OperationMode : int;
class TcpConnectModule;
class TcpUpDownFile;

// Waits `ms` milliseconds while processing the calling thread's Qt events
// (same as Robot::Delayms).
void Delayms(unsigned int ms);

class Robot : public QObject
{
    Q_OBJECT
public:
    // Upper bound of one blocking wait for a reply (robot_func_sync_wait).
    static constexpr int kSyncWaitTimeoutMs = 3000;
    // Longest slice of event processing inside Delayms.
    static constexpr int kDelaySliceMs = 100;
    // Port and period of the controller link.
    static constexpr quint16 kLinkPort = 6001;
    static constexpr int kLinkPeriod = 300000;

    // Motor speed or torque of the current robot: robot joints and their
    // maxima (7 each), outer axes and their maxima (5 each).
    struct MotorValues {
        std::array<double, 7> axes{};
        std::array<double, 7> maxAxes{};
        std::array<double, 5> sync{};
        std::array<double, 5> maxSync{};
    };
    // Motor overload: robot joints (7) and outer axes (5).
    struct MotorLoad {
        std::array<double, 7> axes{};
        std::array<double, 5> sync{};
    };

    explicit Robot(QString ip, QObject* parent = nullptr);
    ~Robot() override;

    // ---- singleton (host thread only) ----
    // The current facade; a new one with an empty address when there is none.
    // For host programs: code inside the library uses the facade it was
    // given (or currentInstance()) and never makes one as a side effect.
    static Robot* getInstance();
    // The current facade; a new one with `ip` when there is none (an existing
    // facade keeps its own address).
    static Robot* getInstanceIP(QString ip);
    // The current facade or null; never creates one.
    static Robot* currentInstance();

    // ---- plain accessors ----
    int get_servo_state() const { return servoState.load(); }
    int get_teach_mode() const { return operationMode.load(); }
    int get_deadman_state() const { return deadmanState.load(); }
    unsigned char get_coord_state() const { return coordState.load(); }
    bool get_jogTimer_state() const { return jogging.load(); }
    bool get_fb_state() const { return fbState; }
    int get_morerobot_R1_servo_state() const { return robotServoState[0].load(); }
    int get_morerobot_R2_servo_state() const { return robotServoState[1].load(); }
    int get_morerobot_R3_servo_state() const { return robotServoState[2].load(); }
    int get_morerobot_R4_servo_state() const { return robotServoState[3].load(); }
    int get_toolCoord() const { return toolNumber.load(); }
    int get_userCoord() const { return userNumber.load(); }
    int get_robot_sum() const { return robotSum.load(); }
    bool get_apply() const { return applyDH.load(); }
    int getSyncAxisNumStateFlag() const { return syncAxisNumStateFlag; }
    int get_currentrobot_state() const { return runStatus.load(); }
    double get_varValue() const { return varValue; }
    std::string get_log() const;
    bool get_zero_set_mode() const { return zeroSetMode; }
    bool getIsConnected() const { return isConnected.load(); }
    QString getControllerID() const;
    QString getIp() const { return ip; }

    // ---- link control and sending (robot_link.cpp) ----
    // Starts the link thread; returns when its event loop and timers exist.
    void startTcpThread();
    // True from a manual stop until the next manual start.
    bool get_handDisConnect() const;
    // Hands one request to the link; true when the frame reached the socket.
    // Any thread may call it.
    bool sendCommandData(const quint16& command, const QByteArray& payload);
    bool sendRawData(const QByteArray& data);
    // Asks the controller for its identity (0x5052).
    void getID();
    // Asks for the current robot's run state (0x3D02).
    void getRobotState();
    // Waits `ms` milliseconds while processing the calling thread's events,
    // in slices of at most kDelaySliceMs, sleeping while there are none.
    static void Delayms(unsigned int ms);
    // Refreshes the link's last-heartbeat time (file-channel traffic).
    void setLastDataRecvTime(QDateTime time);

    // ---- blocking rendezvous (robot_link.cpp) ----
    // Protocol: robot_func_sync_init(); send the request; robot_func_sync_wait();
    // then read the stored values. One query at a time, from one thread.
    void robot_func_sync_init();
    // Waits for the next robot_func_sync_done, at most kSyncWaitTimeoutMs,
    // and always leaves the mutex unlocked. True when woken, false on
    // time-out (the stored values are then the ones held before) or when the
    // calling thread had not taken the mutex with robot_func_sync_init.
    bool robot_func_sync_wait();
    // Wakes every waiter; called by the waking reply slots after they stored
    // their values.
    void robot_func_sync_done();
    // init + send + wait in one call; returns robot_func_sync_wait's result.
    bool robot_func_sync_request(quint16 command, const QByteArray& payload);

    // ---- positions and motor data (robot_positions.cpp) ----
    // Position query 0x2F07 for the current robot in frame `coord`.
    void getRobotPosition(int coord);
    // Position query 0x7012 of the synchronised outer axes (frame 0).
    void getRobotSyncPosition();
    // Copies of the last stored answers; each writes exactly the stated
    // number of doubles (a null pointer is skipped).
    void robot_get_current_position(double* out) const;                  // 6
    void robot_get_current_sync_position(double* out) const;             // 5
    void robot_get_motor_vel(double* vel, double* maxVel, double* velSync,
                             double* maxVelSync) const;                  // 7, 7, 5, 5
    void robot_get_motor_torque(double* torq, double* maxTorq, double* torqSync,
                                double* maxTorqSync) const;              // 7, 7, 5, 5
    void robot_get_motor_overload(double* load, double* loadSync) const; // 7, 5

    // ---- I/O, global variables, global positions (robot_io.cpp) ----
    // I/O image queries 0x3602, 0x3605, 0x3608, 0x360A (empty payload).
    void getDout();
    void getDin();
    void getAout();
    void getAin();
    // Variable query 0x560B; the kind comes from the name's prefix.
    void getGlobalVariant(std::string name);
    // Global position query 0x5605 for the current robot.
    void getGlobalPosition(std::string name);
    // Copies of the I/O images, 16 doubles each, and of the last global
    // position, 14 doubles (a null pointer is skipped).
    void robot_get_dout(double* out) const;
    void robot_get_din(double* out) const;
    void robot_get_aout(double* out) const;
    void robot_get_ain(double* out) const;
    void robot_get_global_position(double* out) const;
    // The stored value of a global variable by name ("GI", "GD", "GB" and
    // the number in its last three characters); 0.0 for another prefix or a
    // number outside the tables. A null name reads as an empty one.
    double robot_get_global_variant(const char* name) const;
    // Kind number of a variable name on the wire: "GB" 1, "GI" 2, "GD" 3,
    // anything else 0 (case-sensitive).
    static int globalVariantKind(const std::string& name);
    // Table index of a variable name: the integer value of its last three
    // characters, 0 when they are not one; may lie outside the tables
    // (999 is the last valid number, a name like GI-12 gives -12).
    static int globalVariantIndex(const std::string& name);
    // Number of entries of each global-variable table (numbers 0..999).
    static constexpr int kGlobalVarCount = 1000;

    // ---- file channel starters (robot_filechannel.cpp, component ovk_filechannel) ----
    // Each makes a new file-channel object for this facade (kept in
    // upDownFile, released by itself when its transfer ends): the job-file
    // synchronisation, and the upload of job files named "R1".."R4" + name.
    void downLoadJobFile();
    void setUpLoadJobFileName(QStringList names);

    // ---- motion state (robot_motion.cpp) ----
    // True when the servo state is 1; otherwise logs servo and deadman state.
    bool get_servo_deadman_state();
    // Jog speed last reported (0x2603): 1..100 percent, 101..103 increments.
    int get_cur_speed() const { return curSpeed.load(); }
    // Shortest spacing of the teach-box line reports (0x3502), on a
    // monotonic clock; info and warning reports restart it as well.
    static constexpr int kLineReportSpacingMs = 200;
    // Notes "a report just arrived" for that throttle (host thread).
    void markReport();

    // ---- jogging (robot_jog.cpp) ----
    // Period of the repeated jog request in teach mode.
    static constexpr int kJogRepeatMs = 200;
    // Starts jogging robot axis 1..7: one request at once, repeated every
    // kJogRepeatMs in teach mode. Needs servo state 3.
    void startJogTimer(int axis, bool positive);
    // Stops the repetition without telling the controller.
    void StopJogTimer();
    // Stops the repetition and sends the stop request 0x2902 for `axis`.
    void stopJointJog(int axis);
    // 1: the jog keys One..Five drive the outer axes O1..O5 (codes 8..12);
    // the controller's robot-selection report resets it to 0.
    void setOuterAxisJog(int flag) { outerAxisJog = flag; }
    int getOuterAxisJog() const { return outerAxisJog; }

    // ---- servo, mode, speed, stop, error clear (robot_servo.cpp) ----
    // Number of entries of the jog-speed scale VELOCITY.
    static constexpr int kVelocityCount = 24;
    void robot_servo_on();     // 0x2001 status 1
    void robot_servo_off();    // 0x2001 status 0
    void changeTeachMode();    // 0x2101 mode 0, straight to the link
    // Selects the scale entry for `speed` (1..100 percent, 101..103 the
    // increments); other values keep the selection. Sends nothing.
    void setSpeedIndex(qint8 speed);
    // The scale entry selected by setSpeedIndex.
    unsigned char get_robot_speed() const;
    void emit_RobotSpeedAcc();
    void emit_RobotSpeedDec();
    void pauseRobotMove();     // 0x2401 type 1
    // 0x2401 type 5, then 0x2314, through the current facade (none: nothing).
    static void SendSTOPRobot();
    // 0x3002 in teach mode with the servo running and the deadman held.
    void robotReturnZero();

    // ---- job control (robot_jobs.cpp) ----
    // Requests only: nothing is awaited and nothing is checked (the guards
    // on the running and servo state belong to the callers). Names travel
    // as given, as UTF-8 JSON text, without an extension.
    void delete_job(QString name);            // 0x3111, current robot
    void open_job(QString name);              // 0x3114, always robot 1
    void step_job(QString name, int line);    // 0x2501 one line
    void run_job(QString name);               // 0x2501 from the start
    void continue_job();                      // 0x2501 continueRun 1
    void continue_run();                      // 0x2501 moveToPos
    // The controller's last answer to an upload request ("no" at start).
    void setUploadAnswer(QString answer);

    // ---- start-up queries (robot_startup.cpp) ----
    // Asks for mode, robot count and selection, waits twice 500 ms (events
    // processed), then for the selected robot's state. Sends only.
    void robot_teachBoxStateInit();

public slots:
    bool getRecRunModeSpeed() { return recRunModeSpeed.load(); }
    void setRecRunModeSpeed(bool ok) { recRunModeSpeed.store(ok); }
    bool getTeachboxFinishInit() { return teachboxFinishInit.load(); }
    void setTeachboxFinishInit(bool ok) { teachboxFinishInit.store(ok); }
    QSharedPointer<TcpConnectModule> getSharePoint();

    // link control (robot_link.cpp)
    void robot_startConnectToC();
    void robot_DisconnectToC();
    void robot_setwd_slot_changeIP(QString ip);

    // connection and controller status (robot_status.cpp)
    void robot_net_slot_connectSucceed(int state);
    void robot_net_slot_changeRobot(QByteArray whichRobot);
    void robot_net_slot_robotSum(QByteArray data);
    void robot_net_slot_ControlNumber(QByteArray data);
    void robot_net_slot_SocketState(QByteArray data);

    // controller messages (robot_messages.cpp)
    void robot_net_slot_errProcess(const QByteArray& parameter);
    void robot_net_slot_warnProcess(const QByteArray& parameter);
    void robot_net_slot_infoProcess(const QByteArray& parameter);

    // ---- further families add their slots below, one block each ----
    // start-up queries            (robot_startup.cpp)
    // motion state                (robot_motion.cpp)
    void robot_net_slot_servoChangedProcess(QByteArray data);      // 0x2003, direct
    void robot_net_slot_modeProcess(const QByteArray& data);       // 0x2103, direct
    void robot_net_slot_coordChangedProcess(const QByteArray& data); // 0x2203, direct
    void robot_net_slot_deadmanChangedProcess(const QByteArray& data); // 0x2303, direct
    void robot_net_slot_velocityProcess(const QByteArray& data);   // 0x2603, direct
    void robot_net_slot_ToolChangedProcess(QByteArray data);       // 0x380C, direct
    void robot_net_slot_prorunstatus(QByteArray data);  // 0x3D03, 0x4919, 0x9103, direct
    void robot_net_slot_DeadManMode(const QByteArray& data);       // 0x2306
    void robot_net_slot_teachtype(const QByteArray& data);         // 0x2106
    void robot_net_slot_recvCOOPERATIVE(const QByteArray& data);   // 0x7017
    void robot_net_slot_BWBCommandStatus(const QByteArray& data);  // 0x3502
    // positions and motor data    (robot_positions.cpp)
    void robot_net_slot_MoreRobotCurPosition(QByteArray data);   // 0x2F08, direct
    void robot_net_slot_curEXPosition(QByteArray data);          // 0x7013, direct
    void robot_net_slot_receiveMotorSpeed(QByteArray data);      // 0x2A05, direct
    void robot_net_slot_receiveMotorTorque(QByteArray data);     // 0x2A07, direct
    void slot_robotNetSlotReceivedMotorLoad(QByteArray data);    // 0x2A0B, direct
    void robot_net_slot_positionProcess(QVector<double> pos, int coord, int robot);
    void robot_net_slot_receiveUnsafePoint(QByteArray data);     // 0x2F16
    // I/O, variables, global pos. (robot_io.cpp)
    void robot_net_slot_doutProcess(QByteArray data);            // 0x3603, direct
    void robot_net_slot_dinProcess(QByteArray data);             // 0x3606, direct
    void robot_net_slot_aoutProcess(QByteArray data);            // 0x3609, direct
    void robot_net_slot_ainProcess(QByteArray data);             // 0x360B, direct
    void robot_net_slot_receiveOneGlobalVariant(QByteArray data); // 0x560C, direct
    void robot_net_slot_receiveGlobalPosition(QByteArray data);  // 0x5606, direct
    void robot_net_slot_ModbusState(QByteArray data);            // 0x5719
    void robot_net_slot_ModbusIoState(QByteArray data);          // 0x5033
    // jogging                     (robot_jog.cpp)
    // One jog request 0x2901 when the state allows it.
    void robot_key_slot_axisProcess(const qint8& axis, const qint8& operation);
    void startJogOneAxisNegativeDirection();
    void startJogOneAxisPositiveDirection();
    void startJogTwoAxisNegativeDirection();
    void startJogTwoAxisPositiveDirection();
    void startJogThreeAxisNegativeDirection();
    void startJogThreeAxisPositiveDirection();
    void startJogFourAxisNegativeDirection();
    void startJogFourAxisPositiveDirection();
    void startJogFiveAxisNegativeDirection();
    void startJogFiveAxisPositiveDirection();
    void startJogSixAxisNegativeDirection();
    void startJogSixAxisPositiveDirection();
    void startJogSevenAxisNegativeDirection();
    void startJogSevenAxisPositiveDirection();
    void startJogO1AxisNegativeDirection();
    void startJogO1AxisPositiveDirection();
    void startJogO2AxisNegativeDirection();
    void startJogO2AxisPositiveDirection();
    void startJogO3AxisNegativeDirection();
    void startJogO3AxisPositiveDirection();
    void startJogO4AxisNegativeDirection();
    void startJogO4AxisPositiveDirection();
    void startJogO5AxisNegativeDirection();
    void startJogO5AxisPositiveDirection();
    void robot_net_slot_jointInchSpeed(QByteArray data);           // 0x2606
    void robot_net_slot_rectInchSpeed(QByteArray data);            // 0x2609
    void robot_net_slot_sensitivity(QByteArray data);              // 0x260C
    // servo, mode, speed, stop    (robot_servo.cpp)
    // Deadman switch 0x2301, only in teach mode with servo state 1 or 3.
    void robot_key_slot_saftySwitchProcess(int status);
    void robot_net_slot_returnZero();
    // Servo error clear 0x3201, refused while a servo runs.
    void robot_key_slot_errClearProcess();
    // job control                 (robot_jobs.cpp)
    void robot_net_slot_JobStatusProcess(QByteArray data);        // 0x4919, 0x9103
    void robot_net_slot_stepEndProcess(QByteArray data);          // 0x3501
    void robot_net_slot_RobotCycleIndex(QByteArray data);         // 0x5013
    void robot_net_slot_UploadAnswer(QByteArray data);            // 0x5502
    void robot_net_slot_recvProSelfStart(QByteArray data);        // 0x5083
    // reply relays                (robot_relays.cpp)
    // parameter-file names        (robot_configfiles.cpp)
    // robot parameters, calibration (robot_params*.cpp)
    // file channel starters       (robot_files.cpp)

signals:
    // connection and controller status
    void robot_connect_succeed(int state);
    void robot_change_CurRobot(int mode, int robot);
    void robot_change_RobotSum(int sum);
    // controller messages
    void robot_servo_err_info(QString errorstr);
    // to the link
    void send_Stop_Move_Command(int axis);
    void setLastPingTime(QDateTime lastime);

    // ---- further families add their signals below, one block each ----
    // motion state (the direct slots emit on the link thread)
    void robot_servo_changed(QByteArray servoStatus);
    void updateR1MotButtonText();
    void updateR2MotButtonText();
    void updateR3MotButtonText();
    void updateR4MotButtonText();
    void show_hide_Axis_widget(int status);
    void robot_mode_changed(OperationMode mode);
    void robot_coord_changed(unsigned char coord);
    void deadmanStateChange(int state);
    void robot_speed_changed(signed char speed);
    void robot_tool_changed(int tool);
    void pro_run_status(QByteArray status);
    void deadmanModeChange(bool ishardWired, int port1, int port2);
    void signal_updateTeachtype(QString text);
    void robot_recvCOOPERATIVE(QByteArray payload);
    void robot_BWB_command(int robot, int line);
    // jogging
    void robot_jointInchSpeed_data_check(int axis, QByteArray text);
    void robot_rectInchSpeed_data_check(QByteArray text);
    void robot_sensitivity_data_check(QByteArray text);
    // servo, mode, speed
    void robot_acc_speed();
    void robot_dec_speed();
    // positions and motor data (emitted on the link thread)
    void receive_moreRobot_CurPosition(QByteArray position, QByteArray degrees);
    void robot_tool_receiveMotorSpeed(QByteArray text);
    void robot_tool_receiveMotorTorque(QByteArray text);
    void robot_tool_receiveMotorTorqueTheo(QByteArray text);
    void signal_robotReceivedMotorLoad(QByteArray text);
    void robot_position_update(QVector<double> pos, int coord, int robot);
    // I/O, global variables, global positions
    void robot_dout_display(QByteArray states);
    void robot_din_display(QByteArray states);
    void robot_get_oneglobalVariant(QByteArray payload);
    void robot_rec_globalPosition(QByteArray payload);
    void robot_Modbus_State(QByteArray state);
    void robot_Modbus_Io_State(QByteArray state);
    // job control and job status
    void robot_job_status(int rtype, int jobStatus, int continueRun);
    void robotp_jstatus(int robotp, int jStatus);
    void robot_step_end(int robot, QString jobfile, int line);
    void robot_cycletimes_update(int robot, int count);
    void RobotCycleIndex(int robot, int RunCycle, int totalCycle);
    void sPBtnState(int robot, int RunCycle, int totalCycle);

protected:
    // Connects the link notification `signal` (SIGNAL(...)) to `method` of
    // this facade (SLOT(...) or SIGNAL(...) for a straight relay), by
    // signature text. Logs and returns false when the connection fails.
    bool connectLink(const char* signal, const char* method,
                     Qt::ConnectionType type = Qt::AutoConnection);

    // Wiring, one function per family; the constructor calls each once.
    void wireLink();      // robot_link.cpp
    void wireStatus();    // robot_status.cpp
    void wireMessages();  // robot_messages.cpp
    void wirePositions(); // robot_positions.cpp
    void wireIo();        // robot_io.cpp
    void wireMotionState(); // robot_motion.cpp
    void wireJogging();     // robot_jog.cpp
    void wireJobs();        // robot_jobs.cpp
    // further families: void wire<Family>();

public:
    // ---- fields, in order of declaration ----
    // Written on the link thread: atomics, or arrays under valuesMutex.
    static Robot* _pInstance;

    double yConversionRatio = 0.0;
    int outerAxisJog = 0;
    std::array<QList<int>, 4> fictitiousAxes;
    TcpUpDownFile* upDownFile = nullptr;
    std::string lastLogText;                         // under valuesMutex
    QSharedPointer<TcpConnectModule> link;
    std::atomic<unsigned char> coordState{0};
    unsigned char speedIndex = 2;
    std::atomic<int> servoState{0};
    std::atomic<int> deadmanState{0};
    std::atomic<int> toolNumber{0};
    std::atomic<int> userNumber{0};
    std::atomic<int> robotServoState[4] = {{0}, {0}, {0}, {0}};
    std::atomic<int> operationMode{0};
    QString teachTypeText;
    bool fbState = false;
    bool zeroSetMode = false;
    RobotType robotType = R_NULL;
    int robotAxisCount = 0;
    std::atomic<int> robotSum{1};
    std::atomic<int> runStatus{0};
    int syncAxisNumStateFlag = 0;
    QString uploadAnswer;
    std::atomic<bool> isConnected{false};
    QTimer* jogTimer = nullptr;
    std::atomic<bool> recRunModeSpeed{false};
    std::atomic<bool> teachboxFinishInit{false};
    std::atomic<bool> jogging{false};
    QDateTime lastDataRecvTime;                      // under valuesMutex
    QList<int> robotFictitious;
    QList<int> robotSyncFictitious;
    QList<QString> slaveTypeList;
    QList<QString> slaveTypeEnglishList;
    QList<int> servoNumList;
    QList<int> ioNumList;
    QList<int> slaveNumList;
    QList<QString> servoSlaveTypeList;
    QList<QString> servoSlaveTypeEnglishList;
    QList<QString> slaveNameList;
    QMap<QString, QString> robotTypeNames;
    QTime lastReportTime;
    // Monotonic twin of lastReportTime that the line-report throttle uses.
    std::chrono::steady_clock::time_point lastReportClock = std::chrono::steady_clock::now();
    int busType = 0;
    QMap<QString, QString> configFileNamesMulti;
    QMap<QString, QString> configFileNamesSingle;
    std::atomic<bool> zeroState{false};
    std::array<double, 6> toolParam{};
    std::array<double, 6> currentPosition{};         // under valuesMutex
    std::array<double, 5> currentSyncPosition{};     // under valuesMutex
    std::array<double, 14> globalPosition{};         // under valuesMutex
    MotorValues motorTorque;                         // under valuesMutex
    MotorValues motorVel;                            // under valuesMutex
    MotorLoad motorOverload;                         // under valuesMutex
    // Global variables by number, 0..999 for every kind.
    std::array<int, kGlobalVarCount> globalInt{};             // under valuesMutex
    std::array<double, kGlobalVarCount> globalDouble{};       // under valuesMutex
    std::array<unsigned char, kGlobalVarCount> globalBool{};  // under valuesMutex
    std::array<double, 9> fourPointData{};           // under valuesMutex
    std::array<double, 5> fourPointResult{};         // under valuesMutex
    std::array<double, 16> doutValues{};             // under valuesMutex
    std::array<double, 16> dinValues{};              // under valuesMutex
    std::array<double, 16> aoutValues{};             // under valuesMutex
    std::array<double, 16> ainValues{};              // under valuesMutex
    std::array<double, 7> singleCycle{};             // under valuesMutex
    double varValue = 0.0;
    std::atomic<bool> socketOpen{false};
    std::atomic<bool> applyDH{false};
    QMutex syncMutex;
    QWaitCondition syncCondition;
    std::atomic<int> curSpeed{0};
    QString ip;
    QString controllerID;                            // under valuesMutex

    // Guards the non-atomic fields marked above, which one thread writes while
    // another reads them. Hold it only while copying values in or out; never
    // while calling out (signals, the message callback, the link).
    mutable QMutex valuesMutex;

private:
    // Rendezvous bookkeeping, under syncMutex: the number of wake-ups so far
    // (a wait ends only on a wake-up after its init) and the thread that took
    // the mutex in robot_func_sync_init.
    quint64 syncGeneration = 0;
    quint64 syncGenerationAtInit = 0;
    std::atomic<Qt::HANDLE> syncOwner{nullptr};

    Q_DISABLE_COPY(Robot)
};
