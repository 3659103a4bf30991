// SPDX-License-Identifier: MIT
// The object index ($XDG_DATA_HOME/vormelak/objects): where each object with
// an identifier is, so that one is found without a look through the desktop.
// It holds two kinds of lines:
//   ID <tab> PATH                    an object, both escaped as entry values
//   #folder INO MTIME CTIME PATH     the desktop or applications folder as it
//                                    was when the index last knew its entries
// Lines of neither kind (blanked ones among them) are passed over. A new
// object's line is appended, the line of one that goes is blanked in place,
// and a folder's times are noted in place, so that no single change rewrites
// the whole index; it is written anew once blanks make up most of it. Every
// line is checked against the entry it names before it is believed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/desktop/places.h"
#include "host/linux/desktop/store.h"

namespace linux_host {

// What a change did to the index, for undoing it.
struct IndexEdit {
    off_t size = -1;                                           // its length before a line was appended
    std::vector<std::pair<std::size_t, std::string>> blanked;  // lines blanked, where they were
};

// Records `path` under `id` alone: the lines holding either are blanked and
// one line for the pair is appended (none when `id` is empty). The caller
// holds the lock. False when the index cannot be changed; then nothing is.
bool RecordInIndex(int shell, const std::string& id, const std::string& path, IndexEdit& edit);

// Undoes what RecordInIndex did (the lock still held).
void UndoIndexEdit(int shell, const IndexEdit& edit);

// The object whose entry holds `id`: through the index, then in the desktop
// and applications folders (their entries, and their folders' entries) that
// changed since the index last knew them. What a look through a folder finds
// is recorded under the shell's lock: the lock the caller holds
// (`lockedShell`, the shell's folder), else with `lockIfFree` (a caller that
// holds none) one the lookup takes when it is free. Recorded are the folder's
// entries' lines, its stale ones blanked, and the folder's mark as it was
// before the look, so that a change made meanwhile is seen next time; a
// writer's temporary file left there is removed on the way.
bool FindById(const UserFolders& folders, const std::string& id, Place& place, int lockedShell, bool lockIfFree);

// The mark of a folder before this library changes it, to note afterwards.
std::string MarkBefore(const std::string& folder);

// Notes that `folder` changed by this library's hand alone: when the index
// knew it as `before`, it knows it as it is now. The caller holds the lock.
// True when the index knew it so: nothing else changed it since it was
// looked through, so no writer left a temporary file there meanwhile.
bool NoteOwnChange(int shell, const std::string& folder, const std::string& before);

// After this library wrote into `written` (the folder `folder`, or a Folder
// object's own inside it): the change noted; a folder the index did not know
// unchanged since its last look is rid of leftovers when it is small (a large
// one of the desktop's is when a lookup looks through it).
void AfterOwnWrite(int shell, const ShellLock& lock, const std::string& folder, const std::string& before, int written);

}  // namespace linux_host
