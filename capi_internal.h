#pragma once
// What every exported C function shares: the entry step, the values returned
// without a facade, the request writer, the robot number, the blocking query
// and the handling of null arguments.
//
// The shape of a C function:
//
//     extern "C" int get_current_tool_hand(void)
//     {
//         ovk::capi::CApiEntry entry;              // always first
//         Robot* robot = entry.robot();
//         if (!robot)
//             return ovk::capi::kNoFacadeInt;
//         Json::Value request(Json::objectValue);
//         request["robot"] = ovk::capi::currentRobot();
//         ovk::capi::query(robot, 0x380B, request); // bounded wait
//         return robot->get_toolCoord();
//     }
//
// Stored values that reply handlers write under Robot::valuesMutex are copied
// out with copyStored(), which takes that mutex.
#include "ovk_host.h"
#include "robot.h"
#include "ovk/tsanlock.h"

#include <json/value.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <string>

namespace ovk {
namespace capi {

// ---- values returned when no connect_robot has made a facade yet ----------
constexpr bool kNoFacadeBool = false;
constexpr int kNoFacadeInt = 0;
constexpr double kNoFacadeDouble = 0.0;
extern const char* const kNoFacadeLog;          // "error", for show_log
// set_axis_zero_position: 0, a zero point that was never set is not reported
// as confirmed.
constexpr int kNoFacadeZeroPosition = 0;

// ---- entry -----------------------------------------------------------------
// Every C function constructs one of these first. When the library made the
// Qt application object itself (a host without a Qt event loop), the host
// thread's pending events are delivered here: queued notices from the link,
// the message callback, the jog timer and file transfers progress whenever
// the host calls into the library. The host thread is the thread of the
// current facade (the one that called connect_robot); calls from other
// threads deliver nothing. A host with its own event loop is left alone.
// Nested entries (a callback that calls back in) deliver nothing.
class CApiEntry
{
public:
    CApiEntry();
    ~CApiEntry();
    // The facade of the C interface (gRobot), or null.
    Robot* robot() const { return gRobot; }

    CApiEntry(const CApiEntry&) = delete;
    CApiEntry& operator=(const CApiEntry&) = delete;
};

// The same as constructing a CApiEntry, for functions that prefer a call.
void capiEnter();

// Hands over a facade that connect_robot replaced in gRobot. It is freed,
// with its link and the link's thread, when the last running C function
// returns while no message callback runs: never inside a callback that
// reconnected, whose caller is a reply slot of that very facade.
void retireFacade(Robot* old);

// Stops the current facade's jog repetition without telling the controller,
// when called on the facade's thread. stop_jogging and servo_power_off call
// it before their CApiEntry: delivering pending events first could fire an
// overdue jog timer and send one more step just before the stop.
void stopJoggingFirst();

// Makes the Qt application object on the calling thread when none exists
// (kept for the life of the process). True when the library owns it.
bool ensureApplication();
// True when the application object is the library's own.
bool libraryOwnsApplication();

// ---- robot number ----------------------------------------------------------
// The "robot" of a request: the selected robot, or the stand-in robot while
// all robots are selected.
int currentRobot();
// The selection itself, 0 while all robots are selected (pause_job, stop_job,
// set_runs, set_servo_state and set_GPosition send this one).
int selectedRobot();

// ---- requests --------------------------------------------------------------
// The compact text of `request` as payload. A request that cannot be written
// (a non-finite real) gives false and an empty `payload`.
bool payloadOf(const Json::Value& request, QByteArray& payload);
// Sends `request` in its compact form. A request that cannot be written is
// not sent (returns false); otherwise the link's answer is ignored and true
// is returned: a request dropped while the link is down counts as sent.
bool send(Robot* robot, quint16 word, const Json::Value& request);
// Sends a request without payload.
void sendEmpty(Robot* robot, quint16 word);

// ---- blocking queries ------------------------------------------------------
// Lock the rendezvous, send, wait for the next waking reply, at most
// Robot::kSyncWaitTimeoutMs. True when a reply ended the wait; false on
// time-out (or an unwritable request, which is not sent and not waited for).
// Either way the caller then copies what the facade has stored.
bool query(Robot* robot, quint16 word, const Json::Value& request);
bool queryEmpty(Robot* robot, quint16 word);

// Copies `count` values of a stored array under the facade's values mutex.
// A null `out` is not written.
template <std::size_t N>
void copyStored(Robot* robot, double* out, const std::array<double, N>& stored,
                std::size_t count = N)
{
    if (!out || !robot)
        return;
    ovk::MutexLocker locker(&robot->valuesMutex);
    for (std::size_t i = 0; i < count && i < N; ++i)
        out[i] = stored[i];
}

// ---- arguments -------------------------------------------------------------
// A null text is an empty text.
inline std::string text(const char* s) { return s ? std::string(s) : std::string(); }
inline QString qtext(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// The JSON array of values[0 .. count-1] as reals. A null `values` gives
// false and leaves `out` an empty array: callers send nothing then, since a
// move or position made of invented values must not reach the controller.
bool realArray(const double* values, int count, Json::Value& out);

} // namespace capi
} // namespace ovk
