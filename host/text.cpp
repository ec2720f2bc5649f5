#include "host/text.h"

namespace host {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

void AppendUtf8(std::string* out, char32_t code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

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

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool BytesFromHex(std::string_view text, std::vector<std::uint8_t>* bytes, std::string* error) {
  std::vector<std::uint8_t> result;
  result.reserve(text.size() / 2);
  std::size_t index = 0;
  while (index < text.size()) {
    const char c = text[index];
    if (c == ' ' || c == '\t') {
      ++index;
      continue;
    }
    const int high = HexDigitValue(c);
    if (high < 0) {
      *error = "not a hexadecimal digit at character " + std::to_string(index);
      return false;
    }
    const int low = index + 1 < text.size() ? HexDigitValue(text[index + 1]) : -1;
    if (low < 0) {
      *error = "incomplete byte at character " + std::to_string(index);
      return false;
    }
    result.push_back(static_cast<std::uint8_t>(high << 4 | low));
    index += 2;
  }
  *bytes = std::move(result);
  return true;
}

std::string Utf8FromUcs2(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t unit : text) AppendUtf8(&out, IsSurrogate(unit) ? char32_t{0xFFFD} : char32_t{unit});
  return out;
}

std::string Utf8FromUcs2(const char16_t* text) { return Utf8FromUcs2(std::u16string_view(text)); }

bool Ucs2FromUtf8(std::string_view text, std::u16string* result, std::string* error) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t index = 0;
  while (index < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[index]);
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
    out += static_cast<char16_t>(code);
    index += length;
  }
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
