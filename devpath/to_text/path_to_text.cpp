// Whole-path conversion from binary to text.
//
// The walk validates every node header against the input before it reads the
// node, and each node is checked against what its printer reads (the minimum
// length and terminated-text rule of its NodeToTextTable row) before the
// printer is called: a node that fails the check prints in the generic form,
// so no printer ever reads outside its node. Each node prints straight into
// the output, which gets room for the node's text before its printer runs and
// grows geometrically, which keeps the cost linear in the size of the path.
#include "base/field.h"
#include "base/memory.h"
#include "base/pool_buffer.h"
#include "devpath/core/node.h"
#include "devpath/device_path_text.h"
#include "devpath/nodes/generic.h"
#include "devpath/to_text/printers.h"
#include "print/format.h"

namespace {

// Index of the first byte at or after Offset that is 0, or Length if none.
UINTN FindAsciiTerminator(const UINT8* Bytes, UINTN Offset, UINTN Length) {
  while (Offset < Length && Bytes[Offset] != 0) ++Offset;
  return Offset;
}

bool TextIsTerminated(const UINT8* Bytes, UINTN Length, TerminatedText Text) {
  switch (Text) {
    case TerminatedText::None:
      return true;
    case TerminatedText::AsciiFromOffset18:
      return FindAsciiTerminator(Bytes, 18, Length) < Length;
    case TerminatedText::AsciiFromOffset8:
      return FindAsciiTerminator(Bytes, 8, Length) < Length;
    case TerminatedText::Utf8FromOffset21:
      return FindAsciiTerminator(Bytes, 21, Length) < Length;
    case TerminatedText::AcpiExStrings: {
      UINTN Offset = 16;
      for (int String = 0; String < 3; ++String) {
        Offset = FindAsciiTerminator(Bytes, Offset, Length);
        if (Offset >= Length) return false;
        ++Offset;
      }
      return true;
    }
    case TerminatedText::WideFromOffset4: {
      const UINTN Characters = Length > 4 ? (Length - 4) / 2 : 0;
      return WideTextLength(Bytes + 4, Characters) < Characters;
    }
  }
  return false;
}

// The output is a pool buffer of UCS-2 characters, terminated after every
// append (the terminator is not counted in its Size): its capacity doubles,
// so joining n node texts costs O(total length).
// A path longer than this whose estimated text cannot be allocated starts
// with room for this much and grows from there.
constexpr UINTN MaxPathSizeReserved = 1 << 20;

// The room in characters that each node's printing asks for before its
// printer runs (below): a node under 64 bytes gets a fixed part that holds
// the text of every short node, a longer one three characters a byte and
// some. Both with the "/" before the node and a terminator after it.
constexpr UINTN ShortNodeRoom = 192;
constexpr UINTN NodeRoom(UINT16 Length) {
  return (Length < 64 ? ShortNodeRoom : 3 * static_cast<UINTN>(Length) + 64) + 2;
}
// Added to the first reservation: two characters a path byte hold the text
// printed so far, and this the room the last node asks for on top of it, so
// that a path of short nodes whose text is at most twice its size is printed
// without a growth.
constexpr UINTN FirstRoomExtra = 65 + NodeRoom(0);

template <typename... Arguments>
void SetError(DevicePathError* Error, CheckedFormat<Arguments...> Format, Arguments... Values) {
  if (Error != nullptr) FormatToWideBuffer(Error->Message, sizeof Error->Message, Format, Values...);
}

// The marks of the 16-bit lanes of Group that are 0: there is one exactly
// when a lane is 0, and the lowest is a true NUL (a lane above one may be
// marked by its borrow).
UINT64 NulLanes(UINT64 Group) { return (Group - 0x0001000100010001) & ~Group & 0x8000800080008000; }
bool HoldsNul(UINT64 Group) { return NulLanes(Group) != 0; }
// The first lane that is 0, of a group that holds one.
UINTN FirstNulLane(UINT64 Group) { return static_cast<UINTN>(__builtin_ctzll(NulLanes(Group))) / 16; }

// The marks of the bytes of Group that are 0; the lowest mark is a true NUL
// (a byte above one may be marked by its borrow).
UINT64 NulBytes(UINT64 Group) { return (Group - 0x0101010101010101) & ~Group & 0x8080808080808080; }

}  // namespace

UINTN WideTextLength(const UINT8* Bytes, UINTN Limit) {
  UINTN Count = 0;
  for (; Limit - Count >= 4; Count += 4) {
    if (HoldsNul(ReadUint64(Bytes + 2 * Count))) break;
  }
  while (Count < Limit && ReadUint16(Bytes + 2 * Count) != 0) ++Count;
  return Count;
}

UINTN CopyWideText(CHAR16* To, const UINT8* Bytes, UINTN Limit) {
  UINTN Count = 0;
  // Four characters a move; the group that holds a NUL is moved whole too
  // (it lies inside Limit) and the count stops at its first NUL lane.
  for (; Limit - Count >= 4; Count += 4) {
    const UINT64 Group = ReadUint64(Bytes + 2 * Count);
    for (UINTN Lane = 0; Lane < 4; ++Lane) To[Count + Lane] = static_cast<CHAR16>(Group >> (16 * Lane));
    if (HoldsNul(Group)) return Count + FirstNulLane(Group);
  }
  for (; Count < Limit; ++Count) {
    const UINT16 Character = ReadUint16(Bytes + 2 * Count);
    if (Character == 0) break;
    To[Count] = Character;
  }
  return Count;
}

namespace {

// The bytes before the first NUL, at most Limit, eight a step. A text of
// eight bytes or more ends with its last eight, which may overlap bytes
// already found not NUL: the lowest mark in them is then a true NUL.
UINTN NarrowTextLength(const UINT8* Bytes, UINTN Limit) {
  UINTN Count = 0;
  for (; Limit - Count >= 8; Count += 8) {
    const UINT64 Nul = NulBytes(ReadUint64(Bytes + Count));
    if (Nul != 0) return Count + static_cast<UINTN>(__builtin_ctzll(Nul)) / 8;
  }
  if (Count == Limit) return Count;
  if (Limit >= 8) {
    const UINT64 Nul = NulBytes(ReadUint64(Bytes + Limit - 8));
    return Nul != 0 ? Limit - 8 + static_cast<UINTN>(__builtin_ctzll(Nul)) / 8 : Limit;
  }
  while (Count < Limit && Bytes[Count] != 0) ++Count;
  return Count;
}

}  // namespace

UINTN CopyNarrowText(CHAR16* To, const UINT8* Bytes, UINTN Limit) {
  // The text's end first; then a plain widening copy, which an optimising
  // host compiler turns into vector moves.
  const UINTN Count = NarrowTextLength(Bytes, Limit);
  for (UINTN Index = 0; Index < Count; ++Index) To[Index] = Bytes[Index];
  return Count;
}

void AppendGenericNodeText(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  const CHAR16* TypeName = WordOfValue(WordsOf(NodeTypeNames), NodeType(Node));
  if (TypeName != nullptr) {
    AppendFormatted(Str, u"%s(%d", TypeName, NodeSubType(Node));
  } else {
    AppendFormatted(Str, u"%s(%d,%d", PathKeyword, NodeType(Node), NodeSubType(Node));
  }
  const UINT16 Length = NodeLength(Node);
  if (Length > NodeHeaderSize) {
    AppendFormatted(Str, u",");
    AppendHexBytes(Str, NodeBytes(Node) + NodeHeaderSize, Length - NodeHeaderSize);
  }
  AppendFormatted(Str, u")");
}

namespace {

// The node's printer when the node passes its row's checks, else the generic
// form. Inlined into the walk, which calls it for every node.
__attribute__((always_inline)) inline void PrintNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node,
                                                     BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  const UINT16 Length = NodeLength(Node);
  const NodeToTextRow* Row = FindNodeToTextRow(NodeType(Node), NodeSubType(Node));
  if (Row == nullptr || Length < Row->MinimumLength ||
      (Row->Text != TerminatedText::None && !TextIsTerminated(NodeBytes(Node), Length, Row->Text))) {
    AppendGenericNodeText(Str, Node);
    return;
  }
  Row->Printer(Str, Node, DisplayOnly, AllowShortcuts);
}

}  // namespace

void AppendNodeText(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts) {
  PrintNode(Str, Node, DisplayOnly, AllowShortcuts);
}

CHAR16* DevicePathToText(const void* Path, UINTN Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                         DevicePathError* Error) {
  UINTN Length;
  return DevicePathToTextCounted(Path, Size, DisplayOnly, AllowShortcuts, Error, &Length);
}

CHAR16* DevicePathToTextCounted(const void* Path, UINTN Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                DevicePathError* Error, UINTN* Length) {
  if (Error != nullptr) Error->Message[0] = 0;
  const UINT8* Bytes = static_cast<const UINT8*>(Path);
  if (Bytes == nullptr && Size != 0) {
    SetError(Error, u"no path");
    return nullptr;
  }
  PoolBuffer Out = {nullptr, 0, 0, nullptr};
  // Most texts take one or two characters per path byte: room for two from
  // the start spares the output its growths, each of which holds the old
  // and the new buffer at once. A long path that cannot have that much
  // starts with room for MaxPathSizeReserved bytes' worth and grows.
  const UINTN Largest = ~static_cast<UINTN>(0);
  const bool Estimated = Size > MaxPathSizeReserved && Size <= (Largest / sizeof(CHAR16) - FirstRoomExtra) / 2 &&
                         PoolBufferReserve(&Out, (2 * Size + FirstRoomExtra) * sizeof(CHAR16));
  const UINTN Reserved = Size < MaxPathSizeReserved ? 2 * Size : 2 * MaxPathSizeReserved;
  bool Failed = !Estimated && !PoolBufferReserve(&Out, (Reserved + FirstRoomExtra) * sizeof(CHAR16));
  // The empty text, until a node prints.
  if (!Failed) reinterpret_cast<CHAR16*>(Out.Bytes)[0] = 0;
  bool PreviousEndsInstance = true;  // no "/" before the first node
  UINTN Offset = 0;
  while (!Failed && Offset < Size) {
    const UINTN Remaining = Size - Offset;
    if (Remaining < NodeHeaderSize) {
      SetError(Error, u"truncated node header at byte %ld", Offset);
      Failed = true;
      break;
    }
    const auto* Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Bytes + Offset);
    const UINT16 Length = NodeLength(Node);
    if (Length < NodeHeaderSize) {
      SetError(Error, u"node at byte %ld has length %d, below 4", Offset, Length);
      Failed = true;
      break;
    }
    if (Length > Remaining) {
      SetError(Error, u"node at byte %ld has length %d but only %ld bytes remain", Offset, Length, Remaining);
      Failed = true;
      break;
    }
    if (NodeType(Node) == END_DEVICE_PATH_TYPE && NodeSubType(Node) == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
    const bool EndsInstance =
        NodeType(Node) == END_DEVICE_PATH_TYPE && NodeSubType(Node) == END_INSTANCE_DEVICE_PATH_SUBTYPE;
    // "/" stands between two nodes of one instance; it goes in before the
    // node's text.
    const bool Separated = !EndsInstance && !PreviousEndsInstance;
    // Each node prints straight into the output, seen as the accumulator of
    // its text. Before the printer runs the output gets room, by its own
    // doubling, for the "/", three characters per node byte and a fixed part
    // (at least 192 characters, which hold the text of every short node):
    // more than any printer writes for the variable part of a node, so the
    // accumulator's growth rule, which adds room in proportion to each
    // append and not to the text held, does not come into play, and the
    // cost stays linear in the size of the path.
    const UINTN Room = NodeRoom(Length);
    if (!PoolBufferReserve(&Out, Room * sizeof(CHAR16))) {
      Failed = true;
      break;
    }
    // The room holds the "/" and a terminator. A growth carries the text
    // over but not its terminator, and a printer may append nothing (an
    // empty file path): the text ends here until it does.
    CHAR16* End = reinterpret_cast<CHAR16*>(Out.Bytes + Out.Size);
    if (Separated) {
      *End++ = u'/';
      Out.Size += sizeof(CHAR16);
    }
    *End = 0;
    TextAccumulator Text = {reinterpret_cast<CHAR16*>(Out.Bytes), Out.Size / sizeof(CHAR16), Out.Capacity, 0};
    PrintNode(&Text, Node, DisplayOnly, AllowShortcuts);
    // A printer that did grow the text moved it to a buffer of its own (the
    // old one is released): the output follows it.
    Out.Bytes = reinterpret_cast<UINT8*>(Text.Str);
    Out.Size = Text.Count * sizeof(CHAR16);
    Out.Capacity = Text.Capacity;
    if (Text.Failed) {
      Failed = true;
      break;
    }
    PreviousEndsInstance = EndsInstance;
    Offset += Length;
  }
  if (Failed) {
    if (Error != nullptr && Error->Message[0] == 0) SetError(Error, u"out of memory");
    PoolBufferRelease(&Out);
    return nullptr;
  }
  *Length = Out.Size / sizeof(CHAR16);
  return reinterpret_cast<CHAR16*>(Out.Bytes);
}
