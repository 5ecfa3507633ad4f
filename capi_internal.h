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
//         int tool = 0;
//         ovk::capi::query(robot, 0x380B, request, 0x380C,   // bounded wait
//                          [&] { tool = robot->get_toolCoord(); });
//         return tool;                              // the value its own
//     }                                             // reply stored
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
#include <functional>
#include <initializer_list>
#include <mutex>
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
// Every C function constructs one of these first. It pins the facade the
// function acts on (robot()): a facade that connect_robot replaces meanwhile,
// on this thread or another, is not freed while any C function still uses
// it. Once the process has begun to exit, robot() is null.
//
// When the library made the Qt application object itself (a host without a
// Qt event loop), the host thread's pending events are delivered in the
// entry: queued notices from the link, the message callback, the jog timer
// and file transfers progress whenever the host calls into the library.
// The host thread is the thread of the current facade (the one that called
// connect_robot); calls from other threads deliver nothing. A host with its
// own event loop is left alone. Nested entries deliver nothing: a callback
// that calls back in, whether an outer call's delivery or connect_robot's
// wait ran it, never has another callback run inside that call.
class CApiEntry
{
public:
    // When the host thread's pending events are delivered, against the
    // function's own body.
    enum class Order {
        // Before the body: the call sees what was reported up to now, and
        // acts on the facade current after the delivery (a callback may
        // have replaced it). Servo on, moves, jobs, settings and queries:
        // what the controller said before the call comes first.
        DeliverFirst,
        // After the hand-over: the stop is handed to the link thread, which
        // writes it at once, and the pending events are delivered then,
        // within the same call: right after the hand-over (deliverBeforeWait(),
        // for a stop that waits for its reply) and as the entry ends. The
        // call acts on the facade current when it was made. Delivery keeps
        // its rules: each report once, in order, none inside another
        // callback, the held ones bounded as always.
        StopFirst,
    };
    // A function whose request is no stop: Order::DeliverFirst.
    CApiEntry();
    // A function whose request is a frame with command word `word`, the
    // same whatever it carries: a stop by the one rule of them
    // (ovk/stoprequests.h: stop_job, pause_job, stop_jogging,
    // continuous_motion_stop and continuous_motion_suspend) goes
    // Order::StopFirst, and where the rule says so its jog timer is stopped
    // before anything else, whichever thread calls (no jog step, overdue or
    // not, may follow the decision to stop); any other word delivers first.
    explicit CApiEntry(quint16 word);
    // As above, for a request whose rule reads a member of it: `value` is
    // what the function puts there (servo_power_off's release: deadman 0;
    // set_servo_state: the status, a stop only with 0).
    CApiEntry(quint16 word, int value);
    ~CApiEntry();
    // The facade of the C interface (gRobot) as this call found it, or null.
    Robot* robot() const { return robot_; }
    // For a stop that waits for its reply, once its request has been handed
    // over: delivers what is pending on the host thread now, not after the
    // wait (the link would otherwise read on for the reply past the reports
    // it holds for the host, and drop them). Nothing for an entry that
    // delivers first.
    void deliverBeforeWait();

    CApiEntry(const CApiEntry&) = delete;
    CApiEntry& operator=(const CApiEntry&) = delete;

private:
    CApiEntry(Order order, bool stopJog);
    static Order orderOf(bool stop) { return stop ? Order::StopFirst : Order::DeliverFirst; }
    // A stop's delivery after its hand-over (nothing for DeliverFirst).
    void deliverAfterHandOver();
    Robot* robot_ = nullptr;
    CApiEntry* outer_ = nullptr;
    Order order_;
};

// The same as constructing a CApiEntry, for functions that prefer a call.
void capiEnter();

// ---- the facade and its life ----------------------------------------------
// gRobot, read with acquire (a facade published by another thread is seen
// whole). Not pinned: C functions use CApiEntry::robot().
Robot* currentFacade();

// connect_robot's step: `robot` becomes the facade of the C interface
// (stored with release). A different `previous` is retired: its link thread
// is stopped now, and the facade itself is freed on its own thread (or once
// that thread has ended) as soon as no C function holds it and none of its
// message callbacks runs. `made`: connect_robot made `robot`; a facade it
// took on from a Qt host stays the host's, and is let go when retired,
// never freed.
void publishFacade(Robot* robot, Robot* previous, bool made);

// Holds a facade for the rest of a scope: it is not freed meanwhile, even
// when it is replaced (connect_robot holds the facade it waits for, which a
// callback inside the wait may replace).
class FacadePin
{
public:
    // `robot` is the current facade, or one held already.
    explicit FacadePin(Robot* robot);
    ~FacadePin();
    // Holds the facade that is current now instead, and returns it.
    Robot* holdCurrent();
    Robot* get() const { return robot_; }
    FacadePin(const FacadePin&) = delete;
    FacadePin& operator=(const FacadePin&) = delete;

private:
    Robot* robot_;
};

// Serialises connect_robot calls process-wide; re-entrant, as the message
// callback may call connect_robot from inside a connect's wait.
// disconnect_robot never takes it: it does not wait behind connects.
std::recursive_mutex& connectMutex();
// Held only for the short steps that start or stop a facade's link:
// connect_robot's publishing and starting of a facade and its verdict,
// disconnect_robot's stop. Re-entrant (the stop's connect notice may reach
// a host slot that calls in). Never held while events are processed or a
// connect waits.
std::recursive_mutex& linkStateMutex();

// True once the process has begun to exit (main returned or exit() was
// called): every C function then returns its value for no facade.
bool processExiting();

// The calling thread made a facade: when the thread ends, a replaced facade
// of it that nothing holds any more is freed there.
void watchThreadEnd();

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
// (a non-finite real, a text that is not UTF-8) gives false and an empty
// `payload`.
bool payloadOf(const Json::Value& request, QByteArray& payload);
// Sends `request` in its compact form. A request that cannot be written is
// not sent (returns false); otherwise the link's answer is ignored and true
// is returned: a request dropped while the link is down counts as sent.
bool send(Robot* robot, quint16 word, const Json::Value& request);
// Sends a request without payload.
void sendEmpty(Robot* robot, quint16 word);

// ---- blocking queries ------------------------------------------------------
// A blocking query of a C function (Robot::awaitReplies): waits for its
// kind's turn (no other request of the kinds in `replies` outstanding),
// `send` sends the request, and the query waits for the reply with one of
// the words in `replies`, the reply that answers that request; the turn and
// the reply together at most Robot::kSyncWaitTimeoutMs; not at all while
// the link is down, and no longer once it is lost. `copy` copies the values
// the reply stored into the caller's variables: when the reply came, right
// after it stored them (so they are that reply's values), otherwise after
// the wait (the values stored before). True when the reply came; `sent`,
// when given, tells whether the request went out. Any number of threads may
// query at once; queries of different kinds wait side by side.
bool ask(Robot* robot, std::initializer_list<quint16> replies, const std::function<void()>& send,
         const std::function<void()>& copy, bool* sent = nullptr);
// ask for a reply that carries the key of its request (the variable name
// of 0x560C, the position name of 0x5606): only a reply of `word` with
// `key` answers it.
bool askKeyed(Robot* robot, quint16 word, const std::string& key, const std::function<void()>& send,
              const std::function<void()>& copy);

// ask with `request` sent in its compact form (queryEmpty: no payload) with
// `word`, answered by `reply`. A request that cannot be written is not sent
// and not waited for (false; `copy` still runs).
bool query(Robot* robot, quint16 word, const Json::Value& request, quint16 reply,
           const std::function<void()>& copy, bool* sent = nullptr);
// query for a reply that names the robot it is about (the coordinate, tool
// and torque replies, Robot::replyCarriesKey): only the reply about `named`,
// the robot `request` names, answers it, whatever selection reports came
// between the request and the reply. `fromReply` copies that reply's own
// values, as it is handled; when none came, `stored` copies the values
// stored before (fromReply may have run too, and its copy is to be
// discarded then).
bool queryAbout(Robot* robot, int named, quint16 word, const Json::Value& request, quint16 reply,
                const std::function<void()>& fromReply, const std::function<void()>& stored);
bool queryEmpty(Robot* robot, quint16 word, quint16 reply, const std::function<void()>& copy);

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
// True when `s` (null: an empty text) is well-formed UTF-8. A text that is
// not is refused by every function that takes one: nothing is sent, and the
// function returns its failure value. Sent raw it would make a frame that a
// strict JSON reader refuses; repaired it would name something else.
bool validUtf8(const char* s);
bool validUtf8(const std::string& s);
// A null text is an empty text.
inline std::string text(const char* s) { return s ? std::string(s) : std::string(); }
inline QString qtext(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// The JSON array of values[0 .. count-1] as reals. A null `values` gives
// false and leaves `out` an empty array: callers send nothing then, since a
// move or position made of invented values must not reach the controller.
bool realArray(const double* values, int count, Json::Value& out);

} // namespace capi
} // namespace ovk
