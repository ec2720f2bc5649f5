// Compile-time check of a format text against the types of its arguments.
//
// The front ends of the format engine take the format as a CheckedFormat of
// their argument types. Its constructor from a string literal is consteval:
// it walks the format's directives as the engine does and fails the build
// when a directive is given an argument of the wrong kind (a 64-bit number
// to '%x', an ASCII text to '%s', a UCS-2 text to '%a') or when the format
// takes more or fewer arguments than the call passes. Nothing of the check
// is left at run time: a CheckedFormat is the format pointer alone.
//
// A format that is not a literal (one taken from a table) is passed as
// RuntimeFormat(Text) and is not checked; a table of formats is checked
// with FormatMatches in a static_assert beside it.
#pragma once

#include "uefi/base.h"

// What one argument is, as far as the directives care.
enum class FormatArgumentKind : UINT8 {
  Unsupported,   // a type no directive takes
  Integer16,     // an integer (or character) of at most 16 bits
  Integer32,     // an integer of 17 to 32 bits
  Integer64,     // a 64-bit integer
  AsciiText,     // pointer to CHAR8
  WideText,      // pointer to CHAR16
  Guid,          // pointer to EFI_GUID
  Time,          // pointer to EFI_TIME
  NullPointer,   // nullptr: any pointer directive prints its null text
  OtherPointer,  // any other pointer ('%p' only)
};

// The kind of an argument type. An enumeration counts as the integer of its
// size; a type with no kind below is refused by every directive.
template <typename T>
struct FormatArgumentOf {
  static constexpr FormatArgumentKind Kind = !__is_enum(T)    ? FormatArgumentKind::Unsupported
                                             : sizeof(T) <= 2 ? FormatArgumentKind::Integer16
                                             : sizeof(T) <= 4 ? FormatArgumentKind::Integer32
                                                              : FormatArgumentKind::Integer64;
};

template <UINTN Bytes>
struct FormatIntegerArgument {
  static constexpr FormatArgumentKind Kind = Bytes <= 2   ? FormatArgumentKind::Integer16
                                             : Bytes <= 4 ? FormatArgumentKind::Integer32
                                                          : FormatArgumentKind::Integer64;
};
template <>
struct FormatArgumentOf<bool> : FormatIntegerArgument<sizeof(bool)> {};
template <>
struct FormatArgumentOf<char> : FormatIntegerArgument<sizeof(char)> {};
template <>
struct FormatArgumentOf<signed char> : FormatIntegerArgument<sizeof(signed char)> {};
template <>
struct FormatArgumentOf<unsigned char> : FormatIntegerArgument<sizeof(unsigned char)> {};
template <>
struct FormatArgumentOf<short> : FormatIntegerArgument<sizeof(short)> {};
template <>
struct FormatArgumentOf<unsigned short> : FormatIntegerArgument<sizeof(unsigned short)> {};
template <>
struct FormatArgumentOf<char16_t> : FormatIntegerArgument<sizeof(char16_t)> {};
template <>
struct FormatArgumentOf<int> : FormatIntegerArgument<sizeof(int)> {};
template <>
struct FormatArgumentOf<unsigned int> : FormatIntegerArgument<sizeof(unsigned int)> {};
template <>
struct FormatArgumentOf<long> : FormatIntegerArgument<sizeof(long)> {};
template <>
struct FormatArgumentOf<unsigned long> : FormatIntegerArgument<sizeof(unsigned long)> {};
template <>
struct FormatArgumentOf<long long> : FormatIntegerArgument<sizeof(long long)> {};
template <>
struct FormatArgumentOf<unsigned long long> : FormatIntegerArgument<sizeof(unsigned long long)> {};

template <FormatArgumentKind PointerKind>
struct FormatPointerArgument {
  static constexpr FormatArgumentKind Kind = PointerKind;
};
template <typename T>
struct FormatArgumentOf<T*> : FormatPointerArgument<FormatArgumentKind::OtherPointer> {};
template <>
struct FormatArgumentOf<decltype(nullptr)> : FormatPointerArgument<FormatArgumentKind::NullPointer> {};
template <>
struct FormatArgumentOf<CHAR8*> : FormatPointerArgument<FormatArgumentKind::AsciiText> {};
template <>
struct FormatArgumentOf<const CHAR8*> : FormatPointerArgument<FormatArgumentKind::AsciiText> {};
template <>
struct FormatArgumentOf<CHAR16*> : FormatPointerArgument<FormatArgumentKind::WideText> {};
template <>
struct FormatArgumentOf<const CHAR16*> : FormatPointerArgument<FormatArgumentKind::WideText> {};
template <>
struct FormatArgumentOf<EFI_GUID*> : FormatPointerArgument<FormatArgumentKind::Guid> {};
template <>
struct FormatArgumentOf<const EFI_GUID*> : FormatPointerArgument<FormatArgumentKind::Guid> {};
template <>
struct FormatArgumentOf<EFI_TIME*> : FormatPointerArgument<FormatArgumentKind::Time> {};
template <>
struct FormatArgumentOf<const EFI_TIME*> : FormatPointerArgument<FormatArgumentKind::Time> {};

// Why a format does not match its arguments.
enum class FormatMismatch : UINT8 {
  None,
  TooFewArguments,
  TooManyArguments,
  WrongArgumentType,
};

// Whether a directive of type Type (Long: 'l' or 'L' given) takes an
// argument of kind Kind. A '*' is checked with Type '*'.
constexpr bool FormatDirectiveTakes(UINTN Type, bool Long, FormatArgumentKind Kind) {
  const bool Integer = Kind == FormatArgumentKind::Integer16 || Kind == FormatArgumentKind::Integer32 ||
                       Kind == FormatArgumentKind::Integer64;
  const bool Null = Kind == FormatArgumentKind::NullPointer;
  switch (Type) {
    case '*':
      return Integer;
    case 'a':
      return Kind == FormatArgumentKind::AsciiText || Null;
    case 's':
    case 'S':
      return Kind == FormatArgumentKind::WideText || Null;
    case 'g':
      return Kind == FormatArgumentKind::Guid || Null;
    case 't':
      return Kind == FormatArgumentKind::Time || Null;
    case 'c':
      // The engine reads 16 bits.
      return Kind == FormatArgumentKind::Integer16;
    case 'r':
      return Kind == FormatArgumentKind::Integer64;
    case 'd':
    case 'u':
    case 'x':
    case 'X':
      // Without 'l' the engine reads the low 32 bits: a 64-bit value would
      // lose its upper half.
      return Long ? Integer : Kind == FormatArgumentKind::Integer16 || Kind == FormatArgumentKind::Integer32;
    case 'p':
      return Integer || Null || Kind == FormatArgumentKind::OtherPointer || Kind == FormatArgumentKind::AsciiText ||
             Kind == FormatArgumentKind::WideText || Kind == FormatArgumentKind::Guid ||
             Kind == FormatArgumentKind::Time;
    default:
      return false;
  }
}

// Whether a type character takes an argument: every other character,
// '%' included, prints itself.
constexpr bool FormatTypeTakesArgument(UINTN Type) {
  switch (Type) {
    case 'a':
    case 's':
    case 'S':
    case 'c':
    case 'g':
    case 't':
    case 'r':
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'p':
      return true;
    default:
      return false;
  }
}

// Walks Format[0..Length) (or to its terminator) as the engine parses it and
// matches each argument a directive takes against Kinds[0..Count).
template <typename Character>
constexpr FormatMismatch CheckFormat(const Character* Format, UINTN Length, const FormatArgumentKind* Kinds,
                                     UINTN Count) {
  UINTN Next = 0;  // the next argument
  UINTN Index = 0;
  const auto At = [&](UINTN Place) -> UINTN { return Place < Length ? static_cast<UINTN>(Format[Place]) : 0; };
  while (At(Index) != 0) {
    if (At(Index++) != '%') continue;
    bool Long = false;
    for (;;) {
      const UINTN Type = At(Index);
      if (Type == 0) break;  // a directive the format's end cuts short takes no argument
      ++Index;
      if (Type == '-' || Type == '+' || Type == ' ' || Type == ',' || Type == '.' || (Type >= '0' && Type <= '9')) {
        continue;
      }
      if (Type == 'l' || Type == 'L') {
        Long = true;
        continue;
      }
      if (Type == '*' || FormatTypeTakesArgument(Type)) {
        if (Next == Count) return FormatMismatch::TooFewArguments;
        if (!FormatDirectiveTakes(Type, Long, Kinds[Next++])) return FormatMismatch::WrongArgumentType;
        if (Type == '*') continue;
      }
      break;
    }
  }
  return Next == Count ? FormatMismatch::None : FormatMismatch::TooManyArguments;
}

template <typename Character, typename... Arguments>
constexpr FormatMismatch CheckFormatFor(const Character* Format, UINTN Length) {
  const FormatArgumentKind Kinds[sizeof...(Arguments) + 1] = {FormatArgumentOf<Arguments>::Kind...,
                                                              FormatArgumentKind::Unsupported};
  return CheckFormat(Format, Length, Kinds, sizeof...(Arguments));
}

// Whether Format takes exactly arguments of the types given, in order:
// static_assert(FormatMatches<UINT32>(u"0x%x")).
template <typename... Arguments, typename Character>
consteval bool FormatMatches(const Character* Format) {
  return CheckFormatFor<Character, Arguments...>(Format, ~static_cast<UINTN>(0)) == FormatMismatch::None;
}

// A format text that is not checked: for formats taken from a table.
template <typename Character>
struct RuntimeFormatText {
  const Character* Text;
};
template <typename Character>
constexpr RuntimeFormatText<Character> RuntimeFormat(const Character* Text) {
  return {Text};
}

// Not constexpr: a check that reaches one of these fails the build, and the
// compiler's message names the reason.
void FormatTakesMoreArgumentsThanTheCallPasses();
void FormatTakesFewerArgumentsThanTheCallPasses();
void FormatArgumentTypeDoesNotMatchItsDirective();

template <typename Character, typename... Arguments>
struct BasicCheckedFormat {
  const Character* Text;

  template <UINTN Size>
  consteval BasicCheckedFormat(const Character (&Literal)[Size]) : Text(Literal) {
    switch (CheckFormatFor<Character, Arguments...>(Literal, Size)) {
      case FormatMismatch::None:
        break;
      case FormatMismatch::TooFewArguments:
        FormatTakesMoreArgumentsThanTheCallPasses();
        break;
      case FormatMismatch::TooManyArguments:
        FormatTakesFewerArgumentsThanTheCallPasses();
        break;
      case FormatMismatch::WrongArgumentType:
        FormatArgumentTypeDoesNotMatchItsDirective();
        break;
    }
  }
  constexpr BasicCheckedFormat(RuntimeFormatText<Character> Format) : Text(Format.Text) {}
};

// The argument types as written in the call, kept out of deduction so that
// the arguments alone decide them.
template <typename T>
struct FormatTypeIdentity {
  using Type = T;
};

template <typename... Arguments>
using CheckedFormat = BasicCheckedFormat<CHAR16, typename FormatTypeIdentity<Arguments>::Type...>;
template <typename... Arguments>
using CheckedAsciiFormat = BasicCheckedFormat<CHAR8, typename FormatTypeIdentity<Arguments>::Type...>;
