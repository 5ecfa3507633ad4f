// Controller messages: error, warning and info reports go to the host's
// message callback with a prefix naming their kind; the bare text is kept as
// the last log text.
#include "robot.h"
#include "ovk/tsanlock.h"

#include "jsonread.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

#include <atomic>

using namespace ovk::jsonread;

extern "C" {
OvkMessageHandler showMessage = nullptr;

void setErrorHandle(void (*handle)(const char*))
{
    showMessage = handle;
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

// How many message callbacks are running now, on all threads.
std::atomic<int> callbacksRunning{0};

} // namespace

bool Robot::messageCallbackRunning()
{
    return callbacksRunning.load() > 0;
}

// Hands the message to the callback (when set), then stores the bare text:
// a callback that asks for the last log text still sees the previous one.
static void deliverMessage(Robot* robot, const QString& prefix, const std::string& text)
{
    const QByteArray message = (prefix + toQString(text)).toUtf8();
    if (OvkMessageHandler handler = showMessage) {
        // A callback may replace the facade (disconnect_robot, then
        // connect_robot); this one stays alive until the count drops.
        struct Running {
            Running() { ++callbacksRunning; }
            ~Running() { --callbacksRunning; }
        } running;
        handler(message.constData());
    }
    ovk::MutexLocker locker(&robot->valuesMutex);
    robot->lastLogText = text;
}

void Robot::robot_net_slot_errProcess(const QByteArray& parameter)
{
    Json::Value root;
    std::string text;
    if (!readMessage(parameter, root, text))
        return;
    deliverMessage(this, tr("错误： "), text);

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
    const int current = MoreRobot::g_CurRobot.load();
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
    deliverMessage(this, tr("警告： "), text);
}

void Robot::robot_net_slot_infoProcess(const QByteArray& parameter)
{
    markReport();
    Json::Value root;
    std::string text;
    if (!readMessage(parameter, root, text))
        return;
    deliverMessage(this, tr("消息： "), text);
}
