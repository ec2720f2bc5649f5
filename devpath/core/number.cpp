#include "devpath/core/number.h"

UINTN HexDigitValue(CHAR16 Character) {
  if (Character >= u'0' && Character <= u'9') return Character - u'0';
  if (Character >= u'a' && Character <= u'z') Character = static_cast<CHAR16>(Character - (u'a' - u'A'));
  return static_cast<UINTN>(Character) - 55;
}

UINTN WideLengthBounded(const CHAR16* Text, UINTN Bound) {
  if (Text == nullptr || Text[0] == 0) return 0;
  for (UINTN Index = 1; Index < Bound; ++Index) {
    if (Text[Index] == 0) return Index;
  }
  return Bound;
}

UINTN AsciiLengthBounded(const CHAR8* Text) {
  constexpr UINTN Bound = MaxTextLength + 1;
  if (Text == nullptr || Text[0] == 0) return 0;
  for (UINTN Index = 1; Index < Bound; ++Index) {
    if (Text[Index] == 0) return Index;
  }
  return Bound;
}
UINT64 HexTextToUint(const CHAR16*) { return 0; }
EFI_STATUS DecimalTextToUintChecked(const CHAR16*, const CHAR16**, UINT64*) { return EFI_UNSUPPORTED; }
EFI_STATUS HexTextToUintChecked(const CHAR16*, const CHAR16**, UINT64*) { return EFI_UNSUPPORTED; }
UINTN TextToUintAuto(const CHAR16*) { return 0; }
void TextToUint64Auto(const CHAR16*, UINT64* Result) { *Result = 0; }
CHAR16* TakeNextParam(CHAR16** Cursor) { return *Cursor; }
