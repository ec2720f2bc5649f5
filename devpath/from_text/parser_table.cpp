// TextToNodeTable: one row per keyword. Keywords that one parser serves with
// a form (PNP, USB class, RAM disk, vendor and generic keywords) take the
// keyword and the form from the same word table that their printer uses.
#include "base/text.h"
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

// The keyword index: one slot for each keyword, reached through a hash of
// the keyword's first two characters, its last two and its length, built
// from the table at compile time. A lookup reads the one row in its slot and
// compares the two pairs of characters, which are a keyword of up to four
// characters whole, and the length; and for a longer keyword the rest, four
// characters a step. Keywords are two to 23 characters long.
constexpr UINTN LongestKeyword() {
  UINTN Longest = 0;
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    const UINTN Length = ConstantTextLength(TextToNodeTable[Row].Keyword);
    if (Length > Longest) Longest = Length;
  }
  return Longest;
}
constexpr UINTN MaxKeywordLength = LongestKeyword();
constexpr bool EveryKeywordHasTwoCharacters() {
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    if (ConstantTextLength(TextToNodeTable[Row].Keyword) < 2) return false;
  }
  return MaxKeywordLength < 256;
}
static_assert(EveryKeywordHasTwoCharacters(), "a keyword has 2 to 255 characters");

// Two characters as they lie in memory: the word that a load of them gives.
struct TwoCharacters {
  CHAR16 Character[2];
};
constexpr UINT32 PairAt(const CHAR16* Text) { return __builtin_bit_cast(UINT32, TwoCharacters{{Text[0], Text[1]}}); }

// The first two characters and the last two of a text of Count characters,
// Count >= 2: one word, which tells apart every two texts of the same length
// up to four characters.
constexpr UINT64 EndsOf(UINT32 First, UINT32 Last) { return First | static_cast<UINT64>(Last) << 32; }

// The slot of a keyword: the top eight bits of the product of its ends plus
// its length with a multiplier that gives each keyword a slot of its own.
// The length goes above the first character's low byte, the only byte a
// keyword character uses (they are below 0x100): added to that byte, it
// would give Path and HardwarePath one sum. When a new keyword shares a slot
// (the static_assert below fails), another odd multiplier is needed: about
// one in 20 million random ones separates 90 keywords in 256 slots, a search
// of a second.
constexpr UINTN SlotBits = 8;
constexpr UINT64 SlotMultiplier = 0x7dd7ec5752c8aed9;
constexpr UINTN SlotOf(UINT64 Ends, UINTN Count) {
  return static_cast<UINTN>(((Ends + (static_cast<UINT64>(Count) << 8)) * SlotMultiplier) >> (64 - SlotBits));
}

struct KeywordIndex {
  UINT8 Slots[UINTN{1} << SlotBits];  // a row number, RowCount for no keyword
  UINT64 Ends[RowCount + 1];          // the row's EndsOf, 0 for RowCount
  UINT8 Lengths[RowCount + 1];        // the row's length, 0 (no text's) for RowCount
};

constexpr UINT64 EndsOfKeyword(const CHAR16* Keyword, UINTN Length) {
  return EndsOf(PairAt(Keyword), PairAt(Keyword + Length - 2));
}

constexpr KeywordIndex MakeKeywordIndex() {
  KeywordIndex Index{};
  for (UINT8& Slot : Index.Slots) Slot = static_cast<UINT8>(RowCount);
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    const CHAR16* Keyword = TextToNodeTable[Row].Keyword;
    const UINTN Length = ConstantTextLength(Keyword);
    Index.Ends[Row] = EndsOfKeyword(Keyword, Length);
    Index.Lengths[Row] = static_cast<UINT8>(Length);
    Index.Slots[SlotOf(Index.Ends[Row], Length)] = static_cast<UINT8>(Row);
  }
  return Index;
}
constexpr KeywordIndex Keywords = MakeKeywordIndex();

constexpr bool EveryKeywordHasItsSlot() {
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    const UINTN Length = ConstantTextLength(TextToNodeTable[Row].Keyword);
    if (Keywords.Slots[SlotOf(Keywords.Ends[Row], Length)] != Row) return false;
  }
  return RowCount < 255;
}
static_assert(EveryKeywordHasItsSlot(), "SlotMultiplier gives every keyword a slot of its own");

template <typename Word>
Word LoadWord(const CHAR16* Text) {
  Word Value;
  __builtin_memcpy(&Value, Text, sizeof Value);
  return Value;
}

}  // namespace

const TextToNodeRow* FindTextToNodeRow(const CHAR16* Text, UINTN Count) {
  // Two characters at least, for the last pair's load; a text longer than
  // any keyword finds a row of another length.
  if (Count < 2) return nullptr;
  const UINT64 Ends = EndsOf(LoadWord<UINT32>(Text), LoadWord<UINT32>(Text + Count - 2));
  const UINTN Row = Keywords.Slots[SlotOf(Ends, Count)];
  if (Keywords.Ends[Row] != Ends || Keywords.Lengths[Row] != Count) return nullptr;
  if (Count > 4) {
    // The keyword has Count characters too: the rest, four a step, from the
    // start, the last step ending at Count.
    const CHAR16* Keyword = TextToNodeTable[Row].Keyword;
    for (UINTN Index = 0; Index + 4 < Count; Index += 4) {
      if (LoadWord<UINT64>(Keyword + Index) != LoadWord<UINT64>(Text + Index)) return nullptr;
    }
    if (LoadWord<UINT64>(Keyword + Count - 4) != LoadWord<UINT64>(Text + Count - 4)) return nullptr;
  }
  return &TextToNodeTable[Row];
}
