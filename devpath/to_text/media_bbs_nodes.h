// Layouts of the media nodes (Type 4) and of the BBS node (Type 5), and the
// constants that the printers and the parsers of these kinds share: the four
// well-known RAM-disk types and the BBS device-type words.
//
// Offsets count from the start of the node (offset 0 is Type); Size is the
// Length that the layout fills. Fields are little-endian and may sit at any
// address: read and write them through base/field.h.
#pragma once

#include "uefi/base.h"

// Hard-drive partition: SubType 1.
namespace HardDriveNode {
constexpr UINT8 SubType = 1;
constexpr UINTN PartitionNumber = 4;     // UINT32
constexpr UINTN PartitionStart = 8;      // UINT64, logical blocks
constexpr UINTN PartitionSize = 16;      // UINT64, logical blocks
constexpr UINTN PartitionSignature = 24; // 16 bytes: MBR signature, GUID or zero
constexpr UINTN PartitionSignatureSize = 16;
constexpr UINTN PartitionFormat = 40;    // UINT8
constexpr UINTN SignatureType = 41;      // UINT8
constexpr UINT16 Size = 42;
}  // namespace HardDriveNode

// PartitionFormat and SignatureType values that have a name.
constexpr UINT8 MBR_TYPE_PCAT = 1;
constexpr UINT8 GUID_PARTITION_TABLE_TYPE = 2;
constexpr UINT8 SIGNATURE_TYPE_MBR = 1;
constexpr UINT8 SIGNATURE_TYPE_GUID = 2;

// CD-ROM boot image: SubType 2.
namespace CdromNode {
constexpr UINT8 SubType = 2;
constexpr UINTN BootEntry = 4;       // UINT32
constexpr UINTN PartitionStart = 8;  // UINT64
constexpr UINTN PartitionSize = 16;  // UINT64
constexpr UINT16 Size = 24;
}  // namespace CdromNode

// File path: SubType 4, a UCS-2 path and its NUL from offset 4. The node of a
// path of n characters is 4 + 2 * (n + 1) bytes long.
namespace FilePathNode {
constexpr UINT8 SubType = 4;
constexpr UINTN PathName = 4;
}  // namespace FilePathNode

// Media protocol: SubType 5.
namespace MediaProtocolNode {
constexpr UINT8 SubType = 5;
constexpr UINTN ProtocolGuid = 4;
constexpr UINT16 Size = 20;
}  // namespace MediaProtocolNode

// Firmware file: SubType 6 (the file comes before the volume).
namespace FvFileNode {
constexpr UINT8 SubType = 6;
constexpr UINTN FvFileName = 4;
constexpr UINT16 Size = 20;
}  // namespace FvFileNode

// Firmware volume: SubType 7.
namespace FvNode {
constexpr UINT8 SubType = 7;
constexpr UINTN FvName = 4;
constexpr UINT16 Size = 20;
}  // namespace FvNode

// Relative offset range: SubType 8.
namespace OffsetNode {
constexpr UINT8 SubType = 8;
constexpr UINTN Reserved = 4;         // UINT32, zero, not shown
constexpr UINTN StartingOffset = 8;   // UINT64
constexpr UINTN EndingOffset = 16;    // UINT64
constexpr UINT16 Size = 24;
}  // namespace OffsetNode

// RAM disk: SubType 9.
namespace RamDiskNode {
constexpr UINT8 SubType = 9;
constexpr UINTN StartingAddress = 4;  // UINT64
constexpr UINTN EndingAddress = 12;   // UINT64
constexpr UINTN DiskTypeGuid = 20;    // EFI_GUID
constexpr UINTN DiskInstance = 36;    // UINT16
constexpr UINT16 Size = 38;
}  // namespace RamDiskNode

// The well-known RAM-disk types, in the order the printer tries them.
constexpr EFI_GUID EFI_VIRTUAL_DISK_GUID = {
    0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
constexpr EFI_GUID EFI_VIRTUAL_CD_GUID = {
    0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
constexpr EFI_GUID EFI_PERSISTENT_VIRTUAL_DISK_GUID = {
    0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
constexpr EFI_GUID EFI_PERSISTENT_VIRTUAL_CD_GUID = {
    0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};

// BBS boot device: Type 5, SubType 1, an ASCII description and its NUL from
// offset 8. The node of a description of n characters is 8 + n + 1 bytes long.
namespace BbsNode {
constexpr UINT8 SubType = 1;
constexpr UINTN DeviceType = 4;         // UINT16
constexpr UINTN StatusFlag = 6;         // UINT16
constexpr UINTN DescriptionString = 8;  // ASCII, NUL-terminated
constexpr UINTN FixedSize = 8;
}  // namespace BbsNode

// DeviceType values 1 to 6 and their words, the same for both directions:
// BbsDeviceTypeWords[DeviceType - 1].
constexpr UINT16 BbsDeviceTypeWordCount = 6;
inline constexpr const CHAR16* BbsDeviceTypeWords[BbsDeviceTypeWordCount] = {
    u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network",
};
