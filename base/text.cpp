/*
 * Measures terminated texts without reading past a bound; a result equal to the bound means no
 * terminator was found within it.
 */
#include "base/text.h"

UINTN WideLengthBounded(const CHAR16* Text, UINTN Bound) {
  if (Text == nullptr) return 0;
  // Four characters a step, each read only when the one before it is not
  // the terminator.
  UINTN Index = 0;
  // Index never passes Bound, so the subtraction cannot wrap.
  for (; Bound - Index >= 4; Index += 4) {
    if (Text[Index] == 0) return Index;
    if (Text[Index + 1] == 0) return Index + 1;
    if (Text[Index + 2] == 0) return Index + 2;
    if (Text[Index + 3] == 0) return Index + 3;
  }
  while (Index < Bound && Text[Index] != 0) ++Index;
  return Index;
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
  // Null needs its own test because it measures as 0; a length of exactly 1000000 is still
  // accepted.
  return Text == nullptr || WideLengthBounded(Text, MaxTextLength + 1) > MaxTextLength;
}
