// Printers of the media nodes (Type 4: HD, CDROM, file path, Media, FvFile,
// Fv, Offset, RamDisk) and of the BBS node (Type 5). The media vendor node is
// the vendor printer's.
//
// Whole-path conversion calls these only for a node at least as long as its
// layout (file path 6, BBS 9) whose path or description is terminated inside
// the node, so the fixed printers read their offsets and nothing else.
#include "base/field.h"
#include "devpath/core/node.h"
#include "devpath/nodes/media_bbs.h"
#include "devpath/to_text/printers.h"

namespace {

// Characters of a file path copied per append.
constexpr UINTN PathChunkCharacters = 64;

}  // namespace

void PrintHardDriveNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT32 PartitionNumber = HardDriveNode::PartitionNumber.Read(Bytes);
  const UINT8 SignatureType = HardDriveNode::SignatureType.Read(Bytes);
  const CHAR16* SignatureWord = WordOfValue(WordsOf(SignatureTypeWords), SignatureType);
  // The word MBR or GPT follows SignatureType alone, never PartitionFormat.
  // PartitionNumber is unsigned and shown whole ("%u"): a signed directive
  // would print numbers of 2^31 and above as negative texts that do not read
  // back.
  switch (SignatureType) {
    case SIGNATURE_TYPE_MBR:
      AppendFormatted(Str, u"HD(%u,%s,0x%08x,", PartitionNumber, SignatureWord,
                      HardDriveNode::MbrSignature.Read(Bytes));
      break;
    case SIGNATURE_TYPE_GUID: {
      const EFI_GUID Signature = HardDriveNode::GuidSignature.Read(Bytes);
      AppendFormatted(Str, u"HD(%u,%s,%g,", PartitionNumber, SignatureWord, &Signature);
      break;
    }
    default:
      AppendFormatted(Str, u"HD(%u,%d,0,", PartitionNumber, SignatureType);
      break;
  }
  AppendFormatted(Str, u"0x%lx,0x%lx)", HardDriveNode::PartitionStart.Read(Bytes),
                  HardDriveNode::PartitionSize.Read(Bytes));
}

void PrintCdromNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT32 BootEntry = CdromNode::BootEntry.Read(Bytes);
  if (DisplayOnly) {
    AppendFormatted(Str, u"CDROM(0x%x)", BootEntry);
    return;
  }
  AppendFormatted(Str, u"CDROM(0x%x,0x%lx,0x%lx)", BootEntry, CdromNode::PartitionStart.Read(Bytes),
                  CdromNode::PartitionSize.Read(Bytes));
}

void PrintMediaProtocolNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Protocol = MediaProtocolNode::ProtocolGuid.Read(NodeBytes(Node));
  AppendFormatted(Str, u"Media(%g)", &Protocol);
}

// The path is UCS-2 text at offset 4, and the node may start at any address,
// so a CHAR16 pointer into it may be misaligned: "%s" is never given one.
// Instead the characters are assembled byte by byte into an aligned local
// chunk, terminated there, and each chunk is appended with "%s". This needs no
// pool memory, and the text is the same as one append of the whole path. The
// copy stops at the path's NUL, which whole-path conversion has found inside
// the node, and in any case at the node's end.
void PrintFilePathNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINTN Length = NodeLength(Node);
  CHAR16 Chunk[PathChunkCharacters + 1];
  UINTN Offset = FilePathNode::PathName;
  for (;;) {
    UINTN Count = 0;
    bool Ended = false;
    while (Count < PathChunkCharacters) {
      if (Offset + 2 > Length) {
        Ended = true;
        break;
      }
      const CHAR16 Character = static_cast<CHAR16>(ReadUint16(Bytes + Offset));
      if (Character == 0) {
        Ended = true;
        break;
      }
      Chunk[Count++] = Character;
      Offset += 2;
    }
    if (Count != 0) {
      Chunk[Count] = 0;
      AppendFormatted(Str, u"%s", Chunk);
    }
    if (Ended) return;
  }
}

void PrintFvNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Name = FvNode::FvName.Read(NodeBytes(Node));
  AppendFormatted(Str, u"Fv(%g)", &Name);
}

void PrintFvFileNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Name = FvFileNode::FvFileName.Read(NodeBytes(Node));
  AppendFormatted(Str, u"FvFile(%g)", &Name);
}

void PrintOffsetNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"Offset(0x%lx,0x%lx)", OffsetNode::StartingOffset.Read(Bytes),
                  OffsetNode::EndingOffset.Read(Bytes));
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
  AppendFormatted(Str, u"%s(0x%lx,0x%lx,%d,%g)", RamDiskForms[0].Keyword, StartingAddress, EndingAddress,
                  DiskInstance, &DiskType);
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
