// A downloaded file on its way into the store (downloadtarget.h).
#include "downloadtarget.h"

#include "replacefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ovk {
namespace filechannel {

namespace {

std::mutex s_hookMutex;
DownloadTarget::MomentHook s_hook;

const char kTemporaryPrefix[] = ".ovk-download-";
// The temporary name's random part: always this many small hexadecimal
// digits, so that the clean-up of leftovers tells the names this class made
// from a user's own (".ovk-download-notes", ".ovk-download-1").
constexpr int kTemporaryDigits = 16;

// A temporary name, short whatever the file's own name: the file's name may
// already be as long as a name can be.
QString temporaryLeaf()
{
    return QLatin1String(kTemporaryPrefix)
           + QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), kTemporaryDigits, 16, QLatin1Char('0'));
}

#ifndef _WIN32
// The permission bits the process gives a new file it creates with 0666:
// those less its umask, as the system reports it. The umask is read, never
// set: set even for a moment, it would change the mode of the files other
// threads create meanwhile. Where it cannot be read, the owner's read and
// write bits alone: no other user's.
unsigned newFileMode()
{
    char text[1024];
    const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t n = status < 0 ? -1 : ::read(status, text, sizeof text - 1);
    if (status >= 0)
        ::close(status);
    if (n > 0) {
        text[n] = '\0';
        const char* const field = std::strstr(text, "\nUmask:");
        if (field) {
            const char* const digits = field + std::strlen("\nUmask:");
            char* end = nullptr;
            const unsigned long mask = std::strtoul(digits, &end, 8);
            if (end != digits && (*end == '\n' || *end == '\0'))
                return 0666u & ~static_cast<unsigned>(mask);
        }
    }
    return S_IRUSR | S_IWUSR;
}
#endif

#ifdef _WIN32
QString temporaryName(const QString& folder)
{
    return folder + QLatin1Char('/') + temporaryLeaf();
}
#else
// A name temporaryLeaf() makes: the prefix, then exactly kTemporaryDigits
// digits of 0-9 and a-f.
bool isTemporaryLeaf(const char* name)
{
    const std::size_t prefix = sizeof kTemporaryPrefix - 1;
    if (std::strncmp(name, kTemporaryPrefix, prefix) != 0)
        return false;
    const char* const digits = name + prefix;
    if (std::strlen(digits) != kTemporaryDigits)
        return false;
    for (int i = 0; i < kTemporaryDigits; ++i) {
        const char c = digits[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
#endif

} // namespace

void DownloadTarget::setMomentHook(MomentHook hook)
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    s_hook = std::move(hook);
}

void DownloadTarget::reachMoment(DownloadMoment moment, const QString& path)
{
    MomentHook hook;
    {
        std::lock_guard<std::mutex> lock(s_hookMutex);
        hook = s_hook;
    }
    if (hook)
        hook(moment, path);
}

DownloadTarget::DownloadTarget(const QString& path, int folder)
    : finalPath(path)
{
#ifndef _WIN32
    leafName = QFile::encodeName(QFileInfo(path).fileName());
    if (folder >= 0)
        folderFd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
#else
    Q_UNUSED(folder);
#endif
}

DownloadTarget::~DownloadTarget()
{
    discard();
#ifndef _WIN32
    if (folderFd >= 0)
        ::close(folderFd);
#endif
}

#ifndef _WIN32
bool DownloadTarget::holdsOwnFile(const QByteArray& name) const
{
    struct stat at {};
    return folderFd >= 0 && ::fstatat(folderFd, name.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISREG(at.st_mode) && static_cast<quint64>(at.st_dev) == ownDevice
           && static_cast<quint64>(at.st_ino) == ownInode;
}

bool DownloadTarget::modeBeforeStore() const
{
    return (storeMode & S_IRUSR) != 0;
}

bool DownloadTarget::openFolder()
{
    if (folderFd < 0)
        folderFd = ovk::openFolder(QFile::encodeName(QFileInfo(finalPath).path()).constData());
    return folderFd >= 0;
}
#endif

ovk::LocalEntry DownloadTarget::entryAtName() const
{
#ifndef _WIN32
    if (folderFd >= 0)
        return ovk::localEntryAt(folderFd, leafName.constData());
#endif
    return ovk::localEntryAt(QFile::encodeName(finalPath).constData());
}

void DownloadTarget::discard()
{
#ifndef _WIN32
    const int saved = errno;
    // Only the file this object made goes: whatever another program put at
    // its temporary name stays.
    if (!tempName.isEmpty() && fd >= 0 && holdsOwnFile(tempName))
        (void)::unlinkat(folderFd, tempName.constData(), 0);
    if (fd >= 0)
        ::close(fd);   // the lock goes with it
    errno = saved;
    tempName.clear();
    finished = false;
#endif
    fd = -1;
    if (!tempPath.isEmpty()) {
        const int saved = errno;
        QFile::remove(tempPath);   // a name this object made itself
        errno = saved;
    }
    tempPath.clear();
}

bool DownloadTarget::open()
{
    discard();
    error.clear();
    reachMoment(DownloadMoment::BeforeCreate, finalPath);
#ifndef _WIN32
    if (!openFolder()) {
        error = qt_error_string(errno);
        return false;
    }
    struct stat old {};
    const bool replaces = ::fstatat(folderFd, leafName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0
                          && S_ISREG(old.st_mode);
    int lastError = EEXIST;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray candidate = QFile::encodeName(temporaryLeaf());
        // A new plain file or nothing: O_EXCL fails on anything that stands
        // there, a link included, and O_NOFOLLOW says so once more. Its
        // owner's alone from its creation: no other user can open it to
        // read the job as it arrives.
        const int made = ::openat(folderFd, candidate.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (made < 0) {
            if (errno == EEXIST)
                continue;
            error = qt_error_string(errno);
            return false;
        }
        reachMoment(DownloadMoment::Created, finalPath);
        // Locked while it is written, so that no clean-up of leftovers
        // takes it; one that locked it first (and may have removed it) has
        // it: another name is tried.
        struct stat own {};
        if (::flock(made, LOCK_EX | LOCK_NB) != 0 || ::fstat(made, &own) != 0) {
            lastError = errno;
            ::close(made);
            continue;
        }
        fd = made;
        ownDevice = static_cast<quint64>(own.st_dev);
        ownInode = static_cast<quint64>(own.st_ino);
        if (!holdsOwnFile(candidate)) {
            lastError = ENOENT;
            ::close(made);
            fd = -1;
            continue;
        }
        tempName = candidate;
        // The mode the file takes once whole (finish(), store()): the
        // permission bits of the plain file it replaces (never set-user-ID,
        // set-group-ID or sticky: those would pass to the controller's
        // bytes), or a new file's as the process makes them. Until then it
        // is its owner's alone, readable and writable whatever the umask
        // took from it (a leftover must stay one its user can open).
        storeMode = replaces ? old.st_mode & 0777 : newFileMode();
        (void)::fchmod(fd, S_IRUSR | S_IWUSR);
        return true;
    }
    error = qt_error_string(lastError);
    return false;
#else
    const QString folder = QFileInfo(finalPath).path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = temporaryName(folder);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            tempPath = candidate;
            fd = 0;
            return true;
        }
        if (!QFileInfo::exists(candidate)) {
            error = file.errorString();
            return false;
        }
    }
    error = QStringLiteral("no temporary name free");
    return false;
#endif
}

bool DownloadTarget::write(const char* bytes, qint64 size)
{
    if (fd < 0)
        return false;
#ifndef _WIN32
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            error = qt_error_string(errno);
            return false;
        }
        bytes += n;
        size -= n;
    }
    return true;
#else
    QFile file(tempPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes, size) != size) {
        error = file.errorString();
        return false;
    }
    return true;
#endif
}

bool DownloadTarget::finish()
{
    if (fd < 0)
        return false;
#ifndef _WIN32
    if (finished)
        return false;
    // The file takes its mode once it is whole, synced with it; a mode
    // without the owner's read bit only once the file stands at its name
    // (store()): at its temporary name it stays a file the clean-up of
    // leftovers can open.
    if (modeBeforeStore())
        (void)::fchmod(fd, storeMode);
    // On the disk before it replaces the file there. The descriptor stays
    // open (and the file locked) until the file is stored or discarded: it
    // tells the file written from anything put at its names.
    if (::fsync(fd) != 0) {
        error = qt_error_string(errno);
        return false;
    }
    finished = true;
#endif
    reachMoment(DownloadMoment::BeforeStore, finalPath);
    return true;
}

bool DownloadTarget::store()
{
#ifndef _WIN32
    if (tempName.isEmpty() || !finished)
        return false;
    // Only the file written is renamed: another program may have put
    // something else (a link to a file outside, say) at its temporary name.
    if (!holdsOwnFile(tempName)) {
        error = QStringLiteral("its temporary file was replaced by another program, not stored");
        discard();
        return false;
    }
    // The rename replaces whatever stands at the name (a link as a link);
    // it never writes through it.
    if (::renameat(folderFd, tempName.constData(), folderFd, leafName.constData()) != 0) {
        error = qt_error_string(errno);
        discard();
        return false;
    }
    tempName.clear();
    if (!modeBeforeStore())
        (void)::fchmod(fd, storeMode);
    reachMoment(DownloadMoment::AfterStore, finalPath);
    const bool held = holdsOwnFile(leafName);
    discard();
    if (!held) {
        // Another program put something at the name: it stays as it is.
        error = QStringLiteral("the name holds another file once it was stored");
        return false;
    }
    return true;
#else
    if (tempPath.isEmpty())
        return false;
    fd = -1;
    if (!replaceFileInOneStep(tempPath, finalPath, error)) {
        discard();
        return false;
    }
    tempPath.clear();
    return true;
#endif
}

int DownloadTarget::clearLeftovers(int folder)
{
    int removed = 0;
#ifndef _WIN32
    std::vector<std::string> names;
    if (folder < 0 || !ovk::folderEntries(folder, names))
        return 0;
    for (const std::string& name : names) {
        if (!isTemporaryLeaf(name.c_str()))
            continue;
        // Opened without following a link and without waiting, and taken
        // only as a plain file of this user that no running transfer holds
        // locked (in this process or another).
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat own {};
        struct stat at {};
        if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && own.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folder, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && at.st_dev == own.st_dev
            && at.st_ino == own.st_ino && ::unlinkat(folder, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
    return removed;
}

} // namespace filechannel
} // namespace ovk
