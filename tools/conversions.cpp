#include "tools/conversions.h"

#include "base/memory.h"
#include "host/text.h"
#include "lib/strict_findings.h"

namespace conversions {

std::string FindingMessage(const Finding& finding) { return libdevpath::FindingMessage(finding); }

TextResult PathToText(const std::uint8_t* path, std::size_t size, bool display_only, bool shortcuts) {
  TextResult result;
  const unsigned flags = (display_only ? libdevpath::kDisplayOnly : 0) | (shortcuts ? libdevpath::kShortcuts : 0);
  result.ok = libdevpath::PathToText(path, size, flags, &result.text, &result.error);
  return result;
}

bool PrintPath(const std::uint8_t* path, std::size_t size, bool display_only, bool shortcuts, PrintedPath* printed,
               std::string* error) {
  const unsigned flags = (display_only ? libdevpath::kDisplayOnly : 0) | (shortcuts ? libdevpath::kShortcuts : 0);
  return libdevpath::PrintPath(path, size, flags, printed, error);
}

PathResult TextToPath(std::string_view utf8) {
  PathResult result;
  result.ok = libdevpath::TextToPath(utf8, 0, &result.bytes, &result.error, &result.findings);
  return result;
}

namespace {

// A UCS-2 copy longer than this many characters is released after its
// conversion instead of being kept for the next text: a long text's copy,
// twice its size, is then never alive with the path copied out of it.
constexpr std::size_t kKeptCharacters = std::size_t{1} << 20;

// Releases the path that the library built, also when the copy out throws.
struct PoolBlock {
  void* block;
  ~PoolBlock() { PoolFree(block); }
};

}  // namespace

const PathResult& TextToPathConverter::Convert(std::string_view utf8) {
  PathResult& result = result_;
  result.ok = false;
  result.bytes.clear();
  result.error.clear();
  result.findings.clear();
  // libdevpath's TextToPath without flags, step by step, on kept buffers.
  if (!host::Ucs2FromUtf8Reusing(utf8, &wide_, &result.error)) return result;
  DevicePathError failure;
  UINTN size = 0;
  const PoolBlock built{strict_findings::TextToDevicePathFindings(wide_, &size, &failure, &result.findings)};
  if (wide_.capacity() > kKeptCharacters) std::u16string().swap(wide_);
  if (built.block == nullptr) {
    result.error = host::Utf8FromUcs2(failure.Message);
    return result;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(built.block);
  result.bytes.assign(bytes, bytes + size);
  result.ok = true;
  return result;
}

std::string Utf8FromUcs2(std::u16string_view text) { return host::Utf8FromUcs2(text); }

bool AppendUtf8FromUcs2(std::u16string_view text, std::string* out) { return host::AppendUtf8FromUcs2(text, out); }

bool Ucs2FromUtf8(std::string_view text, std::u16string* out, std::string* error) {
  return host::Ucs2FromUtf8(text, out, error);
}

}  // namespace conversions
