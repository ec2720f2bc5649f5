// Parsers of the messaging storage-bus and USB keywords. The nodes they build
// are laid out in devpath/to_text/messaging_storage_nodes.h. Every parameter is
// taken in text order with TakeNextParam, a missing one reads as the empty
// text, and every byte not set stays zero (NewDeviceNode).

#include "base/field.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/from_text/parsers.h"
#include "devpath/from_text/sas_topology.h"
#include "devpath/to_text/messaging_storage_nodes.h"

namespace {

EFI_DEVICE_PATH_PROTOCOL* NewMessagingNode(UINT8 SubType, UINTN Size) {
  return NewDeviceNode(MESSAGING_DEVICE_PATH, SubType, static_cast<UINT16>(Size));
}

UINT64 Number64(const CHAR16* Text) {
  UINT64 Value = 0;
  TextToUint64Auto(Text, &Value);
  return Value;
}

// Cuts the next '-'-separated group off an EUI-64 text, in place. Once the
// text is used up every further group is empty.
CHAR16* TakeNextGroup(CHAR16** Cursor) {
  CHAR16* Group = *Cursor;
  CHAR16* Position = Group;
  while (*Position != 0 && *Position != u'-') ++Position;
  if (*Position == u'-') {
    *Position = 0;
    ++Position;
  }
  *Cursor = Position;
  return Group;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseAtaNode(CHAR16* Text) {
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(AtaNode::SubType, AtaNode::Size);
  if (Node == nullptr) return nullptr;
  CHAR16* Cursor = Text;
  const CHAR16* Channel = TakeNextParam(&Cursor);
  const CHAR16* Drive = TakeNextParam(&Cursor);
  const CHAR16* Lun = TakeNextParam(&Cursor);

  UINT8* Bytes = NodeBytes(Node);
  if (SameText(Channel, u"Primary")) {
    Bytes[AtaNode::PrimarySecondary] = 0;
  } else if (SameText(Channel, u"Secondary")) {
    Bytes[AtaNode::PrimarySecondary] = 1;
  } else {
    Bytes[AtaNode::PrimarySecondary] = static_cast<UINT8>(TextToUintAuto(Channel));
  }
  if (SameText(Drive, u"Master")) {
    Bytes[AtaNode::SlaveMaster] = 0;
  } else if (SameText(Drive, u"Slave")) {
    Bytes[AtaNode::SlaveMaster] = 1;
  } else {
    Bytes[AtaNode::SlaveMaster] = static_cast<UINT8>(TextToUintAuto(Drive));
  }
  WriteUint16(Bytes + AtaNode::Lun, static_cast<UINT16>(TextToUintAuto(Lun)));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseScsiNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Pun = TakeNextParam(&Cursor);
  const CHAR16* Lun = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(ScsiNode::SubType, ScsiNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint16(Bytes + ScsiNode::Pun, static_cast<UINT16>(TextToUintAuto(Pun)));
  WriteUint16(Bytes + ScsiNode::Lun, static_cast<UINT16>(TextToUintAuto(Lun)));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseFibreNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Wwn = TakeNextParam(&Cursor);
  const CHAR16* Lun = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(FibreNode::SubType, FibreNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint64(Bytes + FibreNode::Wwn, Number64(Wwn));
  WriteUint64(Bytes + FibreNode::Lun, Number64(Lun));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseFibreExNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Wwn = TakeNextParam(&Cursor);
  const CHAR16* Lun = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(FibreExNode::SubType, FibreExNode::Size);
  if (Node == nullptr) return nullptr;
  // Both fields are byte arrays: the number goes in most significant first.
  UINT8* Bytes = NodeBytes(Node);
  WriteUint64BigEndian(Bytes + FibreExNode::Wwn, Number64(Wwn));
  WriteUint64BigEndian(Bytes + FibreExNode::Lun, Number64(Lun));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseI1394Node(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Guid = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(I1394Node::SubType, I1394Node::Size);
  if (Node == nullptr) return nullptr;
  // The printer shows the GUID as bare hexadecimal digits, so it is always
  // read as hexadecimal.
  WriteUint64(NodeBytes(Node) + I1394Node::Guid, HexTextToUint(Guid));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUsbNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* ParentPort = TakeNextParam(&Cursor);
  const CHAR16* Interface = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(UsbNode::SubType, UsbNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Bytes[UsbNode::ParentPortNumber] = static_cast<UINT8>(TextToUintAuto(ParentPort));
  Bytes[UsbNode::InterfaceNumber] = static_cast<UINT8>(TextToUintAuto(Interface));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseI2oNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Tid = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(I2oNode::SubType, I2oNode::Size);
  if (Node == nullptr) return nullptr;
  WriteUint32(NodeBytes(Node) + I2oNode::Tid, static_cast<UINT32>(TextToUintAuto(Tid)));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseSasExNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* SasAddress = TakeNextParam(&Cursor);
  const CHAR16* Lun = TakeNextParam(&Cursor);
  const CHAR16* RelativeTargetPort = TakeNextParam(&Cursor);
  const CHAR16* Kind = TakeNextParam(&Cursor);
  const CHAR16* Location = TakeNextParam(&Cursor);
  const CHAR16* Connection = TakeNextParam(&Cursor);
  const CHAR16* DriveBay = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(SasExNode::SubType, SasExNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  // Address and LUN are byte arrays: the number goes in most significant first.
  WriteUint64BigEndian(Bytes + SasExNode::SasAddress, Number64(SasAddress));
  WriteUint64BigEndian(Bytes + SasExNode::Lun, Number64(Lun));
  WriteUint16(Bytes + SasExNode::RelativeTargetPort, static_cast<UINT16>(TextToUintAuto(RelativeTargetPort)));
  WriteUint16(Bytes + SasExNode::DeviceTopology, SasTopologyFromText(Kind, Location, Connection, DriveBay));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseNvmeNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* NamespaceId = TakeNextParam(&Cursor);
  CHAR16* Eui64Text = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(NvmeNode::SubType, NvmeNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint32(Bytes + NvmeNode::NamespaceId, static_cast<UINT32>(TextToUintAuto(NamespaceId)));

  // The text shows the little-endian EUI-64 most significant byte first: the
  // first group lands at the last byte of the field.
  CHAR16* GroupCursor = Eui64Text;
  for (UINTN Index = NvmeNode::Eui64Bytes; Index != 0; --Index) {
    const CHAR16* Group = TakeNextGroup(&GroupCursor);
    UINT64 Value = 0;
    HexTextToUintChecked(Group, nullptr, &Value);
    Bytes[NvmeNode::Eui64 + Index - 1] = static_cast<UINT8>(Value);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUfsNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Pun = TakeNextParam(&Cursor);
  const CHAR16* Lun = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(UfsNode::SubType, UfsNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Bytes[UfsNode::Pun] = static_cast<UINT8>(TextToUintAuto(Pun));
  Bytes[UfsNode::Lun] = static_cast<UINT8>(TextToUintAuto(Lun));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseSdNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Slot = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(SdNode::SubType, SdNode::Size);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[SdNode::SlotNumber] = static_cast<UINT8>(TextToUintAuto(Slot));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseEmmcNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Slot = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(EmmcNode::SubType, EmmcNode::Size);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[EmmcNode::SlotNumber] = static_cast<UINT8>(TextToUintAuto(Slot));
  return Node;
}

namespace {

// What a USB class keyword fixes and what its text supplies.
struct UsbClassTemplate {
  BOOLEAN ClassFromText;     // nonzero: the class code is a parameter
  UINT8 Class;               // stored when ClassFromText is zero
  BOOLEAN SubClassFromText;  // nonzero: the subclass code is a parameter
  UINT8 SubClass;            // stored when SubClassFromText is zero
};
static_assert(sizeof(UsbClassTemplate) == 4, "UsbClassTemplate is a 4-byte record");

// An empty parameter stores the all-ones value of its field; only an explicit
// number (0 included) stores that number.
UINT64 UsbCodeFromText(const CHAR16* Text, UINT64 Empty) { return Text[0] == 0 ? Empty : TextToUintAuto(Text); }

// Builds the UsbClass node of one of the sixteen USB class keywords. Text
// holds vendor, product, then the class and subclass only where the template
// takes them from the text, then the protocol.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(CHAR16* Text, const UsbClassTemplate* Template) {
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(UsbClassNode::SubType, UsbClassNode::Size);
  if (Node == nullptr) return nullptr;
  CHAR16* Cursor = Text;
  const CHAR16* VendorId = TakeNextParam(&Cursor);
  const CHAR16* ProductId = TakeNextParam(&Cursor);
  const CHAR16* DeviceClass = Template->ClassFromText ? TakeNextParam(&Cursor) : nullptr;
  const CHAR16* DeviceSubClass = Template->SubClassFromText ? TakeNextParam(&Cursor) : nullptr;
  const CHAR16* DeviceProtocol = TakeNextParam(&Cursor);

  UINT8* Bytes = NodeBytes(Node);
  Bytes[UsbClassNode::DeviceClass] =
      DeviceClass != nullptr ? static_cast<UINT8>(UsbCodeFromText(DeviceClass, 0xFF)) : Template->Class;
  Bytes[UsbClassNode::DeviceSubClass] =
      DeviceSubClass != nullptr ? static_cast<UINT8>(UsbCodeFromText(DeviceSubClass, 0xFF)) : Template->SubClass;
  WriteUint16(Bytes + UsbClassNode::VendorId, static_cast<UINT16>(UsbCodeFromText(VendorId, 0xFFFF)));
  WriteUint16(Bytes + UsbClassNode::ProductId, static_cast<UINT16>(UsbCodeFromText(ProductId, 0xFFFF)));
  Bytes[UsbClassNode::DeviceProtocol] = static_cast<UINT8>(UsbCodeFromText(DeviceProtocol, 0xFF));
  return Node;
}

// The class keywords: the class is fixed and the subclass comes from the text.
constexpr UsbClassTemplate ClassFixed(UINT8 Class) { return {0, Class, 1, 0}; }
// The application-specific keywords: class and subclass are both fixed.
constexpr UsbClassTemplate ClassAndSubClassFixed(UINT8 SubClass) {
  return {0, UsbClassCode::ApplicationSpecific, 0, SubClass};
}

constexpr UsbClassTemplate UsbClassTemplateAny = {1, 0, 1, 0};
constexpr UsbClassTemplate UsbAudioTemplate = ClassFixed(UsbClassCode::Audio);
constexpr UsbClassTemplate UsbCdcControlTemplate = ClassFixed(UsbClassCode::CdcControl);
constexpr UsbClassTemplate UsbHidTemplate = ClassFixed(UsbClassCode::Hid);
constexpr UsbClassTemplate UsbImageTemplate = ClassFixed(UsbClassCode::Image);
constexpr UsbClassTemplate UsbPrinterTemplate = ClassFixed(UsbClassCode::Printer);
constexpr UsbClassTemplate UsbMassStorageTemplate = ClassFixed(UsbClassCode::MassStorage);
constexpr UsbClassTemplate UsbHubTemplate = ClassFixed(UsbClassCode::Hub);
constexpr UsbClassTemplate UsbCdcDataTemplate = ClassFixed(UsbClassCode::CdcData);
constexpr UsbClassTemplate UsbSmartCardTemplate = ClassFixed(UsbClassCode::SmartCard);
constexpr UsbClassTemplate UsbVideoTemplate = ClassFixed(UsbClassCode::Video);
constexpr UsbClassTemplate UsbDiagnosticTemplate = ClassFixed(UsbClassCode::Diagnostic);
constexpr UsbClassTemplate UsbWirelessTemplate = ClassFixed(UsbClassCode::Wireless);
constexpr UsbClassTemplate UsbDeviceFirmwareUpdateTemplate =
    ClassAndSubClassFixed(UsbClassCode::DeviceFirmwareUpdate);
constexpr UsbClassTemplate UsbIrdaBridgeTemplate = ClassAndSubClassFixed(UsbClassCode::IrdaBridge);
constexpr UsbClassTemplate UsbTestAndMeasurementTemplate = ClassAndSubClassFixed(UsbClassCode::TestAndMeasurement);

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassKeywordNode(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbClassTemplateAny); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbAudioNode(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbAudioTemplate); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCdcControlNode(CHAR16* Text) {
  return ParseUsbClassNode(Text, &UsbCdcControlTemplate);
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHidNode(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbHidTemplate); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbImageNode(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbImageTemplate); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbPrinterNode(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbPrinterTemplate); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbMassStorageNode(CHAR16* Text) {
  return ParseUsbClassNode(Text, &UsbMassStorageTemplate);
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHubNode(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbHubTemplate); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCdcDataNode(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbCdcDataTemplate); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbSmartCardNode(CHAR16* Text) {
  return ParseUsbClassNode(Text, &UsbSmartCardTemplate);
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbVideoNode(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbVideoTemplate); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDiagnosticNode(CHAR16* Text) {
  return ParseUsbClassNode(Text, &UsbDiagnosticTemplate);
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWirelessNode(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbWirelessTemplate); }
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDeviceFirmwareUpdateNode(CHAR16* Text) {
  return ParseUsbClassNode(Text, &UsbDeviceFirmwareUpdateTemplate);
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbIrdaBridgeNode(CHAR16* Text) {
  return ParseUsbClassNode(Text, &UsbIrdaBridgeTemplate);
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbTestAndMeasurementNode(CHAR16* Text) {
  return ParseUsbClassNode(Text, &UsbTestAndMeasurementTemplate);
}

EFI_DEVICE_PATH_PROTOCOL* ParseUsbWwidNode(CHAR16* Text) {
  // Length is 16 bits: 10 fixed bytes leave room for (65535 − 10) / 2 = 32762
  // serial characters. A longer serial number gets no node (null).
  constexpr UINTN MaxSerialCharacters = (0xFFFF - UsbWwidNode::Size) / 2;
  // Two more than the limit, so that a serial of the limit's length between
  // quotes is still measured whole.
  constexpr UINTN SerialMeasureBound = MaxSerialCharacters + 3;

  CHAR16* Cursor = Text;
  const CHAR16* VendorId = TakeNextParam(&Cursor);
  const CHAR16* ProductId = TakeNextParam(&Cursor);
  const CHAR16* Interface = TakeNextParam(&Cursor);
  CHAR16* Serial = TakeNextParam(&Cursor);

  UINTN SerialLength = WideLengthBounded(Serial, SerialMeasureBound);
  if (SerialLength < SerialMeasureBound && SerialLength >= 2 && Serial[0] == u'"' &&
      Serial[SerialLength - 1] == u'"') {
    // The printer writes the serial number between double quotes; drop them.
    Serial[SerialLength - 1] = 0;
    ++Serial;
    SerialLength -= 2;
  }
  if (SerialLength > MaxSerialCharacters) return nullptr;

  EFI_DEVICE_PATH_PROTOCOL* Node =
      NewMessagingNode(UsbWwidNode::SubType, UsbWwidNode::Size + 2 * SerialLength);
  if (Node == nullptr) return nullptr;
  // The text gives vendor, product, interface; the node stores the interface
  // first. Empty parameters give 0 here, not all ones.
  UINT8* Bytes = NodeBytes(Node);
  WriteUint16(Bytes + UsbWwidNode::VendorId, static_cast<UINT16>(TextToUintAuto(VendorId)));
  WriteUint16(Bytes + UsbWwidNode::ProductId, static_cast<UINT16>(TextToUintAuto(ProductId)));
  WriteUint16(Bytes + UsbWwidNode::InterfaceNumber, static_cast<UINT16>(TextToUintAuto(Interface)));
  // The characters only: no NUL is stored after them.
  for (UINTN Index = 0; Index < SerialLength; ++Index) {
    WriteUint16(Bytes + UsbWwidNode::SerialNumber + 2 * Index, Serial[Index]);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUnitNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Lun = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(UnitNode::SubType, UnitNode::Size);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[UnitNode::Lun] = static_cast<UINT8>(TextToUintAuto(Lun));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseSataNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* HbaPort = TakeNextParam(&Cursor);
  const CHAR16* MultiplierPort = TakeNextParam(&Cursor);
  const CHAR16* Lun = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewMessagingNode(SataNode::SubType, SataNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint16(Bytes + SataNode::HbaPortNumber, static_cast<UINT16>(TextToUintAuto(HbaPort)));
  // No port-multiplier port means a device attached directly to the HBA port,
  // which the node marks with 0xFFFF.
  const UINT16 Multiplier = MultiplierPort[0] == 0 ? 0xFFFF : static_cast<UINT16>(TextToUintAuto(MultiplierPort));
  WriteUint16(Bytes + SataNode::PortMultiplierPortNumber, Multiplier);
  WriteUint16(Bytes + SataNode::Lun, static_cast<UINT16>(TextToUintAuto(Lun)));
  return Node;
}
