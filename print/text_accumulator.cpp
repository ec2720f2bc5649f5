// Growable UCS-2 text. An append writes the expansion after the text held
// and counts it to its end; when it does not fit, the buffer grows by the
// count and the expansion is written again (the first append, with no buffer
// yet, counts before it writes). A growth leaves room for the expansion, its
// terminator and as many characters again, so appends of similar length grow
// the buffer about every other time.
#include "print/text_accumulator.h"

#include "base/memory.h"
#include "base/text.h"
#include "print/format_measured.h"

namespace {

// Makes room for Needed more characters and the terminator by the growth
// rule; false, with Failed set and the text as it was, when it cannot.
bool GrowFor(TextAccumulator* Str, UINTN Needed) {
  if ((Str->Count + Needed + 1) * 2 > Str->Capacity) {
    const UINTN Capacity = 2 * Str->Count + 4 * Needed + 4;
    CHAR16* Grown = static_cast<CHAR16*>(PoolReallocate(Str->Count * 2, Capacity, Str->Str));
    if (Grown == nullptr) {
      // The old buffer still holds the terminated text, so Str, Count and
      // Capacity keep describing it; only the mark changes.
      Str->Failed = 1;
      return false;
    }
    Str->Str = Grown;
    Str->Capacity = Capacity;
  }
  return true;
}

}  // namespace

CHAR16* AppendUnwritten(TextAccumulator* Str, UINTN Count) {
  if (Str == nullptr || Str->Failed) return nullptr;
  // The longest expansion AppendFormatted writes, for the same result.
  if (Count >= MaxTextLength) {
    Str->Failed = 1;
    return nullptr;
  }
  if (!GrowFor(Str, Count)) return nullptr;
  CHAR16* To = Str->Str + Str->Count;
  To[Count] = 0;
  Str->Count += Count;
  return To;
}

CHAR16* AppendText(TextAccumulator* Str, const CHAR16* Text, UINTN Count) {
  if (Str == nullptr) return nullptr;
  if (Text == nullptr && Count != 0) {
    Str->Failed = 1;
    return Str->Str;
  }
  CHAR16* To = AppendUnwritten(Str, Count);
  if (To != nullptr) {
    for (UINTN Index = 0; Index < Count; ++Index) To[Index] = Text[Index];
  }
  return Str->Str;
}

CHAR16* AppendFormattedArgs(TextAccumulator* Str, const CHAR16* Format, FormatArgList Args) {
  if (Str == nullptr) return nullptr;
  // Once an append has been lost the text is incomplete; appending more would
  // only hide that, so the accumulator stays as it was when the loss happened.
  if (Str->Failed) return Str->Str;

  // A format the engine refuses counts as 0 and would write nothing: that is
  // a lost append, not an empty one.
  if (Format == nullptr || WideLengthBounded(Format, MaxTextLength + 1) > MaxTextLength) {
    Str->Failed = 1;
    return Str->Str;
  }

  // The format is measured once, here; the passes below rely on it.
  constexpr UINTN Wide = FmtWideFormat | FmtWideOutput;
  UINTN Needed;
  if (Str->Str != nullptr && Str->Capacity / 2 > Str->Count) {
    // Most appends fit in the room left, so the expansion is written there
    // straight away and counted to its end: when it fits, that one pass is
    // the whole append, with the count, buffer and capacity that counting
    // first would give. The room is never more than the engine accepts.
    UINTN Room = Str->Capacity / 2 - Str->Count;
    if (Room > MaxTextLength) Room = MaxTextLength;
    UINTN Written = 0;
    Needed = FormatAndCount(Str->Str + Str->Count, Room, Wide, Format, Args, true, &Written);
    if (Written == Needed) {
      Str->Count += Needed;
      return Str->Str;
    }
    // It did not fit: the text held ends where it ended before.
    Str->Str[Str->Count] = 0;
  } else {
    Needed = FormatCoreMeasured(nullptr, 0, FmtCountOnly | Wide, Format, Args);
  }

  // The writing pass is offered the expansion and its terminator, and the
  // engine takes no buffer above MaxTextLength characters: a longer expansion
  // cannot be written, so it is refused here rather than counted unwritten.
  if (Needed >= MaxTextLength) {
    Str->Failed = 1;
    return Str->Str;
  }

  if (!GrowFor(Str, Needed)) return Str->Str;

  // Exactly the room the expansion needs: never more than the engine accepts,
  // whatever the length of the text already held.
  const UINTN Written = FormatCoreMeasured(Str->Str + Str->Count, Needed + 1, Wide, Format, Args);
  if (Written != Needed) {
    // Both passes read the same arguments, so this does not happen; if it
    // did, the text held stays as it was rather than counting unwritten text.
    Str->Str[Str->Count] = 0;
    Str->Failed = 1;
    return Str->Str;
  }
  Str->Count += Needed;
  return Str->Str;
}
