#pragma once
// Folders by descriptor. The file channel resolves a folder's own path
// once, when a transfer starts (folders on the way may be links: a store on
// another disk), and from there on works relative to the descriptors it
// holds: a sub-folder is opened relative to its parent and never through a
// link, entries are looked at, opened, created, renamed and removed
// relative to their folder's descriptor, never through a path resolved
// anew, so a link another program swaps in meanwhile takes nothing outside.
// Files in these folders are opened by the plain-file rule (plainfile.h).
#include "plainfile.h"

#include <functional>
#include <string>
#include <vector>

namespace ovk {

// What a removal left: the first entry that stayed, by its path below the
// folder the removal was given ("a/b"), and why (an errno value; 0: all
// went). EXDEV: a mount point, not entered: a folder (or a file mounted
// over one) of another file system, or (`mountPoint`) one the system
// reports as the root of a mount of its own, a bind mount of the same disk
// or the folder given itself.
struct RemovalFailure {
    std::string path;
    int error = 0;
    bool mountPoint = false;
};

#ifndef _WIN32
// A descriptor of the folder at `path`, links on the way followed (this
// once); -1 with errno otherwise.
int openFolder(const char* path);
// A descriptor of the sub-folder `name` of `dirFd` (made first when
// `create`), never through a link at `name`; -1 with errno otherwise.
int openSubFolder(int dirFd, const char* name, bool create);
// The same for each component of `relative` ("a/b") in turn, from `dirFd`.
int openFolderBelow(int dirFd, const std::string& relative, bool create);
// The names of the entries of `dirFd` (neither "." nor ".."); false when it
// cannot be listed. Where no descriptor is left for a listing of its own,
// `dirFd` itself is read, its offset put back after.
bool folderEntries(int dirFd, std::vector<std::string>& names);
// One descriptor the process keeps in reserve from the library's loading
// on, for the moment it has no other left: without it a removal could not
// even list what it would have to name as staying. releaseSpareDescriptor
// gives it up to the calling transfer, whose it stays until that transfer
// ends: false when there is none to give (missing, or given to another
// transfer still running), and false, leaving the descriptor open, when
// the number no longer holds the library's own file (a host closed it and
// something of the host's got the number). Neither changes errno.
// keepSpareDescriptor, at the end of the transfer it was given to, takes
// it again; restoreSpareDescriptor, at the end of any other transfer, does
// the same unless it is given to a transfer still running. Both take it
// wherever it is missing, whatever made it go (a retake that found no
// descriptor free, a number the host closed or reused: that descriptor is
// left to the host), and do nothing where no descriptor is free.
bool releaseSpareDescriptor();
void keepSpareDescriptor();
void restoreSpareDescriptor();
// Removes the entry `name` of `dirFd`: a folder with everything in it, any
// other entry (a link as a link, never entered) as itself. True when it is
// gone; otherwise `failure` (if given) says what stayed and why.
bool removeTreeAt(int dirFd, const char* name, RemovalFailure* failure = nullptr);
// Removes everything in the folder `dirFd` (called `name` in the hook); the
// same otherwise.
bool emptyFolder(int dirFd, const char* name, RemovalFailure* failure = nullptr);
// Both keep to the file system of the folder they remove (`name` for the
// first, `dirFd` for the second) and enter no mount point: a folder of
// another file system, or one that is the root of a mount (a bind mount of
// the same disk too), is neither entered nor removed and stays with what
// is in it; emptyFolder leaves a `dirFd` that is a mount root itself
// whole; a file mounted over one of theirs (a bind mount) stays the same
// way. Where the system gives no mount information (statx without the
// mount-root attribute), only the device tells: a bind mount of the same
// disk is then entered and emptied, its mount point staying (EBUSY).
// They hold two descriptors at most besides `dirFd`, whatever the depth,
// and list each folder once: a folder is entered through a descriptor
// opened relative to its parent without following a link, and the
// parent's descriptor is closed then; the way back up is its "..", taken
// only when it is the very folder entered before. Where it is not (the
// folder below was moved out of it meanwhile), the parent is found again
// from `dirFd`, one name at a time, each checked the same way, and
// whatever another program put at its name is removed as what it is. A
// folder moved out of the tree while the removal is inside it (or below
// it) is emptied where it went and kept there, as `rm -r` would leave it;
// one moved out before the removal reached it is left untouched.
// Called with the name of each folder a removal enters (and emptyFolder's
// own) once its entries are listed and before the first goes (tests reach
// the removal's moment through it).
using FolderRemovalHook = std::function<void(const std::string& name)>;
void setFolderRemovalHook(FolderRemovalHook hook);
// For tests: the removal tells mounts as on a system whose statx gives no
// mount-root attribute (the device alone), while `unknown` is true. Hidden:
// not exported by the shared library (a host could otherwise turn its mount
// check down); the tests link the objects themselves.
__attribute__((visibility("hidden"))) void setMountRootUnknown(bool unknown);
#endif

} // namespace ovk
