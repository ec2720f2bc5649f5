// Parsers of the media keywords (HD, CDROM, Media, FvFile, Fv, Offset,
// RamDisk and its four well-known forms) and of the BBS keyword. They build
// the layouts of devpath/to_text/media_bbs_nodes.h. VenMedia is the vendor
// family's and Sata the storage family's.
//
// Every parser takes its parameters in text order; a parameter the text does
// not reach is empty and converts to 0, and a GUID that does not convert
// leaves its 16 bytes zero.
#include "base/field.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "devpath/from_text/parsers.h"
#include "devpath/to_text/media_bbs_nodes.h"

namespace {

UINT64 Number64(const CHAR16* Text) {
  UINT64 Value = 0;
  TextToUint64Auto(Text, &Value);
  return Value;
}

// A node of one GUID field at offset 4 and nothing else (Media, FvFile, Fv).
static_assert(MediaProtocolNode::Size == FvFileNode::Size && FvFileNode::Size == FvNode::Size &&
                  MediaProtocolNode::ProtocolGuid == NodeHeaderSize && FvFileNode::FvFileName == NodeHeaderSize &&
                  FvNode::FvName == NodeHeaderSize,
              "Media, FvFile and Fv share one layout");
EFI_DEVICE_PATH_PROTOCOL* ParseGuidOnlyNode(UINT8 SubType, CHAR16* Text) {
  CHAR16* GuidText = TakeNextParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MEDIA_DEVICE_PATH, SubType, MediaProtocolNode::Size);
  if (Node == nullptr) return nullptr;
  EFI_GUID Guid = {};
  if (!EFI_ERROR(TextToGuid(GuidText, &Guid))) WriteGuid(NodeBytes(Node) + NodeHeaderSize, Guid);
  return Node;
}

// RamDisk and its well-known forms: starting address, ending address and
// instance from the text. DiskType null takes the GUID from a fourth
// parameter; otherwise it is the keyword's and no fourth parameter is read.
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskForm(CHAR16* Text, const EFI_GUID* DiskType) {
  CHAR16* StartingText = TakeNextParam(&Text);
  CHAR16* EndingText = TakeNextParam(&Text);
  CHAR16* InstanceText = TakeNextParam(&Text);
  CHAR16* DiskTypeText = DiskType == nullptr ? TakeNextParam(&Text) : nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MEDIA_DEVICE_PATH, RamDiskNode::SubType, RamDiskNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint64(Bytes + RamDiskNode::StartingAddress, Number64(StartingText));
  WriteUint64(Bytes + RamDiskNode::EndingAddress, Number64(EndingText));
  WriteUint16(Bytes + RamDiskNode::DiskInstance, static_cast<UINT16>(TextToUintAuto(InstanceText)));
  if (DiskType != nullptr) {
    WriteGuid(Bytes + RamDiskNode::DiskTypeGuid, *DiskType);
  } else {
    EFI_GUID Guid = {};
    if (!EFI_ERROR(TextToGuid(DiskTypeText, &Guid))) WriteGuid(Bytes + RamDiskNode::DiskTypeGuid, Guid);
  }
  return Node;
}

// Length is 16 bits: 8 fixed bytes, the description and its NUL leave room
// for at most 65535 - 9 = 65526 description characters.
constexpr UINTN BbsDescriptionLimit = 0xFFFF - BbsNode::FixedSize - 1;

}  // namespace

// HD(PartitionNumber,SignatureType,Signature,Start,Size). "MBR" and "GPT"
// set both type bytes; any other signature type is stored as its number,
// with PartitionFormat 0 and the signature not read.
EFI_DEVICE_PATH_PROTOCOL* ParseHardDriveNode(CHAR16* Text) {
  CHAR16* NumberText = TakeNextParam(&Text);
  CHAR16* TypeText = TakeNextParam(&Text);
  CHAR16* SignatureText = TakeNextParam(&Text);
  CHAR16* StartText = TakeNextParam(&Text);
  CHAR16* SizeText = TakeNextParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MEDIA_DEVICE_PATH, HardDriveNode::SubType, HardDriveNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint32(Bytes + HardDriveNode::PartitionNumber, static_cast<UINT32>(TextToUintAuto(NumberText)));
  if (SameText(TypeText, u"MBR")) {
    Bytes[HardDriveNode::PartitionFormat] = MBR_TYPE_PCAT;
    Bytes[HardDriveNode::SignatureType] = SIGNATURE_TYPE_MBR;
    WriteUint32(Bytes + HardDriveNode::PartitionSignature, static_cast<UINT32>(TextToUintAuto(SignatureText)));
  } else if (SameText(TypeText, u"GPT")) {
    Bytes[HardDriveNode::PartitionFormat] = GUID_PARTITION_TABLE_TYPE;
    Bytes[HardDriveNode::SignatureType] = SIGNATURE_TYPE_GUID;
    EFI_GUID Signature = {};
    if (!EFI_ERROR(TextToGuid(SignatureText, &Signature))) {
      WriteGuid(Bytes + HardDriveNode::PartitionSignature, Signature);
    }
  } else {
    Bytes[HardDriveNode::SignatureType] = static_cast<UINT8>(TextToUintAuto(TypeText));
  }
  WriteUint64(Bytes + HardDriveNode::PartitionStart, Number64(StartText));
  WriteUint64(Bytes + HardDriveNode::PartitionSize, Number64(SizeText));
  return Node;
}

// CDROM(BootEntry,Start,Size); the display form CDROM(BootEntry) reads back
// with start and size 0.
EFI_DEVICE_PATH_PROTOCOL* ParseCdromNode(CHAR16* Text) {
  CHAR16* EntryText = TakeNextParam(&Text);
  CHAR16* StartText = TakeNextParam(&Text);
  CHAR16* SizeText = TakeNextParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MEDIA_DEVICE_PATH, CdromNode::SubType, CdromNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint32(Bytes + CdromNode::BootEntry, static_cast<UINT32>(TextToUintAuto(EntryText)));
  WriteUint64(Bytes + CdromNode::PartitionStart, Number64(StartText));
  WriteUint64(Bytes + CdromNode::PartitionSize, Number64(SizeText));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseMediaProtocolNode(CHAR16* Text) {
  return ParseGuidOnlyNode(MediaProtocolNode::SubType, Text);
}

EFI_DEVICE_PATH_PROTOCOL* ParseFvNode(CHAR16* Text) { return ParseGuidOnlyNode(FvNode::SubType, Text); }

EFI_DEVICE_PATH_PROTOCOL* ParseFvFileNode(CHAR16* Text) { return ParseGuidOnlyNode(FvFileNode::SubType, Text); }

// Offset(StartingOffset,EndingOffset); Reserved stays 0.
EFI_DEVICE_PATH_PROTOCOL* ParseOffsetNode(CHAR16* Text) {
  CHAR16* StartingText = TakeNextParam(&Text);
  CHAR16* EndingText = TakeNextParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MEDIA_DEVICE_PATH, OffsetNode::SubType, OffsetNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint64(Bytes + OffsetNode::StartingOffset, Number64(StartingText));
  WriteUint64(Bytes + OffsetNode::EndingOffset, Number64(EndingText));
  return Node;
}

// RamDisk(StartingAddress,EndingAddress,Instance,DiskTypeGuid): any disk
// type, the well-known ones included.
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskNode(CHAR16* Text) { return ParseRamDiskForm(Text, nullptr); }

EFI_DEVICE_PATH_PROTOCOL* ParseVirtualDiskNode(CHAR16* Text) {
  return ParseRamDiskForm(Text, &EFI_VIRTUAL_DISK_GUID);
}

EFI_DEVICE_PATH_PROTOCOL* ParseVirtualCdNode(CHAR16* Text) { return ParseRamDiskForm(Text, &EFI_VIRTUAL_CD_GUID); }

EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualDiskNode(CHAR16* Text) {
  return ParseRamDiskForm(Text, &EFI_PERSISTENT_VIRTUAL_DISK_GUID);
}

EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualCdNode(CHAR16* Text) {
  return ParseRamDiskForm(Text, &EFI_PERSISTENT_VIRTUAL_CD_GUID);
}

// BBS(DeviceType,Description,StatusFlag). The device type is one of the six
// words or a number; the description is stored bare, each character reduced
// to its low 8 bits, then a NUL. A description longer than
// BbsDescriptionLimit characters would not fit a 16-bit Length: null.
EFI_DEVICE_PATH_PROTOCOL* ParseBbsNode(CHAR16* Text) {
  CHAR16* TypeText = TakeNextParam(&Text);
  CHAR16* DescriptionText = TakeNextParam(&Text);
  CHAR16* StatusText = TakeNextParam(&Text);
  const UINTN DescriptionLength = WideLengthBounded(DescriptionText, BbsDescriptionLimit + 1);
  if (DescriptionLength > BbsDescriptionLimit) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(
      BBS_DEVICE_PATH, BbsNode::SubType, static_cast<UINT16>(BbsNode::FixedSize + DescriptionLength + 1));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  UINT16 DeviceType = 0;
  bool Named = false;
  for (UINT16 Index = 0; Index < BbsDeviceTypeWordCount && !Named; ++Index) {
    if (SameText(TypeText, BbsDeviceTypeWords[Index])) {
      DeviceType = static_cast<UINT16>(Index + 1);
      Named = true;
    }
  }
  if (!Named) DeviceType = static_cast<UINT16>(TextToUintAuto(TypeText));
  WriteUint16(Bytes + BbsNode::DeviceType, DeviceType);
  WriteUint16(Bytes + BbsNode::StatusFlag, static_cast<UINT16>(TextToUintAuto(StatusText)));
  // The NUL after the description is already there: the node is zero-filled.
  for (UINTN Index = 0; Index < DescriptionLength; ++Index) {
    Bytes[BbsNode::DescriptionString + Index] = static_cast<UINT8>(DescriptionText[Index]);
  }
  return Node;
}
