#pragma once
// Local entries that are no plain files, for the tests of what the library
// opens, reads and writes: FIFOs (with a watch that tells whether anyone
// opened one to read it), UNIX socket files, device nodes, folders and
// symbolic links; and a hook that puts such entries at a download's name at
// the moments around its checks.
#include "downloadtarget.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace ovktest {

// Sets the downloads' moment hook for the scope of a test.
class ScopedDownloadHook
{
public:
    explicit ScopedDownloadHook(ovk::filechannel::DownloadTarget::MomentHook hook)
    {
        ovk::filechannel::DownloadTarget::setMomentHook(std::move(hook));
    }
    ~ScopedDownloadHook() { ovk::filechannel::DownloadTarget::setMomentHook(nullptr); }
    ScopedDownloadHook(const ScopedDownloadHook&) = delete;
    ScopedDownloadHook& operator=(const ScopedDownloadHook&) = delete;
};

enum class OddEntry { Fifo, Socket, Device, Folder };

// Makes an entry of `kind` at `path`. False, with errno, when the system
// refuses: a device node needs root (a copy of /dev/null's, harmless to
// open and to read).
inline bool makeOddEntry(OddEntry kind, const QString& path)
{
    const QByteArray at = QFile::encodeName(path);
    switch (kind) {
    case OddEntry::Fifo:
        return ::mkfifo(at.constData(), 0644) == 0;
    case OddEntry::Device:
        return ::mknod(at.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case OddEntry::Folder:
        return ::mkdir(at.constData(), 0755) == 0;
    case OddEntry::Socket: {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (static_cast<std::size_t>(at.size()) >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(address.sun_path, at.constData(), static_cast<std::size_t>(at.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        // The socket file stays once its socket is closed.
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    }
    return false;
}

// One entry that is no plain file: how to make it at a path, and what it
// is called in the library's reports.
struct OddCase {
    const char* what;
    std::function<bool(const QString& at)> make;
    const char* entry;
};

// A FIFO, a socket, a device node, a folder, a link to the file `target`
// and a link to `nowhere` (a path where nothing is).
inline std::vector<OddCase> oddEntries(const QString& target, const QString& nowhere)
{
    return {
        {"FIFO", [](const QString& at) { return makeOddEntry(OddEntry::Fifo, at); }, "a FIFO"},
        {"socket", [](const QString& at) { return makeOddEntry(OddEntry::Socket, at); }, "a socket"},
        {"device node", [](const QString& at) { return makeOddEntry(OddEntry::Device, at); }, "a device node"},
        {"folder", [](const QString& at) { return makeOddEntry(OddEntry::Folder, at); }, "a folder"},
        {"link to a file outside", [target](const QString& at) { return QFile::link(target, at); },
         "a symbolic link"},
        {"link to nothing", [nowhere](const QString& at) { return QFile::link(nowhere, at); }, "a symbolic link"},
    };
}

// Makes `c` at `at`: true when made; false when the system needs root for
// it (a device node: said on standard output, the case is passed over);
// a test failure otherwise.
inline bool makeOddCase(const OddCase& c, const QString& at)
{
    if (c.make(at))
        return true;
    const int error = errno;
    EXPECT_EQ(error, EPERM) << c.what << ": " << std::strerror(error);
    std::printf("%s: not made (needs root)\n", c.what);
    return false;
}

// The kind of entry at `path` (S_IFREG, S_IFLNK, ...; 0 when there is
// none), a link not followed.
inline unsigned entryType(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & S_IFMT;
}

// Watches a FIFO until it is destroyed: every few milliseconds it opens the
// FIFO to write without waiting, which succeeds only while someone holds it
// open to read. Each success is counted and the writer closed at once, so a
// reader held in its open goes on (and reads an empty file) instead of
// holding its thread for good.
class FifoWatch
{
public:
    explicit FifoWatch(const QString& path) : path_(QFile::encodeName(path).toStdString())
    {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    opened_.fetch_add(1);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~FifoWatch()
    {
        stop_.store(true);
        thread_.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;
    // How often someone had the FIFO open to read.
    int opened() const { return opened_.load(); }

private:
    const std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::thread thread_;
};

} // namespace ovktest
