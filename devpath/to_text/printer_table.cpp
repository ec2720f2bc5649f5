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

template <typename Kind>
constexpr NodeToTextRow KindRow(NodePrinter Printer) {
  return {Printer, Kind::Type, Kind::SubType, Kind::MinimumLength, Kind::Text};
}

constexpr NodeToTextRow VendorRow(const VendorKind& Kind) {
  return {PrintVendorNode, Kind.Type, Kind.SubType, VendorNode::MinimumLength, VendorNode::Text};
}

}  // namespace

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
constexpr UINTN RowCount = sizeof NodeToTextTable / sizeof NodeToTextTable[0] - 1;
static_assert(RowCount == NodeKindCount, "NodeToTextTable has one row per printed node kind");

// Place of a node type in the row index: the end type, then types 1 to 5.
constexpr UINTN TypePlaces = 6;
constexpr UINTN TypePlace(UINT8 Type) { return Type == END_DEVICE_PATH_TYPE ? 0 : Type; }
constexpr bool HasTypePlace(UINT8 Type) { return Type == END_DEVICE_PATH_TYPE || (Type >= 1 && Type < TypePlaces); }

// The index covers every SubType up to the largest in the table.
constexpr UINTN SubTypesIndexed() {
  UINTN Largest = 0;
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    if (NodeToTextTable[Row].SubType > Largest) Largest = NodeToTextTable[Row].SubType;
  }
  return Largest + 1;
}

constexpr UINT8 NoRow = 0xFF;
static_assert(RowCount < NoRow, "every row number fits the row index");

// The row of every (Type, SubType) pair that has one, so that a node finds
// its row in one step instead of a scan of the table.
struct NodeRowIndex {
  UINT8 Row[TypePlaces][SubTypesIndexed()];
};

constexpr NodeRowIndex BuildNodeRowIndex() {
  NodeRowIndex Index{};
  for (auto& Places : Index.Row) {
    for (UINT8& Place : Places) Place = NoRow;
  }
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    Index.Row[TypePlace(NodeToTextTable[Row].Type)][NodeToTextTable[Row].SubType] = static_cast<UINT8>(Row);
  }
  return Index;
}

constexpr bool EveryRowIndexedOnce() {
  const NodeRowIndex Index = BuildNodeRowIndex();
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    const NodeToTextRow& Kind = NodeToTextTable[Row];
    if (!HasTypePlace(Kind.Type) || Kind.Printer == nullptr) return false;
    // A second row of the same kind would hide the first.
    if (Index.Row[TypePlace(Kind.Type)][Kind.SubType] != Row) return false;
  }
  return true;
}
static_assert(EveryRowIndexedOnce(), "every row has a type of its own place and a kind of its own");

constexpr NodeRowIndex RowIndex = BuildNodeRowIndex();

}  // namespace

const NodeToTextRow* FindNodeToTextRow(UINT8 Type, UINT8 SubType) {
  if (!HasTypePlace(Type) || SubType >= SubTypesIndexed()) return nullptr;
  const UINT8 Row = RowIndex.Row[TypePlace(Type)][SubType];
  return Row == NoRow ? nullptr : &NodeToTextTable[Row];
}

void PrintEndInstanceNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u",");
}

void AppendHexBytes(TextAccumulator* Str, const UINT8* Bytes, UINTN Count) {
  // Chunks of 32 bytes: each becomes one "%s" append of 64 digits.
  constexpr UINTN ChunkBytes = 32;
  CHAR16 Digits[2 * ChunkBytes + 1];
  while (Count != 0) {
    const UINTN Take = Count < ChunkBytes ? Count : ChunkBytes;
    for (UINTN Index = 0; Index < Take; ++Index) WriteHexPair(Digits + 2 * Index, Bytes[Index]);
    Digits[2 * Take] = 0;
    AppendFormatted(Str, u"%s", Digits);
    Bytes += Take;
    Count -= Take;
  }
}
