// Parsers of the vendor-defined nodes: "VenHw", "VenMsg" and "VenMedia"
// through ParseVendorNode, the terminal and debug-port keywords through
// ParseVendorGuidNode, and "UartFlowCtrl" and "SAS". Layouts, GUIDs and
// forms: devpath/nodes/vendor.h.
#include "devpath/nodes/vendor.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "devpath/from_text/parsers.h"
#include "devpath/from_text/sas_topology.h"

namespace {

// A messaging vendor node of Length bytes carrying Guid, the rest zero.
EFI_DEVICE_PATH_PROTOCOL* NewMessagingVendorNode(ParameterCursor* Parameters, const EFI_GUID& Guid, UINTN Length) {
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode(MESSAGING_DEVICE_PATH, VendorNode::MessagingSubType, Length);
  if (Node != nullptr) VendorNode::Guid.Write(NodeBytes(Node), Guid);
  return Node;
}

}  // namespace

// Text form Keyword(Guid, Data) for the form's vendor kind. The node holds
// half as many data bytes as Data has characters, rounded up. Length is 16
// bits, so Data may have at most 2 * 65515 characters; a longer Data gives
// null.
//
// An odd number of data characters sizes the node for the half count rounded
// up, and the conversion is asked for one character more than Data holds: it
// refuses, and the data bytes stay zero (VenHw(Guid,ABC) holds 00 00). This is
// the same answer as for any data that is not all hexadecimal digits.
EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(ParameterCursor* Parameters, KeywordForm Form) {
  // A text that is no GUID leaves the GUID zero.
  const EFI_GUID Guid = Parameters->Guid();
  const CHAR16* DataText = Parameters->Next();

  // Counting stops one character past the longest Data that fits.
  constexpr UINTN MaximumDataCharacters = 2 * VendorNode::MaximumDataBytes;
  const UINTN DataCharacters = WideLengthBounded(DataText, MaximumDataCharacters + 1);
  if (DataCharacters > MaximumDataCharacters) return nullptr;
  const UINTN DataBytes = (DataCharacters + 1) / 2;

  EFI_DEVICE_PATH_PROTOCOL* Node =
      Parameters->NewNode(Form.Vendor->Type, Form.Vendor->SubType, VendorNode::Size + DataBytes);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  VendorNode::Guid.Write(Bytes, Guid);
  HexTextToBytes(DataText, 2 * DataBytes, Bytes + VendorNode::Data, DataBytes);
  return Node;
}

// The terminal and debug-port keywords read no parameter: a plain messaging
// vendor node with the form's GUID.
EFI_DEVICE_PATH_PROTOCOL* ParseVendorGuidNode(ParameterCursor* Parameters, KeywordForm Form) {
  return NewMessagingVendorNode(Parameters, *Form.MessagingForm->Guid, VendorNode::Size);
}

// Text form UartFlowCtrl(word). The word has no number conversion: anything
// but "XonXoff" and "Hardware" ("None", empty text, a digit) stores 0.
EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrlNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 FlowControlMap = Parameters->Word<UINT32>(WordsOf(FlowControlWords), UartFlowControlNode::NoFlowControl);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingVendorNode(Parameters, UartFlowControlGuid, UartFlowControlNode::Size);
  if (Node == nullptr) return nullptr;
  UartFlowControlNode::FlowControlMap.Write(NodeBytes(Node), FlowControlMap);
  return Node;
}

// Text form SAS(SasAddress, Lun, RelativeTargetPort, Kind, Location,
// Connection, DriveBay, Reserved). The 64-bit fields are stored
// little-endian (unlike SasEx's byte arrays); Reserved is stored whatever
// the topology says.
EFI_DEVICE_PATH_PROTOCOL* ParseSasNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT64 SasAddress = Parameters->Number<UINT64>();
  const UINT64 Lun = Parameters->Number<UINT64>();
  const UINT16 RelativeTargetPort = Parameters->Number<UINT16>();
  const UINT16 DeviceTopology = SasTopologyFromText(Parameters);
  const UINT32 Reserved = Parameters->Number<UINT32>();

  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingVendorNode(Parameters, SasDeviceGuid, SasNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  SasNode::SasAddress.Write(Bytes, SasAddress);
  SasNode::Lun.Write(Bytes, Lun);
  SasNode::RelativeTargetPort.Write(Bytes, RelativeTargetPort);
  SasNode::DeviceTopology.Write(Bytes, DeviceTopology);
  SasNode::Reserved.Write(Bytes, Reserved);
  return Node;
}
