#include "host/text.h"

namespace host {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

}  // namespace

void AppendHex(std::string* out, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t start = out->size();
  out->resize(start + 2 * size);
  char* to = out->data() + start;
  for (std::size_t index = 0; index < size; ++index) {
    to[2 * index] = kDigits[bytes[index] >> 4];
    to[2 * index + 1] = kDigits[bytes[index] & 0xF];
  }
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

bool Ucs2FromUtf8(std::string_view text, std::u16string* result, std::string* error) {
  // At most one unit per byte: written in place and cut to its length.
  std::u16string out(text.size(), u'\0');
  char16_t* to = out.data();
  std::size_t index = 0;
  while (index < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[index]);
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
    bool valid = index + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[index + k]);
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
  out.resize(static_cast<std::size_t>(to - out.data()));
  *result = std::move(out);
  return true;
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
