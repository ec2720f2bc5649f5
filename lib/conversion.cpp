// Whole-path conversion for the host library: the image's DevicePathToText
// and TextToDevicePath on UTF-8 text, their pool buffers on the C library's
// allocator (lib/host_pool.cpp).
#include <cstring>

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

bool PathToText(const void* path, std::size_t size, unsigned flags, std::string* text, std::string* error) {
  DevicePathError failure;
  PoolBlock printed{DevicePathToText(path, size, (flags & kDisplayOnly) != 0, (flags & kShortcuts) != 0, &failure)};
  if (printed.block == nullptr) {
    *error = host::Utf8FromUcs2(failure.Message);
    return false;
  }
  *text = host::Utf8FromUcs2(static_cast<const char16_t*>(printed.block));
  return true;
}

std::size_t PathExtent(const void* path, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(path);
  std::size_t offset = 0;
  while (size - offset >= 4) {
    const std::size_t length = bytes[offset + 2] | bytes[offset + 3] << 8;
    if (length < 4 || length > size - offset) break;
    if (bytes[offset] == 0x7F && bytes[offset + 1] == 0xFF) return offset + length;
    offset += length;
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
