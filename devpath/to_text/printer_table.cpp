// NodeToTextTable: one row per node kind, keyed by the kind's layout
// constants, with what the printer needs of the node. The row index for the
// lookup is derived from the table.
#include "devpath/nodes/generic.h"
#include "devpath/nodes/hardware_acpi.h"
#include "devpath/nodes/media_bbs.h"
#include "devpath/nodes/messaging_network.h"
#include "devpath/nodes/messaging_storage.h"
#include "devpath/nodes/vendor.h"
#include "devpath/to_text/printers.h"

namespace {

// Ties each device path node kind to its printer and builds, at compile time, the index that finds
// its row. The table is the only source: the row count, the SubType bound and the index are
// computed from it, and static assertions stop the build when they disagree with the fixed
// constants. At run time FindNodeToTextRow reads the finished index and then the table, so no
// set-up call is needed. Two small appending functions, for the end-instance node and for
// hexadecimal data, follow.
template <typename Kind>
constexpr NodeToTextRow KindRow(NodePrinter Printer) {
  // The values follow the member order of NodeToTextRow. Type and SubType are both UINT8, so
  // swapping them would still compile.
  return {Printer, Kind::Type, Kind::SubType, Kind::MinimumLength, Kind::Text};
}

// Vendor kinds share one printer, minimum length and text rule; only Type and SubType differ, so
// they come from the VendorKinds entry.
constexpr NodeToTextRow VendorRow(const VendorKind& Kind) {
  return {PrintVendorNode, Kind.Type, Kind.SubType, VendorNode::MinimumLength, VendorNode::Text};
}

}  // namespace

// Lookup goes through the index, so rows may stand in any order, but the null row must stay last
// because RowCount leaves out the final entry.
extern "C" constexpr NodeToTextRow NodeToTextTable[] = {
    KindRow<PciNode>(PrintPciNode),
    KindRow<PcCardNode>(PrintPcCardNode),
    KindRow<MemoryMappedNode>(PrintMemoryMappedNode),
    VendorRow(VendorKinds[0]),
    KindRow<CtrlNode>(PrintCtrlNode),
    KindRow<BmcNode>(PrintBmcNode),
    KindRow<AcpiNode>(PrintAcpiNode),
    KindRow<AcpiExNode>(PrintAcpiExNode),
    KindRow<AcpiAdrNode>(PrintAcpiAdrNode),
    KindRow<AtaNode>(PrintAtaNode),
    KindRow<ScsiNode>(PrintScsiNode),
    KindRow<FibreNode>(PrintFibreNode),
    KindRow<FibreExNode>(PrintFibreExNode),
    KindRow<SasExNode>(PrintSasExNode),
    KindRow<NvmeNode>(PrintNvmeNode),
    KindRow<UfsNode>(PrintUfsNode),
    KindRow<SdNode>(PrintSdNode),
    KindRow<EmmcNode>(PrintEmmcNode),
    KindRow<I1394Node>(PrintI1394Node),
    KindRow<UsbNode>(PrintUsbNode),
    KindRow<UsbWwidNode>(PrintUsbWwidNode),
    KindRow<UnitNode>(PrintUnitNode),
    KindRow<UsbClassNode>(PrintUsbClassNode),
    KindRow<SataNode>(PrintSataNode),
    KindRow<I2oNode>(PrintI2oNode),
    KindRow<MacNode>(PrintMacNode),
    KindRow<Ipv4Node>(PrintIpv4Node),
    KindRow<Ipv6Node>(PrintIpv6Node),
    KindRow<InfinibandNode>(PrintInfinibandNode),
    KindRow<UartNode>(PrintUartNode),
    VendorRow(VendorKinds[1]),
    KindRow<IscsiNode>(PrintIscsiNode),
    KindRow<VlanNode>(PrintVlanNode),
    KindRow<DnsNode>(PrintDnsNode),
    KindRow<UriNode>(PrintUriNode),
    KindRow<BluetoothNode>(PrintBluetoothNode),
    KindRow<WiFiNode>(PrintWiFiNode),
    KindRow<BluetoothLeNode>(PrintBluetoothLeNode),
    KindRow<HardDriveNode>(PrintHardDriveNode),
    KindRow<CdromNode>(PrintCdromNode),
    VendorRow(VendorKinds[2]),
    KindRow<MediaProtocolNode>(PrintMediaProtocolNode),
    KindRow<FilePathNode>(PrintFilePathNode),
    KindRow<FvNode>(PrintFvNode),
    KindRow<FvFileNode>(PrintFvFileNode),
    KindRow<OffsetNode>(PrintOffsetNode),
    KindRow<RamDiskNode>(PrintRamDiskNode),
    KindRow<BbsNode>(PrintBbsNode),
    KindRow<EndInstanceNode>(PrintEndInstanceNode),
    // The kinds of UEFI 2.10 and 2.11.
    KindRow<NvdimmAcpiAdrNode>(PrintNvdimmAcpiAdrNode),
    KindRow<NvdimmNamespaceNode>(PrintNvdimmNode),
    KindRow<RestServiceNode>(PrintRestServiceNode),
    KindRow<NvmeOfNamespaceNode>(PrintNvmeOfNode),
    {nullptr, 0, 0, 0, TerminatedText::None},
};

namespace {

// The node kinds that have a printer, and the terminating row.
constexpr UINTN NodeKindCount = 53;
// 54 entries less the terminating one give 53.
constexpr UINTN RowCount = sizeof NodeToTextTable / sizeof NodeToTextTable[0] - 1;
static_assert(RowCount == NodeKindCount, "NodeToTextTable has one row per printed node kind");

// The index covers every SubType up to the largest in the table.
constexpr UINTN SubTypesIndexed() {
  UINTN Largest = 0;
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    if (NodeToTextTable[Row].SubType > Largest) Largest = NodeToTextTable[Row].SubType;
  }
  // SubTypes count from 0, so a largest value of 0x22 needs 0x23 columns.
  return Largest + 1;
}
static_assert(SubTypesIndexed() == NodeSubTypesIndexed, "the row index covers exactly the table's SubTypes");
// Strictly less, because 0xFF is kept to mean that a pair has no row.
static_assert(RowCount < NoNodeRow, "every row number fits the row index");

constexpr NodeRowIndexTable BuildNodeRowIndex() {
  NodeRowIndexTable Index{};
  // Zero is a real row number, so the zeroed index would send every unused pair to the first row;
  // each place is marked empty first.
  for (auto& Places : Index.Row) {
    for (UINT8& Place : Places) Place = NoNodeRow;
  }
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    // A later row with the same Type and SubType overwrites the earlier number, which
    // EveryRowIndexedOnce relies on to find duplicates.
    Index.Row[NodeTypePlace(NodeToTextTable[Row].Type)][NodeToTextTable[Row].SubType] = static_cast<UINT8>(Row);
  }
  return Index;
}

// Looks each row up in a fresh index and expects its own number back. If rows 3 and 9 had the same
// kind, the index would hold 9 and the check would fail at row 3.
constexpr bool EveryRowIndexedOnce() {
  const NodeRowIndexTable Index = BuildNodeRowIndex();
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    const NodeToTextRow& Kind = NodeToTextTable[Row];
    // Type 0 would land in place 0 along with the end type, so the type is tested before its place
    // is used.
    if (!HasNodeTypePlace(Kind.Type) || Kind.Printer == nullptr) return false;
    // A second row of the same kind would hide the first.
    if (Index.Row[NodeTypePlace(Kind.Type)][Kind.SubType] != Row) return false;
  }
  return true;
}
static_assert(EveryRowIndexedOnce(), "every row has a type of its own place and a kind of its own");

}  // namespace

extern constexpr NodeRowIndexTable NodeRowIndex = BuildNodeRowIndex();

// Reads neither the node nor the flags; the text is a comma in every case.
void PrintEndInstanceNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u",");
}

void AppendHexBytes(TextAccumulator* Str, const UINT8* Bytes, UINTN Count) {
  // One append of all the digits, written in place.
  if (Count == 0) return;
  // Reserves two characters per byte, all of which the loop must fill: 00 A0 C9 takes six and
  // becomes 00A0C9.
  CHAR16* To = AppendUnwritten(Str, 2 * Count);
  // Without a place to write, the digits are left out and the caller gets no result to tell it so.
  if (To == nullptr) return;
  for (UINTN Index = 0; Index < Count; ++Index) To = WriteHexPair(To, Bytes[Index]);
}
