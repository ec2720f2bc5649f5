/*
 * Two independent ways for a tool to write results without losing a failure. Stdout writes record
 * their first error in two file-level variables, which the final flush turns into one message and
 * an exit status. File output must go Open, Write, Commit; a write error is held until Commit, and
 * the destructor deletes whatever temporary file was not renamed.
 */
#include "tools/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "project/version.h"

namespace cli {
namespace {

bool stdout_failed = false;
int stdout_errno = 0;

}  // namespace

std::string VersionLine(std::string_view tool) { return std::string(tool) + " " PROJECT_VERSION_TEXT "\n"; }

void Output(std::string_view text) {
  if (text.empty()) return;
  // Only the first failure's errno is kept, since later ones may merely follow from it.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && !stdout_failed) {
    stdout_failed = true;
    stdout_errno = errno;
  }
}

bool FinishOutput(std::string_view tool) {
  if (std::fflush(stdout) != 0 && !stdout_failed) {
    stdout_failed = true;
    stdout_errno = errno;
  }
  // Catches an error left by a write that bypassed Output; with no errno saved, the message falls
  // back to EIO.
  if (std::ferror(stdout) && !stdout_failed) stdout_failed = true;
  if (!stdout_failed) return true;
  std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n", static_cast<int>(tool.size()), tool.data(),
               std::strerror(stdout_errno != 0 ? stdout_errno : EIO));
  return false;
}

int ExitStatus(std::string_view tool, int status) {
  const bool written = FinishOutput(tool);
  if (status == 0 && !written) return 1;
  return status;
}

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool AtomicFile::Open() {
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  // Built up in place: gcc 12 at -O3 warns (-Wrestrict, falsely) about the
  // same name made with "." + std::string&&.
  std::string name = ".";
  // Target "out/a.bin" gives the pattern "out/.a.bin.XXXXXX"; mkstemp fills in the X's in place.
  // Staying in the target's folder lets rename replace it atomically.
  name += target_.filename().string();
  name += ".XXXXXX";
  std::string pattern = (folder / name).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error_ = "cannot create a file in " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  // Recorded before fdopen, so the destructor removes the file even if fdopen fails.
  temporary_ = pattern;
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    error_ = std::string("cannot write ") + target_.string() + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  return true;
}

void AtomicFile::Write(std::string_view bytes) {
  if (file_ == nullptr || failed_ || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failed_ = true;
    error_ = std::string("cannot write ") + target_.string() + ": " + std::strerror(errno);
  }
}

bool AtomicFile::Commit() {
  if (file_ == nullptr) {
    if (error_.empty()) error_ = "cannot write " + target_.string();
    return false;
  }
  // Data is synced before the rename, so the target's name does not move to contents still
  // unwritten.
  if (!failed_ && (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0)) {
    failed_ = true;
    error_ = std::string("cannot write ") + target_.string() + ": " + std::strerror(errno);
  }
  // Permissions as a newly created file would have them (mkstemp gives 0600).
  if (!failed_) {
    // The mask can be read only by setting it, hence the second call; 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(::fileno(file_), 0666 & ~mask);
  }
  // Closed even after a failure, and cleared so the destructor cannot close it twice.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!failed_ && !closed) {
    failed_ = true;
    error_ = std::string("cannot write ") + target_.string() + ": " + std::strerror(errno);
  }
  if (failed_) return false;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = std::string("cannot write ") + target_.string() + ": " + std::strerror(errno);
    return false;
  }
  // The temporary name no longer exists, so the destructor must not unlink it.
  temporary_.clear();
  return true;
}

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace cli
