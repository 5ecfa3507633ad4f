// Folders by descriptor (folderfd.h).
#include "folderfd.h"

#ifndef _WIN32
#include <cerrno>
#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace ovk {

namespace {

std::mutex s_removalHookMutex;
FolderRemovalHook s_removalHook;

// The descriptor kept in reserve. An anonymous memory file has an inode
// of its own: where a host closed the number behind the library's back and
// something of its own got it, the check before the close tells, and the
// host's descriptor is left alone.
struct Spare {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};

Spare openSpare()
{
    Spare spare;
    spare.fd = ::memfd_create("ovk-spare-descriptor", MFD_CLOEXEC);
    struct stat st {};
    if (spare.fd >= 0 && ::fstat(spare.fd, &st) != 0) {
        ::close(spare.fd);
        spare.fd = -1;
    }
    spare.dev = st.st_dev;
    spare.ino = st.st_ino;
    return spare;
}

// Whether `spare` is still the library's own file.
bool isOurs(const Spare& spare)
{
    struct stat st {};
    return spare.fd >= 0 && ::fstat(spare.fd, &st) == 0 && st.st_dev == spare.dev && st.st_ino == spare.ino;
}

// Taken when the library is loaded, before a host could have used up its
// descriptors.
std::mutex s_spareMutex;
Spare s_spare = openSpare();
// Given up to a transfer that has not ended yet: what it frees is its own
// until then, and no other transfer's end takes the reserve again.
bool s_spareLent = false;

// Takes the reserve again where it is missing: never open (no descriptor
// was free), given up, or its number closed by the host (and perhaps
// reused: that descriptor is the host's, and stays open).
void takeSpareAgain()
{
    if (isOurs(s_spare))
        return;
    s_spare = openSpare();
}

std::atomic<bool> s_noMountRoot{false};

} // namespace

bool releaseSpareDescriptor()
{
    const int saved = errno;
    std::lock_guard<std::mutex> lock(s_spareMutex);
    const bool ours = isOurs(s_spare);
    if (ours) {
        ::close(s_spare.fd);
        s_spareLent = true;
    }
    s_spare.fd = -1;
    errno = saved;
    return ours;
}

void keepSpareDescriptor()
{
    const int saved = errno;
    std::lock_guard<std::mutex> lock(s_spareMutex);
    s_spareLent = false;
    takeSpareAgain();
    errno = saved;
}

void restoreSpareDescriptor()
{
    const int saved = errno;
    std::lock_guard<std::mutex> lock(s_spareMutex);
    if (!s_spareLent)
        takeSpareAgain();
    errno = saved;
}

void setMountRootUnknown(bool unknown)
{
    s_noMountRoot.store(unknown, std::memory_order_relaxed);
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

namespace {

void addEntry(const char* entry, std::vector<std::string>& names)
{
    const std::string name = entry;
    if (name != "." && name != "..")
        names.push_back(name);
}

// The listing through `dirFd` itself, for when no descriptor is left for
// one of its own: read from the start, its offset put back after.
bool folderEntriesInPlace(int dirFd, std::vector<std::string>& names)
{
    const off_t offset = ::lseek(dirFd, 0, SEEK_CUR);
    if (offset < 0 || ::lseek(dirFd, 0, SEEK_SET) < 0)
        return false;
    alignas(dirent64) char buffer[8192];
    ssize_t got = 0;
    while ((got = ::getdents64(dirFd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            addEntry(entry->d_name, names);
            at += entry->d_reclen;
        }
    }
    const int error = errno;
    ::lseek(dirFd, offset, SEEK_SET);
    errno = error;
    return got == 0;
}

} // namespace

bool folderEntries(int dirFd, std::vector<std::string>& names)
{
    names.clear();
    // The listing reads its own descriptor: `dirFd`'s offset stays.
    const int listed = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0 && (errno == EMFILE || errno == ENFILE))
        return folderEntriesInPlace(dirFd, names);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    while (const dirent* entry = ::readdir(dir))
        addEntry(entry->d_name, names);
    ::closedir(dir);
    return true;
}

void setFolderRemovalHook(FolderRemovalHook hook)
{
    std::lock_guard<std::mutex> lock(s_removalHookMutex);
    s_removalHook = std::move(hook);
}

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// An entry that turns into something else this often while it is being
// removed (another program at work) stays.
constexpr int kAttempts = 4;

// What an entry is: its device and inode, which the way back up is checked
// against, and whether it is the root of a mount.
struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool mountRoot = false;
};

// The entry `name` of `dirFd` (never through a link at it), or `dirFd`
// itself where `name` is empty. False with errno when it cannot be looked
// at. A bind mount of the same disk has the device of the folder it is in:
// only statx's mount-root attribute tells it; where the system does not
// give it (or a test has it ignored), the device alone does.
bool identify(int dirFd, const char* name, FolderId& id)
{
    const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx {};
    if (::statx(dirFd, name, flags, STATX_INO, &sx) == 0) {
        id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        id.ino = sx.stx_ino;
        id.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
                       && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                       && !s_noMountRoot.load(std::memory_order_relaxed);
        return true;
    }
    if (errno != ENOSYS)
        return false;
#endif
    struct stat st {};
    if (::fstatat(dirFd, name, &st, flags) != 0)
        return false;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.mountRoot = false;
    return true;
}

bool identify(int fd, FolderId& id)
{
    return identify(fd, "", id);
}

// A folder on the removal's way down, from the top to the folder being
// emptied. Only the deepest is held open; the others are known by name and
// by what they are, which the way back up is checked against.
struct Level {
    std::string name;                 // in the folder above it
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<std::string> entries; // listed once, on the way down
    std::size_t next = 0;             // the entry in hand
    int attempts = 0;                 // at it
    int unlisted = 0;                 // why it could not be listed
};

class Removal {
public:
    explicit Removal(int top) : top_(top) {}
    ~Removal()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Removal(const Removal&) = delete;
    Removal& operator=(const Removal&) = delete;

    // Everything in the top folder (called `hookName`), or its entry `only`
    // alone.
    bool run(const char* only, const char* hookName, RemovalFailure* failure)
    {
        Level top;
        FolderId id;
        if (!identify(top_, id)) {
            stayed(std::string(), errno);
        } else if (only) {
            top.entries.emplace_back(only);   // its own file system is the one kept to
            levels_.push_back(std::move(top));
        } else if (id.mountRoot) {
            // A folder to empty that is a mount point itself: what is
            // mounted there is not the removal's, as below.
            stayed(std::string(), EXDEV, true);
        } else if (!folderEntries(top_, top.entries) && errno != ENOENT) {
            stayed(std::string(), errno);
        } else {
            fs_ = id.dev;
            fsKnown_ = true;
            levels_.push_back(std::move(top));
            hook(hookName);
        }
        while (!levels_.empty()) {
            const Level& in = levels_.back();
            if (in.next < in.entries.size())
                removeEntry();
            else if (levels_.size() > 1)
                climb();
            else
                break;
        }
        if (failure)
            *failure = first_;
        return first_.error == 0;
    }

private:
    // The deepest folder's descriptor.
    int at() const { return levels_.size() == 1 ? top_ : fd_; }

    static void hook(const std::string& name)
    {
        FolderRemovalHook call;
        {
            std::lock_guard<std::mutex> lock(s_removalHookMutex);
            call = s_removalHook;
        }
        if (call)
            call(name);
    }

    // The entry `name` of the deepest folder stays, for `error`: named when
    // it is the first.
    void stayed(const std::string& name, int error, bool mountPoint = false)
    {
        if (first_.error != 0)
            return;
        std::string path;
        for (std::size_t i = 1; i < levels_.size(); ++i)
            path += levels_[i].name + '/';
        first_.path = path + name;
        first_.error = error;
        first_.mountPoint = mountPoint;
    }
    // The entry in hand is done with, gone or named.
    void settled()
    {
        Level& in = levels_.back();
        ++in.next;
        in.attempts = 0;
    }
    // The entry in hand turned into something else meanwhile: it is taken
    // again as what it is now, a few times at most.
    void again(int why)
    {
        Level& in = levels_.back();
        if (++in.attempts < kAttempts)
            return;
        stayed(in.entries[in.next], why);
        settled();
    }

    // Whether the entry `id` is a mount: another file system mounted here,
    // or a bind mount of this one (whose files are those of an entry
    // elsewhere). Neither is the store's: not entered, its mount point not
    // removed. `mountPoint`: of this file system.
    bool isMount(const FolderId& id, bool& mountPoint) const
    {
        mountPoint = id.dev == fs_;
        return id.dev != fs_ || id.mountRoot;
    }
    // Why the entry `name` of `dirFd`, which the system would not remove
    // (EBUSY), stays: EXDEV when it is a mount, as isMount tells.
    int mountOf(int dirFd, const char* name, bool& mountPoint) const
    {
        FolderId id;
        if (fsKnown_ && identify(dirFd, name, id) && isMount(id, mountPoint))
            return EXDEV;
        mountPoint = false;
        return EBUSY;
    }

    bool isLevel(int fd, std::size_t i) const
    {
        FolderId id;
        return fd >= 0 && identify(fd, id) && id.dev == levels_[i].dev && id.ino == levels_[i].ino;
    }

    // Removes the entry in hand as what it is now, or enters it when it is
    // a folder: only through a descriptor opened without following a link,
    // so a link swapped in for it at any moment is removed as a link.
    void removeEntry()
    {
        const std::string name = levels_.back().entries[levels_.back().next];
        const int dirFd = at();
        if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT)
            return settled();
        if (errno == EBUSY) {
            // A file mounted over this one (a bind mount) is not the
            // store's, as a folder mounted here is not.
            bool mountPoint = false;
            const int why = mountOf(dirFd, name.c_str(), mountPoint);
            stayed(name, why, mountPoint);
            return settled();
        }
        if (errno != EISDIR && errno != EPERM) {
            stayed(name, errno);
            return settled();
        }
        const int why = errno;
        const int sub = ::openat(dirFd, name.c_str(), kOpenFolder);
        if (sub < 0) {
            if (errno == ENOENT)
                return settled();
            if (errno == ELOOP || errno == ENOTDIR)
                return again(why);   // no longer a folder
            stayed(name, errno);
            return settled();
        }
        FolderId id;
        int error = identify(sub, id) ? 0 : errno;
        bool mountPoint = false;
        if (error == 0 && !fsKnown_) {
            // The folder removeTreeAt was given: entered whatever it is,
            // as `rm -r --one-file-system` enters the folder it is named.
            fs_ = id.dev;
            fsKnown_ = true;
        } else if (error == 0 && isMount(id, mountPoint)) {
            error = EXDEV;
        }
        if (error != 0) {
            ::close(sub);
            stayed(name, error, mountPoint);
            return settled();
        }
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = sub;
        levels_.emplace_back();
        Level& in = levels_.back();
        in.name = name;
        in.dev = id.dev;
        in.ino = id.ino;
        if (folderEntries(sub, in.entries))
            hook(name);
        else if (errno != ENOENT)
            in.unlisted = errno;   // it goes all the same if it is empty
    }

    // The deepest folder is done with: back up to the folder above it, which
    // removes it.
    void climb()
    {
        const std::size_t up = levels_.size() - 2;
        int upFd = top_;
        if (up > 0) {
            upFd = ::openat(fd_, "..", kOpenFolder);
            if (!isLevel(upFd, up)) {
                // The deepest was moved out of the folder above it meanwhile
                // (or no descriptor was left): that one is found again.
                if (upFd >= 0)
                    ::close(upFd);
                ::close(fd_);
                fd_ = -1;
                upFd = findAgain(up);
                if (upFd < 0)
                    return;
            }
        }
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = up > 0 ? upFd : -1;
        const std::string name = levels_.back().name;
        const int unlisted = levels_.back().unlisted;
        levels_.pop_back();
        if (::unlinkat(at(), name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            return settled();
        if (errno == ENOTDIR)
            return again(ENOTDIR);   // renamed aside (emptied all the same), something else put at its name
        // Not empty: what stayed in it is named already, unless it could
        // not be listed.
        stayed(name, unlisted != 0 ? unlisted : errno);
        settled();
    }

    // The folder levels_[up] again from the top, one name at a time, never
    // through a link, each only when it is the very folder entered before.
    // Where one is not, the levels from there on are let go (what was moved
    // out of the tree is no longer the removal's) and what is at its name
    // now is taken as the entry it is: -1 then.
    int findAgain(std::size_t up)
    {
        int from = top_;
        for (std::size_t i = 1; i <= up; ++i) {
            const int next = ::openat(from, levels_[i].name.c_str(), kOpenFolder);
            const int error = errno;
            const bool same = isLevel(next, i);
            if (same) {
                if (from != top_)
                    ::close(from);
                from = next;
                continue;
            }
            if (next >= 0)
                ::close(next);
            const std::string name = levels_[i].name;
            levels_.resize(i);
            fd_ = from == top_ ? -1 : from;
            if (next < 0 && error == ENOENT) {
                settled();
            } else if (next >= 0 || error == ELOOP || error == ENOTDIR) {
                again(EBUSY);
            } else {
                stayed(name, error);
                settled();
            }
            return -1;
        }
        return from;
    }

    const int top_;      // the caller's
    int fd_ = -1;        // the deepest folder's, below the top
    std::vector<Level> levels_;
    dev_t fs_ = 0;       // the file system the removal keeps to
    bool fsKnown_ = false;
    RemovalFailure first_;
};

} // namespace

bool emptyFolder(int dirFd, const char* name, RemovalFailure* failure)
{
    return Removal(dirFd).run(nullptr, name, failure);
}

bool removeTreeAt(int dirFd, const char* name, RemovalFailure* failure)
{
    return Removal(dirFd).run(name, nullptr, failure);
}

} // namespace ovk
#endif
