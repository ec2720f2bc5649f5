// Reading and releasing the text that a TextAccumulator holds.
#pragma once

#include <string>

#include "base/memory.h"
#include "print/text_accumulator.h"
#include "tests/support/text.h"

namespace test_support {

// The text held, without its terminator; empty when nothing was allocated.
inline std::u16string HeldText(const TextAccumulator& accumulator) {
  return accumulator.Str == nullptr ? std::u16string() : std::u16string(accumulator.Str, accumulator.Count);
}

// Releases the buffer and leaves the accumulator empty.
inline void ReleaseText(TextAccumulator& accumulator) {
  if (accumulator.Str != nullptr) PoolFree(accumulator.Str);
  accumulator = TextAccumulator{};
}

// Takes the accumulator's text and releases its buffer.
inline std::string TakeText(TextAccumulator& accumulator) {
  const std::string text = Narrow(HeldText(accumulator));
  ReleaseText(accumulator);
  return text;
}

}  // namespace test_support
