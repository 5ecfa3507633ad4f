#pragma once
// Mounts of the calling thread's own. From a call to privateMounts() on, the
// thread has a mount namespace of its own for the rest of its life: a copy
// of the one it had, none of it shared with the system's, so that what it
// mounts there (a ScopedTmpfs) no other process and no other thread sees,
// and nothing stays mounted on the machine should the process end first.
// It needs CAP_SYS_ADMIN: false otherwise, `why` saying why.
#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>

namespace ovktest {

inline bool privateMounts(std::string& why)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        why = std::string("this thread may not have a mount namespace of its own: ") + std::strerror(errno);
        return false;
    }
    // A namespace's mounts are copies; their propagation to the system's
    // ends only here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("the mounts of this thread's namespace cannot be made its own: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace ovktest
