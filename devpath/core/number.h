// Bounded text lengths, number parsing and parameter splitting.
#pragma once

#include "uefi/base.h"

// The longest text the number parsers and the format engine accept.
constexpr UINTN MaxTextLength = 1000000;

UINTN HexDigitValue(CHAR16 Character);
UINTN WideLengthBounded(const CHAR16* Text, UINTN Bound);
UINTN AsciiLengthBounded(const CHAR8* Text);

UINT64 HexTextToUint(const CHAR16* Text);
EFI_STATUS DecimalTextToUintChecked(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number);
EFI_STATUS HexTextToUintChecked(const CHAR16* Text, const CHAR16** EndPosition, UINT64* Number);
UINTN TextToUintAuto(const CHAR16* Text);
void TextToUint64Auto(const CHAR16* Text, UINT64* Result);

// Splits a writable parameter list in place; never returns null.
CHAR16* TakeNextParam(CHAR16** Cursor);
