// The hardware nodes (Type 1, all but the vendor node) and the four ACPI
// nodes (Type 2): layouts, minimum lengths, and the PNP forms of the Acpi
// node. Printers: devpath/to_text/hardware_acpi.cpp; parsers:
// devpath/from_text/hardware_acpi.cpp.
#pragma once

#include "devpath/nodes/kind.h"

struct PciNode {
  static constexpr UINT8 Type = HARDWARE_DEVICE_PATH, SubType = 1;
  static constexpr Field<UINT8> Function{4}, Device{5};
  static constexpr UINT16 Size = 6, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct PcCardNode {
  static constexpr UINT8 Type = HARDWARE_DEVICE_PATH, SubType = 2;
  static constexpr Field<UINT8> FunctionNumber{4};
  static constexpr UINT16 Size = 5, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct MemoryMappedNode {
  static constexpr UINT8 Type = HARDWARE_DEVICE_PATH, SubType = 3;
  static constexpr Field<UINT32> MemoryType{4};
  static constexpr Field<UINT64> StartingAddress{8}, EndingAddress{16};
  static constexpr UINT16 Size = 24, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct CtrlNode {
  static constexpr UINT8 Type = HARDWARE_DEVICE_PATH, SubType = 5;
  static constexpr Field<UINT32> ControllerNumber{4};
  static constexpr UINT16 Size = 8, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct BmcNode {
  static constexpr UINT8 Type = HARDWARE_DEVICE_PATH, SubType = 6;
  static constexpr Field<UINT8> InterfaceType{4};
  static constexpr Field<UINT64> BaseAddress{5};  // at an odd offset
  static constexpr UINT16 Size = 13, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// HID and CID hold compressed EISA ids: bits 10 to 14, 5 to 9 and 0 to 4 the
// codes of three letters (1 is A), bits 16 to 31 the product number.
struct AcpiNode {
  static constexpr UINT8 Type = ACPI_DEVICE_PATH, SubType = 1;
  static constexpr Field<UINT32> HID{4}, UID{8};
  static constexpr UINT16 Size = 12, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// The fixed part, then HIDSTR, UIDSTR and CIDSTR, each ASCII text ending in
// NUL, in that order. The smallest node holds three empty strings.
struct AcpiExNode {
  static constexpr UINT8 Type = ACPI_DEVICE_PATH, SubType = 2;
  static constexpr Field<UINT32> HID{4}, UID{8}, CID{12};
  static constexpr UINTN Strings = 16;
  static constexpr UINT16 MinimumSize = Strings + 3 * AsciiTerminator, MinimumLength = MinimumSize;
  static constexpr TerminatedText Text = TerminatedText::AcpiExStrings;
};

// The first ADR, then further ADR values of 4 bytes each up to Length.
struct AcpiAdrNode {
  static constexpr UINT8 Type = ACPI_DEVICE_PATH, SubType = 3;
  static constexpr Field<UINT32> ADR{4};
  static constexpr UINTN FurtherADR = 8, AdrBytes = 4;  // every ADR: UINT32
  static constexpr UINT16 Size = 8, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// An NVDIMM device: its NFIT device handle, the _ADR of the device.
struct NvdimmAcpiAdrNode {
  static constexpr UINT8 Type = ACPI_DEVICE_PATH, SubType = 4;
  static constexpr Field<UINT32> NfitDeviceHandle{4};
  static constexpr UINT16 Size = 8, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// The vendor half of an EISA id for the letters PNP, and the PNP product
// numbers that have keywords of their own.
constexpr UINT16 PnpVendorCode = 0x41D0;
constexpr UINT16 PciRootProduct = 0x0A03;
constexpr UINT16 PcieRootProduct = 0x0A08;
constexpr UINT16 FloppyProduct = 0x0604;
constexpr UINT16 KeyboardProduct = 0x0301;
constexpr UINT16 SerialProduct = 0x0501;
constexpr UINT16 ParallelPortProduct = 0x0401;

// An Acpi node of a PNP id with one of these products prints under the
// keyword, and the keyword reads back to that HID with the UID as its one
// parameter.
inline constexpr FieldWord PnpForms[] = {
    {PciRootProduct, u"PciRoot"},   {PcieRootProduct, u"PcieRoot"}, {FloppyProduct, u"Floppy"},
    {KeyboardProduct, u"Keyboard"}, {SerialProduct, u"Serial"},     {ParallelPortProduct, u"ParallelPort"},
};
