// GUIDs as the hexadecimal text of their 16 node bytes: Data1, Data2 and
// Data3 little-endian, Data4 in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/node_hex.h"
#include "uefi/base.h"

namespace test_support {

inline std::string GuidBytes(const EFI_GUID& guid) {
  std::string text = U32(guid.Data1) + U16(guid.Data2) + U16(guid.Data3);
  for (std::uint8_t byte : guid.Data4) text += U8(byte);
  return text;
}

// The same from the text form, "01234567-89AB-CDEF-0123-456789ABCDEF"; the
// digits are taken from their fixed places as they stand.
inline std::string GuidBytes(const std::string& text) {
  const std::string digits =
      text.substr(0, 8) + text.substr(9, 4) + text.substr(14, 4) + text.substr(19, 4) + text.substr(24, 12);
  std::string hex;
  for (int index : {3, 2, 1, 0, 5, 4, 7, 6}) hex += digits.substr(2 * index, 2) + ' ';
  for (std::size_t index = 8; index < 16; ++index) hex += digits.substr(2 * index, 2) + ' ';
  return hex;
}

// 01234567-89AB-CDEF-0123-456789ABCDEF, as text and in EFI_GUID layout.
inline const std::string SampleGuidText = "01234567-89AB-CDEF-0123-456789ABCDEF";
inline const std::string SampleGuidBytes = "67 45 23 01 AB 89 EF CD 01 23 45 67 89 AB CD EF ";

}  // namespace test_support
