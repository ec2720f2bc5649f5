// Printers of the media nodes (HD, CDROM, file path, Media, FvFile, Fv,
// Offset, RamDisk) and of the BBS node: node bytes and flags to exact text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/memory.h"
#include "devpath/nodes/media_bbs.h"
#include "devpath/to_text/printers.h"
#include "tests/support/devpath_support.h"
#include "tests/support/guid_hex.h"
#include "tests/support/media_bbs_hex.h"
#include "tests/support/node_cases.h"
#include "tests/support/node_hex.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::Ascii;
using test_support::BbsNode;
using test_support::Bytes;
using test_support::CdromNode;
using test_support::GuidBytes;
using test_support::HdNode;
using test_support::HexBytes;
using test_support::MbrSignature;
using test_support::Node;
using test_support::PrintNode;
using test_support::RamDiskNode;
using test_support::SampleGuidBytes;
using test_support::SampleGuidText;
using test_support::U16;
using test_support::U32;
using test_support::U64;

// Lower-case digits in the bytes' own hexadecimal come out upper case.
const std::string MixedGuidBytes = "EF CD AB 89 BA DC FE 0A 0B 0C 0D 0E 0F A0 B0 C0 ";
// The first three GUID fields are stored least significant byte first: EF CD AB 89 reads 89ABCDEF,
// BA DC reads DCBA and FE 0A reads 0AFE. The last eight bytes print in stored order.
const std::string MixedGuidText = "89ABCDEF-DCBA-0AFE-0B0C-0D0E0FA0B0C0";

// Fills the whole 16-byte signature field, so the bytes behind it keep their offsets. The Fv case
// reuses it as a zero GUID.
const std::string NoSignature = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";

// Spells text as the hexadecimal of its UTF-16 units, low byte first: u"ab" becomes 61 00 62 00.
// No NUL is added, so a case can leave the path unterminated.
std::string Wide(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += U16(c);
  return bytes;
}
// Appends the two-byte NUL that ends the path, so even an empty path has a two-byte payload. Cases
// that need another ending call Node directly.
std::string FilePathNode(const std::u16string& path) { return Node(4, 4, Wide(path) + "00 00"); }

using PrintCase = test_support::PrinterCase;

// Suites bind to a fixture class, so this empty one runs the test below on this file's rows alone.
// They pass no name generator, so gtest numbers the cases from 0:
// HardDrive/MediaBbsPrinter.PrintsExactText/3 is the fourth hard drive row.
class MediaBbsPrinter : public test_support::PrinterTest {};

TEST_P(MediaBbsPrinter, PrintsExactText) {
  const PrintCase& c = GetParam();
  // The whole string is compared, so digit case and zero padding count. display_only comes before
  // allow_shortcuts; swapped flags would still compile but fail the CDROM DisplayOnly row.
  EXPECT_EQ(PrintNode(HexBytes(c.node), c.display_only, c.allow_shortcuts), c.expected);
}

// Start, end and instance as printed for RamDiskNode(0x1000, 0x1FFF, ..., 0): two hexadecimal
// numbers, then a decimal one.
const std::string Virtual = "0x1000,0x1FFF,0";

// The last two HdNode arguments are format and signature type, and the type alone picks the word:
// 1 gives MBR with a 32-bit signature, 2 gives GPT with a GUID, and the other values tried print
// in decimal, followed by 0 whatever the signature bytes hold. The MBR signature is read low byte
// first, so AB CD EF 01 prints 0x01EFCDAB.
INSTANTIATE_TEST_SUITE_P(
    HardDrive, MediaBbsPrinter,
    ::testing::Values(
        PrintCase{"Mbr", HdNode(1, 0x800, 0x100000, MbrSignature(0x12345678), 1, 1), false, false,
                  "HD(1,MBR,0x12345678,0x800,0x100000)"},
        PrintCase{"MbrDisplayOnlyKeepsStartAndSize", HdNode(1, 0x800, 0x100000, MbrSignature(0x12345678), 1, 1), true,
                  true, "HD(1,MBR,0x12345678,0x800,0x100000)"},
        PrintCase{"MbrSignaturePadsToEightDigits", HdNode(1, 0, 0, MbrSignature(1), 1, 1), false, false,
                  "HD(1,MBR,0x00000001,0x0,0x0)"},
        PrintCase{"MbrIgnoresSignatureBytesPastTheFirstFour",
                  HdNode(1, 0, 0, "AB CD EF 01 FF FF FF FF FF FF FF FF FF FF FF FF ", 1, 1), false, false,
                  "HD(1,MBR,0x01EFCDAB,0x0,0x0)"},
        PrintCase{"Gpt", HdNode(2, 0x22, 0x1000, SampleGuidBytes, 2, 2), false, false,
                  "HD(2,GPT," + SampleGuidText + ",0x22,0x1000)"},
        PrintCase{"GptUpperCase", HdNode(2, 0x22, 0x1000, MixedGuidBytes, 2, 2), false, false,
                  "HD(2,GPT," + MixedGuidText + ",0x22,0x1000)"},
        PrintCase{"WordFollowsSignatureTypeNotFormat", HdNode(1, 0x800, 0x1000, MbrSignature(0xAA55), 2, 1), false,
                  false, "HD(1,MBR,0x0000AA55,0x800,0x1000)"},
        PrintCase{"GuidSignatureWithMbrFormat", HdNode(1, 0x800, 0x1000, SampleGuidBytes, 1, 2), false, false,
                  "HD(1,GPT," + SampleGuidText + ",0x800,0x1000)"},
        PrintCase{"NoSignature", HdNode(3, 0x800, 0x1000, SampleGuidBytes, 0, 0), false, false,
                  "HD(3,0,0,0x800,0x1000)"},
        PrintCase{"OtherSignatureTypeInDecimal", HdNode(3, 0x800, 0x1000, NoSignature, 2, 7), false, false,
                  "HD(3,7,0,0x800,0x1000)"},
        PrintCase{"SignatureType255", HdNode(12, 0, 0, NoSignature, 0, 0xFF), false, false, "HD(12,255,0,0x0,0x0)"},
        // PartitionNumber is unsigned: a signed directive would print
        // 0xFFFFFFFF as -1, a text that does not read back.
        PrintCase{"PartitionNumberIsUnsignedDecimal", HdNode(0xFFFFFFFF, 0, 0, NoSignature, 0, 0), false, false,
                  "HD(4294967295,0,0,0x0,0x0)"},
        PrintCase{"SixtyFourBitStartAndSize",
                  HdNode(1, 0x123456789ABCDEF0ULL, 0xFFFFFFFFFFFFFFFFULL, MbrSignature(0), 1, 1), false, false,
                  "HD(1,MBR,0x00000000,0x123456789ABCDEF0,0xFFFFFFFFFFFFFFFF)"}));

// display_only cuts the text after the boot entry, while allow_shortcuts leaves it whole. The wide
// row needs 64-bit start and size: 0x100000000 cut to 32 bits would print 0x0.
INSTANTIATE_TEST_SUITE_P(
    Cdrom, MediaBbsPrinter,
    ::testing::Values(
        PrintCase{"Full", CdromNode(1, 0x40, 0x2000), false, false, "CDROM(0x1,0x40,0x2000)"},
        PrintCase{"DisplayOnly", CdromNode(1, 0x40, 0x2000), true, false, "CDROM(0x1)"},
        PrintCase{"ShortcutsDoNotShorten", CdromNode(1, 0x40, 0x2000), false, true, "CDROM(0x1,0x40,0x2000)"},
        PrintCase{"WideValues", CdromNode(0xDEADBEEF, 0x100000000ULL, 0xFEDCBA9876543210ULL), false, false,
                  "CDROM(0xDEADBEEF,0x100000000,0xFEDCBA9876543210)"},
        PrintCase{"WideBootEntryDisplayOnly", CdromNode(0xDEADBEEF, 1, 2), true, false, "CDROM(0xDEADBEEF)"}));

// The path prints without keyword or parentheses and ends at a NUL or at the node's length,
// whichever comes first. It must pass as data, not as a format: the %s in a%sb%d would otherwise
// fetch an argument that was not supplied. The odd-length payload is 61 00 62 00 41, two whole
// characters and a half.
INSTANTIATE_TEST_SUITE_P(
    FilePath, MediaBbsPrinter,
    ::testing::Values(PrintCase{"PathTextWithoutKeyword", FilePathNode(u"\\EFI\\BOOT"), false, false, "\\EFI\\BOOT"},
                      PrintCase{"FlagsChangeNothing", FilePathNode(u"\\EFI\\BOOT\\BOOTX64.EFI"), true, true,
                                "\\EFI\\BOOT\\BOOTX64.EFI"},
                      PrintCase{"EmptyPath", FilePathNode(u""), false, false, ""},
                      PrintCase{"PercentSignsStayText", FilePathNode(u"a%sb%d"), false, false, "a%sb%d"},
                      PrintCase{"NonAsciiCharacter", FilePathNode(u"\\caf\u00E9"), false, false, "\\caf\xC3\xA9"},
                      PrintCase{"StopsAtFirstNul", Node(4, 4, Wide(u"ab") + "00 00" + Wide(u"cd") + "00 00"), false,
                                false, "ab"},
                      // No NUL inside the node (whole-path conversion prints such a node
                      // in the generic form): the printer still stops at the node's end,
                      // and an odd last byte is no character.
                      PrintCase{"UnterminatedStopsAtNodeEnd", Node(4, 4, Wide(u"abc")), false, false, "abc"},
                      PrintCase{"OddLengthLastByteUnread", Node(4, 4, Wide(u"ab") + "41"), false, false, "ab"}));

using MediaBbsFilePathPrinter = PoolTest;

// A path longer than the chunk the printer copies at a time.
TEST_F(MediaBbsFilePathPrinter, LongerThanOneChunkPrintsWhole) {
  // Both strings grow together through A to Z, over and over. As 26 does not divide 64, a chunk
  // dropped or copied twice would shift the letters: character 0 is A, character 64 is M.
  std::u16string path;
  std::string expected;
  for (int index = 0; index < 300; ++index) {
    const char c = static_cast<char>('A' + index % 26);
    path += static_cast<char16_t>(c);
    expected += c;
  }
  // 300 characters make four chunks of 64 and a rest of 44, so a short last chunk is covered too.
  EXPECT_EQ(PrintNode(HexBytes(FilePathNode(path))), expected);
  // Exactly one chunk, and one more character than a chunk.
  EXPECT_EQ(PrintNode(HexBytes(FilePathNode(path.substr(0, 64)))), expected.substr(0, 64));
  // The second chunk holds a single M here; with 64 characters it would start at the NUL.
  EXPECT_EQ(PrintNode(HexBytes(FilePathNode(path.substr(0, 65)))), expected.substr(0, 65));
}

// Nodes are packed and may start at an odd address, where a CHAR16 pointer
// into the path would be misaligned; the sanitizer run reports any such load.
TEST_F(MediaBbsFilePathPrinter, NodeAtOddAddress) {
  const Bytes node = HexBytes(FilePathNode(u"\\EFI\\BOOT\\BOOTX64.EFI"));
  // One byte longer than the node, which therefore ends exactly at the block's end; a read past
  // the node would leave the allocation.
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[node.size() + 1]);
  // new[] returns memory aligned for larger types, so one byte in is an odd address. The four-byte
  // header keeps the path odd as well, at offset 5.
  std::copy(node.begin(), node.end(), block.get() + 1);
  TextAccumulator accumulator{};
  PrintFilePathNode(&accumulator, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(block.get() + 1), false, false);
  EXPECT_EQ(test_support::TakeText(accumulator), "\\EFI\\BOOT\\BOOTX64.EFI");
}

// Sub-types 5, 6 and 7 carry the same 16-byte payload and differ in the keyword, so printing one
// GUID under all three shows up a mix-up. A zero GUID is still written out in full.
INSTANTIATE_TEST_SUITE_P(
    GuidNodes, MediaBbsPrinter,
    ::testing::Values(
        PrintCase{"Media", Node(4, 5, SampleGuidBytes), false, false, "Media(" + SampleGuidText + ")"},
        PrintCase{"MediaUpperCase", Node(4, 5, MixedGuidBytes), true, true, "Media(" + MixedGuidText + ")"},
        PrintCase{"FvFileIsSubType6", Node(4, 6, SampleGuidBytes), false, false, "FvFile(" + SampleGuidText + ")"},
        PrintCase{"FvIsSubType7", Node(4, 7, SampleGuidBytes), false, false, "Fv(" + SampleGuidText + ")"},
        PrintCase{"ZeroGuid", Node(4, 7, NoSignature), false, false, "Fv(00000000-0000-0000-0000-000000000000)"}));

// The payload is a 32-bit reserved field, then 64-bit start and end. Filling the reserved field
// with ones shows that it is skipped and does not leak into the start, which still prints 0x200.
INSTANTIATE_TEST_SUITE_P(
    Offset, MediaBbsPrinter,
    ::testing::Values(PrintCase{"Range", Node(4, 8, U32(0) + U64(0) + U64(0x1FF)), false, false, "Offset(0x0,0x1FF)"},
                      PrintCase{"ReservedNotShown", Node(4, 8, U32(0xFFFFFFFF) + U64(0x200) + U64(0x3FF)), true, true,
                                "Offset(0x200,0x3FF)"},
                      PrintCase{"SixtyFourBit",
                                Node(4, 8, U32(0) + U64(0x8000000000000000ULL) + U64(0xFFFFFFFFFFFFFFFFULL)), false,
                                false, "Offset(0x8000000000000000,0xFFFFFFFFFFFFFFFF)"}));

// The disk type GUID picks the form: the four well-known types have their own keyword and drop the
// GUID, while another type prints RamDisk with the GUID as fourth parameter. In the near-miss row
// a GUID byte takes three characters, two digits and a blank, so substr(0, 45) keeps 15 of the 16
// bytes and 6F becomes the last.
INSTANTIATE_TEST_SUITE_P(
    RamDisk, MediaBbsPrinter,
    ::testing::Values(
        PrintCase{"VirtualDisk", RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_VIRTUAL_DISK_GUID), 0), false, false,
                  "VirtualDisk(" + Virtual + ")"},
        PrintCase{"VirtualCd", RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_VIRTUAL_CD_GUID), 0), false, false,
                  "VirtualCD(" + Virtual + ")"},
        PrintCase{"PersistentVirtualDisk", RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_PERSISTENT_VIRTUAL_DISK_GUID), 0),
                  false, false, "PersistentVirtualDisk(" + Virtual + ")"},
        PrintCase{"PersistentVirtualCd", RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_PERSISTENT_VIRTUAL_CD_GUID), 0),
                  false, false, "PersistentVirtualCD(" + Virtual + ")"},
        PrintCase{"WellKnownWhateverTheFlags", RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_VIRTUAL_CD_GUID), 0), true,
                  true, "VirtualCD(" + Virtual + ")"},
        PrintCase{"InstanceInDecimal",
                  RamDiskNode(0x80000000, 0x8FFFFFFFFULL, GuidBytes(EFI_VIRTUAL_DISK_GUID), 0xFFFF), false, false,
                  "VirtualDisk(0x80000000,0x8FFFFFFFF,65535)"},
        PrintCase{"OtherDiskType", RamDiskNode(0x1000, 0x1FFF, SampleGuidBytes, 0), false, false,
                  "RamDisk(" + Virtual + "," + SampleGuidText + ")"},
        PrintCase{"OtherDiskTypeWithInstance", RamDiskNode(0x1000, 0x1FFF, MixedGuidBytes, 12), true, true,
                  "RamDisk(0x1000,0x1FFF,12," + MixedGuidText + ")"},
        // The whole GUID decides: the virtual disk GUID with its last byte
        // changed is no well-known type.
        PrintCase{"NearMissIsNotWellKnown",
                  RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_VIRTUAL_DISK_GUID).substr(0, 45) + "6F ", 0), false, false,
                  "RamDisk(" + Virtual + ",77AB535A-45FC-624B-5560-F7B281D1F96F)"}));

// Device types 1 to 6 print a word, and 0 and 7 test both edges of that range. display_only drops
// the status flag and keeps the rest. An empty description keeps its commas, so the flag stays the
// third parameter. The last row is built by hand because it needs bytes behind the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Bbs, MediaBbsPrinter,
    ::testing::Values(PrintCase{"Word", BbsNode(2, 0x10, "Disk0"), false, false, "BBS(HD,Disk0,0x10)"},
                      PrintCase{"WordDisplayOnly", BbsNode(2, 0x10, "Disk0"), true, false, "BBS(HD,Disk0)"},
                      PrintCase{"ShortcutsDoNotShorten", BbsNode(2, 0x10, "Disk0"), false, true, "BBS(HD,Disk0,0x10)"},
                      PrintCase{"Floppy", BbsNode(1, 0, "A"), false, false, "BBS(Floppy,A,0x0)"},
                      PrintCase{"Cdrom", BbsNode(3, 1, "Disc"), false, false, "BBS(CDROM,Disc,0x1)"},
                      PrintCase{"Pcmcia", BbsNode(4, 0, "Card"), false, false, "BBS(PCMCIA,Card,0x0)"},
                      PrintCase{"Usb", BbsNode(5, 0, "Stick"), false, false, "BBS(USB,Stick,0x0)"},
                      PrintCase{"Network", BbsNode(6, 0xFFFF, "PXE"), false, false, "BBS(Network,PXE,0xFFFF)"},
                      PrintCase{"NumberInHex", BbsNode(0x80, 0x10, "Disk0"), false, false, "BBS(0x80,Disk0,0x10)"},
                      PrintCase{"NumberDisplayOnly", BbsNode(0x80, 0x10, "Disk0"), true, false, "BBS(0x80,Disk0)"},
                      PrintCase{"ZeroHasNoWord", BbsNode(0, 0x10, "Disk0"), false, false, "BBS(0x0,Disk0,0x10)"},
                      PrintCase{"SevenHasNoWord", BbsNode(7, 0, "X"), false, false, "BBS(0x7,X,0x0)"},
                      PrintCase{"WideDeviceType", BbsNode(0xFFFF, 0, "X"), false, false, "BBS(0xFFFF,X,0x0)"},
                      PrintCase{"EmptyDescription", BbsNode(6, 0, ""), false, false, "BBS(Network,,0x0)"},
                      PrintCase{"DescriptionStopsAtNul",
                                Node(5, 1, U16(2) + U16(0) + Ascii("Disk") + "00" + Ascii("Junk") + "00"), false, false,
                                "BBS(HD,Disk,0x0)"}));

}  // namespace
