// Jogging: the jog timer with its 24 start slots, the jog and stop requests,
// and the controller's jog-limit and sensitivity reports.
#include "robot.h"

#include "jsonread.h"
#include "jsonwriter.h"
#include "tcpconnectmodule.h"

#include "ovk/tsanlock.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

#include <json/value.h>

using namespace ovk::jsonread;

namespace {

constexpr quint16 kJogRequest = 0x2901;
constexpr quint16 kJogStopRequest = 0x2902;

using StartSlot = void (Robot::*)();

// The start slots by axis code 1..12 (robot axes One..Seven, outer axes
// O1..O5): negative and positive direction.
struct JogKey {
    StartSlot negative;
    StartSlot positive;
};

const JogKey kJogKeys[12] = {
    {&Robot::startJogOneAxisNegativeDirection, &Robot::startJogOneAxisPositiveDirection},
    {&Robot::startJogTwoAxisNegativeDirection, &Robot::startJogTwoAxisPositiveDirection},
    {&Robot::startJogThreeAxisNegativeDirection, &Robot::startJogThreeAxisPositiveDirection},
    {&Robot::startJogFourAxisNegativeDirection, &Robot::startJogFourAxisPositiveDirection},
    {&Robot::startJogFiveAxisNegativeDirection, &Robot::startJogFiveAxisPositiveDirection},
    {&Robot::startJogSixAxisNegativeDirection, &Robot::startJogSixAxisPositiveDirection},
    {&Robot::startJogSevenAxisNegativeDirection, &Robot::startJogSevenAxisPositiveDirection},
    {&Robot::startJogO1AxisNegativeDirection, &Robot::startJogO1AxisPositiveDirection},
    {&Robot::startJogO2AxisNegativeDirection, &Robot::startJogO2AxisPositiveDirection},
    {&Robot::startJogO3AxisNegativeDirection, &Robot::startJogO3AxisPositiveDirection},
    {&Robot::startJogO4AxisNegativeDirection, &Robot::startJogO4AxisPositiveDirection},
    {&Robot::startJogO5AxisNegativeDirection, &Robot::startJogO5AxisPositiveDirection},
};

// A number of a jog-parameter report as display text.
QByteArray numberText(double value)
{
    return QString::number(value, 'g', 6).toUtf8();
}

// "MaxSpeed" and a blank when present, then "MaxAcc" when present.
QByteArray speedAccText(const Json::Value& root)
{
    QByteArray text;
    double value = 0.0;
    if (readDoubleMember(root, "MaxSpeed", value))
        text.append(numberText(value)).append(' ');
    if (readDoubleMember(root, "MaxAcc", value))
        text.append(numberText(value));
    return text;
}

} // namespace

void Robot::wireJogging()
{
    connectLink(SIGNAL(receiveJointInchSpeed(QByteArray)), SLOT(robot_net_slot_jointInchSpeed(QByteArray)));
    connectLink(SIGNAL(receiveRectInchSpeed(QByteArray)), SLOT(robot_net_slot_rectInchSpeed(QByteArray)));
    connectLink(SIGNAL(recvSensitivity(QByteArray)), SLOT(robot_net_slot_sensitivity(QByteArray)));
}

namespace {

// Stops the jog timer and detaches it from every start slot; with `start`,
// attaches it to that slot and starts it again. On the timer's own thread.
void rearmJogTimer(Robot* robot, QTimer* timer, StartSlot start)
{
    timer->stop();
    for (const JogKey& key : kJogKeys) {
        QObject::disconnect(timer, &QTimer::timeout, robot, key.negative);
        QObject::disconnect(timer, &QTimer::timeout, robot, key.positive);
    }
    if (start) {
        QObject::connect(timer, &QTimer::timeout, robot, start);
        timer->start(Robot::kJogRepeatMs);
    }
}

} // namespace

void Robot::startJogTimer(int axis, bool positive)
{
    if (servoState.load() != 3) {
        qDebug() << tr("伺服不在运行状态,无法执行点动操作!");
        return;
    }
    if (!jogTimer)
        return;
    // A jog belongs to the connection it is started on: the epoch is read
    // before the state, so a connection made in between is not taken for it.
    const quint64 epoch = linkEpoch();
    if (epoch == 0 || !getIsConnected()) {
        qDebug() << tr("未连接控制器,无法执行点动操作!");
        return;
    }
    // The timer can only be stopped, re-attached and started on its own
    // thread; another thread hands that part over, under its ticket.
    const bool ownThread = QThread::currentThread() == thread();
    const bool robotAxis = axis >= 1 && axis <= 7;
    const StartSlot start = !robotAxis ? nullptr
                            : positive ? kJogKeys[axis - 1].positive
                                       : kJogKeys[axis - 1].negative;
    if (ownThread)
        rearmJogTimer(this, jogTimer, nullptr);
    quint64 ticket = 0;
    {
        ovk::MutexLocker locker(&jogMutex);
        jogging.store(true);
        ticket = ++jogTicket;
        jogEpoch = epoch;
        if (robotAxis)
            sendJogStepLocked(static_cast<qint8>(axis), positive ? 1 : -1, epoch, ownThread);
    }
    if (ownThread)
        rearmJogTimer(this, jogTimer, start);
    else
        handOverJogTimer(ticket, start);
}

void Robot::handOverJogTimer(quint64 ticket, void (Robot::*start)())
{
    {
        ovk::MutexLocker locker(&jogMutex);
        handedJogTicket = ticket;
        handedJogStart = start;
    }
    QMetaObject::invokeMethod(this, "applyJogTimer", Qt::QueuedConnection);
}

void Robot::applyJogTimer()
{
    StartSlot start = nullptr;
    {
        // A stop or a later start since: this start is over.
        ovk::MutexLocker locker(&jogMutex);
        if (handedJogTicket == 0 || handedJogTicket != jogTicket)
            return;
        start = handedJogStart;
        handedJogTicket = 0;
    }
    rearmJogTimer(this, jogTimer, start);
}

void Robot::robot_key_slot_axisProcess(const qint8& axis, const qint8& operation)
{
    const bool ownThread = QThread::currentThread() == thread();
    // Held while this request is decided and handed to the link: a stop
    // from another thread waits for it, and no repeat starts after the stop.
    ovk::MutexLocker locker(&jogMutex);
    const bool repeat = jogTimer && ownThread && sender() == jogTimer;
    quint64 epoch = 0;
    if (repeat) {
        // A repeat after a stop from another thread, which could not stop
        // this thread's timer: the repetition ends here, without a request.
        if (!jogging.load()) {
            jogTimer->stop();
            return;
        }
        // A person holding a key started this jog, watching the robot; once
        // the connection it was started on has ended, nobody holds it: the
        // jog ends, and a new connection gets no step of it.
        if (linkEpoch() != jogEpoch || !getIsConnected()) {
            jogging.store(false);
            ++jogTicket;
            jogTimer->stop();
            qDebug() << tr("连接已断开,点动结束");
            return;
        }
        epoch = jogEpoch;
    }
    sendJogStepLocked(axis, operation, epoch, ownThread);
}

void Robot::sendJogStepLocked(qint8 axis, qint8 operation, quint64 epoch, bool ownThread)
{
    // Outside teach mode the controller does not want a stream of requests:
    // the first timeout sends once more and ends the repetition.
    if (operationMode.load() != 0 && jogTimer && ownThread)
        jogTimer->stop();
    if (servoState.load() != 3) {
        qDebug() << tr("伺服不在运行状态,无法执行点动操作!");
        return;
    }
    // A facade stopped by hand sends nothing; it need not look at the
    // current facade, which another thread may be replacing.
    if (get_handDisConnect())
        return;
    int code = axis;
    // The outer-axis selection is the current facade's (this one when there
    // is no current facade: looking it up must not create one).
    const Robot* current = currentInstance();
    if ((current ? current : this)->outerAxisJog.load() == 1) {
        if (code < 1 || code > 5)
            return;
        code += 7;
    }
    Json::Value root(Json::objectValue);
    root["axis"] = code;
    root["direction"] = static_cast<int>(operation);
    if (!link)
        return;
    const QByteArray payload = ovk::compactPayload(root);
    // A step of a jog goes out only on the connection the jog was started on.
    if (epoch != 0)
        link->sendCommandOn(epoch, kJogRequest, payload);
    else
        link->sendCommand(kJogRequest, payload);
}

void Robot::StopJogTimer()
{
    if (!jogTimer)
        return;
    endJogRepeats();
}

void Robot::endJogRepeats()
{
    {
        ovk::MutexLocker locker(&jogMutex);
        jogging.store(false);
        ++jogTicket;
    }
    // On another thread the timer's next timeout ends the repetition.
    if (jogTimer && QThread::currentThread() == thread())
        jogTimer->stop();
}

void Robot::stopJointJog(int axis)
{
    endJogRepeats();
    Json::Value root(Json::objectValue);
    root["axis"] = axis;
    if (link)
        link->sendCommand(kJogStopRequest, ovk::compactPayload(root));
}

void Robot::startJogOneAxisNegativeDirection() { robot_key_slot_axisProcess(1, -1); }
void Robot::startJogOneAxisPositiveDirection() { robot_key_slot_axisProcess(1, 1); }
void Robot::startJogTwoAxisNegativeDirection() { robot_key_slot_axisProcess(2, -1); }
void Robot::startJogTwoAxisPositiveDirection() { robot_key_slot_axisProcess(2, 1); }
void Robot::startJogThreeAxisNegativeDirection() { robot_key_slot_axisProcess(3, -1); }
void Robot::startJogThreeAxisPositiveDirection() { robot_key_slot_axisProcess(3, 1); }
void Robot::startJogFourAxisNegativeDirection() { robot_key_slot_axisProcess(4, -1); }
void Robot::startJogFourAxisPositiveDirection() { robot_key_slot_axisProcess(4, 1); }
void Robot::startJogFiveAxisNegativeDirection() { robot_key_slot_axisProcess(5, -1); }
void Robot::startJogFiveAxisPositiveDirection() { robot_key_slot_axisProcess(5, 1); }
void Robot::startJogSixAxisNegativeDirection() { robot_key_slot_axisProcess(6, -1); }
void Robot::startJogSixAxisPositiveDirection() { robot_key_slot_axisProcess(6, 1); }
void Robot::startJogSevenAxisNegativeDirection() { robot_key_slot_axisProcess(7, -1); }
void Robot::startJogSevenAxisPositiveDirection() { robot_key_slot_axisProcess(7, 1); }
void Robot::startJogO1AxisNegativeDirection() { robot_key_slot_axisProcess(8, -1); }
void Robot::startJogO1AxisPositiveDirection() { robot_key_slot_axisProcess(8, 1); }
void Robot::startJogO2AxisNegativeDirection() { robot_key_slot_axisProcess(9, -1); }
void Robot::startJogO2AxisPositiveDirection() { robot_key_slot_axisProcess(9, 1); }
void Robot::startJogO3AxisNegativeDirection() { robot_key_slot_axisProcess(10, -1); }
void Robot::startJogO3AxisPositiveDirection() { robot_key_slot_axisProcess(10, 1); }
void Robot::startJogO4AxisNegativeDirection() { robot_key_slot_axisProcess(11, -1); }
void Robot::startJogO4AxisPositiveDirection() { robot_key_slot_axisProcess(11, 1); }
void Robot::startJogO5AxisNegativeDirection() { robot_key_slot_axisProcess(12, -1); }
void Robot::startJogO5AxisPositiveDirection() { robot_key_slot_axisProcess(12, 1); }

// ---- jog-parameter reports (host thread) ------------------------------------

void Robot::robot_net_slot_jointInchSpeed(QByteArray data)
{
    Json::Value root;
    int axis = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "AxisNum", axis))
        return;
    emit robot_jointInchSpeed_data_check(axis, speedAccText(root));
}

void Robot::robot_net_slot_rectInchSpeed(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    emit robot_rectInchSpeed_data_check(speedAccText(root));
}

void Robot::robot_net_slot_sensitivity(QByteArray data)
{
    Json::Value root;
    double value = 0.0;
    if (!parsePayload(data, root) || !readDoubleMember(root, "Sensitivity", value))
        return;
    emit robot_sensitivity_data_check(numberText(value));
}
