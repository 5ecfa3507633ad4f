#pragma once
// A downloaded file on its way into the store. Its bytes go into a new
// plain file that this object creates itself, in the folder of the file's
// own name, and that new file is renamed onto that name when it is stored.
// Nothing is ever opened at the name itself, so a symbolic link that stands
// there, or appears there at any moment, is never written through: the
// rename replaces the link, never its target. What may stand at the name
// is the caller's check (before the file is created and again before it is
// stored); the moments around those checks are reachable through a hook.
#include <QString>

#include <functional>

namespace ovk {
namespace filechannel {

// The moments of a download around its checks of what stands at its name.
enum class DownloadMoment {
    // The name was checked; the new file is about to be created.
    BeforeCreate,
    // The file arrived whole and was synced; the name is about to be checked
    // again and the file renamed onto it.
    BeforeStore,
};

class DownloadTarget
{
public:
    // `path`: the name the file will have once stored.
    explicit DownloadTarget(const QString& path);
    // A file that was not stored is removed (its temporary name only).
    ~DownloadTarget();
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    // Creates the new file beside `path`: only a new plain file (never
    // through a link, failing when anything stands at its temporary name,
    // which is then tried anew). False, with errorString(), otherwise.
    bool open();
    bool isOpen() const { return fd >= 0; }
    // Writes all `size` bytes; false (errno and errorString() set) when the
    // system took fewer.
    bool write(const char* bytes, qint64 size);
    // Syncs and closes the file; false (errno set) when that fails. The
    // file is then ready to be stored (the moment BeforeStore).
    bool finish();
    // Renames the finished file onto its name (after finish()); false (errno set) when that
    // fails, the file then removed.
    bool store();
    QString fileName() const { return finalPath; }
    QString errorString() const { return error; }

    // Called at each moment with the file's name (tests reach the moments
    // through it); empty: nothing is called.
    using MomentHook = std::function<void(DownloadMoment, const QString& path)>;
    static void setMomentHook(MomentHook hook);
    static void reachMoment(DownloadMoment moment, const QString& path);

private:
    void discard();

    QString finalPath;
    QString tempPath;
    int fd = -1;
    QString error;
};

} // namespace filechannel
} // namespace ovk
