// One node through the printer dispatch: the first two bytes pick the row of
// NodeToTextTable by its Type and SubType, the third the flags, the rest is
// the node body. A Type and SubType without a row pick the row that their
// value, modulo the row count, names, so that every input reaches a printer
// and seeds name their node kind rather than a row number.
#include <memory>

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "devpath/to_text/printers.h"
#include "fuzz/fuzz_support.h"
#include "print/text_accumulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Platform();
  if (size < 3 || size - 3 > 0xFFFF - 4) return 0;
  std::size_t rows = 0;
  std::size_t picked = 0;
  bool found = false;
  for (; NodeToTextTable[rows].Printer != nullptr; ++rows) {
    if (!found && NodeToTextTable[rows].Type == data[0] && NodeToTextTable[rows].SubType == data[1]) {
      picked = rows;
      found = true;
    }
  }
  if (!found) picked = (data[0] << 8 | data[1]) % rows;
  const NodeToTextRow& row = NodeToTextTable[picked];
  const std::size_t length = 4 + size - 3;
  std::unique_ptr<std::uint8_t[]> node(new std::uint8_t[length]);
  node[0] = row.Type;
  node[1] = row.SubType;
  node[2] = static_cast<std::uint8_t>(length);
  node[3] = static_cast<std::uint8_t>(length >> 8);
  std::copy(data + 3, data + size, node.get() + 4);
  const std::size_t live = fuzz::Platform().LiveBlocks();
  TextAccumulator text{};
  AppendNodeText(&text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.get()), data[2] & 1, (data[2] >> 1) & 1);
  if (text.Str != nullptr) {
    fuzz::Check(text.Str[text.Count] == 0, "accumulator text is terminated");
    PoolFree(text.Str);
  }
  fuzz::ExpectNoLeak(live);
  return 0;
}
