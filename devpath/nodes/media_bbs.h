// The media nodes (Type 4) and the BBS node (Type 5): layouts, minimum
// lengths, the four well-known RAM-disk forms and the words of the enumerated
// fields. Printers: devpath/to_text/media_bbs.cpp; parsers:
// devpath/from_text/media_bbs.cpp.
#pragma once

#include "devpath/nodes/kind.h"

// Hard-drive partition: SubType 1.
struct HardDriveNode {
  static constexpr UINT8 Type = MEDIA_DEVICE_PATH, SubType = 1;
  static constexpr Field<UINT32> PartitionNumber{4};
  static constexpr Field<UINT64> PartitionStart{8}, PartitionSize{16};  // logical blocks
  static constexpr UINTN PartitionSignature = 24;                       // 16 bytes: MBR signature, GUID or zero
  static constexpr UINTN PartitionSignatureSize = 16;
  static constexpr Field<UINT32> MbrSignature{24};
  static constexpr Field<EFI_GUID> GuidSignature{24};
  static constexpr Field<UINT8> PartitionFormat{40}, SignatureType{41};
  static constexpr UINT16 Size = 42, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// PartitionFormat and SignatureType values that have a name.
constexpr UINT8 MBR_TYPE_PCAT = 1;
constexpr UINT8 GUID_PARTITION_TABLE_TYPE = 2;
constexpr UINT8 SIGNATURE_TYPE_MBR = 1;
constexpr UINT8 SIGNATURE_TYPE_GUID = 2;

// The SignatureType words; any other type shows, and reads, as its number.
inline constexpr FieldWord SignatureTypeWords[] = {{SIGNATURE_TYPE_MBR, u"MBR"}, {SIGNATURE_TYPE_GUID, u"GPT"}};

// CD-ROM boot image: SubType 2.
struct CdromNode {
  static constexpr UINT8 Type = MEDIA_DEVICE_PATH, SubType = 2;
  static constexpr Field<UINT32> BootEntry{4};
  static constexpr Field<UINT64> PartitionStart{8}, PartitionSize{16};
  static constexpr UINT16 Size = 24, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// File path: SubType 4, a UCS-2 path and its NUL from offset 4. The node of a
// path of n characters is 4 + 2 * (n + 1) bytes long.
struct FilePathNode {
  static constexpr UINT8 Type = MEDIA_DEVICE_PATH, SubType = 4;
  static constexpr UINTN PathName = 4;
  static constexpr UINT16 MinimumLength = NodeHeaderSize + WideTerminator;
  static constexpr TerminatedText Text = TerminatedText::WideFromOffset4;
};

// Media protocol: SubType 5.
struct MediaProtocolNode {
  static constexpr UINT8 Type = MEDIA_DEVICE_PATH, SubType = 5;
  static constexpr Field<EFI_GUID> ProtocolGuid{4};
  static constexpr UINT16 Size = 20, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// Firmware file: SubType 6 (the file comes before the volume).
struct FvFileNode {
  static constexpr UINT8 Type = MEDIA_DEVICE_PATH, SubType = 6;
  static constexpr Field<EFI_GUID> FvFileName{4};
  static constexpr UINT16 Size = 20, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// Firmware volume: SubType 7.
struct FvNode {
  static constexpr UINT8 Type = MEDIA_DEVICE_PATH, SubType = 7;
  static constexpr Field<EFI_GUID> FvName{4};
  static constexpr UINT16 Size = 20, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// Relative offset range: SubType 8.
struct OffsetNode {
  static constexpr UINT8 Type = MEDIA_DEVICE_PATH, SubType = 8;
  static constexpr Field<UINT32> Reserved{4};  // zero, not shown
  static constexpr Field<UINT64> StartingOffset{8}, EndingOffset{16};
  static constexpr UINT16 Size = 24, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// RAM disk: SubType 9.
struct RamDiskNode {
  static constexpr UINT8 Type = MEDIA_DEVICE_PATH, SubType = 9;
  static constexpr Field<UINT64> StartingAddress{4}, EndingAddress{12};
  static constexpr Field<EFI_GUID> DiskTypeGuid{20};
  static constexpr Field<UINT16> DiskInstance{36};
  static constexpr UINT16 Size = 38, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// The well-known RAM-disk types.
constexpr EFI_GUID EFI_VIRTUAL_DISK_GUID = {
    0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
constexpr EFI_GUID EFI_VIRTUAL_CD_GUID = {0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
constexpr EFI_GUID EFI_PERSISTENT_VIRTUAL_DISK_GUID = {
    0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
constexpr EFI_GUID EFI_PERSISTENT_VIRTUAL_CD_GUID = {
    0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};

// A RAM-disk keyword: DiskType null takes the GUID from a fourth parameter
// and shows it; a well-known type is implied by its keyword. The printer
// tries the well-known forms in this order, whatever the flags.
struct RamDiskForm {
  const CHAR16* Keyword;
  const EFI_GUID* DiskType;
};
inline constexpr RamDiskForm RamDiskForms[] = {
    {u"RamDisk", nullptr},
    {u"VirtualDisk", &EFI_VIRTUAL_DISK_GUID},
    {u"VirtualCD", &EFI_VIRTUAL_CD_GUID},
    {u"PersistentVirtualDisk", &EFI_PERSISTENT_VIRTUAL_DISK_GUID},
    {u"PersistentVirtualCD", &EFI_PERSISTENT_VIRTUAL_CD_GUID},
};

// BBS boot device: Type 5, SubType 1, an ASCII description and its NUL from
// offset 8. The node of a description of n characters is 8 + n + 1 bytes long.
struct BbsNode {
  static constexpr UINT8 Type = BBS_DEVICE_PATH, SubType = 1;
  static constexpr Field<UINT16> DeviceType{4}, StatusFlag{6};
  static constexpr UINTN DescriptionString = 8;  // ASCII, NUL-terminated
  static constexpr UINTN FixedSize = 8;
  static constexpr UINT16 MinimumLength = FixedSize + AsciiTerminator;
  static constexpr TerminatedText Text = TerminatedText::AsciiFromOffset8;
};

// DeviceType values 1 to 6 and their words; any other type shows, and reads,
// as its number.
inline constexpr FieldWord BbsDeviceTypeWords[] = {
    {1, u"Floppy"}, {2, u"HD"}, {3, u"CDROM"}, {4, u"PCMCIA"}, {5, u"USB"}, {6, u"Network"},
};
