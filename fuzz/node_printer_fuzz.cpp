// One node through the printer dispatch: the first two bytes pick the row of
// NodeToTextTable by its Type and SubType, the third the flags (DisplayOnly,
// AllowShortcuts, and the room the text starts with), the rest is the node
// body. A Type and SubType without a row pick the row that their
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
  // The text starts empty and grows by the accumulator's rule when flag 4 is
  // set and the node is at most 4 KiB; otherwise it starts in the room the
  // whole-path conversion reserves for a node (three characters a node byte
  // and a fixed part), where it never grows. The rule adds room in
  // proportion to each append, so a long text of small appends is copied
  // about every other append: a Dns node of 4000 servers took half a second,
  // and such inputs took most of the target's time when every input grew its
  // text. Growth is kept for short nodes, since a printer that holds a
  // pointer into the text across an append shows only when the text grows.
  TextAccumulator text{};
  if ((data[2] & 4) == 0 || length > 4096) {
    const std::size_t room = (length < 64 ? 256 : 3 * length + 64) + 1;
    text.Str = static_cast<CHAR16*>(PoolAllocate(room * sizeof(CHAR16)));
    if (text.Str == nullptr) return 0;
    text.Str[0] = 0;
    text.Capacity = room * sizeof(CHAR16);
  }
  AppendNodeText(&text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.get()), data[2] & 1, (data[2] >> 1) & 1);
  if (text.Str != nullptr) {
    fuzz::Check(text.Str[text.Count] == 0, "accumulator text is terminated");
    PoolFree(text.Str);
  }
  fuzz::ExpectNoLeak(live);
  return 0;
}
