// The format engine: directive-driven expansion of ASCII or UCS-2 format text
// into ASCII or UCS-2 output, or counting only.
//
// Arguments travel as an array of 64-bit slots rather than C varargs, so the
// engine behaves the same under the host's and the image's calling
// conventions, and a directive beyond the last argument reads 0 (or a null
// pointer) instead of whatever lies past the list.
#pragma once

#include "print/format_check.h"
#include "uefi/base.h"

// Flag word bits. Callers set only FmtWideOutput, FmtWideFormat and
// FmtCountOnly; the engine owns the others for each directive.
constexpr UINTN FmtLeftAlign = 0x0001;
constexpr UINTN FmtPlusSign = 0x0002;
constexpr UINTN FmtBlankSign = 0x0004;
constexpr UINTN FmtGroupDigits = 0x0008;
constexpr UINTN FmtLong = 0x0010;
constexpr UINTN FmtZeroFill = 0x0020;
constexpr UINTN FmtWideOutput = 0x0040;
constexpr UINTN FmtHex = 0x0080;
constexpr UINTN FmtWideFormat = 0x0100;
constexpr UINTN FmtWidthGiven = 0x0200;
constexpr UINTN FmtWideArgument = 0x0400;
constexpr UINTN FmtPrecisionGiven = 0x0800;
constexpr UINTN FmtDigitsReversed = 0x1000;
constexpr UINTN FmtCountOnly = 0x2000;
constexpr UINTN FmtUnsigned = 0x4000;

struct FormatArgList {
  const UINT64* Slots;
  UINTN Count;
};

extern const CHAR8 DigitTable[17];
extern const CHAR8* const StatusTextTable[39];

// BufferSize is in output characters, terminator included. Returns the
// characters produced (count-only) or written, terminator not counted. A
// rejected call (no format, a format or BufferSize above MaxTextLength, or no
// buffer when writing) returns 0 and writes nothing. Argument texts are
// measured no further than MaxTextLength + 1 characters, and counts too large
// for 64 bits stay at all ones.
UINTN FormatCore(void* Buffer, UINTN BufferSize, UINTN Flags, const void* Format, FormatArgList Args);

// Writes Character Count times from Position, stopping at End; returns the new
// position. BytesPerCharacter is 1 or 2.
UINT8* FillChars(UINT8* Position, const UINT8* End, INTN Count, CHAR16 Character, UINTN BytesPerCharacter);

// Packing of one argument into its 64-bit slot: signed integers are sign
// extended, unsigned ones zero extended, pointers keep their address.
constexpr UINT64 FormatSlot(bool Value) { return Value ? 1 : 0; }
constexpr UINT64 FormatSlot(char Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(signed char Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(short Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(int Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(long Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(long long Value) { return static_cast<UINT64>(Value); }
constexpr UINT64 FormatSlot(unsigned char Value) { return Value; }
constexpr UINT64 FormatSlot(unsigned short Value) { return Value; }
constexpr UINT64 FormatSlot(char16_t Value) { return Value; }
constexpr UINT64 FormatSlot(unsigned int Value) { return Value; }
constexpr UINT64 FormatSlot(unsigned long Value) { return Value; }
constexpr UINT64 FormatSlot(unsigned long long Value) { return Value; }
inline UINT64 FormatSlot(decltype(nullptr)) { return 0; }
template <typename T>
inline UINT64 FormatSlot(const T* Pointer) {
  return reinterpret_cast<UINTN>(Pointer);
}

// FormatCore over the arguments given. The format is checked against them
// when the program is built (print/format_check.h); its kind (ASCII or UCS-2)
// must be the one Flags names.
template <typename... Arguments>
inline UINTN FormatToBuffer(void* Buffer, UINTN BufferSize, UINTN Flags, CheckedAsciiFormat<Arguments...> Format,
                            Arguments... Values) {
  const UINT64 Slots[sizeof...(Arguments) + 1] = {FormatSlot(Values)..., 0};
  return FormatCore(Buffer, BufferSize, Flags, Format.Text, FormatArgList{Slots, sizeof...(Arguments)});
}
template <typename... Arguments>
inline UINTN FormatToBuffer(void* Buffer, UINTN BufferSize, UINTN Flags, CheckedFormat<Arguments...> Format,
                            Arguments... Values) {
  const UINT64 Slots[sizeof...(Arguments) + 1] = {FormatSlot(Values)..., 0};
  return FormatCore(Buffer, BufferSize, Flags, Format.Text, FormatArgList{Slots, sizeof...(Arguments)});
}

// UCS-2 format into a UCS-2 buffer whose size is given in bytes.
template <typename... Arguments>
inline UINTN FormatToWideBuffer(CHAR16* Buffer, UINTN BufferSizeInBytes, CheckedFormat<Arguments...> Format,
                                Arguments... Values) {
  return FormatToBuffer(Buffer, BufferSizeInBytes / 2, FmtWideFormat | FmtWideOutput, Format, Values...);
}
