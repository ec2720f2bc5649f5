// Layouts of the vendor-defined nodes (hardware 1/4, messaging 3/10, media
// 4/3), as byte offsets from the start of the node (offset 0 is Type), and
// the seven standard messaging vendor GUIDs. Size is the Length that the
// layout fills; the vendor printer and the vendor parsers both work from
// these constants. Multi-byte fields are little-endian and unaligned: read and
// write them through base/field.h.
#pragma once

#include "uefi/base.h"

// Every vendor node: a GUID and opaque vendor data up to the end of the node.
namespace VendorNode {
constexpr UINT8 HardwareSubType = 4;   // Type 1, "VenHw"
constexpr UINT8 MessagingSubType = 10;  // Type 3, "VenMsg" and the standard forms
constexpr UINT8 MediaSubType = 3;       // Type 4, "VenMedia"
constexpr UINTN Guid = 4;               // EFI_GUID
constexpr UINTN Data = 20;              // Length - 20 bytes, possibly none
constexpr UINT16 Size = 20;             // without vendor data
// Length is 16 bits wide: at most 65535 - 20 bytes of vendor data.
constexpr UINTN MaximumDataBytes = 0xFFFF - Size;
}  // namespace VendorNode

// UART flow control: a messaging vendor node with UartFlowControlGuid.
namespace UartFlowControlNode {
constexpr UINTN Guid = 4;
constexpr UINTN FlowControlMap = 20;  // UINT32; bits 0 and 1 are shown
constexpr UINT16 Size = 24;
// FlowControlMap bits 0 and 1.
constexpr UINT32 FlowControlMask = 0x3;
constexpr UINT32 NoFlowControl = 0, HardwareFlowControl = 1, XonXoffFlowControl = 2;
}  // namespace UartFlowControlNode

// SAS device: a messaging vendor node with SasDeviceGuid.
namespace SasNode {
constexpr UINTN Guid = 4;
constexpr UINTN Reserved = 20;            // UINT32, shown last in the text
constexpr UINTN SasAddress = 24;          // UINT64
constexpr UINTN Lun = 32;                 // UINT64
constexpr UINTN DeviceTopology = 40;      // UINT16
constexpr UINTN RelativeTargetPort = 42;  // UINT16
constexpr UINT16 Size = 44;
}  // namespace SasNode

// The standard messaging vendor GUIDs, in the order in which the printer
// tests them. The four terminals and the debug port are plain 20-byte vendor
// nodes; UART flow control and SAS have the layouts above.
inline constexpr EFI_GUID PcAnsiTerminalGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID Vt100TerminalGuid = {
    0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID Vt100PlusTerminalGuid = {
    0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
inline constexpr EFI_GUID Utf8TerminalGuid = {
    0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
inline constexpr EFI_GUID UartFlowControlGuid = {
    0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};
inline constexpr EFI_GUID SasDeviceGuid = {
    0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};
inline constexpr EFI_GUID DebugPortGuid = {
    0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}};
