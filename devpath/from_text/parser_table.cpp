// TextToNodeTable: one row per keyword. Keywords that one parser serves with
// a form (PNP, USB class, RAM disk, vendor and generic keywords) take the
// keyword and the form from the same word table that their printer uses.
#include "devpath/from_text/parsers.h"
#include "devpath/nodes/generic.h"

namespace {

constexpr TextToNodeRow GenericRow(const FieldWord& TypeName) {
  return {TypeName.Word, ParseGenericNode, {.Type = static_cast<UINT8>(TypeName.Value)}};
}
constexpr TextToNodeRow PnpRow(const FieldWord& Form) {
  return {Form.Word, ParseAcpiShortcutNode, {.Product = static_cast<UINT16>(Form.Value)}};
}
constexpr TextToNodeRow VendorRow(const VendorKind& Kind) { return {Kind.Keyword, ParseVendorNode, {.Vendor = &Kind}}; }
constexpr TextToNodeRow VendorFormRow(const MessagingVendorForm& Form, NodeParser Parser = ParseVendorGuidNode) {
  return {Form.Keyword, Parser, {.MessagingForm = &Form}};
}
constexpr TextToNodeRow UsbClassRow(const UsbClassForm& Form) {
  return {Form.Keyword, ParseUsbClassNode, {.UsbClass = &Form}};
}
constexpr TextToNodeRow RamDiskRow(const RamDiskForm& Form) {
  return {Form.Keyword, ParseRamDiskNode, {.RamDisk = &Form}};
}

}  // namespace

extern "C" constexpr TextToNodeRow TextToNodeTable[] = {
    {PathKeyword, ParsePathNode, {}},
    GenericRow(NodeTypeNames[0]),
    {u"Pci", ParsePciNode, {}},
    {u"PcCard", ParsePcCardNode, {}},
    {u"MemoryMapped", ParseMemoryMappedNode, {}},
    VendorRow(VendorKinds[0]),
    {u"Ctrl", ParseCtrlNode, {}},
    {u"BMC", ParseBmcNode, {}},
    GenericRow(NodeTypeNames[1]),
    {u"Acpi", ParseAcpiNode, {}},
    PnpRow(PnpForms[0]),
    PnpRow(PnpForms[1]),
    PnpRow(PnpForms[2]),
    PnpRow(PnpForms[3]),
    PnpRow(PnpForms[4]),
    PnpRow(PnpForms[5]),
    {u"AcpiEx", ParseAcpiExNode, {}},
    {u"AcpiExp", ParseAcpiExpNode, {}},
    {u"AcpiAdr", ParseAcpiAdrNode, {}},
    GenericRow(NodeTypeNames[2]),
    {u"Ata", ParseAtaNode, {}},
    {u"Scsi", ParseScsiNode, {}},
    {u"Fibre", ParseFibreNode, {}},
    {u"FibreEx", ParseFibreExNode, {}},
    {u"I1394", ParseI1394Node, {}},
    {u"USB", ParseUsbNode, {}},
    {u"I2O", ParseI2oNode, {}},
    {u"Infiniband", ParseInfinibandNode, {}},
    VendorRow(VendorKinds[1]),
    VendorFormRow(MessagingVendorForms[0]),
    VendorFormRow(MessagingVendorForms[1]),
    VendorFormRow(MessagingVendorForms[2]),
    VendorFormRow(MessagingVendorForms[3]),
    VendorFormRow(MessagingVendorForms[4], ParseUartFlowCtrlNode),
    VendorFormRow(MessagingVendorForms[5], ParseSasNode),
    {u"SasEx", ParseSasExNode, {}},
    {u"NVMe", ParseNvmeNode, {}},
    {u"UFS", ParseUfsNode, {}},
    {u"SD", ParseSdNode, {}},
    {u"eMMC", ParseEmmcNode, {}},
    VendorFormRow(MessagingVendorForms[6]),
    {u"MAC", ParseMacNode, {}},
    {u"IPv4", ParseIpv4Node, {}},
    {u"IPv6", ParseIpv6Node, {}},
    {u"Uart", ParseUartNode, {}},
    UsbClassRow(UsbClassForms[0]),
    UsbClassRow(UsbClassForms[1]),
    UsbClassRow(UsbClassForms[2]),
    UsbClassRow(UsbClassForms[3]),
    UsbClassRow(UsbClassForms[4]),
    UsbClassRow(UsbClassForms[5]),
    UsbClassRow(UsbClassForms[6]),
    UsbClassRow(UsbClassForms[7]),
    UsbClassRow(UsbClassForms[8]),
    UsbClassRow(UsbClassForms[9]),
    UsbClassRow(UsbClassForms[10]),
    UsbClassRow(UsbClassForms[11]),
    UsbClassRow(UsbClassForms[12]),
    UsbClassRow(UsbClassForms[13]),
    UsbClassRow(UsbClassForms[14]),
    UsbClassRow(UsbClassForms[15]),
    {u"UsbWwid", ParseUsbWwidNode, {}},
    {u"Unit", ParseUnitNode, {}},
    {u"iSCSI", ParseIscsiNode, {}},
    {u"Vlan", ParseVlanNode, {}},
    {u"Dns", ParseDnsNode, {}},
    {u"Uri", ParseUriNode, {}},
    {u"Bluetooth", ParseBluetoothNode, {}},
    {u"Wi-Fi", ParseWiFiNode, {}},
    {u"BluetoothLE", ParseBluetoothLeNode, {}},
    GenericRow(NodeTypeNames[3]),
    {u"HD", ParseHardDriveNode, {}},
    {u"CDROM", ParseCdromNode, {}},
    VendorRow(VendorKinds[2]),
    {u"Media", ParseGuidOnlyNode, {.SubType = MediaProtocolNode::SubType}},
    {u"Fv", ParseGuidOnlyNode, {.SubType = FvNode::SubType}},
    {u"FvFile", ParseGuidOnlyNode, {.SubType = FvFileNode::SubType}},
    {u"Offset", ParseOffsetNode, {}},
    RamDiskRow(RamDiskForms[0]),
    RamDiskRow(RamDiskForms[1]),
    RamDiskRow(RamDiskForms[2]),
    RamDiskRow(RamDiskForms[3]),
    RamDiskRow(RamDiskForms[4]),
    GenericRow(NodeTypeNames[4]),
    {u"BBS", ParseBbsNode, {}},
    {u"Sata", ParseSataNode, {}},
    // The kinds of UEFI 2.10 and 2.11.
    {u"NvdimmAcpiAdr", ParseNvdimmAcpiAdrNode, {}},
    {u"NVDIMM", ParseNvdimmNode, {}},
    {u"RestService", ParseRestServiceNode, {}},
    {u"NVMEoF", ParseNvmeOfNode, {}},
    {nullptr, nullptr, {}},
};

namespace {

// The keywords, and the terminating row.
constexpr UINTN KeywordCount = 90;
constexpr UINTN RowCount = sizeof TextToNodeTable / sizeof TextToNodeTable[0] - 1;
static_assert(RowCount == KeywordCount, "TextToNodeTable has one row per keyword");

constexpr bool SameKeyword(const CHAR16* First, const CHAR16* Second) {
  UINTN Index = 0;
  while (First[Index] != 0 && First[Index] == Second[Index]) ++Index;
  return First[Index] == Second[Index];
}

// Every row of a form table is a keyword, and no keyword is there twice.
template <typename Form, UINTN Count>
constexpr bool EveryFormHasARow(const Form (&Forms)[Count], const CHAR16* Form::*Keyword) {
  for (const Form& Each : Forms) {
    bool Found = false;
    for (UINTN Row = 0; Row < RowCount; ++Row)
      Found = Found || SameKeyword(TextToNodeTable[Row].Keyword, Each.*Keyword);
    if (!Found) return false;
  }
  return true;
}
constexpr bool NoKeywordTwice() {
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    for (UINTN Other = Row + 1; Other < RowCount; ++Other) {
      if (SameKeyword(TextToNodeTable[Row].Keyword, TextToNodeTable[Other].Keyword)) return false;
    }
  }
  return true;
}
static_assert(NoKeywordTwice(), "a keyword has one row");
static_assert(EveryFormHasARow(PnpForms, &FieldWord::Word) && EveryFormHasARow(UsbClassForms, &UsbClassForm::Keyword) &&
                  EveryFormHasARow(RamDiskForms, &RamDiskForm::Keyword) &&
                  EveryFormHasARow(MessagingVendorForms, &MessagingVendorForm::Keyword) &&
                  EveryFormHasARow(VendorKinds, &VendorKind::Keyword) &&
                  EveryFormHasARow(NodeTypeNames, &FieldWord::Word),
              "every keyword form that a printer shows reads back through a row");

// The keyword index: the rows grouped by the keyword's first character and
// length, built from the table at compile time. A lookup goes straight to the
// rows of its piece's first character and length, most often one (Pci,
// PciRoot, Sata, HD and MAC each stand alone in theirs), and compares only
// with them. Keywords start with a letter: the index covers 'A' to 'z'.
constexpr UINTN FirstIndexed = 'A', IndexedCharacters = 'z' - 'A' + 1;

constexpr UINTN KeywordLength(const CHAR16* Keyword) {
  UINTN Length = 0;
  while (Keyword[Length] != 0) ++Length;
  return Length;
}

constexpr UINTN LongestKeyword() {
  UINTN Longest = 0;
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    const UINTN Length = KeywordLength(TextToNodeTable[Row].Keyword);
    if (Length > Longest) Longest = Length;
  }
  return Longest;
}
constexpr UINTN MaxKeywordLength = LongestKeyword();

// A row's group: its first character and its length, one number for both.
constexpr UINTN GroupOf(UINTN Character, UINTN Length) { return Character * (MaxKeywordLength + 1) + Length; }
constexpr UINTN GroupCount = GroupOf(IndexedCharacters, 0);

struct KeywordIndex {
  UINT8 Begin[GroupCount + 1];  // rows of group G: Rows[Begin[G]] to Rows[Begin[G + 1]]
  UINT8 Rows[RowCount];         // row numbers, by group, then table order
};

constexpr bool EveryKeywordIsIndexed() {
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    const CHAR16 First = TextToNodeTable[Row].Keyword[0];
    if (First < FirstIndexed || First >= FirstIndexed + IndexedCharacters) return false;
  }
  return RowCount < 256;
}
static_assert(EveryKeywordIsIndexed(), "every keyword starts with a letter from A to z, and the rows fit a byte");

constexpr UINTN GroupOfRow(UINTN Row) {
  const CHAR16* Keyword = TextToNodeTable[Row].Keyword;
  return GroupOf(Keyword[0] - FirstIndexed, KeywordLength(Keyword));
}

constexpr KeywordIndex MakeKeywordIndex() {
  KeywordIndex Index{};
  // The rows in group order, table order within a group (an insertion sort:
  // 90 rows, at build time).
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    UINTN Place = Row;
    while (Place > 0 && GroupOfRow(Row) < GroupOfRow(Index.Rows[Place - 1])) {
      Index.Rows[Place] = Index.Rows[Place - 1];
      --Place;
    }
    Index.Rows[Place] = static_cast<UINT8>(Row);
  }
  UINTN Place = 0;
  for (UINTN Group = 0; Group <= GroupCount; ++Group) {
    while (Place < RowCount && GroupOfRow(Index.Rows[Place]) < Group) ++Place;
    Index.Begin[Group] = static_cast<UINT8>(Place);
  }
  return Index;
}
constexpr KeywordIndex Keywords = MakeKeywordIndex();
static_assert(Keywords.Begin[GroupCount] == RowCount, "every row is in the index");

}  // namespace

namespace {

template <typename Word>
Word LoadWord(const CHAR16* Text) {
  Word Value;
  __builtin_memcpy(&Value, Text, sizeof Value);
  return Value;
}

// Text[0..Count) against a keyword of Count characters, four characters (or
// two) at a time, the last step overlapping the one before it.
bool SameKeywordText(const CHAR16* Keyword, const CHAR16* Text, UINTN Count) {
  if (Count < 4) {
    if (Count < 2) return Keyword[0] == Text[0];
    return LoadWord<UINT32>(Keyword) == LoadWord<UINT32>(Text) &&
           LoadWord<UINT32>(Keyword + Count - 2) == LoadWord<UINT32>(Text + Count - 2);
  }
  for (UINTN Index = 0; Index + 4 < Count; Index += 4) {
    if (LoadWord<UINT64>(Keyword + Index) != LoadWord<UINT64>(Text + Index)) return false;
  }
  return LoadWord<UINT64>(Keyword + Count - 4) == LoadWord<UINT64>(Text + Count - 4);
}

}  // namespace

const TextToNodeRow* FindTextToNodeRow(const CHAR16* Text, UINTN Count) {
  const UINTN Character = static_cast<UINTN>(Text[0]) - FirstIndexed;  // wraps for characters below 'A'
  if (Count == 0 || Count > MaxKeywordLength || Character >= IndexedCharacters) return nullptr;
  const UINTN Group = GroupOf(Character, Count);
  for (UINTN Place = Keywords.Begin[Group]; Place < Keywords.Begin[Group + 1]; ++Place) {
    const TextToNodeRow* Row = &TextToNodeTable[Keywords.Rows[Place]];
    if (SameKeywordText(Row->Keyword, Text, Count)) return Row;
  }
  return nullptr;
}
