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
