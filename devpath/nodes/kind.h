// What every node family header builds on: typed fields, the 16-bit Length
// limit, the rules for the texts a printer reads up to their terminator, and
// word tables for enumerated fields.
//
// Each node kind is one struct in its family header (devpath/nodes/*.h):
// Type, SubType, its fields (Field<T> at an offset), Size (the Length that
// the layout fills; the fixed part for kinds that grow), MinimumLength (the
// bytes its printer reads) and Text (the terminated text its printer reads,
// if any). The printers, the parsers and the node table all work from these.
#pragma once

#include "base/field.h"
#include "base/text.h"
#include "devpath/core/node.h"
#include "uefi/base.h"

// Length is a 16-bit field: no node is longer than this.
constexpr UINTN MaximumNodeLength = 0xFFFF;

// A little-endian field of type T at a byte offset from the start of the node
// (offset 0 is Type). Nodes are byte-packed and may start anywhere, so the
// field is read and written byte by byte (base/field.h). The offset
// converts to UINTN for code that addresses bytes around the field.
template <typename T>
struct Field {
  UINTN Offset;
  static constexpr UINTN Width = sizeof(T);

  constexpr operator UINTN() const { return Offset; }

  T Read(const UINT8* Node) const {
    if constexpr (sizeof(T) == 1) {
      return Node[Offset];
    } else if constexpr (sizeof(T) == 2) {
      return ReadUint16(Node + Offset);
    } else if constexpr (sizeof(T) == 4) {
      return ReadUint32(Node + Offset);
    } else if constexpr (sizeof(T) == 8) {
      return ReadUint64(Node + Offset);
    } else {
      return ReadGuid(Node + Offset);
    }
  }

  void Write(UINT8* Node, const T& Value) const {
    if constexpr (sizeof(T) == 1) {
      Node[Offset] = Value;
    } else if constexpr (sizeof(T) == 2) {
      WriteUint16(Node + Offset, Value);
    } else if constexpr (sizeof(T) == 4) {
      WriteUint32(Node + Offset, Value);
    } else if constexpr (sizeof(T) == 8) {
      WriteUint64(Node + Offset, Value);
    } else {
      WriteGuid(Node + Offset, Value);
    }
  }
};
static_assert(sizeof(EFI_GUID) == 16, "a GUID field is 16 bytes");

// The all-ones value of a field type (what an empty USB class parameter or a
// missing SATA port-multiplier port stores).
template <typename T>
constexpr T AllOnes() {
  return static_cast<T>(~static_cast<T>(0));
}

// Which text, if any, a printer reads up to its terminator. Whole-path
// conversion prints a node whose text has no terminator inside the node in
// the generic form.
enum class TerminatedText : UINT8 {
  None,
  AcpiExStrings,      // three NUL-terminated ASCII strings from offset 16
  AsciiFromOffset18,  // the iSCSI target name
  AsciiFromOffset8,   // the BBS description
  WideFromOffset4,    // the file path, UCS-2
  Utf8FromOffset21,   // the NVMe-oF subsystem NQN
};

// The shortest terminated texts: a lone terminator.
constexpr UINT16 AsciiTerminator = 1;
constexpr UINT16 WideTerminator = 2;

// One word of an enumerated field and the value it stands for. A field's
// word table is shared by its printer (value to word) and its parser (word
// to value), so that both directions use the same words.
struct FieldWord {
  constexpr FieldWord(UINT32 Value, const CHAR16* Word)
      : Value(Value), Length(static_cast<UINT32>(ConstantTextLength(Word))), Word(Word) {}

  UINT32 Value;
  // The word's length in characters, counted when the program is built (it
  // takes the room that the row would leave as padding): a printer copies
  // the word by it.
  UINT32 Length;
  const CHAR16* Word;
};
static_assert(sizeof(FieldWord) == 16, "the word's length takes the row's padding");

struct FieldWords {
  const FieldWord* Rows;
  UINTN Count;
};

template <UINTN Count>
constexpr FieldWords WordsOf(const FieldWord (&Rows)[Count]) {
  return {Rows, Count};
}

// The row of Value, or null when the table has none.
inline const FieldWord* RowOfValue(FieldWords Words, UINT32 Value) {
  for (UINTN Index = 0; Index < Words.Count; ++Index) {
    if (Words.Rows[Index].Value == Value) return &Words.Rows[Index];
  }
  return nullptr;
}

// The word of Value, or null when the table has none.
inline const CHAR16* WordOfValue(FieldWords Words, UINT32 Value) {
  const FieldWord* Row = RowOfValue(Words, Value);
  return Row != nullptr ? Row->Word : nullptr;
}

// True when every row's value is its place in the table, so that a word is
// found by its value without a search.
template <UINTN Count>
constexpr bool ValuesAreRows(const FieldWord (&Rows)[Count]) {
  for (UINTN Row = 0; Row < Count; ++Row) {
    if (Rows[Row].Value != Row) return false;
  }
  return true;
}
