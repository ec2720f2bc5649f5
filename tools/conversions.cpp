#include "tools/conversions.h"

#include "host/text.h"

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

std::string Utf8FromUcs2(std::u16string_view text) { return host::Utf8FromUcs2(text); }

bool AppendUtf8FromUcs2(std::u16string_view text, std::string* out) { return host::AppendUtf8FromUcs2(text, out); }

bool Ucs2FromUtf8(std::string_view text, std::u16string* out, std::string* error) {
  return host::Ucs2FromUtf8(text, out, error);
}

}  // namespace conversions
