// Tool data, user frames, zero point and single-turn values.
//
// The tool-data and user-frame replies run queued on the host thread and
// re-emit what they read as typed signals; the current user frame is kept.
// The zero-point acknowledgement, the single-turn values and the tool data
// that query_tool_hand_param waits for are stored on the link thread, before
// the pending query is woken.
#include "robot.h"
#include "ovk/tsanlock.h"

#include "jsonread.h"
#include "tcpconnectmodule.h"

#include <QDebug>

#include <json/value.h>

#include <algorithm>

using namespace ovk::jsonread;

namespace {

// Highest user-frame number the controller has.
constexpr int kMaxUserFrame = 999;

// How many user-frame values a 0x3C04 / 0x3C09 reply yields for `type`:
// four (x, y, z, C) for the planar kinds, six for the others.
bool fourValuesForCheck(RobotType type)
{
    switch (type) {
    case R_SCARA:
    case R_SCARA_1:
    case R_FOURAXIS_PALLET:
    case R_FOURAXIS_PALLET_1:
    case R_FOURAXIS:
    case R_FOUR_CARTESIAN_COORDINATE:
    case R_FOUR_POLAR_COORDINATE_1:
    case R_SCARA_TWOAXIS:
    case R_DELTA:
        return true;
    default:
        return false;
    }
}

bool fourValuesForReply(RobotType type)
{
    return fourValuesForCheck(type) && type != R_FOURAXIS_PALLET_1 && type != R_DELTA;
}

QVector<double> frameValues(const Json::Value& root, bool four)
{
    const Json::Value& pos = member(root, "posDeg");
    if (four)
        return {readDoubleAt(pos, 0), readDoubleAt(pos, 1), readDoubleAt(pos, 2), readDoubleAt(pos, 5)};
    QVector<double> values(6);
    for (int i = 0; i < 6; ++i)
        values[i] = readDoubleAt(pos, i);
    return values;
}

const char* const kToolKeys[] = {"x", "y", "z", "A", "B", "C",
                                 "payload_mass", "payload_inertia", "payload_mass_center_X",
                                 "payload_mass_center_Y", "payload_mass_center_Z"};

} // namespace

void Robot::wireFrames()
{
    // Tool data: the signal on the host thread, and the stored x..C for a
    // pending query_tool_hand_param, which only a direct slot can wake.
    connectLink(SIGNAL(receivedCountToolData(QByteArray)), SLOT(robot_net_slot_countToolData(QByteArray)));
    connectLink(SIGNAL(receivedCountToolData(QByteArray)), SLOT(robot_net_slot_storeToolData(QByteArray)),
                Qt::DirectConnection);
    connectLink(SIGNAL(receivedUserCoordsReply(QByteArray)), SLOT(robot_net_slot_userReply(QByteArray)));
    connectLink(SIGNAL(receivedUserCoordsCheck(QByteArray)), SLOT(robot_net_slot_userCheck(QByteArray)));
    connectLink(SIGNAL(receivedUserSuccess(QByteArray)), SLOT(robot_net_slot_userSuc(QByteArray)));
    connectLink(SIGNAL(receivedCurrentUserCoords(QByteArray)), SLOT(robot_net_slot_receiveUser(QByteArray)));
    connectLink(SIGNAL(receivedUserCoordsNote(QByteArray)), SLOT(robot_net_slot_userNote(QByteArray)));
    // Zero point and single-turn values serve blocking queries.
    connectLink(SIGNAL(receivedZeroSuccess(QByteArray)), SLOT(robot_net_slot_zeroSuccess(QByteArray)),
                Qt::DirectConnection);
    connectLink(SIGNAL(receivedSingleCycleValue(QByteArray)),
                SLOT(robot_net_slot_SingleCycleValue(QByteArray)), Qt::DirectConnection);
}

// ---- copies (host thread) ----------------------------------------------------

void Robot::robot_get_tool_param(double* out) const
{
    if (!out)
        return;
    ovk::MutexLocker locker(&valuesMutex);
    std::copy(toolParam.begin(), toolParam.end(), out);
}

void Robot::robot_get_single_cycle(double* out) const
{
    std::array<double, 7> values;
    {
        ovk::MutexLocker locker(&valuesMutex);
        values = singleCycle;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        qDebug() << values[i];
        if (out)
            out[i] = values[i];
    }
}

// ---- tool data ---------------------------------------------------------------

void Robot::robot_net_slot_countToolData(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "toolNum") || !has(root, "toolDeg"))
        return;
    const Json::Value& tool = member(root, "toolDeg");
    QVector<double> values;
    values.reserve(11);
    for (const char* key : kToolKeys)
        values << readDouble(tool, key);
    emit robot_tool_count_check(readInt(root, "toolNum"), values,
                                QByteArray::fromStdString(readString(tool, "note")));
}

void Robot::robot_net_slot_storeToolData(QByteArray data)
{
    // Link thread. Stores x, y, z, A, B, C of a complete tool-data reply and
    // wakes the pending query in every case, so that a reply it cannot use
    // ends the wait at once with the values held before.
    Json::Value root;
    if (parsePayload(data, root) && has(root, "toolNum") && member(root, "toolDeg").isObject()) {
        const Json::Value& tool = member(root, "toolDeg");
        std::array<double, 6> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = readDouble(tool, kToolKeys[i]);
        ovk::MutexLocker locker(&valuesMutex);
        toolParam = values;
    }
    robot_func_sync_done();
}

// ---- user frames (host thread) -------------------------------------------------

void Robot::robot_net_slot_userReply(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    const QString inquire = readQString(root, "inquire");
    // The calibration answer carries all six values whatever the kind.
    const bool four = inquire != QLatin1String("Calibration") && fourValuesForReply(robotType);
    emit robot_usercoords_reply(readInt(root, "userNum"), inquire, frameValues(root, four),
                                readBool(root, "status"));
}

void Robot::robot_net_slot_userCheck(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    emit robot_usercoords_check(readInt(root, "userNum"), readQString(root, "inquire"),
                                frameValues(root, fourValuesForCheck(robotType)), readBool(root, "status"));
}

void Robot::robot_net_slot_userSuc(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "result"))
        return;
    const Json::Value& status = member(root, "status");
    emit robot_user_suc(readBool(root, "result"), readBool(status, "O"), readBool(status, "X"),
                        readBool(status, "Y"));
}

void Robot::robot_net_slot_receiveUser(QByteArray data)
{
    Json::Value root;
    int number = 0;
    if (!parsePayload(data, root) || !readIntMember(root, "curUserNum", number))
        return;
    // Only numbers of existing user frames (0 is the base frame) are taken.
    if (number < 0 || number > kMaxUserFrame)
        return;
    userNumber.store(number);
    emit robot_usercoords_inuse(number);
}

void Robot::robot_net_slot_userNote(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "note"))
        return;
    emit robot_usercoords_note(readQString(root, "note"));
}

// ---- zero point and single-turn values (link thread) ---------------------------

void Robot::robot_net_slot_zeroSuccess(QByteArray data)
{
    // Any payload is the acknowledgement.
    emit robot_zero_success(data);
    zeroState.store(true);
    robot_func_sync_done();
}

void Robot::robot_net_slot_SingleCycleValue(QByteArray data)
{
    Json::Value root;
    if (parsePayload(data, root) && root.isObject()) {
        const Json::Value& value = member(root, "value");
        // An array of n entries fills slots 0 .. n-2 (its last entry is not
        // a slot value); a missing or empty one still sets slot 0 to 0.
        if (value.isNull() || value.isArray()) {
            const int n = std::max(1, static_cast<int>(value.size()));
            std::array<int, 7> read{};
            int count = 0;
            bool usable = true;
            for (int i = 0; i < 7 && (i == 0 || i < n - 1); ++i) {
                const Json::Value& e = element(value, i);
                if (!e.isNull() && !toInt(e, read[i])) {
                    usable = false; // an entry that is no number in range
                    break;
                }
                count = i + 1;
            }
            if (usable) {
                ovk::MutexLocker locker(&valuesMutex);
                for (int i = 0; i < count; ++i)
                    singleCycle[i] = static_cast<double>(read[i]);
            }
        }
    }
    robot_func_sync_done();
    emit robot_singlevalue(data);
}
