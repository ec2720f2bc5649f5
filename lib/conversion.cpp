// Whole-path conversion for the host library: the image's DevicePathToText
// and TextToDevicePath on UTF-8 text, their pool buffers on the C library's
// allocator (lib/host_pool.cpp).
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "host/text.h"
#include "lib/devpath_library.h"
#include "project/version.h"

namespace libdevpath {

namespace {

// Releases a pool buffer when the conversion's C++ side is done with it,
// also when that side throws.
struct PoolBlock {
  void* block;
  ~PoolBlock() { PoolFree(block); }
};

}  // namespace

PrintedPath::~PrintedPath() {
  if (block_ != nullptr) PoolFree(block_);
}

bool PrintPath(const void* path, std::size_t size, unsigned flags, PrintedPath* printed, std::string* error) {
  if (printed->block_ != nullptr) PoolFree(printed->block_);
  printed->block_ = nullptr;
  printed->text_ = {};
  DevicePathError failure;
  UINTN length = 0;
  void* const block =
      DevicePathToTextCounted(path, size, (flags & kDisplayOnly) != 0, (flags & kShortcuts) != 0, &failure, &length);
  if (block == nullptr) {
    *error = host::Utf8FromUcs2(failure.Message);
    return false;
  }
  printed->block_ = block;
  const auto* text = static_cast<const char16_t*>(block);
  printed->text_ = std::u16string_view(text, length);
  return true;
}

namespace {

// Path bytes printed in one run by PrintPathInPieces: the text of a run, at
// most a few times its size in UCS-2, stays in the caches between its
// printing and its writing out, and its pool block is small enough for the
// allocator to hand the same memory to the next run.
constexpr std::size_t kRunBytes = std::size_t{1} << 18;

struct NodeHeader {
  std::size_t length = 0;
  bool ends_path = false;
  bool ends_instance = false;
};

// The node at OFFSET, as DevicePathToText's walk reads it; false when its
// header is truncated or its length runs outside the path.
bool ReadNodeHeader(const std::uint8_t* bytes, std::size_t size, std::size_t offset, NodeHeader* node) {
  if (size - offset < 4) return false;
  node->length = bytes[offset + 2] | bytes[offset + 3] << 8;
  if (node->length < 4 || node->length > size - offset) return false;
  node->ends_path = bytes[offset] == 0x7F && bytes[offset + 1] == 0xFF;
  node->ends_instance = bytes[offset] == 0x7F && bytes[offset + 1] == 0x01;
  return true;
}

}  // namespace

bool PrintPathInPieces(const void* path, std::size_t size, unsigned flags, PrintedPath* printed, TextTake take,
                       std::string* error) {
  const auto* bytes = static_cast<const std::uint8_t*>(path);
  const auto whole = [&] {
    if (!PrintPath(path, size, flags, printed, error)) return false;
    take(printed->Text());
    return true;
  };
  // Nearly every path is short enough for one run: printed whole, without
  // a walk of its nodes.
  if (bytes == nullptr || size <= kRunBytes) return whole();
  // The nodes before the end node, checked as the library would, and where
  // each run ends; a path that is malformed, or short enough for one run, is
  // printed whole, with the library's own message for a fault.
  struct Run {
    std::size_t stop;
    bool starts_with_instance_end;
    bool ends_with_instance_end;
  };
  std::vector<Run> runs;
  std::size_t end = 0, start = 0;
  NodeHeader node;
  bool well_formed = true;
  while (well_formed && end < size) {
    well_formed = ReadNodeHeader(bytes, size, end, &node);
    if (!well_formed || node.ends_path) break;
    if (end == start) runs.push_back({0, node.ends_instance, false});
    end += node.length;
    runs.back().ends_with_instance_end = node.ends_instance;
    if (end - start >= kRunBytes) runs.back().stop = start = end;
  }
  if (!well_formed || end <= kRunBytes) return whole();
  if (runs.back().stop == 0) runs.back().stop = end;
  // The library puts a "/" between two nodes unless one of them ends an
  // instance; each run starts as a path of its own, without one, so it goes
  // in here between two runs.
  for (std::size_t index = 0; index < runs.size(); ++index) {
    start = index == 0 ? 0 : runs[index - 1].stop;
    if (!PrintPath(bytes + start, runs[index].stop - start, flags, printed, error)) return false;
    if (index != 0 && !runs[index - 1].ends_with_instance_end && !runs[index].starts_with_instance_end) take(u"/");
    take(printed->Text());
  }
  return true;
}

bool PathToText(const void* path, std::size_t size, unsigned flags, std::string* text, std::string* error) {
  PrintedPath printed;
  if (!PrintPath(path, size, flags, &printed, error)) return false;
  *text = host::Utf8FromUcs2(printed.Text());
  return true;
}

std::size_t PathExtent(const void* path, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(path);
  NodeHeader node;
  for (std::size_t offset = 0; ReadNodeHeader(bytes, size, offset, &node); offset += node.length) {
    if (node.ends_path) return offset + node.length;
  }
  return size;
}

bool TextToPath(std::string_view text, unsigned flags, std::vector<std::uint8_t>* path, std::string* error,
                std::vector<Finding>* findings) {
  std::u16string wide;
  if (!host::Ucs2FromUtf8(text, &wide, error)) return false;
  DevicePathError failure;
  UINTN size = 0;
  std::vector<Finding> found;
  PoolBlock built{strict_findings::TextToDevicePathFindings(wide, &size, &failure, &found)};
  // The UCS-2 copy (twice the text's size) is not needed any more: released
  // before the path is copied out, so that the two are never alive together.
  std::u16string().swap(wide);
  if (built.block == nullptr) {
    *error = host::Utf8FromUcs2(failure.Message);
    return false;
  }
  if ((flags & kStrict) != 0 && !found.empty()) {
    *error = strict_findings::RefusalMessage(found);
    return false;
  }
  if (findings != nullptr) findings->insert(findings->end(), found.begin(), found.end());
  const auto* bytes = static_cast<const std::uint8_t*>(built.block);
  path->assign(bytes, bytes + size);
  return true;
}

const char* Version() { return PROJECT_VERSION_TEXT; }

}  // namespace libdevpath
