#pragma once
// Local files are opened only when they are plain (regular) files, and never
// so that the open itself can block or act: opening a FIFO waits for a
// writer, opening a device node can act on the device. Shared by the job-file
// reader and store (which follow a link the host names) and the file channel
// (which never goes through a link at the file's own name: folders on the
// way may be links a host set up).
#include <functional>
#include <string>
#include <vector>

namespace ovk {

enum class LinkAtName { Follow, Refuse };

// What stands at a path, the path's last component not followed when it is
// a symbolic link.
enum class LocalEntry { Absent, Plain, Link, Fifo, Socket, Device, Folder, Unreadable };

// The entry at `path` (bytes as given).
LocalEntry localEntryAt(const char* path);
// "a symbolic link", "a FIFO", ...: what the entry is, for a report.
const char* localEntryText(LocalEntry entry);

#ifndef _WIN32
// A descriptor of the regular file at `path` (bytes as given) opened with
// `flags` (O_RDONLY, O_RDWR; no O_CREAT): close-on-exec, and blocking once
// it is known to be a regular file. Anything else at the path is not opened
// at all (a FIFO or device put there after the look is opened without
// waiting and closed again). With LinkAtName::Refuse a symbolic link at the
// path is not followed, whatever it names. -1 otherwise, with `why` (a
// system error's text, or what stands there) when given.
int openPlainFile(const char* path, int flags, LinkAtName links, std::string* why = nullptr);

// Folders by descriptor. The file channel resolves a folder's own path
// once, when a transfer starts (folders on the way may be links: a store on
// another disk), and from there on works relative to the descriptors it
// holds: a sub-folder is opened relative to its parent and never through a
// link, entries are looked at, opened, created, renamed and removed
// relative to their folder's descriptor, never through a path resolved
// anew, so a link another program swaps in meanwhile takes nothing outside.

// A descriptor of the folder at `path`, links on the way followed (this
// once); -1 with errno otherwise.
int openFolder(const char* path);
// A descriptor of the sub-folder `name` of `dirFd` (made first when
// `create`), never through a link at `name`; -1 with errno otherwise.
int openSubFolder(int dirFd, const char* name, bool create);
// The same for each component of `relative` ("a/b") in turn, from `dirFd`.
int openFolderBelow(int dirFd, const std::string& relative, bool create);
// The entry `name` of `dirFd`, a link not followed.
LocalEntry localEntryAt(int dirFd, const char* name);
// openPlainFile for the entry `name` of `dirFd` (a link at `name` refused).
int openPlainFileAt(int dirFd, const char* name, int flags, std::string* why = nullptr);
// The names of the entries of `dirFd` (neither "." nor ".."); false when it
// cannot be listed.
bool folderEntries(int dirFd, std::vector<std::string>& names);
// Removes the entry `name` of `dirFd`: a folder with everything in it, any
// other entry (a link as a link, never entered) as itself. True when it is
// gone.
bool removeTreeAt(int dirFd, const char* name);
// Removes everything in the folder `dirFd` (called `name` in the hook).
bool emptyFolder(int dirFd, const char* name);
// Called by emptyFolder with the folder's name once its entries are listed
// and before the first goes (tests reach the removal's moment through it).
using FolderRemovalHook = std::function<void(const std::string& name)>;
void setFolderRemovalHook(FolderRemovalHook hook);
#endif

} // namespace ovk
