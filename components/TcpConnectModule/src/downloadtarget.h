#pragma once
// A downloaded file on its way into the store. Its bytes go into a new
// plain file that this object creates itself, in the folder of the file's
// own name, and that new file is renamed onto that name when it is stored.
// Every step works relative to the folder's descriptor, opened once: a
// folder swapped for a link meanwhile takes nothing outside. The file is
// stored only while its temporary name still holds the file this object
// wrote, and counts as stored only when the name then holds it; a replaced
// file keeps only the permission bits (0777) of the one it replaces, a new
// one takes those the process gives a new file. From its creation until it
// is whole the file is readable and writable by its owner alone; it takes
// its mode once it is whole, and a mode without the owner's read bit only
// once it is stored, so that a leftover of a host killed at any moment is
// one its user can clear. While it is written the file is locked
// (flock), so that the clean-up of leftovers (clearLeftovers) passes over
// it.
// Nothing is ever opened at the name itself, so a symbolic link that stands
// there, or appears there at any moment, is never written through: the
// rename replaces the link, never its target. What may stand at the name
// is the caller's check (before the file is created and again before it is
// stored); the moments around those checks are reachable through a hook.
#include <QByteArray>
#include <QString>

#include "folderfd.h"

#include <functional>

namespace ovk {
namespace filechannel {

// The moments of a download around its checks of what stands at its name.
enum class DownloadMoment {
    // The name was checked; the new file is about to be created.
    BeforeCreate,
    // The new file was just created at its temporary name, and is not
    // locked yet.
    Created,
    // The file arrived whole and was synced; the name is about to be checked
    // again and the file renamed onto it.
    BeforeStore,
    // The file was renamed onto its name, which is about to be checked to
    // hold it.
    AfterStore,
};

class DownloadTarget
{
public:
    // `path`: the name the file will have once stored. `folder`: a
    // descriptor of the folder of that name, which the object copies (-1:
    // the folder is opened by its path when the file is created).
    explicit DownloadTarget(const QString& path, int folder = -1);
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
    // Syncs the file; false (errorString() set) when that fails. The file
    // is then ready to be stored (the moment BeforeStore); it stays open,
    // and locked, until it is stored or discarded.
    bool finish();
    // Renames the finished file onto its name (after finish()), only while
    // its temporary name holds the file written; true only when the name
    // then holds that file. False (errorString() set) otherwise, the file
    // then removed when it is still at its temporary name.
    bool store();
    QString fileName() const { return finalPath; }
    // What stands at the file's name now (a link not followed).
    ovk::LocalEntry entryAtName() const;

    // Removes, from the folder `folder`, the temporary files of downloads
    // that no running transfer writes (left by a host killed during a
    // download): only plain files of this process's user whose name is one
    // this class makes and that no one holds locked. The number removed.
    static int clearLeftovers(int folder);
    QString errorString() const { return error; }

    // Called at each moment with the file's name (tests reach the moments
    // through it); empty: nothing is called.
    using MomentHook = std::function<void(DownloadMoment, const QString& path)>;
    static void setMomentHook(MomentHook hook);
    static void reachMoment(DownloadMoment moment, const QString& path);

private:
    void discard();
#ifndef _WIN32
    bool openFolder();
    // The file takes its mode before it is stored (else right after).
    bool modeBeforeStore() const;
    // The name `name` of the folder holds this object's file.
    bool holdsOwnFile(const QByteArray& name) const;
    int folderFd = -1;
    QByteArray leafName;
    QByteArray tempName;
    quint64 ownDevice = 0;
    quint64 ownInode = 0;
    unsigned storeMode = 0;   // the mode the file takes once whole
    bool finished = false;
#endif

    QString finalPath;
    QString tempPath;
    int fd = -1;
    QString error;
};

} // namespace filechannel
} // namespace ovk
