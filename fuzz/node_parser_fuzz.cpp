// Each keyword parser on arbitrary parameter text: the first byte picks a row
// of TextToNodeTable, the rest is the text, read as UCS-2.
#include <memory>

#include "devpath/core/memory.h"
#include "devpath/from_text/parsers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Platform();
  if (size == 0) return 0;
  std::size_t rows = 0;
  while (TextToNodeTable[rows].Parser != nullptr) ++rows;
  const TextToNodeRow& row = TextToNodeTable[data[0] % rows];
  const std::u16string text = fuzz::WideText(data + 1, size - 1);
  // A writable copy of exactly the text's size.
  std::unique_ptr<char16_t[]> parameters(new char16_t[text.size() + 1]);
  std::copy(text.begin(), text.end(), parameters.get());
  parameters[text.size()] = 0;
  const std::size_t live = fuzz::Platform().LiveBlocks();
  EFI_DEVICE_PATH_PROTOCOL* node = row.Parser(parameters.get());
  if (node != nullptr) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(node);
    fuzz::Check((bytes[2] | bytes[3] << 8) >= 4, "node length at least 4");
    PoolFree(node);
  }
  fuzz::ExpectNoLeak(live);
  return 0;
}
