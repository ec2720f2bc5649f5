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
//
// The harness keeps its file work per input small, since it is most of what
// the kernel does for an input:
// - The input directory keeps the files of the previous input: a file whose
//   name and content are unchanged is not written again, one that is no
//   longer in the input is removed. Only the order in which the directory
//   lists its files can differ from a freshly written one; what hangs on it
//   is which bad file a refusal names, and that is not checked (the writer
//   goes by the store's order).
// - The output directory is emptied as it is read back, so it needs no
//   second listing.
// - Files are named relative to directory descriptors held open, so no path
//   is built per file, and the input is decoded into views of its bytes.
// - Both directories are in a folder of the process's own: the write-back
//   makes its temporary directory beside the output directory and looks
//   there for leftovers, which in a folder shared with other processes
//   (/dev/shm) meant listing every other process's directories and making
//   and renaming directories in it on every write.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/store_write.h"
#include "host/variable_store.h"

namespace {

constexpr const char* kInputName = "input";
constexpr const char* kOutputName = "output";

// One file of the input: views into the input's bytes.
struct InputFile {
  std::string_view name;
  const std::uint8_t* content;
  std::size_t size;
  std::size_t order;  // its place in the input
  bool variable;      // not a temporary file of an interrupted write
};

// The process's folder and its two directories.
struct Workspace {
  std::string folder;
  int folder_descriptor = -1;
  int input_descriptor = -1;
  std::string input_directory;
  std::filesystem::path output_directory;
  // The previous input, and its files as views into it: what the input
  // directory holds. Kept as one copy so that an input allocates no more
  // than it frees (more would make libFuzzer run it again to look for a
  // leak).
  std::vector<std::uint8_t> held_input;
  std::vector<InputFile> held_files;
};

// A private folder on a memory file system when there is one, removed again
// when the process exits normally.
Workspace& TheWorkspace() {
  static Workspace* workspace = [] {
    auto* made = new Workspace;
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    made->folder = base + "/variable-store-fuzz-XXXXXX";
    if (mkdtemp(made->folder.data()) == nullptr) std::abort();
    made->folder_descriptor = open(made->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (made->folder_descriptor < 0) std::abort();
    // 0700, as mkdtemp makes them: the writer keeps the output directory's mode.
    if (mkdirat(made->folder_descriptor, kInputName, 0700) != 0) std::abort();
    if (mkdirat(made->folder_descriptor, kOutputName, 0700) != 0) std::abort();
    made->input_descriptor = openat(made->folder_descriptor, kInputName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (made->input_descriptor < 0) std::abort();
    made->input_directory = made->folder + "/" + kInputName;
    made->output_directory = made->folder + "/" + kOutputName;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(TheWorkspace().folder, ignored);
    });
    return made;
  }();
  return *workspace;
}

// A name as the C string the system calls take ("output/NAME" when prefix is
// given); names are at most 255 bytes.
struct CName {
  char text[sizeof "output/" + 256];
  FUZZ_HARNESS CName(std::string_view name, const char* prefix = "") {
    const std::size_t length = std::strlen(prefix);
    std::memcpy(text, prefix, length);
    std::memcpy(text + length, name.data(), name.size());
    text[length + name.size()] = '\0';
  }
};

// The harness sorts and searches by hand: an instantiation of std::sort or
// std::lower_bound is instrumented code of its own, whose branches follow the
// order of the input's names and would count as coverage.

// The file of that name, or null.
FUZZ_HARNESS const InputFile* FindFile(const std::vector<InputFile>& files, std::string_view name) {
  std::size_t low = 0;
  std::size_t high = files.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (files[middle].name < name) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < files.size() && files[low].name == name ? &files[low] : nullptr;
}

// By name, and of equal names in input order.
FUZZ_HARNESS int CompareFiles(const void* a, const void* b) {
  const InputFile& first = *static_cast<const InputFile*>(a);
  const InputFile& second = *static_cast<const InputFile*>(b);
  if (const int names = first.name.compare(second.name); names != 0) return names;
  return first.order < second.order ? -1 : first.order > second.order;
}

FUZZ_HARNESS bool SameBytes(const std::uint8_t* a, std::size_t a_size, const std::uint8_t* b, std::size_t b_size) {
  return a_size == b_size && (a_size == 0 || std::memcmp(a, b, a_size) == 0);
}

FUZZ_HARNESS void WriteFile(int directory, std::string_view name, const std::uint8_t* content, std::size_t size) {
  const int descriptor = openat(directory, CName(name).text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) std::abort();
  std::size_t written = 0;
  while (written < size) {
    const ssize_t put = write(descriptor, content + written, size - written);
    if (put <= 0) std::abort();
    written += static_cast<std::size_t>(put);
  }
  close(descriptor);
}

// Makes the input directory hold exactly the files of the input.
FUZZ_HARNESS void PlaceInputFiles(Workspace& workspace, const std::uint8_t* data, std::size_t size,
                                  const std::vector<InputFile>& files) {
  for (const InputFile& held : workspace.held_files) {
    if (FindFile(files, held.name) != nullptr) continue;
    if (unlinkat(workspace.input_descriptor, CName(held.name).text, 0) != 0) std::abort();
  }
  for (const InputFile& file : files) {
    const InputFile* held = FindFile(workspace.held_files, file.name);
    if (held != nullptr && SameBytes(held->content, held->size, file.content, file.size)) continue;
    WriteFile(workspace.input_descriptor, file.name, file.content, file.size);
  }
  workspace.held_input.assign(data, data + size);
  workspace.held_files = files;
  const char* text = reinterpret_cast<const char*>(data);
  const char* copy = reinterpret_cast<const char*>(workspace.held_input.data());
  for (InputFile& held : workspace.held_files) {
    held.name = std::string_view(copy + (held.name.data() - text), held.name.size());
    held.content = workspace.held_input.data() + (held.content - data);
  }
}

// Reads the file into buffer; false when it does not hold exactly size bytes.
FUZZ_HARNESS bool ReadFileOfSize(int folder, std::string_view name, std::size_t size,
                                 std::vector<std::uint8_t>* buffer) {
  const int descriptor = openat(folder, CName(name, "output/").text, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) std::abort();
  // One byte more than expected, to see a longer file.
  if (buffer->size() < size + 1) buffer->resize(size + 1);
  std::size_t total = 0;
  for (;;) {
    const ssize_t got = read(descriptor, buffer->data() + total, size + 1 - total);
    if (got < 0) std::abort();
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    if (total > size) break;
  }
  close(descriptor);
  return total == size;
}

// True when the output directory holds exactly the variable files, with
// their contents; empties it on the way, for the next input.
FUZZ_HARNESS bool OutputHoldsAndEmpty(Workspace& workspace, const std::vector<InputFile>& files,
                                      std::size_t variable_count) {
  static std::vector<std::uint8_t> buffer;
  const int descriptor = openat(workspace.folder_descriptor, kOutputName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) std::abort();
  DIR* stream = fdopendir(descriptor);
  if (stream == nullptr) std::abort();
  bool same = true;
  std::size_t count = 0;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    ++count;
    const InputFile* file = FindFile(files, name);
    if (file == nullptr || !file->variable || !ReadFileOfSize(workspace.folder_descriptor, name, file->size, &buffer) ||
        !SameBytes(buffer.data(), file->size, file->content, file->size)) {
      same = false;
    }
    if (unlinkat(workspace.folder_descriptor, CName(name, "output/").text, 0) != 0) std::abort();
  }
  closedir(stream);
  return same && count == variable_count;
}

// The files the input describes, ordered by name. Names the file system
// cannot hold (empty, ".", "..", or holding '/' or NUL) are left out; a
// later file of the same name replaces an earlier one.
FUZZ_HARNESS void ParseInput(const std::uint8_t* data, std::size_t size, std::vector<InputFile>* files) {
  files->clear();
  std::size_t offset = 0;
  while (offset < size) {
    const std::size_t name_length = data[offset++];
    if (size - offset < name_length) break;
    const std::string_view name(reinterpret_cast<const char*>(data + offset), name_length);
    offset += name_length;
    std::size_t content_length = 0;
    if (size - offset >= 2) {
      content_length = data[offset] | data[offset + 1] << 8;
      offset += 2;
    } else {
      offset = size;
    }
    if (content_length > size - offset) content_length = size - offset;
    const std::uint8_t* content = data + offset;
    offset += content_length;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
      continue;
    }
    files->push_back(InputFile{name, content, content_length, files->size(), false});
  }
  // Of equal names the last one in the input comes last (std::stable_sort
  // would allocate a buffer on every input).
  if (!files->empty()) std::qsort(files->data(), files->size(), sizeof(InputFile), CompareFiles);
  auto last = files->begin();
  for (auto file = files->begin(); file != files->end(); ++file) {
    if (std::next(file) != files->end() && std::next(file)->name == file->name) continue;
    *last++ = *file;
  }
  files->erase(last, files->end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Workspace& workspace = TheWorkspace();
  static std::vector<InputFile> files;
  ParseInput(data, size, &files);
  PlaceInputFiles(workspace, data, size, files);

  // A store that already holds a variable, to see that a refusal leaves it alone.
  static const host::VariableStore untouched = [] {
    host::VariableStore made;
    made.Put(host::Variable{u"Sentinel", EFI_GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, 7, {0xAA}});
    return made;
  }();
  host::VariableStore store = untouched;
  std::string error;
  if (!host::ReadStoreDirectory(workspace.input_directory, &store, &error)) {
    fuzz::Check(!error.empty(), "a refused store says why");
    fuzz::Check(store == untouched, "a refused store leaves the caller's store untouched");
    return 0;
  }

  // Temporary files of an interrupted write are skipped, and not written back.
  std::size_t variable_count = 0;
  static std::string name_text;  // keeps its buffer from input to input
  for (InputFile& file : files) {
    name_text.assign(file.name);
    file.variable = !host::IsInterruptedVariableWrite(name_text);
    variable_count += file.variable;
  }
  fuzz::Check(store.Size() == variable_count, "one variable per file");
  for (const host::Variable* variable : store.All()) {
    const std::string name = host::VariableFileName(variable->name, variable->guid);
    const InputFile* file = FindFile(files, name);
    fuzz::Check(file != nullptr, "a variable's file name is the file's own name");
    fuzz::Check(file->size >= 4 && variable->data.size() == file->size - 4,
                "the data is the file after its attributes");
    UINT32 attributes = 0;
    for (int index = 0; index < 4; ++index) attributes |= static_cast<UINT32>(file->content[index]) << (8 * index);
    fuzz::Check(variable->attributes == attributes, "the attributes are the file's first 4 bytes");
    fuzz::Check(std::equal(variable->data.begin(), variable->data.end(), file->content + 4), "the data is the file's");
  }

  // The output directory is empty here: the last write-back was emptied as
  // it was read back.
  fuzz::Check(host::WriteStoreDirectory(workspace.output_directory, store).written,
              "a store that was read can be written");
  fuzz::Check(OutputHoldsAndEmpty(workspace, files, variable_count), "writing the store gives back the same files");
  return 0;
}
