#pragma once
// Runs a step as a user who owns nothing here (65534), in a forked child,
// so that a test run as root can see what an ordinary user's write does.
// Where no other user can be taken (root of a user namespace that maps one
// id, a process without CAP_SETUID), the child says so apart from what the
// step returned: a test skips there rather than read it as the step's
// refusal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovktest {

struct AsNobody {
    bool became = false;   // the child became user 65534 and ran the step
    bool ok = false;       // the step returned true
    std::string why;       // why the step did not run (when !became)
};

inline AsNobody asNobody(const std::function<bool()>& step)
{
    // The child's exit status: 0 the step returned true, 1 false, 64 plus
    // errno when it could not become the user.
    constexpr int kCannot = 64;
    AsNobody result;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
        result.why = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(kCannot + (errno < 63 ? errno : 63));
        const bool ok = step();
        std::fflush(stdout);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        result.why = "the child could not be waited for";
        return result;
    }
    if (!WIFEXITED(status)) {
        result.why = "the child ended by signal " + std::to_string(WTERMSIG(status));
        return result;
    }
    const int code = WEXITSTATUS(status);
    if (code >= kCannot) {
        result.why = std::string("could not become user 65534 (") + std::strerror(code - kCannot) + ")";
        return result;
    }
    result.became = true;
    result.ok = code == 0;
    return result;
}

// Empty when this process may become user 65534; otherwise why not.
inline std::string whyNobodyIsOutOfReach()
{
    const AsNobody probe = asNobody([] { return true; });
    return probe.became ? std::string() : probe.why;
}

} // namespace ovktest
