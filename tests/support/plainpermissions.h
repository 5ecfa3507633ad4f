#pragma once
// For as long as a ScopedPlainPermissions lives, the thread that made it
// meets file permissions as an ordinary user does: a root thread drops
// CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER from its effective
// set (the other threads keep theirs) and takes them back at the end. A
// test reaches what a host that is not root meets this way while the rest
// of the process (the simulator) runs on.
#include <cerrno>
#include <cstring>
#include <string>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ovktest {

class ScopedPlainPermissions
{
public:
    ScopedPlainPermissions()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            why_ = std::string("the thread's capabilities cannot be read (") + std::strerror(errno) + ")";
            return;
        }
        const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        if ((saved_[0].effective & bits) == 0) {
            active_ = true;   // an ordinary user's thread already
            return;
        }
        __user_cap_data_struct plain[2] = {saved_[0], saved_[1]};
        plain[0].effective &= ~bits;
        if (::syscall(SYS_capset, &header_, plain) != 0) {
            why_ = std::string("this thread cannot drop CAP_DAC_OVERRIDE (") + std::strerror(errno) + ")";
            return;
        }
        active_ = dropped_ = true;
    }
    ~ScopedPlainPermissions()
    {
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    ScopedPlainPermissions(const ScopedPlainPermissions&) = delete;
    ScopedPlainPermissions& operator=(const ScopedPlainPermissions&) = delete;
    // The thread meets permissions as an ordinary user; otherwise why() says
    // what it lacks.
    bool active() const { return active_; }
    const std::string& why() const { return why_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    std::string why_;
    bool active_ = false;
    bool dropped_ = false;
};

} // namespace ovktest
