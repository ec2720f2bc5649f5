// Each keyword parser on arbitrary parameter text: the first byte picks a row
// of TextToNodeTable, the second how far the text is repeated (once below
// 0xF0, else as many whole copies as reach 128 << (byte - 0xF0) characters:
// 128, 256, ... 131072, and from 0xFB on kLongestText), the rest is the text,
// read as UCS-2. A text of the form KEYWORD(PARAMETERS), the closing
// parenthesis optional, takes the keyword's row instead and passes the
// parameters, so that seeds name their keyword rather than a row number.
// The repetition reaches, from small inputs, the texts that no longer fit a
// node's 16-bit Length. Each length it offers is twice the one before, so
// that most repeated texts stay short: a text of 10^5 characters costs a
// few milliseconds under the instrumentation, and only the Length checks
// need one. A node that a parser returns must have a Length of at least 4
// and be exactly as long as the block it lives in.
#include <algorithm>
#include <memory>
#include <string_view>

#include "base/memory.h"
#include "devpath/from_text/parsers.h"
#include "fuzz/fuzz_support.h"

namespace {

// Over twice the longest Data text of a generic node (2 × 65531 characters).
constexpr std::size_t kLongestText = 140000;

std::size_t RowCount() {
  std::size_t rows = 0;
  while (TextToNodeTable[rows].Parser != nullptr) ++rows;
  return rows;
}

// The parameters the input names, as a writable text of exactly its size:
// the row and the text once, then repeated.
struct Parameters {
  const TextToNodeRow* row;
  std::unique_ptr<char16_t[]> text;
};

FUZZ_HARNESS Parameters Decode(const std::uint8_t* data, std::size_t size) {
  static const std::size_t rows = RowCount();
  Parameters result{&TextToNodeTable[data[0] % rows], nullptr};
  std::size_t units = fuzz::WideUnits(data + 2, size - 2);
  std::unique_ptr<char16_t[]> once(new char16_t[units + 1]);
  fuzz::DecodeWide(data + 2, units, once.get());
  const char16_t* body = once.get();
  const std::u16string_view whole(body, units);
  const std::size_t open = whole.find(u'(');
  if (open != std::u16string_view::npos) {
    const std::u16string_view keyword = whole.substr(0, open);
    for (std::size_t index = 0; index < rows; ++index) {
      if (keyword == TextToNodeTable[index].Keyword) {
        result.row = &TextToNodeTable[index];
        body += open + 1;
        units -= open + 1;
        if (units != 0 && body[units - 1] == u')') --units;
        break;
      }
    }
  }
  std::size_t repeats = 1;
  if (data[1] >= 0xF0 && units != 0) {
    const std::size_t wanted = std::min(kLongestText, std::size_t{128} << (data[1] - 0xF0));
    repeats = std::max<std::size_t>(1, std::min((wanted + units - 1) / units, kLongestText / units));
  }
  const std::size_t length = repeats * units;
  result.text.reset(new char16_t[length + 1]);
  for (std::size_t copy = 0; copy < repeats; ++copy) std::copy(body, body + units, result.text.get() + copy * units);
  result.text[length] = 0;
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Platform();
  if (size < 2) return 0;
  const Parameters parameters = Decode(data, size);
  const std::size_t live = fuzz::Platform().LiveBlocks();
  const std::size_t live_bytes = fuzz::Platform().LiveBytes();
  EFI_DEVICE_PATH_PROTOCOL* node = ParseKeywordNode(parameters.row, parameters.text.get());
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
