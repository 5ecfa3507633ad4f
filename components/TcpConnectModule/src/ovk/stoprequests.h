// What a stop is: the requests that stop or halt the robot, told by their
// frame. The one rule of it, used by the link and by the C interface:
// - the link never drops a stop at its send bound (it waits in line for
//   the controller to read), whoever sends it, a Qt host too;
// - a C function whose request is a stop hands it to the link thread before
//   it delivers the host thread's pending reports (a burst of alarm reports
//   to a slow callback would otherwise hold the stop back for seconds while
//   the robot moves on), and the ones marked here end a running jog first.
// A new stop is added here; the C function that sends it names its frame
// to its entry (ovk::capi::CApiEntry), and both sides follow.
#pragma once

#include <QtGlobal>

namespace ovk {

struct StopRule {
    quint16 word;
    // The member whose value 0 makes the request a stop ("status": the
    // servo goes off; "deadman": the release), or null: every request with
    // this word is a stop.
    const char* zeroMember;
    // The C interface stops a running jog's timer before anything else: no
    // jog step, overdue or not, may follow the decision to stop the jog or
    // the servo (a step skipped while the servo is off would move the robot
    // again once a later call turned it back on).
    bool endsJog;
};

inline constexpr StopRule kStopRules[] = {
    {0x2401, nullptr, false},   // pause job ("type" 1), the stop of a motion ("type" 5)
    {0x2314, nullptr, false},   // the stop that follows the stop of a motion
    {0x2503, nullptr, false},   // stop job
    {0x2902, nullptr, true},    // jog stop
    {0x50B7, nullptr, false},   // continuous motion: suspend (halts the queue's motion)
    {0x50B9, nullptr, false},   // continuous motion: stop
    {0x2001, "status", true},   // servo request: off ("status" 0)
    {0x2301, "deadman", true},  // deadman request: the release ("deadman" 0)
};

// The rule of requests with command word `word`, or null: none is a stop.
inline const StopRule* stopRuleFor(quint16 word)
{
    for (const StopRule& rule : kStopRules)
        if (rule.word == word)
            return &rule;
    return nullptr;
}

// Whether a request with `word` is a stop, `value` being what it carries in
// the member its rule reads (ignored where the rule reads none).
inline bool isStopRequest(quint16 word, int value)
{
    const StopRule* rule = stopRuleFor(word);
    return rule != nullptr && (rule->zeroMember == nullptr || value == 0);
}

} // namespace ovk
