// Printers of the hardware nodes (Pci, PcCard, MemoryMapped, Ctrl, BMC) and
// of the ACPI nodes (Acpi, AcpiEx, AcpiAdr). The hardware vendor node has the
// vendor printer (vendor.cpp).
#include "devpath/nodes/hardware_acpi.h"
#include "base/field.h"
#include "devpath/core/node.h"
#include "devpath/to_text/printers.h"
#include "print/format.h"
#include "print/text_accumulator.h"
#include "print/text_writer.h"

namespace {

// Three letters and four hexadecimal digits, with room to spare.
constexpr UINTN EisaIdTextCharacters = 11;

// The text of a compressed EISA id: each 5-bit letter group (bits 10 to 14,
// 5 to 9, 0 to 4) as the character 0x40 plus its value, then the product
// number (the high 16 bits) as four upper-case hexadecimal digits.
void EisaIdToText(UINT32 EisaId, CHAR16 (&Text)[EisaIdTextCharacters]) {
  FormatToWideBuffer(Text, sizeof Text, u"%c%c%c%04X", static_cast<CHAR16>(0x40 + ((EisaId >> 10) & 0x1F)),
                     static_cast<CHAR16>(0x40 + ((EisaId >> 5) & 0x1F)), static_cast<CHAR16>(0x40 + (EisaId & 0x1F)),
                     EisaId >> 16);
}

constexpr auto PnpKeywordLengths = TextLengths(PnpForms, &FieldWord::Word);
static_assert(LongestText(PnpForms, &FieldWord::Word) <= KeywordCallLimit, "every PNP keyword fits the bound");

UINT16 EisaProduct(UINT32 EisaId) { return static_cast<UINT16>(EisaId >> 16); }
UINT16 EisaVendor(UINT32 EisaId) { return static_cast<UINT16>(EisaId); }

// The three AcpiEx strings, in node order.
struct AcpiExStrings {
  const CHAR8* HidStr;
  const CHAR8* UidStr;
  const CHAR8* CidStr;
};

// Finds the strings by their terminators, searching only inside the node.
// Whole-path conversion prints a node whose strings are not all terminated
// in the generic form; should such a node reach this printer anyway, a string
// without a terminator inside the node, and every string after it, reads as
// empty, so that nothing past Length is read.
AcpiExStrings FindAcpiExStrings(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  static constexpr CHAR8 Empty[] = "";
  const UINT8* Bytes = NodeBytes(Node);
  const UINTN Length = NodeLength(Node);
  const CHAR8* Found[3] = {Empty, Empty, Empty};
  UINTN Offset = AcpiExNode::Strings;
  for (const CHAR8*& String : Found) {
    UINTN End = Offset;
    while (End < Length && Bytes[End] != 0) ++End;
    if (End >= Length) break;
    String = reinterpret_cast<const CHAR8*>(Bytes + Offset);
    Offset = End + 1;
  }
  return AcpiExStrings{Found[0], Found[1], Found[2]};
}

// "Acpi(0x%08x,0x%x)" or "Acpi(PNP%04x,0x%x)", written directly. A function
// of its own, so that the keyword forms' path through PrintAcpiNode needs
// no frame.
__attribute__((noinline)) void AppendAcpiIdText(TextAccumulator* Str, UINT32 Hid, UINT32 Uid) {
  TextWriter<8 + 8 + 3 + 8 + 1> Text(Str);
  if (EisaVendor(Hid) != PnpVendorCode) {
    Text.Literal(u"Acpi(0x").HexDigits(Hid, 8);
  } else {
    Text.Literal(u"Acpi(PNP").HexDigits(EisaProduct(Hid), 4);
  }
  Text.Literal(u",0x").Hex(Uid).Character(u')').Finish();
}

}  // namespace

void PrintPciNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  // "Pci(0x%x,0x%x)", written directly.
  AppendKeywordCall(Str, u"Pci", {PciNode::Device.Read(Bytes), PciNode::Function.Read(Bytes)});
}

void PrintPcCardNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendKeywordCall(Str, u"PcCard", {PcCardNode::FunctionNumber.Read(NodeBytes(Node))});
}

void PrintMemoryMappedNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendKeywordCall(Str, u"MemoryMapped",
                    {MemoryMappedNode::MemoryType.Read(Bytes), MemoryMappedNode::StartingAddress.Read(Bytes),
                     MemoryMappedNode::EndingAddress.Read(Bytes)});
}

void PrintCtrlNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendKeywordCall(Str, u"Ctrl", {CtrlNode::ControllerNumber.Read(NodeBytes(Node))});
}

void PrintBmcNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendKeywordCall(Str, u"BMC", {BmcNode::InterfaceType.Read(Bytes), BmcNode::BaseAddress.Read(Bytes)});
}

// PNP ids with a keyword of their own print as that keyword ("%s(0x%x)"),
// whatever the flags say; other PNP ids as PNP and four digits, which reads
// back to the same HID; any other id as all eight digits.
void PrintAcpiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT32 Hid = AcpiNode::HID.Read(Bytes);
  const UINT32 Uid = AcpiNode::UID.Read(Bytes);
  if (EisaVendor(Hid) == PnpVendorCode) {
    const UINT16 Product = EisaProduct(Hid);
    for (UINTN Index = 0; Index < sizeof PnpForms / sizeof PnpForms[0]; ++Index) {
      if (PnpForms[Index].Value == Product) {
        AppendKeywordValue(Str, PnpForms[Index].Word, PnpKeywordLengths.Of[Index], Uid);
        return;
      }
    }
  }
  AppendAcpiIdText(Str, Hid, Uid);
}

void PrintAcpiExNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT32 Hid = AcpiExNode::HID.Read(Bytes);
  const UINT32 Uid = AcpiExNode::UID.Read(Bytes);
  const UINT32 Cid = AcpiExNode::CID.Read(Bytes);
  const AcpiExStrings Strings = FindAcpiExStrings(Node);

  // The display form of a PCI or PCI Express root bridge looks at the product
  // numbers only, not at the vendor halves.
  if (DisplayOnly) {
    const UINT16 HidProduct = EisaProduct(Hid);
    const UINT16 CidProduct = EisaProduct(Cid);
    if (HidProduct == PciRootProduct || (CidProduct == PciRootProduct && HidProduct != PcieRootProduct)) {
      if (Uid != 0) {
        AppendKeywordCall(Str, u"PciRoot", {Uid});
      } else {
        AppendFormatted(Str, u"PciRoot(%a)", Strings.UidStr);
      }
      return;
    }
    if (HidProduct == PcieRootProduct || CidProduct == PcieRootProduct) {
      if (Uid != 0) {
        AppendKeywordCall(Str, u"PcieRoot", {Uid});
      } else {
        AppendFormatted(Str, u"PcieRoot(%a)", Strings.UidStr);
      }
      return;
    }
  }

  CHAR16 HidText[EisaIdTextCharacters];
  CHAR16 CidText[EisaIdTextCharacters];
  EisaIdToText(Hid, HidText);
  EisaIdToText(Cid, CidText);

  // Only a UID string: the short AcpiExp form, whatever DisplayOnly says.
  if (Strings.HidStr[0] == 0 && Strings.CidStr[0] == 0 && Strings.UidStr[0] != 0) {
    if (Cid == 0) {
      AppendFormatted(Str, u"AcpiExp(%s,0,%a)", HidText, Strings.UidStr);
    } else {
      AppendFormatted(Str, u"AcpiExp(%s,%s,%a)", HidText, CidText, Strings.UidStr);
    }
    return;
  }

  // The display form shows each id as its number where it has one and as
  // its string otherwise.
  if (DisplayOnly) {
    if (Hid == 0) {
      AppendFormatted(Str, u"AcpiEx(%a,", Strings.HidStr);
    } else {
      AppendFormatted(Str, u"AcpiEx(%s,", HidText);
    }
    if (Cid == 0) {
      AppendFormatted(Str, u"%a,", Strings.CidStr);
    } else {
      AppendFormatted(Str, u"%s,", CidText);
    }
    if (Uid == 0) {
      AppendFormatted(Str, u"%a)", Strings.UidStr);
    } else {
      AppendFormatted(Str, u"0x%x)", Uid);
    }
    return;
  }

  // The full form puts CIDSTR before UIDSTR, the reverse of the node order.
  AppendFormatted(Str, u"AcpiEx(%s,%s,0x%x,%a,%a,%a)", HidText, CidText, Uid, Strings.HidStr, Strings.CidStr,
                  Strings.UidStr);
}

namespace {

// The ADR values are 4-byte slots from the first one on.
static_assert(AcpiAdrNode::FurtherADR == AcpiAdrNode::ADR + AcpiAdrNode::AdrBytes,
              "the further values follow the first");

// "AcpiAdr(0x%x", a ",0x%x" for each of the Count - 1 values after the
// first and ")": for a node of further values, and for any node when the
// room left does not hold the text of one. The text is written in batches of
// values, each appended at once: the same text in far fewer appends, so
// that a node of thousands of values does not copy its growing text
// thousands of times; the last batch closes the text. A function of its
// own, so that the common node of one value, written in place by
// PrintAcpiAdrNode, sets up no frame for the batches' writer.
__attribute__((noinline)) void AppendAcpiAdrValues(TextAccumulator* Str, const UINT8* Bytes, UINTN Count) {
  constexpr UINTN BatchValues = 32;
  constexpr UINTN PieceCharacters = 11;  // "," or the keyword's "(", "0x" and at most eight digits
  UINTN Index = 0;
  while (Index < Count) {
    TextWriter<7 + BatchValues * PieceCharacters + 1> Batch(Str);
    if (Index == 0) Batch.Literal(u"AcpiAdr");
    for (UINTN InBatch = 0; InBatch < BatchValues && Index < Count; ++InBatch, ++Index) {
      Batch.Character(Index == 0 ? u'(' : u',')
          .PrefixedHex(ReadUint32(Bytes + AcpiAdrNode::ADR + AcpiAdrNode::AdrBytes * Index));
    }
    if (Index == Count) Batch.Character(u')');
    Batch.Finish();
  }
}

}  // namespace

void PrintAcpiAdrNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINTN Length = NodeLength(Node);
  // Further values fill whole 4-byte slots from offset 8 up to Length; a
  // trailing part of a slot is not shown.
  const UINTN Further =
      Length > AcpiAdrNode::FurtherADR ? (Length - AcpiAdrNode::FurtherADR) / AcpiAdrNode::AdrBytes : 0;
  // The common node of one value, "AcpiAdr(0x%x)": in place, the keyword as
  // immediate stores, when the room left holds the longest text.
  if (Further != 0 || !RoomInPlace(Str, 10 + 8 + 1)) {
    AppendAcpiAdrValues(Str, Bytes, 1 + Further);
    return;
  }
  const UINT32 Adr = AcpiAdrNode::ADR.Read(Bytes);
  CHAR16* const Start = Str->Str + Str->Count;
  // "%x" of the value: one digit for each started group of four bits, and
  // one for zero.
  const UINTN Digits = (35 - static_cast<UINTN>(__builtin_clz(Adr | 1))) / 4;
  CHAR16* const End = Start + 10 + Digits;
  // All eight digits, from the last, without a count of steps: those before
  // the value's first digit are leading zeros, which land inside the
  // keyword's place and are overwritten by it next.
  UINT32 Value = Adr;
  for (CHAR16* At = End; At != End - 8; Value >>= 4) *--At = static_cast<CHAR16>(DigitTable[Value & 0xF]);
  WriteLiteral(Start, u"AcpiAdr(0x");
  End[0] = u')';
  End[1] = 0;
  Str->Count += 10 + Digits + 1;
}

void PrintNvdimmAcpiAdrNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendKeywordCall(Str, u"NvdimmAcpiAdr", {NvdimmAcpiAdrNode::NfitDeviceHandle.Read(NodeBytes(Node))});
}
