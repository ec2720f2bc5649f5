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

// Writes the text of one append of at most Bound characters. When the room
// left in the accumulator holds Bound characters and a terminator, the text
// is written there in place (no growth can follow, since the text is no
// longer than Bound); otherwise it is assembled in a local buffer and
// appended with AppendText, which grows by the accumulator's rule for the
// text's actual length.
template <UINTN Bound>
class TextWriter {
 public:
  explicit TextWriter(TextAccumulator* Str) : Str(Str) {
    if (Str != nullptr && !Str->Failed && Str->Str != nullptr && Str->Capacity / 2 > Str->Count &&
        Str->Capacity / 2 - Str->Count > Bound) {
      Start = Str->Str + Str->Count;
    } else {
      Start = Local;
    }
    Position = Start;
  }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // A literal text (N counts its terminator).
  template <UINTN N>
  TextWriter& Literal(const char16_t (&Text)[N]) {
    for (UINTN Index = 0; Index + 1 < N; ++Index) Position[Index] = Text[Index];
    Position += N - 1;
    return *this;
  }
  TextWriter& Character(CHAR16 Value) {
    *Position++ = Value;
    return *this;
  }
  // A terminated text of at most Limit characters, as "%s" writes it; the
  // caller counts Limit into the bound.
  TextWriter& Text(const CHAR16* Value, UINTN Limit) {
    for (UINTN Index = 0; Index < Limit && Value[Index] != 0; ++Index) *Position++ = Value[Index];
    return *this;
  }
  // Count characters of Value, which may hold any character.
  TextWriter& Characters(const CHAR16* Value, UINTN Count) {
    for (UINTN Index = 0; Index < Count; ++Index) Position[Index] = Value[Index];
    Position += Count;
    return *this;
  }
  // Upper-case hexadecimal without leading zeros: "%x" of a 32-bit value,
  // "%lx" of a 64-bit one (at most 16 characters).
  TextWriter& Hex(UINT64 Value) {
    UINTN Digits = 1;
    while (Digits < 16 && (Value >> (4 * Digits)) != 0) ++Digits;
    return HexDigits(Value, Digits);
  }
  // Exactly Digits upper-case hexadecimal digits: "%08x" and the like, for
  // a value that fits them.
  TextWriter& HexDigits(UINT64 Value, UINTN Digits) {
    for (UINTN Index = Digits; Index != 0; --Index) {
      Position[Index - 1] = static_cast<CHAR16>(HexDigit(static_cast<UINTN>(Value & 0xF)));
      Value >>= 4;
    }
    Position += Digits;
    return *this;
  }
  // "0x" and the value as Hex writes it.
  TextWriter& PrefixedHex(UINT64 Value) {
    Position[0] = u'0';
    Position[1] = u'x';
    Position += 2;
    return Hex(Value);
  }
  // Unsigned decimal: "%u", "%lu", and "%d" of a value that is not negative
  // (at most 20 characters).
  TextWriter& Decimal(UINT64 Value) {
    CHAR16 Digits[20];
    UINTN Count = 0;
    do {
      Digits[Count++] = static_cast<CHAR16>(u'0' + Value % 10);
      Value /= 10;
    } while (Value != 0);
    while (Count != 0) *Position++ = Digits[--Count];
    return *this;
  }

  // A GUID as "%g" writes it: 8-4-4-4-12 upper-case hexadecimal digits
  // (36 characters).
  TextWriter& Guid(const EFI_GUID& Value) {
    HexDigits(Value.Data1, 8).Character(u'-').HexDigits(Value.Data2, 4).Character(u'-');
    HexDigits(Value.Data3, 4).Character(u'-').HexDigits(Value.Data4[0], 2).HexDigits(Value.Data4[1], 2);
    Character(u'-');
    for (UINTN Index = 2; Index < 8; ++Index) HexDigits(Value.Data4[Index], 2);
    return *this;
  }
  // A byte as the decimal number "%d" writes (one to three characters).
  TextWriter& DecimalByte(UINT8 Value) {
    if (Value >= 100) *Position++ = static_cast<CHAR16>(u'0' + Value / 100);
    if (Value >= 10) *Position++ = static_cast<CHAR16>(u'0' + Value / 10 % 10);
    *Position++ = static_cast<CHAR16>(u'0' + Value % 10);
    return *this;
  }
  // The four bytes as "%d.%d.%d.%d" writes them (at most 15 characters).
  TextWriter& Ipv4(const UINT8* Address) {
    DecimalByte(Address[0]).Character(u'.').DecimalByte(Address[1]).Character(u'.');
    return DecimalByte(Address[2]).Character(u'.').DecimalByte(Address[3]);
  }

  // Ends the append. Returns Str after it, as AppendFormatted does.
  CHAR16* Finish() {
    const UINTN Count = static_cast<UINTN>(Position - Start);
    if (Start == Local) return AppendText(Str, Local, Count);
    *Position = 0;
    Str->Count += Count;
    return Str->Str;
  }

 private:
  static CHAR16 HexDigit(UINTN Value) { return static_cast<CHAR16>(Value < 10 ? u'0' + Value : u'A' + Value - 10); }

  TextAccumulator* Str;
  CHAR16* Start;
  CHAR16* Position;
  CHAR16 Local[Bound + 1];
};
