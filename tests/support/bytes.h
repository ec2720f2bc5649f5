// Bytes of memory as a vector, for comparing what a call wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// The Size bytes at Buffer.
inline Bytes BytesOf(const void* buffer, std::size_t size) {
  const auto* first = static_cast<const std::uint8_t*>(buffer);
  return Bytes(first, first + size);
}

// The bytes of a whole object.
template <typename Object>
Bytes BytesOf(const Object& value) {
  return BytesOf(&value, sizeof value);
}

}  // namespace test_support
