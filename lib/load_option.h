// EFI_LOAD_OPTION, the data of a Boot####, Driver####, SysPrep#### or
// PlatformRecovery#### variable: decoding into its parts and building from
// them.
//
//   UINT32  Attributes
//   UINT16  FilePathListLength
//   CHAR16  Description[]         NUL-terminated UCS-2
//   UINT8   FilePathList[FilePathListLength]   one or more device paths,
//                                               each ending with 7F FF 04 00
//   UINT8   OptionalData[]        to the end of the data
//
// Plain host C++ with no dependency on the conversions: the paths come out
// as bytes, checked for their node structure only, and the caller turns them
// into text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace load_option {

inline constexpr std::uint32_t kActive = 0x1;
inline constexpr std::uint32_t kForceReconnect = 0x2;
inline constexpr std::uint32_t kHidden = 0x8;
inline constexpr std::uint32_t kCategoryMask = 0x1F00;
inline constexpr std::uint32_t kCategoryBoot = 0x0000;
inline constexpr std::uint32_t kCategoryApp = 0x0100;

struct LoadOption {
  std::uint32_t attributes = kActive;
  std::u16string description;
  // Each path's bytes, its end-of-entire-path node included.
  std::vector<std::vector<std::uint8_t>> paths;
  std::vector<std::uint8_t> optional_data;
};

// Splits Size bytes of option data into *option. On malformed data returns
// false and sets *error to a message naming the byte offset, counted from
// the start of the option ("description at byte 6 has no NUL inside the 9
// bytes of data"); *option is then left alone.
bool Decode(const std::uint8_t* data, std::size_t size, LoadOption* option, std::string* error);

// The option's bytes. False, with *error set, when it cannot be written
// faithfully: a NUL inside the description, a path that does not end with
// its end node, or paths too long for the 16-bit FilePathListLength.
bool Encode(const LoadOption& option, std::vector<std::uint8_t>* bytes, std::string* error);

// Whether NAME is the name of a load-option variable: Boot####, Driver####,
// SysPrep#### or PlatformRecovery####, #### four upper-case hexadecimal
// digits.
bool IsLoadOptionName(const std::string& name);

}  // namespace load_option
