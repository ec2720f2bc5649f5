// Layouts of the hardware nodes (Type 1, all but the vendor node) and of the
// three ACPI nodes (Type 2), as byte offsets from the start of the node
// (offset 0 is Type). Size is the Length that the layout fills; the printers
// and the parsers of these nodes both work from these constants. Multi-byte
// fields are little-endian and unaligned: read and write them through
// base/field.h.
#pragma once

#include "uefi/base.h"

namespace PciNode {
constexpr UINT8 SubType = 1;
constexpr UINTN Function = 4, Device = 5, Size = 6;
}  // namespace PciNode

namespace PcCardNode {
constexpr UINT8 SubType = 2;
constexpr UINTN FunctionNumber = 4, Size = 5;
}  // namespace PcCardNode

namespace MemoryMappedNode {
constexpr UINT8 SubType = 3;
constexpr UINTN MemoryType = 4, StartingAddress = 8, EndingAddress = 16, Size = 24;  // UINT32; UINT64; UINT64
}  // namespace MemoryMappedNode

namespace CtrlNode {
constexpr UINT8 SubType = 5;
constexpr UINTN ControllerNumber = 4, Size = 8;  // UINT32
}  // namespace CtrlNode

namespace BmcNode {
constexpr UINT8 SubType = 6;
constexpr UINTN InterfaceType = 4, BaseAddress = 5, Size = 13;  // BaseAddress: UINT64 at an odd offset
}  // namespace BmcNode

// HID and CID hold compressed EISA ids: bits 10 to 14, 5 to 9 and 0 to 4 the
// codes of three letters (1 is A), bits 16 to 31 the product number.
namespace AcpiNode {
constexpr UINT8 SubType = 1;
constexpr UINTN HID = 4, UID = 8, Size = 12;  // both UINT32
}  // namespace AcpiNode

// The fixed part, then HIDSTR, UIDSTR and CIDSTR, each ASCII text ending in
// NUL, in that order. The smallest node holds three empty strings.
namespace AcpiExNode {
constexpr UINT8 SubType = 2;
constexpr UINTN HID = 4, UID = 8, CID = 12, Strings = 16;  // HID, UID, CID: UINT32
constexpr UINTN MinimumSize = Strings + 3;
}  // namespace AcpiExNode

// The first ADR, then further ADR values of 4 bytes each up to Length.
namespace AcpiAdrNode {
constexpr UINT8 SubType = 3;
constexpr UINTN ADR = 4, FurtherADR = 8, Size = 8;  // every ADR: UINT32
constexpr UINTN AdrBytes = 4;
}  // namespace AcpiAdrNode

// The vendor half of an EISA id for the letters PNP, and the PNP product
// numbers that have keywords of their own.
constexpr UINT16 PnpVendorCode = 0x41D0;
constexpr UINT16 PciRootProduct = 0x0A03;
constexpr UINT16 PcieRootProduct = 0x0A08;
constexpr UINT16 FloppyProduct = 0x0604;
constexpr UINT16 KeyboardProduct = 0x0301;
constexpr UINT16 SerialProduct = 0x0501;
constexpr UINT16 ParallelPortProduct = 0x0401;
