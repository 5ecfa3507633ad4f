// Tool-frame calibration: the four-point exchange and the DH result, which
// serve blocking queries of the C interface, and the seven- and twenty-point
// calibrations, which Qt host programs run and follow through signals.
//
// The three four-point/DH reply slots are connected directly and run on the
// link thread: they store first, then wake the pending query. The nine
// multi-point slots run queued on the host thread and store nothing.
#include "robot.h"
#include "ovk/tsanlock.h"

#include "jsonread.h"
#include "jsonwriter.h"
#include "tcpconnectmodule.h"

#include <json/value.h>

#include <algorithm>

using namespace ovk::jsonread;

namespace {

constexpr quint16 kFourPointCalculation = 0x7201;

template <std::size_t N>
void copyOut(const std::array<double, N>& from, double* to)
{
    if (to)
        std::copy(from.begin(), from.end(), to);
}

// The six numbers of "pos" (x, y, z, a, b, c) in the short form, blank-joined.
QByteArray pointText(const Json::Value& root)
{
    const Json::Value& pos = member(root, "pos");
    QByteArray text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            text += ' ';
        text += QString::number(readDoubleAt(pos, i), 'g', 6).toLatin1();
    }
    return text;
}

// The seven integers of "status" in decimal, blank-joined.
QByteArray statusText(const Json::Value& root)
{
    const Json::Value& status = member(root, "status");
    QByteArray text;
    for (int i = 0; i < 7; ++i) {
        if (i > 0)
            text += ' ';
        text += QByteArray::number(readIntAt(status, i));
    }
    return text;
}

// A marked-point reply: hands its "pointNum" and point text to `use`; a
// payload that is no JSON is dropped.
template <class Use>
void withMarkedPoint(const QByteArray& data, Use use)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    use(readInt(root, "pointNum"), pointText(root));
}

} // namespace

void Robot::wireCalibration()
{
    // Four-point data and result, DH result: they serve blocking queries.
    connectLink(SIGNAL(received4Point(QByteArray)), SLOT(robot_net_slot_received4Point(QByteArray)),
                Qt::DirectConnection);
    connectLink(SIGNAL(receivedCountSuccessFor4(QByteArray)),
                SLOT(robot_net_slot_countSuccessFor4(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedresultForDH(QByteArray)),
                SLOT(robot_net_slot_receivedresultForDH(QByteArray)), Qt::DirectConnection);
    // Seven-point calibration.
    connectLink(SIGNAL(receivedToolCheck(QByteArray)), SLOT(robot_net_slot_keepToolCheck(QByteArray)));
    connectLink(SIGNAL(receivedCountSuccess(QByteArray)), SLOT(robot_net_slot_countSuccess(QByteArray)));
    connectLink(SIGNAL(receive7MarkedPoint(QByteArray)), SLOT(robot_net_slot_receive7MarkedPoint(QByteArray)));
    connectLink(SIGNAL(signal_receivedAllToolCheck(QByteArray)), SLOT(slot_receivedAllToolCheck(QByteArray)));
    // Twenty-point calibration.
    connectLink(SIGNAL(receivedToolCheckFor20(QByteArray)), SLOT(robot_net_slot_keepToolCheckFor20(QByteArray)));
    connectLink(SIGNAL(receivedCountSuccessFor20(QByteArray)),
                SLOT(robot_net_slot_countSuccessFor20(QByteArray)));
    connectLink(SIGNAL(receiveResetResultToZeroPoint(QByteArray)),
                SLOT(robot_net_slot_ResetResultToZeroPoint(QByteArray)));
    connectLink(SIGNAL(receive20PointState(QByteArray)), SLOT(robot_net_slot_receive20PointState(QByteArray)));
    connectLink(SIGNAL(receive20MarkedPoint(QByteArray)), SLOT(robot_net_slot_receive20MarkedPoint(QByteArray)));
}

// ---- requests and copies (host thread) -------------------------------------

void Robot::sendAllToolData(double a, double b)
{
    Json::Value params(Json::arrayValue);
    params.append(a);
    params.append(b);
    Json::Value root(Json::objectValue);
    root["ParamOf4Points"] = params;
    bool ok = false;
    const QByteArray payload = ovk::compactPayload(root, &ok);
    // A non-finite value cannot be written as JSON: nothing is sent.
    if (ok)
        sendCommandData(kFourPointCalculation, payload);
}

void Robot::robot_ask_four(double* out) const
{
    ovk::MutexLocker locker(&valuesMutex);
    copyOut(fourPointData, out);
}

void Robot::robot_calculation_result(double* out) const
{
    ovk::MutexLocker locker(&valuesMutex);
    copyOut(fourPointResult, out);
}

// ---- four-point and DH replies (link thread) --------------------------------

void Robot::robot_net_slot_received4Point(const QByteArray& data)
{
    Json::Value root;
    if (parsePayload(data, root) && root.isObject()) {
        std::array<double, 9> values{};
        const Json::Value& status = member(root, "status");
        for (int i = 0; i < 4; ++i)
            values[i] = readDoubleAt(status, i);
        values[4] = readDoubleAt(member(root, "length"), 0);
        values[5] = readDoubleAt(member(root, "length"), 1);
        values[6] = readDoubleAt(member(root, "dtheta"), 0);
        values[7] = readDoubleAt(member(root, "dtheta"), 1);
        values[8] = static_cast<double>(readInt(root, "result"));
        ovk::MutexLocker locker(&valuesMutex);
        fourPointData = values;
    }
    robot_func_sync_done();
    emit robot_received4Point(data);
}

void Robot::robot_net_slot_countSuccessFor4(const QByteArray& data)
{
    Json::Value root;
    if (parsePayload(data, root) && root.isObject()) {
        // A missing "result" reads as 0 (failure); one that is no integer is
        // neither answer and changes nothing.
        int result = 0;
        const bool readable = !has(root, "result") || readIntMember(root, "result", result);
        if (readable && (result == 0 || result == 1)) {
            std::array<double, 5> values{};
            if (result == 1) {
                values[0] = 1.0;
                values[1] = readDoubleAt(member(root, "length"), 0);
                values[2] = readDoubleAt(member(root, "length"), 1);
                values[3] = readDoubleAt(member(root, "dtheta"), 0);
                values[4] = readDoubleAt(member(root, "dtheta"), 1);
            }
            ovk::MutexLocker locker(&valuesMutex);
            fourPointResult = values;
        }
    }
    robot_func_sync_done();
    emit robot_count_successFor4(data);
}

void Robot::robot_net_slot_receivedresultForDH(const QByteArray& data)
{
    emit robot_receivedresultForDH(data);
    Json::Value root;
    if (parsePayload(data, root) && root.isObject())
        applyDH.store(readInt(root, "apply") == 1);
    robot_func_sync_done();
}

// ---- seven- and twenty-point replies (host thread) --------------------------

void Robot::robot_net_slot_keepToolCheck(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "pointNum") || !has(root, "pos"))
        return;
    emit robot_tool_check(readInt(root, "pointNum"), pointText(root));
}

void Robot::robot_net_slot_receive7MarkedPoint(QByteArray data)
{
    withMarkedPoint(data, [this](int pointNum, const QByteArray& text) { emit robot_tool_receive7MarkedPoint(pointNum, text); });
}

void Robot::slot_receivedAllToolCheck(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "status"))
        return;
    emit signal_toolStatus(statusText(root));
}

void Robot::robot_net_slot_countSuccess(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "result"))
        return;
    emit robot_count_success(readInt(root, "result"));
}

void Robot::robot_net_slot_keepToolCheckFor20(QByteArray data)
{
    withMarkedPoint(data, [this](int pointNum, const QByteArray& text) { emit robot_tool_checkFor20(pointNum, text); });
}

void Robot::robot_net_slot_receive20MarkedPoint(QByteArray data)
{
    withMarkedPoint(data, [this](int pointNum, const QByteArray& text) { emit robot_tool_receive20MarkedPoint(pointNum, text); });
}

void Robot::robot_net_slot_receive20PointState(QByteArray data)
{
    emit robot_tool_receive20PointState(data);
}

void Robot::robot_net_slot_countSuccessFor20(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "result") || !has(root, "distance"))
        return;
    emit robot_count_successFor20(readInt(root, "result"), readDouble(root, "distance"));
}

void Robot::robot_net_slot_ResetResultToZeroPoint(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "apply"))
        return;
    emit robot_ResetResult_ToZeroPoint(readInt(root, "apply"));
}
