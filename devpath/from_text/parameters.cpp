#include "devpath/from_text/parameters.h"

#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/core/text_parse.h"

EFI_DEVICE_PATH_PROTOCOL* ParameterCursor::NewNode(UINT8 Type, UINT8 SubType, UINTN Length) {
  if (Length > MaximumNodeLength || Length < NodeHeaderSize) return nullptr;
  if (Output == nullptr || InOutput) return NewDeviceNode(Type, SubType, static_cast<UINT16>(Length));
  // Nearly every node is short and finds the output's room there: the
  // others, which zero through a call or grow the output, are made out of
  // line, so that making these needs no frame. The room of a short node is
  // zeroed whole, whatever its length, with no test of the length: the zeros
  // past the node fall in the output's unused room.
  constexpr UINTN ShortNode = 64;
  if (Length > ShortNode || ShortNode > Output->Capacity - Output->Size) {
    return NewNodeOutOfLine(Type, SubType, Length);
  }
  UINT8* const Place = TakeInOutput(Length);
  const UINT64 Zero = 0;
  for (UINTN Offset = 0; Offset < ShortNode; Offset += sizeof Zero)
    __builtin_memcpy(Place + Offset, &Zero, sizeof Zero);
  return SetHeader(Place, Type, SubType, Length);
}

EFI_DEVICE_PATH_PROTOCOL* ParameterCursor::NewNodeOutOfLine(UINT8 Type, UINT8 SubType, UINTN Length) {
  if (!PoolBufferReserve(Output, Length)) return nullptr;
  UINT8* const Place = TakeInOutput(Length);
  ZeroBytes(Place, Length);
  return SetHeader(Place, Type, SubType, Length);
}

// Output takes in Length bytes at its end, where the node is made. (Done
// before the node's bytes are written, which could alias the cursor's
// fields and would make them read again.)
UINT8* ParameterCursor::TakeInOutput(UINTN Length) {
  PoolBuffer* const Into = Output;
  const UINTN Start = Into->Size;
  OutputStart = Start;
  Into->Size = Start + Length;
  InOutput = true;
  return Into->Bytes + Start;
}

EFI_DEVICE_PATH_PROTOCOL* ParameterCursor::SetHeader(UINT8* Place, UINT8 Type, UINT8 SubType, UINTN Length) {
  auto* Made = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Place);
  Made->Type = Type;
  Made->SubType = SubType;
  SetNodeLength(Made, static_cast<UINT16>(Length));
  return Made;
}

bool ParameterCursor::FindWord(FieldWords Words, const CHAR16* Text, UINT32* Value) {
  for (UINTN Index = 0; Index < Words.Count; ++Index) {
    if (SameText(Text, Words.Rows[Index].Word)) {
      *Value = Words.Rows[Index].Value;
      return true;
    }
  }
  return false;
}

void ParameterCursor::NoteAt(TextNoteKind Kind, UINTN Parameter) const {
  if (Notes == nullptr || Notes->Record == nullptr) return;
  const TextNote Note = {Kind, Node, Parameter};
  Notes->Record(Notes->Context, &Note);
}

// The automatic radix skips spaces (a tab stops it), then zeros: an 'x'
// there means hexadecimal, and either way the scan starts again from the
// start of the text. The notes tell what the scan read past: no number at
// all, characters after the number, or more than the field holds. The empty
// text is the parameter left out and is not noted.
UINT64 ParameterCursor::ReadNumber(const CHAR16* Text, UINT64 Maximum, bool Hexadecimal, UINTN Parameter) const {
  if (!Measured && TextIsNullOrTooLong(Text)) {
    if (Notes != nullptr && Text[0] != 0) NoteAt(TextNoteKind::NumberNotParsed, Parameter);
    return 0;
  }
  const CHAR16* End = Text;
  UINT64 Value = 0;
  const EFI_STATUS Status = ScanAutoRadixText(Text, Hexadecimal, &End, &Value);
  if (Notes == nullptr || Text[0] == 0) return Value;
  if (End == Text || !IsHexDigit(End[-1])) {
    NoteAt(TextNoteKind::NumberNotParsed, Parameter);
  } else if (Status != EFI_SUCCESS || Value > Maximum) {
    NoteAt(TextNoteKind::NumberTooWide, Parameter);
  } else if (*End != 0) {
    NoteAt(TextNoteKind::NumberTrailingText, Parameter);
  }
  return Value;
}

EFI_GUID ParameterCursor::GuidAt(const CHAR16* Text, UINTN Parameter) const {
  EFI_GUID Guid = {};
  if (EFI_ERROR(TextToGuid(Text, &Guid))) {
    Guid = {};
    if (Notes != nullptr && Text[0] != 0) NoteAt(TextNoteKind::GuidNotParsed, Parameter);
  } else if (Notes != nullptr && Text[GuidCharacters] != 0) {
    NoteAt(TextNoteKind::GuidNotParsed, Parameter);
  }
  return Guid;
}

void ParameterCursor::AddressAt(UINT8* Field, const CHAR16* Text, UINTN Parameter, bool Ipv6) const {
  EFI_IPv6_ADDRESS Address = {};
  const CHAR16* End = nullptr;
  // The cursor's measure of its list stands for the address's own; the
  // IPv6 scan measures an unmeasured text as TextToIpv6Address would.
  EFI_STATUS Status;
  if (Ipv6) {
    Status = ScanIpv6Address(Text, Measured, &Address, &End);
  } else if (!Measured && TextIsNullOrTooLong(Text)) {
    Status = EFI_UNSUPPORTED;
  } else {
    Status = ScanIpv4Address(Text, reinterpret_cast<EFI_IPv4_ADDRESS*>(&Address), &End);
  }
  const TextNoteKind NotParsed = Ipv6 ? TextNoteKind::Ipv6NotParsed : TextNoteKind::Ipv4NotParsed;
  if (!EFI_ERROR(Status)) {
    if (Ipv6) {
      __builtin_memcpy(Field, Address.Addr, sizeof(EFI_IPv6_ADDRESS));
    } else {
      __builtin_memcpy(Field, Address.Addr, sizeof(EFI_IPv4_ADDRESS));
    }
    if (Notes != nullptr && *End != 0) NoteAt(NotParsed, Parameter);
  } else if (Notes != nullptr && Text[0] != 0) {
    NoteAt(NotParsed, Parameter);
  }
}

void ParameterCursor::HexAddressAt(UINT8* Field, UINTN AddressBytes, const CHAR16* Text, UINTN Parameter) const {
  const EFI_STATUS Status = HexTextToBytes(Text, 2 * AddressBytes, Field, AddressBytes);
  if (Notes != nullptr && Text[0] != 0 &&
      (EFI_ERROR(Status) || WideLengthBounded(Text, 2 * AddressBytes + 1) != 2 * AddressBytes)) {
    NoteAt(TextNoteKind::HexAddressNotParsed, Parameter);
  }
}

// A number that makes up its whole parameter ends at the ',' or the
// terminator that ends the parameter; read from the list itself it gives
// the same value, so such a parameter needs no split. Read here are the
// empty parameter and the forms of nearly every number, as ScanAutoRadixText
// reads them: "0x" and hexadecimal digits, or digits from a first one of 1
// to 9, no more than the 15 that cannot overflow, with no note to record.
// Every other parameter is read from its split text, as ReadNumber reads
// it, which gives the same value and the notes.
// In the caller's text the list ends at the ')' that closes it, which stops
// every scan as a terminator does.
UINT64 ParameterCursor::NextNumber(UINT64 Maximum, bool Hexadecimal) {
  if (Measured) {
    // The list's rest, in the caller's text or in Scratch: the pointer that
    // a number taken here moves on.
    const CHAR16** const Place = Source != nullptr ? &Source : const_cast<const CHAR16**>(&Rest);
    const CHAR16* const From = *Place;
    const CHAR16* End = From;
    if (From[0] == u'0') {
      // A '0' before anything but an 'x' is a form of the split reading.
      if ((From[1] | 0x20) != u'x') return SplitNumber(Maximum, Hexadecimal);
      End += 2;
    } else if (static_cast<UINT16>(From[0] - u'1') > u'9' - u'1') {
      // No number: only the empty parameter is taken here.
      if (Deferring || !EndsParameterHere(From)) return SplitNumber(Maximum, Hexadecimal);
      return TakeNumber(Place, From, 0);
    }
    // One loop for each radix: decimal digits need no table, hexadecimal
    // ones no multiplication.
    const CHAR16* const Digits = End;
    UINT64 Value = 0;
    if (Hexadecimal || End != From) {
      for (UINT64 Digit; (Digit = HexDigitOf(*End)) < 16; ++End) Value = Value << 4 | Digit;
    } else {
      for (UINT64 Digit; (Digit = static_cast<UINT64>(*End) - u'0') < 10; ++End) Value = Value * 10 + Digit;
    }
    // One to 15 digits, which cannot overflow (measured in bytes, which
    // spares a shift), and no note when the value is too wide for the
    // field; "0x" alone is no number.
    constexpr UINTN UncheckedDigits = 15;
    const UINTN DigitBytes = reinterpret_cast<UINTN>(End) - reinterpret_cast<UINTN>(Digits);
    if (DigitBytes - sizeof(CHAR16) < UncheckedDigits * sizeof(CHAR16) && (Value <= Maximum || Notes == nullptr) &&
        EndsParameterHere(End)) {
      return TakeNumber(Place, End, Value);
    }
  }
  return SplitNumber(Maximum, Hexadecimal);
}

UINT64 ParameterCursor::SplitNumber(UINT64 Maximum, bool Hexadecimal) {
  if (Deferring) {
    Deferred = true;
    return 0;
  }
  const CHAR16* Text = Next();
  return ReadNumber(Text, Maximum, Hexadecimal, Count);
}

bool ParameterCursor::NumberInPlace(UINT64 Maximum, UINT64* Value) {
  Deferring = true;
  Deferred = false;
  *Value = NextNumber(Maximum, false);
  Deferring = false;
  return !Deferred;
}

UINT64 ParameterCursor::NumberOrValue(UINT64 Empty, UINT64 Maximum) {
  if (InPlace()) {
    if (!EndsParameter(Source)) return NextNumber(Maximum, false);
    TakeInPlace(Source);
    return Empty;
  }
  const CHAR16* Text = Next();
  return Text[0] == 0 ? Empty : ReadNumber(Text, Maximum, false, Count);
}

UINT64 ParameterCursor::WordValue(FieldWords Words, UINT64 Otherwise, bool OrNumber) {
  UINT32 Value;
  if (WordInPlace(Words, &Value)) return Value;
  const CHAR16* Text = Next();
  if (FindWord(Words, Text, &Value)) return Value;
  if (OrNumber) return ReadNumber(Text, Otherwise, false, Count);
  if (Notes != nullptr && Text[0] != 0) Note(TextNoteKind::UnknownWord);
  return Otherwise;
}

EFI_GUID ParameterCursor::Guid() {
  EFI_GUID Read;
  if (GuidInPlace(&Read)) return Read;
  const CHAR16* Text = Next();
  return GuidAt(Text, Count);
}

void ParameterCursor::Address(UINT8* Field, bool Ipv6) {
  if (ValueInPlace(Field, Ipv6 ? Ipv6Value : Ipv4Value)) return;
  const CHAR16* Text = Next();
  AddressAt(Field, Text, Count, Ipv6);
}

// A word matches when its characters stand in the list up to the end of the
// parameter; the words hold neither ',' nor ')', so a comparison stops at
// the list's end at the latest.
bool ParameterCursor::WordInPlace(FieldWords Words, UINT32* Value) {
  if (!InPlace()) return false;
  for (UINTN Index = 0; Index < Words.Count; ++Index) {
    const CHAR16* Word = Words.Rows[Index].Word;
    const CHAR16* Position = Source;
    while (*Word != 0 && *Position == *Word) ++Position, ++Word;
    if (*Word == 0 && EndsParameter(Position)) {
      *Value = Words.Rows[Index].Value;
      TakeInPlace(Position);
      return true;
    }
  }
  return false;
}

bool ParameterCursor::ValueInPlace(UINT8* Field, InPlaceValue Kind) {
  if (!InPlace()) return false;
  UINT8 Value[sizeof(EFI_GUID)];
  // A GUID or EUI-64 read is all its characters, digits and dashes, before
  // the list's end.
  const CHAR16* End = Source + (Kind == Eui64Value ? Eui64Characters : GuidCharacters);
  const EFI_STATUS Status = Kind == GuidValue    ? TextToGuid(Source, reinterpret_cast<EFI_GUID*>(Value))
                            : Kind == Eui64Value ? ScanDashedHex(Source, Eui64Shape, Value)
                            : Kind == Ipv6Value
                                ? ScanIpv6Address(Source, true, reinterpret_cast<EFI_IPv6_ADDRESS*>(Value), &End)
                                : ScanIpv4Address(Source, reinterpret_cast<EFI_IPv4_ADDRESS*>(Value), &End);
  if (EFI_ERROR(Status) || !EndsParameter(End)) return false;
  // Fixed-size copies: moves, without a call.
  if (Kind == Ipv4Value) {
    __builtin_memcpy(Field, Value, sizeof(EFI_IPv4_ADDRESS));
  } else if (Kind == Eui64Value) {
    __builtin_memcpy(Field, Value, sizeof(UINT64));
  } else {
    __builtin_memcpy(Field, Value, sizeof Value);
  }
  TakeInPlace(End);
  return true;
}

void ParameterCursor::CopyRest() {
  const UINTN Count = static_cast<UINTN>(SourceEnd - Source);
  auto* Place = reinterpret_cast<CHAR16*>(Scratch->Bytes);
  if (Count != 0) CopyBytes(Place, Source, Count * sizeof(CHAR16));
  Place[Count] = 0;
  Rest = Place;
  Source = SourceEnd = nullptr;
}
