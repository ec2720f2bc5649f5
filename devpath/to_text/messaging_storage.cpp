// Printers of the messaging storage-bus and USB nodes. Each reads only the
// fixed offsets of its layout (messaging_storage_nodes.h), except UsbWwid,
// whose serial number takes its extent from Length.

#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/to_text/messaging_storage_nodes.h"
#include "devpath/to_text/printers.h"
#include "devpath/to_text/sas_topology.h"

void PrintAtaNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 Lun = ReadUint16(Bytes + AtaNode::Lun);
  if (DisplayOnly) {
    AppendFormatted(Str, u"Ata(0x%x)", Lun);
    return;
  }
  // Only 1 names the secondary channel and the slave; any other value reads
  // as primary and master.
  const CHAR16* Channel = Bytes[AtaNode::PrimarySecondary] == 1 ? u"Secondary" : u"Primary";
  const CHAR16* Drive = Bytes[AtaNode::SlaveMaster] == 1 ? u"Slave" : u"Master";
  AppendFormatted(Str, u"Ata(%s,%s,0x%x)", Channel, Drive, Lun);
}

void PrintScsiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"Scsi(0x%x,0x%x)", ReadUint16(Bytes + ScsiNode::Pun), ReadUint16(Bytes + ScsiNode::Lun));
}

void PrintFibreNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"Fibre(0x%lx,0x%lx)", ReadUint64(Bytes + FibreNode::Wwn), ReadUint64(Bytes + FibreNode::Lun));
}

void PrintFibreExNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  // WWN and LUN are byte arrays, shown in node order.
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"FibreEx(0x");
  AppendHexBytes(Str, Bytes + FibreExNode::Wwn, FibreExNode::ArrayBytes);
  AppendFormatted(Str, u",0x");
  AppendHexBytes(Str, Bytes + FibreExNode::Lun, FibreExNode::ArrayBytes);
  AppendFormatted(Str, u")");
}

void PrintSasExNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"SasEx(0x");
  AppendHexBytes(Str, Bytes + SasExNode::SasAddress, SasExNode::ArrayBytes);
  AppendFormatted(Str, u",0x");
  AppendHexBytes(Str, Bytes + SasExNode::Lun, SasExNode::ArrayBytes);
  AppendFormatted(Str, u",0x%x,", ReadUint16(Bytes + SasExNode::RelativeTargetPort));
  AppendSasTopology(Str, ReadUint16(Bytes + SasExNode::DeviceTopology));
  AppendFormatted(Str, u")");
}

void PrintNvmeNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  // The EUI-64 is a little-endian value shown most significant byte first.
  const UINT8* Bytes = NodeBytes(Node);
  const UINT8* Eui64 = Bytes + NvmeNode::Eui64;
  // The text of "%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x" over the eight
  // bytes, always 23 characters: spelled out here and appended as one "%s".
  CHAR16 Eui64Text[24];
  for (UINTN Index = 0; Index < 8; ++Index) {
    WriteHexPair(Eui64Text + 3 * Index, Eui64[7 - Index]);
    Eui64Text[3 * Index + 2] = Index == 7 ? u'\0' : u'-';
  }
  AppendFormatted(Str, u"NVMe(0x%x,%s)", ReadUint32(Bytes + NvmeNode::NamespaceId), Eui64Text);
}

void PrintUfsNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"UFS(0x%x,0x%x)", Bytes[UfsNode::Pun], Bytes[UfsNode::Lun]);
}

void PrintSdNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u"SD(0x%x)", NodeBytes(Node)[SdNode::SlotNumber]);
}

void PrintEmmcNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u"eMMC(0x%x)", NodeBytes(Node)[EmmcNode::SlotNumber]);
}

void PrintI1394Node(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u"I1394(%016lx)", ReadUint64(NodeBytes(Node) + I1394Node::Guid));
}

void PrintUsbNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"USB(0x%x,0x%x)", Bytes[UsbNode::ParentPortNumber], Bytes[UsbNode::InterfaceNumber]);
}

void PrintUsbWwidNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 Length = NodeLength(Node);
  // The serial number fills the node after the fixed fields; a trailing odd
  // byte is no character. A node shorter than the fixed fields has none.
  const UINTN SerialCharacters = Length > UsbWwidNode::Size ? (Length - UsbWwidNode::Size) / 2 : 0;
  const UINT8* Serial = Bytes + UsbWwidNode::SerialNumber;

  // The serial text is read in place when the node's own characters end in a
  // NUL and lie at an even address (UCS-2 text is read through CHAR16
  // pointers). Otherwise it is copied out and terminated; the copy lives only
  // until the text has been appended.
  const CHAR16* SerialText = u"";
  CHAR16* SerialCopy = nullptr;
  if (SerialCharacters != 0) {
    const UINT8* LastCharacter = Serial + 2 * (SerialCharacters - 1);
    const BOOLEAN Terminated = ReadUint16(LastCharacter) == 0;
    const BOOLEAN Aligned = (reinterpret_cast<UINTN>(Serial) & 1) == 0;
    if (Terminated && Aligned) {
      SerialText = reinterpret_cast<const CHAR16*>(Serial);
    } else {
      SerialCopy = static_cast<CHAR16*>(PoolAllocate((SerialCharacters + 1) * sizeof(CHAR16)));
      if (SerialCopy == nullptr) {
        // No text is better than a wrong one: the whole conversion fails.
        Str->Failed = 1;
        return;
      }
      CopyBytes(SerialCopy, Serial, SerialCharacters * sizeof(CHAR16));
      SerialCopy[SerialCharacters] = 0;
      SerialText = SerialCopy;
    }
  }

  // The text gives vendor, product, interface; the node stores the interface
  // first.
  AppendFormatted(Str, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", ReadUint16(Bytes + UsbWwidNode::VendorId),
                  ReadUint16(Bytes + UsbWwidNode::ProductId), ReadUint16(Bytes + UsbWwidNode::InterfaceNumber),
                  SerialText);
  if (SerialCopy != nullptr) PoolFree(SerialCopy);
}

void PrintUnitNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u"Unit(0x%x)", NodeBytes(Node)[UnitNode::Lun]);
}

namespace {

struct UsbClassKeywordRow {
  UINT8 DeviceClass;
  const CHAR16* Keyword;
};

// Classes whose keyword stands in for the class code: the text then shows
// vendor, product, subclass and protocol.
constexpr UsbClassKeywordRow UsbClassKeywords[] = {
    {UsbClassCode::Audio, u"UsbAudio"},
    {UsbClassCode::CdcControl, u"UsbCDCControl"},
    {UsbClassCode::Hid, u"UsbHID"},
    {UsbClassCode::Image, u"UsbImage"},
    {UsbClassCode::Printer, u"UsbPrinter"},
    {UsbClassCode::MassStorage, u"UsbMassStorage"},
    {UsbClassCode::Hub, u"UsbHub"},
    {UsbClassCode::CdcData, u"UsbCDCData"},
    {UsbClassCode::SmartCard, u"UsbSmartCard"},
    {UsbClassCode::Video, u"UsbVideo"},
    {UsbClassCode::Diagnostic, u"UsbDiagnostic"},
    {UsbClassCode::Wireless, u"UsbWireless"},
};

// Subclasses of the application-specific class whose keyword stands in for
// class and subclass: the text then shows vendor, product and protocol.
constexpr UsbClassKeywordRow UsbApplicationKeywords[] = {
    {UsbClassCode::DeviceFirmwareUpdate, u"UsbDeviceFirmwareUpdate"},
    {UsbClassCode::IrdaBridge, u"UsbIrdaBridge"},
    {UsbClassCode::TestAndMeasurement, u"UsbTestAndMeasurement"},
};
// A keyword is appended as a format: it must take no argument.
static_assert([]() consteval {
  for (const UsbClassKeywordRow& Row : UsbClassKeywords) {
    if (!FormatMatches<>(Row.Keyword)) return false;
  }
  for (const UsbClassKeywordRow& Row : UsbApplicationKeywords) {
    if (!FormatMatches<>(Row.Keyword)) return false;
  }
  return true;
}());

}  // namespace

void PrintUsbClassNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 VendorId = ReadUint16(Bytes + UsbClassNode::VendorId);
  const UINT16 ProductId = ReadUint16(Bytes + UsbClassNode::ProductId);
  const UINT8 DeviceClass = Bytes[UsbClassNode::DeviceClass];
  const UINT8 DeviceSubClass = Bytes[UsbClassNode::DeviceSubClass];
  const UINT8 DeviceProtocol = Bytes[UsbClassNode::DeviceProtocol];

  for (const UsbClassKeywordRow& Row : UsbClassKeywords) {
    if (Row.DeviceClass == DeviceClass) {
      AppendFormatted(Str, RuntimeFormat(Row.Keyword));
      AppendFormatted(Str, u"(0x%x,0x%x,0x%x,0x%x)", VendorId, ProductId, DeviceSubClass, DeviceProtocol);
      return;
    }
  }
  if (DeviceClass == UsbClassCode::ApplicationSpecific) {
    for (const UsbClassKeywordRow& Row : UsbApplicationKeywords) {
      if (Row.DeviceClass == DeviceSubClass) {
        AppendFormatted(Str, RuntimeFormat(Row.Keyword));
        AppendFormatted(Str, u"(0x%x,0x%x,0x%x)", VendorId, ProductId, DeviceProtocol);
        return;
      }
    }
  }
  AppendFormatted(Str, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", VendorId, ProductId, DeviceClass, DeviceSubClass,
                  DeviceProtocol);
}

void PrintSataNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"Sata(0x%x,0x%x,0x%x)", ReadUint16(Bytes + SataNode::HbaPortNumber),
                  ReadUint16(Bytes + SataNode::PortMultiplierPortNumber), ReadUint16(Bytes + SataNode::Lun));
}

void PrintI2oNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u"I2O(0x%x)", ReadUint32(NodeBytes(Node) + I2oNode::Tid));
}
