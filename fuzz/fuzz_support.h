// Shared pieces of the fuzz targets: one firmware stand-in for the process,
// UCS-2 text from fuzz bytes, and a check that no pool block is left behind.
#pragma once

// Marks code of the fuzz harness itself (decoding the input, building the
// text a target hands to the library): it is left out of the coverage
// instrumentation. Its branches and loop counters say nothing about the
// library, yet every input length would count as new coverage and keep long
// inputs in the corpus, and the comparison hooks on each character made the
// decoding of a long input cost as much as parsing it.
#define FUZZ_HARNESS __attribute__((no_sanitize("coverage")))

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/firmware.h"

namespace fuzz {

inline host::Firmware& Platform() {
  static host::Firmware* firmware = new host::Firmware();
  return *firmware;
}

// The number of little-endian UCS-2 units of the input before the first NUL
// unit (or before its end; an odd last byte is dropped).
FUZZ_HARNESS inline std::size_t WideUnits(const std::uint8_t* data, std::size_t size) {
  const std::size_t units = size / 2;
  for (std::size_t index = 0; index < units; ++index) {
    if ((data[2 * index] | data[2 * index + 1]) == 0) return index;
  }
  return units;
}

// Writes units UCS-2 units of the input into text (units + 1 characters
// long), NUL-terminated.
FUZZ_HARNESS inline void DecodeWide(const std::uint8_t* data, std::size_t units, char16_t* text) {
  for (std::size_t index = 0; index < units; ++index) {
    text[index] = static_cast<char16_t>(data[2 * index] | data[2 * index + 1] << 8);
  }
  text[units] = 0;
}

// The input read as little-endian UCS-2 units, NUL-terminated; an embedded
// NUL ends the text as it would in firmware.
FUZZ_HARNESS inline std::u16string WideText(const std::uint8_t* data, std::size_t size) {
  const std::size_t units = WideUnits(data, size);
  const std::unique_ptr<char16_t[]> decoded(new char16_t[units + 1]);
  DecodeWide(data, units, decoded.get());
  // The range constructor copies with one memcpy.
  return std::u16string(decoded.get(), decoded.get() + units);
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
