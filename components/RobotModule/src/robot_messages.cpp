// Controller messages: error, warning and info reports go to the host's
// message callback with a prefix naming their kind; the bare text is kept as
// the last log text.
#include "robot.h"
#include "globalpointer.h"
#include "ovk/hostbacklog.h"
#include "ovk/tsanlock.h"

#include "jsonread.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <deque>

using namespace ovk::jsonread;

extern "C" {
OvkMessageHandler showMessage = nullptr;

void setErrorHandle(void (*handle)(const char*))
{
    // Any thread may set it while the facade's thread reads it: published
    // with release, read with acquire (the exported pointer keeps its type).
    ovk::storeRelease(showMessage, handle);
}
}

void Robot::wireMessages()
{
    connectLink(SIGNAL(receivedError(QByteArray)), SLOT(robot_net_slot_errProcess(QByteArray)));
    connectLink(SIGNAL(receivedWarning(QByteArray)), SLOT(robot_net_slot_warnProcess(QByteArray)));
    connectLink(SIGNAL(receivedInfo(QByteArray)), SLOT(robot_net_slot_infoProcess(QByteArray)));
}

namespace {

// Reads the "data" text of a message report. False when the payload does not
// parse, has no "data", or its "data" is not a text (or true, false, null):
// such a report is dropped whole.
bool readMessage(const QByteArray& payload, Json::Value& root, std::string& text)
{
    return parsePayload(payload, root) && readTextMember(root, "data", text);
}

std::atomic<Robot::OwnThreadHook> ownThreadHook{nullptr};

} // namespace

void Robot::setOwnThreadHook(OwnThreadHook hook)
{
    ownThreadHook.store(hook);
}

void Robot::askOwnThread()
{
    QMetaObject::invokeMethod(this, "runOwnThreadHook", Qt::QueuedConnection);
}

void Robot::runOwnThreadHook()
{
    if (OwnThreadHook hook = ownThreadHook.load())
        hook(this);
}

void Robot::callMessageHandler(OvkMessageHandler handler, const QByteArray& message)
{
    const std::thread::id self = std::this_thread::get_id();
    {
        // Tested and counted under one lock: a callback either starts before
        // endMessageCallbacks or not at all, and one that started is seen by
        // awaitMessageCallbacks.
        std::lock_guard<std::mutex> lock(callbackMutex);
        if (callbacksEnded)
            return;
        ++callbacksRunning;
        callbackThreads.push_back(self);
    }
    // A callback may replace this facade (disconnect_robot, then
    // connect_robot); while the count is up, the facade is not freed.
    struct Running {
        Robot* robot;
        std::thread::id thread;
        ~Running()
        {
            {
                std::lock_guard<std::mutex> lock(robot->callbackMutex);
                auto& threads = robot->callbackThreads;
                threads.erase(std::find(threads.begin(), threads.end(), thread));
                --robot->callbacksRunning;
            }
            robot->callbackReturned.notify_all();
            robot->runOwnThreadHook();
        }
    } running{this, self};
    handler(message.constData());
}

void Robot::endMessageCallbacks()
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    callbacksEnded = true;
}

void Robot::resumeMessageCallbacks()
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    callbacksEnded = false;
}

void Robot::awaitMessageCallbacks()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(callbackMutex);
    callbackReturned.wait(lock, [&] {
        return std::all_of(callbackThreads.begin(), callbackThreads.end(),
                           [&](std::thread::id t) { return t == self; });
    });
}

namespace {

// A report that came while a callback ran on its thread, kept for when that
// callback has returned. The facade it came for may be freed meanwhile (a
// callback that reconnects twice): the report then goes with it.
struct HeldMessage {
    QPointer<Robot> robot;
    QByteArray message;
    std::string text;
};
// Per thread: a callback runs on it now, and the reports held meanwhile, in
// the order they came, with their bytes and the number dropped since the
// held ones were last delivered.
thread_local bool callbackRunning = false;
thread_local std::deque<HeldMessage> heldMessages;
thread_local qint64 heldBytes = 0;
thread_local quint64 heldDropped = 0;
constexpr const char* kHeldDropped = "message callback running: reports held meanwhile dropped, oldest first:";

qint64 bytesOf(const HeldMessage& held)
{
    return held.message.size() + static_cast<qint64>(held.text.size());
}

// A callback that stays (a modal message to the operator, a wait) must not
// hold reports without limit: past the bound of the host thread's backlog
// the oldest go, and the count is logged.
void hold(HeldMessage held)
{
    heldBytes += bytesOf(held);
    heldMessages.push_back(std::move(held));
    quint64 dropped = 0;
    while (heldMessages.size() > 1
           && (heldMessages.size() > static_cast<std::size_t>(ovk::kMaxHostBacklogFrames)
               || heldBytes > ovk::kMaxHostBacklogBytes)) {
        heldBytes -= bytesOf(heldMessages.front());
        heldMessages.pop_front();
        ++dropped;
    }
    ovk::logDropped(kHeldDropped, heldDropped, dropped);
    heldDropped += dropped;
}

HeldMessage takeHeld()
{
    HeldMessage next = std::move(heldMessages.front());
    heldMessages.pop_front();
    heldBytes -= bytesOf(next);
    return next;
}

// Hands the message to the callback (when set), then stores the bare text:
// a callback that asks for the last log text still sees the previous one.
void deliverNow(Robot* robot, const QByteArray& message, const std::string& text)
{
    if (OvkMessageHandler handler = ovk::loadAcquire(showMessage)) {
        callbackRunning = true;
        robot->callMessageHandler(handler, message);
        callbackRunning = false;
    }
    ovk::MutexLocker locker(&robot->valuesMutex);
    robot->lastLogText = text;
}

} // namespace

// The host's callback never runs inside another: a report that comes while
// one runs (its connect_robot processes the thread's events while it waits,
// and so may a host's own code) waits until it has returned, and is then
// delivered in turn.
void Robot::deliverMessage(const QString& prefix, const std::string& text)
{
    const QByteArray message = (prefix + toQString(text)).toUtf8();
    if (callbackRunning) {
        hold(HeldMessage{this, message, text});
        return;
    }
    // This facade's reply slot is on the stack below while the callback
    // runs and while the reports held meanwhile go to it (each may replace
    // the facade): it counts as running a callback throughout, so that it is
    // not freed before the slot has returned, not even in the gap between two
    // callbacks, and its thread looks at it once they are done.
    ++callbacksRunning;
    deliverNow(this, message, text);
    while (!heldMessages.empty()) {
        const HeldMessage next = takeHeld();
        if (next.robot)
            deliverNow(next.robot, next.message, next.text);
    }
    if (heldDropped > 0) {
        qDebug() << kHeldDropped << heldDropped << "in all (at most" << ovk::kMaxHostBacklogFrames << "reports," << ovk::kMaxHostBacklogBytes
                 << "bytes held)";
        heldDropped = 0;
    }
    --callbacksRunning;
    runOwnThreadHook();
}

void Robot::robot_net_slot_errProcess(const QByteArray& parameter)
{
    Json::Value root;
    std::string text;
    if (!readMessage(parameter, root, text))
        return;
    deliverMessage(tr("错误： "), text);

    int type = 0;
    if (!readIntMember(root, "type", type))
        return;
    const QString code = tr("错误代码: 0x") + QString::number(type, 16);
    if (code != tr("错误代码: 0x6010"))
        return;
    // A servo error names its robot at the start of the text; only one of the
    // selected robot is signalled (never while all robots are selected).
    const QString data = toQString(text);
    const QString head = data.left(4);
    // The robot selected when the controller sent it: a selection report
    // read after it, already taken for requests, is not delivered yet.
    const int current = selectionOfDeliveredReports();
    const bool forCurrent = (head == tr("机器人1") && current == 1)
                            || (head == tr("机器人2") && current == 2)
                            || (head == tr("机器人3") && current == 3)
                            || (head == tr("机器人4") && current == 4);
    if (forCurrent)
        emit robot_servo_err_info(data);
}

void Robot::robot_net_slot_warnProcess(const QByteArray& parameter)
{
    markReport();
    Json::Value root;
    std::string text;
    if (!readMessage(parameter, root, text))
        return;
    deliverMessage(tr("警告： "), text);
}

void Robot::robot_net_slot_infoProcess(const QByteArray& parameter)
{
    markReport();
    Json::Value root;
    std::string text;
    if (!readMessage(parameter, root, text))
        return;
    deliverMessage(tr("消息： "), text);
}
