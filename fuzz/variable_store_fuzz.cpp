// The variable-store reader on arbitrary file names and contents. The input
// is a list of files, each a 1-byte name length, the name, a 2-byte
// little-endian content length and the content (cut short where the input
// ends); they are written into an empty directory and read as a store.
//
// A refused store leaves the caller's store untouched and says why. A store
// that is read holds one variable per file, whose file name and content are
// exactly the file's, and writing it into an empty directory gives back the
// same files.
//
// The target's own file work goes through plain POSIX calls and is left out
// of the coverage instrumentation: with a stream (and its 8 KiB buffer,
// filled by AddressSanitizer on every allocation) per file it took as long
// as the reader and the writer under test.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/store_write.h"
#include "host/variable_store.h"

namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

FUZZ_HARNESS void Empty(const std::string& directory) {
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) std::abort();
  std::vector<std::string> names;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(stream);
  for (const std::string& name : names) unlink((directory + "/" + name).c_str());
}

// A directory of this process, on a memory file system when there is one,
// removed again when the process exits normally.
std::string NewDirectory() {
  static std::vector<std::string> made;
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string path = base + "/variable-store-fuzz-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) std::abort();
  if (made.empty()) {
    std::atexit([] {
      for (const std::string& directory : made) {
        Empty(directory);
        rmdir(directory.c_str());
      }
    });
  }
  made.push_back(path);
  return path;
}

FUZZ_HARNESS std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> content;
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) std::abort();
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got < 0) std::abort();
    if (got == 0) break;
    content.insert(content.end(), chunk, chunk + got);
  }
  close(descriptor);
  return content;
}

FUZZ_HARNESS void WriteFile(const std::string& path, const std::vector<std::uint8_t>& content) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) std::abort();
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t put = write(descriptor, content.data() + written, content.size() - written);
    if (put <= 0) std::abort();
    written += static_cast<std::size_t>(put);
  }
  close(descriptor);
}

FUZZ_HARNESS Files ReadFiles(const std::string& directory) {
  Files files;
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) std::abort();
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    files[name] = ReadFile(directory + "/" + name);
  }
  closedir(stream);
  return files;
}

// The files the input describes. Names the file system cannot hold (empty,
// ".", "..", or holding '/' or NUL) are left out; a later file of the same
// name replaces an earlier one.
FUZZ_HARNESS Files ParseInput(const std::uint8_t* data, std::size_t size) {
  Files files;
  std::size_t offset = 0;
  while (offset < size) {
    const std::size_t name_length = data[offset++];
    if (size - offset < name_length) break;
    std::string name(reinterpret_cast<const char*>(data + offset), name_length);
    offset += name_length;
    std::size_t content_length = 0;
    if (size - offset >= 2) {
      content_length = data[offset] | data[offset + 1] << 8;
      offset += 2;
    } else {
      offset = size;
    }
    if (content_length > size - offset) content_length = size - offset;
    std::vector<std::uint8_t> content(data + offset, data + offset + content_length);
    offset += content_length;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      continue;
    }
    files[name] = std::move(content);
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input_directory = NewDirectory();
  static const std::string output_directory = NewDirectory();
  const Files files = ParseInput(data, size);
  Empty(input_directory);
  for (const auto& [name, content] : files) WriteFile(input_directory + "/" + name, content);

  // A store that already holds a variable, to see that a refusal leaves it alone.
  host::VariableStore store;
  const host::Variable sentinel{u"Sentinel", EFI_GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, 7, {0xAA}};
  store.Put(sentinel);
  host::VariableStore untouched = store;
  std::string error;
  if (!host::ReadStoreDirectory(input_directory, &store, &error)) {
    fuzz::Check(!error.empty(), "a refused store says why");
    fuzz::Check(store == untouched, "a refused store leaves the caller's store untouched");
    return 0;
  }

  // Temporary files of an interrupted write are skipped, and not written back.
  Files variable_files = files;
  std::erase_if(variable_files, [](const auto& entry) { return host::IsInterruptedVariableWrite(entry.first); });
  fuzz::Check(store.Size() == variable_files.size(), "one variable per file");
  for (const host::Variable* variable : store.All()) {
    const auto file = files.find(host::VariableFileName(variable->name, variable->guid));
    fuzz::Check(file != files.end(), "a variable's file name is the file's own name");
    const std::vector<std::uint8_t>& content = file->second;
    fuzz::Check(content.size() >= 4 && variable->data.size() == content.size() - 4,
                "the data is the file after its attributes");
    UINT32 attributes = 0;
    for (int index = 0; index < 4; ++index) attributes |= static_cast<UINT32>(content[index]) << (8 * index);
    fuzz::Check(variable->attributes == attributes, "the attributes are the file's first 4 bytes");
    fuzz::Check(std::equal(variable->data.begin(), variable->data.end(), content.begin() + 4),
                "the data is the file's");
  }

  Empty(output_directory);
  fuzz::Check(host::WriteStoreDirectory(output_directory, store).written, "a store that was read can be written");
  fuzz::Check(ReadFiles(output_directory) == variable_files, "writing the store gives back the same files");
  return 0;
}
