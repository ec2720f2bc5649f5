// Parsers of the messaging storage-bus and USB keywords: keyword and parameter
// text to the exact node bytes.
#include <string>

#include "devpath/from_text/sas_topology.h"
#include "tests/support/devpath_support.h"
#include "tests/support/node_cases.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::CaseName;
using test_support::HexBytes;
using test_support::ParseNode;
using test_support::ParserCase;
using test_support::ToHex;

// Parses a keyword and its parameter text into a device path node and compares every byte. The
// table-driven suite covers the storage and USB keywords through ParseNode; a second suite calls
// the shared SAS topology rule directly through a ParameterCursor and checks the returned word.
// The remaining tests use the pool fixture for node lengths at and past their limits and for
// failed allocations. Failure shows as an absent node, whereas most malformed numbers still give a
// node with zeros in it.
class StorageParser : public test_support::ParserTest {};

// A row that expects no node says "null".
TEST_P(StorageParser, BuildsExactNode) {
  const ParserCase& test = GetParam();
  const auto node = ParseNode(test.keyword, test.parameters);
  // The expected bytes go through the same hexadecimal conversion as the result, so blanks in a
  // row do not matter. The word null is kept out of HexBytes because it is not hexadecimal.
  const std::string expected = test.expected == "null" ? "null" : ToHex(HexBytes(test.expected));
  // An absent node becomes the word null, so both outcomes compare as strings and a mismatch
  // prints readable bytes.
  EXPECT_EQ(node ? ToHex(*node) : "null", expected);
}

// Expected bytes are type, subtype, little-endian length, then the fields. A number too large for
// its field keeps its low bits: Ata's 0x12345 becomes 0x2345, stored as 45 23. A missing number is
// zero unless a comment in the table says otherwise, and a word that is no keyword also counts as
// zero. Two adjacent literals form the lone-surrogate name because a hexadecimal escape takes in
// all following hexadecimal digits; joined, the b would become part of the escape.
const ParserCase kCases[] = {
    // Ata: channel and drive words, or their number conversion.
    {"AtaWords", "Ata", "Secondary,Slave,0x2", "03010800 01 01 0200"},
    {"AtaPrimaryMaster", "Ata", "Primary,Master,0x1234", "03010800 00 00 3412"},
    {"AtaNumbers", "Ata", "1,0,0", "03010800 01 00 0000"},
    {"AtaLowerCaseWordIsNoKeyword", "Ata", "primary,slave,0", "03010800 00 00 0000"},
    {"AtaOneParameterIsTheChannel", "Ata", "0x3", "03010800 03 00 0000"},
    {"AtaChannelKeepsLowByte", "Ata", "0x1FF,0x102,0x12345", "03010800 FF 02 4523"},
    {"AtaEmpty", "Ata", "", "03010800 00 00 0000"},

    {"Scsi", "Scsi", "0x1234,5", "03020800 3412 0500"},
    {"ScsiKeepsLow16Bits", "Scsi", "0x10001,2", "03020800 0100 0200"},
    {"ScsiExtraParametersIgnored", "Scsi", "1,2,3", "03020800 0100 0200"},

    // Fibre stores little-endian numbers, FibreEx the same numbers most
    // significant byte first.
    {"FibreLittleEndian", "Fibre", "0x0102,1", "03031800 00000000 0201000000000000 0100000000000000"},
    {"FibreFull64Bits", "Fibre", "0x2050000601600001,18446744073709551615",
     "03031800 00000000 0100600106005020 FFFFFFFFFFFFFFFF"},
    {"FibreExBigEndian", "FibreEx", "0x0102,1", "03151800 00000000 0000000000000102 0000000000000001"},
    {"FibreExFull", "FibreEx", "0x5006016000000001,0x0000000000000102",
     "03151800 00000000 5006016000000001 0000000000000102"},
    {"FibreExOverflowIsAllOnes", "FibreEx", "0x1FFFFFFFFFFFFFFFF,",
     "03151800 00000000 FFFFFFFFFFFFFFFF 0000000000000000"},

    // I1394 is always hexadecimal.
    {"I1394Hexadecimal", "I1394", "10", "03041000 00000000 1000000000000000"},
    {"I1394Prefix", "I1394", "0x0123456789ABCDEF", "03041000 00000000 EFCDAB8967452301"},
    {"I1394PrintedForm", "I1394", "0000000000001234", "03041000 00000000 3412000000000000"},

    {"Usb", "USB", "1,2", "03050600 01 02"},
    {"UsbKeepsLowByte", "USB", "0x101,256", "03050600 01 00"},
    {"I2o", "I2O", "0x12345678", "03060800 78563412"},
    {"I2oNotANumber", "I2O", "abc", "03060800 00000000"},
    {"Ufs", "UFS", "1,0xFF", "03190600 01 FF"},
    {"Sd", "SD", "3", "031A0500 03"},
    {"Emmc", "eMMC", "0x1FF", "031D0500 FF"},
    {"Unit", "Unit", "0x1FF", "03110500 FF"},

    // SasEx: big-endian arrays and the topology rule.
    {"SasExDevice", "SasEx", "0x5000C50012345678,1,2,SAS,Internal,Direct,0",
     "03161800 5000C50012345678 0000000000000001 0100 0200"},
    {"SasExSataExternalExpanded", "SasEx", "0,0,0,SATA,External,Expanded,0",
     "03161800 0000000000000000 0000000000000000 7100 0000"},
    {"SasExDriveBay", "SasEx", "0,0,0,SAS,Internal,Direct,3", "03161800 0000000000000000 0000000000000000 0202 0000"},
    {"SasExNoTopology", "SasEx", "0x5000,0,0,NoTopology,0,0,0", "03161800 0000000000005000 0000000000000000 0000 0000"},
    {"SasExEmpty", "SasEx", "", "03161800 0000000000000000 0000000000000000 0000 0000"},

    // NVMe: the first group is the most significant byte, at offset 15.
    {"NvmeFullEui", "NVMe", "1,01-02-03-04-05-06-07-08", "03171000 01000000 0807060504030201"},
    {"NvmeShortEui", "NVMe", "1,AB-CD", "03171000 01000000 000000000000CDAB"},
    {"NvmeGroupKeepsLowByte", "NVMe", "0xFFFFFFFF,1FF", "03171000 FFFFFFFF 00000000000000FF"},
    {"NvmeEmptyGroups", "NVMe", "2,--03", "03171000 02000000 0000000000030000"},
    {"NvmeGroupsBeyondEightIgnored", "NVMe", "0,1-2-3-4-5-6-7-8-9", "03171000 00000000 0807060504030201"},
    {"NvmeGroupPrefixAccepted", "NVMe", "0,0x12-zz", "03171000 00000000 0000000000000012"},
    {"NvmeEmpty", "NVMe", "", "03171000 00000000 0000000000000000"},

    // The USB class keywords: empty or missing codes are all ones.
    {"UsbClassAll", "UsbClass", "0x46D,0x10,3,1,2", "030F0B00 6D04 1000 03 01 02"},
    {"UsbClassAllEmpty", "UsbClass", ",,,,", "030F0B00 FFFF FFFF FF FF FF"},
    {"UsbClassNoText", "UsbClass", "", "030F0B00 FFFF FFFF FF FF FF"},
    {"UsbClassExplicitZeros", "UsbClass", "0,0,0,0,0", "030F0B00 0000 0000 00 00 00"},
    {"UsbClassKeepsLowBits", "UsbClass", "0x12345,0x1FFFF,0x1FE,0x101,256", "030F0B00 4523 FFFF FE 01 00"},
    {"UsbClassWordIsZero", "UsbClass", "x,y,z,w,v", "030F0B00 0000 0000 00 00 00"},
    {"UsbHid", "UsbHID", "0x46D,0x10,1,2", "030F0B00 6D04 1000 03 01 02"},
    {"UsbHidVendorOnly", "UsbHID", "0x46D", "030F0B00 6D04 FFFF 03 FF FF"},
    {"UsbAudio", "UsbAudio", "1,2,3,4", "030F0B00 0100 0200 01 03 04"},
    {"UsbCdcControl", "UsbCDCControl", "1,2,3,4", "030F0B00 0100 0200 02 03 04"},
    {"UsbImage", "UsbImage", "1,2,3,4", "030F0B00 0100 0200 06 03 04"},
    {"UsbPrinter", "UsbPrinter", "1,2,3,4", "030F0B00 0100 0200 07 03 04"},
    {"UsbMassStorage", "UsbMassStorage", "1,2,6,0x50", "030F0B00 0100 0200 08 06 50"},
    {"UsbHub", "UsbHub", "1,2,3,4", "030F0B00 0100 0200 09 03 04"},
    {"UsbCdcData", "UsbCDCData", "1,2,3,4", "030F0B00 0100 0200 0A 03 04"},
    {"UsbSmartCard", "UsbSmartCard", "1,2,3,4", "030F0B00 0100 0200 0B 03 04"},
    {"UsbVideo", "UsbVideo", "1,2,3,4", "030F0B00 0100 0200 0E 03 04"},
    {"UsbDiagnostic", "UsbDiagnostic", "1,2,3,4", "030F0B00 0100 0200 DC 03 04"},
    {"UsbWireless", "UsbWireless", "1,2,3,4", "030F0B00 0100 0200 E0 03 04"},
    {"UsbWirelessEmpty", "UsbWireless", "", "030F0B00 FFFF FFFF E0 FF FF"},
    {"UsbDeviceFirmwareUpdate", "UsbDeviceFirmwareUpdate", "1,2,3", "030F0B00 0100 0200 FE 01 03"},
    {"UsbIrdaBridgeThirdIsProtocol", "UsbIrdaBridge", "1,2,3", "030F0B00 0100 0200 FE 02 03"},
    {"UsbTestAndMeasurement", "UsbTestAndMeasurement", "1,2,3,4", "030F0B00 0100 0200 FE 03 03"},
    {"UsbTestAndMeasurementEmpty", "UsbTestAndMeasurement", "", "030F0B00 FFFF FFFF FE 03 FF"},

    // UsbWwid: vendor, product, interface in the text, interface first in the
    // node; quotes around the serial number are dropped; empty numbers are 0.
    {"UsbWwidQuotedSerial", "UsbWwid", "0x481,0x5023,1,\"AB\"", "03100E00 0100 8104 2350 4100 4200"},
    {"UsbWwidBareSerial", "UsbWwid", "0x481,0x5023,1,AB", "03100E00 0100 8104 2350 4100 4200"},
    {"UsbWwidLoneQuoteKept", "UsbWwid", "1,2,3,\"", "03100C00 0300 0100 0200 2200"},
    {"UsbWwidEmptyQuotes", "UsbWwid", "1,2,3,\"\"", "03100A00 0300 0100 0200"},
    {"UsbWwidOneQuoteKept", "UsbWwid", "1,2,3,\"AB", "03101000 0300 0100 0200 2200 4100 4200"},
    {"UsbWwidCommaEndsSerial", "UsbWwid", "1,2,3,\"AB,CD\"", "03101000 0300 0100 0200 2200 4100 4200"},
    {"UsbWwidNoSerial", "UsbWwid", "1,2", "03100A00 0000 0100 0200"},
    {"UsbWwidEmptyNumbersAreZero", "UsbWwid", ",,,", "03100A00 0000 0000 0000"},
    {"UsbWwidKeepsLow16Bits", "UsbWwid", "0x12345,0x10000,0x1FFFF,Z", "03100C00 FFFF 4523 0000 5A00"},

    // Sata: only the port-multiplier port defaults to 0xFFFF.
    {"SataHbaOnly", "Sata", "1", "03120A00 0100 FFFF 0000"},
    {"SataExplicitZero", "Sata", "1,0,0", "03120A00 0100 0000 0000"},
    {"SataEmptyMultiplier", "Sata", "1,,2", "03120A00 0100 FFFF 0200"},
    {"SataAll", "Sata", "0x10001,0x8000,0x1FFFF", "03120A00 0100 0080 FFFF"},
    {"SataEmpty", "Sata", "", "03120A00 0000 FFFF 0000"},

    {"Nvdimm", "NVDIMM", "01234567-89AB-CDEF-0123-456789ABCDEF", "03201400 67452301AB89EFCD0123456789ABCDEF"},
    {"NvdimmNoGuidIsZero", "NVDIMM", "x", "03201400 00000000000000000000000000000000"},

    // NVMEoF: the NQN as UTF-8 with its NUL; the identifier's form gives its
    // type, and a text of no form leaves type and identifier zero.
    {"NvmeOfUuid", "NVMEoF",
     "nqn.1991-05.org.uefi:nvmeoftarget-nvmeofdisk-target,urn:uuid:4eff7f8e-d353-4e9b-a4ec-deea8eab84d7",
     "03224900 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 "
     "6E716E2E313939312D30352E6F72672E756566693A6E766D656F667461726765742D6E766D656F666469736B2D746172676574 00"},
    {"NvmeOfUuidUpperCase", "NVMEoF", "n,urn:uuid:4EFF7F8E-D353-4E9B-A4EC-DEEA8EAB84D7",
     "03221700 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 6E00"},
    {"NvmeOfEui64", "NVMEoF", "n,eui.0011223344556677", "03221700 01 0011223344556677 0000000000000000 6E00"},
    {"NvmeOfNguid", "NVMEoF", "n,eui.00112233445566778899aabbccddeeff",
     "03221700 02 00112233445566778899AABBCCDDEEFF 6E00"},
    {"NvmeOfEmpty", "NVMEoF", "", "03221600 00 00000000000000000000000000000000 00"},
    {"NvmeOfEuiOfOtherLength", "NVMEoF", "n,eui.001122334455667", "03221700 00 00000000000000000000000000000000 6E00"},
    {"NvmeOfEuiNotHexadecimal", "NVMEoF", "n,eui.001122334455667g",
     "03221700 00 00000000000000000000000000000000 6E00"},
    {"NvmeOfUuidDashMisplaced", "NVMEoF", "n,urn:uuid:4eff7f8ed-353-4e9b-a4ec-deea8eab84d7",
     "03221700 00 00000000000000000000000000000000 6E00"},
    {"NvmeOfUuidTrailingText", "NVMEoF", "n,urn:uuid:4eff7f8e-d353-4e9b-a4ec-deea8eab84d70",
     "03221700 00 00000000000000000000000000000000 6E00"},
    {"NvmeOfPrefixCaseCounts", "NVMEoF", "n,EUI.0011223344556677", "03221700 00 00000000000000000000000000000000 6E00"},
    {"NvmeOfNqnUtf8", "NVMEoF", u"n\u00E9\u20AC,eui.0011223344556677",
     "03221C00 01 0011223344556677 0000000000000000 6EC3A9E282AC00"},
    {"NvmeOfNqnSurrogatePairIsOneCharacter", "NVMEoF", u"\U0001F600,",
     "03221A00 00 00000000000000000000000000000000 F09F988000"},
    {"NvmeOfNqnLoneHighSurrogate", "NVMEoF",
     u"a\xD800"
     u"b,",
     "null"},
    {"NvmeOfNqnLowSurrogateFirst", "NVMEoF", u"\xDC00\xD800,", "null"},
};

// Three layouts from the table, worked out. UsbWwid with serial AB has length 4 + 3 * 2 + 2 * 2 =
// 14 (0x0E), with no NUL stored. NVMe's AB-CD puts AB at offset 15 and CD at 14 and leaves the six
// bytes below zero. NVMEoF with the name n has length 4 + 1 type + 16 identifier + 2 for the name
// and its NUL = 23 (0x17). An unpaired surrogate has no UTF-8 form, so the parser returns null
// instead of a node.
INSTANTIATE_TEST_SUITE_P(Cases, StorageParser, ::testing::ValuesIn(kCases), CaseName);

// The topology rule that "SAS" and "SasEx" share.
struct TopologyCase {
  // The four inputs are text rather than numbers because each may be a keyword, a number, or
  // something that is neither.
  const char* kind;
  const char* location;
  const char* connection;
  const char* drive_bay;
  // The topology as a number, before it is stored: 0x0071 here appears in a SasEx node as the
  // bytes 71 00.
  unsigned expected;
};

// The rule returns a number and builds no node, so this suite calls it without ParseNode.
class SasTopologyRule : public ::testing::TestWithParam<TopologyCase> {};

TEST_P(SasTopologyRule, GivesTopologyWord) {
  const TopologyCase& test = GetParam();
  // The cursor receives a bare pointer into this string, so the string must outlive it.
  std::u16string parameters =
      test_support::Widen(std::string(test.kind) + "," + test.location + "," + test.connection + "," + test.drive_bay);
  ParameterCursor cursor(parameters.data());
  EXPECT_EQ(SasTopologyFromText(&cursor), test.expected);
  // All four parameters must be consumed in every row, even where the kind alone decides the
  // result. Otherwise a caller that reads on after the topology would take a leftover location or
  // drive bay for its next parameter.
  EXPECT_TRUE(cursor.AtEnd());
}

// For SAS and SATA the low four bits are 1 without a drive bay and 2 with one; the high byte then
// holds the bay minus one. SATA adds 0x10, External 0x20 and Expanded 0x40. So SATA, Internal,
// Direct, 6 gives 2 + 0x10 + (5 << 8) = 0x0512, and SATA, External, Expanded, 0 gives 1 + 0x10 +
// 0x20 + 0x40 = 0x0071. Bay 257 becomes 256, whose low byte is 0, hence 0x0002.
const TopologyCase kTopologies[] = {
    {"NoTopology", "External", "Expanded", "5", 0x0000},  // the rest is not read
    {"SAS", "Internal", "Direct", "0", 0x0001},
    {"SATA", "External", "Expanded", "0", 0x0071},
    {"SAS", "Internal", "Direct", "3", 0x0202},
    {"SATA", "Internal", "Direct", "6", 0x0512},
    {"SAS", "Internal", "Direct", "256", 0xFF02},  // bay − 1 keeps its low 8 bits
    {"SAS", "Internal", "Direct", "257", 0x0002},
    {"SATA", "Internal", "2", "0", 0x0091},         // 2 AND 3 shifted by 6 sets bit 7
    {"SAS", "3", "1", "0", 0x0061},                 // numbers: 3 AND 1, 1 AND 3
    {"SAS", "external", "expanded", "0", 0x0001},   // case matters: words are numbers, 0
    {"0x83", "External", "Expanded", "1", 0x0083},  // a numeric kind stands alone
    {"0x12345", "", "", "", 0x2345},
    {"sas", "External", "Expanded", "1", 0x0000},  // neither keyword nor number
    {"", "", "", "", 0x0000},
};

// These rows carry no name, so GoogleTest numbers them by position; a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Parameters, SasTopologyRule, ::testing::ValuesIn(kTopologies));

// Holds the cases that do not fit a table row: parameter text built at run time, and allocation
// faults set through the fixture's firmware.
class StorageParserLimits : public PoolTest {};

// UsbWwid's node grows with the serial number, and Length is 16 bits: 10
// fixed bytes and at most 32762 characters.
TEST_F(StorageParserLimits, UsbWwidSerialAtTheLengthLimit) {
  // 10 + 2 * 32762 = 65534. Each character takes two bytes, so 65535 cannot be reached and the
  // next size, 65536, no longer fits the length field.
  const auto node = ParseNode("UsbWwid", "1,2,3," + std::string(32762, 'S'));
  ASSERT_TRUE(node);
  // Fatal on purpose: the indexes below reach up to 65533 and would run off a shorter node.
  ASSERT_EQ(node->size(), 65534u);
  EXPECT_EQ((*node)[2] | (*node)[3] << 8, 65534);
  // The last character starts at 10 + 2 * 32761 = 65532. Its high byte ends the node, which shows
  // that no NUL follows the serial number.
  EXPECT_EQ((*node)[65532], 'S');
  EXPECT_EQ((*node)[65533], 0);
}

TEST_F(StorageParserLimits, UsbWwidQuotedSerialAtTheLengthLimit) {
  // The text after the third comma is 32764 characters long, but the limit applies to what remains
  // once the two quotes are dropped.
  const auto node = ParseNode("UsbWwid", "1,2,3,\"" + std::string(32762, 'S') + "\"");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->size(), 65534u);
}

TEST_F(StorageParserLimits, UsbWwidSerialPastTheLengthLimitGivesNull) {
  // One character more needs 65536 bytes, which would wrap to 0 in the 16-bit length field.
  EXPECT_FALSE(ParseNode("UsbWwid", "1,2,3," + std::string(32763, 'S')));
  EXPECT_FALSE(ParseNode("UsbWwid", "1,2,3,\"" + std::string(32763, 'S') + "\""));
  // 400010 bytes would wrap to 6794, a plausible length, so the size has to be checked before it
  // is narrowed to 16 bits.
  EXPECT_FALSE(ParseNode("UsbWwid", "1,2,3," + std::string(200000, 'S')));
}

// The NQN is at most 223 bytes of UTF-8 before its NUL, whatever the number
// of characters.
TEST_F(StorageParserLimits, NvmeOfNqnOfAtMost223Bytes) {
  const auto longest = ParseNode("NVMEoF", std::string(223, 'q') + ",eui.0011223344556677");
  ASSERT_TRUE(longest);
  // 21 is the header's 4 bytes, 1 for the identifier type and 16 for the identifier; the name and
  // its NUL follow.
  EXPECT_EQ(longest->size(), 21u + 223 + 1);
  EXPECT_EQ(longest->back(), 0);
  EXPECT_FALSE(ParseNode("NVMEoF", std::string(224, 'q') + ",eui.0011223344556677"));
  // Here the text has no comma, so the name limit must hold without an identifier as well.
  EXPECT_FALSE(ParseNode("NVMEoF", std::string(100000, 'q')));
  // 221 bytes and a character of 2 bytes fit; 222 and that character do not.
  EXPECT_TRUE(ParseNode("NVMEoF", std::u16string(221, u'q') + u"\u00E9"));
  // These are 223 characters but 222 + 2 = 224 bytes, so a check that counted characters would
  // wrongly accept them.
  EXPECT_FALSE(ParseNode("NVMEoF", std::u16string(222, u'q') + u"\u00E9"));
}

// Every parser returns null, and keeps nothing, when its node cannot be
// allocated.
TEST_F(StorageParserLimits, AllocationFailureGivesNull) {
  // The list names the same keywords as kCases; a keyword added there needs an entry here too, or
  // its failure path goes untested.
  const char* const keywords[] = {"Ata",
                                  "Scsi",
                                  "Fibre",
                                  "FibreEx",
                                  "I1394",
                                  "USB",
                                  "I2O",
                                  "SasEx",
                                  "NVMe",
                                  "UFS",
                                  "SD",
                                  "eMMC",
                                  "UsbClass",
                                  "UsbAudio",
                                  "UsbCDCControl",
                                  "UsbHID",
                                  "UsbImage",
                                  "UsbPrinter",
                                  "UsbMassStorage",
                                  "UsbHub",
                                  "UsbCDCData",
                                  "UsbSmartCard",
                                  "UsbVideo",
                                  "UsbDiagnostic",
                                  "UsbWireless",
                                  "UsbDeviceFirmwareUpdate",
                                  "UsbIrdaBridge",
                                  "UsbTestAndMeasurement",
                                  "UsbWwid",
                                  "Unit",
                                  "Sata",
                                  "NVDIMM",
                                  "NVMEoF"};
  for (const char* keyword : keywords) {
    // Faults from the previous keyword are dropped first, so that each pass starts its count of
    // allocations afresh.
    firmware.ClearFaults();
    firmware.FailOn(host::Service::AllocatePool, 1);
    // Seven parameters are as many as SasEx reads, and parsers that need fewer ignore the rest.
    // The text itself is no reason for null: NVDIMM, for example, turns text that is no GUID into
    // a zero GUID and still builds a node. A null here therefore comes from the failed allocation.
    // The keyword is printed because all passes share this line.
    EXPECT_FALSE(ParseNode(keyword, "1,2,3,4,5,6,7")) << keyword;
  }
}

}  // namespace
