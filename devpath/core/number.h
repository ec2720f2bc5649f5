// Number parsing and parameter splitting, over the bounded texts of
// base/text.h.
#pragma once

#include "base/text.h"

UINTN HexDigitValue(CHAR16 Character);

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
