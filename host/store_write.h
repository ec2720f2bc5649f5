// Writing a whole store directory, all or nothing.
//
// The new store is written in full into a fresh directory beside the old one
// (same parent, so the same file system), every file and the directory are
// flushed, and the two directories are swapped with one rename
// (renameat2 RENAME_EXCHANGE); the old store, now under the temporary name,
// is removed last. Whatever happens at any point, a crash or a full disk
// included, the directory holds either the whole old store or the whole new
// one. A temporary directory left by an interrupted write is recognised by
// its name (".DIR.store-write-XXXXXX" beside DIR) and removed, with a note,
// by the next write.
//
// Before anything is written, every entry of the old directory is checked:
// a symlink, a file with more than one hard link, a file of another owner,
// a file with the set-user-ID, set-group-ID or sticky bit, or an entry that
// is not a variable file would not survive the rewrite as it is, so the
// write is refused and the message names the file and the reason. Each
// rewritten file keeps its permission bits; a new one gets 0644.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/variable_store.h"

namespace host {

struct StoreWriteResult {
  // The directory now holds the new store. When false, it holds the old
  // store as it was, and error says why.
  bool written = false;
  std::string error;
  // Leftovers of an interrupted write that were removed, and an old copy
  // that could not be removed after the swap.
  std::vector<std::string> notes;
};

// Writes the store as the directory's whole content. A directory that does
// not exist is created (its parent must exist). A store equal to what the
// directory holds is not rewritten.
StoreWriteResult WriteStoreDirectory(const std::filesystem::path& directory, const VariableStore& store);

// The checks WriteStoreDirectory makes before writing anything, for a caller
// that wants to refuse a store before it starts using it. True when the
// directory could be rewritten (or does not exist yet).
bool CheckStoreDirectoryWritable(const std::filesystem::path& directory, std::string* error);

// For tests: called after every file-system operation of a write (with the
// operation's name), so that a crash can be injected between any two.
using StoreWriteObserver = void (*)(const char* operation);
void SetStoreWriteObserver(StoreWriteObserver observer);

}  // namespace host
