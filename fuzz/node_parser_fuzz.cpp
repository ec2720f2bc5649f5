// Each keyword parser on arbitrary parameter text: the first byte picks a row
// of TextToNodeTable, the second how often the text is repeated (once below
// 0xF0, else 2, 4, ... 65536 times, up to kLongestText characters), the rest
// is the text, read as UCS-2. A text of the form KEYWORD(PARAMETERS), the
// closing parenthesis optional, takes the keyword's row instead and passes
// the parameters, so that seeds name their keyword rather than a row number.
// The repetition reaches, from small inputs, the texts that no longer fit a
// node's 16-bit Length. A node that a parser returns must have a Length of
// at least 4 and be exactly as long as the block it lives in.
#include <memory>
#include <string>
#include <string_view>

#include "base/memory.h"
#include "devpath/from_text/parsers.h"
#include "fuzz/fuzz_support.h"

namespace {

// Over twice the longest Data text of a generic node (2 × 65531 characters).
constexpr std::size_t kLongestText = 140000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Platform();
  if (size < 2) return 0;
  std::size_t rows = 0;
  while (TextToNodeTable[rows].Parser != nullptr) ++rows;
  const TextToNodeRow* row = &TextToNodeTable[data[0] % rows];
  std::u16string once = fuzz::WideText(data + 2, size - 2);
  const std::size_t open = once.find(u'(');
  if (open != std::u16string::npos) {
    const std::u16string_view keyword = std::u16string_view(once).substr(0, open);
    for (std::size_t index = 0; index < rows; ++index) {
      if (keyword == TextToNodeTable[index].Keyword) {
        row = &TextToNodeTable[index];
        once.erase(0, open + 1);
        if (!once.empty() && once.back() == u')') once.pop_back();
        break;
      }
    }
  }
  std::size_t repeats = data[1] < 0xF0 ? 1 : std::size_t{1} << (data[1] - 0xEF);
  if (once.empty()) repeats = 1;
  if (repeats > 1 && repeats * once.size() > kLongestText) repeats = kLongestText / once.size();
  if (repeats == 0) repeats = 1;
  // A writable copy of exactly the text's size.
  const std::size_t length = repeats * once.size();
  std::unique_ptr<char16_t[]> parameters(new char16_t[length + 1]);
  for (std::size_t copy = 0; copy < repeats; ++copy) {
    std::copy(once.begin(), once.end(), parameters.get() + copy * once.size());
  }
  parameters[length] = 0;
  const std::size_t live = fuzz::Platform().LiveBlocks();
  const std::size_t live_bytes = fuzz::Platform().LiveBytes();
  EFI_DEVICE_PATH_PROTOCOL* node = ParseKeywordNode(row, parameters.get());
  if (node != nullptr) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(node);
    const std::size_t node_length = bytes[2] | bytes[3] << 8;
    fuzz::Check(node_length >= 4, "node length at least 4");
    fuzz::Check(fuzz::Platform().LiveBytes() - live_bytes == node_length, "the node's Length is the size of its block");
    PoolFree(node);
  }
  fuzz::ExpectNoLeak(live);
  return 0;
}
