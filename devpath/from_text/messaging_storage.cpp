// Parsers of the messaging storage-bus, USB, NVDIMM and NVMe-oF keywords. The nodes they build
// are laid out in devpath/nodes/messaging_storage.h. Every parameter is taken
// in text order, a missing one reads as the empty text, and every byte not
// set stays zero (NewDeviceNode).
#include "devpath/nodes/messaging_storage.h"
#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "devpath/from_text/parsers.h"
#include "devpath/from_text/sas_topology.h"

namespace {

// Cuts the next '-'-separated group off an EUI-64 text, in place. Once the
// text is used up every further group is empty.
CHAR16* TakeNextGroup(CHAR16** Cursor) {
  CHAR16* Group = *Cursor;
  CHAR16* Position = Group;
  while (*Position != 0 && *Position != u'-') ++Position;
  if (*Position == u'-') {
    *Position = 0;
    ++Position;
  }
  *Cursor = Position;
  return Group;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseAtaNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT8 Channel = Parameters->WordOrNumber<UINT8>(WordsOf(AtaChannelWords));
  const UINT8 Drive = Parameters->WordOrNumber<UINT8>(WordsOf(AtaDriveWords));
  const UINT16 Lun = Parameters->Number<UINT16>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<AtaNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  AtaNode::PrimarySecondary.Write(Bytes, Channel);
  AtaNode::SlaveMaster.Write(Bytes, Drive);
  AtaNode::Lun.Write(Bytes, Lun);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseScsiNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT16 Pun = Parameters->Number<UINT16>();
  const UINT16 Lun = Parameters->Number<UINT16>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<ScsiNode>();
  if (Node == nullptr) return nullptr;
  ScsiNode::Pun.Write(NodeBytes(Node), Pun);
  ScsiNode::Lun.Write(NodeBytes(Node), Lun);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseFibreNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT64 Wwn = Parameters->Number<UINT64>();
  const UINT64 Lun = Parameters->Number<UINT64>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<FibreNode>();
  if (Node == nullptr) return nullptr;
  FibreNode::Wwn.Write(NodeBytes(Node), Wwn);
  FibreNode::Lun.Write(NodeBytes(Node), Lun);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseFibreExNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT64 Wwn = Parameters->Number<UINT64>();
  const UINT64 Lun = Parameters->Number<UINT64>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<FibreExNode>();
  if (Node == nullptr) return nullptr;
  // Both fields are byte arrays: the number goes in most significant first.
  WriteUint64BigEndian(NodeBytes(Node) + FibreExNode::Wwn, Wwn);
  WriteUint64BigEndian(NodeBytes(Node) + FibreExNode::Lun, Lun);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseI1394Node(ParameterCursor* Parameters, KeywordForm) {
  // The printer shows the GUID as bare hexadecimal digits, so it is always
  // read as hexadecimal.
  const UINT64 Guid = Parameters->HexNumber<UINT64>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<I1394Node>();
  if (Node == nullptr) return nullptr;
  I1394Node::Guid.Write(NodeBytes(Node), Guid);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUsbNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT8 ParentPort = Parameters->Number<UINT8>();
  const UINT8 Interface = Parameters->Number<UINT8>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<UsbNode>();
  if (Node == nullptr) return nullptr;
  UsbNode::ParentPortNumber.Write(NodeBytes(Node), ParentPort);
  UsbNode::InterfaceNumber.Write(NodeBytes(Node), Interface);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseI2oNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 Tid = Parameters->Number<UINT32>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<I2oNode>();
  if (Node == nullptr) return nullptr;
  I2oNode::Tid.Write(NodeBytes(Node), Tid);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseSasExNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT64 SasAddress = Parameters->Number<UINT64>();
  const UINT64 Lun = Parameters->Number<UINT64>();
  const UINT16 RelativeTargetPort = Parameters->Number<UINT16>();
  const UINT16 DeviceTopology = SasTopologyFromText(Parameters);
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<SasExNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  // Address and LUN are byte arrays: the number goes in most significant first.
  WriteUint64BigEndian(Bytes + SasExNode::SasAddress, SasAddress);
  WriteUint64BigEndian(Bytes + SasExNode::Lun, Lun);
  SasExNode::RelativeTargetPort.Write(Bytes, RelativeTargetPort);
  SasExNode::DeviceTopology.Write(Bytes, DeviceTopology);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseNvmeNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 NamespaceId = Parameters->Number<UINT32>();
  // The EUI-64 of eight two-digit groups is read in the caller's text, any
  // other as a text of its own.
  UINT64 Eui64;
  CHAR16* Eui64Text = Parameters->Eui64InPlace(reinterpret_cast<UINT8*>(&Eui64)) ? nullptr : Parameters->Next();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<NvmeNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  NvmeNode::NamespaceId.Write(Bytes, NamespaceId);

  // The text shows the little-endian EUI-64 most significant byte first: the
  // first group lands at the last byte of the field.
  if (Eui64Text == nullptr) {
    Eui64 = __builtin_bswap64(Eui64);
    __builtin_memcpy(Bytes + NvmeNode::Eui64, &Eui64, sizeof Eui64);
    return Node;
  }
  CHAR16* GroupCursor = Eui64Text;
  for (UINTN Index = NvmeNode::Eui64Bytes; Index != 0; --Index) {
    const CHAR16* Group = TakeNextGroup(&GroupCursor);
    Bytes[NvmeNode::Eui64 + Index - 1] = Parameters->Narrow<UINT8>(Parameters->HexOf(Group));
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUfsNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT8 Pun = Parameters->Number<UINT8>();
  const UINT8 Lun = Parameters->Number<UINT8>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<UfsNode>();
  if (Node == nullptr) return nullptr;
  UfsNode::Pun.Write(NodeBytes(Node), Pun);
  UfsNode::Lun.Write(NodeBytes(Node), Lun);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseSdNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT8 Slot = Parameters->Number<UINT8>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<SdNode>();
  if (Node == nullptr) return nullptr;
  SdNode::SlotNumber.Write(NodeBytes(Node), Slot);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseEmmcNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT8 Slot = Parameters->Number<UINT8>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<EmmcNode>();
  if (Node == nullptr) return nullptr;
  EmmcNode::SlotNumber.Write(NodeBytes(Node), Slot);
  return Node;
}

// UsbClass and the fifteen USB class keywords: vendor, product, then the
// class and subclass only where the form takes them from the text, then the
// protocol. An empty parameter stores the all-ones value of its field; only
// an explicit number (0 included) stores that number.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(ParameterCursor* Parameters, KeywordForm Form) {
  const UsbClassForm& Class = *Form.UsbClass;
  const UINT16 VendorId = Parameters->NumberOr<UINT16>(AllOnes<UINT16>());
  const UINT16 ProductId = Parameters->NumberOr<UINT16>(AllOnes<UINT16>());
  const UINT8 DeviceClass = Class.ClassFromText ? Parameters->NumberOr<UINT8>(AllOnes<UINT8>()) : Class.Class;
  const UINT8 DeviceSubClass = Class.SubClassFromText ? Parameters->NumberOr<UINT8>(AllOnes<UINT8>()) : Class.SubClass;
  const UINT8 DeviceProtocol = Parameters->NumberOr<UINT8>(AllOnes<UINT8>());
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<UsbClassNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  UsbClassNode::VendorId.Write(Bytes, VendorId);
  UsbClassNode::ProductId.Write(Bytes, ProductId);
  UsbClassNode::DeviceClass.Write(Bytes, DeviceClass);
  UsbClassNode::DeviceSubClass.Write(Bytes, DeviceSubClass);
  UsbClassNode::DeviceProtocol.Write(Bytes, DeviceProtocol);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUsbWwidNode(ParameterCursor* Parameters, KeywordForm) {
  // Length is 16 bits: 10 fixed bytes leave room for (65535 − 10) / 2 = 32762
  // serial characters. A longer serial number gets no node (null).
  constexpr UINTN MaxSerialCharacters = (MaximumNodeLength - UsbWwidNode::Size) / 2;
  // Two more than the limit, so that a serial of the limit's length between
  // quotes is still measured whole.
  constexpr UINTN SerialMeasureBound = MaxSerialCharacters + 3;

  // The text gives vendor, product, interface; the node stores the interface
  // first. Empty parameters give 0 here, not all ones.
  const UINT16 VendorId = Parameters->Number<UINT16>();
  const UINT16 ProductId = Parameters->Number<UINT16>();
  const UINT16 Interface = Parameters->Number<UINT16>();
  CHAR16* Serial = Parameters->Next();

  UINTN SerialLength = WideLengthBounded(Serial, SerialMeasureBound);
  if (SerialLength < SerialMeasureBound && SerialLength >= 2 && Serial[0] == u'"' && Serial[SerialLength - 1] == u'"') {
    // The printer writes the serial number between double quotes; drop them.
    Serial[SerialLength - 1] = 0;
    ++Serial;
    SerialLength -= 2;
  }
  if (SerialLength > MaxSerialCharacters) return nullptr;

  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<UsbWwidNode>(UsbWwidNode::Size + 2 * SerialLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  UsbWwidNode::VendorId.Write(Bytes, VendorId);
  UsbWwidNode::ProductId.Write(Bytes, ProductId);
  UsbWwidNode::InterfaceNumber.Write(Bytes, Interface);
  // The characters only: no NUL is stored after them.
  for (UINTN Index = 0; Index < SerialLength; ++Index) {
    WriteUint16(Bytes + UsbWwidNode::SerialNumber + 2 * Index, Serial[Index]);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUnitNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT8 Lun = Parameters->Number<UINT8>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<UnitNode>();
  if (Node == nullptr) return nullptr;
  UnitNode::Lun.Write(NodeBytes(Node), Lun);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseSataNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT16 HbaPort = Parameters->Number<UINT16>();
  // No port-multiplier port means a device attached directly to the HBA port,
  // which the node marks with 0xFFFF.
  const UINT16 Multiplier = Parameters->NumberOr<UINT16>(AllOnes<UINT16>());
  const UINT16 Lun = Parameters->Number<UINT16>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<SataNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  SataNode::HbaPortNumber.Write(Bytes, HbaPort);
  SataNode::PortMultiplierPortNumber.Write(Bytes, Multiplier);
  SataNode::Lun.Write(Bytes, Lun);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseNvdimmNode(ParameterCursor* Parameters, KeywordForm) {
  const EFI_GUID Uuid = Parameters->Guid();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<NvdimmNamespaceNode>();
  if (Node == nullptr) return nullptr;
  NvdimmNamespaceNode::Uuid.Write(NodeBytes(Node), Uuid);
  return Node;
}

namespace {

constexpr UINTN MaximumNqnCharacters = NvmeOfNamespaceNode::MaximumNqnBytes - 1;

// Encodes the NQN text as UTF-8 into Nqn and returns its bytes, or a count
// above MaximumNqnCharacters for a text that is longer or holds a surrogate
// that is not part of a pair (it has no UTF-8 form). A surrogate pair is
// read as the character it stands for. Encoding stops as soon as the text
// is too long.
UINTN NqnToUtf8(const CHAR16* Text, UINT8 (&Nqn)[MaximumNqnCharacters]) {
  constexpr UINTN Refused = MaximumNqnCharacters + 1;
  UINTN Count = 0;
  for (; *Text != 0; ++Text) {
    UINT32 Code = *Text;
    if (Code >= 0xD800 && Code <= 0xDFFF) {
      if (Code > 0xDBFF || Text[1] < 0xDC00 || Text[1] > 0xDFFF) return Refused;
      Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[1] - 0xDC00);
      ++Text;
    }
    const UINTN Size = Code < 0x80 ? 1 : Code < 0x800 ? 2 : Code < 0x10000 ? 3 : 4;
    if (Count + Size > MaximumNqnCharacters) return Refused;
    if (Size == 1) {
      Nqn[Count] = static_cast<UINT8>(Code);
    } else {
      // The lead byte: Size high bits set, then the highest bits of the code.
      Nqn[Count] = static_cast<UINT8>((0xF00 >> Size) | (Code >> (6 * (Size - 1))));
      for (UINTN Next = 1; Next < Size; ++Next) {
        Nqn[Count + Next] = static_cast<UINT8>(0x80 | ((Code >> (6 * (Size - 1 - Next))) & 0x3F));
      }
    }
    Count += Size;
  }
  return Count;
}

// Reads the namespace identifier text into its type and bytes by the form
// whose prefix it starts with and whose digits it has; false with the note
// that fits when it matches none.
bool NamespaceIdFromText(const CHAR16* Text, UINT8* Type, UINT8 (&Id)[NvmeOfNamespaceNode::NamespaceIdBytes],
                         TextNoteKind* Why) {
  *Why = TextNoteKind::UnknownWord;
  for (const NvmeOfNamespaceIdForm& Form : NvmeOfNamespaceIdForms) {
    UINTN Prefix = 0;
    while (Form.Prefix[Prefix] != 0 && Form.Prefix[Prefix] == Text[Prefix]) ++Prefix;
    if (Form.Prefix[Prefix] != 0) continue;
    *Why = Form.Grouped ? TextNoteKind::GuidNotParsed : TextNoteKind::NumberNotParsed;
    const CHAR16* Rest = Text + Prefix;
    // The digits alone: the grouped form loses its four dashes.
    CHAR16 Digits[2 * NvmeOfNamespaceNode::NamespaceIdBytes + 1];
    UINTN Count = 0;
    UINTN Index = 0;
    for (; Rest[Index] != 0 && Count < 2 * Form.Bytes; ++Index) {
      if (Form.Grouped && (Index == 8 || Index == 13 || Index == 18 || Index == 23)) {
        if (Rest[Index] != u'-') break;
        continue;
      }
      Digits[Count++] = Rest[Index];
    }
    if (Count != 2 * Form.Bytes || Rest[Index] != 0) continue;
    Digits[Count] = 0;
    if (EFI_ERROR(HexTextToBytes(Digits, Count, Id, Form.Bytes))) continue;
    *Type = Form.Type;
    return true;
  }
  return false;
}

}  // namespace

// Text form NVMEoF(SubsystemNqn, NamespaceId). The NQN is stored as UTF-8
// with its NUL; an NQN of more than 223 bytes, or one with a surrogate that
// is not part of a pair, gives null. The identifier's form gives its type
// (devpath/nodes/messaging_storage.h); a text of no form leaves type and
// identifier zero.
EFI_DEVICE_PATH_PROTOCOL* ParseNvmeOfNode(ParameterCursor* Parameters, KeywordForm) {
  UINT8 Nqn[MaximumNqnCharacters];
  const UINTN NqnBytes = NqnToUtf8(Parameters->Next(), Nqn);
  if (NqnBytes > MaximumNqnCharacters) return nullptr;
  const CHAR16* IdText = Parameters->Next();
  UINT8 IdType = 0;
  UINT8 Id[NvmeOfNamespaceNode::NamespaceIdBytes] = {};
  TextNoteKind Why;
  if (IdText[0] != 0 && !NamespaceIdFromText(IdText, &IdType, Id, &Why)) {
    IdType = 0;
    for (UINT8& Byte : Id) Byte = 0;
    Parameters->Note(Why);
  }

  // The NUL after the NQN is already there.
  EFI_DEVICE_PATH_PROTOCOL* Node =
      Parameters->NewNode<NvmeOfNamespaceNode>(NvmeOfNamespaceNode::MinimumLength + NqnBytes);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  NvmeOfNamespaceNode::NamespaceIdType.Write(Bytes, IdType);
  CopyBytes(Bytes + NvmeOfNamespaceNode::NamespaceId, Id, sizeof Id);
  if (NqnBytes != 0) CopyBytes(Bytes + NvmeOfNamespaceNode::SubsystemNqn, Nqn, NqnBytes);
  return Node;
}
