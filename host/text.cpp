#include "host/text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// The two upper-case digits of every byte value, side by side: a byte is one
// two-character copy.
struct HexPairs {
  char pair[256][2];
};
constexpr HexPairs MakeHexPairs() {
  constexpr char digits[] = "0123456789ABCDEF";
  HexPairs table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.pair[byte][0] = digits[byte >> 4];
    table.pair[byte][1] = digits[byte & 0xF];
  }
  return table;
}
constexpr HexPairs kHexPairs = MakeHexPairs();

}  // namespace

void AppendHex(std::string* out, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t start = out->size();
  out->resize(start + 2 * size);
  char* to = out->data() + start;
  std::size_t index = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: each nibble n becomes '0' + n, and 7 more for
  // the letters ('A' - '0' - 10), high nibble first.
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i letter_step = _mm_set1_epi8('A' - '0' - 10);
  const __m128i zero_digit = _mm_set1_epi8('0');
  const auto digits = [&](__m128i nibbles) {
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), letter_step);
    return _mm_add_epi8(_mm_add_epi8(nibbles, zero_digit), letters);
  };
  for (; size - index >= 16; index += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(block, 4), low_nibble);
    const __m128i low = _mm_and_si128(block, low_nibble);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * index), digits(_mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * index + 16), digits(_mm_unpackhi_epi8(high, low)));
  }
  if (size - index >= 8) {
    const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + index));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(block, 4), low_nibble);
    const __m128i low = _mm_and_si128(block, low_nibble);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * index), digits(_mm_unpacklo_epi8(high, low)));
    index += 8;
  }
#endif
  for (; index < size; ++index) std::memcpy(to + 2 * index, kHexPairs.pair[bytes[index]], 2);
}

std::string HexFromBytes(const void* data, std::size_t size) {
  std::string out;
  AppendHex(&out, data, size);
  return out;
}

namespace {

// The value of each byte as a hexadecimal digit, kNotADigit for the others.
constexpr std::uint8_t kNotADigit = 0xFF;
struct HexValues {
  std::uint8_t value[256];
};
constexpr HexValues MakeHexValues() {
  HexValues table{};
  for (int c = 0; c < 256; ++c) {
    table.value[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                            : kNotADigit;
  }
  return table;
}
constexpr HexValues kHexValues = MakeHexValues();

inline std::uint8_t HexValue(char c) { return kHexValues.value[static_cast<unsigned char>(c)]; }

}  // namespace

int HexDigitValue(char c) {
  const std::uint8_t value = HexValue(c);
  return value == kNotADigit ? -1 : value;
}

bool BytesFromHex(std::string_view text, std::vector<std::uint8_t>* bytes, std::string* error) {
  // At most one byte per two characters: the result is written in place and
  // cut to its length at the end.
  std::vector<std::uint8_t> result(text.size() / 2);
  std::uint8_t* to = result.data();
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t index = 0;
  while (index < size) {
    const std::uint8_t high = HexValue(data[index]);
    const std::uint8_t low = index + 1 < size ? HexValue(data[index + 1]) : kNotADigit;
    if (high != kNotADigit && low != kNotADigit) {
      *to++ = static_cast<std::uint8_t>(high << 4 | low);
      index += 2;
      continue;
    }
    const char c = data[index];
    if (c == ' ' || c == '\t') {
      ++index;
      continue;
    }
    if (high == kNotADigit) {
      *error = "not a hexadecimal digit at character " + std::to_string(index);
      return false;
    }
    *error = "incomplete byte at character " + std::to_string(index);
    return false;
  }
  result.resize(static_cast<std::size_t>(to - result.data()));
  *bytes = std::move(result);
  return true;
}

std::string Utf8FromUcs2(std::u16string_view text) {
  // Most texts are ASCII: one narrowing copy.
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  if (ascii == text.size()) {
    std::string out(text.size(), '\0');
    char* to = out.data();
    for (std::size_t index = 0; index < text.size(); ++index) to[index] = static_cast<char>(text[index]);
    return out;
  }
  // Otherwise measured first, so that the text is written once into its
  // exact size.
  std::size_t length = 0;
  for (const char16_t unit : text) length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  std::string out(length, '\0');
  char* to = out.data();
  for (const char16_t unit : text) {
    const char32_t code = IsSurrogate(unit) ? char32_t{0xFFFD} : char32_t{unit};
    if (code < 0x80) {
      *to++ = static_cast<char>(code);
    } else if (code < 0x800) {
      *to++ = static_cast<char>(0xC0 | (code >> 6));
      *to++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *to++ = static_cast<char>(0xE0 | (code >> 12));
      *to++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string Utf8FromUcs2(const char16_t* text) { return Utf8FromUcs2(std::u16string_view(text)); }

namespace {

// UTF-8 to UCS-2 into Out, which has room for one unit per byte of Text;
// the units written, or false with *error set.
bool WidenUtf8(std::string_view text, char16_t* out, std::size_t* written, std::string* error) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  char16_t* to = out;
  std::size_t index = 0;
  while (index < size) {
#if defined(__SSE2__)
    // Nearly every text is ASCII: sixteen bytes at a time while they are.
    const __m128i zero = _mm_setzero_si128();
    while (size - index >= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
      // A byte with its top bit set is not ASCII; a byte equal to zero is a NUL.
      if (_mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, zero))) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(block, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(block, zero));
      to += 16;
      index += 16;
    }
    if (size - index >= 8) {
      const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + index));
      // Only the eight bytes loaded count: the upper half is zeros.
      if ((_mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, zero))) & 0xFF) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(block, zero));
        to += 8;
        index += 8;
      }
    }
#endif
    if (index == size) break;
    const unsigned char lead = static_cast<unsigned char>(data[index]);
    if (lead < 0x80 && lead != 0) {
      *to++ = lead;
      ++index;
      continue;
    }
    char32_t code;
    std::size_t length;
    if (lead < 0x80) {
      code = lead, length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F, length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F, length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07, length = 4;
    } else {
      *error = "invalid UTF-8 at byte " + std::to_string(index);
      return false;
    }
    bool valid = length <= size - index;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(data[index + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || code < kSmallest[length] || IsSurrogate(code) || code > 0x10FFFF) {
      *error = "invalid UTF-8 at byte " + std::to_string(index);
      return false;
    }
    if (code > 0xFFFF) {
      *error = "character at byte " + std::to_string(index) + " is outside UCS-2";
      return false;
    }
    if (code == 0) {
      *error = "NUL character at byte " + std::to_string(index);
      return false;
    }
    *to++ = static_cast<char16_t>(code);
    index += length;
  }
  *written = static_cast<std::size_t>(to - out);
  return true;
}

}  // namespace

bool Ucs2FromUtf8(std::string_view text, std::u16string* result, std::string* error) {
  // At most one unit per byte: written in place and cut to its length.
  std::u16string out(text.size(), u'\0');
  std::size_t written = 0;
  if (!WidenUtf8(text, out.data(), &written, error)) return false;
  out.resize(written);
  *result = std::move(out);
  return true;
}

bool Ucs2FromUtf8Reusing(std::string_view text, std::u16string* buffer, std::string* error) {
  // Only room beyond the buffer's present length is filled before it is
  // written; a buffer already as long as the text costs nothing.
  if (buffer->size() < text.size()) buffer->resize(text.size());
  std::size_t written = 0;
  const bool converted = WidenUtf8(text, buffer->data(), &written, error);
  buffer->resize(converted ? written : 0);
  return converted;
}

bool Ucs2FromUtf8(std::string_view text, std::u16string* result) {
  std::string ignored;
  return Ucs2FromUtf8(text, result, &ignored);
}

bool HoldsSurrogate(std::u16string_view text) {
  for (const char16_t unit : text) {
    if (IsSurrogate(unit)) return true;
  }
  return false;
}

}  // namespace host
