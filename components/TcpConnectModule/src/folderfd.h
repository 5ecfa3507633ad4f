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
// went). EXDEV: a folder of another file system, not entered.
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
// Both keep to the file system of the folder they remove (`name` for the
// first, `dirFd` for the second): a folder of another one mounted in it is
// neither entered nor removed, and stays with what is in it (as
// rm --one-file-system leaves it). They hold two descriptors at most
// besides `dirFd`, whatever the depth, and list each folder once: a folder
// is entered through a descriptor opened relative to its parent without
// following a link, and the parent's descriptor is closed then; the way
// back up is its "..", taken only when it is the very folder entered
// before. Where it is not (the folder below was moved out of it meanwhile),
// the parent is found again from `dirFd`, one name at a time, each checked
// the same way; what was moved out of the tree stays where it went, and
// whatever another program put at its name is removed as what it is.
// Called with the name of each folder a removal enters (and emptyFolder's
// own) once its entries are listed and before the first goes (tests reach
// the removal's moment through it).
using FolderRemovalHook = std::function<void(const std::string& name)>;
void setFolderRemovalHook(FolderRemovalHook hook);
#endif

} // namespace ovk
