// Folders by descriptor (folderfd.h).
#include "folderfd.h"

#ifndef _WIN32
#include <cerrno>
#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace ovk {

namespace {

std::mutex s_removalHookMutex;
FolderRemovalHook s_removalHook;

} // namespace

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

} // namespace ovk
#endif
