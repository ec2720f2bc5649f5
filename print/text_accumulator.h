// Growable UCS-2 text in pool memory that printers append to.
#pragma once

#include "print/format.h"
#include "uefi/base.h"

struct TextAccumulator {
  CHAR16* Str;     // pool buffer: the text and a 0 terminator; null until the first append
  UINTN Count;     // characters held, terminator not counted
  UINTN Capacity;  // size of Str in bytes
  BOOLEAN Failed;  // an append could not be made; the text held is incomplete
};

CHAR16* AppendFormattedArgs(TextAccumulator* Str, const CHAR16* Format, FormatArgList Args);

// Appends Count characters of Text as they are, with no directives: for a
// text that is already spelled out. The accumulator ends as an
// AppendFormatted whose expansion is that text leaves it (the same growth,
// Count and Failed mark). Text need not be terminated.
CHAR16* AppendText(TextAccumulator* Str, const CHAR16* Text, UINTN Count);

// Appends Count characters that the caller writes at once: grows as
// AppendText does, counts them, terminates the text after them and returns
// where they go, or null (with the accumulator as AppendText would leave it)
// when the append cannot be made. For a text whose length is known before it
// is spelled out (a path read out of a node, say).
CHAR16* AppendUnwritten(TextAccumulator* Str, UINTN Count);

// Expands Format with the arguments after the text held, growing Str as
// needed. Returns Str after the append (it may have moved).
//
// An append that cannot be made sets Failed and changes nothing else: when
// the growth cannot allocate (the old buffer stays, terminated, with its
// Count and Capacity), when the expansion and its terminator exceed
// MaxTextLength characters, or when the format itself is refused. While
// Failed is set every later append does nothing, so a caller tests Failed
// once, at the end, to know whether Str holds the whole text.
//
// A literal Format is checked against the arguments when the program is
// built (print/format_check.h); a format from a table is passed as
// RuntimeFormat(Text).
template <typename... Arguments>
inline CHAR16* AppendFormatted(TextAccumulator* Str, CheckedFormat<Arguments...> Format, Arguments... Values) {
  const UINT64 Slots[sizeof...(Arguments) + 1] = {FormatSlot(Values)..., 0};
  return AppendFormattedArgs(Str, Format.Text, FormatArgList{Slots, sizeof...(Arguments)});
}
