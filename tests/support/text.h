// Text helpers for tests: UCS-2 text to printable ASCII and back, and a text
// in a block of exactly its size.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/base.h"

namespace test_support {

// UCS-2 to UTF-8 (the library's texts are ASCII in practice; others are
// written as U+XXXX escapes so a failing test shows them).
inline std::string Narrow(const char16_t* text, std::size_t count) {
  std::string out;
  for (std::size_t index = 0; index < count; ++index) {
    char16_t c = text[index];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char buffer[12];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}
inline std::string Narrow(std::u16string_view text) { return Narrow(text.data(), text.size()); }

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
