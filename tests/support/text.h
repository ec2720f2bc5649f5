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

// Every text of up to MaxLength characters from Alphabet, shortest first.
inline std::vector<std::u16string> AllTexts(std::u16string_view Alphabet, std::size_t MaxLength) {
  std::vector<std::u16string> Texts = {u""};
  for (std::size_t Begin = 0, Length = 1; Length <= MaxLength; ++Length) {
    const std::size_t End = Texts.size();
    for (std::size_t Index = Begin; Index < End; ++Index) {
      for (const char16_t Character : Alphabet) Texts.push_back(Texts[Index] + Character);
    }
    Begin = End;
  }
  return Texts;
}

}  // namespace test_support
