// The format engine on arbitrary format text: the first byte chooses the
// widths and the buffer size, the next 64 bytes give eight number and
// character argument slots, the rest is the format. Pointer directives get
// valid pointers from the harness. Count-only and writing modes must agree on
// the count, nothing may be written past BufferSize, and a writing call that
// counts past the end must write what FormatCore writes and count what
// count-only mode counts.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "print/format.h"
#include "print/format_measured.h"

namespace {

constexpr std::size_t kSlots = 8;
constexpr std::uint8_t kGuard = 0x5A;

const char kAsciiText[] = "ascii";
const char16_t kWideText[] = u"wide";
const EFI_GUID kGuid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const EFI_TIME kTime = {2023, 12, 31, 23, 59, 10, 0, 0, 0, 0, 0};

// Slots in directive order: each directive that takes a pointer gets one of
// the harness's objects, every other gets the fuzz input's next number.
std::vector<UINT64> Arguments(const std::uint8_t* numbers, const void* format, bool wide_format) {
  std::vector<UINT64> slots;
  std::size_t next_number = 0;
  auto character = [&](std::size_t index) -> unsigned {
    return wide_format ? static_cast<const char16_t*>(format)[index] : static_cast<const unsigned char*>(format)[index];
  };
  auto number = [&]() {
    UINT64 value = 0;
    std::memcpy(&value, numbers + 8 * (next_number++ % kSlots), 8);
    return value;
  };
  for (std::size_t index = 0; character(index) != 0 && slots.size() < 256; ++index) {
    if (character(index) != '%') continue;
    for (++index; character(index) != 0; ++index) {
      const unsigned c = character(index);
      if (c == '*') {
        slots.push_back(number() % 300);
        continue;
      }
      if (c == '-' || c == '+' || c == ' ' || c == ',' || c == 'l' || c == 'L' || c == '.' || (c >= '0' && c <= '9'))
        continue;
      if (c == 'a')
        slots.push_back(reinterpret_cast<UINTN>(kAsciiText));
      else if (c == 's' || c == 'S')
        slots.push_back(reinterpret_cast<UINTN>(kWideText));
      else if (c == 'g')
        slots.push_back(reinterpret_cast<UINTN>(&kGuid));
      else if (c == 't')
        slots.push_back(reinterpret_cast<UINTN>(&kTime));
      else if (c == 'c' || c == 'd' || c == 'u' || c == 'x' || c == 'X' || c == 'p' || c == 'r')
        slots.push_back(number());
      break;
    }
    if (character(index) == 0) break;
  }
  return slots;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + 8 * kSlots) return 0;
  const std::uint8_t control = data[0];
  const bool wide_format = control & 1, wide_output = control & 2;
  const std::size_t buffer_size = (control >> 2) * 3;  // characters, 0 to 189
  const std::uint8_t* numbers = data + 1;
  const std::uint8_t* format_bytes = data + 1 + 8 * kSlots;
  const std::size_t format_size = size - 1 - 8 * kSlots;

  std::vector<std::uint8_t> format(format_size + 2, 0);
  std::memcpy(format.data(), format_bytes, format_size);
  if (wide_format) {
    format.resize(format_size / 2 * 2 + 2);
    format[format.size() - 2] = format[format.size() - 1] = 0;
  }
  std::vector<UINT64> slots = Arguments(numbers, format.data(), wide_format);
  const FormatArgList arguments{slots.data(), slots.size()};
  const UINTN flags = (wide_format ? FmtWideFormat : 0) | (wide_output ? FmtWideOutput : 0);
  const std::size_t unit = wide_output ? 2 : 1;

  const UINTN counted = FormatCore(nullptr, 0, flags | FmtCountOnly, format.data(), arguments);
  std::vector<std::uint8_t> buffer((buffer_size + 8) * unit, kGuard);
  const UINTN written = FormatCore(buffer.data(), buffer_size, flags, format.data(), arguments);
  for (std::size_t index = buffer_size * unit; index < buffer.size(); ++index) {
    fuzz::Check(buffer[index] == kGuard, "nothing written past BufferSize");
  }
  if (buffer_size != 0) {
    fuzz::Check(written <= buffer_size - 1, "written count within the buffer");
    fuzz::Check(written == (counted < buffer_size - 1 ? counted : buffer_size - 1) || counted > written,
                "count-only and writing agree");
    if (counted < buffer_size - 1) fuzz::Check(written == counted, "count-only and writing agree on the count");
  } else {
    fuzz::Check(written == 0, "BufferSize 0 writes nothing");
  }

  if (buffer_size != 0) {
    std::vector<std::uint8_t> counting((buffer_size + 8) * unit, kGuard);
    UINTN counting_written = 0;
    const UINTN total =
        FormatAndCount(counting.data(), buffer_size, flags, format.data(), arguments, true, &counting_written);
    fuzz::Check(total == counted, "counting past the end gives the count-only count");
    fuzz::Check(counting_written == written, "counting past the end writes what FormatCore writes");
    fuzz::Check(std::memcmp(counting.data(), buffer.data(), counting.size()) == 0,
                "counting past the end writes the same bytes");
  }
  return 0;
}
