#pragma once
// A small tmpfs mounted at `at` (an empty folder) for as long as the object
// lives, to fill a file system on purpose, and a bind mount likewise.
// Mounting needs root: `mounted()` is false otherwise, and `why()` says
// why.
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/mount.h>

// What ScopedTmpfs and ScopedBindMount share: a mount at `at` for as long
// as the object lives.
class ScopedMount {
public:
    ScopedMount(const char* source, const std::string& at, const char* type, unsigned long flags,
                const char* options, const char* what)
        : at_(at)
    {
        mounted_ = ::mount(source, at.c_str(), type, flags, options) == 0;
        if (!mounted_)
            why_ = std::string(what) + " cannot be mounted here: " + std::strerror(errno);
    }
    ~ScopedMount()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string at_;
    std::string why_;
    bool mounted_ = false;
};

class ScopedTmpfs : public ScopedMount {
public:
    ScopedTmpfs(const std::string& at, const std::string& size)
        : ScopedMount("tmpfs", at, "tmpfs", 0, ("size=" + size + ",mode=0755").c_str(), "a tmpfs")
    {
    }
};

// The folder `from` seen at `at` too (a bind mount: the same disk, the same
// device number, another mount). Needs root like a tmpfs.
class ScopedBindMount : public ScopedMount {
public:
    ScopedBindMount(const std::string& from, const std::string& at)
        : ScopedMount(from.c_str(), at, nullptr, MS_BIND, nullptr, "a bind mount")
    {
    }
};
