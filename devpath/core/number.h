// Number parsing and parameter splitting, over the bounded texts of
// base/text.h.
#pragma once

#include "base/text.h"

UINTN HexDigitValue(CHAR16 Character);

// The value of a character as a hexadecimal digit ('0' to '9', 'A' to 'F'
// and 'a' to 'f'), or NotAHexDigit for every other character: one table
// load decides "is it a digit" and gives its value.
constexpr UINTN NotAHexDigit = 0xFF;
namespace number_table {
constexpr UINTN FirstDigit = '0', LastDigit = 'f';
struct DigitValues {
  UINT8 Value[LastDigit - FirstDigit + 1];
};
constexpr DigitValues MakeDigitValues() {
  DigitValues Table{};
  for (UINTN Character = FirstDigit; Character <= LastDigit; ++Character) {
    Table.Value[Character - FirstDigit] =
        Character >= '0' && Character <= '9'   ? static_cast<UINT8>(Character - '0')
        : Character >= 'A' && Character <= 'F' ? static_cast<UINT8>(Character - 'A' + 10)
        : Character >= 'a' && Character <= 'f' ? static_cast<UINT8>(Character - 'a' + 10)
                                               : static_cast<UINT8>(NotAHexDigit);
  }
  return Table;
}
inline constexpr DigitValues Digits = MakeDigitValues();
}  // namespace number_table
inline UINTN HexDigitOf(CHAR16 Character) {
  const UINTN Place = static_cast<UINTN>(Character) - number_table::FirstDigit;  // wraps below '0'
  return Place <= number_table::LastDigit - number_table::FirstDigit ? number_table::Digits.Value[Place] : NotAHexDigit;
}

// Null or too long texts give 0 from HexTextToUint, TextToUintAuto and
// TextToUint64Auto; overflow gives all ones.
UINT64 HexTextToUint(const CHAR16* Text);
EFI_STATUS DecimalTextToUintChecked(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number);
EFI_STATUS HexTextToUintChecked(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number);
UINTN TextToUintAuto(const CHAR16* Text);
void TextToUint64Auto(const CHAR16* Text, UINT64* Result);

// The scanning part of the two checked parsers, for a text that the caller has
// already found to be within MaxTextLength (so a parser that reads many numbers
// out of one text measures it once). EndPosition and Number must not be null;
// the status is EFI_SUCCESS or EFI_UNSUPPORTED (overflow).
EFI_STATUS ScanDecimalText(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number);
EFI_STATUS ScanHexText(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number);
// The scan of the automatic parsers, for a text so found: hexadecimal when
// Hexadecimal is set or an 'x' follows the leading spaces and zeros (as
// ScanHexText reads it), else decimal.
EFI_STATUS ScanAutoRadixText(const CHAR16* Text, bool Hexadecimal, const CHAR16** EndPosition, UINT64* Number);

// Whole-text comparison with case, as keyword parameters are compared.
bool SameText(const CHAR16* Text, const CHAR16* Keyword);

// Splits a writable parameter list in place; never returns null.
CHAR16* TakeNextParam(CHAR16** Cursor);
