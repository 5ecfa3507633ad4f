// I/O, global variables and global positions: the queries of the I/O images,
// of one global variable and of one global position, their reply slots (on
// the link thread; each stores, then wakes the blocking query) and the two
// Modbus connection reports, which are only passed on as signals.
#include "robot.h"
#include "ovk/tsanlock.h"

#include "frame.h"
#include "jsonread.h"
#include "jsonwriter.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

#include <QString>

#include <json/value.h>

#include <algorithm>

using namespace ovk::jsonread;

namespace {

constexpr quint16 kDoutQuery = 0x3602;
constexpr quint16 kDinQuery = 0x3605;
constexpr quint16 kAoutQuery = 0x3608;
constexpr quint16 kAinQuery = 0x360A;
constexpr quint16 kGlobalVariantQuery = 0x560B;
constexpr quint16 kGlobalPositionQuery = 0x5605;
constexpr quint16 kGlobalVariantReply = 0x560C;
constexpr quint16 kGlobalPositionReply = 0x5606;
// The servo, coordinate and tool replies name their robot (robot_motion.cpp),
// and so does the torque reply (robot_positions.cpp).
constexpr quint16 kServoReply = 0x2003;
constexpr quint16 kCoordinateReply = 0x2203;
constexpr quint16 kToolReply = 0x380C;
constexpr quint16 kMotorTorqueReply = 0x2A07;

constexpr int kIoPorts = 16;
// The display image of the digital ports: one byte per port.
constexpr int kIoDisplayBytes = 128;
constexpr int kGlobalPositionValues = 14;

// Kind numbers of global variables on the wire.
constexpr int kKindBool = 1;
constexpr int kKindInt = 2;
constexpr int kKindDouble = 3;

bool inTable(int index)
{
    return index >= 0 && index < Robot::kGlobalVarCount;
}

// The requests for one global variable and one global position.
QByteArray globalVariantRequest(const std::string& name)
{
    Json::Value root(Json::objectValue);
    root["varType"] = Robot::globalVariantKind(name);
    root["varName"] = name;
    return ovk::compactPayload(root);
}

QByteArray globalPositionRequest(int robot, const std::string& name)
{
    Json::Value root(Json::objectValue);
    root["robot"] = robot;
    root["posName"] = name;
    return ovk::compactPayload(root);
}

// A name whose request does not fit in a frame can never be asked for:
// keeping its value by name would only take memory.
bool askable(const QByteArray& request)
{
    return !request.isEmpty() && request.size() <= ovk::kMaxFramePayload;
}

// Copies one of the port tables out under `mutex` (nothing for no target).
void copyOut(QMutex& mutex, const std::array<double, kIoPorts>& from, double* to)
{
    ovk::MutexLocker locker(&mutex);
    if (to)
        std::copy(from.begin(), from.end(), to);
}

// A one-byte value of a Modbus report, appended when the member is there.
void appendStateByte(QByteArray& out, const Json::Value& root, const char* key)
{
    int value = 0;
    if (readIntMember(root, key, value))
        out.append(static_cast<char>(value & 0xFF));
}

} // namespace

void Robot::wireIo()
{
    connectLink(SIGNAL(receivedDoutStatus(QByteArray)),
                SLOT(robot_net_slot_doutProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedDinStatus(QByteArray)),
                SLOT(robot_net_slot_dinProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedAoutStatus(QByteArray)),
                SLOT(robot_net_slot_aoutProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receivedAinStatus(QByteArray)),
                SLOT(robot_net_slot_ainProcess(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receiveOneGlobalVariant(QByteArray)),
                SLOT(robot_net_slot_receiveOneGlobalVariant(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(receiveGlobalPosition(QByteArray)),
                SLOT(robot_net_slot_receiveGlobalPosition(QByteArray)), Qt::DirectConnection);
    connectLink(SIGNAL(recrivedModbusState(QByteArray)), SLOT(robot_net_slot_ModbusState(QByteArray)));
    connectLink(SIGNAL(recriveModbusIoState(QByteArray)), SLOT(robot_net_slot_ModbusIoState(QByteArray)));
}

bool Robot::replyCarriesKey(quint16 word)
{
    return word == kGlobalVariantReply || word == kGlobalPositionReply || word == kServoReply
           || word == kCoordinateReply || word == kToolReply || word == kMotorTorqueReply;
}

// ---- variable names -----------------------------------------------------------

int Robot::globalVariantKind(const std::string& name)
{
    if (name.compare(0, 2, "GD") == 0)
        return kKindDouble;
    if (name.compare(0, 2, "GI") == 0)
        return kKindInt;
    if (name.compare(0, 2, "GB") == 0)
        return kKindBool;
    return 0;
}

int Robot::globalVariantIndex(const std::string& name)
{
    const QString text = toQString(name);
    bool ok = false;
    const int index = text.right(3).toInt(&ok);
    return ok ? index : 0;
}

// ---- requests ---------------------------------------------------------------

void Robot::getDout()
{
    sendCommandData(kDoutQuery, QByteArray());
}

void Robot::getDin()
{
    sendCommandData(kDinQuery, QByteArray());
}

void Robot::getAout()
{
    sendCommandData(kAoutQuery, QByteArray());
}

void Robot::getAin()
{
    sendCommandData(kAinQuery, QByteArray());
}

void Robot::getGlobalVariant(std::string name)
{
    sendCommandData(kGlobalVariantQuery, globalVariantRequest(name));
}

void Robot::getGlobalPosition(std::string name)
{
    getGlobalPosition(name, MoreRobot::getCurrentRobot());
}

void Robot::getGlobalPosition(const std::string& name, int robot)
{
    sendCommandData(kGlobalPositionQuery, globalPositionRequest(robot, name));
}

// ---- getters ----------------------------------------------------------------

void Robot::robot_get_dout(double* out) const
{
    copyOut(valuesMutex, doutValues, out);
}

void Robot::robot_get_din(double* out) const
{
    copyOut(valuesMutex, dinValues, out);
}

void Robot::robot_get_aout(double* out) const
{
    copyOut(valuesMutex, aoutValues, out);
}

void Robot::robot_get_ain(double* out) const
{
    copyOut(valuesMutex, ainValues, out);
}

void Robot::robot_get_global_position(double* out) const
{
    if (!out)
        return;
    ovk::MutexLocker locker(&valuesMutex);
    std::copy(globalPosition.begin(), globalPosition.end(), out);
}

bool Robot::robot_get_global_variant_of(const std::string& name, double& value) const
{
    ovk::MutexLocker locker(&valuesMutex);
    return globalVariantByName.find(name, value);
}

bool Robot::robot_get_global_position_of(const std::string& name, double* out) const
{
    return robot_get_global_position_of(MoreRobot::getCurrentRobot(), name, out);
}

bool Robot::robot_get_global_position_of(int robot, const std::string& name, double* out) const
{
    std::array<double, kGlobalPositionValues> position{};
    {
        ovk::MutexLocker locker(&valuesMutex);
        if (!globalPositionByName.find(std::make_pair(robot, name), position))
            return false;
    }
    if (out)
        std::copy(position.begin(), position.end(), out);
    return true;
}

double Robot::robot_get_global_variant(const char* name) const
{
    const std::string text = name ? std::string(name) : std::string();
    const int index = globalVariantIndex(text);
    // A number the tables do not hold (a name ending in -12, say) reads as
    // 0.0 instead of reaching outside them.
    if (!inTable(index))
        return 0.0;
    const std::size_t i = static_cast<std::size_t>(index);
    ovk::MutexLocker locker(&valuesMutex);
    switch (globalVariantKind(text)) {
    case kKindInt:
        return static_cast<double>(globalInt[i]);
    case kKindDouble:
        return globalDouble[i];
    case kKindBool:
        return globalBool[i] ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

// ---- reply slots (link thread) -------------------------------------------------

namespace {

// Reads the first 16 entries of a digital port array. False when the reply
// does not parse or its "status" is missing or not an array.
bool readDigitalReply(const QByteArray& data, QByteArray& display, std::array<double, kIoPorts>& values)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return false;
    const Json::Value& status = member(root, "status");
    if (!status.isArray())
        return false;
    display = QByteArray(kIoDisplayBytes, '\0');
    for (int i = 0; i < kIoDisplayBytes; ++i)
        display[i] = static_cast<char>(readIntAt(status, i) & 0xFF);
    for (int i = 0; i < kIoPorts; ++i)
        values[static_cast<std::size_t>(i)] = static_cast<double>(readIntAt(status, i));
    return true;
}

// Reads the first 16 entries of an analog port array ("value").
bool readAnalogReply(const QByteArray& data, std::array<double, kIoPorts>& values)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return false;
    const Json::Value& value = member(root, "value");
    if (!value.isArray())
        return false;
    readDoubles(value, values.data(), kIoPorts);
    return true;
}

// Reads a digital reply and, when it is usable, stores its values into
// `stored` under `mutex`; `display` gets the display image.
bool storeDigitalReply(const QByteArray& data, QMutex& mutex, std::array<double, kIoPorts>& stored,
                       QByteArray& display)
{
    std::array<double, kIoPorts> values{};
    if (!readDigitalReply(data, display, values))
        return false;
    ovk::MutexLocker locker(&mutex);
    stored = values;
    return true;
}

// Reads an analog reply and, when it is usable, stores its values into
// `stored` under `mutex`.
void storeAnalogReply(const QByteArray& data, QMutex& mutex, std::array<double, kIoPorts>& stored)
{
    std::array<double, kIoPorts> values{};
    if (!readAnalogReply(data, values))
        return;
    ovk::MutexLocker locker(&mutex);
    stored = values;
}

} // namespace

// The I/O slots store before they emit, so that a receiver of the display
// signal that asks for the values already gets the new ones. Every reply ends
// the wait; one that cannot be read keeps the values stored before.

void Robot::robot_net_slot_doutProcess(QByteArray data)
{
    QByteArray display;
    if (storeDigitalReply(data, valuesMutex, doutValues, display))
        emit robot_dout_display(display);
    robot_func_sync_done();
}

void Robot::robot_net_slot_dinProcess(QByteArray data)
{
    QByteArray display;
    if (storeDigitalReply(data, valuesMutex, dinValues, display))
        emit robot_din_display(display);
    robot_func_sync_done();
}

void Robot::robot_net_slot_aoutProcess(QByteArray data)
{
    storeAnalogReply(data, valuesMutex, aoutValues);
    robot_func_sync_done();
}

void Robot::robot_net_slot_ainProcess(QByteArray data)
{
    storeAnalogReply(data, valuesMutex, ainValues);
    robot_func_sync_done();
}

void Robot::robot_net_slot_receiveOneGlobalVariant(QByteArray data)
{
    Json::Value root;
    // The name is the key of the query this reply answers; a reply without a
    // readable name answers none.
    std::string name;
    bool named = false;
    if (parsePayload(data, root)) {
        named = readTextMember(root, "varName", name);
        const int index = globalVariantIndex(name);
        const int kind = readInt(root, "varType");
        // An absent value reads as 0; one of a type that cannot be read as the
        // variable's kind is dropped.
        const Json::Value& raw = member(root, "varValue");
        const std::size_t i = static_cast<std::size_t>(index);
        bool read = false;
        double value = 0.0;
        if (kind == kKindBool) {
            const bool b = toBool(raw);
            value = b ? 1.0 : 0.0;
            read = true;
        } else if (kind == kKindInt) {
            int n = 0;
            read = toInt(raw, n);
            value = static_cast<double>(n);
        } else if (kind == kKindDouble) {
            read = toDouble(raw, value);
        }
        // A number the tables do not hold (a name ending in -12, say) is
        // not kept, by name either.
        if (read && inTable(index)) {
            const bool keep = named && askable(globalVariantRequest(name));
            ovk::MutexLocker locker(&valuesMutex);
            if (kind == kKindBool)
                globalBool[i] = value != 0.0 ? 1 : 0;
            else if (kind == kKindInt)
                globalInt[i] = static_cast<int>(value);
            else
                globalDouble[i] = value;
            if (keep)
                globalVariantByName.store(name, value);
        }
    }
    robot_func_sync_done_keyed(named ? &name : nullptr);
    emit robot_get_oneglobalVariant(data);
}

void Robot::robot_net_slot_receiveGlobalPosition(QByteArray data)
{
    // A whole position is kept under the robot it names and its name (a
    // query looks it up by the robot its request named, whatever the
    // selection is by then); the last position (robot_get_global_position)
    // only when it is about the selection it came under, taken by the link
    // as it read the selection report. Anything else ends the wait with the
    // previous positions still stored.
    Json::Value root;
    // The position name is the key of the query this reply answers; a reply
    // without a readable name answers none.
    const bool parsed = parsePayload(data, root);
    std::string name;
    const bool named = parsed && readTextMember(root, "posName", name);
    if (parsed && has(root, "robot") && has(root, "posName") && has(root, "posValue")) {
        const Json::Value& values = member(root, "posValue");
        int robot = 0;
        if (readIntMember(root, "robot", robot) && values.isArray() && values.size() == kGlobalPositionValues) {
            std::array<double, kGlobalPositionValues> position{};
            readDoubles(values, position.data(), kGlobalPositionValues);
            const bool keep = named && askable(globalPositionRequest(robot, name));
            const bool selected = robot == MoreRobot::getCurrentRobot();
            ovk::MutexLocker locker(&valuesMutex);
            if (selected)
                globalPosition = position;
            if (keep)
                globalPositionByName.store(std::make_pair(robot, name), position);
        }
    }
    robot_func_sync_done_keyed(named ? &name : nullptr);
    emit robot_rec_globalPosition(data);
}

void Robot::robot_net_slot_ModbusState(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    QByteArray state;
    appendStateByte(state, root, "ModbusConnect");
    emit robot_Modbus_State(state);
}

void Robot::robot_net_slot_ModbusIoState(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    QByteArray state;
    appendStateByte(state, root, "ModbusConnect");
    appendStateByte(state, root, "ExternIOConnect");
    emit robot_Modbus_Io_State(state);
}
