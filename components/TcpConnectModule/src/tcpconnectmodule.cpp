/*
 * Implements the public link as a thin facade over a shared TcpConnectModulePrivate. Each link
 * call forwards to that object, and returns false or does nothing when the pointer is empty.
 * Frames read on the socket's thread reach the dispatcher through a direct connection, while the
 * connect notice is relayed through an automatic connection. The request slots build a payload
 * under their command word and send it through sendCommand: a JSON object, most of them with the
 * current "robot", or raw bytes. The destructor stops the thread before it cuts the connections,
 * and only then frees the private object.
 */
#include "tcpconnectmodule.h"

#include "jsonread.h"
#include "jsonwriter.h"
#include "morerobot.h"
#include "tcpconnectmoduleprivate.h"

#include <QDebug>
#include <QString>

#include <json/value.h>

#include <memory>

namespace {

// Three of these words are entries of ovk::kStopRules: 0x2001 with "status" 0, 0x2301 with
// "deadman" 0, and 0x2902 whatever it carries. Those requests go out as stops.
constexpr quint16 kSetServoStatus = 0x2001;
constexpr quint16 kGetServoStatus = 0x2002;
constexpr quint16 kSetOperationMode = 0x2101;
constexpr quint16 kGetOperationMode = 0x2102;
constexpr quint16 kSetCoordinationMode = 0x2201;
constexpr quint16 kGetCoordinationMode = 0x2202;
constexpr quint16 kDeadman = 0x2301;
constexpr quint16 kSetSpeed = 0x2601;
constexpr quint16 kGetSpeed = 0x2602;
constexpr quint16 kSetTestMode = 0x2701;
constexpr quint16 kGetTestMode = 0x2702;
constexpr quint16 kStopMove = 0x2902;
constexpr quint16 kGetPosition = 0x2A02;
constexpr quint16 kClearError = 0x2B01;
constexpr quint16 kClearAllError = 0x3201;
constexpr quint16 kGetSelectTool = 0x380B;
constexpr quint16 kGetRobotRunStatus = 0x3D02;

// The payload's text up to its first zero byte parses as one JSON value.
bool parsesAsJson(const QByteArray& payload)
{
    // Only whether the parse succeeds is used; the parsed value is thrown away.
    Json::Value value;
    return ovk::jsonread::parsePayload(payload, value);
}

Json::Value robotRequest()
{
    Json::Value request(Json::objectValue);
    // The robot selection is read each time a request is built, so a request carries whichever
    // robot is current at that moment.
    request["robot"] = MoreRobot::getCurrentRobot();
    return request;
}

} // namespace

TcpConnectModule::TcpConnectModule(const QString& ip, const quint16& port, const int& period)
    : linkPrivate(std::make_shared<TcpConnectModulePrivate>(ip, port, period))
{
    // The dispatcher runs inside the frame reader, on the socket's thread.
    connect(linkPrivate.get(), &TcpConnectModulePrivate::receivedData, this, &TcpConnectModule::onReceivedData,
            Qt::DirectConnection);
    // By signature, not by member pointer: a member-pointer connection owns
    // a slot object of ours, which a queued call runs on the host thread and
    // which Qt may free on the link thread once the connection is cut (when
    // that thread next emits); the sanitizer cannot see Qt's own ordering of
    // the two. A connection by signature carries no such object.
    connect(linkPrivate.get(), SIGNAL(connectSucceed(int)), this, SLOT(onConnectSucceed(int)), Qt::AutoConnection);
}

TcpConnectModule::~TcpConnectModule()
{
    // After the destructor below has moved linkPrivate away, the pointer is empty.
    if (!linkPrivate)
        return;
    // The thread stops first: the connections are then cut on this thread
    // with no emission under way on the link thread, so whatever Qt frees
    // for them is freed here.
    const bool stopped = linkPrivate->stopThread(TcpConnectModulePrivate::kStopWaitMs);
    // Passing nullptr for the signal and the slot cuts every connection from the private object to
    // this module.
    disconnect(linkPrivate.get(), nullptr, this, nullptr);
    if (!stopped) {
        // The thread is stuck outside its loop. Destroying a running thread
        // would end the process, so the private object is left alive (its
        // `closing` flag keeps it idle) rather than freed under the thread.
        qWarning() << "link thread did not stop in time; leaving it behind";
        // This heap shared_ptr is never deleted, so the private object and its running thread
        // outlive the module for the rest of the process.
        new std::shared_ptr<TcpConnectModulePrivate>(std::move(linkPrivate));
        return;
    }
    // The reset happens only once the thread has stopped; any other owner of the shared object
    // keeps it alive past this point.
    linkPrivate.reset();
}

bool TcpConnectModule::startTcpThread()
{
    // Like every forwarder below, this returns false or does nothing when there is no private
    // object.
    return linkPrivate ? linkPrivate->startTcpThread() : false;
}

bool TcpConnectModule::stopTcpThread()
{
    return linkPrivate ? linkPrivate->stopThread(TcpConnectModulePrivate::kStopWaitMs) : false;
}

bool TcpConnectModule::sendCommand(const quint16& command, const QByteArray& payload)
{
    return linkPrivate ? linkPrivate->sendCommand(command, payload) : false;
}

bool TcpConnectModule::sendCommandOn(quint64 epoch, const quint16& command, const QByteArray& payload)
{
    return linkPrivate ? linkPrivate->sendCommandOn(epoch, command, payload) : false;
}

bool TcpConnectModule::sendRawData(const QByteArray& data)
{
    return linkPrivate ? linkPrivate->sendRawData(data) : false;
}

void TcpConnectModule::resetIP(QString ip)
{
    if (linkPrivate)
        linkPrivate->resetIP(ip);
}

void TcpConnectModule::DisconnectToC()
{
    if (linkPrivate)
        linkPrivate->DisconnectToC();
}

void TcpConnectModule::startConnectToC()
{
    if (linkPrivate)
        linkPrivate->startConnectToC();
}

bool TcpConnectModule::restartOnLinkThread()
{
    return linkPrivate ? linkPrivate->restartOnLinkThread() : false;
}

bool TcpConnectModule::get_handDisConnect()
{
    // handDisconnect is atomic and is read without taking the link's lock.
    return linkPrivate ? linkPrivate->handDisconnect.load() : false;
}

bool TcpConnectModule::isLinkConnected() const
{
    return linkPrivate && linkPrivate->linkUp();
}

bool TcpConnectModule::isLinkActive() const
{
    if (!linkPrivate)
        return false;
    if (linkPrivate->linkUp())
        return true;
    // Example: the link is down, it was not stopped by hand, and its thread runs, so this returns
    // true (connecting). When the link was stopped by hand and is not up, it returns false even
    // while the thread still runs.
    return !linkPrivate->handDisconnect.load() && (linkPrivate->isRunning() || linkPrivate->attemptUnderWay());
}

QString TcpConnectModule::address() const
{
    return linkPrivate ? linkPrivate->currentIp() : QString();
}

quint64 TcpConnectModule::framesSentByThisThread()
{
    return TcpConnectModulePrivate::framesSentByThisThread();
}

quint64 TcpConnectModule::framesDroppedAtBoundByThisThread()
{
    return TcpConnectModulePrivate::framesDroppedAtBoundByThisThread();
}

quint64 TcpConnectModule::lastSendEpochOfThisThread()
{
    return TcpConnectModulePrivate::lastSendEpochOfThisThread();
}

TcpConnectModule::WriteMark TcpConnectModule::newWriteMark()
{
    // A fresh mark holds kNotWritten, so readAfterWrite stays false until the socket's thread
    // stores a position in it.
    return std::make_shared<std::atomic<qint64>>(kNotWritten);
}

bool TcpConnectModule::readAfterWrite(const WriteMark& mark, qint64 readPosition)
{
    if (!mark)
        return false;
    const qint64 written = mark->load();
    // Example: with written 100, a frame whose last byte is at read position 100 gives false, and
    // one ending at 101 gives true. Only the second arrived after the request.
    return written != kNotWritten && readPosition > written;
}

qint64 TcpConnectModule::readPositionBeingDispatched()
{
    return TcpConnectModulePrivate::readPositionBeingDispatched();
}

void TcpConnectModule::markFramesOfThisThread(WriteMark mark, WriteGate gate)
{
    TcpConnectModulePrivate::markFramesOfThisThread(std::move(mark), std::move(gate));
}

quint64 TcpConnectModule::connectionEpoch() const
{
    return linkPrivate ? linkPrivate->connectionEpoch.load() : 0;
}

void TcpConnectModule::setAwaitedReplies(AwaitedReplies hook)
{
    if (linkPrivate)
        linkPrivate->setAwaitedReplies(std::move(hook));
}

void TcpConnectModule::replyAwaited()
{
    if (linkPrivate)
        linkPrivate->resumeReadingForReply();
}

void TcpConnectModule::setLastPingTime(QDateTime rectime)
{
    if (linkPrivate)
        linkPrivate->setLastPingTime(rectime);
}

bool TcpConnectModule::onConnectSucceed(int state)
{
    emit connectSucceed(state);
    // The signal is emitted for every state; the result is true for any nonzero value, not only 1.
    return state != 0;
}

// ---------------------------------------------------------------- emitters

void TcpConnectModule::receivedServoStatusJudge(const QByteArray& data)
{
    // A payload that does not parse is dropped without any signal or log; the same holds for the
    // three emitters below.
    if (parsesAsJson(data))
        emit receivedServoStatus(data);
}

void TcpConnectModule::receivedSpeedInfoJudge(const QByteArray& data)
{
    if (parsesAsJson(data))
        emit receivedSpeedInfo(data);
}

void TcpConnectModule::receivedCurrentUserCoordsJudge(const QByteArray& data)
{
    if (parsesAsJson(data))
        emit receivedCurrentUserCoords(data);
}

void TcpConnectModule::receivedToolInfoJudge(const QByteArray& data)
{
    if (parsesAsJson(data))
        emit receivedToolInfo(data);
}

// ---------------------------------------------------------------- requests

namespace {
bool sendJson(TcpConnectModule* link, quint16 word, const Json::Value& request)
{
    bool ok = false;
    // When compactPayload reports failure, nothing is sent and the result is false.
    const QByteArray payload = ovk::compactPayload(request, &ok);
    return ok && link->sendCommand(word, payload);
}
} // namespace

bool TcpConnectModule::setServoStatus(const TcpConnectModule::ServoStatus& servoStatus)
{
    Json::Value request = robotRequest();
    // SERVO_OFF becomes "status" 0, which makes this request a stop under the stop rules.
    request["status"] = static_cast<int>(servoStatus);
    return sendJson(this, kSetServoStatus, request);
}

bool TcpConnectModule::getRobotRunStatus()
{
    return sendJson(this, kGetRobotRunStatus, robotRequest());
}

bool TcpConnectModule::getServoStatus()
{
    return sendJson(this, kGetServoStatus, robotRequest());
}

bool TcpConnectModule::setOperationMode(const OperationMode& operationMode)
{
    // Unlike most requests here, this one carries no "robot" member.
    Json::Value request(Json::objectValue);
    request["mode"] = static_cast<int>(operationMode);
    return sendJson(this, kSetOperationMode, request);
}

bool TcpConnectModule::getOperationMode()
{
    // An empty payload, not JSON.
    return sendCommand(kGetOperationMode, QByteArray());
}

bool TcpConnectModule::setCoordinationMode(const CoordinationMode& coordinationMode)
{
    Json::Value request = robotRequest();
    request["coord"] = static_cast<int>(coordinationMode);
    return sendJson(this, kSetCoordinationMode, request);
}

bool TcpConnectModule::getCoordinationMode()
{
    return sendJson(this, kGetCoordinationMode, robotRequest());
}

bool TcpConnectModule::setSpeed(const signed char& speed)
{
    // The value is clamped to 0..103. Examples: -5 is sent as 0, 120 as 103, and 50 unchanged.
    int value = speed;
    if (value < 0)
        value = 0;
    else if (value > 103)
        value = 103;
    Json::Value request = robotRequest();
    request["speed"] = value;
    return sendJson(this, kSetSpeed, request);
}

bool TcpConnectModule::getSpeed()
{
    return sendJson(this, kGetSpeed, robotRequest());
}

bool TcpConnectModule::getSelectTool()
{
    return sendJson(this, kGetSelectTool, robotRequest());
}

bool TcpConnectModule::setTestMode(signed char testMode)
{
    // The payload is the single raw byte of the value, not JSON.
    return sendCommand(kSetTestMode, QByteArray(1, static_cast<char>(testMode)));
}

bool TcpConnectModule::getTestMode()
{
    return sendCommand(kGetTestMode, QByteArray());
}

bool TcpConnectModule::clearError(ErrorList error)
{
    const quint32 value = static_cast<quint32>(error);
    // The value goes out as four big-endian bytes. Example: 0x01020304 gives 01 02 03 04; -1,
    // through the quint32 cast, gives FF FF FF FF.
    QByteArray payload(4, '\0');
    payload[0] = static_cast<char>((value >> 24) & 0xFF);
    payload[1] = static_cast<char>((value >> 16) & 0xFF);
    payload[2] = static_cast<char>((value >> 8) & 0xFF);
    payload[3] = static_cast<char>(value & 0xFF);
    return sendCommand(kClearError, payload);
}

bool TcpConnectModule::clearAllError()
{
    return sendJson(this, kClearAllError, robotRequest());
}

bool TcpConnectModule::getPosition()
{
    return sendJson(this, kGetPosition, robotRequest());
}

bool TcpConnectModule::sendDeadmanCommand(uchar status)
{
    Json::Value request(Json::objectValue);
    // "deadman" 0 is the release, which the stop rules count as a stop.
    request["deadman"] = static_cast<int>(status);
    return sendJson(this, kDeadman, request);
}

void TcpConnectModule::sendStopMoveCommand(int axis)
{
    Json::Value request(Json::objectValue);
    request["axis"] = axis;
    // The send result is discarded, so the caller cannot learn whether the frame went out.
    sendJson(this, kStopMove, request);
}
