// Parsers of the hardware nodes (Pci, PcCard, MemoryMapped, Ctrl, BMC) and of
// the ACPI nodes (Acpi and its six shortcut keywords, AcpiEx, AcpiExp,
// AcpiAdr), with the EISA id reader that the ACPI parsers share. VenHw is
// built by ParseVendorNode (vendor.cpp).
#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/from_text/parsers.h"
#include "devpath/to_text/hardware_acpi_nodes.h"

namespace {

// Length is a 16-bit field: no node is longer than this.
constexpr UINTN MaximumNodeLength = 0xFFFF;

// Characters of a parameter, counted no further than one past what a node
// could hold, which is enough to tell that it would not fit.
UINTN ParameterLength(const CHAR16* Parameter) { return WideLengthBounded(Parameter, MaximumNodeLength + 1); }

// Stores the characters of Text as one byte each (the low 8 bits of each
// UCS-2 code) from Destination on; the NUL after them is already there in the
// zero-filled node.
void StoreAsciiString(UINT8* Destination, const CHAR16* Text, UINTN Length) {
  for (UINTN Index = 0; Index < Length; ++Index) Destination[Index] = static_cast<UINT8>(Text[Index]);
}

}  // namespace

// Three letters, each the character code AND 0x1F, then the product number:
// the hexadecimal value of the text from the fourth character on, of which
// the low 16 bits survive. The three leading characters are read as letters
// whatever they are. A text shorter than three characters gives code 0 for
// each missing letter and product 0: nothing past its NUL is read.
UINT32 EisaIdFromText(const CHAR16* Text) {
  const CHAR16* Position = Text;
  UINT32 Codes[3] = {0, 0, 0};
  for (UINT32& Code : Codes) {
    if (*Position == 0) break;
    Code = *Position & 0x1F;
    ++Position;
  }
  // The conversion's status is not used: no digits, or an overflow, still
  // leaves a value (0, or all ones).
  UINT64 Product = 0;
  HexTextToUintChecked(Position, nullptr, &Product);
  return (Codes[0] << 10) + (Codes[1] << 5) + Codes[2] + static_cast<UINT32>(Product << 16);
}

EFI_DEVICE_PATH_PROTOCOL* ParsePciNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* DeviceText = TakeNextParam(&Cursor);
  const CHAR16* FunctionText = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(HARDWARE_DEVICE_PATH, PciNode::SubType, PciNode::Size);
  if (Node == nullptr) return nullptr;
  // The text names the device first, the reverse of the field order.
  UINT8* Bytes = NodeBytes(Node);
  Bytes[PciNode::Device] = static_cast<UINT8>(TextToUintAuto(DeviceText));
  Bytes[PciNode::Function] = static_cast<UINT8>(TextToUintAuto(FunctionText));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePcCardNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* FunctionNumberText = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(HARDWARE_DEVICE_PATH, PcCardNode::SubType, PcCardNode::Size);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[PcCardNode::FunctionNumber] = static_cast<UINT8>(TextToUintAuto(FunctionNumberText));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMappedNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* MemoryTypeText = TakeNextParam(&Cursor);
  const CHAR16* StartingAddressText = TakeNextParam(&Cursor);
  const CHAR16* EndingAddressText = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      NewDeviceNode(HARDWARE_DEVICE_PATH, MemoryMappedNode::SubType, MemoryMappedNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  UINT64 StartingAddress;
  UINT64 EndingAddress;
  TextToUint64Auto(StartingAddressText, &StartingAddress);
  TextToUint64Auto(EndingAddressText, &EndingAddress);
  WriteUint32(Bytes + MemoryMappedNode::MemoryType, static_cast<UINT32>(TextToUintAuto(MemoryTypeText)));
  WriteUint64(Bytes + MemoryMappedNode::StartingAddress, StartingAddress);
  WriteUint64(Bytes + MemoryMappedNode::EndingAddress, EndingAddress);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseCtrlNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* ControllerNumberText = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(HARDWARE_DEVICE_PATH, CtrlNode::SubType, CtrlNode::Size);
  if (Node == nullptr) return nullptr;
  WriteUint32(NodeBytes(Node) + CtrlNode::ControllerNumber, static_cast<UINT32>(TextToUintAuto(ControllerNumberText)));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBmcNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* InterfaceTypeText = TakeNextParam(&Cursor);
  const CHAR16* BaseAddressText = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(HARDWARE_DEVICE_PATH, BmcNode::SubType, BmcNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Bytes[BmcNode::InterfaceType] = static_cast<UINT8>(TextToUintAuto(InterfaceTypeText));
  // The base address is hexadecimal whether or not it has a 0x prefix.
  WriteUint64(Bytes + BmcNode::BaseAddress, HexTextToUint(BaseAddressText));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* HidText = TakeNextParam(&Cursor);
  const CHAR16* UidText = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(ACPI_DEVICE_PATH, AcpiNode::SubType, AcpiNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint32(Bytes + AcpiNode::HID, EisaIdFromText(HidText));
  WriteUint32(Bytes + AcpiNode::UID, static_cast<UINT32>(TextToUintAuto(UidText)));
  return Node;
}

// An Acpi node for a PNP id with the given product number, its UID from the
// one parameter.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiShortcut(CHAR16* Text, UINT16 ProductNumber) {
  CHAR16* Cursor = Text;
  const CHAR16* UidText = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(ACPI_DEVICE_PATH, AcpiNode::SubType, AcpiNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint32(Bytes + AcpiNode::HID, (static_cast<UINT32>(ProductNumber) << 16) | PnpVendorCode);
  WriteUint32(Bytes + AcpiNode::UID, static_cast<UINT32>(TextToUintAuto(UidText)));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePciRootNode(CHAR16* Text) { return ParseAcpiShortcut(Text, PciRootProduct); }
EFI_DEVICE_PATH_PROTOCOL* ParsePcieRootNode(CHAR16* Text) { return ParseAcpiShortcut(Text, PcieRootProduct); }
EFI_DEVICE_PATH_PROTOCOL* ParseFloppyNode(CHAR16* Text) { return ParseAcpiShortcut(Text, FloppyProduct); }
EFI_DEVICE_PATH_PROTOCOL* ParseKeyboardNode(CHAR16* Text) { return ParseAcpiShortcut(Text, KeyboardProduct); }
EFI_DEVICE_PATH_PROTOCOL* ParseSerialNode(CHAR16* Text) { return ParseAcpiShortcut(Text, SerialProduct); }
EFI_DEVICE_PATH_PROTOCOL* ParseParallelPortNode(CHAR16* Text) {
  return ParseAcpiShortcut(Text, ParallelPortProduct);
}

// AcpiEx(HID,CID,UID,HIDSTR,CIDSTR,UIDSTR). The node holds the strings in the
// order HIDSTR, UIDSTR, CIDSTR, each followed by a NUL.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* HidText = TakeNextParam(&Cursor);
  const CHAR16* CidText = TakeNextParam(&Cursor);
  const CHAR16* UidText = TakeNextParam(&Cursor);
  const CHAR16* HidStrText = TakeNextParam(&Cursor);
  const CHAR16* CidStrText = TakeNextParam(&Cursor);
  const CHAR16* UidStrText = TakeNextParam(&Cursor);
  const UINTN HidStrLength = ParameterLength(HidStrText);
  const UINTN UidStrLength = ParameterLength(UidStrText);
  const UINTN CidStrLength = ParameterLength(CidStrText);
  // The fixed part, the three strings and their three NULs must fit a 16-bit
  // Length: 65,516 string characters in all. Longer text gives no node
  // rather than a Length that wraps around below the bytes written.
  const UINTN Length = AcpiExNode::MinimumSize + HidStrLength + UidStrLength + CidStrLength;
  if (Length > MaximumNodeLength) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node =
      NewDeviceNode(ACPI_DEVICE_PATH, AcpiExNode::SubType, static_cast<UINT16>(Length));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint32(Bytes + AcpiExNode::HID, EisaIdFromText(HidText));
  WriteUint32(Bytes + AcpiExNode::CID, EisaIdFromText(CidText));
  WriteUint32(Bytes + AcpiExNode::UID, static_cast<UINT32>(TextToUintAuto(UidText)));
  UINT8* String = Bytes + AcpiExNode::Strings;
  StoreAsciiString(String, HidStrText, HidStrLength);
  String += HidStrLength + 1;
  StoreAsciiString(String, UidStrText, UidStrLength);
  String += UidStrLength + 1;
  StoreAsciiString(String, CidStrText, CidStrLength);
  return Node;
}

// AcpiExp(HID,CID,UIDSTR): an AcpiEx node with UID 0, an empty HIDSTR and
// CIDSTR, and the UID string.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExpNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* HidText = TakeNextParam(&Cursor);
  const CHAR16* CidText = TakeNextParam(&Cursor);
  const CHAR16* UidStrText = TakeNextParam(&Cursor);
  const UINTN UidStrLength = ParameterLength(UidStrText);
  // The fixed part, the UID string and the three NULs must fit a 16-bit
  // Length: at most 65,516 characters of UID string.
  const UINTN Length = AcpiExNode::MinimumSize + UidStrLength;
  if (Length > MaximumNodeLength) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node =
      NewDeviceNode(ACPI_DEVICE_PATH, AcpiExNode::SubType, static_cast<UINT16>(Length));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint32(Bytes + AcpiExNode::HID, EisaIdFromText(HidText));
  // A CID written as 0 (or anything that begins with the digit 0) means no CID.
  const UINT32 Cid = (CidText[0] == 0 || CidText[0] == u'0') ? 0 : EisaIdFromText(CidText);
  WriteUint32(Bytes + AcpiExNode::CID, Cid);
  // UID stays 0; the empty HIDSTR is the NUL at offset 16, the UID string
  // follows it, and its NUL and the empty CIDSTR's are the zero fill.
  StoreAsciiString(Bytes + AcpiExNode::Strings + 1, UidStrText, UidStrLength);
  return Node;
}

// AcpiAdr(ADR,ADR,...): one 4-byte value for each address, up to the first
// empty parameter. The addresses are counted first and the node is made at
// its full length at once: growing it by 4 bytes for each address, as the
// list is read, would copy the node again for every address.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdrNode(CHAR16* Text) {
  UINTN Addresses = 0;
  for (const CHAR16* Position = Text; *Position != 0 && *Position != u',';) {
    ++Addresses;
    while (*Position != 0 && *Position != u',') ++Position;
    if (*Position == u',') ++Position;
  }
  // Length is 16 bits: a node holds at most (65535 - 8) / 4 + 1 = 16382
  // addresses. A longer list gives no node rather than a Length that wraps
  // around.
  const UINTN Length = AcpiAdrNode::Size + AcpiAdrNode::AdrBytes * (Addresses > 1 ? Addresses - 1 : 0);
  if (Length > MaximumNodeLength) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node =
      NewDeviceNode(ACPI_DEVICE_PATH, AcpiAdrNode::SubType, static_cast<UINT16>(Length));
  if (Node == nullptr) return nullptr;
  CHAR16* Cursor = Text;
  for (UINTN Index = 0; Index < Addresses; ++Index) {
    WriteUint32(NodeBytes(Node) + AcpiAdrNode::ADR + AcpiAdrNode::AdrBytes * Index,
                static_cast<UINT32>(TextToUintAuto(TakeNextParam(&Cursor))));
  }
  return Node;
}
