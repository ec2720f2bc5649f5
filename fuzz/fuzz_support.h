// Shared pieces of the fuzz targets: one firmware stand-in for the process,
// UCS-2 text from fuzz bytes, and a check that no pool block is left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/firmware.h"

namespace fuzz {

inline host::Firmware& Platform() {
  static host::Firmware* firmware = new host::Firmware();
  return *firmware;
}

// The input read as little-endian UCS-2 units, NUL-terminated; an embedded
// NUL ends the text as it would in firmware.
inline std::u16string WideText(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  text.reserve(size / 2);
  for (std::size_t index = 0; index + 1 < size; index += 2) {
    const char16_t unit = static_cast<char16_t>(data[index] | data[index + 1] << 8);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

// Aborts (a finding) when a conversion left pool blocks behind.
inline void ExpectNoLeak(std::size_t live_before) {
  if (Platform().LiveBlocks() != live_before || Platform().BadFrees() != 0) {
    std::fprintf(stderr, "pool accounting broken:\n%s", Platform().LeakReport().c_str());
    std::abort();
  }
}

inline void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

}  // namespace fuzz
