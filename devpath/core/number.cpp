#include "devpath/core/number.h"

UINTN HexDigitValue(CHAR16 Character) {
  if (Character >= u'0' && Character <= u'9') return Character - u'0';
  if (Character >= u'a' && Character <= u'z') Character = static_cast<CHAR16>(Character - (u'a' - u'A'));
  return static_cast<UINTN>(Character) - 55;
}

namespace {

constexpr UINT64 AllOnes = ~static_cast<UINT64>(0);

// Blanks, then every '0'. The text is terminated, so this stops at the
// terminator at the latest.
const CHAR16* SkipBlanksAndZeros(const CHAR16* Position) {
  while (IsBlank(*Position)) ++Position;
  while (*Position == u'0') ++Position;
  return Position;
}

// Accumulates digits of Radix (10 or 16) from Position on. On overflow
// Number is all ones and EndPosition marks the digit that did not fit. One
// function for both radixes, the radix a value: the image keeps one copy.
EFI_STATUS AccumulateDigits(const CHAR16* Position, UINT64 Radix, const CHAR16** EndPosition, UINT64* Number) {
  // Fifteen digits of either radix stay below 2^60 and cannot overflow;
  // only the digits after them are tested.
  constexpr UINTN UncheckedDigits = 15;
  UINT64 Value = 0;
  UINT64 Digit;
  for (UINTN Taken = 0; Taken < UncheckedDigits && (Digit = HexDigitOf(*Position)) < Radix; ++Taken, ++Position) {
    Value = Value * Radix + Digit;
  }
  for (; (Digit = HexDigitOf(*Position)) < Radix; ++Position) {
    // Value * Radix + Digit > AllOnes.
    if (__builtin_mul_overflow(Value, Radix, &Value) || __builtin_add_overflow(Value, Digit, &Value)) {
      *Number = AllOnes;
      *EndPosition = Position;
      return EFI_UNSUPPORTED;
    }
  }
  *Number = Value;
  *EndPosition = Position;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ScanDecimalText(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number) {
  *EndPosition = Text;
  return AccumulateDigits(SkipBlanksAndZeros(Text), 10, EndPosition, Number);
}

EFI_STATUS ScanHexText(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number) {
  *EndPosition = Text;
  const CHAR16* Position = SkipBlanksAndZeros(Text);
  if (*Position == u'x' || *Position == u'X') {
    // A radix prefix only when a '0' was skipped right before it; after a
    // blank or at the start of the text the 'x' is no number at all.
    if (Position == Text || Position[-1] != u'0') {
      *Number = 0;
      return EFI_SUCCESS;
    }
    ++Position;
  }
  return AccumulateDigits(Position, 16, EndPosition, Number);
}

// The radix decision skips spaces (a tab stops it), then zeros; then the
// number is scanned from the start of the text. Unless a tab stopped the
// decision, the scan's own skip of blanks and zeros ends at the same place,
// so the digits are taken from there without skipping again.
EFI_STATUS ScanAutoRadixText(const CHAR16* Text, bool Hexadecimal, const CHAR16** EndPosition, UINT64* Number) {
  const CHAR16* Position = Text;
  while (*Position == u' ') ++Position;
  const bool Tab = *Position == u'\t';
  while (*Position == u'0') ++Position;
  const bool Prefix = *Position == u'x' || *Position == u'X';
  if (Tab) return Hexadecimal ? ScanHexText(Text, EndPosition, Number) : ScanDecimalText(Text, EndPosition, Number);
  *EndPosition = Text;
  if (Prefix) {
    // As in ScanHexText: after blanks alone the 'x' is no number at all.
    if (Position == Text || Position[-1] != u'0') {
      *Number = 0;
      return EFI_SUCCESS;
    }
    return AccumulateDigits(Position + 1, 16, EndPosition, Number);
  }
  return AccumulateDigits(Position, Hexadecimal ? 16 : 10, EndPosition, Number);
}

EFI_STATUS DecimalTextToUintChecked(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number) {
  if (Number == nullptr || TextIsNullOrTooLong(Text)) return EFI_INVALID_PARAMETER;
  const CHAR16* End;
  const EFI_STATUS Status = ScanDecimalText(Text, &End, Number);
  if (EndPosition != nullptr) *EndPosition = End;
  return Status;
}

EFI_STATUS HexTextToUintChecked(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number) {
  if (Number == nullptr || TextIsNullOrTooLong(Text)) return EFI_INVALID_PARAMETER;
  const CHAR16* End;
  const EFI_STATUS Status = ScanHexText(Text, &End, Number);
  if (EndPosition != nullptr) *EndPosition = End;
  return Status;
}

// A null text, or one longer than MaxTextLength, is refused by the checked
// parse underneath and so gives no number: the value-only parsers then deliver
// 0. The length test reads at most MaxTextLength + 1 characters, and every
// scan after it stops at the terminator that the test has found, so nothing
// beyond that bound is ever read.
UINT64 HexTextToUint(const CHAR16* Text) {
  UINT64 Value = 0;
  HexTextToUintChecked(Text, nullptr, &Value);
  return Value;
}

namespace {

UINT64 AutoRadixTextToUint(const CHAR16* Text) {
  if (TextIsNullOrTooLong(Text)) return 0;
  UINT64 Value = 0;
  const CHAR16* End;
  ScanAutoRadixText(Text, false, &End, &Value);
  return Value;
}

}  // namespace

UINTN TextToUintAuto(const CHAR16* Text) { return AutoRadixTextToUint(Text); }

void TextToUint64Auto(const CHAR16* Text, UINT64* Result) {
  if (Result != nullptr) *Result = AutoRadixTextToUint(Text);
}

bool SameText(const CHAR16* Text, const CHAR16* Keyword) {
  UINTN Index = 0;
  while (Text[Index] != 0 && Text[Index] == Keyword[Index]) ++Index;
  return Text[Index] == Keyword[Index];
}

CHAR16* TakeNextParam(CHAR16** Cursor) {
  CHAR16* Start = *Cursor;
  if (*Start == 0) return Start;
  CHAR16* Position = Start;
  // Letters and digits are above ','.
  for (;;) {
    Position = SkipCharactersAbove(Position, u',');
    if (*Position == 0 || *Position == u',') break;
    ++Position;
  }
  if (*Position == u',') {
    *Position = 0;
    *Cursor = Position + 1;
  } else {
    *Cursor = Position;
  }
  return Start;
}
