#pragma once
// Local files are opened only when they are plain (regular) files, and never
// so that the open itself can block or act: opening a FIFO waits for a
// writer, opening a device node can act on the device. Shared by the job-file
// reader and store (which follow a link the host names) and the file channel
// (which never goes through a link at the file's own name: folders on the
// way may be links a host set up).
#include <string>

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

// The entry `name` of `dirFd`, a link not followed.
LocalEntry localEntryAt(int dirFd, const char* name);
// openPlainFile for the entry `name` of `dirFd` (a link at `name` refused).
int openPlainFileAt(int dirFd, const char* name, int flags, std::string* why = nullptr);
#endif

} // namespace ovk
