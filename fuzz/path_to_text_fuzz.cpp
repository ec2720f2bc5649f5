// Whole binary path to text; the first byte chooses the two flags.
#include <memory>

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Platform();
  if (size == 0) return 0;
  const BOOLEAN display_only = data[0] & 1, shortcuts = (data[0] >> 1) & 1;
  // An exact-size copy, so that AddressSanitizer sees a read past the input.
  std::unique_ptr<std::uint8_t[]> path(new std::uint8_t[size - 1]);
  std::copy(data + 1, data + size, path.get());
  const std::size_t live = fuzz::Platform().LiveBlocks();
  DevicePathError error;
  CHAR16* text = DevicePathToText(path.get(), size - 1, display_only, shortcuts, &error);
  if (text != nullptr) PoolFree(text);
  fuzz::ExpectNoLeak(live);
  return 0;
}
