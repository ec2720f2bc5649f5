#include "print/text_writer.h"

namespace {

// Digits upper-case hexadecimal digits of Value at Position; returns the
// position after them. Two digits a step, from the last: the loop's test
// and the shift are paid once a byte.
CHAR16* WriteHexDigits(CHAR16* Position, UINT64 Value, UINTN Digits) {
  UINTN Index = Digits;
  if ((Index & 1) != 0) {
    Position[--Index] = static_cast<CHAR16>(DigitTable[Value & 0xF]);
    Value >>= 4;
  }
  while (Index != 0) {
    Index -= 2;
    Position[Index + 1] = static_cast<CHAR16>(DigitTable[Value & 0xF]);
    Position[Index] = static_cast<CHAR16>(DigitTable[(Value >> 4) & 0xF]);
    Value >>= 8;
  }
  return Position + Digits;
}

// The digits of Value without leading zeros: one for each started group of
// four bits, and one for zero.
UINTN HexDigitCount(UINT64 Value) {
  return Value < 0x10 ? 1 : (64 - static_cast<UINTN>(__builtin_clzll(Value)) + 3) / 4;
}

// The two decimal digits of Pair (below 100) at At, in one store.
void WriteDigitPair(CHAR16* At, UINT64 Pair) { WriteCharacters(At, DigitPairCharacters(static_cast<UINT32>(Pair)), 2); }

}  // namespace

CHAR16* WriteHex(CHAR16* Position, UINT64 Value) {
  if (Value < 0x10) {
    *Position = static_cast<CHAR16>(DigitTable[Value]);
    return Position + 1;
  }
  return WriteHexDigits(Position, Value, HexDigitCount(Value));
}

TextWriterBase::TextWriterBase(TextAccumulator* Str, CHAR16* Local, UINTN Bound) : Str(Str), Local(Local) {
  Start = RoomInPlace(Str, Bound) ? Str->Str + Str->Count : Local;
  Position = Start;
}

TextWriterBase& TextWriterBase::Text(const CHAR16* Value, UINTN Limit) {
  // The position in a local: a store of a character through the member
  // could, for the compiler, change the member itself.
  CHAR16* To = Position;
  for (UINTN Index = 0; Index < Limit && Value[Index] != 0; ++Index) *To++ = Value[Index];
  Position = To;
  return *this;
}

TextWriterBase& TextWriterBase::Characters(const CHAR16* Value, UINTN Count) {
  CHAR16* const To = Position;
  for (UINTN Index = 0; Index < Count; ++Index) To[Index] = Value[Index];
  Position = To + Count;
  return *this;
}

TextWriterBase& TextWriterBase::KnownText(const CHAR16* Value, UINTN Length) {
  CopyKeyword(Position, Value, Length);
  Position += Length;
  return *this;
}

TextWriterBase& TextWriterBase::Hex(UINT64 Value) {
  Position = WriteHex(Position, Value);
  return *this;
}

TextWriterBase& TextWriterBase::PrefixedHex(UINT64 Value) {
  Position[0] = u'0';
  Position[1] = u'x';
  Position = WriteHex(Position + 2, Value);
  return *this;
}

TextWriterBase& TextWriterBase::HexDigits(UINT64 Value, UINTN Digits) {
  Position = WriteHexDigits(Position, Value, Digits);
  return *this;
}

CHAR16* WriteDecimal(CHAR16* To, UINT64 Value) {
  if (Value < 10) {
    *To = static_cast<CHAR16>(u'0' + Value);
    return To + 1;
  }
  // The digits are counted first, by comparisons below 10^8 (which do not
  // wait for the digits), then written two a step from the last: one
  // division a pair, not a digit.
  UINTN Count = 2 + (Value >= 100) + (Value >= 1000) + (Value >= 10000) + (Value >= 100000) + (Value >= 1000000) +
                (Value >= 10000000);
  if (Value >= 100000000) {
    Count = 9;
    for (UINT64 Limit = 1000000000; Count < 20 && Value >= Limit; Limit *= 10) ++Count;
  }
  CHAR16* const End = To + Count;
  CHAR16* At = End;
  for (; Value >= 100; At -= 2) {
    const UINT64 Quotient = Value / 100;
    WriteDigitPair(At - 2, Value - 100 * Quotient);
    Value = Quotient;
  }
  if (Value >= 10) {
    WriteDigitPair(At - 2, Value);
  } else {
    At[-1] = static_cast<CHAR16>(u'0' + Value);
  }
  return End;
}

TextWriterBase& TextWriterBase::Decimal(UINT64 Value) {
  Position = WriteDecimal(Position, Value);
  return *this;
}

TextWriterBase& TextWriterBase::Guid(const EFI_GUID& Value) {
  CHAR16* To = WriteHexDigits(Position, Value.Data1, 8);
  To[0] = u'-';
  To = WriteHexDigits(To + 1, Value.Data2, 4);
  To[0] = u'-';
  To = WriteHexDigits(To + 1, Value.Data3, 4);
  To[0] = u'-';
  To = WriteHexDigits(To + 1, static_cast<UINT64>(Value.Data4[0]) << 8 | Value.Data4[1], 4);
  To[0] = u'-';
  ++To;
  for (UINTN Index = 2; Index < 8; ++Index) {
    To[0] = static_cast<CHAR16>(DigitTable[Value.Data4[Index] >> 4]);
    To[1] = static_cast<CHAR16>(DigitTable[Value.Data4[Index] & 0xF]);
    To += 2;
  }
  Position = To;
  return *this;
}

TextWriterBase& TextWriterBase::Ipv4(const UINT8* Address) {
  CHAR16* To = Position;
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (Index != 0) *To++ = u'.';
    // A byte has one to three decimal digits. The hundreds are 1 or 2; the
    // tens of what is left (below 100) are (Value * 205) >> 11, which is
    // Value / 10 for every value below 1029.
    UINTN Value = Address[Index];
    if (Value >= 100) {
      const UINTN Hundreds = Value >= 200 ? 2 : 1;
      *To++ = static_cast<CHAR16>(u'0' + Hundreds);
      Value -= 100 * Hundreds;
    }
    if (Address[Index] >= 10) {
      const UINTN Tens = (Value * 205) >> 11;
      *To++ = static_cast<CHAR16>(u'0' + Tens);
      Value -= 10 * Tens;
    }
    *To++ = static_cast<CHAR16>(u'0' + Value);
  }
  Position = To;
  return *this;
}

TextWriterBase& TextWriterBase::Ipv6(const UINT8* Address) {
  CHAR16* To = Position;
  for (UINTN Index = 0; Index < 16; Index += 2) {
    if (Index != 0) *To++ = u':';
    To = WriteHexDigits(To, static_cast<UINT64>(Address[Index]) << 8 | Address[Index + 1], 4);
  }
  Position = To;
  return *this;
}

CHAR16* TextWriterBase::Finish() {
  const UINTN Count = static_cast<UINTN>(Position - Start);
  if (Start == Local) return AppendText(Str, Local, Count);
  *Position = 0;
  Str->Count += Count;
  return Str->Str;
}

namespace {

// The text of AppendKeywordCall at To; returns the position after it. The
// keyword's terminator is copied with it, where "(" goes next.
CHAR16* WriteKeywordCall(CHAR16* To, const CHAR16* Keyword, UINTN Length, const UINT64* Values, UINTN Count) {
  CopyKeyword(To, Keyword, Length);
  To += Length;
  *To++ = u'(';
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (Index != 0) *To++ = u',';
    To[0] = u'0';
    To[1] = u'x';
    To = WriteHex(To + 2, Values[Index]);
  }
  *To++ = u')';
  return To;
}

// AppendKeywordCall when the room left may not hold the longest text: the
// text is measured (the keyword, the parentheses, and for each value "0x",
// its digits and a separator but for the first) and written where
// AppendUnwritten puts it, which grows the buffer only when it must.
__attribute__((noinline)) CHAR16* AppendMeasuredKeywordCall(TextAccumulator* Str, const CHAR16* Keyword, UINTN Length,
                                                            const UINT64* Values, UINTN Count) {
  if (Str == nullptr) return nullptr;
  UINTN Needed = Length + 2;
  for (UINTN Index = 0; Index < Count; ++Index) {
    Needed += HexDigitCount(Values[Index]) + (Index == 0 ? 2 : 3);
  }
  CHAR16* const To = AppendUnwritten(Str, Needed);
  if (To != nullptr) WriteKeywordCall(To, Keyword, Length, Values, Count);
  return Str->Str;
}

}  // namespace

CHAR16* AppendKeywordValue(TextAccumulator* Str, const CHAR16* Keyword, UINTN Length, UINT64 Value) {
  // The keyword, "(0x", at most sixteen digits and ")".
  if (!RoomInPlace(Str, Length + 20)) return AppendMeasuredKeywordCall(Str, Keyword, Length, &Value, 1);
  CHAR16* To = Str->Str + Str->Count;
  CopyKeyword(To, Keyword, Length);
  To += Length;
  To[0] = u'(';
  To[1] = u'0';
  To[2] = u'x';
  To = WriteHex(To + 3, Value);
  To[0] = u')';
  To[1] = 0;
  Str->Count = static_cast<UINTN>(To + 1 - Str->Str);
  return Str->Str;
}

CHAR16* AppendKeywordCall(TextAccumulator* Str, const CHAR16* Keyword, UINTN Length, const UINT64* Values,
                          UINTN Count) {
  if (Count == 1) return AppendKeywordValue(Str, Keyword, Length, Values[0]);
  // When the room left holds the longest text of this many values ("0x",
  // sixteen digits and a separator each), the keyword's terminator and the
  // text's, the text is written there straight away, as in whole-path
  // conversion.
  if (!RoomInPlace(Str, Length + 3 + 19 * Count)) return AppendMeasuredKeywordCall(Str, Keyword, Length, Values, Count);
  CHAR16* const Start = Str->Str + Str->Count;
  CHAR16* const End = WriteKeywordCall(Start, Keyword, Length, Values, Count);
  *End = 0;
  Str->Count += static_cast<UINTN>(End - Start);
  return Str->Str;
}
