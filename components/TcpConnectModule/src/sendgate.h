#pragma once
// The way out for the frames of a query. A query's request is worth
// writing only while its call still waits for the reply: written after the
// call gave up, it would draw a reply that counts for nobody, and its claim
// would hold up the next query of its kind. The frames of such a request
// pass this gate on the socket's thread as they are written; the call
// closes it before it returns. The look and the write happen under the
// gate's lock, so once it is closed no frame of the request goes out any
// more, and whether one went out is known for certain. The socket lets a
// frame through only straight to the system: behind bytes the socket still
// holds (the controller is not reading) it would leave whenever the
// controller reads again, long after its call, so it is dropped there too.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace ovk {

class SendGate
{
public:
    using Clock = std::chrono::steady_clock;
    // Open until closed and, with a deadline, only until then: a frame that
    // would go out at or after the deadline (the end of the call's wait)
    // is dropped as well.
    explicit SendGate(Clock::time_point deadline = Clock::time_point::max());

    // Runs `write` while the gate is open and `wayClear` (nothing waits in
    // front of the frame in the socket); false, with nothing run, once it is
    // closed or past its deadline, or when the way is not clear: the frame
    // is dropped as at the deadline. Under the gate's lock: close() waits
    // for a write under way. The lock is recursive: the write may lead
    // (through the socket's signals) to the next frame of the request.
    bool pass(const std::function<void()>& write, bool wayClear = true);
    // Closes the gate: no frame passes from now on. True when one passed
    // before.
    bool close();
    // A frame was dropped here: nothing can answer the request. Takes no
    // lock (a waiter asks it under locks of its own).
    bool refusedAny() const { return refused.load(); }

private:
    std::recursive_mutex mutex;
    const Clock::time_point deadline;
    bool closed = false;
    bool passed = false;
    std::atomic<bool> refused{false};
};

} // namespace ovk
