/*
 * Converts between the bytes of a load option and its parts, and checks the names of the variables
 * that hold one. Decoding reads the fixed header, then the description up to its NUL, then cuts
 * the path list at its end nodes and takes what remains as optional data. Encoding first checks
 * what decoding relies on, then writes the parts in the same order. Both build their result
 * locally and move it to the caller at the end, so a failure leaves the output as it was.
 */
#include "lib/load_option.h"

#include <string_view>

namespace load_option {
namespace {

constexpr std::size_t kHeaderSize = 6;  // Attributes and FilePathListLength
constexpr std::uint8_t kEndType = 0x7F;
constexpr std::uint8_t kEndEntireSubType = 0xFF;

// Assembled byte by byte, low byte first, so neither the host's byte order nor the alignment of
// the data matters.
std::uint16_t ReadUint16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

std::uint32_t ReadUint32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void AppendUint16(std::vector<std::uint8_t>* out, std::uint16_t value) {
  out->push_back(static_cast<std::uint8_t>(value));
  out->push_back(static_cast<std::uint8_t>(value >> 8));
}

std::string At(std::size_t offset) { return " at byte " + std::to_string(offset); }

// Splits the file path list list[0..size) into paths, each ending with its
// end-of-entire-path node. Offsets in messages count from the start of the
// option, which begins base bytes before the list.
bool SplitPaths(const std::uint8_t* list, std::size_t size, std::size_t base,
                std::vector<std::vector<std::uint8_t>>* paths, std::string* error) {
  // start is the first byte of the path being collected, offset the node being read. A 12-byte
  // list with an 8-byte node and a 4-byte end node moves offset to 8, then 12, where the path [0,
  // 12) is stored and start becomes 12.
  std::size_t start = 0;
  std::size_t offset = 0;
  while (offset < size) {
    const std::size_t remaining = size - offset;
    if (remaining < 4) {
      *error = "truncated node header" + At(base + offset);
      return false;
    }
    const std::uint16_t length = ReadUint16(list + offset + 2);
    // A node's length includes its 4-byte header; a length of 0 would also keep the loop from
    // advancing.
    if (length < 4) {
      *error = "node" + At(base + offset) + " has length " + std::to_string(length) + ", below 4";
      return false;
    }
    if (length > remaining) {
      *error = "node" + At(base + offset) + " has length " + std::to_string(length) + " but only " +
               std::to_string(remaining) + " bytes remain in the file path list";
      return false;
    }
    // Type 7F with another subtype does not end the path, so a path of several instances stays in
    // one piece.
    const bool end = list[offset] == kEndType && list[offset + 1] == kEndEntireSubType;
    offset += length;
    if (end) {
      paths->emplace_back(list + start, list + offset);
      start = offset;
    }
  }
  // Nodes were read after the last end node. An empty list passes and yields no paths.
  if (start != size) {
    *error = "device path" + At(base + start) + " does not end with an end node inside the " + std::to_string(size) +
             "-byte file path list";
    return false;
  }
  return true;
}

// Whether the bytes are one path whose only end-of-entire-path node is its
// last node.
bool IsOnePath(const std::vector<std::uint8_t>& path) {
  // offset never passes path.size(), because each length is checked against the rest, so the
  // unsigned subtraction cannot wrap. An empty path gives false.
  std::size_t offset = 0;
  while (path.size() - offset >= 4) {
    const std::uint16_t length = ReadUint16(path.data() + offset + 2);
    if (length < 4 || length > path.size() - offset) return false;
    const bool end = path[offset] == kEndType && path[offset + 1] == kEndEntireSubType;
    offset += length;
    // The first end node decides: bytes after it, even a second well-formed path, make the answer
    // false.
    if (end) return offset == path.size();
  }
  return false;
}

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool Decode(const std::uint8_t* data, std::size_t size, LoadOption* option, std::string* error) {
  // Must come before any read; it also turns away empty data, whose pointer may be null.
  if (size < kHeaderSize) {
    *error = "data ends at byte " + std::to_string(size) + ", inside the 6-byte header";
    return false;
  }
  LoadOption result;
  result.attributes = ReadUint32(data);
  const std::size_t list_size = ReadUint16(data + 4);
  std::size_t offset = kHeaderSize;
  for (;;) {
    // With 9 bytes of data, the unit at 6 is read, offset becomes 8, and the single byte left
    // cannot hold another unit.
    if (size - offset < 2) {
      *error = "description" + At(kHeaderSize) + " has no NUL inside the " + std::to_string(size) + " bytes of data";
      return false;
    }
    const std::uint16_t unit = ReadUint16(data + offset);
    offset += 2;
    if (unit == 0) break;
    result.description += static_cast<char16_t>(unit);
  }
  if (list_size > size - offset) {
    *error = "file path list" + At(offset) + " of " + std::to_string(list_size) + " bytes runs past the end of the " +
             std::to_string(size) + " bytes of data";
    return false;
  }
  // Passing offset as the base makes positions in messages count from the start of the option, not
  // of the list.
  if (!SplitPaths(data + offset, list_size, offset, &result.paths, error)) return false;
  offset += list_size;
  result.optional_data.assign(data + offset, data + size);
  *option = std::move(result);
  return true;
}

bool Encode(const LoadOption& option, std::vector<std::uint8_t>* bytes, std::string* error) {
  // A reader would stop at the embedded NUL and take the rest of the description for the path
  // list.
  if (option.description.find(u'\0') != std::u16string::npos) {
    *error = "the description holds a NUL character";
    return false;
  }
  std::size_t list_size = 0;
  for (std::size_t index = 0; index < option.paths.size(); ++index) {
    if (!IsOnePath(option.paths[index])) {
      *error = "device path " + std::to_string(index + 1) + " is not one path ending with its end node";
      return false;
    }
    list_size += option.paths[index].size();
  }
  // Checked before the cast to 16 bits below, which would turn 65540 into 4.
  if (list_size > 0xFFFF) {
    *error = "the device paths take " + std::to_string(list_size) + " bytes, more than the 65535 a load option holds";
    return false;
  }
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderSize + 2 * (option.description.size() + 1) + list_size + option.optional_data.size());
  // Two halves, low one first, give the four bytes that ReadUint32 puts together again: 0x00000102
  // is written as 02 01 00 00.
  AppendUint16(&out, static_cast<std::uint16_t>(option.attributes));
  AppendUint16(&out, static_cast<std::uint16_t>(option.attributes >> 16));
  AppendUint16(&out, static_cast<std::uint16_t>(list_size));
  for (const char16_t unit : option.description) AppendUint16(&out, unit);
  AppendUint16(&out, 0);
  for (const std::vector<std::uint8_t>& path : option.paths) out.insert(out.end(), path.begin(), path.end());
  out.insert(out.end(), option.optional_data.begin(), option.optional_data.end());
  *bytes = std::move(out);
  return true;
}

bool IsLoadOptionName(const std::string& name) {
  for (const std::string_view prefix : {"Boot", "Driver", "SysPrep", "PlatformRecovery"}) {
    if (name.size() != prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
    for (std::size_t index = prefix.size(); index < name.size(); ++index) {
      // No two prefixes share a first letter, so once one has matched, a bad digit settles the
      // answer. "BootNext" has the right length but fails at its N.
      if (!IsUpperHexDigit(name[index])) return false;
    }
    return true;
  }
  return false;
}

}  // namespace load_option
