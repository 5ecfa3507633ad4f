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
// went).
struct RemovalFailure {
    std::string path;
    int error = 0;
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
// cannot be listed.
bool folderEntries(int dirFd, std::vector<std::string>& names);
// Removes the entry `name` of `dirFd`: a folder with everything in it, any
// other entry (a link as a link, never entered) as itself. True when it is
// gone; otherwise `failure` (if given) says what stayed and why.
bool removeTreeAt(int dirFd, const char* name, RemovalFailure* failure = nullptr);
// Removes everything in the folder `dirFd` (called `name` in the hook); the
// same otherwise.
bool emptyFolder(int dirFd, const char* name, RemovalFailure* failure = nullptr);
// Both hold one descriptor per level they go down. Where the process runs
// out of descriptors above the deepest folder, they go on in rounds: the
// folder they could not enter is reached again from `dirFd`, one name at a
// time and never through a link, with every descriptor above it closed,
// and removed from there; then the folder above it, and so on up to the
// top. They stop, with EMFILE in `failure`, when two rounds in a row remove
// nothing.
// Called by emptyFolder with the folder's name once its entries are listed
// and before the first goes (tests reach the removal's moment through it).
using FolderRemovalHook = std::function<void(const std::string& name)>;
void setFolderRemovalHook(FolderRemovalHook hook);
#endif

} // namespace ovk
