// A downloaded file on its way into the store (downloadtarget.h).
#include "downloadtarget.h"

#include "replacefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <mutex>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ovk {
namespace filechannel {

namespace {

std::mutex s_hookMutex;
DownloadTarget::MomentHook s_hook;

// A temporary name in `folder`, short whatever the file's own name: the
// file's name may already be as long as a name can be.
QString temporaryName(const QString& folder)
{
    return folder + QStringLiteral("/.ovk-download-")
           + QString::number(QRandomGenerator::global()->generate64(), 36);
}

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

DownloadTarget::DownloadTarget(const QString& path)
    : finalPath(path)
{
}

DownloadTarget::~DownloadTarget()
{
    discard();
}

void DownloadTarget::discard()
{
#ifndef _WIN32
    if (fd >= 0)
        ::close(fd);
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
    const QString folder = QFileInfo(finalPath).path();
#ifndef _WIN32
    // The permissions of the plain file it replaces, if one is there; a new
    // file's as the process makes them.
    struct stat old {};
    const QByteArray finalBytes = QFile::encodeName(finalPath);
    const bool replaces = ::lstat(finalBytes.constData(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = temporaryName(folder);
        // A new plain file or nothing: O_EXCL fails on anything that stands
        // there, a link included, and O_NOFOLLOW says so once more.
        const int made = ::open(QFile::encodeName(candidate).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made < 0) {
            if (errno == EEXIST)
                continue;
            error = qt_error_string(errno);
            return false;
        }
        fd = made;
        tempPath = candidate;
        if (replaces)
            (void)::fchmod(fd, old.st_mode & 07777);
        return true;
    }
    error = qt_error_string(EEXIST);
    return false;
#else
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
    // On the disk before it replaces the file there.
    const bool synced = ::fsync(fd) == 0;
    const int why = errno;
    const bool closed = ::close(fd) == 0;
    fd = -1;
    if (!synced || !closed) {
        errno = synced ? errno : why;
        error = qt_error_string(errno);
        return false;
    }
#endif
    reachMoment(DownloadMoment::BeforeStore, finalPath);
    return true;
}

bool DownloadTarget::store()
{
    if (tempPath.isEmpty())
        return false;
#ifndef _WIN32
    if (fd >= 0)
        return false;   // not finished
    // The rename replaces whatever stands at the name (a link as a link);
    // it never writes through it.
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        error = qt_error_string(errno);
        discard();
        return false;
    }
#else
    fd = -1;
    if (!replaceFileInOneStep(tempPath, finalPath, error)) {
        discard();
        return false;
    }
#endif
    tempPath.clear();
    return true;
}

} // namespace filechannel
} // namespace ovk
