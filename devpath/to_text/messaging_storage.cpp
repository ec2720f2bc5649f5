// Printers of the messaging storage-bus, USB, NVDIMM and NVMe-oF nodes. Each
// reads only the fixed offsets of its layout (devpath/nodes/messaging_storage.h),
// except UsbWwid, whose serial number takes its extent from Length, and
// NVMEoF, whose NQN runs to its NUL.

#include "devpath/nodes/messaging_storage.h"
#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/to_text/printers.h"
#include "devpath/to_text/sas_topology.h"
#include "print/text_writer.h"

void PrintAtaNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 Lun = AtaNode::Lun.Read(Bytes);
  if (DisplayOnly) {
    AppendKeywordCall(Str, u"Ata", {Lun});
    return;
  }
  // Only 1 names the secondary channel and the slave; any other value reads
  // as primary and master.
  const CHAR16* Channel = WordOfValue(WordsOf(AtaChannelWords), AtaNode::PrimarySecondary.Read(Bytes) == 1);
  const CHAR16* Drive = WordOfValue(WordsOf(AtaDriveWords), AtaNode::SlaveMaster.Read(Bytes) == 1);
  AppendFormatted(Str, u"Ata(%s,%s,0x%x)", Channel, Drive, Lun);
}

void PrintScsiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  // "Scsi(0x%x,0x%x)", written directly.
  AppendKeywordCall(Str, u"Scsi", {ScsiNode::Pun.Read(Bytes), ScsiNode::Lun.Read(Bytes)});
}

void PrintFibreNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendKeywordCall(Str, u"Fibre", {FibreNode::Wwn.Read(Bytes), FibreNode::Lun.Read(Bytes)});
}

void PrintFibreExNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  // WWN and LUN are byte arrays, shown in node order.
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"FibreEx(0x");
  AppendHexBytes(Str, Bytes + FibreExNode::Wwn, FibreExNode::ArrayBytes);
  AppendFormatted(Str, u",0x");
  AppendHexBytes(Str, Bytes + FibreExNode::Lun, FibreExNode::ArrayBytes);
  AppendFormatted(Str, u")");
}

void PrintSasExNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"SasEx(0x");
  AppendHexBytes(Str, Bytes + SasExNode::SasAddress, SasExNode::ArrayBytes);
  AppendFormatted(Str, u",0x");
  AppendHexBytes(Str, Bytes + SasExNode::Lun, SasExNode::ArrayBytes);
  AppendFormatted(Str, u",0x%x,", SasExNode::RelativeTargetPort.Read(Bytes));
  AppendSasTopology(Str, SasExNode::DeviceTopology.Read(Bytes));
  AppendFormatted(Str, u")");
}

void PrintNvmeNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  // The EUI-64 is a little-endian value shown most significant byte first.
  const UINT8* Bytes = NodeBytes(Node);
  const UINT8* Eui64 = Bytes + NvmeNode::Eui64;
  // The text of "%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x" over the eight
  // bytes, always 23 characters: spelled out here and appended as one "%s".
  CHAR16 Eui64Text[24];
  for (UINTN Index = 0; Index < 8; ++Index) {
    WriteHexPair(Eui64Text + 3 * Index, Eui64[7 - Index]);
    Eui64Text[3 * Index + 2] = Index == 7 ? u'\0' : u'-';
  }
  // "NVMe(0x%x,%s)", written directly.
  TextWriter<7 + 8 + 1 + 23 + 1>(Str)
      .Literal(u"NVMe(0x")
      .Hex(NvmeNode::NamespaceId.Read(Bytes))
      .Character(u',')
      .Characters(Eui64Text, 23)
      .Character(u')')
      .Finish();
}

void PrintUfsNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendKeywordCall(Str, u"UFS", {UfsNode::Pun.Read(Bytes), UfsNode::Lun.Read(Bytes)});
}

void PrintSdNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendKeywordCall(Str, u"SD", {SdNode::SlotNumber.Read(NodeBytes(Node))});
}

void PrintEmmcNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendKeywordCall(Str, u"eMMC", {EmmcNode::SlotNumber.Read(NodeBytes(Node))});
}

void PrintI1394Node(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u"I1394(%016lx)", I1394Node::Guid.Read(NodeBytes(Node)));
}

void PrintUsbNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  // "USB(0x%x,0x%x)", written directly.
  AppendKeywordCall(Str, u"USB", {UsbNode::ParentPortNumber.Read(Bytes), UsbNode::InterfaceNumber.Read(Bytes)});
}

void PrintUsbWwidNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 Length = NodeLength(Node);
  // The serial number fills the node after the fixed fields; a trailing odd
  // byte is no character. A node shorter than the fixed fields has none.
  const UINTN SerialCharacters = Length > UsbWwidNode::Size ? (Length - UsbWwidNode::Size) / 2 : 0;
  const UINT8* Serial = Bytes + UsbWwidNode::SerialNumber;

  // The serial text is read in place when the node's own characters end in a
  // NUL and lie at an even address (UCS-2 text is read through CHAR16
  // pointers). Otherwise it is copied out and terminated; the copy lives only
  // until the text has been appended.
  const CHAR16* SerialText = u"";
  CHAR16* SerialCopy = nullptr;
  if (SerialCharacters != 0) {
    const UINT8* LastCharacter = Serial + 2 * (SerialCharacters - 1);
    const BOOLEAN Terminated = ReadUint16(LastCharacter) == 0;
    const BOOLEAN Aligned = (reinterpret_cast<UINTN>(Serial) & 1) == 0;
    if (Terminated && Aligned) {
      SerialText = reinterpret_cast<const CHAR16*>(Serial);
    } else {
      SerialCopy = static_cast<CHAR16*>(PoolAllocate((SerialCharacters + 1) * sizeof(CHAR16)));
      if (SerialCopy == nullptr) {
        // No text is better than a wrong one: the whole conversion fails.
        Str->Failed = 1;
        return;
      }
      CopyBytes(SerialCopy, Serial, SerialCharacters * sizeof(CHAR16));
      SerialCopy[SerialCharacters] = 0;
      SerialText = SerialCopy;
    }
  }

  // The text gives vendor, product, interface; the node stores the interface
  // first.
  AppendFormatted(Str, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", UsbWwidNode::VendorId.Read(Bytes),
                  UsbWwidNode::ProductId.Read(Bytes), UsbWwidNode::InterfaceNumber.Read(Bytes), SerialText);
  if (SerialCopy != nullptr) PoolFree(SerialCopy);
}

void PrintUnitNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendKeywordCall(Str, u"Unit", {UnitNode::Lun.Read(NodeBytes(Node))});
}

namespace {

constexpr auto UsbClassKeywordLengths = TextLengths(UsbClassForms, &UsbClassForm::Keyword);
static_assert(LongestText(UsbClassForms, &UsbClassForm::Keyword) <= KeywordCallLimit, "every keyword fits the bound");

}  // namespace

void PrintUsbClassNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 VendorId = UsbClassNode::VendorId.Read(Bytes);
  const UINT16 ProductId = UsbClassNode::ProductId.Read(Bytes);
  const UINT8 DeviceClass = UsbClassNode::DeviceClass.Read(Bytes);
  const UINT8 DeviceSubClass = UsbClassNode::DeviceSubClass.Read(Bytes);
  const UINT8 DeviceProtocol = UsbClassNode::DeviceProtocol.Read(Bytes);

  // The first form that fixes what the node holds: a class keyword shows
  // vendor, product, subclass and protocol; an application-specific keyword
  // vendor, product and protocol.
  for (const UsbClassForm& Form : UsbClassForms) {
    if (Form.ClassFromText || Form.Class != DeviceClass) continue;
    // "%s(0x%x,0x%x,0x%x,0x%x)" and "%s(0x%x,0x%x,0x%x)", written directly.
    if (Form.SubClassFromText || Form.SubClass == DeviceSubClass) {
      const UINT64 Values[] = {VendorId, ProductId, Form.SubClassFromText ? DeviceSubClass : DeviceProtocol,
                               DeviceProtocol};
      AppendKeywordCall(Str, Form.Keyword, UsbClassKeywordLengths.Of[&Form - UsbClassForms], Values,
                        Form.SubClassFromText ? 4 : 3);
      return;
    }
  }
  AppendFormatted(Str, u"%s(0x%x,0x%x,0x%x,0x%x,0x%x)", UsbClassForms[0].Keyword, VendorId, ProductId, DeviceClass,
                  DeviceSubClass, DeviceProtocol);
}

void PrintSataNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  // "Sata(0x%x,0x%x,0x%x)", written directly.
  AppendKeywordCall(
      Str, u"Sata",
      {SataNode::HbaPortNumber.Read(Bytes), SataNode::PortMultiplierPortNumber.Read(Bytes), SataNode::Lun.Read(Bytes)});
}

void PrintI2oNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendKeywordCall(Str, u"I2O", {I2oNode::Tid.Read(NodeBytes(Node))});
}

void PrintNvdimmNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Uuid = NvdimmNamespaceNode::Uuid.Read(NodeBytes(Node));
  AppendFormatted(Str, u"NVDIMM(%g)", &Uuid);
}

namespace {

// The characters that cannot stand in a parameter (the separator and the
// parentheses), and the control characters.
bool NqnCharacterHasText(UINT32 Code) {
  return Code >= 0x20 && Code != 0x7F && Code != u',' && Code != u'(' && Code != u')';
}

// Decodes the Count bytes of UTF-8 at Bytes into Text, which has room for
// Count characters, and returns the position after them. Null, with Text
// unspecified, for bytes that are not UTF-8 (overlong forms and surrogates included), for a
// character that cannot stand in the text, and for a character outside the
// Basic Multilingual Plane: UCS-2 has no single character for it, and the
// surrogate pair that would stand for it is no UCS-2 text.
CHAR16* NqnToText(const UINT8* Bytes, UINTN Count, CHAR16* Text) {
  for (UINTN Index = 0; Index < Count;) {
    const UINT8 Lead = Bytes[Index];
    UINT32 Code;
    UINTN Size;
    UINT32 Smallest;
    if (Lead < 0x80) {
      Code = Lead, Size = 1, Smallest = 0;
    } else if ((Lead & 0xE0) == 0xC0) {
      Code = Lead & 0x1F, Size = 2, Smallest = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
      Code = Lead & 0x0F, Size = 3, Smallest = 0x800;
    } else {
      return nullptr;  // a continuation byte, a 4-byte form, or no UTF-8 lead byte
    }
    if (Size > Count - Index) return nullptr;
    for (UINTN Next = 1; Next < Size; ++Next) {
      const UINT8 Byte = Bytes[Index + Next];
      if ((Byte & 0xC0) != 0x80) return nullptr;
      Code = Code << 6 | (Byte & 0x3F);
    }
    if (Code < Smallest || (Code >= 0xD800 && Code <= 0xDFFF) || !NqnCharacterHasText(Code)) return nullptr;
    *Text++ = static_cast<CHAR16>(Code);
    Index += Size;
  }
  return Text;
}

// The longest identifier text: "urn:uuid:" and 36 characters.
constexpr UINTN LongestIdText = 9 + 36;
constexpr bool IdTextsFit() {
  for (const NvmeOfNamespaceIdForm& Form : NvmeOfNamespaceIdForms) {
    UINTN Characters = 2 * Form.Bytes + (Form.Grouped ? 4 : 0);
    for (const CHAR16* Prefix = Form.Prefix; *Prefix != 0; ++Prefix) ++Characters;
    if (Characters > LongestIdText) return false;
  }
  return true;
}

CHAR16* WriteLowerHexPair(CHAR16* To, UINT8 Byte) {
  constexpr CHAR8 Digits[] = "0123456789abcdef";
  To[0] = static_cast<CHAR16>(Digits[Byte >> 4]);
  To[1] = static_cast<CHAR16>(Digits[Byte & 0x0F]);
  return To + 2;
}

// Writes the namespace identifier's text (prefix and digits) and returns
// the position after it, or null when its type has no form or an EUI-64
// has bytes past its eight.
CHAR16* WriteNamespaceIdText(CHAR16* To, UINT8 Type, const UINT8* Id) {
  for (const NvmeOfNamespaceIdForm& Form : NvmeOfNamespaceIdForms) {
    if (Form.Type != Type) continue;
    for (UINTN Index = Form.Bytes; Index < NvmeOfNamespaceNode::NamespaceIdBytes; ++Index) {
      if (Id[Index] != 0) return nullptr;
    }
    for (const CHAR16* Prefix = Form.Prefix; *Prefix != 0; ++Prefix) *To++ = *Prefix;
    for (UINTN Index = 0; Index < Form.Bytes; ++Index) {
      if (Form.Grouped && (Index == 4 || Index == 6 || Index == 8 || Index == 10)) *To++ = u'-';
      To = WriteLowerHexPair(To, Id[Index]);
    }
    return To;
  }
  return nullptr;
}

}  // namespace

// NVMEoF(SubsystemNqn,NamespaceId). Whole-path conversion calls this
// printer only for a node whose NQN ends in a NUL inside the node. A node
// with bytes after that NUL, an NQN longer than the parser accepts, an NQN
// that is not UTF-8 or holds a character without its text (above), or an
// identifier type without a form prints in the generic form: every text
// this printer writes reads back to the same bytes.
void PrintNvmeOfNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 Length = NodeLength(Node);
  constexpr UINTN Nqn = NvmeOfNamespaceNode::SubsystemNqn;
  constexpr UINTN MaximumNqnCharacters = NvmeOfNamespaceNode::MaximumNqnBytes - 1;
  UINTN NqnBytes = 0;
  while (Nqn + NqnBytes < Length && Bytes[Nqn + NqnBytes] != 0) ++NqnBytes;

  // The NQN, a comma, the identifier text and the terminator.
  static_assert(IdTextsFit(), "every identifier form fits the text buffer");
  CHAR16 Text[MaximumNqnCharacters + 1 + LongestIdText + 1];
  CHAR16* End = nullptr;
  if (Nqn + NqnBytes + 1 == Length && NqnBytes <= MaximumNqnCharacters) End = NqnToText(Bytes + Nqn, NqnBytes, Text);
  if (End != nullptr) {
    *End = u',';
    End = WriteNamespaceIdText(End + 1, NvmeOfNamespaceNode::NamespaceIdType.Read(Bytes),
                               Bytes + NvmeOfNamespaceNode::NamespaceId);
  }
  if (End == nullptr) {
    AppendGenericNodeText(Str, Node);
    return;
  }
  *End = 0;
  AppendFormatted(Str, u"NVMEoF(%s)", Text);
}
