// Node bytes as hexadecimal text, field by field, for the node tables of the
// printer and parser tests; HexBytes reads the text back, blanks ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/text.h"
#include "tests/support/devpath_support.h"

namespace test_support {

// The low Width bytes of Value, least significant first, each as two digits
// and a blank.
inline std::string LittleEndian(std::uint64_t value, int width) {
  std::string text;
  for (int index = 0; index < width; ++index) {
    const std::uint8_t byte = static_cast<std::uint8_t>(value >> (8 * index));
    host::AppendHex(&text, &byte, 1);
    text += ' ';
  }
  return text;
}
inline std::string U8(std::uint64_t value) { return LittleEndian(value, 1); }
inline std::string U16(std::uint64_t value) { return LittleEndian(value, 2); }
inline std::string U32(std::uint64_t value) { return LittleEndian(value, 4); }
inline std::string U64(std::uint64_t value) { return LittleEndian(value, 8); }

// Count zero bytes, each written " 00".
inline std::string Zeros(std::size_t count) {
  std::string text;
  for (std::size_t index = 0; index < count; ++index) text += " 00";
  return text;
}

// A node of the given type with its Length set from the body.
inline std::string Node(std::uint8_t type, std::uint8_t sub_type, const std::string& body) {
  return U8(type) + U8(sub_type) + U16(4 + HexBytes(body).size()) + body;
}

}  // namespace test_support
