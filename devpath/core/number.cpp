#include "devpath/core/number.h"

UINTN HexDigitValue(CHAR16) { return 0; }
UINTN WideLengthBounded(const CHAR16*, UINTN) { return 0; }
UINTN AsciiLengthBounded(const CHAR8*) { return 0; }
UINT64 HexTextToUint(const CHAR16*) { return 0; }
EFI_STATUS DecimalTextToUintChecked(const CHAR16*, const CHAR16**, UINT64*) { return EFI_UNSUPPORTED; }
EFI_STATUS HexTextToUintChecked(const CHAR16*, const CHAR16**, UINT64*) { return EFI_UNSUPPORTED; }
UINTN TextToUintAuto(const CHAR16*) { return 0; }
void TextToUint64Auto(const CHAR16*, UINT64* Result) { *Result = 0; }
CHAR16* TakeNextParam(CHAR16** Cursor) { return *Cursor; }
