// The keyword parsers, each reached through its row of TextToNodeTable, and
// the routines that several parsers share.
#pragma once

#include "devpath/from_text/parameters.h"
#include "devpath/nodes/hardware_acpi.h"
#include "devpath/nodes/media_bbs.h"
#include "devpath/nodes/messaging_storage.h"
#include "devpath/nodes/vendor.h"
#include "devpath/text_notes.h"
#include "uefi/base.h"

// What a keyword row hands its parser besides the parameters: the form the
// keyword stands for, where one parser serves several keywords.
union KeywordForm {
  const void* None;
  UINT8 Type;                                // the generic keywords
  UINT8 SubType;                             // Media, Fv, FvFile
  UINT16 Product;                            // the PNP keywords
  const VendorKind* Vendor;                  // VenHw, VenMsg, VenMedia
  const MessagingVendorForm* MessagingForm;  // the terminal and debug-port keywords
  const UsbClassForm* UsbClass;              // UsbClass and the USB class keywords
  const RamDiskForm* RamDisk;                // RamDisk and its well-known forms
};

// Builds a new node that the caller owns from the parameters of one node
// (what stood between the parentheses), or returns null.
typedef EFI_DEVICE_PATH_PROTOCOL* (*NodeParser)(ParameterCursor* Parameters, KeywordForm Form);

struct TextToNodeRow {
  const CHAR16* Keyword;
  NodeParser Parser;
  KeywordForm Form;
};

// One row per keyword and a terminating row {null, null}. C linkage so that
// the image's link can name it and keep it although the driver never
// references it.
extern "C" const TextToNodeRow TextToNodeTable[];

// The row whose keyword is exactly Text[0..Count), found through an index
// derived from the table, or null when there is none. Reads nothing past
// Text[Count - 1].
const TextToNodeRow* FindTextToNodeRow(const CHAR16* Text, UINTN Count);

// Parses Text, the writable parameter list of one node, with the row's
// parser, and notes parameters that the parser left untaken. Notes may be
// null; Node numbers the notes.
EFI_DEVICE_PATH_PROTOCOL* ParseKeywordNode(const TextToNodeRow* Row, CHAR16* Text, const TextNoteSink* Notes = nullptr,
                                           UINTN Node = 0);

// A new zero-filled node of Length bytes, or null when Length does not fit
// the 16-bit Length field or the pool is exhausted.
EFI_DEVICE_PATH_PROTOCOL* NewTextNode(UINT8 Type, UINT8 SubType, UINTN Length);
template <typename Kind>
EFI_DEVICE_PATH_PROTOCOL* NewKindNode(UINTN Length = Kind::Size) {
  return NewTextNode(Kind::Type, Kind::SubType, Length);
}

// devpath/from_text/generic.cpp
EFI_DEVICE_PATH_PROTOCOL* ParsePathNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseGenericNode(ParameterCursor* Parameters, KeywordForm Form);

// devpath/from_text/hardware_acpi.cpp
EFI_DEVICE_PATH_PROTOCOL* ParsePciNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParsePcCardNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMappedNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseCtrlNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseBmcNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiShortcutNode(ParameterCursor* Parameters, KeywordForm Form);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExpNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdrNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseNvdimmAcpiAdrNode(ParameterCursor* Parameters, KeywordForm);
// The compressed EISA id of a text such as PNP0A03 (HID and CID fields).
UINT32 EisaIdFromText(const CHAR16* Text);

// devpath/from_text/vendor.cpp
EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(ParameterCursor* Parameters, KeywordForm Form);
EFI_DEVICE_PATH_PROTOCOL* ParseVendorGuidNode(ParameterCursor* Parameters, KeywordForm Form);
EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrlNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseSasNode(ParameterCursor* Parameters, KeywordForm);

// devpath/from_text/messaging_storage.cpp
EFI_DEVICE_PATH_PROTOCOL* ParseAtaNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseScsiNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseFibreNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseFibreExNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseI1394Node(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseI2oNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseSasExNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseNvmeNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseUfsNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseSdNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseEmmcNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(ParameterCursor* Parameters, KeywordForm Form);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWwidNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseUnitNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseSataNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseNvdimmNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseNvmeOfNode(ParameterCursor* Parameters, KeywordForm);

// devpath/from_text/messaging_network.cpp
EFI_DEVICE_PATH_PROTOCOL* ParseInfinibandNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseMacNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseIpv4Node(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseIpv6Node(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseUartNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseIscsiNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseVlanNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseDnsNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseUriNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseWiFiNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothLeNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseRestServiceNode(ParameterCursor* Parameters, KeywordForm);

// devpath/from_text/media_bbs.cpp
EFI_DEVICE_PATH_PROTOCOL* ParseHardDriveNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseCdromNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseGuidOnlyNode(ParameterCursor* Parameters, KeywordForm Form);
EFI_DEVICE_PATH_PROTOCOL* ParseOffsetNode(ParameterCursor* Parameters, KeywordForm);
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskNode(ParameterCursor* Parameters, KeywordForm Form);
EFI_DEVICE_PATH_PROTOCOL* ParseBbsNode(ParameterCursor* Parameters, KeywordForm);
