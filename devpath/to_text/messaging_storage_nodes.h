// Layouts of the messaging nodes (Type 3) that address storage and peripheral
// buses, as byte offsets from the start of the node (offset 0 is Type). Size
// is the Length that the layout fills; the printers and the parsers of these
// nodes both work from these constants. Multi-byte fields are little-endian
// and unaligned: read and write them through base/field.h.
#pragma once

#include "uefi/base.h"

namespace AtaNode {
constexpr UINT8 SubType = 1;
constexpr UINTN PrimarySecondary = 4, SlaveMaster = 5, Lun = 6, Size = 8;  // Lun: UINT16
}  // namespace AtaNode

namespace ScsiNode {
constexpr UINT8 SubType = 2;
constexpr UINTN Pun = 4, Lun = 6, Size = 8;  // both UINT16
}  // namespace ScsiNode

namespace FibreNode {
constexpr UINT8 SubType = 3;
constexpr UINTN Reserved = 4, Wwn = 8, Lun = 16, Size = 24;  // Wwn, Lun: UINT64
}  // namespace FibreNode

namespace FibreExNode {
constexpr UINT8 SubType = 21;
constexpr UINTN Reserved = 4, Wwn = 8, Lun = 16, Size = 24;  // Wwn, Lun: 8-byte arrays
constexpr UINTN ArrayBytes = 8;
}  // namespace FibreExNode

namespace SasExNode {
constexpr UINT8 SubType = 22;
constexpr UINTN SasAddress = 4, Lun = 12;  // 8-byte arrays
constexpr UINTN DeviceTopology = 20, RelativeTargetPort = 22, Size = 24;  // both UINT16
constexpr UINTN ArrayBytes = 8;
}  // namespace SasExNode

namespace NvmeNode {
constexpr UINT8 SubType = 23;
constexpr UINTN NamespaceId = 4, Eui64 = 8, Size = 16;  // UINT32; UINT64
constexpr UINTN Eui64Bytes = 8;
}  // namespace NvmeNode

namespace UfsNode {
constexpr UINT8 SubType = 25;
constexpr UINTN Pun = 4, Lun = 5, Size = 6;
}  // namespace UfsNode

// SD and eMMC share one layout.
namespace SdNode {
constexpr UINT8 SubType = 26;
constexpr UINTN SlotNumber = 4, Size = 5;
}  // namespace SdNode

namespace EmmcNode {
constexpr UINT8 SubType = 29;
constexpr UINTN SlotNumber = 4, Size = 5;
}  // namespace EmmcNode

namespace I1394Node {
constexpr UINT8 SubType = 4;
constexpr UINTN Reserved = 4, Guid = 8, Size = 16;  // Guid: UINT64
}  // namespace I1394Node

namespace UsbNode {
constexpr UINT8 SubType = 5;
constexpr UINTN ParentPortNumber = 4, InterfaceNumber = 5, Size = 6;
}  // namespace UsbNode

// Size is the node without serial number; SerialNumber holds
// (Length − Size) / 2 UCS-2 characters, with or without a NUL among them.
namespace UsbWwidNode {
constexpr UINT8 SubType = 16;
constexpr UINTN InterfaceNumber = 4, VendorId = 6, ProductId = 8, SerialNumber = 10, Size = 10;  // UINT16s
}  // namespace UsbWwidNode

namespace UnitNode {
constexpr UINT8 SubType = 17;
constexpr UINTN Lun = 4, Size = 5;
}  // namespace UnitNode

namespace UsbClassNode {
constexpr UINT8 SubType = 15;
constexpr UINTN VendorId = 4, ProductId = 6;  // UINT16s
constexpr UINTN DeviceClass = 8, DeviceSubClass = 9, DeviceProtocol = 10, Size = 11;
}  // namespace UsbClassNode

// The USB class and subclass codes that have keywords of their own, in both
// directions.
namespace UsbClassCode {
constexpr UINT8 Audio = 0x01, CdcControl = 0x02, Hid = 0x03, Image = 0x06, Printer = 0x07;
constexpr UINT8 MassStorage = 0x08, Hub = 0x09, CdcData = 0x0A, SmartCard = 0x0B, Video = 0x0E;
constexpr UINT8 Diagnostic = 0xDC, Wireless = 0xE0;
constexpr UINT8 ApplicationSpecific = 0xFE;
// Subclasses of ApplicationSpecific.
constexpr UINT8 DeviceFirmwareUpdate = 0x01, IrdaBridge = 0x02, TestAndMeasurement = 0x03;
}  // namespace UsbClassCode

namespace SataNode {
constexpr UINT8 SubType = 18;
constexpr UINTN HbaPortNumber = 4, PortMultiplierPortNumber = 6, Lun = 8, Size = 10;  // UINT16s
}  // namespace SataNode

namespace I2oNode {
constexpr UINT8 SubType = 6;
constexpr UINTN Tid = 4, Size = 8;  // UINT32
}  // namespace I2oNode
