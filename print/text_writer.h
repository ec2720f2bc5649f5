// Direct writing into a growable text, beside AppendFormatted: for printers
// whose text is made of literal words and plain numbers, spelling the text
// out here costs a fraction of a pass of the format engine (which reads its
// format, its arguments and its flags for every directive).
//
// The characters are the same as the engine's for the directives named at
// each writer, and the accumulator ends as one AppendFormatted of the whole
// text leaves it: the same Count, the same Capacity by the same growth rule,
// the same Failed mark.
#pragma once

#include "print/text_accumulator.h"
#include "uefi/base.h"

// True when the accumulator's buffer holds Count more characters and a
// terminator after the text held: then they can go in place, without a
// growth, as AppendUnwritten would put them.
inline bool RoomInPlace(const TextAccumulator* Str, UINTN Count) {
  return Str != nullptr && !Str->Failed && Str->Str != nullptr && Str->Capacity / 2 > Str->Count + Count;
}

// Writes the text of one append of at most Bound characters (TextWriter
// below). When the room left in the accumulator holds Bound characters and a
// terminator, the text is written there in place (no growth can follow,
// since the text is no longer than Bound); otherwise it is assembled in the
// writer's local buffer and appended with AppendText, which grows by the
// accumulator's rule for the text's actual length.
//
// The writing steps are functions of their own, not inlined into each
// printer: the image holds each once.
class TextWriterBase {
 public:
  TextWriterBase(const TextWriterBase&) = delete;
  TextWriterBase& operator=(const TextWriterBase&) = delete;

  // A literal text (N counts its terminator).
  // Written in place as a copy of fixed size, which compiles to a few
  // stores of immediate values, no call.
  template <UINTN N>
  TextWriterBase& Literal(const char16_t (&Value)[N]) {
    __builtin_memcpy(Position, Value, (N - 1) * sizeof(CHAR16));
    Position += N - 1;
    return *this;
  }
  TextWriterBase& Character(CHAR16 Value) {
    *Position++ = Value;
    return *this;
  }
  // A terminated text of at most Limit characters, as "%s" writes it; the
  // caller counts Limit into the bound.
  TextWriterBase& Text(const CHAR16* Value, UINTN Limit);
  // Count characters of Value, which may hold any character.
  TextWriterBase& Characters(const CHAR16* Value, UINTN Count);
  // A terminated text of a known Length, as "%s" writes it, copied with its
  // terminator in a few whole moves: the caller counts one character more
  // than the text into the bound.
  TextWriterBase& KnownText(const CHAR16* Value, UINTN Length);
  // Upper-case hexadecimal without leading zeros: "%x" of a 32-bit value,
  // "%lx" of a 64-bit one (at most 16 characters).
  TextWriterBase& Hex(UINT64 Value);
  // "0x" and the value as Hex writes it.
  TextWriterBase& PrefixedHex(UINT64 Value);
  // Exactly Digits upper-case hexadecimal digits: "%08x" and the like, for
  // a value that fits them.
  TextWriterBase& HexDigits(UINT64 Value, UINTN Digits);
  // Unsigned decimal: "%u", "%lu", and "%d" of a value that is not negative
  // (at most 20 characters).
  TextWriterBase& Decimal(UINT64 Value);
  // A GUID as "%g" writes it: 8-4-4-4-12 upper-case hexadecimal digits (36
  // characters).
  TextWriterBase& Guid(const EFI_GUID& Value);
  // The four bytes as "%d.%d.%d.%d" writes them (at most 15 characters).
  TextWriterBase& Ipv4(const UINT8* Address);
  // The sixteen bytes as eight groups of "%02x%02x" between colons (39
  // characters).
  TextWriterBase& Ipv6(const UINT8* Address);

  // Ends the append. Returns Str after it, as AppendFormatted does.
  CHAR16* Finish();

 protected:
  TextWriterBase(TextAccumulator* Str, CHAR16* Local, UINTN Bound);

 private:
  TextAccumulator* Str;
  CHAR16* Local;
  CHAR16* Start;
  CHAR16* Position;
};

template <UINTN Bound>
class TextWriter : public TextWriterBase {
 public:
  explicit TextWriter(TextAccumulator* Str) : TextWriterBase(Str, Buffer, Bound) {}

 private:
  CHAR16 Buffer[Bound + 1];
};

// The same steps on a bare position, for a printer that writes its text in
// place: each writes at To and returns the position after what it wrote,
// which stays in a register from step to step instead of going through a
// writer in memory. The characters are Decimal's and Hex's.
CHAR16* WriteDecimal(CHAR16* To, UINT64 Value);
CHAR16* WriteHex(CHAR16* To, UINT64 Value);

// Count characters (at most four) at To in one store, the first in the low
// 16 bits of Characters: for a printer that assembles a few characters in a
// register, in one store instead of Count.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "characters are stored as little-endian words");
inline void WriteCharacters(CHAR16* To, UINT64 Characters, UINTN Count) {
  __builtin_memcpy(To, &Characters, Count * sizeof(CHAR16));
}

// The two characters of a pair of digits (0 to 99), tens first, as two
// little-endian words in one value: '0' + Tens in the low half and
// '0' + Pair - 10 * Tens in the high half. The tens are (Pair * 103) >> 10,
// which is Pair / 10 for every value below 179.
inline UINT32 DigitPairCharacters(UINT32 Pair) {
  const UINT32 Tens = (Pair * 103) >> 10;
  return (Pair << 16) - Tens * ((10 << 16) - 1) + (u'0' << 16 | u'0');
}

// Unsigned decimal of a value below 2^32, as WriteDecimal writes it, in
// line for a printer whose number is nearly always of that size (a UART's
// rate is a 64-bit field): the digits are counted from 1 or from 5 (one
// comparison, then one a digit), then written two a step from the last with
// 32-bit products, which are shorter than the 64-bit ones, and a first odd
// digit alone.
inline CHAR16* WriteDecimal32(CHAR16* To, UINT32 Value) {
  // Next is the least value of Count + 1 digits (at most 10^10).
  UINTN Count = 1;
  UINT64 Next = 10;
  if (Value >= 10000) {
    Count = 5;
    Next = 100000;
  }
  for (; Value >= Next; Next *= 10) ++Count;
  CHAR16* const End = To + Count;
  CHAR16* At = End;
  for (UINTN Pairs = Count / 2; Pairs != 0; --Pairs, At -= 2) {
    const UINT32 Quotient = Value / 100;
    WriteCharacters(At - 2, DigitPairCharacters(Value - 100 * Quotient), 2);
    Value = Quotient;
  }
  if ((Count & 1) != 0) To[0] = static_cast<CHAR16>(u'0' + Value);
  return End;
}

// A literal text at To (N counts its terminator), in stores of immediate
// values; returns the position after it.
template <UINTN N>
inline CHAR16* WriteLiteral(CHAR16* To, const char16_t (&Value)[N]) {
  __builtin_memcpy(To, Value, (N - 1) * sizeof(CHAR16));
  return To + N - 1;
}

// "Keyword(0x%x,0x%x,...)" over Count values, or "Keyword()" for none, as
// one append: the whole text of a node of a keyword and plain numbers in one
// call, with the accumulator left as by AppendFormatted of that text. Keyword
// is a terminated text of Length characters, at most KeywordCallLimit (the
// length is the caller's, so the copy need not look for the terminator);
// Count is at most KeywordCallValues.
constexpr UINTN KeywordCallLimit = 32;
constexpr UINTN KeywordCallValues = 4;
CHAR16* AppendKeywordCall(TextAccumulator* Str, const CHAR16* Keyword, UINTN Length, const UINT64* Values, UINTN Count);

// Count characters, Chunk to 2 * Chunk of them, in two moves of Chunk that
// overlap unless Count is 2 * Chunk.
template <UINTN Chunk>
inline void CopyOverlapping(CHAR16* To, const CHAR16* From, UINTN Count) {
  __builtin_memcpy(To, From, Chunk * sizeof(CHAR16));
  __builtin_memcpy(To + Count - Chunk, From + Count - Chunk, Chunk * sizeof(CHAR16));
}

// Copies the Length characters of the terminated text From and its
// terminator to To in a few whole moves, without a loop for a keyword of
// up to 15 characters; nothing is read past the terminator. Inline, for the
// keyword texts written without a call.
inline void CopyKeyword(CHAR16* To, const CHAR16* From, UINTN Length) {
  UINTN Total = Length + 1;
  if (Total < 4) {
    for (UINTN Index = 0; Index < Total; ++Index) To[Index] = From[Index];
    return;
  }
  if (Total <= 8) {
    CopyOverlapping<4>(To, From, Total);
    return;
  }
  for (; Total > 16; Total -= 8, To += 8, From += 8) __builtin_memcpy(To, From, 8 * sizeof(CHAR16));
  CopyOverlapping<8>(To, From, Total);
}

// AppendKeywordCall of no values, "Keyword()", for a keyword of
// KeywordOnlyShortest to KeywordOnlyLongest characters: written in place,
// without a call, when the room left holds it (always, in whole-path
// conversion), the keyword and its terminator in two overlapping moves; by
// AppendKeywordCall otherwise.
constexpr UINTN KeywordOnlyShortest = 7, KeywordOnlyLongest = 15;
inline CHAR16* AppendKeywordOnly(TextAccumulator* Str, const CHAR16* Keyword, UINTN Length) {
  if (!RoomInPlace(Str, Length + 2)) return AppendKeywordCall(Str, Keyword, Length, nullptr, 0);
  CHAR16* const To = Str->Str + Str->Count;
  CopyOverlapping<8>(To, Keyword, Length + 1);
  To[Length] = u'(';
  To[Length + 1] = u')';
  To[Length + 2] = 0;
  Str->Count += Length + 2;
  return Str->Str;
}

// AppendKeywordCall of one value: "Keyword(0x%x)".
CHAR16* AppendKeywordValue(TextAccumulator* Str, const CHAR16* Keyword, UINTN Length, UINT64 Value);

// The same for a literal keyword, whose length is known when the program is
// built.
template <UINTN N, UINTN Count>
inline CHAR16* AppendKeywordCall(TextAccumulator* Str, const char16_t (&Keyword)[N], const UINT64 (&Values)[Count]) {
  static_assert(N - 1 <= KeywordCallLimit && Count <= KeywordCallValues, "the keyword and values fit the bound");
  if constexpr (Count == 1) {
    return AppendKeywordValue(Str, Keyword, N - 1, Values[0]);
  } else {
    return AppendKeywordCall(Str, Keyword, N - 1, Values, Count);
  }
}
