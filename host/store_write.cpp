/*
 * Replaces a whole store directory in one step, so that a reader meets either the old store or the
 * new one. WriteStoreDirectory resolves the path, refuses a store whose entries could not be
 * rewritten faithfully, builds the complete new store in a temporary directory beside the old one,
 * flushes it and then exchanges the two by rename. A failure before the exchange deletes the
 * temporary directory and returns an error; a later one leaves the write counted as done. An
 * observer shared by the whole process hears of file system steps as they are made.
 */
#include "host/store_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>

namespace host {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemporaryMarker = ".store-write-";
constexpr mode_t kNewFileMode = 0644;

// Null, the initial value, turns the reporting off.
StoreWriteObserver observer = nullptr;

void Done(const char* operation) {
  if (observer != nullptr) observer(operation);
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Keeps the low twelve bits and pads to four digits: an st_mode of 0100644 gives "0644", and
// 0104755 gives "4755".
std::string OctalMode(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// ".NAME.store-write-" for the store directory NAME: the prefix of every
// temporary directory a write of that store makes beside it.
std::string TemporaryPrefix(const fs::path& directory) {
  return "." + directory.filename().string() + kTemporaryMarker;
}

// The store directory as the writer works on it: a symlink to the store is
// followed, so that the link stays and the directory it names is replaced.
bool ResolveDirectory(const fs::path& given, fs::path* resolved, bool* exists, std::string* error) {
  std::error_code code;
  fs::path absolute = fs::absolute(given, code);
  if (code) {
    *error = "cannot resolve " + given.string() + ": " + code.message();
    return false;
  }
  // A trailing slash leaves the last component empty, which would spoil the temporary name built
  // from it. The root is its own parent, so the loop has to stop there.
  while (absolute.has_filename() == false && absolute.has_parent_path() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();  // "store/" names "store"
  }
  const fs::file_status status = fs::status(absolute, code);
  // A store that does not exist yet is no error. status may set code along with not_found, so this
  // test must come before the check of code.
  if (status.type() == fs::file_type::not_found) {
    *exists = false;
    // Only the parent can be made canonical here, because canonical fails on a path that does not
    // exist.
    fs::path parent = fs::canonical(absolute.parent_path(), code);
    if (code) {
      *error = "cannot write variable store " + given.string() + ": its parent directory: " + code.message();
      return false;
    }
    *resolved = parent / absolute.filename();
    return true;
  }
  if (code) {
    *error = "cannot write variable store " + given.string() + ": " + code.message();
    return false;
  }
  if (status.type() != fs::file_type::directory) {
    *error = given.string() + ": not a directory";
    return false;
  }
  *exists = true;
  *resolved = fs::canonical(absolute, code);
  // The root has no name to derive a temporary name from, and no parent to hold a directory beside
  // it.
  if (code || resolved->filename().empty()) {
    *error = "cannot write variable store " + given.string() + ": " + (code ? code.message() : "it is the root");
    return false;
  }
  return true;
}

// What a rewritten file takes over from the old one of the same name: the nine permission bits.
struct ExistingFile {
  mode_t permissions;
};

// Every entry of the old store must survive being rewritten as a fresh file.
bool CheckEntries(const fs::path& directory, std::map<std::string, ExistingFile>* files, mode_t* directory_mode,
                  std::string* error) {
  struct stat status;
  if (lstat(directory.c_str(), &status) != 0) {
    *error = "cannot read variable store " + directory.string() + ": " + ErrnoText(errno);
    return false;
  }
  if (status.st_uid != geteuid()) {
    *error = directory.string() + ": belongs to user " + std::to_string(status.st_uid) +
             "; the rewritten store would belong to user " + std::to_string(geteuid());
    return false;
  }
  *directory_mode = status.st_mode & 07777;
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) {
    *error = "cannot read variable store " + directory.string() + ": " + ErrnoText(errno);
    return false;
  }
  bool ok = true;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = (directory / name).string();
    if (IsInterruptedVariableWrite(name)) continue;  // not carried over
    std::u16string variable_name;
    EFI_GUID guid;
    if (!ParseVariableFileName(name, &variable_name, &guid)) {
      *error = path + ": not a variable file; rewriting the store would lose it";
      ok = false;
      break;
    }
    // lstat describes the entry itself, so a symlink is seen as one below and not as the file it
    // points to.
    if (lstat(path.c_str(), &status) != 0) {
      *error = "cannot read " + path + ": " + ErrnoText(errno);
      ok = false;
      break;
    }
    std::string reason;
    if (S_ISLNK(status.st_mode)) {
      reason = "a symlink; rewriting the store would replace it with a file";
    } else if (!S_ISREG(status.st_mode)) {
      reason = "not a regular file";
    } else if (status.st_nlink > 1) {
      reason = "has " + std::to_string(status.st_nlink) +
               " hard links; rewriting the store would leave the other names with the old content";
    } else if (status.st_uid != geteuid()) {
      reason = "belongs to user " + std::to_string(status.st_uid) + "; the rewritten file would belong to user " +
               std::to_string(geteuid());
    } else if ((status.st_mode & 07000) != 0) {
      reason = "has mode " + OctalMode(status.st_mode) +
               "; the rewritten file would lose its set-user-ID, set-group-ID or sticky bit";
    }
    if (!reason.empty()) {
      *error = path + ": " + reason + " (the store was not written)";
      ok = false;
      break;
    }
    (*files)[name] = ExistingFile{static_cast<mode_t>(status.st_mode & 0777)};
  }
  closedir(stream);
  return ok;
}

// Removes temporary directories of earlier interrupted writes of this store.
void RemoveLeftovers(const fs::path& directory, std::vector<std::string>* notes) {
  const std::string prefix = TemporaryPrefix(directory);
  std::error_code code;
  std::vector<fs::path> leftovers;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory.parent_path(), code)) {
    const std::string name = entry.path().filename().string();
    // The six extra characters are those mkdtemp fills in. For a store "vars" the prefix
    // ".vars.store-write-" has 18 characters, so only names of 24 match. Each match counts as
    // abandoned, so a store needs to have one writer at a time.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      leftovers.push_back(entry.path());
    }
  }
  // Removal waits until the listing is complete, so that the parent directory is not changed while
  // it is iterated. A failure becomes a note and does not stop the write.
  for (const fs::path& leftover : leftovers) {
    std::error_code removal;
    fs::remove_all(leftover, removal);
    Done("remove leftover");
    notes->push_back(removal
                         ? "cannot remove " + leftover.string() + ", left by an interrupted write: " + removal.message()
                         : "removed " + leftover.string() + ", left by an interrupted write of the store");
  }
}

// Returns true only when the content and mode are flushed and the file is closed, which the later
// swap relies on. The first failure puts its errno in reason and skips the remaining steps except
// the close.
bool WriteWholeFile(int directory_descriptor, const std::string& name, const std::vector<std::uint8_t>& bytes,
                    mode_t mode, int* reason) {
  // O_EXCL makes an existing name a failure, so two variables that map to one file name cannot
  // overwrite each other. Until fchmod the file is open to its owner at most.
  const int descriptor = openat(directory_descriptor, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  Done("create file");
  if (descriptor < 0) {
    *reason = errno;
    return false;
  }
  bool ok = true;
  std::size_t written = 0;
  // A write may take only part of the bytes: if 4 of 10 were written, the next call starts at
  // offset 4. Empty content skips the loop and leaves an empty file.
  while (ok && written < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    // A count of zero sets no errno and would repeat forever, so it is reported as a full disk.
    if (count <= 0) {
      *reason = count < 0 ? errno : ENOSPC;
      ok = false;
    } else {
      written += static_cast<std::size_t>(count);
    }
    Done("write file");
  }
  // The mode is set exactly, whatever the umask.
  if (ok && fchmod(descriptor, mode) != 0) {
    *reason = errno;
    ok = false;
  }
  if (ok) Done("chmod file");
  if (ok && fsync(descriptor) != 0) {
    *reason = errno;
    ok = false;
  }
  if (ok) Done("sync file");
  // The descriptor is closed even after a failure, but a close error is recorded only if nothing
  // failed before, so that the first reason is kept.
  if (close(descriptor) != 0 && ok) {
    *reason = errno;
    ok = false;
  }
  Done("close file");
  return ok;
}

// Flushing a file does not flush its directory entry. This is used on the new store before the
// swap and on its parent after it, because the rename changes the parent's entries.
bool SyncDirectory(const fs::path& directory, int* reason) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    *reason = errno;
    return false;
  }
  const bool ok = fsync(descriptor) == 0;
  if (!ok) *reason = errno;
  close(descriptor);
  Done("sync directory");
  return ok;
}

// Each name must survive the round trip to a file name and back, otherwise the store read later
// would differ from the one written.
bool CheckNames(const VariableStore& store, std::string* error) {
  for (const Variable* variable : store.All()) {
    const std::string file_name = VariableFileName(variable->name, variable->guid);
    std::u16string name;
    EFI_GUID guid;
    if (!ParseVariableFileName(file_name, &name, &guid) || name != variable->name) {
      *error = "variable " + file_name + " has a name that cannot be a file name (a lone surrogate or a '/')";
      return false;
    }
  }
  return true;
}

}  // namespace

// Replaces the former observer; null stops the reports.
void SetStoreWriteObserver(StoreWriteObserver new_observer) { observer = new_observer; }

// Applies the checks on the path and the existing entries without changing anything. A store that
// does not exist passes if its parent resolves; variable names are not checked here.
bool CheckStoreDirectoryWritable(const fs::path& directory, std::string* error) {
  fs::path resolved;
  bool exists = false;
  if (!ResolveDirectory(directory, &resolved, &exists, error)) return false;
  std::map<std::string, ExistingFile> files;
  mode_t directory_mode = 0;
  return !exists || CheckEntries(resolved, &files, &directory_mode, error);
}

// On return, written is false with error set if the store was left as it was, and true once the
// directory holds the given store. Notes can accompany either result.
StoreWriteResult WriteStoreDirectory(const fs::path& given, const VariableStore& store) {
  StoreWriteResult result;
  fs::path directory;
  bool exists = false;
  if (!ResolveDirectory(given, &directory, &exists, &result.error)) return result;
  if (!CheckNames(store, &result.error)) return result;
  RemoveLeftovers(directory, &result.notes);

  std::map<std::string, ExistingFile> files;
  mode_t directory_mode = 0755;
  if (exists) {
    if (!CheckEntries(directory, &files, &directory_mode, &result.error)) return result;
    VariableStore current;
    std::string unreadable;
    // The count first: a directory with another number of files cannot hold
    // the store, and is not read.
    if (files.size() == store.Size() && ReadStoreDirectory(directory.string(), &current, &unreadable) &&
        current == store) {
      result.written = true;  // already the new store
      return result;
    }
  }

  // The temporary directory lies in the same parent as the store because a rename cannot cross
  // file systems. mkdtemp replaces the six X in the string itself, so temporary then holds the
  // real path.
  std::string temporary = (directory.parent_path() / (TemporaryPrefix(directory) + "XXXXXX")).string();
  if (mkdtemp(temporary.data()) == nullptr) {
    result.error = "cannot create a directory beside " + directory.string() + ": " + ErrnoText(errno);
    return result;
  }
  Done("create directory");
  int reason = 0;
  // mkdtemp creates the directory with mode 0700; the new store takes the old one's mode, or 0755
  // if there was none.
  bool ok = chmod(temporary.c_str(), directory_mode) == 0;
  if (!ok) reason = errno;
  Done("chmod directory");
  std::string failed_step;
  const int descriptor = ok ? open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (ok && descriptor < 0) {
    reason = errno;
    ok = false;
  }
  // After a failed preparation the list is empty and failed_step stays unset, which selects the
  // general message further down. A variable that is no longer in the store is simply not written,
  // and its file goes with the old directory.
  for (const Variable* variable : ok ? store.All() : std::vector<const Variable*>{}) {
    const std::string name = VariableFileName(variable->name, variable->guid);
    const auto existing = files.find(name);
    std::vector<std::uint8_t> content = VariableFileContent(*variable);
    if (!WriteWholeFile(descriptor, name, content,
                        existing == files.end() ? kNewFileMode : existing->second.permissions, &reason)) {
      failed_step = "cannot write " + name + " of the new store";
      ok = false;
      break;
    }
  }
  if (descriptor >= 0) close(descriptor);
  // The files are flushed already; their directory entries must be as well before the swap, or a
  // power loss could leave the store's name on a directory with files missing.
  if (ok && !SyncDirectory(temporary, &reason)) {
    failed_step = "cannot flush the new store";
    ok = false;
  }
  // The one step that changes what the directory holds.
  if (ok) {
    // RENAME_EXCHANGE swaps both names atomically, so the store's path never stops existing and
    // the old store ends up under the temporary name. RENAME_NOREPLACE fails if something has
    // appeared at the path since it was found missing.
    const int swapped = exists ? renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, directory.c_str(), RENAME_EXCHANGE)
                               : renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, directory.c_str(), RENAME_NOREPLACE);
    if (swapped != 0) {
      reason = errno;
      failed_step = "cannot swap the new store in";
      ok = false;
    }
    Done("swap directories");
  }
  // The store's path still names the old content here, so deleting the temporary directory undoes
  // the whole attempt.
  if (!ok) {
    if (failed_step.empty()) failed_step = "cannot prepare the new store";
    result.error =
        failed_step + " beside " + directory.string() + ": " + ErrnoText(reason) + " (the store was not changed)";
    std::error_code removal;
    fs::remove_all(temporary, removal);
    Done("remove new store");
    return result;
  }
  result.written = true;
  // The rename is made durable; then the old store, now under the
  // temporary name, goes. Failures from here on leave the new store in place.
  if (!SyncDirectory(directory.parent_path(), &reason)) {
    result.notes.push_back("cannot flush " + directory.parent_path().string() + ": " + ErrnoText(reason));
  }
  // Without an earlier store the rename used up the temporary name, and nothing is left to delete.
  if (exists) {
    std::error_code removal;
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary, removal)) {
      std::error_code one;
      fs::remove(entry.path(), one);
      Done("remove old file");
    }
    // This overwrites any error from the listing. Errors on single files are not kept, but a file
    // that stayed makes this call fail because the directory is not empty, and that is what the
    // note reports.
    fs::remove(temporary, removal);
    Done("remove old directory");
    if (removal) {
      result.notes.push_back("cannot remove the old store " + temporary + ": " + removal.message() +
                             "; the next write removes it");
    }
  }
  return result;
}

}  // namespace host
