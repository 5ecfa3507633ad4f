// The facade object: singleton, construction, wiring list, destruction.
#include "robot.h"
#include "replyclaims.h"
#include "ovk/tsanlock.h"

#include "tcpconnectmodule.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QTimer>
#include <QVector>

std::atomic<Robot*> Robot::_pInstance{nullptr};

namespace {

// Argument types of link notifications and facade signals that cross from the
// link thread to the host thread in queued calls. Types Qt knows already
// (QByteArray, QString, QDateTime, int, ...) need nothing.
void registerCrossThreadTypes()
{
    static const bool done = [] {
        qRegisterMetaType<QVector<double>>("QVector<double>");
        qRegisterMetaType<QVector<int>>("QVector<int>");
        qRegisterMetaType<QList<int>>("QList<int>");
        qRegisterMetaType<QList<double>>("QList<double>");
        qRegisterMetaType<quint8>("quint8");
        qRegisterMetaType<quint16>("quint16");
        qRegisterMetaType<RobotType>("RobotType");
        return true;
    }();
    (void)done;
}

} // namespace

Robot::Robot(QString ip, QObject* parent)
    : QObject(parent)
{
    registerCrossThreadTypes();

    // Constructing a facade directly makes the singleton accessors forget the
    // previous one; only getInstance / getInstanceIP store into it.
    _pInstance.store(nullptr);
    this->ip = ip;

    uploadAnswer = QStringLiteral("no");
    singleCycle.fill(0.0);
    jogTimer = new QTimer(this);
    // An operator holds a key: the repeats keep their period, not the 5 %
    // slack a coarse timer may take.
    jogTimer->setTimerType(Qt::PreciseTimer);
    lastReportTime = QTime::currentTime();

    link = QSharedPointer<TcpConnectModule>(new TcpConnectModule(ip, kLinkPort, kLinkPeriod));

    // Connections, one wiring function per family. A family adds its call
    // here (and nowhere else in this file).
    wireLink();         // robot_link.cpp: facade signals to the link
    wireStatus();       // robot_status.cpp: connect notice, 0x5003, 0x2E06, 0x5053
    wireMessages();     // robot_messages.cpp: 0x2B03, 0x2B04, 0x2B05
    // wireStartup();       start-up queries
    wireMotionState();  // robot_motion.cpp: motion-state reports and queries
    wirePositions();    // robot_positions.cpp: positions and motor data
    wireIo();           // robot_io.cpp: I/O, global variables, global positions
    wireJogging();      // robot_jog.cpp: jog-parameter reports
    // wireServo();         servo, mode, speed, stop, error clear
    wireJobs();         // robot_jobs.cpp: job status, step end, cycles, upload answer, self-start
    wireFileLists();    // robot_filelists.cpp: job, log and ENI file lists
    wireRelays();       // robot_relays.cpp: reply relays and the straight-to-signal relays
    // wireParameters();    robot parameters, lists, DH, calibration
    wireRobotTypes();       // robot_robottype.cpp: 0x2E03
    wireJointParameters();  // robot_joints.cpp: 0x3B03
    wireRobotLists();       // robot_lists.cpp: 0x3E03, 0x2E0F, 0x8103, 0x2803, 0x700F
    wireDh();               // robot_dh.cpp: 0x3E05, 0x3A03
    wireCalibration();      // robot_calibration.cpp: four-, seven-, twenty-point, DH result
    wireFrames();           // robot_frames.cpp: tool data, user frames, zero point, single turn
    // wireFiles();         file-channel replies

    // Tables built after the connections:
    // robot-type names (robotTypeNames), then initConfigFileNameMap().
    initRobotTypeNames();
    initConfigFileNameMap(); // robot_paramfiles.cpp: parameter-file names, last step
}

Robot::~Robot()
{
    // The link may outlive the facade (getSharePoint hands out copies) and its
    // thread calls the direct reply slots: cut every connection to this
    // object before its fields go away.
    if (link) {
        QObject::disconnect(link.data(), nullptr, this, nullptr);
        link->setAwaitedReplies(TcpConnectModule::AwaitedReplies());
    }
    Robot* self = this;
    _pInstance.compare_exchange_strong(self, nullptr);
}

Robot* Robot::getInstance()
{
    return getInstanceIP(QString());
}

Robot* Robot::getInstanceIP(QString ip)
{
    Robot* current = _pInstance.load();
    if (!current) {
        current = new Robot(ip, nullptr);
        _pInstance.store(current);
    }
    return current;
}

Robot* Robot::currentInstance()
{
    return _pInstance.load();
}

void Robot::forgetInstance(Robot* robot)
{
    _pInstance.compare_exchange_strong(robot, nullptr);
}

QSharedPointer<TcpConnectModule> Robot::getSharePoint()
{
    return link;
}

std::string Robot::get_log() const
{
    ovk::MutexLocker locker(&valuesMutex);
    return lastLogText;
}

QString Robot::getControllerID() const
{
    ovk::MutexLocker locker(&valuesMutex);
    return controllerID;
}

bool Robot::connectLink(const char* signal, const char* method, Qt::ConnectionType type)
{
    if (!link)
        return false;
    const QMetaObject::Connection c = QObject::connect(link.data(), signal, this, method, type);
    if (!c) {
        qDebug() << tr("连接失败:") << signal << method;
        return false;
    }
    return true;
}
