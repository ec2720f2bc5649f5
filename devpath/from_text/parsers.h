// The keyword parsers: one per keyword, each reached through its row of
// TextToNodeTable, and the routines that several parsers share.
#pragma once

#include "uefi/base.h"

// Text is the writable parameter list of one node (what stood between the
// parentheses). The parser splits it in place and returns a new node that
// the caller owns, or null.
typedef EFI_DEVICE_PATH_PROTOCOL* (*NodeParser)(CHAR16* Text);

struct TextToNodeRow {
  const CHAR16* Keyword;
  NodeParser Parser;
};

// 86 rows and a terminating row {null, null}. C linkage so that the image's
// link can name it and keep it although the driver never references it.
extern "C" const TextToNodeRow TextToNodeTable[87];

EFI_DEVICE_PATH_PROTOCOL* ParseGenericNode(UINT8 Type, CHAR16* Text);

// devpath/from_text/generic.cpp
EFI_DEVICE_PATH_PROTOCOL* ParsePathNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseHardwarePathNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPathNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseMsgNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseMediaPathNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseBbsPathNode(CHAR16* Text);

// devpath/from_text/hardware_acpi.cpp
EFI_DEVICE_PATH_PROTOCOL* ParsePciNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParsePcCardNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMappedNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseCtrlNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseBmcNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParsePciRootNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParsePcieRootNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseFloppyNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseKeyboardNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseSerialNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseParallelPortNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExpNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdrNode(CHAR16* Text);
// The compressed EISA id of a text such as PNP0A03 (HID and CID fields).
UINT32 EisaIdFromText(const CHAR16* Text);
// The Acpi node of the PNP id with ProductNumber; Text holds its UID.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiShortcut(CHAR16* Text, UINT16 ProductNumber);

// devpath/from_text/vendor.cpp
EFI_DEVICE_PATH_PROTOCOL* ParseVenHwNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenMsgNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenPcAnsiNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100Node(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100PlusNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenUtf8Node(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrlNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseSasNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseDebugPortNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenMediaNode(CHAR16* Text);
// Any vendor-defined node, text form Keyword(Guid, Data): VenHw, VenMsg and
// VenMedia. Null when the data would not fit a 16-bit Length.
EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(CHAR16* Text, UINT8 Type, UINT8 SubType);

// devpath/from_text/messaging_storage.cpp
EFI_DEVICE_PATH_PROTOCOL* ParseAtaNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseScsiNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseFibreNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseFibreExNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseI1394Node(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseI2oNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseSasExNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseNvmeNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUfsNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseSdNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseEmmcNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassKeywordNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbAudioNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCdcControlNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHidNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbImageNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbPrinterNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbMassStorageNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHubNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCdcDataNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbSmartCardNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbVideoNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDiagnosticNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWirelessNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDeviceFirmwareUpdateNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbIrdaBridgeNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbTestAndMeasurementNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWwidNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUnitNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseSataNode(CHAR16* Text);

// devpath/from_text/messaging_network.cpp
EFI_DEVICE_PATH_PROTOCOL* ParseInfinibandNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseMacNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseIpv4Node(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseIpv6Node(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUartNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseIscsiNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseVlanNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseDnsNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseUriNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseWiFiNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothLeNode(CHAR16* Text);

// devpath/from_text/media_bbs.cpp
EFI_DEVICE_PATH_PROTOCOL* ParseHardDriveNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseCdromNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseMediaProtocolNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseFvNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseFvFileNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseOffsetNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualDiskNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualCdNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualDiskNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualCdNode(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* ParseBbsNode(CHAR16* Text);

