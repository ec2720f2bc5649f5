// Whole-text conversion from text to a binary path.
//
// The text is split at the '/' and ',' that stand outside parentheses, a
// batch of pieces at a time, and each split checks that its parentheses
// balance. An unbalanced parenthesis anywhere is the text's error, before
// any node's. A text whose first batch does not reach its end is checked to
// its end before its first node is built when a sink takes notes (so that
// an unbalanced text records none); otherwise it is checked as it is built,
// so that a long text is split once, and a node that fails stops the
// building but not the check. The nodes are joined into an output that
// grows geometrically, so the cost is linear in the length of the text.
#include "base/memory.h"
#include "base/pool_buffer.h"
#include "base/text.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/device_path_text.h"
#include "devpath/from_text/parsers.h"
#include "devpath/nodes/media_bbs.h"
#include "print/format.h"

namespace {

// A text longer than this many characters starts with room for twice as
// many bytes of path, and the path grows from there.
constexpr UINTN MaxTextSizeReserved = 1 << 20;

bool AppendNode(PoolBuffer* Out, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return PoolBufferAppend(Out, Node, NodeLength(Node));
}

bool AppendEndNode(PoolBuffer* Out, UINT8 SubType) {
  const EFI_DEVICE_PATH_PROTOCOL End = {END_DEVICE_PATH_TYPE, SubType, {4, 0}};
  return AppendNode(Out, &End);
}

// A parser that needs its parameters as texts of their own gets them in a
// reusable writable copy of the list: a short buffer on the stack, which
// holds the parameters of nearly every node, and pool memory for longer
// ones, reserved before the parser runs.
constexpr UINTN InlineScratchCharacters = 160;

template <typename... Arguments>
void SetError(DevicePathError* Error, CheckedFormat<Arguments...> Format, Arguments... Values) {
  if (Error != nullptr) FormatToWideBuffer(Error->Message, sizeof Error->Message, Format, Values...);
}

void SetUnbalancedError(DevicePathError* Error, UINTN Place) {
  SetError(Error, u"unbalanced parenthesis at character %ld", Place);
}

enum class PieceResult { Built, OutOfMemory, Failed };

// Builds the piece Text[0..Count): a keyword node when it reads
// Keyword(Params) with the ')' that closes the first '(' as its last
// character, else a file-path node holding the piece. Open is the place of
// the piece's first '(' and Close that of the ')' that closes it, both found
// by the pass that splits the text (Count when there is none).
PieceResult BuildPiece(const CHAR16* Piece, UINTN Count, UINTN Open, UINTN Close, UINTN Number, PoolBuffer* Copy,
                       PoolBuffer* Out, DevicePathError* Error, const TextNoteSink* Notes) {
  if (Open < Count && Close == Count - 1) {
    const TextToNodeRow* Row = FindTextToNodeRow(Piece, Open);
    if (Row != nullptr) {
      const UINTN ParametersLength = Count - Open - 2;
      Copy->Size = 0;
      if (!PoolBufferReserve(Copy, (ParametersLength + 1) * sizeof(CHAR16))) return PieceResult::OutOfMemory;
      // Most parsers make their node at the end of the output (through the
      // cursor); one that makes a pool node has it copied there.
      ParameterCursor Cursor(Piece + Open + 1, ParametersLength, Copy, Notes, Number, Out);
      EFI_DEVICE_PATH_PROTOCOL* Node = Row->Parser(&Cursor, Row->Form);
      if (Cursor.BuiltInOutput(Node)) {
        Cursor.NoteUntaken();
        return PieceResult::Built;
      }
      if (Cursor.MadeInOutput()) Out->Size = Cursor.OutputBefore();
      if (Node == nullptr) {
        SetError(Error, u"cannot build node %ld: %s(...)", Number, Row->Keyword);
        return PieceResult::Failed;
      }
      Cursor.NoteUntaken();
      const bool Appended = AppendNode(Out, Node);
      PoolFree(Node);
      return Appended ? PieceResult::Built : PieceResult::OutOfMemory;
    }
  }
  // A file path: the piece's characters and a NUL, at most a 16-bit Length.
  const UINTN Length = NodeHeaderSize + (Count + 1) * sizeof(CHAR16);
  if (Length > MaximumNodeLength) {
    SetError(Error, u"node %ld: a file path of %ld characters is too long for a node", Number, Count);
    return PieceResult::Failed;
  }
  UINT8* Place = PoolBufferExtend(Out, Length);
  if (Place == nullptr) return PieceResult::OutOfMemory;
  Place[0] = FilePathNode::Type;
  Place[1] = FilePathNode::SubType;
  WriteUint16(Place + 2, static_cast<UINT16>(Length));
  CopyBytes(Place + NodeHeaderSize, Piece, Count * sizeof(CHAR16));
  WriteUint16(Place + NodeHeaderSize + Count * sizeof(CHAR16), 0);
  return PieceResult::Built;
}

constexpr UINTN None = ~static_cast<UINTN>(0);

// A piece's characters are Text[Start..End); Text[End] is the '/', ',' or
// terminator that ends it. Open is the place of its first '(' and Close that
// of the ')' that closes it, None when there is none.
struct PieceBounds {
  UINTN Start;
  UINTN End;
  UINTN Open;
  UINTN Close;
};

// Pieces held at once: the nodes of nearly every path.
constexpr UINTN HeldPieces = 16;

// Splits the text from Index, the start of a piece, recording at most
// HeldPieces pieces (empty ones among them, which end an instance all the
// same). Returns how many it recorded, with *Next at the start of the piece
// after the last one. A ')' with nothing open, or the terminator reached
// inside parentheses, stops it with the place to report in *Unbalanced: the
// ')', or the last '(' opened outside all parentheses, which is never closed.
// A piece starts outside all parentheses, so that splits that go on from
// where the last one stopped check the whole text, batch by batch.
UINTN SplitPieces(const CHAR16* Text, UINTN Index, PieceBounds* Pieces, UINTN* Next, UINTN* Unbalanced) {
  UINTN Held = 0;
  PieceBounds Piece = {Index, 0, None, None};
  for (const CHAR16* Position = Text + Index;; ++Position) {
    // Outside parentheses: '/' is the highest character that matters.
    Position = SkipCharactersAbove(Position, u'/');
    const CHAR16 Character = *Position;
    if (Character == u'(') {
      const CHAR16* Outermost = Position;
      if (Piece.Open == None) Piece.Open = static_cast<UINTN>(Position - Text);
      // Inside them only '(', ')' and the terminator matter, so the ',',
      // '-', '.' and ':' of the parameters are skipped too.
      for (UINTN Depth = 1; Depth != 0;) {
        Position = SkipCharactersAbove(Position + 1, u')');
        if (*Position == u'(') {
          ++Depth;
        } else if (*Position == u')') {
          --Depth;
        } else if (*Position == 0) {
          *Unbalanced = static_cast<UINTN>(Outermost - Text);
          return Held;
        }
      }
      if (Piece.Close == None) Piece.Close = static_cast<UINTN>(Position - Text);
      continue;
    }
    if (Character == u')') {
      *Unbalanced = static_cast<UINTN>(Position - Text);
      return Held;
    }
    if (Character != 0 && Character != u'/' && Character != u',') continue;
    Piece.End = static_cast<UINTN>(Position - Text);
    Pieces[Held++] = Piece;
    Piece = {Piece.End + 1, 0, None, None};
    if (Character == 0 || Held == HeldPieces) {
      *Next = Piece.Start;
      return Held;
    }
  }
}

// Splits the text from Index, a batch of pieces at a time, only to check it,
// to its end. Returns the place of its terminator, with the place of an
// unbalanced parenthesis in *Unbalanced as SplitPieces gives it. Out of
// line: few texts need it.
__attribute__((noinline)) UINTN CheckToEnd(const CHAR16* Text, UINTN Index, UINTN* Unbalanced) {
  PieceBounds Pieces[HeldPieces];
  while (*Unbalanced == None && Text[Index] != 0) {
    const UINTN Split = SplitPieces(Text, Index, Pieces, &Index, Unbalanced);
    if (Split != 0 && Text[Pieces[Split - 1].End] == 0) return Pieces[Split - 1].End;
  }
  return Index;
}

// The conversion into Out, which holds no bytes (its memory, from an earlier
// conversion, is reused): true with the path in Out, false with the message
// in Error and whatever was built left in Out for the caller to drop.
bool ConvertText(const CHAR16* Text, PoolBuffer* Out, DevicePathError* Error, const TextNoteSink* Notes) {
  if (Error != nullptr) Error->Message[0] = 0;
  if (Text == nullptr) {
    SetError(Error, u"no text");
    return false;
  }
  PieceBounds Pieces[HeldPieces];
  UINTN Next = 0;
  UINTN Unbalanced = None;
  UINTN Held = SplitPieces(Text, 0, Pieces, &Next, &Unbalanced);
  UINTN TextLength = Held != 0 ? Pieces[Held - 1].End : 0;
  bool CheckedToEnd = Text[TextLength] == 0;
  if (Unbalanced == None && !CheckedToEnd) {
    // A text of more pieces is checked to its end first when a sink takes
    // notes, so that an unbalanced text records none; otherwise it is
    // checked as it is built, and only its length is looked for here.
    if (Notes != nullptr) {
      TextLength = CheckToEnd(Text, Next, &Unbalanced);
      CheckedToEnd = true;
    } else {
      if (TextLength < MaxTextSizeReserved) {
        TextLength += WideLengthBounded(Text + TextLength, MaxTextSizeReserved - TextLength);
      }
    }
  }
  if (Unbalanced != None) {
    SetUnbalancedError(Error, Unbalanced);
    return false;
  }

  // The path takes about as many bytes as the text: room for that from the
  // start spares the output most of its growths.
  if (!PoolBufferReserve(Out, TextLength < MaxTextSizeReserved ? 2 * TextLength + 8 : 2 * MaxTextSizeReserved)) {
    SetError(Error, u"out of memory");
    return false;
  }
  CHAR16 InlineScratch[InlineScratchCharacters];
  auto* InlineBytes = reinterpret_cast<UINT8*>(InlineScratch);
  PoolBuffer Copy = {InlineBytes, 0, sizeof InlineScratch, InlineBytes};
  PieceResult Result = PieceResult::Built;
  UINTN PieceNumber = 0;
  for (;;) {
    for (UINTN Index = 0; Index < Held && Result == PieceResult::Built; ++Index) {
      const PieceBounds& Piece = Pieces[Index];
      const UINTN Count = Piece.End - Piece.Start;
      if (Count != 0) {
        Result = BuildPiece(Text + Piece.Start, Count, Piece.Open == None ? Count : Piece.Open - Piece.Start,
                            Piece.Close == None ? Count : Piece.Close - Piece.Start, ++PieceNumber, &Copy, Out, Error,
                            Notes);
      }
      if (Result == PieceResult::Built && Text[Piece.End] == u',' &&
          !AppendEndNode(Out, END_INSTANCE_DEVICE_PATH_SUBTYPE)) {
        Result = PieceResult::OutOfMemory;
      }
    }
    if (Text[Pieces[Held - 1].End] == 0 || (Result != PieceResult::Built && CheckedToEnd)) break;
    Held = SplitPieces(Text, Next, Pieces, &Next, &Unbalanced);
    if (Unbalanced != None) {
      // The text's error, over that of a node before it.
      SetUnbalancedError(Error, Unbalanced);
      Result = PieceResult::Failed;
      break;
    }
  }
  if (Result == PieceResult::Built && !AppendEndNode(Out, END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
    Result = PieceResult::OutOfMemory;
  }
  PoolBufferRelease(&Copy);
  if (Result == PieceResult::OutOfMemory) SetError(Error, u"out of memory");
  return Result == PieceResult::Built;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseKeywordNode(const TextToNodeRow* Row, CHAR16* Text, const TextNoteSink* Notes,
                                           UINTN Node) {
  ParameterCursor Parameters(Text, Notes, Node);
  EFI_DEVICE_PATH_PROTOCOL* Built = Row->Parser(&Parameters, Row->Form);
  if (Built != nullptr) Parameters.NoteUntaken();
  return Built;
}

EFI_DEVICE_PATH_PROTOCOL* NewTextNode(UINT8 Type, UINT8 SubType, UINTN Length) {
  if (Length > MaximumNodeLength) return nullptr;
  return NewDeviceNode(Type, SubType, static_cast<UINT16>(Length));
}

EFI_DEVICE_PATH_PROTOCOL* TextToDevicePath(const CHAR16* Text, UINTN* Size, DevicePathError* Error) {
  return TextToDevicePathNoted(Text, Size, Error, nullptr);
}

EFI_DEVICE_PATH_PROTOCOL* TextToDevicePathNoted(const CHAR16* Text, UINTN* Size, DevicePathError* Error,
                                                const TextNoteSink* Notes) {
  if (Size != nullptr) *Size = 0;
  PoolBuffer Out = {nullptr, 0, 0, nullptr};
  if (!ConvertText(Text, &Out, Error, Notes)) {
    PoolBufferRelease(&Out);
    return nullptr;
  }
  if (Size != nullptr) *Size = Out.Size;
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Out.Bytes);
}

bool TextToDevicePathInto(const CHAR16* Text, PoolBuffer* Out, DevicePathError* Error) {
  Out->Size = 0;
  if (ConvertText(Text, Out, Error, nullptr)) return true;
  Out->Size = 0;
  return false;
}
