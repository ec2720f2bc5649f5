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

namespace {

void SwapBytes(UINT8* First, UINT8* Second) {
  const UINT8 Kept = *First;
  *First = *Second;
  *Second = Kept;
}

}  // namespace

EFI_STATUS TextToGuid(const CHAR16* Text, EFI_GUID* Output) {
  if (Text == nullptr || Output == nullptr) return EFI_INVALID_PARAMETER;
  // The 36 characters: groups of 8-4-4-4-12 digits, a dash between two
  // groups. Each character is read only when the one before it was a digit
  // or a dash, so nothing past a terminator is read; the bytes go to a work
  // area, so a text refused part way leaves no output behind.
  constexpr UINT8 GroupDigits[] = {8, 4, 4, 4, 12};
  UINT8 Bytes[16];
  UINT8* Into = Bytes;
  const CHAR16* Position = Text;
  for (const UINT8 Digits : GroupDigits) {
    if (Position != Text && *Position++ != u'-') return EFI_UNSUPPORTED;
    for (const CHAR16* GroupEnd = Position + Digits; Position != GroupEnd; Position += 2) {
      const UINTN High = HexDigitOf(Position[0]);
      if (High == NotAHexDigit) return EFI_UNSUPPORTED;
      const UINTN Low = HexDigitOf(Position[1]);
      if (Low == NotAHexDigit) return EFI_UNSUPPORTED;
      *Into++ = static_cast<UINT8>(High << 4 | Low);
    }
  }
  // Data1, Data2 and Data3 are numbers stored little-endian: reverse the
  // bytes read in text order. Data4 keeps text order.
  SwapBytes(&Bytes[0], &Bytes[3]);
  SwapBytes(&Bytes[1], &Bytes[2]);
  SwapBytes(&Bytes[4], &Bytes[5]);
  SwapBytes(&Bytes[6], &Bytes[7]);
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

namespace {

// One group of an IPv6 address that starts with a hexadecimal digit, in a
// measured text: as ScanHexText reads it, with the common case of up to four
// digits read here. A fifth digit makes the group too long whatever follows;
// an 'x' after the digits may be a radix prefix, which the whole scan reads.
EFI_STATUS ScanIpv6Group(const CHAR16* Text, const CHAR16** GroupEnd, UINT64* Group) {
  const CHAR16* Position = Text;
  UINT64 Value = 0;
  for (UINTN Digit; (Digit = HexDigitOf(*Position)) != NotAHexDigit; ++Position) {
    if (Position - Text == 4) return EFI_UNSUPPORTED;
    Value = Value << 4 | Digit;
  }
  if (*Position == u'x' || *Position == u'X') return ScanHexText(Text, GroupEnd, Group);
  *GroupEnd = Position;
  *Group = Value;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ScanIpv6Address(const CHAR16* Text, bool Measured, EFI_IPv6_ADDRESS* Output, const CHAR16** End) {
  constexpr UINTN AddressSize = 16;
  UINT8 Work[AddressSize];
  UINTN Filled = 0;
  // Where the '::' stands, in bytes filled before it; AddressSize means none.
  UINTN CompressionPoint = AddressSize;
  bool PrefixExpected = false;
  const CHAR16* Position = Text;
  while (Filled <= AddressSize) {
    if (!IsHexDigit(*Position)) {
      // Only a ':' may stand here, and only as the second half of the one
      // '::' (or both halves of it at the start of the text).
      if (*Position != u':') return EFI_UNSUPPORTED;
      if (PrefixExpected || CompressionPoint != AddressSize || Filled == AddressSize) return EFI_UNSUPPORTED;
      ++Position;
      CompressionPoint = Filled;
      if (Filled == 0) {
        if (*Position != u':') return EFI_UNSUPPORTED;
        ++Position;
      }
    }
    if (!IsHexDigit(*Position)) {
      // Just after '::': a prefix length may follow directly.
      if (*Position != u'/') break;
    } else if (PrefixExpected) {
      const CHAR16* PrefixEnd;
      UINT64 PrefixLength;
      const EFI_STATUS Status = Measured ? ScanDecimalText(Position, &PrefixEnd, &PrefixLength)
                                         : DecimalTextToUintChecked(Position, &PrefixEnd, &PrefixLength);
      if (Status != EFI_SUCCESS) return EFI_UNSUPPORTED;
      if (PrefixEnd == Position || PrefixLength > 128) return EFI_UNSUPPORTED;
      Position = PrefixEnd;
      break;
    } else {
      const CHAR16* GroupEnd;
      UINT64 Group;
      const EFI_STATUS Status =
          Measured ? ScanIpv6Group(Position, &GroupEnd, &Group) : HexTextToUintChecked(Position, &GroupEnd, &Group);
      if (Status != EFI_SUCCESS) return EFI_UNSUPPORTED;
      if (GroupEnd - Position > 4) return EFI_UNSUPPORTED;
      // Every way into this point leaves at least one group free; the test
      // keeps the work area safe whatever the text.
      if (Filled + 2 > AddressSize) return EFI_UNSUPPORTED;
      Work[Filled] = static_cast<UINT8>(Group >> 8);
      Work[Filled + 1] = static_cast<UINT8>(Group);
      Filled += 2;
      Position = GroupEnd;
    }
    if (*Position == u'/') {
      PrefixExpected = true;
    } else if (*Position != u':' || Filled == AddressSize) {
      break;
    }
    ++Position;
  }
  const bool Compressed = CompressionPoint != AddressSize;
  if (Filled == AddressSize ? Compressed : !Compressed) return EFI_UNSUPPORTED;
  // The groups before '::' keep their places, the zero run fills the gap and
  // the groups after it end at the last byte.
  UINT8 Address[AddressSize];
  const UINTN Gap = AddressSize - Filled;
  if (CompressionPoint != 0) CopyBytes(Address, Work, CompressionPoint);
  if (Gap != 0) ZeroBytes(Address + CompressionPoint, Gap);
  const UINTN After = Filled - CompressionPoint;
  if (After != 0) CopyBytes(Address + CompressionPoint + Gap, Work + CompressionPoint, After);
  __builtin_memcpy(Output->Addr, Address, AddressSize);
  if (End != nullptr) *End = Position;
  return EFI_SUCCESS;
}
