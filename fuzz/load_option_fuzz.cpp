// Load-option decoding on arbitrary bytes, the data of a Boot#### variable
// as a store directory or a hostile disk may hold it.
//
// A refused option says why. An option that is decoded builds back into
// exactly the input bytes, and every path in it is one the whole-path
// conversion accepts (the decoder checked its node structure), with no pool
// block left behind.
#include <cstdlib>
#include <string>

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "fuzz/fuzz_support.h"
#include "lib/load_option.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Platform();
  load_option::LoadOption option;
  std::string error;
  if (!load_option::Decode(data, size, &option, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<std::uint8_t> built;
  if (!load_option::Encode(option, &built, &error)) std::abort();
  if (built.size() != size || !std::equal(built.begin(), built.end(), data)) std::abort();
  const std::size_t live = fuzz::Platform().LiveBlocks();
  for (const std::vector<std::uint8_t>& path : option.paths) {
    DevicePathError failure;
    CHAR16* text = DevicePathToText(path.data(), path.size(), false, false, &failure);
    if (text == nullptr) std::abort();
    PoolFree(text);
  }
  fuzz::ExpectNoLeak(live);
  return 0;
}
