// Parsers of the media keywords (HD, CDROM, Media, FvFile, Fv, Offset,
// RamDisk and its four well-known forms) and of the BBS keyword. They build
// the layouts of devpath/nodes/media_bbs.h. VenMedia is the vendor family's
// and Sata the storage family's.
//
// Every parser takes its parameters in text order; a parameter the text does
// not reach is empty and converts to 0, and a GUID that does not convert
// leaves its 16 bytes zero.
#include "devpath/nodes/media_bbs.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/from_text/parsers.h"

namespace {

// Length is 16 bits: 8 fixed bytes, the description and its NUL leave room
// for at most 65535 - 9 = 65526 description characters.
constexpr UINTN BbsDescriptionLimit = MaximumNodeLength - BbsNode::MinimumLength;

// A node of one GUID field at offset 4 and nothing else (Media, FvFile, Fv).
static_assert(MediaProtocolNode::Size == FvFileNode::Size && FvFileNode::Size == FvNode::Size &&
                  MediaProtocolNode::ProtocolGuid == NodeHeaderSize && FvFileNode::FvFileName == NodeHeaderSize &&
                  FvNode::FvName == NodeHeaderSize,
              "Media, FvFile and Fv share one layout");

}  // namespace

// HD(PartitionNumber,SignatureType,Signature,Start,Size). "MBR" and "GPT"
// set both type bytes; any other signature type is stored as its number,
// with PartitionFormat 0 and the signature not read.
EFI_DEVICE_PATH_PROTOCOL* ParseHardDriveNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 PartitionNumber = Parameters->Number<UINT32>();
  // The signature type and the signature are read in the caller's text when
  // they can be, else as texts of their own, read once the node is made.
  UINT32 Named = 0;
  const CHAR16* TypeText = nullptr;
  if (!Parameters->WordInPlace(WordsOf(SignatureTypeWords), &Named)) {
    TypeText = Parameters->Next();
    if (!ParameterCursor::FindWord(WordsOf(SignatureTypeWords), TypeText, &Named)) Named = 0;
  }
  UINT64 MbrSignature = 0;
  EFI_GUID GuidSignature;
  const CHAR16* SignatureText = nullptr;
  const bool SignatureRead =
      TypeText == nullptr && (Named == SIGNATURE_TYPE_MBR ? Parameters->NumberInPlace(0xFFFFFFFF, &MbrSignature)
                                                          : Parameters->GuidInPlace(&GuidSignature));
  if (!SignatureRead) SignatureText = Parameters->Next();
  const UINT64 PartitionStart = Parameters->Number<UINT64>();
  const UINT64 PartitionSize = Parameters->Number<UINT64>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<HardDriveNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  HardDriveNode::PartitionNumber.Write(Bytes, PartitionNumber);
  if (Named == 0) {
    HardDriveNode::SignatureType.Write(Bytes, Parameters->NumberAt<UINT8>(TypeText, 2));
  } else if (Named == SIGNATURE_TYPE_MBR) {
    HardDriveNode::PartitionFormat.Write(Bytes, MBR_TYPE_PCAT);
    HardDriveNode::SignatureType.Write(Bytes, SIGNATURE_TYPE_MBR);
    HardDriveNode::MbrSignature.Write(
        Bytes, SignatureRead ? static_cast<UINT32>(MbrSignature) : Parameters->NumberAt<UINT32>(SignatureText, 3));
  } else {
    HardDriveNode::PartitionFormat.Write(Bytes, GUID_PARTITION_TABLE_TYPE);
    HardDriveNode::SignatureType.Write(Bytes, SIGNATURE_TYPE_GUID);
    HardDriveNode::GuidSignature.Write(Bytes, SignatureRead ? GuidSignature : Parameters->GuidAt(SignatureText, 3));
  }
  HardDriveNode::PartitionStart.Write(Bytes, PartitionStart);
  HardDriveNode::PartitionSize.Write(Bytes, PartitionSize);
  return Node;
}

// CDROM(BootEntry,Start,Size); the display form CDROM(BootEntry) reads back
// with start and size 0.
EFI_DEVICE_PATH_PROTOCOL* ParseCdromNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 BootEntry = Parameters->Number<UINT32>();
  const UINT64 PartitionStart = Parameters->Number<UINT64>();
  const UINT64 PartitionSize = Parameters->Number<UINT64>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<CdromNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  CdromNode::BootEntry.Write(Bytes, BootEntry);
  CdromNode::PartitionStart.Write(Bytes, PartitionStart);
  CdromNode::PartitionSize.Write(Bytes, PartitionSize);
  return Node;
}

// Media, Fv and FvFile: the form is the SubType.
EFI_DEVICE_PATH_PROTOCOL* ParseGuidOnlyNode(ParameterCursor* Parameters, KeywordForm Form) {
  const EFI_GUID Guid = Parameters->Guid();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode(MEDIA_DEVICE_PATH, Form.SubType, MediaProtocolNode::Size);
  if (Node == nullptr) return nullptr;
  MediaProtocolNode::ProtocolGuid.Write(NodeBytes(Node), Guid);
  return Node;
}

// Offset(StartingOffset,EndingOffset); Reserved stays 0.
EFI_DEVICE_PATH_PROTOCOL* ParseOffsetNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT64 StartingOffset = Parameters->Number<UINT64>();
  const UINT64 EndingOffset = Parameters->Number<UINT64>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<OffsetNode>();
  if (Node == nullptr) return nullptr;
  OffsetNode::StartingOffset.Write(NodeBytes(Node), StartingOffset);
  OffsetNode::EndingOffset.Write(NodeBytes(Node), EndingOffset);
  return Node;
}

// RamDisk and its well-known forms: starting address, ending address and
// instance from the text. RamDisk takes the disk type GUID from a fourth
// parameter; a well-known form implies its type and reads no fourth
// parameter.
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskNode(ParameterCursor* Parameters, KeywordForm Form) {
  const UINT64 StartingAddress = Parameters->Number<UINT64>();
  const UINT64 EndingAddress = Parameters->Number<UINT64>();
  const UINT16 DiskInstance = Parameters->Number<UINT16>();
  const EFI_GUID DiskType = Form.RamDisk->DiskType != nullptr ? *Form.RamDisk->DiskType : Parameters->Guid();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<RamDiskNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  RamDiskNode::StartingAddress.Write(Bytes, StartingAddress);
  RamDiskNode::EndingAddress.Write(Bytes, EndingAddress);
  RamDiskNode::DiskInstance.Write(Bytes, DiskInstance);
  RamDiskNode::DiskTypeGuid.Write(Bytes, DiskType);
  return Node;
}

// BBS(DeviceType,Description,StatusFlag). The device type is one of the six
// words or a number; the description is stored bare, each character reduced
// to its low 8 bits, then a NUL. A description longer than
// BbsDescriptionLimit characters would not fit a 16-bit Length: null.
EFI_DEVICE_PATH_PROTOCOL* ParseBbsNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT16 DeviceType = Parameters->WordOrNumber<UINT16>(WordsOf(BbsDeviceTypeWords));
  const CHAR16* DescriptionText = Parameters->Next();
  const UINT16 StatusFlag = Parameters->Number<UINT16>();
  const UINTN DescriptionLength = WideLengthBounded(DescriptionText, BbsDescriptionLimit + 1);
  if (DescriptionLength > BbsDescriptionLimit) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<BbsNode>(BbsNode::MinimumLength + DescriptionLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  BbsNode::DeviceType.Write(Bytes, DeviceType);
  BbsNode::StatusFlag.Write(Bytes, StatusFlag);
  // The NUL after the description is already there: the node is zero-filled.
  for (UINTN Index = 0; Index < DescriptionLength; ++Index) {
    Bytes[BbsNode::DescriptionString + Index] = static_cast<UINT8>(DescriptionText[Index]);
  }
  return Node;
}
