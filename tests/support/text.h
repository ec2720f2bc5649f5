// Text helpers for tests: UCS-2 text to UTF-8 and ASCII back, and a text
// in a block of exactly its size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/text.h"
#include "uefi/base.h"

namespace test_support {

// UCS-2 to UTF-8 for messages and comparisons, by the host's one codec.
inline std::string Narrow(const char16_t* text, std::size_t count) {
  return host::Utf8FromUcs2(std::u16string_view(text, count));
}
inline std::string Narrow(std::u16string_view text) { return host::Utf8FromUcs2(text); }

inline std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out += static_cast<char16_t>(c);
  return out;
}

// The text in a heap block of exactly its size, terminator included, so that
// the sanitizers report any read past the terminator.
inline std::vector<CHAR16> Exact(std::u16string_view text) {
  std::vector<CHAR16> buffer(text.begin(), text.end());
  buffer.push_back(0);
  buffer.shrink_to_fit();
  return buffer;
}

}  // namespace test_support
