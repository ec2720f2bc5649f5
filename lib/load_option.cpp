// EFI_LOAD_OPTION decoding and building (UEFI 3.1.3): UINT32 Attributes,
// UINT16 FilePathListLength, the NUL-terminated UCS-2 Description,
// FilePathListLength bytes of FilePathList, then OptionalData. Offsets in
// messages count from the start of the option.
#include <string>

#include "host/text.h"
#include "lib/devpath_library.h"

namespace libdevpath {

namespace {

constexpr std::size_t kHeaderSize = 6;  // Attributes and FilePathListLength

unsigned ReadUint16(const std::uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

std::uint32_t ReadUint32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void AppendUint16(std::vector<std::uint8_t>* out, unsigned value) {
  out->push_back(static_cast<std::uint8_t>(value));
  out->push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

bool DecodeLoadOption(const void* data, std::size_t size, unsigned flags, LoadOption* option, std::string* error) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (size < kHeaderSize) {
    *error = "option of " + std::to_string(size) + " bytes is shorter than its 6-byte header";
    return false;
  }
  LoadOption result;
  result.attributes = ReadUint32(bytes);
  const std::size_t list_size = ReadUint16(bytes + 4);

  std::u16string description;
  std::size_t offset = kHeaderSize;
  for (;; offset += 2) {
    if (size - offset < 2) {
      *error = "description at byte 6 has no NUL inside the data";
      return false;
    }
    const char16_t unit = static_cast<char16_t>(ReadUint16(bytes + offset));
    if (unit == 0) break;
    description += unit;
  }
  result.description = host::Utf8FromUcs2(description);
  const std::size_t list_start = offset + 2;
  if (list_size > size - list_start) {
    *error = "FilePathListLength " + std::to_string(list_size) + " at byte 4 runs past the data: " +
             std::to_string(size - list_start) + " bytes remain after the description at byte " +
             std::to_string(list_start);
    return false;
  }
  if (list_size == 0) {
    *error = "FilePathListLength is 0 at byte 4: the option has no path";
    return false;
  }

  // The whole-path checks, on each path of the list in turn.
  const std::size_t list_end = list_start + list_size;
  std::size_t path_start = list_start;
  for (offset = list_start; offset < list_end;) {
    const std::size_t remaining = list_end - offset;
    if (remaining < 4) {
      *error = "truncated node header at byte " + std::to_string(offset);
      return false;
    }
    const std::size_t length = ReadUint16(bytes + offset + 2);
    if (length < 4) {
      *error = "node at byte " + std::to_string(offset) + " has length " + std::to_string(length) + ", below 4";
      return false;
    }
    if (length > remaining) {
      *error = "node at byte " + std::to_string(offset) + " has length " + std::to_string(length) + " but only " +
               std::to_string(remaining) + " bytes remain";
      return false;
    }
    offset += length;
    if (bytes[offset - length] == 0x7F && bytes[offset - length + 1] == 0xFF) {
      std::string text;
      if (!PathToText(bytes + path_start, offset - path_start, flags, &text, error)) return false;
      result.paths.push_back(std::move(text));
      path_start = offset;
    }
  }
  if (path_start != list_end) {
    *error = "path at byte " + std::to_string(path_start) +
             " does not end with its end node inside FilePathListLength";
    return false;
  }
  result.file_path_list.assign(bytes + list_start, bytes + list_end);
  result.optional_data.assign(bytes + list_end, bytes + size);
  *option = std::move(result);
  return true;
}

bool BuildLoadOption(std::uint32_t attributes, std::string_view description, const std::vector<std::string>& paths,
                     const void* optional_data, std::size_t optional_data_size, unsigned flags,
                     std::vector<std::uint8_t>* option, std::string* error) {
  std::u16string wide;
  if (!host::Ucs2FromUtf8(description, &wide, error)) {
    *error = "description: " + *error;
    return false;
  }
  if (paths.empty()) {
    *error = "no path: an option needs at least one";
    return false;
  }
  std::vector<std::uint8_t> list;
  for (std::size_t index = 0; index < paths.size(); ++index) {
    std::vector<std::uint8_t> path;
    if (!TextToPath(paths[index], flags, &path, error)) {
      *error = "path " + std::to_string(index + 1) + ": " + *error;
      return false;
    }
    list.insert(list.end(), path.begin(), path.end());
  }
  if (list.size() > 0xFFFF) {
    *error = "the paths take " + std::to_string(list.size()) + " bytes, more than the 65535 that FilePathListLength holds";
    return false;
  }
  std::vector<std::uint8_t> result;
  result.reserve(kHeaderSize + 2 * (wide.size() + 1) + list.size() + optional_data_size);
  AppendUint16(&result, attributes & 0xFFFF);
  AppendUint16(&result, attributes >> 16);
  AppendUint16(&result, static_cast<unsigned>(list.size()));
  for (const char16_t unit : wide) AppendUint16(&result, unit);
  AppendUint16(&result, 0);
  result.insert(result.end(), list.begin(), list.end());
  const auto* extra = static_cast<const std::uint8_t*>(optional_data);
  if (optional_data_size != 0) result.insert(result.end(), extra, extra + optional_data_size);
  *option = std::move(result);
  return true;
}

}  // namespace libdevpath
