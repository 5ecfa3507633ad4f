#pragma once
// Runs a step as a user who owns nothing here (65534), in a forked child,
// so that a test run as root can see what an ordinary user's write does.
#include <cstdio>
#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovktest {

// True when `step` returned true in the child.
inline bool asNobody(const std::function<bool()>& step)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const bool ok = step();
        std::fflush(stdout);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ovktest
