#include "devpath/core/text_parse.h"

#include "base/memory.h"
#include "devpath/core/number.h"

EFI_STATUS HexTextToBytes(const CHAR16* Text, UINTN Length, UINT8* Output, UINTN Capacity) {
  if (Text == nullptr || Output == nullptr) return EFI_INVALID_PARAMETER;
  if (Length > MaxTextLength || Length % 2 != 0) return EFI_INVALID_PARAMETER;
  if (Capacity < Length / 2) return EFI_BUFFER_TOO_SMALL;
  // Check every digit before writing anything: the output is touched only on
  // success. The terminator is not a digit, so this never reads past it.
  for (UINTN Index = 0; Index < Length; ++Index) {
    if (HexDigitOf(Text[Index]) == NotAHexDigit) return EFI_UNSUPPORTED;
  }
  for (UINTN Index = 0; Index < Length; Index += 2) {
    Output[Index / 2] = static_cast<UINT8>(HexDigitOf(Text[Index]) << 4 | HexDigitOf(Text[Index + 1]));
  }
  return EFI_SUCCESS;
}

EFI_STATUS ScanDashedHex(const CHAR16* Text, UINT32 Shape, UINT8* Bytes) {
  // Each character is read only when the one before it was a digit or a
  // dash, so nothing past a terminator is read.
  const CHAR16* Position = Text;
  for (; Shape != 0; Shape >>= 4) {
    if (Position != Text && *Position++ != u'-') return EFI_UNSUPPORTED;
    for (const CHAR16* GroupEnd = Position + (Shape & 0xF); Position != GroupEnd; Position += 2) {
      const UINTN High = HexDigitOf(Position[0]);
      if (High == NotAHexDigit) return EFI_UNSUPPORTED;
      const UINTN Low = HexDigitOf(Position[1]);
      if (Low == NotAHexDigit) return EFI_UNSUPPORTED;
      *Bytes++ = static_cast<UINT8>(High << 4 | Low);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS TextToGuid(const CHAR16* Text, EFI_GUID* Output) {
  if (Text == nullptr || Output == nullptr) return EFI_INVALID_PARAMETER;
  // The 36 characters: groups of 8-4-4-4-12 digits, a dash between two
  // groups. The bytes go to a work area, so a text refused part way leaves
  // no output behind.
  UINT8 Bytes[16];
  if (EFI_ERROR(ScanDashedHex(Text, GuidShape, Bytes))) return EFI_UNSUPPORTED;
  // Data1, Data2 and Data3 are numbers stored little-endian: reverse the
  // bytes read in text order, each number in one swap. Data4 keeps text
  // order.
  UINT32 Data1;
  UINT16 Data2, Data3;
  __builtin_memcpy(&Data1, Bytes, sizeof Data1);
  __builtin_memcpy(&Data2, Bytes + 4, sizeof Data2);
  __builtin_memcpy(&Data3, Bytes + 6, sizeof Data3);
  Data1 = __builtin_bswap32(Data1);
  Data2 = __builtin_bswap16(Data2);
  Data3 = __builtin_bswap16(Data3);
  __builtin_memcpy(Bytes, &Data1, sizeof Data1);
  __builtin_memcpy(Bytes + 4, &Data2, sizeof Data2);
  __builtin_memcpy(Bytes + 6, &Data3, sizeof Data3);
  // A fixed-size copy: two moves, without a call.
  __builtin_memcpy(Output, Bytes, sizeof Bytes);
  return EFI_SUCCESS;
}

EFI_STATUS TextToIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Output, const CHAR16** End) {
  if (Text == nullptr || Output == nullptr) return EFI_INVALID_PARAMETER;
  // Every number would be refused by the checked decimal parser if the text
  // were over MaxTextLength, and the first number starts at the start of the
  // text, so such a text can never give an address. Measuring it once here
  // keeps a long run of prefix lengths from being measured once per number.
  if (TextIsNullOrTooLong(Text)) return EFI_UNSUPPORTED;
  return ScanIpv4Address(Text, Output, End);
}

EFI_STATUS ScanIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Output, const CHAR16** End) {
  UINT8 Address[4];
  UINTN Stored = 0;
  const CHAR16* Position = Text;
  while (IsDecimalDigit(*Position)) {
    // Four numbers of at most 255, then any prefix lengths of at most 32,
    // which are checked and dropped. A number past its bound (however many
    // digits it has, so it never overflows) refuses the whole text.
    const UINT64 Bound = Stored == sizeof Address ? 32 : 255;
    UINT64 Value = 0;
    do {
      Value = 10 * Value + (*Position++ - u'0');
      if (Value > Bound) return EFI_UNSUPPORTED;
    } while (IsDecimalDigit(*Position));
    if (Stored < sizeof Address) Address[Stored++] = static_cast<UINT8>(Value);
    if (Stored == sizeof Address) {
      if (*Position != u'/') break;
    } else if (*Position != u'.') {
      return EFI_UNSUPPORTED;
    }
    ++Position;
  }
  if (Stored < sizeof Address) return EFI_UNSUPPORTED;
  __builtin_memcpy(Output->Addr, Address, sizeof Address);
  if (End != nullptr) *End = Position;
  return EFI_SUCCESS;
}

EFI_STATUS TextToIpv6Address(const CHAR16* Text, EFI_IPv6_ADDRESS* Output, const CHAR16** End) {
  if (Text == nullptr || Output == nullptr) return EFI_INVALID_PARAMETER;
  // Within MaxTextLength, no number of the text would be refused by the
  // checked parsers: the text is measured once instead of at each group.
  return ScanIpv6Address(Text, !TextIsNullOrTooLong(Text), Output, End);
}

// The groups, their '::' and a prefix length read in one pass. A group is
// read as ScanHexText reads it: its hexadecimal digits, and after digits
// that are all '0' an 'x' and the digits after it as a radix prefix (so
// "0x12" is the group 0x12); more than four characters in all refuse the
// text. Every digit is read into the group however many there are: the
// value only matters for the four that are kept. A prefix length is decimal
// digits of a value of at most 128.
EFI_STATUS ScanIpv6Address(const CHAR16* Text, bool Measured, EFI_IPv6_ADDRESS* Output, const CHAR16** End) {
  constexpr UINTN AddressSize = 16;
  UINT8 Address[AddressSize] = {};
  UINTN Filled = 0;
  // Where the '::' stands, in bytes filled before it; AddressSize means none.
  UINTN CompressionPoint = AddressSize;
  const CHAR16* Position = Text;
  if (Position[0] == u':') {
    if (Position[1] != u':') return EFI_UNSUPPORTED;
    Position += 2;
    CompressionPoint = 0;
  }
  // Unmeasured, a group or prefix length is refused where the rest of the
  // text from its start is over MaxTextLength, as the checked number parsers
  // refuse it. The rest is shorter at each later one: only the first number,
  // here or after the '/' of "::/", needs the measure. (A text that starts
  // with '/' is refused whatever follows.)
  if (!Measured) {
    const CHAR16* First = Position + (*Position == u'/');
    if (HexDigitOf(*First) != NotAHexDigit && TextIsNullOrTooLong(First)) return EFI_UNSUPPORTED;
  }
  // Each turn starts at a group, or just after '::' where one may follow;
  // fewer than eight groups have been read, so the group fits.
  for (;;) {
    const CHAR16* const GroupStart = Position;
    // The prefix sets a mark above the sixteen bits kept, so that no second
    // 'x' is taken while the group is short enough to be kept.
    constexpr UINTN PrefixMark = 0x10000;
    UINTN Group = 0;
    for (;; ++Position) {
      const UINTN Digit = HexDigitOf(*Position);
      if (Digit != NotAHexDigit) {
        Group = Group << 4 | Digit;
      } else if (Group == 0 && Position != GroupStart && (*Position | 0x20) == u'x') {
        Group = PrefixMark;
      } else {
        break;
      }
    }
    if (Position == GroupStart) {
      // No group: the address may end only just after its '::'.
      if (CompressionPoint != Filled) return EFI_UNSUPPORTED;
      break;
    }
    if (Position - GroupStart > 4) return EFI_UNSUPPORTED;
    // The group's two bytes, most significant first, in one move.
    const UINT16 Bytes = __builtin_bswap16(static_cast<UINT16>(Group));
    __builtin_memcpy(Address + Filled, &Bytes, sizeof Bytes);
    Filled += 2;
    // A ':' after the eighth group, like any other character, ends the
    // groups; a second ':' makes the one '::'.
    if (*Position != u':' || Filled == AddressSize) break;
    ++Position;
    if (*Position == u':') {
      if (CompressionPoint != AddressSize) return EFI_UNSUPPORTED;
      CompressionPoint = Filled;
      ++Position;
    }
  }
  if (*Position == u'/') {
    ++Position;
    if (!IsDecimalDigit(*Position)) return EFI_UNSUPPORTED;
    for (UINTN PrefixLength = 0; IsDecimalDigit(*Position); ++Position) {
      PrefixLength = 10 * PrefixLength + (*Position - u'0');
      if (PrefixLength > 128) return EFI_UNSUPPORTED;
    }
  }
  const bool Compressed = CompressionPoint != AddressSize;
  if ((Filled == AddressSize) == Compressed) return EFI_UNSUPPORTED;
  // The groups after '::' move to the end of the address, from the last
  // one down, and zeros take their places: the zero run fills the gap.
  const UINTN Gap = AddressSize - Filled;
  for (UINTN Index = Filled; Index > CompressionPoint;) {
    --Index;
    Address[Index + Gap] = Address[Index];
    Address[Index] = 0;
  }
  __builtin_memcpy(Output->Addr, Address, AddressSize);
  if (End != nullptr) *End = Position;
  return EFI_SUCCESS;
}
