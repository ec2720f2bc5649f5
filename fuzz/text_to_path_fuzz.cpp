// Whole text to binary path, the input read as UCS-2; with the strict
// findings beside it, which change nothing in the path.
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/device_path_text.h"
#include "fuzz/fuzz_support.h"
#include "lib/strict_findings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Platform();
  const std::u16string text = fuzz::WideText(data, size);
  const std::size_t live = fuzz::Platform().LiveBlocks();
  UINTN path_size = 0;
  DevicePathError error;
  EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &path_size, &error);
  if (path != nullptr) {
    // The result is a well-formed path: every node inside it, the last one the end node.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
    std::size_t offset = 0, last = 0;
    while (offset < path_size) {
      fuzz::Check(path_size - offset >= 4, "node header inside the path");
      const std::size_t length = bytes[offset + 2] | bytes[offset + 3] << 8;
      fuzz::Check(length >= 4 && length <= path_size - offset, "node length inside the path");
      last = offset;
      offset += length;
    }
    fuzz::Check(bytes[last] == END_DEVICE_PATH_TYPE && bytes[last + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE,
                "path ends with the end node");
  }
  std::vector<strict_findings::Finding> findings;
  UINTN strict_size = 0;
  EFI_DEVICE_PATH_PROTOCOL* strict = strict_findings::TextToDevicePathFindings(text, &strict_size, &error, &findings);
  fuzz::Check((strict != nullptr) == (path != nullptr), "the strict reading converts what the library converts");
  if (strict != nullptr) {
    fuzz::Check(strict_size == path_size && std::memcmp(strict, path, path_size) == 0, "the same path");
    std::size_t piece = 1;
    for (const strict_findings::Finding& finding : findings) {
      fuzz::Check(finding.piece >= piece && !finding.why.empty(), "findings in text order");
      piece = finding.piece;
    }
    PoolFree(strict);
  }
  if (path != nullptr) PoolFree(path);
  fuzz::ExpectNoLeak(live);
  return 0;
}
