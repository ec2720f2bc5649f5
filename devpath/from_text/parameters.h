// The parameter cursor of the keyword parsers: takes the parameters of one
// node in text order and reads each as the type of the field it fills, so
// that the conversion rules (automatic radix, cut to the field's width, words
// of enumerated fields) are written once. Whatever a parameter holds, the
// cursor gives a value; what it had to read past is recorded as a note when
// a sink is given (devpath/text_notes.h) and costs nothing otherwise.
#pragma once

#include "base/pool_buffer.h"
#include "devpath/core/number.h"
#include "devpath/nodes/kind.h"
#include "devpath/text_notes.h"
#include "uefi/base.h"

class ParameterCursor {
 public:
  // Text is the writable parameter list of one node; it is split in place.
  // Node numbers the notes.
  explicit ParameterCursor(CHAR16* Text, const TextNoteSink* Notes = nullptr, UINTN Node = 0)
      : Rest(Text), Notes(Notes), Node(Node) {}
  // For whole-text conversion: the parser's node is made at the end of
  // Output (BuiltInOutput) instead of in a pool block of its own.
  // Text[0..Length) is the list inside the caller's text, which stays as it
  // is: numbers that make up their whole parameter are read from it there,
  // and the list is copied into Scratch, which must have room for Length + 1
  // characters, only when a parameter is first needed as a text of its own.
  // A list within MaxTextLength holds no parameter that the number parsers
  // would refuse, so its numbers are read without measuring each one first.
  ParameterCursor(const CHAR16* Text, UINTN Length, PoolBuffer* Scratch, const TextNoteSink* Notes, UINTN Node,
                  PoolBuffer* Output)
      : Rest(nullptr),
        Notes(Notes),
        Node(Node),
        Output(Output),
        Source(Text),
        SourceEnd(Text + Length),
        Scratch(Scratch),
        Measured(Length <= MaxTextLength) {}

  // A new zero-filled node of Length bytes with its header set, or null
  // when Length does not fit the 16-bit Length field or there is no memory.
  // Without an Output it is a pool node (NewDeviceNode) that the caller
  // owns; with one, the first node a parser makes is the Length bytes
  // added to the end of Output.
  EFI_DEVICE_PATH_PROTOCOL* NewNode(UINT8 Type, UINT8 SubType, UINTN Length);
  template <typename Kind>
  EFI_DEVICE_PATH_PROTOCOL* NewNode(UINTN Length = Kind::Size) {
    return NewNode(Kind::Type, Kind::SubType, Length);
  }
  // True when Built is the node made at the end of Output.
  bool BuiltInOutput(const EFI_DEVICE_PATH_PROTOCOL* Built) const {
    return Built != nullptr && InOutput && reinterpret_cast<const UINT8*>(Built) == Output->Bytes + OutputStart;
  }
  // True when a node was made in Output, whatever the parser returned.
  bool MadeInOutput() const { return InOutput; }
  // Where Output ended before the parser's node.
  UINTN OutputBefore() const { return OutputStart; }

  // The next parameter's text; the empty text once the list is used up.
  CHAR16* Next() {
    if (Source != nullptr) CopyRest();
    ++Count;
    return TakeNextParam(&Rest);
  }
  // The text not taken yet, for parsers that take the whole rest as a list.
  CHAR16* Remaining() {
    if (Source != nullptr) CopyRest();
    return Rest;
  }
  bool AtEnd() const { return Source != nullptr ? Source == SourceEnd : *Rest == 0; }
  // Parameters taken so far: the number of the one taken last.
  UINTN Taken() const { return Count; }

  // The next parameter as a number of the field's type (the automatic radix:
  // hexadecimal after 0x, else decimal), cut to the field's width. The empty
  // text and a text with no number give 0.
  // (Out of line, one copy for each type: the parsers' many calls then pass
  // nothing but the cursor, which keeps the image small.)
  // (The copy returns the full value, cut here: a body of the type it calls
  // is a jump to it.)
  template <typename T>
  T Number() {
    return static_cast<T>(NumberUpTo<MaximumOf<T>(), false>());
  }
  // A parameter already taken, read as Number reads one.
  template <typename T>
  T NumberOf(const CHAR16* Text) {
    return NumberAt<T>(Text, Count);
  }
  // A parameter already taken, read as Number reads one for a field of at
  // most Maximum.
  UINT64 NumberOfAtMost(const CHAR16* Text, UINT64 Maximum) { return ReadNumber(Text, Maximum, false, Count); }
  // A parameter taken earlier, its notes under its own number Parameter.
  template <typename T>
  T NumberAt(const CHAR16* Text, UINTN Parameter) {
    return static_cast<T>(ReadNumber(Text, MaximumOf<T>(), false, Parameter));
  }
  // The next parameter as hexadecimal digits, with or without 0x.
  template <typename T>
  T HexNumber() {
    return static_cast<T>(NumberUpTo<MaximumOf<T>(), true>());
  }
  // A part of a parameter taken, read as HexTextToUint reads it, without
  // notes.
  UINT64 HexOf(const CHAR16* Text) const {
    if (!Measured) return HexTextToUint(Text);
    const CHAR16* End;
    UINT64 Value = 0;
    ScanHexText(Text, &End, &Value);
    return Value;
  }
  // An empty parameter gives Empty, any other is read as Number reads it.
  template <typename T>
  T NumberOr(T Empty) {
    return static_cast<T>(NumberOrValue(Empty, MaximumOf<T>()));
  }
  // A value of the caller's making cut to the field's width, with a note
  // when it does not fit.
  template <typename T>
  T Narrow(UINT64 Value) {
    if (Notes != nullptr && Value > MaximumOf<T>()) Note(TextNoteKind::NumberTooWide);
    return static_cast<T>(Value);
  }

  // The next parameter as one of the field's words, else as a number.
  template <typename T>
  T WordOrNumber(FieldWords Words) {
    return static_cast<T>(WordValue(Words, MaximumOf<T>(), true));
  }
  // The next parameter as one of the field's words, else Otherwise (with a
  // note for any text that is not one of them).
  template <typename T>
  T Word(FieldWords Words, T Otherwise) {
    return static_cast<T>(WordValue(Words, Otherwise, false));
  }
  // A parameter already taken, read as Word reads one.
  template <typename T>
  T WordOf(FieldWords Words, const CHAR16* Text, T Otherwise) {
    UINT32 Value;
    if (FindWord(Words, Text, &Value)) return static_cast<T>(Value);
    if (Notes != nullptr && Text[0] != 0) Note(TextNoteKind::UnknownWord);
    return Otherwise;
  }
  // True when Text is one of the words, with its value in *Value.
  static bool FindWord(FieldWords Words, const CHAR16* Text, UINT32* Value);

  // The next parameter as a GUID, zero when it is none.
  EFI_GUID Guid();
  EFI_GUID GuidAt(const CHAR16* Text, UINTN Parameter) const;
  // The next parameter as an address into its field; a text that is no
  // address leaves the field as it is (zero). The At forms read a parameter
  // taken earlier, numbered Parameter.
  void Ipv4Address(UINT8* Field) { Address(Field, false); }
  void Ipv6Address(UINT8* Field) { Address(Field, true); }
  void Ipv4AddressAt(UINT8* Field, const CHAR16* Text, UINTN Parameter) const {
    AddressAt(Field, Text, Parameter, false);
  }
  void Ipv6AddressAt(UINT8* Field, const CHAR16* Text, UINTN Parameter) const {
    AddressAt(Field, Text, Parameter, true);
  }
  // A hardware address of AddressBytes bytes written as two hexadecimal
  // digits per byte, no separators, no prefix (MAC, Bluetooth and Bluetooth
  // LE). Anything short of that many digits leaves the field zero; later
  // characters are not looked at.
  void HexAddress(UINT8* Field, UINTN AddressBytes) {
    const CHAR16* Text = Next();
    HexAddressAt(Field, AddressBytes, Text, Count);
  }
  void HexAddressAt(UINT8* Field, UINTN AddressBytes, const CHAR16* Text, UINTN Parameter) const;

  // The readers in the caller's text: each takes the next parameter when it
  // reads there as the forms above read it, ends at its ',' or the list's
  // end and needs no note, and returns true; otherwise it takes nothing and
  // returns false, and the parameter is taken as a text of its own (Next).
  // They spare the common parameters the copy and split of the list. The
  // list's ')' and ',' stop every scan as the terminator of a split
  // parameter does, so both readings give the same result.
  __attribute__((noinline)) bool WordInPlace(FieldWords Words, UINT32* Value);
  bool GuidInPlace(EFI_GUID* Guid) { return ValueInPlace(reinterpret_cast<UINT8*>(Guid), GuidValue); }
  bool Ipv4InPlace(UINT8* Field) { return ValueInPlace(Field, Ipv4Value); }
  bool Ipv6InPlace(UINT8* Field) { return ValueInPlace(Field, Ipv6Value); }
  // An EUI-64 written as eight groups of two hexadecimal digits with a '-'
  // between two, its eight bytes in text order.
  bool Eui64InPlace(UINT8* Field) { return ValueInPlace(Field, Eui64Value); }
  // A number of at most Maximum, as Number reads it; the empty parameter
  // is not read here.
  __attribute__((noinline)) bool NumberInPlace(UINT64 Maximum, UINT64* Value);

  // Records a note of Kind for the parameter taken last.
  void Note(TextNoteKind Kind) const { NoteAt(Kind, Count); }
  // Records a note when parameters are left that the parser did not take.
  void NoteUntaken() const {
    if (Notes != nullptr && !AtEnd()) NoteAt(TextNoteKind::ExtraParameters, Count + 1);
  }
  bool Noting() const { return Notes != nullptr; }

 private:
  template <typename T>
  static constexpr UINT64 MaximumOf() {
    return static_cast<UINT64>(static_cast<T>(~static_cast<T>(0)));
  }
  // The value that TextToUintAuto (HexTextToUint when Hexadecimal) gives
  // for Text, and the notes of what the reading passed over, from one scan.
  UINT64 ReadNumber(const CHAR16* Text, UINT64 Maximum, bool Hexadecimal, UINTN Parameter) const;
  // The out-of-line copies of Number and HexNumber, one for each field width.
  template <UINT64 Maximum, bool Hexadecimal>
  __attribute__((noinline)) UINT64 NumberUpTo() {
    return NextNumber(Maximum, Hexadecimal);
  }
  // The next parameter read as ReadNumber reads it: the common forms in the
  // list itself, every other from its split text (SplitNumber, out of line so
  // that the common forms need no frame).
  __attribute__((noinline)) UINT64 NextNumber(UINT64 Maximum, bool Hexadecimal);
  __attribute__((noinline)) UINT64 SplitNumber(UINT64 Maximum, bool Hexadecimal);
  // The out-of-line bodies of NumberOr, WordOrNumber (OrNumber, Otherwise
  // the field's maximum) and Word, one for all field types.
  UINT64 NumberOrValue(UINT64 Empty, UINT64 Maximum);
  UINT64 WordValue(FieldWords Words, UINT64 Otherwise, bool OrNumber);
  // The values that ValueInPlace reads: a GUID, an EUI-64, or an IPv4 or
  // IPv6 address.
  enum InPlaceValue : UINT8 { GuidValue, Eui64Value, Ipv4Value, Ipv6Value };
  // GuidInPlace, Eui64InPlace, Ipv4InPlace and the in-place reading of Guid
  // and Address: one body for all, which differ only in their scan and size.
  __attribute__((noinline)) bool ValueInPlace(UINT8* Field, InPlaceValue Kind);
  // Ipv4Address and Ipv6Address, and their At forms: one body each for
  // both kinds of address.
  void Address(UINT8* Field, bool Ipv6);
  void AddressAt(UINT8* Field, const CHAR16* Text, UINTN Parameter, bool Ipv6) const;
  // NewNode's node in Output when it is long or Output must grow for it.
  __attribute__((noinline)) EFI_DEVICE_PATH_PROTOCOL* NewNodeOutOfLine(UINT8 Type, UINT8 SubType, UINTN Length);
  inline UINT8* TakeInOutput(UINTN Length);
  // The header of the zero-filled node at Place.
  static inline EFI_DEVICE_PATH_PROTOCOL* SetHeader(UINT8* Place, UINT8 Type, UINT8 SubType, UINTN Length);
  // True while the list is read in the caller's text.
  bool InPlace() const { return Source != nullptr && Measured; }
  // True when Position ends a parameter in the caller's text.
  bool EndsParameter(const CHAR16* Position) const { return Position == SourceEnd || *Position == u','; }
  // Takes the parameter that ends at End in the caller's text.
  void TakeInPlace(const CHAR16* End) {
    ++Count;
    Source = End == SourceEnd ? End : End + 1;
  }
  // True when Position ends a parameter of the list, in the caller's text
  // or in Scratch: a ',', the list's end or the terminator.
  bool EndsParameterHere(const CHAR16* Position) const {
    return *Position == u',' || Position == SourceEnd || *Position == 0;
  }
  // Takes the parameter that ends at End, in the caller's text or in
  // Scratch, whose start *Place points to, as a number of Value. A ',' never
  // stands at the list's end, the ')' that closes it.
  UINT64 TakeNumber(const CHAR16** Place, const CHAR16* End, UINT64 Value) {
    ++Count;
    *Place = End + (*End == u',' ? 1 : 0);
    return Value;
  }
  // Copies the rest of the caller's list into Scratch, where it is split.
  void CopyRest();
  void NoteAt(TextNoteKind Kind, UINTN Parameter) const;

  CHAR16* Rest;
  const TextNoteSink* Notes;
  UINTN Node;
  UINTN Count = 0;
  PoolBuffer* Output = nullptr;
  UINTN OutputStart = 0;
  bool InOutput = false;
  // The rest of the list while it is still read in the caller's text.
  const CHAR16* Source = nullptr;
  const CHAR16* SourceEnd = nullptr;
  PoolBuffer* Scratch = nullptr;
  bool Measured = false;
  // Set while NumberInPlace reads: a number that NextNumber does not read in
  // the list is then left untaken (Deferred set) instead of split.
  bool Deferring = false;
  bool Deferred = false;
};
