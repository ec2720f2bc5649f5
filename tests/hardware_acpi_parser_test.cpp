// Parsers of the hardware keywords (Pci, PcCard, MemoryMapped, Ctrl, BMC) and
// the ACPI keywords (Acpi, the six PNP shortcuts, AcpiEx, AcpiExp, AcpiAdr):
// keyword and parameter text to the exact node bytes. The parameter text is
// handed over in a block of exactly its size, so the sanitizer build reports
// any read past its NUL.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host/firmware.h"
#include "tests/support/devpath_support.h"
#include "tests/support/node_cases.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::Bytes;
using test_support::CaseName;
using test_support::HexBytes;
using test_support::ParseNode;
using test_support::ParserCase;
using test_support::ToHex;

const ParserCase kCases[] = {
    // Pci: the device first, then the function; 8-bit fields keep the low bits.
    {"PciDeviceFirst", "Pci", u"0x1F,2", "01010600 021F"},
    {"PciDecimal", "Pci", u"31,7", "01010600 071F"},
    {"PciEmpty", "Pci", u"", "01010600 0000"},
    {"PciMissingFunction", "Pci", u"5", "01010600 0005"},
    {"PciExtraParameterIgnored", "Pci", u"1,2,3", "01010600 0201"},
    {"PciLowBitsKept", "Pci", u"0x123,1", "01010600 0123"},
    {"PciNonNumeric", "Pci", u"abc,12abc", "01010600 0C00"},
    {"PcCard", "PcCard", u"7", "01020500 07"},
    {"PcCardLowBitsKept", "PcCard", u"0x1FF", "01020500 FF"},
    {"MemoryMapped", "MemoryMapped", u"11,0x1000,0x1FFF", "01031800 0B000000 0010000000000000 FF1F000000000000"},
    {"MemoryMappedFullWidth", "MemoryMapped", u"0xFFFFFFFF1,0x123456789ABCDEF0,18446744073709551615",
     "01031800 F1FFFFFF F0DEBC9A78563412 FFFFFFFFFFFFFFFF"},
    {"MemoryMappedOverflowGivesAllOnes", "MemoryMapped", u"0,99999999999999999999,0x1FFFFFFFFFFFFFFFF",
     "01031800 00000000 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF"},
    {"MemoryMappedEmpty", "MemoryMapped", u"", "01031800 00000000 0000000000000000 0000000000000000"},
    {"Ctrl", "Ctrl", u"0x12345678", "01050800 78563412"},
    {"CtrlLow32Bits", "Ctrl", u"4294967297", "01050800 01000000"},
    // BMC: the base address is hexadecimal with or without its prefix.
    {"BmcHexWithoutPrefix", "BMC", u"1,10", "01060D00 01 1000000000000000"},
    {"BmcHexWithPrefix", "BMC", u"1,0x10", "01060D00 01 1000000000000000"},
    {"BmcFullWidth", "BMC", u"10,FFEEDDCCBBAA9988", "01060D00 0A 8899AABBCCDDEEFF"},
    {"BmcEmpty", "BMC", u"", "01060D00 00 0000000000000000"},

    // Acpi: three letters (character code AND 0x1F), then the product number.
    {"AcpiPnp", "Acpi", u"PNP0A03,0", "02010C00 D041030A 00000000"},
    {"AcpiLowerCase", "Acpi", u"pnp0a03,1", "02010C00 D041030A 01000000"},
    {"AcpiMixedCase", "Acpi", u"PNP0a03,0x10", "02010C00 D041030A 10000000"},
    {"AcpiLettersAreAnyCharacters", "Acpi", u"0x1234,0", "02010C00 11433402 00000000"},
    {"AcpiProductKeepsLow16Bits", "Acpi", u"PNP12345,0", "02010C00 D0414523 00000000"},
    {"AcpiProductAfterBlanks", "Acpi", u"PNP 0A03,0", "02010C00 D041030A 00000000"},
    {"AcpiNoDigits", "Acpi", u"PNP,7", "02010C00 D0410000 07000000"},
    {"AcpiUidLow32Bits", "Acpi", u"PNP0A03,0x1FFFFFFFF", "02010C00 D041030A FFFFFFFF"},
    // A HID shorter than three letters ends at its NUL: the UID after the
    // comma is not read as a product number or a letter.
    {"AcpiTwoLetterHid", "Acpi", u"PN,5", "02010C00 C0410000 05000000"},
    {"AcpiOneLetterHid", "Acpi", u"P,ABC", "02010C00 00400000 00000000"},
    {"AcpiTwoLettersAtEndOfText", "Acpi", u"PN", "02010C00 C0410000 00000000"},
    {"AcpiEmpty", "Acpi", u"", "02010C00 00000000 00000000"},

    // The PNP shortcuts: HID from the keyword, UID from the one parameter.
    {"PciRoot", "PciRoot", u"0x1", "02010C00 D041030A 01000000"},
    {"PciRootEmpty", "PciRoot", u"", "02010C00 D041030A 00000000"},
    {"PcieRoot", "PcieRoot", u"2", "02010C00 D041080A 02000000"},
    {"Floppy", "Floppy", u"1", "02010C00 D0410406 01000000"},
    {"Keyboard", "Keyboard", u"0", "02010C00 D0410103 00000000"},
    {"Serial", "Serial", u"3", "02010C00 D0410105 03000000"},
    {"ParallelPort", "ParallelPort", u"0", "02010C00 D0410104 00000000"},
    {"ShortcutExtraParameterIgnored", "Serial", u"1,2", "02010C00 D0410105 01000000"},
    {"ShortcutUidLow32Bits", "PcieRoot", u"0x123456789", "02010C00 D041080A 89674523"},

    // AcpiEx: the text gives CIDSTR before UIDSTR, the node the reverse.
    {"AcpiEx", "AcpiEx", u"PNP0A03,PNP0A08,1,abc,de,f", "02021900 D041030A 01000000 D041080A 61626300 6600 646500"},
    {"AcpiExEmpty", "AcpiEx", u"", "02021300 00000000 00000000 00000000 000000"},
    // No special case for a CID of 0 here: '0' is read as a letter.
    {"AcpiExCidZeroIsALetter", "AcpiEx", u"PNP0A03,0,0", "02021300 D041030A 00000000 00400000 000000"},
    {"AcpiExCharactersKeepLow8Bits", "AcpiEx", u"PNP0A03,,0,\u0141b,,\u2163",
     "02021600 D041030A 00000000 00000000 416200 6300 00"},
    {"AcpiExExtraParameterIgnored", "AcpiEx", u"PNP0A03,PNP0A08,1,a,b,c,d",
     "02021600 D041030A 01000000 D041080A 6100 6300 6200"},
    // AcpiExp: UID 0, empty HIDSTR and CIDSTR; a CID that is empty or begins
    // with the digit 0 stores 0.
    {"AcpiExp", "AcpiExp", u"PNP0A03,0,7", "02021400 D041030A 00000000 00000000 00 3700 00"},
    {"AcpiExpCidBeginningWithZero", "AcpiExp", u"PNP0A03,0ABC,7", "02021400 D041030A 00000000 00000000 00 3700 00"},
    {"AcpiExpEmptyCid", "AcpiExp", u"PNP0A03,,7", "02021400 D041030A 00000000 00000000 00 3700 00"},
    {"AcpiExpCid", "AcpiExp", u"PNP0A03,PNP0A08,7", "02021400 D041030A 00000000 D041080A 00 3700 00"},
    {"AcpiExpLongerUidStr", "AcpiExp", u"PNP0C0F,0,abc", "02021600 D0410F0C 00000000 00000000 00 61626300 00"},
    {"AcpiExpEmpty", "AcpiExp", u"", "02021300 00000000 00000000 00000000 000000"},

    // AcpiAdr: one value per parameter up to the first empty one.
    {"AcpiAdr", "AcpiAdr", u"1,2,3", "02031000 01000000 02000000 03000000"},
    {"AcpiAdrEmpty", "AcpiAdr", u"", "02030800 00000000"},
    {"AcpiAdrEmptyParameterEndsTheList", "AcpiAdr", u"1,,3", "02030800 01000000"},
    {"AcpiAdrHexadecimal", "AcpiAdr", u"0x80010100,0x80010200", "02030C00 00010180 00020180"},
    {"AcpiAdrLow32Bits", "AcpiAdr", u"4294967297", "02030800 01000000"},
    {"AcpiAdrNonNumericStillTakesASlot", "AcpiAdr", u"x,2", "02030C00 00000000 02000000"},
    {"NvdimmAcpiAdr", "NvdimmAcpiAdr", u"0x10203", "02040800 03020100"},
    {"NvdimmAcpiAdrDecimalLow32Bits", "NvdimmAcpiAdr", u"4294967297", "02040800 01000000"},
};

class HardwareAcpiParserTest : public test_support::ParserTest {};

TEST_P(HardwareAcpiParserTest, BuildsExactNode) {
  const ParserCase& c = GetParam();
  const std::optional<Bytes> node = ParseNode(c.keyword, c.parameters);
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(ToHex(*node), ToHex(HexBytes(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Keywords, HardwareAcpiParserTest, ::testing::ValuesIn(kCases), CaseName);

// Nodes that grow with their text must fit the 16-bit Length (65535 bytes);
// text that would need more gives no node, and nothing is written outside
// one.
class HardwareAcpiLimitTest : public PoolTest {};

std::u16string Repeat(char16_t character, size_t count) { return std::u16string(count, character); }

TEST_F(HardwareAcpiLimitTest, AcpiExStringsFitSixteenBitLength) {
  struct {
    size_t hid_str, cid_str, uid_str;
    bool fits;
  } const cases[] = {
      {65516, 0, 0, true},        {65517, 0, 0, false},        {0, 0, 65516, true},
      {30000, 30000, 5516, true}, {30000, 30000, 5517, false}, {1000000, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hid_str << "," << c.cid_str << "," << c.uid_str);
    const std::u16string text =
        u"PNP0A03,0,1," + Repeat(u'h', c.hid_str) + u"," + Repeat(u'c', c.cid_str) + u"," + Repeat(u'u', c.uid_str);
    const std::optional<Bytes> node = ParseNode("AcpiEx", text);
    ASSERT_EQ(node.has_value(), c.fits);
    if (!c.fits) continue;
    const size_t length = 19 + c.hid_str + c.cid_str + c.uid_str;
    ASSERT_EQ(node->size(), length);
    // HIDSTR, NUL, UIDSTR, NUL, CIDSTR, NUL from offset 16.
    size_t offset = 16;
    const std::pair<char, size_t> strings[] = {{'h', c.hid_str}, {'u', c.uid_str}, {'c', c.cid_str}};
    for (const auto& [character, count] : strings) {
      for (size_t index = 0; index < count; ++index) ASSERT_EQ((*node)[offset + index], character);
      offset += count;
      ASSERT_EQ((*node)[offset++], 0);
    }
    EXPECT_EQ(offset, length);
  }
}

TEST_F(HardwareAcpiLimitTest, AcpiExpUidStringFitsSixteenBitLength) {
  std::optional<Bytes> node = ParseNode("AcpiExp", u"PNP0A03,0," + Repeat(u'u', 65516));
  ASSERT_TRUE(node.has_value());
  ASSERT_EQ(node->size(), 65535u);
  EXPECT_EQ((*node)[16], 0);
  EXPECT_EQ((*node)[17], 'u');
  EXPECT_EQ((*node)[65532], 'u');
  EXPECT_EQ((*node)[65533], 0);
  EXPECT_EQ((*node)[65534], 0);
  EXPECT_FALSE(ParseNode("AcpiExp", u"PNP0A03,0," + Repeat(u'u', 65517)).has_value());
  EXPECT_FALSE(ParseNode("AcpiExp", u"PNP0A03,0," + Repeat(u'u', 1000000)).has_value());
}

// A node holds at most (65535 - 8) / 4 + 1 = 16382 addresses (Length 65532).
TEST_F(HardwareAcpiLimitTest, AcpiAdrHoldsAtMost16382Addresses) {
  for (const size_t count : {size_t{16382}, size_t{16383}}) {
    std::u16string text;
    for (size_t index = 0; index < count; ++index) {
      if (index != 0) text += u',';
      text += test_support::Widen(std::to_string(index + 1));
    }
    const std::optional<Bytes> node = ParseNode("AcpiAdr", text);
    if (count == 16383) {
      EXPECT_FALSE(node.has_value());
      continue;
    }
    ASSERT_TRUE(node.has_value());
    ASSERT_EQ(node->size(), 65532u);
    for (size_t index = 0; index < count; ++index) {
      const Bytes& bytes = *node;
      const std::uint32_t value = bytes[4 + 4 * index] | bytes[5 + 4 * index] << 8 | bytes[6 + 4 * index] << 16 |
                                  static_cast<std::uint32_t>(bytes[7 + 4 * index]) << 24;
      ASSERT_EQ(value, index + 1) << "address " << index;
    }
  }
}

// Pool exhaustion: null, and no block left behind (the fixture checks).
class HardwareAcpiPoolExhaustionTest : public PoolTest {};

TEST_F(HardwareAcpiPoolExhaustionTest, NodeAllocationFails) {
  const std::pair<const char*, const char16_t*> cases[] = {
      {"Pci", u"1,2"},
      {"PcCard", u"1"},
      {"MemoryMapped", u"1,2,3"},
      {"Ctrl", u"1"},
      {"BMC", u"1,2"},
      {"Acpi", u"PNP0A03,0"},
      {"PciRoot", u"0"},
      {"PcieRoot", u"0"},
      {"Floppy", u"0"},
      {"Keyboard", u"0"},
      {"Serial", u"0"},
      {"ParallelPort", u"0"},
      {"AcpiEx", u"PNP0A03,0,1,a,b,c"},
      {"AcpiExp", u"PNP0A03,0,7"},
      {"AcpiAdr", u"1,2,3"},
  };
  for (const auto& [keyword, parameters] : cases) {
    SCOPED_TRACE(keyword);
    firmware.FailOn(host::Service::AllocatePool, 1);
    EXPECT_FALSE(ParseNode(keyword, std::u16string(parameters)).has_value());
    firmware.ClearFaults();
  }
}

// The node is made once at its full length, however many addresses the
// list holds: growing it per address would copy it again for each one.
TEST_F(HardwareAcpiPoolExhaustionTest, AcpiAdrAllocatesItsNodeOnce) {
  for (const char16_t* text : {u"1", u"1,2,3", u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"}) {
    SCOPED_TRACE(test_support::Narrow(std::u16string(text)));
    const unsigned before = firmware.CallCount(host::Service::AllocatePool);
    EFI_DEVICE_PATH_PROTOCOL* node =
        ParseKeywordNode(test_support::FindParser(u"AcpiAdr"), std::u16string(text).data());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(firmware.CallCount(host::Service::AllocatePool) - before, 1u);
    PoolFree(node);
  }
}

}  // namespace
