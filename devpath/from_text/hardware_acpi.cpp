// Parsers of the hardware nodes (Pci, PcCard, MemoryMapped, Ctrl, BMC) and of
// the ACPI nodes (Acpi and its six shortcut keywords, AcpiEx, AcpiExp,
// AcpiAdr), with the EISA id reader that the ACPI parsers share. VenHw is
// built by ParseVendorNode (vendor.cpp). Layouts: devpath/nodes/hardware_acpi.h.
#include "devpath/nodes/hardware_acpi.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/from_text/parsers.h"

namespace {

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

EFI_DEVICE_PATH_PROTOCOL* ParsePciNode(ParameterCursor* Parameters, KeywordForm) {
  // The text names the device first, the reverse of the field order.
  const UINT8 Device = Parameters->Number<UINT8>();
  const UINT8 Function = Parameters->Number<UINT8>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<PciNode>();
  if (Node == nullptr) return nullptr;
  PciNode::Device.Write(NodeBytes(Node), Device);
  PciNode::Function.Write(NodeBytes(Node), Function);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePcCardNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT8 FunctionNumber = Parameters->Number<UINT8>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<PcCardNode>();
  if (Node == nullptr) return nullptr;
  PcCardNode::FunctionNumber.Write(NodeBytes(Node), FunctionNumber);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMappedNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 MemoryType = Parameters->Number<UINT32>();
  const UINT64 StartingAddress = Parameters->Number<UINT64>();
  const UINT64 EndingAddress = Parameters->Number<UINT64>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<MemoryMappedNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  MemoryMappedNode::MemoryType.Write(Bytes, MemoryType);
  MemoryMappedNode::StartingAddress.Write(Bytes, StartingAddress);
  MemoryMappedNode::EndingAddress.Write(Bytes, EndingAddress);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseCtrlNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 ControllerNumber = Parameters->Number<UINT32>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<CtrlNode>();
  if (Node == nullptr) return nullptr;
  CtrlNode::ControllerNumber.Write(NodeBytes(Node), ControllerNumber);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBmcNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT8 InterfaceType = Parameters->Number<UINT8>();
  // The base address is hexadecimal whether or not it has a 0x prefix.
  const UINT64 BaseAddress = Parameters->HexNumber<UINT64>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<BmcNode>();
  if (Node == nullptr) return nullptr;
  BmcNode::InterfaceType.Write(NodeBytes(Node), InterfaceType);
  BmcNode::BaseAddress.Write(NodeBytes(Node), BaseAddress);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 Hid = EisaIdFromText(Parameters->Next());
  const UINT32 Uid = Parameters->Number<UINT32>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<AcpiNode>();
  if (Node == nullptr) return nullptr;
  AcpiNode::HID.Write(NodeBytes(Node), Hid);
  AcpiNode::UID.Write(NodeBytes(Node), Uid);
  return Node;
}

// PciRoot, PcieRoot, Floppy, Keyboard, Serial, ParallelPort: an Acpi node for
// the PNP id with the form's product number, its UID from the one parameter.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiShortcutNode(ParameterCursor* Parameters, KeywordForm Form) {
  const UINT32 Uid = Parameters->Number<UINT32>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<AcpiNode>();
  if (Node == nullptr) return nullptr;
  AcpiNode::HID.Write(NodeBytes(Node), (static_cast<UINT32>(Form.Product) << 16) | PnpVendorCode);
  AcpiNode::UID.Write(NodeBytes(Node), Uid);
  return Node;
}

// AcpiEx(HID,CID,UID,HIDSTR,CIDSTR,UIDSTR). The node holds the strings in the
// order HIDSTR, UIDSTR, CIDSTR, each followed by a NUL.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 Hid = EisaIdFromText(Parameters->Next());
  const UINT32 Cid = EisaIdFromText(Parameters->Next());
  const UINT32 Uid = Parameters->Number<UINT32>();
  const CHAR16* HidStrText = Parameters->Next();
  const CHAR16* CidStrText = Parameters->Next();
  const CHAR16* UidStrText = Parameters->Next();
  const UINTN HidStrLength = ParameterLength(HidStrText);
  const UINTN UidStrLength = ParameterLength(UidStrText);
  const UINTN CidStrLength = ParameterLength(CidStrText);
  // The fixed part, the three strings and their three NULs must fit a 16-bit
  // Length: 65,516 string characters in all. Longer text gives no node
  // rather than a Length that wraps around below the bytes written.
  EFI_DEVICE_PATH_PROTOCOL* Node =
      Parameters->NewNode<AcpiExNode>(AcpiExNode::MinimumSize + HidStrLength + UidStrLength + CidStrLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  AcpiExNode::HID.Write(Bytes, Hid);
  AcpiExNode::CID.Write(Bytes, Cid);
  AcpiExNode::UID.Write(Bytes, Uid);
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
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExpNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 Hid = EisaIdFromText(Parameters->Next());
  const CHAR16* CidText = Parameters->Next();
  const CHAR16* UidStrText = Parameters->Next();
  const UINTN UidStrLength = ParameterLength(UidStrText);
  // The fixed part, the UID string and the three NULs must fit a 16-bit
  // Length: at most 65,516 characters of UID string.
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<AcpiExNode>(AcpiExNode::MinimumSize + UidStrLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  AcpiExNode::HID.Write(Bytes, Hid);
  // A CID written as 0 (or anything that begins with the digit 0) means no CID.
  AcpiExNode::CID.Write(Bytes, (CidText[0] == 0 || CidText[0] == u'0') ? 0 : EisaIdFromText(CidText));
  // UID stays 0; the empty HIDSTR is the NUL at offset 16, the UID string
  // follows it, and its NUL and the empty CIDSTR's are the zero fill.
  StoreAsciiString(Bytes + AcpiExNode::Strings + 1, UidStrText, UidStrLength);
  return Node;
}

// AcpiAdr(ADR,ADR,...): one 4-byte value for each address, up to the first
// empty parameter. The addresses are counted first and the node is made at
// its full length at once: growing it by 4 bytes for each address, as the
// list is read, would copy the node again for every address.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdrNode(ParameterCursor* Parameters, KeywordForm) {
  UINTN Addresses = 0;
  for (const CHAR16* Position = Parameters->Remaining(); *Position != 0 && *Position != u',';) {
    ++Addresses;
    while (*Position != 0 && *Position != u',') ++Position;
    if (*Position == u',') ++Position;
  }
  // Length is 16 bits: a node holds at most (65535 - 8) / 4 + 1 = 16382
  // addresses. A longer list gives no node rather than a Length that wraps
  // around.
  EFI_DEVICE_PATH_PROTOCOL* Node =
      Parameters->NewNode<AcpiAdrNode>(AcpiAdrNode::Size + AcpiAdrNode::AdrBytes * (Addresses > 1 ? Addresses - 1 : 0));
  if (Node == nullptr) return nullptr;
  for (UINTN Index = 0; Index < Addresses; ++Index) {
    const Field<UINT32> Adr{AcpiAdrNode::ADR + AcpiAdrNode::AdrBytes * Index};
    Adr.Write(NodeBytes(Node), Parameters->Number<UINT32>());
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseNvdimmAcpiAdrNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 Handle = Parameters->Number<UINT32>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<NvdimmAcpiAdrNode>();
  if (Node == nullptr) return nullptr;
  NvdimmAcpiAdrNode::NfitDeviceHandle.Write(NodeBytes(Node), Handle);
  return Node;
}
