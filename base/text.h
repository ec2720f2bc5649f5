// Bounded text lengths and the character classes every parser shares. No
// image text is measured past MaxTextLength + 1 characters.
#pragma once

#include "uefi/base.h"

// The longest text the number parsers and the format engine accept.
constexpr UINTN MaxTextLength = 1000000;

// Blanks are the space and the horizontal tab.
constexpr bool IsBlank(CHAR16 Character) { return Character == u' ' || Character == u'\t'; }
constexpr bool IsDecimalDigit(CHAR16 Character) { return Character >= u'0' && Character <= u'9'; }
constexpr bool IsHexDigit(CHAR16 Character) {
  return IsDecimalDigit(Character) || (Character >= u'A' && Character <= u'F') ||
         (Character >= u'a' && Character <= u'f');
}

// The first character at or after Position that is not above Limit: the
// terminator at the latest, since Limit is above 0. The scanners of the text
// conversion skip letters and digits with it, four characters a step, each
// read only when the one before it is above Limit, so that nothing past the
// terminator is read; the step that finds the character returns its place
// at once, without reading again the characters it has passed. Character is
// CHAR16 or const CHAR16.
template <typename Character>
inline Character* SkipCharactersAbove(Character* Position, CHAR16 Limit) {
  for (;; Position += 4) {
    if (Position[0] <= Limit) return Position;
    if (Position[1] <= Limit) return Position + 1;
    if (Position[2] <= Limit) return Position + 2;
    if (Position[3] <= Limit) return Position + 3;
  }
}

// The length of a terminated text, for tables measured when the program is
// built.
constexpr UINTN ConstantTextLength(const CHAR16* Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) ++Length;
  return Length;
}

UINTN WideLengthBounded(const CHAR16* Text, UINTN Bound);
UINTN AsciiLengthBounded(const CHAR8* Text);

// True for a null text and for a text with no terminator within its first
// MaxTextLength + 1 characters. Reads at most MaxTextLength + 1 characters.
bool TextIsNullOrTooLong(const CHAR16* Text);
