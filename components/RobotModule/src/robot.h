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
#include <QTime>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <string>

class QTimer;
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
    // positions and motor data    (robot_positions.cpp)
    // I/O, variables, global pos. (robot_io.cpp)
    // jogging                     (robot_jog.cpp)
    // servo, mode, speed, stop    (robot_servo.cpp)
    // job control                 (robot_jobs.cpp)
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
    std::array<int, 999> globalInt{};                // under valuesMutex
    std::array<double, 999> globalDouble{};          // under valuesMutex
    std::array<unsigned char, 1000> globalBool{};    // under valuesMutex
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
