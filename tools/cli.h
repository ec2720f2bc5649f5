// Conventions the two command-line tools share: checked output, files written
// whole or not at all, and the version text.
//
// A tool writes its results to stdout through Output and, before it exits,
// calls FinishOutput: a write that failed (a full disk, a closed pipe) turns
// the exit status into 1, so that a truncated result is never reported as a
// success.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace cli {

// The project's version, as `TOOL --version` prints it ("devpath 0.2.0").
std::string VersionLine(std::string_view tool);

// Writes text to stdout. Failures are remembered rather than reported at once;
// FinishOutput reports them.
void Output(std::string_view text);

// Flushes stdout and reports whether every write reached it. On failure it
// prints "TOOL: cannot write to standard output: REASON" on stderr and returns
// false.
bool FinishOutput(std::string_view tool);

// Exit status from a tool's own status and the state of stdout: a failed write
// makes 0 into 1; 2 (usage error) stays 2.
int ExitStatus(std::string_view tool, int status);

// A file written whole or not at all: the bytes go to a temporary file in the
// same folder, which Commit flushes and renames over the target. A file that
// is never committed is removed when the object goes away, so a failed or
// interrupted write leaves the target as it was.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // False, with a message in Error(), when the temporary file cannot be made.
  bool Open();
  void Write(std::string_view bytes);
  // Flushes, syncs and renames into place. False, with Error() set, when any
  // write or the rename failed; the target is then untouched.
  bool Commit();
  const std::string& Error() const { return error_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_;
};

// Whether stdout is a terminal (binary output is refused there).
bool StdoutIsTerminal();

}  // namespace cli
