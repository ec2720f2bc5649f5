// The format engine. One call walks the format text once; each format
// character becomes an argument text (a literal, a line break, or the
// expansion of one directive), and the output step pads and produces it. In
// count-only mode the output step only counts, so a caller that needs the
// length first runs exactly the code that will later write. A writing call
// counts too, so the growable text can write and count in one pass, and
// learn the whole length when the expansion did not fit.
//
// Everything the engine needs lives in the call: the per-directive state, and
// one 38-byte scratch area that holds the ASCII text of a GUID, time or status
// or the digits of a number.
#include "print/format.h"

#include "base/text.h"
#include "print/format_measured.h"

const CHAR8 DigitTable[17] = "0123456789ABCDEF";

const CHAR8* const StatusTextTable[39] = {
    "Success",                // 0: success
    "Warning Unknown Glyph",  // warnings 1 to 5
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    "Load Error",  // errors 1 to 33
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
};

UINT8* FillChars(UINT8* Position, const UINT8* End, INTN Count, CHAR16 Character, UINTN BytesPerCharacter) {
  for (; Count > 0 && Position < End; --Count) {
    Position[0] = static_cast<UINT8>(Character & 0xFF);
    if (BytesPerCharacter == 2) Position[1] = static_cast<UINT8>(Character >> 8);
    Position += BytesPerCharacter;
  }
  return Position;
}

namespace {

// The bits a caller chooses; every other bit describes one directive.
constexpr UINTN CallerFlags = FmtCountOnly | FmtWideFormat | FmtWideOutput;

constexpr UINTN ScratchSize = 38;
constexpr UINT64 ErrorBit = 0x8000000000000000ull;
// Texts of arguments are measured no further than this: anything longer is
// more than any accepted buffer can hold, and a caller that counts first
// (the growable text) refuses it.
constexpr UINTN TextLengthBound = MaxTextLength + 1;

const CHAR8 NullStringText[] = "<null string>";
const CHAR8 NullGuidText[] = "<null guid>";
const CHAR8 NullTimeText[] = "<null time>";
const CHAR8 EmptyText[] = "";
constexpr CHAR8 TimeFormat[] = "%02d/%02d/%04d  %02d:%02d";
const CHAR8 CrLfText[] = "\r\n";
const CHAR8 CrText[] = "\r";

UINT64 SaturatingAdd(UINT64 Left, UINT64 Right) {
  const UINT64 Sum = Left + Right;
  return Sum < Left ? ~0ull : Sum;
}

bool IsDecimalDigit(CHAR16 Character) { return Character >= u'0' && Character <= u'9'; }

// A format character that stands for itself: neither the terminator, a
// directive nor a line break.
bool IsLiteral(CHAR16 Character) {
  // Letters, digits and the punctuation of node texts all lie above '%'.
  return Character > u'%' || (Character != 0 && Character != u'%' && Character != u'\n' && Character != u'\r');
}

// Value as exactly Digits upper-case hexadecimal digits, most significant
// first; returns the position after them.
CHAR8* PutHexDigits(CHAR8* To, UINT64 Value, UINTN Digits) {
  for (UINTN Index = Digits; Index != 0; --Index) {
    To[Index - 1] = DigitTable[Value & 0xF];
    Value >>= 4;
  }
  return To + Digits;
}

// Arguments are consumed in format order; past the last one every directive
// reads 0, which the pointer directives take as a null pointer.
struct ArgumentCursor {
  FormatArgList List;
  UINTN Next;

  UINT64 Take() {
    if (List.Slots == nullptr || Next >= List.Count) return 0;
    return List.Slots[Next++];
  }
};

// The format text, ASCII (bytes 0 to 255) or UCS-2.
struct FormatText {
  const void* Text;
  bool Wide;

  CHAR16 At(UINTN Index) const {
    if (Wide) return static_cast<const CHAR16*>(Text)[Index];
    return static_cast<const UINT8*>(Text)[Index];
  }
};

// The writer: it counts every character produced, and unless counting only
// writes those that fit before the end of the writable area.
struct Writer {
  UINT8* Start;  // null when no buffer is present
  UINT8* Position;
  const UINT8* End;  // the terminator's slot
  UINTN BytesPerCharacter;
  bool CountOnly;   // nothing (more) is written, only counted
  UINT64 Produced;  // characters produced, written or not

  bool Full() const { return Start != nullptr && Position >= End; }

  // Characters that still fit before the terminator's slot (writing only).
  UINT64 Room() const { return static_cast<UINT64>(End - Position) >> (BytesPerCharacter - 1); }

  // Characters written since From.
  UINT64 WrittenSince(const UINT8* From) const {
    return static_cast<UINT64>(Position - From) >> (BytesPerCharacter - 1);
  }

  void Count(UINT64 Characters) { Produced = SaturatingAdd(Produced, Characters); }

  // One character at the write position, which the caller knows to lie
  // before the end (writing only).
  void Put(CHAR16 Character) {
    Position[0] = static_cast<UINT8>(Character & 0xFF);
    if (BytesPerCharacter == 2) Position[1] = static_cast<UINT8>(Character >> 8);
    Position += BytesPerCharacter;
  }

  // Character Repeat times, as many as fit (writing only; the caller has
  // counted them).
  void Write(UINT64 Repeat, CHAR16 Character) {
    const UINT64 Fits = Room();
    if (Repeat > Fits) Repeat = Fits;
    for (; Repeat != 0; --Repeat) Put(Character);
  }
};

// What one format character (or one directive) expands to.
struct ArgumentText {
  UINTN Flags;
  UINT64 Width;
  UINT64 Precision;
  UINT64 Count;   // characters of the text; for a number, set by the number rules
  CHAR16 Prefix;  // sign or blank before a number, 0 for none
  UINTN GroupPosition;
  bool Grouping;
  const void* Text;  // ASCII, or UCS-2 with FmtWideArgument; not used for numbers
  UINTN DigitCount;  // digits of a number in the scratch area
};

// Argument texts in UCS-2 may point into packed data, so they are read a byte
// at a time.
CHAR16 TextCharacter(const ArgumentText& Argument, UINT64 Index) {
  if ((Argument.Flags & FmtWideArgument) != 0) {
    const UINT8* Bytes = static_cast<const UINT8*>(Argument.Text) + 2 * Index;
    return static_cast<CHAR16>(Bytes[0] | (Bytes[1] << 8));
  }
  return static_cast<const UINT8*>(Argument.Text)[Index];
}

// Characters before the text's terminator, at most Limit.
UINT64 TextLength(const ArgumentText& Argument, UINT64 Limit) {
  const UINT8* Bytes = static_cast<const UINT8*>(Argument.Text);
  UINT64 Count = 0;
  if ((Argument.Flags & FmtWideArgument) != 0) {
    while (Count < Limit && (Bytes[2 * Count] | Bytes[2 * Count + 1]) != 0) ++Count;
  } else {
    while (Count < Limit && Bytes[Count] != 0) ++Count;
  }
  return Count;
}

// A line feed, or a carriage return, at the format position just before Next:
// CR LF for LF, LF CR and CR LF (the pair's second character is consumed),
// and CR alone for a carriage return followed by anything else.
void SelectLineBreak(CHAR16 Character, const FormatText& Format, UINTN* Next, ArgumentText* Argument) {
  const CHAR16 Following = Format.At(*Next);
  Argument->Flags &= ~FmtWideArgument;
  if (Character == u'\n') {
    Argument->Text = CrLfText;
    if (Following == u'\r') ++*Next;
  } else if (Following == u'\n') {
    Argument->Text = CrLfText;
    ++*Next;
  } else {
    Argument->Text = CrText;
  }
}

// Number rules for 'd', 'u', 'x', 'X' and 'p': the digits go into Scratch
// after a 0 byte, least significant first, and the argument text becomes
// that digit string read backwards.
void ExpandNumber(CHAR16 Type, UINT64 Slot, UINT8* Scratch, ArgumentText* Argument) {
  UINTN& Flags = Argument->Flags;
  if (Type == u'p') {
    Flags &= ~(FmtPlusSign | FmtBlankSign | FmtZeroFill);
    Flags |= FmtLong;
  }
  if (Type == u'p' || Type == u'X') Flags |= FmtZeroFill;
  if (Type == u'p' || Type == u'X' || Type == u'x') Flags |= FmtHex;
  if (Type == u'u') {
    Flags &= ~FmtPlusSign;
    Flags |= FmtUnsigned;
  }

  const bool Long = (Flags & FmtLong) != 0;
  UINT64 Value = Long ? Slot : static_cast<UINT64>(static_cast<INT64>(static_cast<INT32>(Slot & 0xFFFFFFFF)));
  const bool Negative = static_cast<INT64>(Value) < 0;

  if ((Flags & FmtPlusSign) != 0) {
    Argument->Prefix = u'+';
  } else if ((Flags & FmtBlankSign) != 0) {
    Argument->Prefix = u' ';
  }

  UINT64 Radix;
  if ((Flags & FmtHex) != 0) {
    Radix = 16;
    if (!Long && Negative) Value &= 0xFFFFFFFF;
  } else {
    Radix = 10;
    if ((Flags & FmtGroupDigits) != 0) {
      Argument->Grouping = true;
      Flags &= ~FmtZeroFill;
      Argument->Precision = 1;
    }
    if (Negative && (Flags & FmtUnsigned) == 0) {
      Flags |= FmtPlusSign;
      Argument->Prefix = u'-';
      Value = 0 - Value;  // unsigned negation keeps the most negative value exact
    } else if ((Flags & FmtUnsigned) != 0 && !Long) {
      Value &= 0xFFFFFFFF;
    }
  }

  const bool Zero = Value == 0;
  UINTN Digits = 0;
  Scratch[0] = 0;
  // The two radixes apart, so that each divides by a constant.
  if (Radix == 16) {
    do {
      Scratch[++Digits] = static_cast<UINT8>(DigitTable[Value & 0xF]);
      Value >>= 4;
    } while (Value != 0);
  } else {
    do {
      Scratch[++Digits] = static_cast<UINT8>(DigitTable[Value % 10]);
      Value /= 10;
    } while (Value != 0);
  }
  if (Zero && Argument->Precision == 0) Digits = 0;
  Argument->DigitCount = Digits;

  UINT64 Count = Digits;
  if (Argument->Grouping) {
    Argument->GroupPosition = Digits % 3 == 0 ? 0 : 3 - Digits % 3;
    if (Digits > 0) Count += (Digits - 1) / 3;
  }
  if (Argument->Prefix != 0) {
    ++Count;
    Argument->Precision = SaturatingAdd(Argument->Precision, 1);
  }
  if ((Flags & (FmtWidthGiven | FmtZeroFill | FmtPrecisionGiven | FmtLeftAlign)) == (FmtWidthGiven | FmtZeroFill)) {
    Argument->Precision = Argument->Width;
  }
  Argument->Count = Count;
  Flags |= FmtDigitsReversed;
}

// 'r': the table's text for success, the five warnings and errors 1 to 33;
// any other status as its low 32 bits in eight hexadecimal digits.
const CHAR8* StatusText(EFI_STATUS Status, CHAR8* Scratch) {
  if ((Status & ErrorBit) == 0) {
    if (Status <= 5) return StatusTextTable[Status];
  } else {
    const UINT64 Code = Status & ~ErrorBit;
    if (Code >= 1 && Code <= 33) return StatusTextTable[5 + Code];
  }
  // The fallback format "%08X" of the status: its low 32 bits, always
  // exactly eight digits.
  *PutHexDigits(Scratch, Status & 0xFFFFFFFF, 8) = 0;
  return Scratch;
}

// The type character of a directive, with the argument it takes.
void ExpandType(CHAR16 Type, const FormatText& Format, UINTN* Next, ArgumentCursor* Arguments, UINT8* Scratch,
                CHAR16* Single, ArgumentText* Argument) {
  // The number types, by far the most frequent, are told apart by plain
  // comparisons before the switch over the rest.
  if (Type == u'x' || Type == u'd' || Type == u'u' || Type == u'X' || Type == u'p') {
    ExpandNumber(Type, Arguments->Take(), Scratch, Argument);
    return;
  }
  CHAR8* ScratchText = reinterpret_cast<CHAR8*>(Scratch);
  switch (Type) {
    case u'a':
    case u's':
    case u'S': {
      const void* Text = reinterpret_cast<const void*>(static_cast<UINTN>(Arguments->Take()));
      if ((Argument->Flags & FmtPrecisionGiven) == 0) Argument->Precision = 0;
      if (Text == nullptr) {
        Argument->Text = NullStringText;
      } else {
        Argument->Text = Text;
        if (Type != u'a') Argument->Flags |= FmtWideArgument;
      }
      return;
    }
    case u'c':
      Single[0] = static_cast<CHAR16>(Arguments->Take() & 0xFFFF);
      Single[1] = 0;
      Argument->Text = Single;
      Argument->Flags |= FmtWideArgument;
      return;
    case u'g': {
      const void* Pointer = reinterpret_cast<const void*>(static_cast<UINTN>(Arguments->Take()));
      if (Pointer == nullptr) {
        Argument->Text = NullGuidText;
        return;
      }
      EFI_GUID Guid;
      __builtin_memcpy(&Guid, Pointer, sizeof Guid);
      // The GUID format "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x":
      // every field fills its width exactly, so the text is always the 36
      // characters written here.
      CHAR8* To = PutHexDigits(ScratchText, Guid.Data1, 8);
      *To++ = '-';
      To = PutHexDigits(To, Guid.Data2, 4);
      *To++ = '-';
      To = PutHexDigits(To, Guid.Data3, 4);
      *To++ = '-';
      for (UINTN Index = 0; Index < 8; ++Index) {
        if (Index == 2) *To++ = '-';
        To = PutHexDigits(To, Guid.Data4[Index], 2);
      }
      *To = 0;
      Argument->Text = ScratchText;
      return;
    }
    case u't': {
      const void* Pointer = reinterpret_cast<const void*>(static_cast<UINTN>(Arguments->Take()));
      if (Pointer == nullptr) {
        Argument->Text = NullTimeText;
        return;
      }
      EFI_TIME Time;
      __builtin_memcpy(&Time, Pointer, sizeof Time);
      FormatToBuffer(ScratchText, ScratchSize, 0, TimeFormat, Time.Month, Time.Day, Time.Year, Time.Hour, Time.Minute);
      Argument->Text = ScratchText;
      return;
    }
    case u'r':
      Argument->Text = StatusText(Arguments->Take(), ScratchText);
      return;
    case u'\n':
    case u'\r':
      SelectLineBreak(Type, Format, Next, Argument);
      return;
    default:
      // '%' and every character without a directive of its own stands for
      // itself and takes no argument.
      Single[0] = Type;
      Single[1] = 0;
      Argument->Text = Single;
      Argument->Flags |= FmtWideArgument;
      return;
  }
}

// Directive parsing after '%'. Returns false when the format ended inside the
// directive: the argument text is then empty but a width still pads.
bool ParseDirective(const FormatText& Format, UINTN* Next, ArgumentCursor* Arguments, UINT8* Scratch, CHAR16* Single,
                    ArgumentText* Argument) {
  UINTN& Flags = Argument->Flags;
  for (;;) {
    const CHAR16 Character = Format.At(*Next);
    if (Character == 0) {
      Argument->Precision = 0;
      Argument->Text = EmptyText;
      return false;
    }
    ++*Next;
    switch (Character) {
      case u'-':
        Flags |= FmtLeftAlign;
        break;
      case u'+':
        Flags |= FmtPlusSign;
        break;
      case u' ':
        Flags |= FmtBlankSign;
        break;
      case u',':
        Flags |= FmtGroupDigits;
        break;
      case u'l':
      case u'L':
        Flags |= FmtLong;
        break;
      case u'.':
        Flags |= FmtPrecisionGiven;
        break;
      case u'*': {
        const UINT64 Value = Arguments->Take();
        if ((Flags & FmtPrecisionGiven) != 0) {
          Argument->Precision = Value;
        } else {
          Argument->Width = Value;
          Flags |= FmtWidthGiven;
        }
        break;
      }
      default: {
        if (!IsDecimalDigit(Character)) {
          ExpandType(Character, Format, Next, Arguments, Scratch, Single, Argument);
          return true;
        }
        if (Character == u'0' && (Flags & FmtPrecisionGiven) == 0) Flags |= FmtZeroFill;
        // A digit run is one number; one too large for 64 bits reads as all ones.
        UINT64 Value = Character - u'0';
        while (IsDecimalDigit(Format.At(*Next))) {
          const UINT64 Digit = Format.At(*Next) - u'0';
          if (__builtin_mul_overflow(Value, 10, &Value) || __builtin_add_overflow(Value, Digit, &Value)) Value = ~0ull;
          ++*Next;
        }
        if ((Flags & FmtPrecisionGiven) != 0) {
          Argument->Precision = Value;
        } else {
          Argument->Width = Value;
          Flags |= FmtWidthGiven;
        }
        break;
      }
    }
  }
}

// The output step, the same for every argument text: left padding, sign and
// zeros (numbers) or blanks (texts) up to the precision, the characters with
// the digit-group commas, and right padding.
void EmitArgument(Writer* Output, ArgumentText* Argument, const UINT8* Scratch) {
  const UINTN Flags = Argument->Flags;
  const bool Number = (Flags & FmtDigitsReversed) != 0;
  UINT64 Count = Argument->Count;
  if (!Number) {
    UINT64 Limit = TextLengthBound;
    if ((Flags & FmtPrecisionGiven) != 0 && Argument->Precision < Limit) Limit = Argument->Precision;
    Count = TextLength(*Argument, Limit);
  }
  UINT64 Precision = Argument->Precision > Count ? Argument->Precision : Count;
  const bool WidthGiven = (Flags & FmtWidthGiven) != 0;
  const bool LeftAlign = (Flags & FmtLeftAlign) != 0;

  // The sign, zeros or blanks and characters below fill the precision
  // exactly, and the padding brings that up to the width: the count is known
  // before anything is written.
  Output->Count(WidthGiven && Argument->Width > Precision ? Argument->Width : Precision);
  if (Output->CountOnly || Output->Start == nullptr) return;

  if (WidthGiven && !LeftAlign && Argument->Width > Precision) Output->Write(Argument->Width - Precision, u' ');

  UINT64 Index = 0;
  if (Number) {
    if (Argument->Prefix != 0) {
      Output->Write(1, Argument->Prefix);
      Index = 1;
    }
    Output->Write(Precision - Count, u'0');
  } else {
    Output->Write(Precision - Count, u' ');
  }

  if (Argument->Grouping) {
    UINTN Digit = Argument->DigitCount;
    UINTN GroupPosition = Argument->GroupPosition;
    // Writing stops at the end of the buffer.
    while (Index < Count && !Output->Full()) {
      const CHAR16 Character = Scratch[Digit];
      if (Digit != 0) --Digit;
      if (Character == 0) break;
      Output->Write(1, Character);
      if (++GroupPosition == 3) {
        GroupPosition = 0;
        ++Index;
        if (Index < Count) Output->Write(1, u',');
      }
      ++Index;
    }
  } else {
    // The characters from Index on, as many as fit. Without grouping a
    // number's text is exactly its digits after the prefix.
    UINT64 Take = Index < Count ? Count - Index : 0;
    const UINT64 Fits = Output->Room();
    if (Take > Fits) Take = Fits;
    if (Number) {
      for (UINTN Digit = Argument->DigitCount; Take != 0; --Take, --Digit) Output->Put(Scratch[Digit]);
    } else {
      for (; Take != 0; --Take, ++Index) Output->Put(TextCharacter(*Argument, Index));
    }
  }

  if (WidthGiven && LeftAlign && Argument->Width > Precision) Output->Write(Argument->Width - Precision, u' ');
}

}  // namespace

UINTN FormatCore(void* Buffer, UINTN BufferSize, UINTN Flags, const void* Format, FormatArgList Args) {
  if (Format == nullptr) return 0;
  const UINTN FormatLength = (Flags & FmtWideFormat) != 0
                                 ? WideLengthBounded(static_cast<const CHAR16*>(Format), MaxTextLength + 1)
                                 : AsciiLengthBounded(static_cast<const CHAR8*>(Format));
  if (FormatLength > MaxTextLength) return 0;
  return FormatCoreMeasured(Buffer, BufferSize, Flags, Format, Args);
}

UINTN FormatCoreMeasured(void* Buffer, UINTN BufferSize, UINTN Flags, const void* Format, FormatArgList Args) {
  UINTN Written = 0;
  const UINTN Produced = FormatAndCount(Buffer, BufferSize, Flags, Format, Args, false, &Written);
  return (Flags & FmtCountOnly) != 0 ? Produced : Written;
}

UINTN FormatAndCount(void* Buffer, UINTN BufferSize, UINTN Flags, const void* Format, FormatArgList Args,
                     bool CountPastEnd, UINTN* Written) {
  *Written = 0;
  const bool CountOnly = (Flags & FmtCountOnly) != 0;
  if (!CountOnly && (BufferSize == 0 || Buffer == nullptr)) return 0;
  if (BufferSize > MaxTextLength) return 0;
  const FormatText Text{Format, (Flags & FmtWideFormat) != 0};

  Flags &= CallerFlags;
  Writer Output{};
  Output.BytesPerCharacter = (Flags & FmtWideOutput) != 0 ? 2 : 1;
  Output.CountOnly = CountOnly;
  if (Buffer != nullptr && BufferSize != 0) {
    Output.Start = static_cast<UINT8*>(Buffer);
    Output.Position = Output.Start;
    Output.End = Output.Start + (BufferSize - 1) * Output.BytesPerCharacter;
  }
  UINT8* const Start = Output.Start;

  ArgumentCursor Arguments{Args, 0};
  UINT8 Scratch[ScratchSize];
  CHAR16 Single[2];
  UINTN Next = 0;
  for (;;) {
    CHAR16 Character = Text.At(Next);
    if (Character == 0) break;
    if (Output.Full()) {
      if (!CountPastEnd || CountOnly) break;
      // The buffer is full: the rest of the expansion is only counted.
      Output.CountOnly = true;
      Output.Start = nullptr;
    }
    if (IsLiteral(Character)) {
      // A run of characters that stand for themselves goes straight to the
      // output: each would be a one-character text without padding.
      if (Output.CountOnly) {
        UINTN Run = 0;
        do {
          ++Run;
        } while (IsLiteral(Text.At(Next + Run)));
        Output.Count(Run);
        Next += Run;
      } else if (Text.Wide && Output.BytesPerCharacter == 2) {
        // UCS-2 into UCS-2, the growable text's case: a plain copy up to the
        // end of the writable area.
        const CHAR16* From = static_cast<const CHAR16*>(Format) + Next;
        UINT8* To = Output.Position;
        while (To < Output.End) {
          __builtin_memcpy(To, &Character, sizeof Character);
          To += sizeof Character;
          Character = *++From;
          if (!IsLiteral(Character)) break;
        }
        Next = static_cast<UINTN>(From - static_cast<const CHAR16*>(Format));
        UINT8* const Before = Output.Position;
        Output.Position = To;
        Output.Count(Output.WrittenSince(Before));
      } else {
        UINT8* const Before = Output.Position;
        do {
          Output.Put(Character);
          Character = Text.At(++Next);
        } while (IsLiteral(Character) && !Output.Full());
        Output.Count(Output.WrittenSince(Before));
      }
      continue;
    }
    ++Next;

    ArgumentText Argument{};
    Argument.Flags = Flags;
    Argument.Precision = 1;
    bool FormatGoesOn = true;
    if (Character == u'%') {
      FormatGoesOn = ParseDirective(Text, &Next, &Arguments, Scratch, Single, &Argument);
    } else {
      SelectLineBreak(Character, Text, &Next, &Argument);
    }
    EmitArgument(&Output, &Argument, Scratch);
    if (!FormatGoesOn) break;
  }

  if (!CountOnly) {
    // The write position never passes the last slot, which is the terminator's.
    *Written = static_cast<UINTN>(Output.WrittenSince(Start));
    FillChars(Output.Position, Output.Position + Output.BytesPerCharacter, 1, 0, Output.BytesPerCharacter);
  }
  return static_cast<UINTN>(Output.Produced);
}
