#include "base/text.h"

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

bool TextIsNullOrTooLong(const CHAR16* Text) {
  return Text == nullptr || WideLengthBounded(Text, MaxTextLength + 1) > MaxTextLength;
}
