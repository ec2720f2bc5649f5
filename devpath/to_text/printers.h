// The node printers: one per node kind, each reached through its row of
// NodeToTextTable, and the pieces of text that several printers share.
#pragma once

#include "devpath/nodes/kind.h"
#include "print/text_accumulator.h"
#include "uefi/base.h"

// Appends the text of exactly one node: no separator and no other node.
typedef void (*NodePrinter)(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                            BOOLEAN AllowShortcuts);

struct NodeToTextRow {
  NodePrinter Printer;
  UINT8 Type;
  UINT8 SubType;
  // What the printer reads of the node: a node shorter than this, or whose
  // Text has no terminator inside the node, prints in the generic form.
  UINT16 MinimumLength;
  TerminatedText Text;
};

// One row per node kind that has a printer, keyed by the kind's layout
// constants (devpath/nodes/), and a terminating row {null, 0, 0}. C linkage
// so that the image's link can name it and keep it although the driver never
// references it.
extern "C" const NodeToTextRow NodeToTextTable[];

// The row index, built from the table at compile time (printer_table.cpp):
// the row number of every (Type, SubType) pair that has a row, NoNodeRow for
// the others. The end type has place 0, types 1 to 5 their own number.
constexpr UINTN NodeTypePlaces = 6;
constexpr UINTN NodeTypePlace(UINT8 Type) { return Type == END_DEVICE_PATH_TYPE ? 0 : Type; }
constexpr bool HasNodeTypePlace(UINT8 Type) {
  return Type == END_DEVICE_PATH_TYPE || (Type >= 1 && Type < NodeTypePlaces);
}
constexpr UINTN NodeSubTypesIndexed = 0x23;  // every SubType up to the largest in the table
constexpr UINT8 NoNodeRow = 0xFF;
struct NodeRowIndexTable {
  UINT8 Row[NodeTypePlaces][NodeSubTypesIndexed];
};
extern const NodeRowIndexTable NodeRowIndex;

// The row of the node kind, found in one step, or null when it has none.
inline const NodeToTextRow* FindNodeToTextRow(UINT8 Type, UINT8 SubType) {
  if (!HasNodeTypePlace(Type) || SubType >= NodeSubTypesIndexed) return nullptr;
  const UINT8 Row = NodeRowIndex.Row[NodeTypePlace(Type)][SubType];
  return Row == NoNodeRow ? nullptr : &NodeToTextTable[Row];
}

// The length of the longest text among Rows' Member (a word or keyword
// field), for the bounds of the direct writers (print/text_writer.h): a
// printer checks at build time that each word it writes fits its bound.
template <typename Row, UINTN Count>
constexpr UINTN LongestText(const Row (&Rows)[Count], const CHAR16* Row::*Member) {
  UINTN Longest = 0;
  for (const Row& Each : Rows) {
    const UINTN Length = ConstantTextLength(Each.*Member);
    if (Length > Longest) Longest = Length;
  }
  return Longest;
}

// The number of UCS-2 characters at Bytes (any address, little-endian
// pairs) before the first NUL, looking at Limit characters at most: Limit
// when none of them is NUL. Four characters are tested at a time. The walk
// checks a file path's terminator with it and the file path printer
// measures its text with it (path_to_text.cpp).
UINTN WideTextLength(const UINT8* Bytes, UINTN Limit);

// The length of each text among Rows' Member, in row order, for copies that
// need not look for the terminator.
template <UINTN Count>
struct TextLengthsOf {
  UINT8 Of[Count];
};
template <typename Row, UINTN Count>
constexpr TextLengthsOf<Count> TextLengths(const Row (&Rows)[Count], const CHAR16* Row::*Member) {
  TextLengthsOf<Count> Lengths{};
  for (UINTN Index = 0; Index < Count; ++Index)
    Lengths.Of[Index] = static_cast<UINT8>(ConstantTextLength(Rows[Index].*Member));
  return Lengths;
}

// Copies the UCS-2 text at Bytes, as WideTextLength measures it, to To
// (which has room for Limit characters) and returns its length: one pass
// that measures and copies.
UINTN CopyWideText(CHAR16* To, const UINT8* Bytes, UINTN Limit);

// Copies the bytes at Bytes up to the first NUL, looking at Limit bytes at
// most, to To (which has room for Limit characters), each widened to a
// character, and returns how many were copied: the NUL is looked for eight
// bytes at a time, then the bytes before it are widened.
UINTN CopyNarrowText(CHAR16* To, const UINT8* Bytes, UINTN Limit);

// Appends the generic form of any node: the type's name, the decimal SubType
// and the body as hexadecimal pairs (Msg(99,00A0C9), HardwarePath(2),
// Path(128,3,FF)); it reads back to the same bytes. Whole-path conversion
// prints it for a node without a row or too short for its printer; a
// printer prints it for a node whose fields have no text of its keyword that
// would read back to the same bytes (devpath/to_text/path_to_text.cpp).
void AppendGenericNodeText(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node);

// Appends each byte as two upper-case hexadecimal digits, in order, with no
// separators: the same text as one "%02x" append per byte, in fewer appends.
void AppendHexBytes(TextAccumulator* Str, const UINT8* Bytes, UINTN Count);

// Writes Byte as the two upper-case hexadecimal digits that "%02x" gives and
// returns the position after them: for printers that spell out a run of
// "%02x" directives and append it as one text.
inline CHAR16* WriteHexPair(CHAR16* To, UINT8 Byte) {
  To[0] = static_cast<CHAR16>(DigitTable[Byte >> 4]);
  To[1] = static_cast<CHAR16>(DigitTable[Byte & 0x0F]);
  return To + 2;
}

// Appends the 16 bytes as eight groups of four upper-case hexadecimal digits
// joined by colons, always 39 characters, zero groups not shortened. Used
// by the Dns printer.
void AppendIpv6Text(TextAccumulator* Str, const UINT8* Address);

// devpath/to_text/hardware_acpi.cpp
void PrintPciNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
void PrintPcCardNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);
void PrintMemoryMappedNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                           BOOLEAN AllowShortcuts);
void PrintCtrlNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintBmcNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
void PrintAcpiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintAcpiExNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);
void PrintAcpiAdrNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                      BOOLEAN AllowShortcuts);
void PrintNvdimmAcpiAdrNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                            BOOLEAN AllowShortcuts);

// devpath/to_text/vendor.cpp
void PrintVendorNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);

// devpath/to_text/messaging_storage.cpp
void PrintAtaNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
void PrintScsiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintFibreNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
void PrintFibreExNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                      BOOLEAN AllowShortcuts);
void PrintSasExNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
void PrintNvmeNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintUfsNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
void PrintSdNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                 BOOLEAN AllowShortcuts);
void PrintEmmcNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintI1394Node(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
void PrintUsbNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
void PrintUsbWwidNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                      BOOLEAN AllowShortcuts);
void PrintUnitNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintUsbClassNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                       BOOLEAN AllowShortcuts);
void PrintSataNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintI2oNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
void PrintNvdimmNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);
void PrintNvmeOfNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);

// devpath/to_text/messaging_network.cpp
void PrintMacNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
void PrintIpv4Node(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintIpv6Node(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintInfinibandNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                         BOOLEAN AllowShortcuts);
void PrintUartNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintIscsiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
void PrintVlanNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintDnsNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
void PrintUriNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);
void PrintBluetoothNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                        BOOLEAN AllowShortcuts);
void PrintWiFiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                   BOOLEAN AllowShortcuts);
void PrintBluetoothLeNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                          BOOLEAN AllowShortcuts);
void PrintRestServiceNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                          BOOLEAN AllowShortcuts);

// devpath/to_text/media_bbs.cpp
void PrintHardDriveNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                        BOOLEAN AllowShortcuts);
void PrintCdromNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts);
void PrintMediaProtocolNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                            BOOLEAN AllowShortcuts);
void PrintFilePathNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                       BOOLEAN AllowShortcuts);
void PrintFvNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                 BOOLEAN AllowShortcuts);
void PrintFvFileNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);
void PrintOffsetNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);
void PrintRamDiskNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                      BOOLEAN AllowShortcuts);
void PrintBbsNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                  BOOLEAN AllowShortcuts);

// devpath/to_text/printer_table.cpp
void PrintEndInstanceNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                          BOOLEAN AllowShortcuts);
