#include "print/text_writer.h"

namespace {

CHAR16 HexDigit(UINTN Value) { return static_cast<CHAR16>(Value < 10 ? u'0' + Value : u'A' + Value - 10); }

// Digits upper-case hexadecimal digits of Value at Position; returns the
// position after them.
inline CHAR16* WriteHexDigits(CHAR16* Position, UINT64 Value, UINTN Digits) {
  for (UINTN Index = Digits; Index != 0; --Index) {
    Position[Index - 1] = HexDigit(static_cast<UINTN>(Value & 0xF));
    Value >>= 4;
  }
  return Position + Digits;
}

// Value without leading zeros: one digit for each started group of four
// bits, and one for zero.
inline CHAR16* WriteHex(CHAR16* Position, UINT64 Value) {
  const UINTN Digits = Value == 0 ? 1 : (64 - static_cast<UINTN>(__builtin_clzll(Value)) + 3) / 4;
  return WriteHexDigits(Position, Value, Digits);
}

}  // namespace

TextWriterBase::TextWriterBase(TextAccumulator* Str, CHAR16* Local, UINTN Bound) : Str(Str), Local(Local) {
  if (Str != nullptr && !Str->Failed && Str->Str != nullptr && Str->Capacity / 2 > Str->Count &&
      Str->Capacity / 2 - Str->Count > Bound) {
    Start = Str->Str + Str->Count;
  } else {
    Start = Local;
  }
  Position = Start;
}

TextWriterBase& TextWriterBase::Text(const CHAR16* Value, UINTN Limit) {
  for (UINTN Index = 0; Index < Limit && Value[Index] != 0; ++Index) *Position++ = Value[Index];
  return *this;
}

TextWriterBase& TextWriterBase::Characters(const CHAR16* Value, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) Position[Index] = Value[Index];
  Position += Count;
  return *this;
}

TextWriterBase& TextWriterBase::Hex(UINT64 Value) {
  Position = WriteHex(Position, Value);
  return *this;
}

TextWriterBase& TextWriterBase::HexArguments(const UINT64* Values, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    Position[0] = Index == 0 ? u'(' : u',';
    Position[1] = u'0';
    Position[2] = u'x';
    Position = WriteHex(Position + 3, Values[Index]);
  }
  return Character(u')');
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

TextWriterBase& TextWriterBase::Decimal(UINT64 Value) {
  CHAR16 Digits[20];
  UINTN Count = 0;
  do {
    Digits[Count++] = static_cast<CHAR16>(u'0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Count != 0) *Position++ = Digits[--Count];
  return *this;
}

TextWriterBase& TextWriterBase::Guid(const EFI_GUID& Value) {
  HexDigits(Value.Data1, 8).Character(u'-').HexDigits(Value.Data2, 4).Character(u'-');
  HexDigits(Value.Data3, 4).Character(u'-').HexDigits(Value.Data4[0], 2).HexDigits(Value.Data4[1], 2);
  Character(u'-');
  for (UINTN Index = 2; Index < 8; ++Index) HexDigits(Value.Data4[Index], 2);
  return *this;
}

TextWriterBase& TextWriterBase::Ipv4(const UINT8* Address) {
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (Index != 0) *Position++ = u'.';
    // A byte has one to three decimal digits.
    const UINTN Value = Address[Index];
    if (Value >= 100) *Position++ = static_cast<CHAR16>(u'0' + Value / 100);
    if (Value >= 10) *Position++ = static_cast<CHAR16>(u'0' + Value / 10 % 10);
    *Position++ = static_cast<CHAR16>(u'0' + Value % 10);
  }
  return *this;
}

TextWriterBase& TextWriterBase::Ipv6(const UINT8* Address) {
  for (UINTN Index = 0; Index < 16; Index += 2) {
    if (Index != 0) *Position++ = u':';
    HexDigits(static_cast<UINT64>(Address[Index]) << 8 | Address[Index + 1], 4);
  }
  return *this;
}

CHAR16* TextWriterBase::Finish() {
  const UINTN Count = static_cast<UINTN>(Position - Start);
  if (Start == Local) return AppendText(Str, Local, Count);
  *Position = 0;
  Str->Count += Count;
  return Str->Str;
}
