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

namespace {

// One round of a removal.
struct Removal {
    std::vector<std::string> at;   // the names from the removal's top to the folder being emptied
    bool deferred = false;         // a folder was not entered for want of descriptors:
    std::vector<std::string> deep; // the first such, below the top
    long removed = 0;              // the entries this round removed
    RemovalFailure first;          // the first entry that stayed for another reason
};

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : "/") + name;
    return out;
}

// The entry `name` of the folder being emptied stayed, for `error`.
void stayed(Removal& r, const std::string& name, int error)
{
    std::vector<std::string> path = r.at;
    if (!name.empty())
        path.push_back(name);
    if (outOfDescriptors(error)) {
        if (!r.deferred) {
            r.deferred = true;
            r.deep = path;
        }
    } else if (r.first.error == 0) {
        r.first.path = joined(path);
        r.first.error = error;
    }
}

bool removeEntry(Removal& r, int dirFd, const std::string& name);

bool emptyLevel(Removal& r, int dirFd, const std::string& name)
{
    std::vector<std::string> names;
    if (!folderEntries(dirFd, names)) {
        stayed(r, std::string(), errno);
        return false;
    }
    FolderRemovalHook hook;
    {
        std::lock_guard<std::mutex> lock(s_removalHookMutex);
        hook = s_removalHook;
    }
    if (hook)
        hook(name);
    bool ok = true;
    for (const std::string& entry : names)
        ok = removeEntry(r, dirFd, entry) && ok;
    return ok;
}

bool removeEntry(Removal& r, int dirFd, const std::string& name)
{
    // Removed as what it is now; a folder is entered only through a
    // descriptor opened without following a link, so a link swapped in for
    // it at any moment is removed as a link.
    int why = EBUSY;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) {
            ++r.removed;
            return true;
        }
        if (errno == ENOENT)
            return true;
        why = errno;
        if (errno != EISDIR && errno != EPERM)
            break;
        const int sub = openSubFolder(dirFd, name.c_str(), false);
        if (sub < 0) {
            if (errno == ENOENT)
                return true;
            if (errno == ELOOP || errno == ENOTDIR)
                continue;   // no longer a folder: removed as the entry it is
            why = errno;
            break;
        }
        r.at.push_back(name);
        const bool emptied = emptyLevel(r, sub, name);
        r.at.pop_back();
        ::close(sub);
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0) {
            ++r.removed;
            return emptied;
        }
        if (errno == ENOENT)
            return emptied;
        if (errno != ENOTDIR) {
            // Not empty: what stayed in it is named already.
            if (emptied)
                stayed(r, name, errno);
            return false;
        }
        // Something else was put at its name meanwhile (the folder itself
        // renamed aside, emptied all the same): removed as what it is.
    }
    stayed(r, name, why);
    return false;
}

// The removal of the entry `name` of `top`, or of everything in `top` when
// `name` is null, in rounds (folderfd.h).
bool removeInRounds(int top, const char* name, const char* hookName, RemovalFailure* failure)
{
    // Each round but the last two removes something, unless another
    // program keeps filling the tree as it goes: a bound ends that.
    constexpr int kMostRounds = 4096;
    std::vector<std::string> from;    // empty: the whole removal; else the folder a round removes
    std::vector<std::string> stuck;   // the folder it could not go on from
    int idle = 0;                     // rounds in a row that removed nothing
    for (int round = 1;; ++round) {
        Removal r;
        bool ok = false;
        if (from.empty()) {
            ok = name ? removeEntry(r, top, name) : emptyLevel(r, top, hookName);
        } else {
            // Its parent again from the top, one name at a time, each
            // without following a link; the ones above it all closed.
            r.at.assign(from.begin(), from.end() - 1);
            const int parent = openFolderBelow(top, joined(r.at), false);
            if (parent < 0) {
                stayed(r, std::string(), errno);
            } else {
                ok = removeEntry(r, parent, from.back());
                ::close(parent);
            }
        }
        if (!r.deferred && from.empty()) {
            if (failure)
                *failure = r.first;
            return ok;
        }
        if (r.removed > 0)
            idle = 0;
        else if (++idle == 1)
            stuck = r.deferred ? r.deep : from;
        if (idle == 2 || round == kMostRounds) {
            // Out of descriptors with nothing more to remove.
            if (failure) {
                *failure = r.first;
                if (failure->error == 0) {
                    failure->path = joined(idle > 0 ? stuck : from);
                    failure->error = EMFILE;
                }
            }
            return false;
        }
        // Deeper where it ran out again; else up to the folder above, which
        // can go now.
        if (r.deferred)
            from = r.deep;
        else
            from.pop_back();
    }
}

} // namespace

bool emptyFolder(int dirFd, const char* name, RemovalFailure* failure)
{
    return removeInRounds(dirFd, nullptr, name, failure);
}

bool removeTreeAt(int dirFd, const char* name, RemovalFailure* failure)
{
    return removeInRounds(dirFd, name, nullptr, failure);
}

} // namespace ovk
#endif
