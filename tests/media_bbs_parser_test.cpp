// Parsers of the media keywords (HD, CDROM, Media, FvFile, Fv, Offset,
// RamDisk, VirtualDisk, VirtualCD, PersistentVirtualDisk,
// PersistentVirtualCD) and of BBS: keyword and parameter text to exact node
// bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "devpath/nodes/media_bbs.h"
#include "host/firmware.h"
#include "tests/support/devpath_support.h"
#include "tests/support/guid_hex.h"
#include "tests/support/media_bbs_hex.h"
#include "tests/support/node_cases.h"
#include "tests/support/node_hex.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::BbsNode;
using test_support::Bytes;
using test_support::CdromNode;
using test_support::GuidBytes;
using test_support::HdNode;
using test_support::HexBytes;
using test_support::MbrSignature;
using test_support::Node;
using test_support::ParseNode;
using test_support::RamDiskNode;
using test_support::SampleGuidBytes;
using test_support::ToHex;
using test_support::U32;
using test_support::U64;

// Sixteen zero bytes, expected wherever no GUID or signature was read. The trailing space lets hex
// fragments be joined by plain concatenation.
const std::string ZeroGuid = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";

// The value a number too large for 64 bits is expected to give: 18446744073709551615.
constexpr std::uint64_t AllOnes = ~std::uint64_t{0};

using ParseCase = test_support::ParserCase;

// Adds nothing to its base; it gives the keyword suites below one name to share a single test
// body.
class MediaBbsParser : public test_support::ParserTest {};

// Stops before the dereference when the parser returns no node. Both sides then pass through
// ToHex, so spacing in the expected hex does not matter and a mismatch prints readable bytes.
TEST_P(MediaBbsParser, BuildsExactNode) {
  const ParseCase& c = GetParam();
  const std::optional<Bytes> node = ParseNode(c.keyword, c.parameters);
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(ToHex(*node), ToHex(HexBytes(c.expected)));
}

// HdNode takes partition, start, size, signature, format and signature type, which is not the
// order of the text. Narrow fields keep their low bits (0x1FF gives type 0xFF), while a 64-bit
// field saturates when the number overflows. Digits are read up to the first other character, so
// "12abc" gives 12 and "abc" gives 0. Without 0x a number is decimal: 12345678 is 0xBC614E, stored
// as 4E 61 BC 00.
INSTANTIATE_TEST_SUITE_P(
    HardDrive, MediaBbsParser,
    ::testing::Values(
        ParseCase{"Mbr", "HD", u"1,MBR,0x12345678,0x800,0x100000",
                  HdNode(1, 0x800, 0x100000, MbrSignature(0x12345678), 1, 1)},
        ParseCase{"MbrSignatureIsDecimalWithoutPrefix", "HD", u"1,MBR,12345678,0,0",
                  HdNode(1, 0, 0, "4E 61 BC 00 00 00 00 00 00 00 00 00 00 00 00 00 ", 1, 1)},
        ParseCase{"MbrSignatureKeepsLow32Bits", "HD", u"1,MBR,0x1FFFFFFFF,0,0",
                  HdNode(1, 0, 0, MbrSignature(0xFFFFFFFF), 1, 1)},
        ParseCase{"Gpt", "HD", u"2,GPT,01234567-89AB-CDEF-0123-456789ABCDEF,0x22,0x1000",
                  HdNode(2, 0x22, 0x1000, SampleGuidBytes, 2, 2)},
        ParseCase{"GptSignatureNoGuid", "HD", u"2,GPT,0x12345678,0x22,0x1000", HdNode(2, 0x22, 0x1000, ZeroGuid, 2, 2)},
        ParseCase{"GptSignatureMissing", "HD", u"2,GPT", HdNode(2, 0, 0, ZeroGuid, 2, 2)},
        ParseCase{"NumberedSignatureType", "HD", u"3,0,0,0x800,0x1000", HdNode(3, 0x800, 0x1000, ZeroGuid, 0, 0)},
        // A signature type given as a number leaves PartitionFormat 0 and
        // the signature unread, even where the number names MBR or GPT.
        ParseCase{"SignatureTypeOneIsNoMbr", "HD", u"3,1,0x12345678,0,0", HdNode(3, 0, 0, ZeroGuid, 0, 1)},
        ParseCase{"SignatureTypeTwoIsNoGpt", "HD", u"3,2,01234567-89AB-CDEF-0123-456789ABCDEF,0,0",
                  HdNode(3, 0, 0, ZeroGuid, 0, 2)},
        ParseCase{"SignatureTypeKeepsLow8Bits", "HD", u"3,0x1FF,0,0,0", HdNode(3, 0, 0, ZeroGuid, 0, 0xFF)},
        ParseCase{"LowerCaseMbrIsNoWord", "HD", u"3,mbr,0x12345678,0,0", HdNode(3, 0, 0, ZeroGuid, 0, 0)},
        ParseCase{"WordWithTrailingTextIsNoWord", "HD", u"3,MBRX,0x12345678,0,0", HdNode(3, 0, 0, ZeroGuid, 0, 0)},
        ParseCase{"PartitionNumberOnly", "HD", u"1", HdNode(1, 0, 0, ZeroGuid, 0, 0)},
        ParseCase{"Empty", "HD", u"", HdNode(0, 0, 0, ZeroGuid, 0, 0)},
        ParseCase{"PartitionNumberKeepsLow32Bits", "HD", u"0x100000002,MBR,1,0,0",
                  HdNode(2, 0, 0, MbrSignature(1), 1, 1)},
        ParseCase{"StartAndSizeSixtyFourBit", "HD", u"1,MBR,0,0x123456789ABCDEF0,18446744073709551615",
                  HdNode(1, 0x123456789ABCDEF0ULL, AllOnes, MbrSignature(0), 1, 1)},
        ParseCase{"OverflowGivesAllOnes", "HD", u"1,MBR,0,99999999999999999999999,0",
                  HdNode(1, AllOnes, 0, MbrSignature(0), 1, 1)},
        ParseCase{"NonNumericGivesZero", "HD", u"x,MBR,zz,12abc,abc", HdNode(0, 12, 0, MbrSignature(0), 1, 1)},
        ParseCase{"ExtraParametersIgnored", "HD", u"1,MBR,0x12345678,0x800,0x100000,7,8",
                  HdNode(1, 0x800, 0x100000, MbrSignature(0x12345678), 1, 1)}));

// The boot entry has 32 bits, so 0x1DEADBEEF becomes 0xDEADBEEF, while start and size keep all 64.
// Missing parameters become 0, which is why the short form "0x1" is accepted as a whole node.
INSTANTIATE_TEST_SUITE_P(Cdrom, MediaBbsParser,
                         ::testing::Values(ParseCase{"Full", "CDROM", u"0x1,0x40,0x2000", CdromNode(1, 0x40, 0x2000)},
                                           ParseCase{"DisplayFormReadsBack", "CDROM", u"0x1", CdromNode(1, 0, 0)},
                                           ParseCase{"Decimal", "CDROM", u"2,64,8192", CdromNode(2, 64, 8192)},
                                           ParseCase{"BootEntryKeepsLow32Bits", "CDROM",
                                                     u"0x1DEADBEEF,0xFFFFFFFFFFFFFFFF,0",
                                                     CdromNode(0xDEADBEEF, AllOnes, 0)},
                                           ParseCase{"Empty", "CDROM", u"", CdromNode(0, 0, 0)}));

// The three keywords share one layout, a GUID after the header, and differ only in subtype: 5, 6
// and 7. A missing or unreadable GUID does not fail the parse; the node is built with zero bytes
// instead.
INSTANTIATE_TEST_SUITE_P(
    GuidNodes, MediaBbsParser,
    ::testing::Values(
        ParseCase{"Media", "Media", u"01234567-89AB-CDEF-0123-456789ABCDEF", Node(4, 5, SampleGuidBytes)},
        ParseCase{"MediaEmpty", "Media", u"", Node(4, 5, ZeroGuid)},
        ParseCase{"MediaNoGuid", "Media", u"not-a-guid", Node(4, 5, ZeroGuid)},
        ParseCase{"FvFileIsSubType6", "FvFile", u"01234567-89AB-CDEF-0123-456789ABCDEF", Node(4, 6, SampleGuidBytes)},
        ParseCase{"FvFileEmpty", "FvFile", u"", Node(4, 6, ZeroGuid)},
        ParseCase{"FvIsSubType7", "Fv", u"01234567-89AB-CDEF-0123-456789ABCDEF", Node(4, 7, SampleGuidBytes)},
        ParseCase{"FvEmpty", "Fv", u"", Node(4, 7, ZeroGuid)},
        ParseCase{"ExtraParameterIgnored", "Fv", u"01234567-89AB-CDEF-0123-456789ABCDEF,1",
                  Node(4, 7, SampleGuidBytes)}));

// Four zero bytes stand between the header and the two 64-bit offsets, hence U32(0) in each case.
// 0x1FFFFFFFFFFFFFFFF needs 65 bits and so saturates to all ones instead of losing its top bit. A
// missing end becomes 0 and is not derived from the start.
INSTANTIATE_TEST_SUITE_P(
    Offset, MediaBbsParser,
    ::testing::Values(ParseCase{"Range", "Offset", u"0,0x1FF", Node(4, 8, U32(0) + U64(0) + U64(0x1FF))},
                      ParseCase{"Decimal", "Offset", u"512,1023", Node(4, 8, U32(0) + U64(512) + U64(1023))},
                      ParseCase{"StartOnly", "Offset", u"0x200", Node(4, 8, U32(0) + U64(0x200) + U64(0))},
                      ParseCase{"SixtyFourBit", "Offset", u"0x8000000000000000,0x1FFFFFFFFFFFFFFFF",
                                Node(4, 8, U32(0) + U64(0x8000000000000000ULL) + U64(AllOnes))}));

// Start, end and instance with no disk type. The same text is given to RamDisk and to the four
// keywords that imply a type, so their nodes differ in the GUID alone.
const std::u16string Virtual = u"0x1000,0x1FFF,0";

// The text puts the instance before the disk type, but RamDiskNode takes the GUID third and the
// instance last. RamDisk reads its GUID from the fourth parameter and leaves zeros when it is
// missing. The other keywords fill in their own GUID even for empty text, and a fourth parameter
// cannot override it. The instance keeps 16 bits, so 0x1FFFF gives 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    RamDisk, MediaBbsParser,
    ::testing::Values(
        ParseCase{"AnyDiskType", "RamDisk", u"0x1000,0x1FFF,0,01234567-89AB-CDEF-0123-456789ABCDEF",
                  RamDiskNode(0x1000, 0x1FFF, SampleGuidBytes, 0)},
        ParseCase{"WellKnownDiskType", "RamDisk", u"0x1000,0x1FFF,0,3D5ABD30-4175-87CE-6D64-D2ADE523C4BB",
                  RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_VIRTUAL_CD_GUID), 0)},
        ParseCase{"MissingDiskType", "RamDisk", Virtual, RamDiskNode(0x1000, 0x1FFF, ZeroGuid, 0)},
        ParseCase{"InstanceKeepsLow16Bits", "RamDisk", u"1,2,0x1FFFF", RamDiskNode(1, 2, ZeroGuid, 0xFFFF)},
        ParseCase{"InstanceDecimal", "RamDisk", u"1,2,65535", RamDiskNode(1, 2, ZeroGuid, 0xFFFF)},
        ParseCase{"VirtualDisk", "VirtualDisk", Virtual,
                  RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_VIRTUAL_DISK_GUID), 0)},
        ParseCase{"VirtualCd", "VirtualCD", Virtual, RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_VIRTUAL_CD_GUID), 0)},
        ParseCase{"PersistentVirtualDisk", "PersistentVirtualDisk", Virtual,
                  RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_PERSISTENT_VIRTUAL_DISK_GUID), 0)},
        ParseCase{"PersistentVirtualCd", "PersistentVirtualCD", Virtual,
                  RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_PERSISTENT_VIRTUAL_CD_GUID), 0)},
        ParseCase{"WellKnownFormIgnoresFourthParameter", "VirtualCD",
                  u"0x1000,0x1FFF,3,01234567-89AB-CDEF-0123-456789ABCDEF",
                  RamDiskNode(0x1000, 0x1FFF, GuidBytes(EFI_VIRTUAL_CD_GUID), 3)},
        ParseCase{"WellKnownFormEmpty", "PersistentVirtualDisk", u"",
                  RamDiskNode(0, 0, GuidBytes(EFI_PERSISTENT_VIRTUAL_DISK_GUID), 0)}));

// The four GUIDs are the ones that the UEFI specification writes as text.
TEST(MediaBbsRamDiskGuids, MatchTheirTextForms) {
  // The RamDisk cases build their expected nodes from these same constants, so a wrong constant
  // would pass there; literal bytes catch it. The first three fields of a GUID are little-endian
  // and the rest keeps text order: 3D5ABD30-4175-87CE-6D64-... is stored as 30 BD 5A 3D, 75 41, CE
  // 87, 6D 64 and so on.
  EXPECT_EQ(ToHex(HexBytes(GuidBytes(EFI_VIRTUAL_DISK_GUID))), "5A 53 AB 77 FC 45 4B 62 55 60 F7 B2 81 D1 F9 6E");
  EXPECT_EQ(ToHex(HexBytes(GuidBytes(EFI_VIRTUAL_CD_GUID))), "30 BD 5A 3D 75 41 CE 87 6D 64 D2 AD E5 23 C4 BB");
  EXPECT_EQ(ToHex(HexBytes(GuidBytes(EFI_PERSISTENT_VIRTUAL_DISK_GUID))),
            "C9 02 EA 5C 07 4D D3 69 26 9F 44 96 FB E0 96 F9");
  EXPECT_EQ(ToHex(HexBytes(GuidBytes(EFI_PERSISTENT_VIRTUAL_CD_GUID))),
            "88 81 01 08 CD 42 48 BB 10 0F 53 87 D5 3D ED 3D");
}

// The text order is type, description, flag, whereas BbsNode takes the description last. The type
// words are case-sensitive: "hd" is read as a number and gives 0. Numeric types and flags keep
// their low 16 bits, so 0x10005 becomes 5. Each description character is cut to one byte (U+0141
// becomes 0x41), and quotation marks stay part of it.
INSTANTIATE_TEST_SUITE_P(
    Bbs, MediaBbsParser,
    ::testing::Values(ParseCase{"Word", "BBS", u"HD,Disk0,0x10", BbsNode(2, 0x10, "Disk0")},
                      ParseCase{"Floppy", "BBS", u"Floppy,A,1", BbsNode(1, 1, "A")},
                      ParseCase{"Cdrom", "BBS", u"CDROM,Disc", BbsNode(3, 0, "Disc")},
                      ParseCase{"Pcmcia", "BBS", u"PCMCIA,Card", BbsNode(4, 0, "Card")},
                      ParseCase{"Usb", "BBS", u"USB,Stick", BbsNode(5, 0, "Stick")},
                      ParseCase{"NetworkAlone", "BBS", u"Network", BbsNode(6, 0, "")},
                      ParseCase{"Number", "BBS", u"0x80,Boot", BbsNode(0x80, 0, "Boot")},
                      ParseCase{"DecimalNumber", "BBS", u"128,Boot,16", BbsNode(0x80, 0x10, "Boot")},
                      ParseCase{"LowerCaseWordIsNoWord", "BBS", u"hd,Boot", BbsNode(0, 0, "Boot")},
                      ParseCase{"DeviceTypeKeepsLow16Bits", "BBS", u"0x10005,X,0x1FFFF", BbsNode(5, 0xFFFF, "X")},
                      ParseCase{"Empty", "BBS", u"", BbsNode(0, 0, "")},
                      ParseCase{"DescriptionTakenBare", "BBS", u"HD,\"Disk 0\"", BbsNode(2, 0, "\"Disk 0\"")},
                      ParseCase{"DescriptionLow8Bits", "BBS", u"HD,\u0141\u00E9", BbsNode(2, 0, "\x41\xE9")},
                      ParseCase{"ExtraParametersIgnored", "BBS", u"HD,Disk0,0x10,0x20", BbsNode(2, 0x10, "Disk0")}));

using MediaBbsParserLimits = PoolTest;

// 9 fixed bytes (8 and the NUL) and one byte per character: a 16-bit Length
// holds a description of at most 65526 characters.
TEST_F(MediaBbsParserLimits, BbsDescriptionFitsSixteenBitLength) {
  // The largest node that fits: 65526 + 9 = 65535, or 0xFFFF.
  const std::u16string longest(65526, u'D');
  const std::optional<Bytes> node = ParseNode("BBS", u"USB," + longest + u",0x3");
  ASSERT_TRUE(node.has_value());
  // An assertion, because the iterator arithmetic below relies on this size.
  ASSERT_EQ(node->size(), 0xFFFFu);
  // Type and subtype 05 01, length FF FF, device type 5 for USB and flag 3, the numbers in
  // little-endian order. The flag follows the long description in the text, so its value also
  // shows that parsing went on past it.
  EXPECT_EQ(ToHex(Bytes(node->begin(), node->begin() + 8)), "05 01 FF FF 05 00 03 00");
  // Counts from byte 8 up to the final NUL, so a single lost or altered character would lower the
  // total.
  EXPECT_EQ(std::count(node->begin() + 8, node->end() - 1, 'D'), 65526);
  EXPECT_EQ(node->back(), 0);

  // One more character makes 65536 bytes, whose low 16 bits are 0; the parser has to return null
  // and not a node with a wrapped length.
  EXPECT_FALSE(ParseNode("BBS", u"USB," + longest + u"D,0x3").has_value());
  // A size far past the limit can wrap to a plausible value: 200009 cut to 16 bits is 3401. The
  // check therefore has to use the full size.
  EXPECT_FALSE(ParseNode("BBS", u"USB," + std::u16string(200000, u'D')).has_value());
  // The one allocation is the successful node, so both oversized descriptions were refused before
  // any memory was requested.
  EXPECT_EQ(firmware.TotalAllocations(), 1u);
}

// Holds bare pointers, so the texts must outlive the test run; the string literals used below do.
struct KeywordCase {
  const char* keyword;
  const char16_t* parameters;
};

// Joins the two bases a parameterized pool test needs: PoolTest supplies the firmware object and
// WithParamInterface supplies GetParam.
class MediaBbsParserPool : public PoolTest, public ::testing::WithParamInterface<KeywordCase> {};

// The only allocation is the node: when it fails the parser returns null
// and keeps nothing.
TEST_P(MediaBbsParserPool, NullWhenTheNodeCannotBeAllocated) {
  // Must be armed before ParseNode runs, since the parser makes its request during that call.
  firmware.FailOn(host::Service::AllocatePool, 1);
  EXPECT_FALSE(ParseNode(GetParam().keyword, GetParam().parameters).has_value());
}

// Each keyword appears at least once, so a parser that wrote to its node without checking for null
// would show up here. HD is listed twice to reach both its MBR and its GPT signature handling.
INSTANTIATE_TEST_SUITE_P(
    EveryKeyword, MediaBbsParserPool,
    ::testing::Values(KeywordCase{"HD", u"1,MBR,0x12345678,0x800,0x100000"},
                      KeywordCase{"HD", u"2,GPT,01234567-89AB-CDEF-0123-456789ABCDEF,0,0"},
                      KeywordCase{"CDROM", u"1,2,3"}, KeywordCase{"Media", u"01234567-89AB-CDEF-0123-456789ABCDEF"},
                      KeywordCase{"FvFile", u""}, KeywordCase{"Fv", u""}, KeywordCase{"Offset", u"0,0x1FF"},
                      KeywordCase{"RamDisk", u"1,2,3,01234567-89AB-CDEF-0123-456789ABCDEF"},
                      KeywordCase{"VirtualDisk", u"1,2,3"}, KeywordCase{"VirtualCD", u"1,2,3"},
                      KeywordCase{"PersistentVirtualDisk", u"1,2,3"}, KeywordCase{"PersistentVirtualCD", u"1,2,3"},
                      KeywordCase{"BBS", u"HD,Disk0,0x10"}),
    [](const ::testing::TestParamInfo<KeywordCase>& info) {
      // Test names within a suite must be unique, and HD occurs twice, so the index is appended:
      // the first two cases become HD_0 and HD_1.
      return std::string(info.param.keyword) + "_" + std::to_string(info.index);
    });

}  // namespace
