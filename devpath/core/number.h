// Bounded text lengths, number parsing and parameter splitting.
#pragma once

#include "uefi/base.h"

// The longest text the number parsers and the format engine accept.
constexpr UINTN MaxTextLength = 1000000;

// Character classes shared by every parser. Blanks are the space and the
// horizontal tab.
constexpr bool IsBlank(CHAR16 Character) { return Character == u' ' || Character == u'\t'; }
constexpr bool IsDecimalDigit(CHAR16 Character) { return Character >= u'0' && Character <= u'9'; }
constexpr bool IsHexDigit(CHAR16 Character) {
  return IsDecimalDigit(Character) || (Character >= u'A' && Character <= u'F') ||
         (Character >= u'a' && Character <= u'f');
}

UINTN HexDigitValue(CHAR16 Character);
UINTN WideLengthBounded(const CHAR16* Text, UINTN Bound);
UINTN AsciiLengthBounded(const CHAR8* Text);

// True for a null text and for a text with no terminator within its first
// MaxTextLength + 1 characters. Reads at most MaxTextLength + 1 characters.
bool TextIsNullOrTooLong(const CHAR16* Text);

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

// Whole-text comparison with case, as keyword parameters are compared.
bool SameText(const CHAR16* Text, const CHAR16* Keyword);

// Splits a writable parameter list in place; never returns null.
CHAR16* TakeNextParam(CHAR16** Cursor);
