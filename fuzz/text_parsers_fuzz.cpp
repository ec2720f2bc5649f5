// The number, GUID, IPv4 and IPv6 parsers and HexTextToBytes; the first byte
// picks the parser, the rest is the text, read as UCS-2. Outputs sit between
// guard bytes that must stay untouched, and are written only on success.
#include <cstring>

#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "fuzz/fuzz_support.h"

namespace {

// Fills the value as well as the guards, so a stray write of this same byte goes unnoticed; it can
// hide an overrun but cannot raise a false alarm.
constexpr std::uint8_t kGuard = 0xA5;

// All three members are byte arrays, so no padding separates them and a write one byte before or
// after the N value bytes lands in a guard.
template <std::size_t N>
struct Guarded {
  std::uint8_t before[16];
  std::uint8_t value[N];
  std::uint8_t after[16];
  Guarded() {
    std::memset(before, kGuard, sizeof before);
    std::memset(value, kGuard, sizeof value);
    std::memset(after, kGuard, sizeof after);
  }
  bool GuardsIntact() const {
    for (std::size_t index = 0; index < 16; ++index) {
      if (before[index] != kGuard || after[index] != kGuard) return false;
    }
    return true;
  }
  bool ValueUntouched() const {
    for (std::uint8_t byte : value) {
      if (byte != kGuard) return false;
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::u16string text = fuzz::WideText(data + 1, size - 1);
  const CHAR16* start = text.c_str();
  // Points at the terminating null, so an end position equal to it is valid: the parser consumed
  // the whole text.
  const CHAR16* end_of_text = start + text.size();
  // The modulus must match the number of cases, since there is no default; a first byte of 13
  // gives 13 % 9 = 4, the GUID parser.
  switch (data[0] % 9) {
    case 0: {
      // Starts as null so that a parser that leaves it unset fails the range check below.
      const CHAR16* end = nullptr;
      UINT64 number = 0;
      DecimalTextToUintChecked(start, &end, &number);
      fuzz::Check(end >= start && end <= end_of_text, "decimal end position inside the text");
      break;
    }
    case 1: {
      const CHAR16* end = nullptr;
      UINT64 number = 0;
      HexTextToUintChecked(start, &end, &number);
      fuzz::Check(end >= start && end <= end_of_text, "hexadecimal end position inside the text");
      break;
    }
    case 2: {
      UINT64 wide = 0;
      TextToUint64Auto(start, &wide);
      fuzz::Check(wide == TextToUintAuto(start), "TextToUint64Auto agrees with TextToUintAuto");
      break;
    }
    // There is no result to compare here; the call only has to return without a crash.
    case 3:
      (void)HexTextToUint(start);
      break;
    case 4: {
      Guarded<sizeof(EFI_GUID)> guid;
      const EFI_STATUS status = TextToGuid(start, reinterpret_cast<EFI_GUID*>(guid.value));
      fuzz::Check(guid.GuardsIntact() && (status == EFI_SUCCESS || guid.ValueUntouched()), "GUID output");
      break;
    }
    case 5: {
      Guarded<4> address;
      const EFI_STATUS status = TextToIpv4Address(start, reinterpret_cast<EFI_IPv4_ADDRESS*>(address.value));
      fuzz::Check(address.GuardsIntact() && (status == EFI_SUCCESS || address.ValueUntouched()), "IPv4 output");
      break;
    }
    case 6: {
      Guarded<16> address;
      const EFI_STATUS status = TextToIpv6Address(start, reinterpret_cast<EFI_IPv6_ADDRESS*>(address.value));
      fuzz::Check(address.GuardsIntact() && (status == EFI_SUCCESS || address.ValueUntouched()), "IPv6 output");
      break;
    }
    case 7: {
      Guarded<32> bytes;
      // The length comes from the first text byte, not from the text's real length. It runs from 0
      // to 69, so it covers odd counts and more than the 64 digits that fill 32 bytes; byte 0x41
      // gives 65.
      const UINTN length = size > 1 ? data[1] % 70 : 0;
      const EFI_STATUS status = HexTextToBytes(start, length, bytes.value, sizeof bytes.value);
      fuzz::Check(bytes.GuardsIntact() && (status == EFI_SUCCESS || bytes.ValueUntouched()), "hex bytes output");
      break;
    }
    case 8: {
      // The parameter splitter over a writable copy: never null, never past the text.
      CHAR16* cursor = text.data();
      // The count is fixed rather than tied to the text, so short inputs also exercise calls made
      // after the last parameter was taken.
      for (int count = 0; count < 64; ++count) {
        CHAR16* parameter = TakeNextParam(&cursor);
        fuzz::Check(parameter != nullptr && parameter <= end_of_text && cursor <= end_of_text, "TakeNextParam");
      }
      break;
    }
  }
  return 0;
}
