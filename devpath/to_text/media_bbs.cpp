// Printers of the media nodes (Type 4: HD, CDROM, file path, Media, FvFile,
// Fv, Offset, RamDisk) and of the BBS node (Type 5). The media vendor node is
// the vendor printer's.
//
// Whole-path conversion calls these only for a node at least as long as its
// layout (file path 6, BBS 9) whose path or description is terminated inside
// the node, so the fixed printers read their offsets and nothing else.
#include "devpath/nodes/media_bbs.h"
#include "base/field.h"
#include "devpath/core/node.h"
#include "devpath/to_text/printers.h"
#include "print/text_writer.h"

void PrintHardDriveNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT32 PartitionNumber = HardDriveNode::PartitionNumber.Read(Bytes);
  const UINT8 SignatureType = HardDriveNode::SignatureType.Read(Bytes);
  const CHAR16* SignatureWord = WordOfValue(WordsOf(SignatureTypeWords), SignatureType);
  // The word MBR or GPT follows SignatureType alone, never PartitionFormat.
  // PartitionNumber is unsigned and shown whole ("%u"): a signed directive
  // would print numbers of 2^31 and above as negative texts that do not read
  // back.
  // The text of "HD(%u,%s,0x%08x,", "HD(%u,%s,%g," or "HD(%u,%d,0," and then
  // "0x%lx,0x%lx)", written directly as one append.
  static_assert(LongestText(SignatureTypeWords, &FieldWord::Word) <= 3, "the signature words fit the bound");
  TextWriter<3 + 10 + 1 + 3 + 1 + 36 + 1 + 18 + 1 + 18 + 1> Text(Str);
  Text.Literal(u"HD(").Decimal(PartitionNumber).Character(u',');
  switch (SignatureType) {
    case SIGNATURE_TYPE_MBR:
      Text.Text(SignatureWord, 3).Literal(u",0x").HexDigits(HardDriveNode::MbrSignature.Read(Bytes), 8);
      break;
    case SIGNATURE_TYPE_GUID:
      Text.Text(SignatureWord, 3).Character(u',').Guid(HardDriveNode::GuidSignature.Read(Bytes));
      break;
    default:
      Text.Decimal(SignatureType).Literal(u",0");
      break;
  }
  Text.Literal(u",0x")
      .Hex(HardDriveNode::PartitionStart.Read(Bytes))
      .Literal(u",0x")
      .Hex(HardDriveNode::PartitionSize.Read(Bytes))
      .Character(u')')
      .Finish();
}

void PrintCdromNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT32 BootEntry = CdromNode::BootEntry.Read(Bytes);
  // "CDROM(0x%x)" and "CDROM(0x%x,0x%lx,0x%lx)", written directly.
  TextWriter<8 + 8 + 2 * 19 + 1> Text(Str);
  Text.Literal(u"CDROM(0x").Hex(BootEntry);
  if (!DisplayOnly) {
    Text.Literal(u",0x")
        .Hex(CdromNode::PartitionStart.Read(Bytes))
        .Literal(u",0x")
        .Hex(CdromNode::PartitionSize.Read(Bytes));
  }
  Text.Character(u')').Finish();
}

void PrintMediaProtocolNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Protocol = MediaProtocolNode::ProtocolGuid.Read(NodeBytes(Node));
  AppendFormatted(Str, u"Media(%g)", &Protocol);
}

// The path is UCS-2 text at offset 4, and the node may start at any address,
// so it is read as little-endian pairs, up to the path's NUL (which
// whole-path conversion has found inside the node) and in any case to the
// node's end: the same text as one "%s" of the path, with no pool memory of
// its own. When the room left holds the node's worth of characters and a
// terminator (always, in whole-path conversion) they are copied there in the
// pass that finds the NUL; otherwise they are counted first and written
// where AppendUnwritten puts them.
void PrintFilePathNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Path = NodeBytes(Node) + FilePathNode::PathName;
  const UINTN Length = NodeLength(Node);
  const UINTN Limit = Length > FilePathNode::PathName ? (Length - FilePathNode::PathName) / 2 : 0;
  if (RoomInPlace(Str, Limit)) {
    CHAR16* const To = Str->Str + Str->Count;
    const UINTN Count = CopyWideText(To, Path, Limit);
    if (Count == 0) return;
    To[Count] = 0;
    Str->Count += Count;
    return;
  }
  const UINTN Count = WideTextLength(Path, Limit);
  if (Count == 0) return;
  CHAR16* To = AppendUnwritten(Str, Count);
  if (To != nullptr) CopyWideText(To, Path, Count);
}

void PrintFvNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Name = FvNode::FvName.Read(NodeBytes(Node));
  TextWriter<3 + 36 + 1>(Str).Literal(u"Fv(").Guid(Name).Character(u')').Finish();
}

void PrintFvFileNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Name = FvFileNode::FvFileName.Read(NodeBytes(Node));
  TextWriter<7 + 36 + 1>(Str).Literal(u"FvFile(").Guid(Name).Character(u')').Finish();
}

void PrintOffsetNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendKeywordCall(Str, u"Offset", {OffsetNode::StartingOffset.Read(Bytes), OffsetNode::EndingOffset.Read(Bytes)});
}

void PrintRamDiskNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT64 StartingAddress = RamDiskNode::StartingAddress.Read(Bytes);
  const UINT64 EndingAddress = RamDiskNode::EndingAddress.Read(Bytes);
  const UINT16 DiskInstance = RamDiskNode::DiskInstance.Read(Bytes);
  const EFI_GUID DiskType = RamDiskNode::DiskTypeGuid.Read(Bytes);
  // A well-known disk type always prints under its own keyword, whatever
  // the flags; its GUID is implied and not shown.
  for (const RamDiskForm& Form : RamDiskForms) {
    if (Form.DiskType != nullptr && SameGuid(DiskType, *Form.DiskType)) {
      AppendFormatted(Str, u"%s(0x%lx,0x%lx,%d)", Form.Keyword, StartingAddress, EndingAddress, DiskInstance);
      return;
    }
  }
  AppendFormatted(Str, u"%s(0x%lx,0x%lx,%d,%g)", RamDiskForms[0].Keyword, StartingAddress, EndingAddress, DiskInstance,
                  &DiskType);
}

// The description is ASCII, read by "%a" up to its NUL byte, which
// whole-path conversion has found inside the node at or after offset 8.
// Single bytes have no alignment, so the pointer into the node is sound.
void PrintBbsNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 DeviceType = BbsNode::DeviceType.Read(Bytes);
  const CHAR16* DeviceTypeWord = WordOfValue(WordsOf(BbsDeviceTypeWords), DeviceType);
  const CHAR8* Description = reinterpret_cast<const CHAR8*>(Bytes + BbsNode::DescriptionString);
  if (DeviceTypeWord != nullptr) {
    AppendFormatted(Str, u"BBS(%s,%a", DeviceTypeWord, Description);
  } else {
    AppendFormatted(Str, u"BBS(0x%x,%a", DeviceType, Description);
  }
  if (DisplayOnly) {
    AppendFormatted(Str, u")");
  } else {
    AppendFormatted(Str, u",0x%x)", BbsNode::StatusFlag.Read(Bytes));
  }
}
