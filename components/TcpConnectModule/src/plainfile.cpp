// Opening only plain files (plainfile.h).
#include "plainfile.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#else
#include <QFile>
#include <QFileInfo>
#endif

namespace ovk {

#ifndef _WIN32
namespace {

// Maps a stat mode to its LocalEntry. Link can only come out of a stat that did not follow the
// link. Block and character devices, and any other type not tested here, fall through to Device.
LocalEntry entryOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return LocalEntry::Plain;
    if (S_ISLNK(mode))
        return LocalEntry::Link;
    if (S_ISFIFO(mode))
        return LocalEntry::Fifo;
    if (S_ISSOCK(mode))
        return LocalEntry::Socket;
    if (S_ISDIR(mode))
        return LocalEntry::Folder;
    return LocalEntry::Device;
}

} // namespace
#endif

LocalEntry localEntryAt(const char* path)
{
#ifndef _WIN32
    // The path form is the descriptor form relative to the current directory, so both share the
    // no-follow look and the Absent/Unreadable split.
    return localEntryAt(AT_FDCWD, path);
#else
    const QFileInfo info(QFile::decodeName(path));
    // The link test comes before exists(), because exists() looks through a link, and a link whose
    // target is gone would otherwise read as Absent.
    if (info.isSymLink())
        return LocalEntry::Link;
    if (!info.exists())
        return LocalEntry::Absent;
    if (info.isDir())
        return LocalEntry::Folder;
    // On this branch Unreadable is never returned, and an existing entry that is neither folder
    // nor file counts as Device.
    return info.isFile() ? LocalEntry::Plain : LocalEntry::Device;
#endif
}

const char* localEntryText(LocalEntry entry)
{
    switch (entry) {
    case LocalEntry::Absent: return "nothing";
    case LocalEntry::Plain: return "a plain file";
    case LocalEntry::Link: return "a symbolic link";
    case LocalEntry::Fifo: return "a FIFO";
    case LocalEntry::Socket: return "a socket";
    case LocalEntry::Device: return "a device node";
    case LocalEntry::Folder: return "a folder";
    // Unreadable breaks out to the shared text after the switch, which also covers a value outside
    // the enum.
    case LocalEntry::Unreadable: break;
    }
    return "an entry that cannot be looked at";
}

#ifndef _WIN32
namespace {

// The steps are: look at the entry, open it without blocking, check the opened descriptor again
// with fstat, then restore blocking. The second check catches an entry swapped between the look
// and the open.
int openPlain(int dirFd, const char* path, int flags, bool follow, std::string* why)
{
    // Looked at first: what is not a regular file is never opened.
    struct stat named {};
    // Without follow, a link at the name fails the S_ISREG test below and is reported as a
    // symbolic link.
    if (::fstatat(dirFd, path, &named, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        if (why)
            *why = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(named.st_mode)) {
        if (why)
            *why = std::string("not a regular file (") + localEntryText(entryOfMode(named.st_mode)) + ")";
        return -1;
    }
    // Without waiting (a FIFO put there meanwhile would block an ordinary
    // open), and checked again on the descriptor itself.
    const int fd = ::openat(dirFd, path, flags | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (why)
            *why = errno == ELOOP && !follow ? std::string("not a regular file (a symbolic link)")
                                             : std::string(std::strerror(errno));
        return -1;
    }
    struct stat info {};
    const int status = ::fcntl(fd, F_GETFL);
    // Blocking is restored only after fstat has confirmed a regular file. Every failure path
    // closes the descriptor before returning -1.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0
        || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        if (why)
            *why = "not a regular file (changed while it was opened)";
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int openPlainFile(const char* path, int flags, LinkAtName links, std::string* why)
{
    return openPlain(AT_FDCWD, path, flags, links == LinkAtName::Follow, why);
}

int openPlainFileAt(int dirFd, const char* name, int flags, std::string* why)
{
    // Links at `name` are always refused here.
    return openPlain(dirFd, name, flags, false, why);
}

LocalEntry localEntryAt(int dirFd, const char* name)
{
    struct stat info {};
    // A missing entry counts as Absent; any other failure, such as a permission error, counts as
    // Unreadable.
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? LocalEntry::Absent : LocalEntry::Unreadable;
    return entryOfMode(info.st_mode);
}

#endif

} // namespace ovk
