// Whole-path conversion from binary to text.
//
// The walk validates every node header against the input before it reads the
// node, and each node is checked against what its printer reads (minimum
// length, terminated strings) before the printer is called: a node that fails
// the check prints in the generic form, so no printer ever reads outside its
// node. Each node is printed into a scratch accumulator and its text is
// joined into an output that grows geometrically, which keeps the cost linear
// in the size of the path.
#include "base/memory.h"
#include "base/pool_buffer.h"
#include "devpath/core/node.h"
#include "devpath/device_path_text.h"
#include "devpath/to_text/printers.h"
#include "devpath/to_text/hardware_acpi_nodes.h"
#include "devpath/to_text/media_bbs_nodes.h"
#include "devpath/to_text/messaging_network_nodes.h"
#include "devpath/to_text/messaging_storage_nodes.h"
#include "devpath/to_text/vendor_nodes.h"
#include "print/format.h"

namespace {

// Which text, if any, a printer reads up to its terminator.
enum TerminatedText : UINT8 {
  NoTerminatedText,
  AcpiExStrings,      // three NUL-terminated ASCII strings from offset 16
  AsciiFromOffset18,  // the iSCSI target name
  AsciiFromOffset8,   // the BBS description
  WideFromOffset4,    // the file path, UCS-2
};

struct NodeCheckRow {
  UINT8 Type;
  UINT8 SubType;
  UINT16 MinimumLength;
  TerminatedText Text;
};

// What each printer needs of its node, taken from the node layouts: the size
// the layout fills, except the older short IPv4 and IPv6 forms whose tail the
// printers leave out, and for the variable kinds their fixed part plus the
// shortest text (a lone terminator).
constexpr UINT16 AsciiTerminator = 1;
constexpr UINT16 WideTerminator = 2;
constexpr NodeCheckRow NodeCheckTable[] = {
    {HARDWARE_DEVICE_PATH, PciNode::SubType, PciNode::Size, NoTerminatedText},
    {HARDWARE_DEVICE_PATH, PcCardNode::SubType, PcCardNode::Size, NoTerminatedText},
    {HARDWARE_DEVICE_PATH, MemoryMappedNode::SubType, MemoryMappedNode::Size, NoTerminatedText},
    {HARDWARE_DEVICE_PATH, VendorNode::HardwareSubType, VendorNode::Size, NoTerminatedText},
    {HARDWARE_DEVICE_PATH, CtrlNode::SubType, CtrlNode::Size, NoTerminatedText},
    {HARDWARE_DEVICE_PATH, BmcNode::SubType, BmcNode::Size, NoTerminatedText},
    {ACPI_DEVICE_PATH, AcpiNode::SubType, AcpiNode::Size, NoTerminatedText},
    {ACPI_DEVICE_PATH, AcpiExNode::SubType, AcpiExNode::MinimumSize, AcpiExStrings},
    {ACPI_DEVICE_PATH, AcpiAdrNode::SubType, AcpiAdrNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, AtaNode::SubType, AtaNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, ScsiNode::SubType, ScsiNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, FibreNode::SubType, FibreNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, FibreExNode::SubType, FibreExNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, SasExNode::SubType, SasExNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, NvmeNode::SubType, NvmeNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, UfsNode::SubType, UfsNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, SdNode::SubType, SdNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, EmmcNode::SubType, EmmcNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, I1394Node::SubType, I1394Node::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, UsbNode::SubType, UsbNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, UsbWwidNode::SubType, UsbWwidNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, UnitNode::SubType, UnitNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, UsbClassNode::SubType, UsbClassNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, SataNode::SubType, SataNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, I2oNode::SubType, I2oNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, MacNode::SubType, MacNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, Ipv4Node::SubType, Ipv4Node::ShortSize, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, Ipv6Node::SubType, Ipv6Node::ShortSize, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, InfinibandNode::SubType, InfinibandNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, UartNode::SubType, UartNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, VendorNode::MessagingSubType, VendorNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, IscsiNode::SubType, IscsiNode::Size + AsciiTerminator, AsciiFromOffset18},
    {MESSAGING_DEVICE_PATH, VlanNode::SubType, VlanNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, DnsNode::SubType, DnsNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, UriNode::SubType, UriNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, BluetoothNode::SubType, BluetoothNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, WiFiNode::SubType, WiFiNode::Size, NoTerminatedText},
    {MESSAGING_DEVICE_PATH, BluetoothLeNode::SubType, BluetoothLeNode::Size, NoTerminatedText},
    {MEDIA_DEVICE_PATH, HardDriveNode::SubType, HardDriveNode::Size, NoTerminatedText},
    {MEDIA_DEVICE_PATH, CdromNode::SubType, CdromNode::Size, NoTerminatedText},
    {MEDIA_DEVICE_PATH, VendorNode::MediaSubType, VendorNode::Size, NoTerminatedText},
    {MEDIA_DEVICE_PATH, MediaProtocolNode::SubType, MediaProtocolNode::Size, NoTerminatedText},
    {MEDIA_DEVICE_PATH, FilePathNode::SubType, NodeHeaderSize + WideTerminator, WideFromOffset4},
    {MEDIA_DEVICE_PATH, FvNode::SubType, FvNode::Size, NoTerminatedText},
    {MEDIA_DEVICE_PATH, FvFileNode::SubType, FvFileNode::Size, NoTerminatedText},
    {MEDIA_DEVICE_PATH, OffsetNode::SubType, OffsetNode::Size, NoTerminatedText},
    {MEDIA_DEVICE_PATH, RamDiskNode::SubType, RamDiskNode::Size, NoTerminatedText},
    {BBS_DEVICE_PATH, BbsNode::SubType, BbsNode::FixedSize + AsciiTerminator, AsciiFromOffset8},
    {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, NodeHeaderSize, NoTerminatedText},
};

// Index of the first byte at or after Offset that is 0, or Length if none.
UINTN FindAsciiTerminator(const UINT8* Bytes, UINTN Offset, UINTN Length) {
  while (Offset < Length && Bytes[Offset] != 0) ++Offset;
  return Offset;
}

bool TextIsTerminated(const UINT8* Bytes, UINTN Length, TerminatedText Text) {
  switch (Text) {
    case NoTerminatedText:
      return true;
    case AsciiFromOffset18:
      return FindAsciiTerminator(Bytes, 18, Length) < Length;
    case AsciiFromOffset8:
      return FindAsciiTerminator(Bytes, 8, Length) < Length;
    case AcpiExStrings: {
      UINTN Offset = 16;
      for (int String = 0; String < 3; ++String) {
        Offset = FindAsciiTerminator(Bytes, Offset, Length);
        if (Offset >= Length) return false;
        ++Offset;
      }
      return true;
    }
    case WideFromOffset4:
      for (UINTN Offset = 4; Offset + 1 < Length; Offset += 2) {
        if (Bytes[Offset] == 0 && Bytes[Offset + 1] == 0) return true;
      }
      return false;
  }
  return false;
}

constexpr UINTN RowCount = sizeof NodeCheckTable / sizeof NodeCheckTable[0];
constexpr UINT8 NoRow = 0xFF;
constexpr UINTN SubTypesIndexed = 32;

// Place of a node type in the row index: types 1 to 5, then the end type.
constexpr UINTN TypePlace(UINT8 Type) { return Type == END_DEVICE_PATH_TYPE ? 0 : Type; }

// The row of every (Type, SubType) pair that has one, so that a node finds
// its row in one step instead of a scan of the table.
struct NodeRowIndex {
  UINT8 Row[6][SubTypesIndexed];
};

constexpr NodeRowIndex BuildNodeRowIndex() {
  NodeRowIndex Index{};
  for (auto& Places : Index.Row) {
    for (UINT8& Place : Places) Place = NoRow;
  }
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    Index.Row[TypePlace(NodeCheckTable[Row].Type)][NodeCheckTable[Row].SubType] = static_cast<UINT8>(Row);
  }
  return Index;
}

constexpr bool EveryRowIndexed() {
  for (const NodeCheckRow& Row : NodeCheckTable) {
    if (Row.Type != END_DEVICE_PATH_TYPE && (Row.Type < 1 || Row.Type > 5)) return false;
    if (Row.SubType >= SubTypesIndexed) return false;
  }
  return RowCount < NoRow;
}
static_assert(EveryRowIndexed(), "every check row must fit the row index");

constexpr NodeRowIndex RowIndex = BuildNodeRowIndex();

// The row number shared by NodeCheckTable and NodeToTextTable for the node
// kind, or NoRow. The printer table is checked as well, so that a row that
// moved in one table and not in the other costs a scan, never a wrong printer.
UINTN FindRow(UINT8 Type, UINT8 SubType) {
  if (SubType >= SubTypesIndexed || (Type != END_DEVICE_PATH_TYPE && (Type < 1 || Type > 5))) return NoRow;
  const UINTN Row = RowIndex.Row[TypePlace(Type)][SubType];
  if (Row == NoRow) return NoRow;
  if (NodeToTextTable[Row].Type == Type && NodeToTextTable[Row].SubType == SubType) return Row;
  for (UINTN Other = 0; NodeToTextTable[Other].Printer != nullptr; ++Other) {
    if (NodeToTextTable[Other].Type == Type && NodeToTextTable[Other].SubType == SubType) return Other;
  }
  return NoRow;
}

// Type name, decimal SubType and the body as hexadecimal pairs:
// Msg(99,00A0C9), HardwarePath(2), Path(128,3,FF).
void AppendGenericNodeText(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  const CHAR16* TypeName = nullptr;
  for (const NodeTypeNameRow* Row = NodeTypeNameTable; Row->Name != nullptr; ++Row) {
    if (Row->Type == NodeType(Node)) TypeName = Row->Name;
  }
  if (TypeName != nullptr) {
    AppendFormatted(Str, u"%s(%d", TypeName, NodeSubType(Node));
  } else {
    AppendFormatted(Str, u"Path(%d,%d", NodeType(Node), NodeSubType(Node));
  }
  const UINT16 Length = NodeLength(Node);
  if (Length > NodeHeaderSize) {
    AppendFormatted(Str, u",");
    AppendHexBytes(Str, NodeBytes(Node) + NodeHeaderSize, Length - NodeHeaderSize);
  }
  AppendFormatted(Str, u")");
}

// The output is a pool buffer of UCS-2 characters, terminated after every
// append (the terminator is not counted in its Size): its capacity doubles,
// so joining n node texts costs O(total length).
// Paths longer than this start with room for this much and grow from there.
constexpr UINTN MaxPathSizeReserved = 1 << 20;

// Appends Count characters of Text, after a "/" when Separated.
bool AppendText(PoolBuffer* Out, const CHAR16* Text, UINTN Count, bool Separated = false) {
  const UINTN Added = Count + (Separated ? 1 : 0);
  if (!PoolBufferReserve(Out, (Added + 1) * sizeof(CHAR16))) return false;
  CHAR16* End = reinterpret_cast<CHAR16*>(Out->Bytes + Out->Size);
  if (Separated) *End++ = u'/';
  if (Count != 0) CopyBytes(End, Text, Count * sizeof(CHAR16));
  End[Count] = 0;
  Out->Size += Added * sizeof(CHAR16);
  return true;
}

// Makes the empty scratch accumulator hold at least Characters characters
// and the terminator, keeping its buffer when it is large enough already.
bool ReserveNodeText(TextAccumulator* Text, UINTN Characters) {
  const UINTN Bytes = (Characters + 1) * sizeof(CHAR16);
  if (Bytes <= Text->Capacity) return true;
  auto* Grown = static_cast<CHAR16*>(PoolAllocate(Bytes));
  if (Grown == nullptr) return false;
  if (Text->Str != nullptr) PoolFree(Text->Str);
  Grown[0] = 0;
  *Text = {Grown, 0, Bytes, 0};
  return true;
}

template <typename... Arguments>
void SetError(DevicePathError* Error, CheckedFormat<Arguments...> Format, Arguments... Values) {
  if (Error != nullptr) FormatToWideBuffer(Error->Message, sizeof Error->Message, Format, Values...);
}

}  // namespace

void AppendNodeText(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                    BOOLEAN AllowShortcuts) {
  const UINT8 Type = NodeType(Node);
  const UINT8 SubType = NodeSubType(Node);
  const UINT16 Length = NodeLength(Node);
  const UINTN Row = FindRow(Type, SubType);
  const NodeCheckRow* Check = Row == NoRow ? nullptr : &NodeCheckTable[RowIndex.Row[TypePlace(Type)][SubType]];
  const NodePrinter Printer = Row == NoRow ? nullptr : NodeToTextTable[Row].Printer;
  if (Printer == nullptr || Check == nullptr || Length < Check->MinimumLength ||
      !TextIsTerminated(NodeBytes(Node), Length, Check->Text)) {
    AppendGenericNodeText(Str, Node);
    return;
  }
  // The UART flow-control and SAS shortcut forms read their full layouts; a
  // shorter node of those kinds prints in the general vendor form.
  if (Type == MESSAGING_DEVICE_PATH && SubType == VendorNode::MessagingSubType && AllowShortcuts) {
    const EFI_GUID Guid = ReadGuid(NodeBytes(Node) + VendorNode::Guid);
    if ((SameGuid(Guid, UartFlowControlGuid) && Length < UartFlowControlNode::Size) ||
        (SameGuid(Guid, SasDeviceGuid) && Length < SasNode::Size)) {
      AllowShortcuts = 0;
    }
  }
  Printer(Str, Node, DisplayOnly, AllowShortcuts);
}

CHAR16* DevicePathToText(const void* Path, UINTN Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                         DevicePathError* Error) {
  if (Error != nullptr) Error->Message[0] = 0;
  const UINT8* Bytes = static_cast<const UINT8*>(Path);
  if (Bytes == nullptr && Size != 0) {
    SetError(Error, u"no path");
    return nullptr;
  }
  PoolBuffer Out = {nullptr, 0, 0, nullptr};
  TextAccumulator NodeText = {nullptr, 0, 0, 0};
  // Most texts take one or two characters per path byte: room for two from
  // the start spares the output most of its growths.
  bool Failed =
      !PoolBufferReserve(&Out, ((Size < MaxPathSizeReserved ? 2 * Size : 2 * MaxPathSizeReserved) + 65) * sizeof(CHAR16)) ||
      !AppendText(&Out, u"", 0);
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
    // "/" stands between two nodes of one instance; it goes into the output
    // with the node's text.
    const bool Separated = !EndsInstance && !PreviousEndsInstance;
    // The scratch accumulator keeps its buffer from node to node. Before the
    // printer runs it gets room for three characters per node byte and a
    // fixed part (at least 256 characters, which hold the text of every
    // short node), more than any printer writes for the variable part of a
    // node: the growable text adds room in proportion to each append, not
    // to the text held, so a long node printed in many appends (vendor data,
    // AcpiAdr values, Dns servers) would otherwise copy its text again and
    // again. For a short node this is one buffer for the whole path.
    NodeText.Count = 0;
    if (NodeText.Str != nullptr) NodeText.Str[0] = 0;
    if (!ReserveNodeText(&NodeText, Length < 64 ? 256 : 3 * static_cast<UINTN>(Length) + 64)) {
      Failed = true;
      break;
    }
    AppendNodeText(&NodeText, Node, DisplayOnly, AllowShortcuts);
    if (NodeText.Failed || ((NodeText.Count != 0 || Separated) &&
                            !AppendText(&Out, NodeText.Str, NodeText.Count, Separated))) {
      Failed = true;
      break;
    }
    PreviousEndsInstance = EndsInstance;
    Offset += Length;
  }
  if (NodeText.Str != nullptr) PoolFree(NodeText.Str);
  if (Failed) {
    if (Error != nullptr && Error->Message[0] == 0) SetError(Error, u"out of memory");
    PoolBufferRelease(&Out);
    return nullptr;
  }
  return reinterpret_cast<CHAR16*>(Out.Bytes);
}
