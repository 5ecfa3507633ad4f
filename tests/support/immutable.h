#pragma once
// A file or folder made immutable (which stops root as well) for as long as
// a ScopedImmutable lives. Where it cannot be made, `why` names what this
// machine lacks: the capability (CAP_LINUX_IMMUTABLE, which a root without
// it, such as root of a user namespace, does not have) or a file system
// with the flag.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ovktest {

// Sets or clears the immutable flag of `path`. Empty when done; otherwise
// why not.
inline std::string setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "cannot open " + path + " (" + std::strerror(errno) + ")";
    int flags = 0;
    int error = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        error = errno;
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            error = errno;
    }
    ::close(fd);
    if (error == 0)
        return std::string();
    const std::string reason = std::string(" (") + std::strerror(error) + ")";
    if (error == EPERM || error == EACCES)
        return "this process lacks CAP_LINUX_IMMUTABLE to make " + path + " immutable" + reason;
    if (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL)
        return "the file system of " + path + " has no immutable flag" + reason;
    return "cannot make " + path + " immutable" + reason;
}

struct ScopedImmutable {
    explicit ScopedImmutable(const std::string& at) : path(at), why(setImmutable(at, true)), made(why.empty()) {}
    ~ScopedImmutable()
    {
        if (made)
            setImmutable(path, false);
    }
    ScopedImmutable(const ScopedImmutable&) = delete;
    ScopedImmutable& operator=(const ScopedImmutable&) = delete;
    std::string path;
    std::string why;   // empty when made
    bool made;
};

} // namespace ovktest
