// Opening only plain files (plainfile.h).
#include "plainfile.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#else
#include <QFile>
#include <QFileInfo>
#endif

namespace ovk {

#ifndef _WIN32
namespace {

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
    return localEntryAt(AT_FDCWD, path);
#else
    const QFileInfo info(QFile::decodeName(path));
    if (info.isSymLink())
        return LocalEntry::Link;
    if (!info.exists())
        return LocalEntry::Absent;
    if (info.isDir())
        return LocalEntry::Folder;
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
    case LocalEntry::Unreadable: break;
    }
    return "an entry that cannot be looked at";
}

#ifndef _WIN32
namespace {

int openPlain(int dirFd, const char* path, int flags, bool follow, std::string* why)
{
    // Looked at first: what is not a regular file is never opened.
    struct stat named {};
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
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0
        || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        if (why)
            *why = "not a regular file (changed while it was opened)";
        ::close(fd);
        return -1;
    }
    return fd;
}

std::mutex s_removalHookMutex;
FolderRemovalHook s_removalHook;

} // namespace

int openPlainFile(const char* path, int flags, LinkAtName links, std::string* why)
{
    return openPlain(AT_FDCWD, path, flags, links == LinkAtName::Follow, why);
}

int openPlainFileAt(int dirFd, const char* name, int flags, std::string* why)
{
    return openPlain(dirFd, name, flags, false, why);
}

LocalEntry localEntryAt(int dirFd, const char* name)
{
    struct stat info {};
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? LocalEntry::Absent : LocalEntry::Unreadable;
    return entryOfMode(info.st_mode);
}

int openFolder(const char* path)
{
    return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int openSubFolder(int dirFd, const char* name, bool create)
{
    if (create && ::mkdirat(dirFd, name, 0777) != 0 && errno != EEXIST)
        return -1;
    return ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int openFolderBelow(int dirFd, const std::string& relative, bool create)
{
    int at = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    std::size_t from = 0;
    while (at >= 0 && from <= relative.size()) {
        const std::size_t to = std::min(relative.find('/', from), relative.size());
        const std::string part = relative.substr(from, to - from);
        from = to + 1;
        if (part.empty() || part == ".")
            continue;
        const int next = part == ".." ? (errno = EACCES, -1) : openSubFolder(at, part.c_str(), create);
        const int saved = errno;
        ::close(at);
        errno = saved;
        at = next;
    }
    return at;
}

bool folderEntries(int dirFd, std::vector<std::string>& names)
{
    names.clear();
    // The listing reads its own descriptor: `dirFd`'s offset stays.
    const int listed = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

void setFolderRemovalHook(FolderRemovalHook hook)
{
    std::lock_guard<std::mutex> lock(s_removalHookMutex);
    s_removalHook = std::move(hook);
}

bool emptyFolder(int dirFd, const char* name)
{
    std::vector<std::string> names;
    if (!folderEntries(dirFd, names))
        return false;
    FolderRemovalHook hook;
    {
        std::lock_guard<std::mutex> lock(s_removalHookMutex);
        hook = s_removalHook;
    }
    if (hook)
        hook(name);
    bool ok = true;
    for (const std::string& entry : names)
        ok = removeTreeAt(dirFd, entry.c_str()) && ok;
    return ok;
}

bool removeTreeAt(int dirFd, const char* name)
{
    // Removed as what it is now; a folder is entered only through a
    // descriptor opened without following a link, so a link swapped in for
    // it at any moment is removed as a link.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT)
            return true;
        if (errno != EISDIR && errno != EPERM)
            return false;
        const int sub = openSubFolder(dirFd, name, false);
        if (sub < 0) {
            if (errno == ENOENT)
                return true;
            if (errno == ELOOP || errno == ENOTDIR)
                continue;   // no longer a folder: removed as the entry it is
            return false;
        }
        const bool emptied = emptyFolder(sub, name);
        ::close(sub);
        if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
            return emptied;
        if (errno != ENOTDIR)
            return false;
        // Something else was put at its name meanwhile (the folder itself
        // renamed aside, emptied all the same): removed as what it is.
    }
    return false;
}
#endif

} // namespace ovk
