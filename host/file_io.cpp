#include "host/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

const char* FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  // The type is checked before the file is opened: opening a FIFO for
  // reading waits for a writer, and opening a device can act on it.
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = path + ": " + FileKind(status.st_mode) + ", not a regular file";
    return false;
  }
  // Non-blocking, so that a file swapped for a FIFO after the check still
  // cannot make the open wait; the check is repeated on what was opened.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    *error = path + ": " + FileKind(status.st_mode) + ", not a regular file";
    return false;
  }
  bytes->clear();
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int reason = errno;
      close(descriptor);
      *error = "cannot read " + path + ": " + std::strerror(reason);
      return false;
    }
    if (got == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  close(descriptor);
  return true;
}

}  // namespace host
