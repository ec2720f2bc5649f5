// Media and BBS nodes as hexadecimal text, for the media printer and parser
// tests.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/node_hex.h"

namespace test_support {

inline std::string HdNode(std::uint32_t number, std::uint64_t start, std::uint64_t size, const std::string& signature,
                          std::uint8_t format, std::uint8_t signature_type) {
  return Node(4, 1, U32(number) + U64(start) + U64(size) + signature + U8(format) + U8(signature_type));
}
// The 16 signature bytes of an MBR partition: the 32-bit value, then zeros.
inline std::string MbrSignature(std::uint32_t value) { return U32(value) + "00 00 00 00 00 00 00 00 00 00 00 00 "; }

inline std::string CdromNode(std::uint32_t entry, std::uint64_t start, std::uint64_t size) {
  return Node(4, 2, U32(entry) + U64(start) + U64(size));
}

inline std::string RamDiskNode(std::uint64_t start, std::uint64_t end, const std::string& disk_type,
                               std::uint16_t instance) {
  return Node(4, 9, U64(start) + U64(end) + disk_type + U16(instance));
}

// One byte per character, no NUL.
inline std::string Ascii(const std::string& text) {
  std::string bytes;
  for (unsigned char c : text) bytes += U8(c);
  return bytes;
}
inline std::string BbsNode(std::uint16_t device_type, std::uint16_t status, const std::string& description) {
  return Node(5, 1, U16(device_type) + U16(status) + Ascii(description) + "00");
}

}  // namespace test_support
