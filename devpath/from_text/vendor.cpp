// Parsers of the vendor-defined nodes: "VenHw", "VenMsg" and "VenMedia"
// through the shared ParseVendorNode, and the standard messaging vendor
// keywords "VenPcAnsi", "VenVt100", "VenVt100Plus", "VenUtf8", "DebugPort",
// "UartFlowCtrl" and "SAS". Layouts and GUIDs: devpath/to_text/vendor_nodes.h.
#include "base/field.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "devpath/from_text/parsers.h"
#include "devpath/from_text/sas_topology.h"
#include "devpath/to_text/vendor_nodes.h"

namespace {

// A messaging vendor node of Length bytes carrying Guid, the rest zero.
EFI_DEVICE_PATH_PROTOCOL* NewMessagingVendorNode(const EFI_GUID& Guid, UINT16 Length) {
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, VendorNode::MessagingSubType, Length);
  if (Node != nullptr) WriteGuid(NodeBytes(Node) + VendorNode::Guid, Guid);
  return Node;
}

}  // namespace

// Text form Keyword(Guid, Data). The node holds half as many data bytes as
// Data has characters, rounded up. Length is 16 bits, so Data may have at
// most 2 * 65515 characters; a longer Data gives null.
//
// An odd number of data characters sizes the node for the half count rounded
// up, and the conversion is asked for one character more than Data holds: it
// refuses, and the data bytes stay zero (VenHw(Guid,ABC) holds 00 00). This is
// the same answer as for any data that is not all hexadecimal digits.
EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(CHAR16* Text, UINT8 Type, UINT8 SubType) {
  CHAR16* Cursor = Text;
  const CHAR16* GuidText = TakeNextParam(&Cursor);
  const CHAR16* DataText = TakeNextParam(&Cursor);

  // Counting stops one character past the longest Data that fits.
  constexpr UINTN MaximumDataCharacters = 2 * VendorNode::MaximumDataBytes;
  const UINTN DataCharacters = WideLengthBounded(DataText, MaximumDataCharacters + 1);
  if (DataCharacters > MaximumDataCharacters) return nullptr;
  const UINTN DataBytes = (DataCharacters + 1) / 2;

  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(Type, SubType, static_cast<UINT16>(VendorNode::Size + DataBytes));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);

  // A text that is no GUID leaves the GUID zero.
  EFI_GUID Guid = {};
  TextToGuid(GuidText, &Guid);
  WriteGuid(Bytes + VendorNode::Guid, Guid);
  HexTextToBytes(DataText, 2 * DataBytes, Bytes + VendorNode::Data, DataBytes);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenHwNode(CHAR16* Text) {
  return ParseVendorNode(Text, HARDWARE_DEVICE_PATH, VendorNode::HardwareSubType);
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenMsgNode(CHAR16* Text) {
  return ParseVendorNode(Text, MESSAGING_DEVICE_PATH, VendorNode::MessagingSubType);
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenMediaNode(CHAR16* Text) {
  return ParseVendorNode(Text, MEDIA_DEVICE_PATH, VendorNode::MediaSubType);
}

// The terminal and debug-port keywords read no parameter: any text is ignored.
EFI_DEVICE_PATH_PROTOCOL* ParseVenPcAnsiNode(CHAR16*) {
  return NewMessagingVendorNode(PcAnsiTerminalGuid, VendorNode::Size);
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100Node(CHAR16*) {
  return NewMessagingVendorNode(Vt100TerminalGuid, VendorNode::Size);
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100PlusNode(CHAR16*) {
  return NewMessagingVendorNode(Vt100PlusTerminalGuid, VendorNode::Size);
}

EFI_DEVICE_PATH_PROTOCOL* ParseVenUtf8Node(CHAR16*) {
  return NewMessagingVendorNode(Utf8TerminalGuid, VendorNode::Size);
}

EFI_DEVICE_PATH_PROTOCOL* ParseDebugPortNode(CHAR16*) {
  return NewMessagingVendorNode(DebugPortGuid, VendorNode::Size);
}

// Text form UartFlowCtrl(word). The word has no number conversion: anything
// but "XonXoff" and "Hardware" ("None", empty text, a digit) stores 0.
EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrlNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Word = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingVendorNode(UartFlowControlGuid, UartFlowControlNode::Size);
  if (Node == nullptr) return nullptr;

  UINT32 FlowControlMap = UartFlowControlNode::NoFlowControl;
  if (SameText(Word, u"XonXoff")) {
    FlowControlMap = UartFlowControlNode::XonXoffFlowControl;
  } else if (SameText(Word, u"Hardware")) {
    FlowControlMap = UartFlowControlNode::HardwareFlowControl;
  }
  WriteUint32(NodeBytes(Node) + UartFlowControlNode::FlowControlMap, FlowControlMap);
  return Node;
}

// Text form SAS(SasAddress, Lun, RelativeTargetPort, Kind, Location,
// Connection, DriveBay, Reserved). The 64-bit fields are stored
// little-endian (unlike SasEx's byte arrays); Reserved is stored whatever
// the topology says.
EFI_DEVICE_PATH_PROTOCOL* ParseSasNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* AddressText = TakeNextParam(&Cursor);
  const CHAR16* LunText = TakeNextParam(&Cursor);
  const CHAR16* PortText = TakeNextParam(&Cursor);
  const CHAR16* KindText = TakeNextParam(&Cursor);
  const CHAR16* LocationText = TakeNextParam(&Cursor);
  const CHAR16* ConnectionText = TakeNextParam(&Cursor);
  const CHAR16* DriveBayText = TakeNextParam(&Cursor);
  const CHAR16* ReservedText = TakeNextParam(&Cursor);

  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingVendorNode(SasDeviceGuid, SasNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);

  UINT64 SasAddress = 0;
  UINT64 Lun = 0;
  TextToUint64Auto(AddressText, &SasAddress);
  TextToUint64Auto(LunText, &Lun);
  WriteUint64(Bytes + SasNode::SasAddress, SasAddress);
  WriteUint64(Bytes + SasNode::Lun, Lun);
  WriteUint16(Bytes + SasNode::RelativeTargetPort, static_cast<UINT16>(TextToUintAuto(PortText)));
  WriteUint16(Bytes + SasNode::DeviceTopology,
              SasTopologyFromText(KindText, LocationText, ConnectionText, DriveBayText));
  WriteUint32(Bytes + SasNode::Reserved, static_cast<UINT32>(TextToUintAuto(ReservedText)));
  return Node;
}
