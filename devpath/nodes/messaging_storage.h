// The messaging nodes (Type 3) that address storage and peripheral buses:
// layouts, minimum lengths, and the words of their enumerated fields.
// Printers: devpath/to_text/messaging_storage.cpp; parsers:
// devpath/from_text/messaging_storage.cpp.
#pragma once

#include "devpath/nodes/kind.h"

struct AtaNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 1;
  static constexpr Field<UINT8> PrimarySecondary{4}, SlaveMaster{5};
  static constexpr Field<UINT16> Lun{6};
  static constexpr UINT16 Size = 8, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// Only 1 names the secondary channel and the slave; the printer shows any
// other value as primary and master.
inline constexpr FieldWord AtaChannelWords[] = {{0, u"Primary"}, {1, u"Secondary"}};
inline constexpr FieldWord AtaDriveWords[] = {{0, u"Master"}, {1, u"Slave"}};

struct ScsiNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 2;
  static constexpr Field<UINT16> Pun{4}, Lun{6};
  static constexpr UINT16 Size = 8, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct FibreNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 3;
  static constexpr Field<UINT32> Reserved{4};
  static constexpr Field<UINT64> Wwn{8}, Lun{16};
  static constexpr UINT16 Size = 24, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct FibreExNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 21;
  static constexpr Field<UINT32> Reserved{4};
  static constexpr UINTN Wwn = 8, Lun = 16, ArrayBytes = 8;  // 8-byte arrays, most significant byte first
  static constexpr UINT16 Size = 24, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct SasExNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 22;
  static constexpr UINTN SasAddress = 4, Lun = 12, ArrayBytes = 8;  // 8-byte arrays
  static constexpr Field<UINT16> DeviceTopology{20}, RelativeTargetPort{22};
  static constexpr UINT16 Size = 24, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// The words of the SAS DeviceTopology bits, shared by the SasEx and SAS forms
// in both directions: bit 4 the bus, bit 5 the location, bit 6 the
// connection.
inline constexpr FieldWord SasBusWords[] = {{0, u"SAS"}, {1, u"SATA"}};
inline constexpr FieldWord SasLocationWords[] = {{0, u"Internal"}, {1, u"External"}};
inline constexpr FieldWord SasConnectionWords[] = {{0, u"Direct"}, {1, u"Expanded"}};
inline constexpr CHAR16 SasNoTopologyWord[] = u"NoTopology";

struct NvmeNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 23;
  static constexpr Field<UINT32> NamespaceId{4};
  static constexpr UINTN Eui64 = 8, Eui64Bytes = 8;  // a UINT64, shown most significant byte first
  static constexpr UINT16 Size = 16, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct UfsNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 25;
  static constexpr Field<UINT8> Pun{4}, Lun{5};
  static constexpr UINT16 Size = 6, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// SD and eMMC share one layout.
struct SdNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 26;
  static constexpr Field<UINT8> SlotNumber{4};
  static constexpr UINT16 Size = 5, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct EmmcNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 29;
  static constexpr Field<UINT8> SlotNumber{4};
  static constexpr UINT16 Size = 5, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct I1394Node {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 4;
  static constexpr Field<UINT32> Reserved{4};
  static constexpr Field<UINT64> Guid{8};
  static constexpr UINT16 Size = 16, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct UsbNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 5;
  static constexpr Field<UINT8> ParentPortNumber{4}, InterfaceNumber{5};
  static constexpr UINT16 Size = 6, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// Size is the node without serial number; SerialNumber holds
// (Length − Size) / 2 UCS-2 characters, with or without a NUL among them.
struct UsbWwidNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 16;
  static constexpr Field<UINT16> InterfaceNumber{4}, VendorId{6}, ProductId{8};
  static constexpr UINTN SerialNumber = 10;
  static constexpr UINT16 Size = 10, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct UnitNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 17;
  static constexpr Field<UINT8> Lun{4};
  static constexpr UINT16 Size = 5, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct UsbClassNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 15;
  static constexpr Field<UINT16> VendorId{4}, ProductId{6};
  static constexpr Field<UINT8> DeviceClass{8}, DeviceSubClass{9}, DeviceProtocol{10};
  static constexpr UINT16 Size = 11, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// The USB class and subclass codes that have keywords of their own.
struct UsbClassCode {
  static constexpr UINT8 Audio = 0x01, CdcControl = 0x02, Hid = 0x03, Image = 0x06, Printer = 0x07;
  static constexpr UINT8 MassStorage = 0x08, Hub = 0x09, CdcData = 0x0A, SmartCard = 0x0B, Video = 0x0E;
  static constexpr UINT8 Diagnostic = 0xDC, Wireless = 0xE0;
  static constexpr UINT8 ApplicationSpecific = 0xFE;
  // Subclasses of ApplicationSpecific.
  static constexpr UINT8 DeviceFirmwareUpdate = 0x01, IrdaBridge = 0x02, TestAndMeasurement = 0x03;
};

// A USB class keyword: what it fixes and what its text supplies. The text
// holds vendor, product, then the class and subclass where the form takes
// them from the text, then the protocol.
struct UsbClassForm {
  const CHAR16* Keyword;
  bool ClassFromText;     // the class code is a parameter
  UINT8 Class;            // stored when ClassFromText is false
  bool SubClassFromText;  // the subclass code is a parameter
  UINT8 SubClass;         // stored when SubClassFromText is false
};

// The general form first, then the class keywords (class fixed, subclass
// from the text), then the application-specific keywords (class and
// subclass fixed). The printer shows a node under the first fixed form that
// matches it, else in the general form.
inline constexpr UsbClassForm UsbClassForms[] = {
    {u"UsbClass", true, 0, true, 0},
    {u"UsbAudio", false, UsbClassCode::Audio, true, 0},
    {u"UsbCDCControl", false, UsbClassCode::CdcControl, true, 0},
    {u"UsbHID", false, UsbClassCode::Hid, true, 0},
    {u"UsbImage", false, UsbClassCode::Image, true, 0},
    {u"UsbPrinter", false, UsbClassCode::Printer, true, 0},
    {u"UsbMassStorage", false, UsbClassCode::MassStorage, true, 0},
    {u"UsbHub", false, UsbClassCode::Hub, true, 0},
    {u"UsbCDCData", false, UsbClassCode::CdcData, true, 0},
    {u"UsbSmartCard", false, UsbClassCode::SmartCard, true, 0},
    {u"UsbVideo", false, UsbClassCode::Video, true, 0},
    {u"UsbDiagnostic", false, UsbClassCode::Diagnostic, true, 0},
    {u"UsbWireless", false, UsbClassCode::Wireless, true, 0},
    {u"UsbDeviceFirmwareUpdate", false, UsbClassCode::ApplicationSpecific, false, UsbClassCode::DeviceFirmwareUpdate},
    {u"UsbIrdaBridge", false, UsbClassCode::ApplicationSpecific, false, UsbClassCode::IrdaBridge},
    {u"UsbTestAndMeasurement", false, UsbClassCode::ApplicationSpecific, false, UsbClassCode::TestAndMeasurement},
};

struct SataNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 18;
  static constexpr Field<UINT16> HbaPortNumber{4}, PortMultiplierPortNumber{6}, Lun{8};
  static constexpr UINT16 Size = 10, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct I2oNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 6;
  static constexpr Field<UINT32> Tid{4};
  static constexpr UINT16 Size = 8, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// An NVDIMM namespace: the unique identifier of its namespace label, an
// EFI_GUID.
struct NvdimmNamespaceNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 32;
  static constexpr Field<EFI_GUID> Uuid{4};
  static constexpr UINT16 Size = 20, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// An NVMe over Fabrics namespace. Size is the fixed part; SubsystemNqn,
// UTF-8 ending in a NUL, fills the rest: at most MaximumNqnBytes with its
// NUL. The namespace identifier is stored the way NVMe itself stores it
// (first byte first); its type tells how many of its bytes are used.
struct NvmeOfNamespaceNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 34;
  static constexpr Field<UINT8> NamespaceIdType{4};
  static constexpr UINTN NamespaceId = 5, NamespaceIdBytes = 16;
  static constexpr UINTN SubsystemNqn = 21;
  static constexpr UINTN MaximumNqnBytes = 224;  // the NUL included
  static constexpr UINT16 Size = 21, MinimumLength = Size + AsciiTerminator;
  static constexpr TerminatedText Text = TerminatedText::Utf8FromOffset21;
};

// The texts of the namespace identifier, one per NamespaceIdType: a prefix
// and the first Bytes bytes of the identifier as lower-case hexadecimal
// digits, in stored order (the UUID form as 8-4-4-4-12 groups). An EUI-64
// uses 8 bytes, the other 8 are zero. The EUI-64 and NGUID forms share
// their prefix and differ in the number of digits. The printer shows a type
// that has no row in the generic form; the parser tells the type from the
// form.
struct NvmeOfNamespaceIdForm {
  UINT8 Type;
  const CHAR16* Prefix;
  UINT8 Bytes;
  bool Grouped;  // 8-4-4-4-12, else the digits without separators
};
inline constexpr NvmeOfNamespaceIdForm NvmeOfNamespaceIdForms[] = {
    {1, u"eui.", 8, false},
    {2, u"eui.", 16, false},
    {3, u"urn:uuid:", 16, true},
};
