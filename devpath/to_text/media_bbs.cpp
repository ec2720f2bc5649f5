// Printers of the media nodes (Type 4: HD, CDROM, file path, Media, FvFile,
// Fv, Offset, RamDisk) and of the BBS node (Type 5). The media vendor node is
// the vendor printer's.
//
// Whole-path conversion calls these only for a node at least as long as its
// layout (file path 6, BBS 9) whose path or description is terminated inside
// the node, so the fixed printers read their offsets and nothing else.
#include "base/field.h"
#include "devpath/core/node.h"
#include "devpath/to_text/media_bbs_nodes.h"
#include "devpath/to_text/printers.h"

namespace {

struct RamDiskForm {
  const EFI_GUID* DiskType;
  const CHAR16* Format;
};

// The well-known disk types print under their own keyword, in this order.
constexpr RamDiskForm RamDiskForms[] = {
    {&EFI_VIRTUAL_DISK_GUID, u"VirtualDisk(0x%lx,0x%lx,%d)"},
    {&EFI_VIRTUAL_CD_GUID, u"VirtualCD(0x%lx,0x%lx,%d)"},
    {&EFI_PERSISTENT_VIRTUAL_DISK_GUID, u"PersistentVirtualDisk(0x%lx,0x%lx,%d)"},
    {&EFI_PERSISTENT_VIRTUAL_CD_GUID, u"PersistentVirtualCD(0x%lx,0x%lx,%d)"},
};
// Each form takes the starting and ending addresses and the disk instance.
static_assert([]() consteval {
  for (const RamDiskForm& Form : RamDiskForms) {
    if (!FormatMatches<UINT64, UINT64, UINT16>(Form.Format)) return false;
  }
  return true;
}());

// Characters of a file path copied per append.
constexpr UINTN PathChunkCharacters = 64;

}  // namespace

void PrintHardDriveNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT32 PartitionNumber = ReadUint32(Bytes + HardDriveNode::PartitionNumber);
  const UINT8 SignatureType = Bytes[HardDriveNode::SignatureType];
  // The word MBR or GPT follows SignatureType alone, never PartitionFormat.
  // PartitionNumber is unsigned and shown whole ("%u"): a signed directive
  // would print numbers of 2^31 and above as negative texts that do not read
  // back.
  switch (SignatureType) {
    case SIGNATURE_TYPE_MBR:
      AppendFormatted(Str, u"HD(%u,%s,0x%08x,", PartitionNumber, u"MBR",
                      ReadUint32(Bytes + HardDriveNode::PartitionSignature));
      break;
    case SIGNATURE_TYPE_GUID: {
      const EFI_GUID Signature = ReadGuid(Bytes + HardDriveNode::PartitionSignature);
      AppendFormatted(Str, u"HD(%u,%s,%g,", PartitionNumber, u"GPT", &Signature);
      break;
    }
    default:
      AppendFormatted(Str, u"HD(%u,%d,0,", PartitionNumber, SignatureType);
      break;
  }
  AppendFormatted(Str, u"0x%lx,0x%lx)", ReadUint64(Bytes + HardDriveNode::PartitionStart),
                  ReadUint64(Bytes + HardDriveNode::PartitionSize));
}

void PrintCdromNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT32 BootEntry = ReadUint32(Bytes + CdromNode::BootEntry);
  if (DisplayOnly) {
    AppendFormatted(Str, u"CDROM(0x%x)", BootEntry);
    return;
  }
  AppendFormatted(Str, u"CDROM(0x%x,0x%lx,0x%lx)", BootEntry, ReadUint64(Bytes + CdromNode::PartitionStart),
                  ReadUint64(Bytes + CdromNode::PartitionSize));
}

void PrintMediaProtocolNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Protocol = ReadGuid(NodeBytes(Node) + MediaProtocolNode::ProtocolGuid);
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
  const EFI_GUID Name = ReadGuid(NodeBytes(Node) + FvNode::FvName);
  AppendFormatted(Str, u"Fv(%g)", &Name);
}

void PrintFvFileNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const EFI_GUID Name = ReadGuid(NodeBytes(Node) + FvFileNode::FvFileName);
  AppendFormatted(Str, u"FvFile(%g)", &Name);
}

void PrintOffsetNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  AppendFormatted(Str, u"Offset(0x%lx,0x%lx)", ReadUint64(Bytes + OffsetNode::StartingOffset),
                  ReadUint64(Bytes + OffsetNode::EndingOffset));
}

void PrintRamDiskNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT64 StartingAddress = ReadUint64(Bytes + RamDiskNode::StartingAddress);
  const UINT64 EndingAddress = ReadUint64(Bytes + RamDiskNode::EndingAddress);
  const UINT16 DiskInstance = ReadUint16(Bytes + RamDiskNode::DiskInstance);
  const EFI_GUID DiskType = ReadGuid(Bytes + RamDiskNode::DiskTypeGuid);
  // A well-known disk type always prints under its own keyword, whatever
  // the flags; its GUID is implied and not shown.
  for (const RamDiskForm& Form : RamDiskForms) {
    if (SameGuid(DiskType, *Form.DiskType)) {
      AppendFormatted(Str, RuntimeFormat(Form.Format), StartingAddress, EndingAddress, DiskInstance);
      return;
    }
  }
  AppendFormatted(Str, u"RamDisk(0x%lx,0x%lx,%d,%g)", StartingAddress, EndingAddress, DiskInstance, &DiskType);
}

// The description is ASCII, read by "%a" up to its NUL byte, which
// whole-path conversion has found inside the node at or after offset 8.
// Single bytes have no alignment, so the pointer into the node is sound.
void PrintBbsNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 DeviceType = ReadUint16(Bytes + BbsNode::DeviceType);
  const CHAR8* Description = reinterpret_cast<const CHAR8*>(Bytes + BbsNode::DescriptionString);
  if (DeviceType >= 1 && DeviceType <= BbsDeviceTypeWordCount) {
    AppendFormatted(Str, u"BBS(%s,%a", BbsDeviceTypeWords[DeviceType - 1], Description);
  } else {
    AppendFormatted(Str, u"BBS(0x%x,%a", DeviceType, Description);
  }
  if (DisplayOnly) {
    AppendFormatted(Str, u")");
  } else {
    AppendFormatted(Str, u",0x%x)", ReadUint16(Bytes + BbsNode::StatusFlag));
  }
}
