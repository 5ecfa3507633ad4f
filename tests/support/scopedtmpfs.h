#pragma once
// A small tmpfs mounted at `at` (an empty folder) for as long as the object
// lives, to fill a file system on purpose. Mounting needs root: `mounted()`
// is false otherwise, and `why()` says why.
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/mount.h>

class ScopedTmpfs {
public:
    ScopedTmpfs(const std::string& at, const std::string& size) : at_(at)
    {
        const std::string options = "size=" + size + ",mode=0755";
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            why_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
    }
    ~ScopedTmpfs()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string at_;
    std::string why_;
    bool mounted_ = false;
};
