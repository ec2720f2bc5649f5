// Printers of the hardware nodes (Pci, PcCard, MemoryMapped, Ctrl, BMC) and
// the ACPI nodes (Acpi, AcpiEx, AcpiAdr): node bytes and flags to the exact
// text. Each node is printed from a block of exactly its Length, so the
// sanitizer build reports any read past the node.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/support/devpath_support.h"
#include "tests/support/node_cases.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::Bytes;
using test_support::CaseName;
using test_support::HexBytes;
using test_support::PrintNode;

struct PrintCase {
  const char* name;
  const char* hex;
  // The DisplayOnly value to print with; none means that the text must be
  // the same under all four combinations of the two flags. AllowShortcuts
  // never matters for these printers, so both of its values are tried.
  std::optional<bool> display_only;
  const char* expected;
};

constexpr std::optional<bool> kAnyFlags = std::nullopt;

const PrintCase kCases[] = {
    // Pci: the device before the function.
    {"PciDeviceFirst", "01010600 021F", kAnyFlags, "Pci(0x1F,0x2)"},
    {"PciZero", "01010600 0000", kAnyFlags, "Pci(0x0,0x0)"},
    {"PciAllOnes", "01010600 FFFF", kAnyFlags, "Pci(0xFF,0xFF)"},
    {"PcCard", "01020500 07", kAnyFlags, "PcCard(0x7)"},
    {"MemoryMapped", "01031800 0B000000 0010000000000000 FF1F000000000000", kAnyFlags,
     "MemoryMapped(0xB,0x1000,0x1FFF)"},
    {"MemoryMappedFullWidth", "01031800 FFFFFFFF F0DEBC9A78563412 FFFFFFFFFFFFFFFF", kAnyFlags,
     "MemoryMapped(0xFFFFFFFF,0x123456789ABCDEF0,0xFFFFFFFFFFFFFFFF)"},
    {"Ctrl", "01050800 01000000", kAnyFlags, "Ctrl(0x1)"},
    {"CtrlFullWidth", "01050800 78563412", kAnyFlags, "Ctrl(0x12345678)"},
    // BaseAddress is 64 bits at odd offset 5.
    {"BmcBaseAddressAtOddOffset", "01060D00 01 0807060504030201", kAnyFlags, "BMC(0x1,0x102030405060708)"},
    {"BmcAllOnesTop", "01060D00 FF FFEEDDCCBBAA9988", kAnyFlags, "BMC(0xFF,0x8899AABBCCDDEEFF)"},

    // Acpi: the PNP shortcuts whatever the flags, PNP and four digits for
    // other PNP ids, all eight digits for any other vendor.
    {"AcpiPciRoot", "02010C00 D041030A 00000000", kAnyFlags, "PciRoot(0x0)"},
    {"AcpiPcieRoot", "02010C00 D041080A 00000000", kAnyFlags, "PcieRoot(0x0)"},
    {"AcpiFloppy", "02010C00 D0410406 01000000", kAnyFlags, "Floppy(0x1)"},
    {"AcpiKeyboard", "02010C00 D0410103 00000000", kAnyFlags, "Keyboard(0x0)"},
    {"AcpiSerial", "02010C00 D0410105 02000000", kAnyFlags, "Serial(0x2)"},
    {"AcpiParallelPort", "02010C00 D0410104 00000000", kAnyFlags, "ParallelPort(0x0)"},
    {"AcpiShortcutFullUid", "02010C00 D041030A FFFFFFFF", kAnyFlags, "PciRoot(0xFFFFFFFF)"},
    {"AcpiOtherPnpProduct", "02010C00 D0410F0C 00000000", kAnyFlags, "Acpi(PNP0C0F,0x0)"},
    {"AcpiPnpProductUpperCase", "02010C00 D0410BAB 03000000", kAnyFlags, "Acpi(PNPAB0B,0x3)"},
    {"AcpiOtherVendor", "02010C00 CDAB0000 01000000", kAnyFlags, "Acpi(0x0000ABCD,0x1)"},
    // A root-bridge product number under another vendor code is no shortcut.
    {"AcpiRootProductOtherVendor", "02010C00 D141030A 00000000", kAnyFlags, "Acpi(0x0A0341D1,0x0)"},

    // AcpiEx: only a UID string gives the AcpiExp form, whatever DisplayOnly
    // says unless a root-bridge form applies first.
    {"AcpiExpWithoutCid", "02021400 D041030A 00000000 00000000 00 3700 00", false, "AcpiExp(PNP0A03,0,7)"},
    {"AcpiExpWithCid", "02021400 D0410F0C 00000000 D041080A 00 3700 00", false, "AcpiExp(PNP0C0F,PNP0A08,7)"},
    {"AcpiExpUnderDisplayOnly", "02021400 D0410F0C 00000000 D0410E0C 00 3700 00", true, "AcpiExp(PNP0C0F,PNP0C0E,7)"},
    {"AcpiExpNeedsEmptyHidStr", "02021500 D041030A 00000000 00000000 4800 3700 00", false,
     "AcpiEx(PNP0A03,@@@0000,0x0,H,,7)"},
    {"AcpiExpNeedsEmptyCidStr", "02021500 D041030A 00000000 00000000 00 3700 4300", false,
     "AcpiEx(PNP0A03,@@@0000,0x0,,C,7)"},
    // The display form of a root bridge: UID when nonzero, else UIDSTR.
    {"DisplayPciRootUidString", "02021400 D041030A 00000000 00000000 00 3700 00", true, "PciRoot(7)"},
    {"DisplayPciRootUid", "02021900 D041030A 01000000 D041080A 61626300 6600 646500", true, "PciRoot(0x1)"},
    {"DisplayPciRootByCid", "02021300 D0410F0C 05000000 D041030A 000000", true, "PciRoot(0x5)"},
    {"DisplayPciRootIgnoresVendor", "02021300 0000030A 02000000 00000000 000000", true, "PciRoot(0x2)"},
    {"DisplayPcieRootBeatsPciRootCid", "02021400 D041080A 00000000 D041030A 00 3900 00", true, "PcieRoot(9)"},
    {"DisplayPcieRootByCid", "02021300 D0410F0C 03000000 D041080A 000000", true, "PcieRoot(0x3)"},
    // The display form: each id as its number if it has one, else its string.
    {"DisplayIdsAsNumbers", "02021600 D0410F0C 03000000 D0410E0C 4800 5500 4300", true, "AcpiEx(PNP0C0F,PNP0C0E,0x3)"},
    {"DisplayIdsAsStrings", "02021600 00000000 00000000 00000000 4800 5500 4300", true, "AcpiEx(H,C,U)"},
    {"DisplayAllEmpty", "02021300 00000000 00000000 00000000 000000", true, "AcpiEx(,,)"},
    // The full form: CIDSTR before UIDSTR; an id of 0 shows letters of code 0x40.
    {"FullForm", "02021900 D041030A 01000000 D041080A 61626300 6600 646500", false,
     "AcpiEx(PNP0A03,PNP0A08,0x1,abc,de,f)"},
    {"FullFormAllEmpty", "02021300 00000000 00000000 00000000 000000", false, "AcpiEx(@@@0000,@@@0000,0x0,,,)"},
    {"FullFormEisaLetters", "02021300 70040100 FFFFFFFF FFFFFFFF 000000", false,
     "AcpiEx(ACP0001,___FFFF,0xFFFFFFFF,,,)"},
    {"FullFormBytesAfterStringsIgnored", "02021800 D041030A 00000000 00000000 4100 4200 4300 FFFF", false,
     "AcpiEx(PNP0A03,@@@0000,0x0,A,C,B)"},
    // Strings not terminated inside the node (whole-path conversion prints
    // such a node in the generic form): nothing past the node is read.
    {"UnterminatedStringsReadAsEmpty", "02021300 D041030A 00000000 00000000 616263", false,
     "AcpiEx(PNP0A03,@@@0000,0x0,,,)"},
    {"UnterminatedUidStrReadsAsEmpty", "02021400 D041030A 00000000 00000000 6100 6263", false,
     "AcpiEx(PNP0A03,@@@0000,0x0,a,,)"},

    // AcpiAdr: the values that whole 4-byte slots up to Length hold.
    {"AcpiAdrOneValue", "02030800 01000000", kAnyFlags, "AcpiAdr(0x1)"},
    {"AcpiAdrThreeValues", "02031000 01000000 02000000 03000000", kAnyFlags, "AcpiAdr(0x1,0x2,0x3)"},
    {"AcpiAdrPartialSlotNotShown", "02030E00 01000000 02000000 0300", kAnyFlags, "AcpiAdr(0x1,0x2)"},
    {"AcpiAdrPartialFirstSlot", "02030B00 00010180 FFFFFF", kAnyFlags, "AcpiAdr(0x80010100)"},

    {"NvdimmAcpiAdr", "02040800 03020100", kAnyFlags, "NvdimmAcpiAdr(0x10203)"},
    {"NvdimmAcpiAdrAllOnes", "02040800 FFFFFFFF", kAnyFlags, "NvdimmAcpiAdr(0xFFFFFFFF)"},
};

class HardwareAcpiPrinterTest : public PoolTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(HardwareAcpiPrinterTest, PrintsExactText) {
  const PrintCase& c = GetParam();
  const Bytes node = HexBytes(c.hex);
  ASSERT_EQ(node.size(), static_cast<size_t>(node[2] | node[3] << 8)) << "the test node's Length is wrong";
  for (int display_only = 0; display_only < 2; ++display_only) {
    if (c.display_only.has_value() && *c.display_only != (display_only != 0)) continue;
    for (int shortcuts = 0; shortcuts < 2; ++shortcuts) {
      EXPECT_EQ(PrintNode(node, display_only != 0, shortcuts != 0), c.expected)
          << "DisplayOnly " << display_only << ", AllowShortcuts " << shortcuts;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, HardwareAcpiPrinterTest, ::testing::ValuesIn(kCases), CaseName);

using AcpiAdrPrinterTest = PoolTest;

// The longest AcpiAdr node: Length 65532 holds 16382 values, printed across
// many batches of appends.
TEST_F(AcpiAdrPrinterTest, PrintsEveryValueOfTheLongestNode) {
  constexpr unsigned kValues = 16382;
  const unsigned length = 8 + 4 * (kValues - 1);
  Bytes node = {0x02, 0x03, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
  std::string expected = "AcpiAdr(";
  for (unsigned index = 0; index < kValues; ++index) {
    // Values of every digit count, up to eight digits.
    const std::uint32_t value = index * 0x9E3779B1u >> (index % 29);
    for (int shift = 0; shift < 32; shift += 8) node.push_back(static_cast<std::uint8_t>(value >> shift));
    char piece[16];
    std::snprintf(piece, sizeof piece, "%s0x%X", index == 0 ? "" : ",", value);
    expected += piece;
  }
  expected += ")";
  ASSERT_EQ(node.size(), length);
  EXPECT_EQ(PrintNode(node), expected);
}

}  // namespace
