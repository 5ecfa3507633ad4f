// The way out for the frames of a query (sendgate.h).
#include "sendgate.h"

namespace ovk {

SendGate::SendGate(Clock::time_point until) : deadline(until) {}

bool SendGate::pass(const std::function<void()>& write, bool wayClear)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (closed || !wayClear || Clock::now() >= deadline) {
        refused = true;
        return false;
    }
    passed = true;
    write();
    return true;
}

bool SendGate::close()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    closed = true;
    return passed;
}

} // namespace ovk
