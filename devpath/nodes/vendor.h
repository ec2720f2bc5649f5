// The vendor-defined nodes (hardware 1/4, messaging 3/10, media 4/3) and the
// seven standard messaging vendor forms. Printer: devpath/to_text/vendor.cpp;
// parsers: devpath/from_text/vendor.cpp.
#pragma once

#include "devpath/nodes/kind.h"

// Every vendor node: a GUID and opaque vendor data up to the end of the node.
struct VendorNode {
  static constexpr UINT8 HardwareSubType = 4;    // Type 1, "VenHw"
  static constexpr UINT8 MessagingSubType = 10;  // Type 3, "VenMsg" and the standard forms
  static constexpr UINT8 MediaSubType = 3;       // Type 4, "VenMedia"
  static constexpr Field<EFI_GUID> Guid{4};
  static constexpr UINTN Data = 20;                         // Length - 20 bytes, possibly none
  static constexpr UINT16 Size = 20, MinimumLength = Size;  // without vendor data
  static constexpr TerminatedText Text = TerminatedText::None;
  static constexpr UINTN MaximumDataBytes = MaximumNodeLength - Size;
};

// The three vendor kinds and their keywords.
struct VendorKind {
  UINT8 Type;
  UINT8 SubType;
  const CHAR16* Keyword;
};
inline constexpr VendorKind VendorKinds[] = {
    {HARDWARE_DEVICE_PATH, VendorNode::HardwareSubType, u"VenHw"},
    {MESSAGING_DEVICE_PATH, VendorNode::MessagingSubType, u"VenMsg"},
    {MEDIA_DEVICE_PATH, VendorNode::MediaSubType, u"VenMedia"},
};

// UART flow control: a messaging vendor node with UartFlowControlGuid.
struct UartFlowControlNode {
  static constexpr Field<EFI_GUID> Guid{4};
  static constexpr Field<UINT32> FlowControlMap{20};  // bits 0 and 1 are shown
  static constexpr UINT16 Size = 24, MinimumLength = Size;
  // FlowControlMap bits 0 and 1.
  static constexpr UINT32 FlowControlMask = 0x3;
  static constexpr UINT32 NoFlowControl = 0, HardwareFlowControl = 1, XonXoffFlowControl = 2;
};

// The FlowControlMap words (bits 0 and 1 both set have none).
inline constexpr FieldWord FlowControlWords[] = {
    {UartFlowControlNode::NoFlowControl, u"None"},
    {UartFlowControlNode::HardwareFlowControl, u"Hardware"},
    {UartFlowControlNode::XonXoffFlowControl, u"XonXoff"},
};

// SAS device: a messaging vendor node with SasDeviceGuid.
struct SasNode {
  static constexpr Field<EFI_GUID> Guid{4};
  static constexpr Field<UINT32> Reserved{20};  // shown last in the text
  static constexpr Field<UINT64> SasAddress{24}, Lun{32};
  static constexpr Field<UINT16> DeviceTopology{40}, RelativeTargetPort{42};
  static constexpr UINT16 Size = 44, MinimumLength = Size;
};

// The standard messaging vendor GUIDs. The four terminals and the debug port
// are plain 20-byte vendor nodes; UART flow control and SAS have the layouts
// above.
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

// A messaging vendor node with a standard GUID prints, under AllowShortcuts,
// as its own keyword when it is at least MinimumLength long (a shorter one
// prints in the general VenMsg form). Fields says whether the form shows the
// node's fields (UartFlowCtrl, SAS) or nothing of the node ("Keyword()").
struct MessagingVendorForm {
  const EFI_GUID* Guid;
  const CHAR16* Keyword;
  UINT16 MinimumLength;
  bool Fields;
};

// In the order in which the printer tests them.
inline constexpr MessagingVendorForm MessagingVendorForms[] = {
    {&PcAnsiTerminalGuid, u"VenPcAnsi", VendorNode::Size, false},
    {&Vt100TerminalGuid, u"VenVt100", VendorNode::Size, false},
    {&Vt100PlusTerminalGuid, u"VenVt100Plus", VendorNode::Size, false},
    {&Utf8TerminalGuid, u"VenUtf8", VendorNode::Size, false},
    {&UartFlowControlGuid, u"UartFlowCtrl", UartFlowControlNode::MinimumLength, true},
    {&SasDeviceGuid, u"SAS", SasNode::MinimumLength, true},
    {&DebugPortGuid, u"DebugPort", VendorNode::Size, false},
};
