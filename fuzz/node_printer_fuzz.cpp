// One node through the printer dispatch: the first byte picks a row of
// NodeToTextTable, the second the flags, the rest is the node body.
#include <memory>

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "devpath/to_text/printers.h"
#include "fuzz/fuzz_support.h"
#include "print/text_accumulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Platform();
  if (size < 2 || size - 2 > 0xFFFF - 4) return 0;
  std::size_t rows = 0;
  while (NodeToTextTable[rows].Printer != nullptr) ++rows;
  const NodeToTextRow& row = NodeToTextTable[data[0] % rows];
  const std::size_t length = 4 + size - 2;
  std::unique_ptr<std::uint8_t[]> node(new std::uint8_t[length]);
  node[0] = row.Type;
  node[1] = row.SubType;
  node[2] = static_cast<std::uint8_t>(length);
  node[3] = static_cast<std::uint8_t>(length >> 8);
  std::copy(data + 2, data + size, node.get() + 4);
  const std::size_t live = fuzz::Platform().LiveBlocks();
  TextAccumulator text{};
  AppendNodeText(&text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.get()), data[1] & 1,
                 (data[1] >> 1) & 1);
  if (text.Str != nullptr) {
    fuzz::Check(text.Str[text.Count] == 0, "accumulator text is terminated");
    PoolFree(text.Str);
  }
  fuzz::ExpectNoLeak(live);
  return 0;
}
