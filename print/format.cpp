#include "print/format.h"

const CHAR8 DigitTable[17] = "0123456789ABCDEF";
const CHAR8* const StatusTextTable[39] = {};

UINTN FormatCore(void*, UINTN, UINTN, const void*, FormatArgList) { return 0; }
UINT8* FillChars(UINT8* Position, const UINT8*, INTN, CHAR16, UINTN) { return Position; }
