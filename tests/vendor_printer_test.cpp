// The vendor printer (hardware, messaging and media vendor nodes, and the
// seven standard messaging forms): node bytes and flags to the exact text.
#include <string>

#include "devpath/to_text/printers.h"
#include "tests/support/devpath_support.h"
#include "tests/support/node_cases.h"
#include "tests/support/pool_fixture.h"
#include "tests/support/vendor_hex.h"

namespace {

using test_support::CaseName;
using test_support::HexBytes;
using test_support::Hw;
using test_support::kDebugPort;
using test_support::kOther;
using test_support::kPcAnsi;
using test_support::kSas;
using test_support::kUartFlowControl;
using test_support::kUtf8;
using test_support::kVt100;
using test_support::kVt100Plus;
using test_support::Media;
using test_support::Msg;
using test_support::PrinterCase;
using test_support::PrintNode;
using test_support::VendorNodeHex;

// The SAS node's fields from offset 20: Reserved, SasAddress, Lun,
// DeviceTopology, RelativeTargetPort.
std::string SasTail(const std::string& topology) {
  return "44332211"
         "7856341200C50050"
         "0100000000000000" +
         topology + "0200";
}

class VendorPrinter : public test_support::PrinterTest {};

TEST_P(VendorPrinter, PrintsExactText) {
  const PrinterCase& test = GetParam();
  EXPECT_EQ(PrintNode(HexBytes(test.node), test.display_only, test.allow_shortcuts), test.expected);
}

const std::string kFortyBytes = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222324252627";

const PrinterCase kCases[] = {
    // The general form: keyword by Type, GUID in upper case, the data bytes
    // as upper-case pairs with no separators, no comma without data.
    {"HwNoData", Hw(kOther), false, false, "VenHw(01234567-89AB-CDEF-0123-456789ABCDEF)"},
    {"MediaData", Media(kOther, "0102FF"), false, false, "VenMedia(01234567-89AB-CDEF-0123-456789ABCDEF,0102FF)"},
    {"MsgData", Msg(kOther, "00a0c9"), false, false, "VenMsg(01234567-89AB-CDEF-0123-456789ABCDEF,00A0C9)"},
    {"MsgOneByte", Msg(kOther, "0F"), false, false, "VenMsg(01234567-89AB-CDEF-0123-456789ABCDEF,0F)"},
    {"MsgDataPastOneRunOfHexBytes", Msg(kOther, kFortyBytes), false, false,
     "VenMsg(01234567-89AB-CDEF-0123-456789ABCDEF," + kFortyBytes + ")"},
    {"HwIgnoresBothFlags", Hw(kOther, "AB"), true, true, "VenHw(01234567-89AB-CDEF-0123-456789ABCDEF,AB)"},

    // The special forms: messaging vendor nodes under AllowShortcuts only.
    {"PcAnsiShortcut", Msg(kPcAnsi), false, true, "VenPcAnsi()"},
    {"PcAnsiWithoutShortcuts", Msg(kPcAnsi), false, false, "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)"},
    {"PcAnsiDisplayOnlyIsNoShortcut", Msg(kPcAnsi), true, false, "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)"},
    {"PcAnsiHidesVendorData", Msg(kPcAnsi, "010203"), false, true, "VenPcAnsi()"},
    {"Vt100Shortcut", Msg(kVt100), true, true, "VenVt100()"},
    {"Vt100WithoutShortcuts", Msg(kVt100), true, false, "VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)"},
    {"Vt100PlusShortcut", Msg(kVt100Plus), false, true, "VenVt100Plus()"},
    {"Utf8Shortcut", Msg(kUtf8), false, true, "VenUtf8()"},
    {"DebugPortShortcut", Msg(kDebugPort), false, true, "DebugPort()"},
    {"DebugPortHidesVendorData", Msg(kDebugPort, "FF"), false, true, "DebugPort()"},
    {"DebugPortWithoutShortcuts", Msg(kDebugPort), false, false, "VenMsg(EBA4E8D2-3858-41EC-A281-2647BA9660D0)"},
    // A GUID that differs from a standard one in its last byte is no match.
    {"NearlyPcAnsi", Msg("E0C14753-F9BE-11D2-9A0C-0090273FC14E"), false, true,
     "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14E)"},
    // Hardware and media vendor nodes with a standard GUID keep the general
    // form.
    {"HwWithTerminalGuid", Hw(kVt100), false, true, "VenHw(DFA66065-B419-11D3-9A2D-0090273FC14D)"},
    {"MediaWithDebugPortGuid", Media(kDebugPort), false, true, "VenMedia(EBA4E8D2-3858-41EC-A281-2647BA9660D0)"},
    {"MediaWithSasGuid", Media(kSas, SasTail("1203")), false, true,
     "VenMedia(D487DDB4-008B-11D9-AFDC-001083FFCA4D,443322117856341200C500500100000000000000"
     "12030200)"},

    // UART flow control: bits 0 and 1 choose the word; other bits are not
    // shown; both bits set have no word and print the general form.
    {"UartNone", Msg(kUartFlowControl, "00000000"), false, true, "UartFlowCtrl(None)"},
    {"UartHardware", Msg(kUartFlowControl, "01000000"), false, true, "UartFlowCtrl(Hardware)"},
    {"UartXonXoff", Msg(kUartFlowControl, "02000000"), false, true, "UartFlowCtrl(XonXoff)"},
    {"UartHigherBitsIgnored", Msg(kUartFlowControl, "05000000"), false, true, "UartFlowCtrl(Hardware)"},
    {"UartHighBytesIgnored", Msg(kUartFlowControl, "FCFFFFFF"), false, true, "UartFlowCtrl(None)"},
    {"UartBothBitsPrintTheGeneralForm", Msg(kUartFlowControl, "03000000"), false, true,
     "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,03000000)"},
    {"UartWithoutShortcuts", Msg(kUartFlowControl, "02000000"), false, false,
     "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,02000000)"},

    // SAS: address, LUN, relative target port, the topology, Reserved last.
    {"SasDriveBay", Msg(kSas, SasTail("1203")), false, true,
     "SAS(0x5000C50012345678,0x1,0x2,SATA,Internal,Direct,0x4,0x11223344)"},
    {"SasDevice", Msg(kSas, SasTail("0100")), false, true,
     "SAS(0x5000C50012345678,0x1,0x2,SAS,Internal,Direct,0,0x11223344)"},
    {"SasSataExternalExpanded", Msg(kSas, SasTail("7100")), false, true,
     "SAS(0x5000C50012345678,0x1,0x2,SATA,External,Expanded,0,0x11223344)"},
    {"SasBay256", Msg(kSas, SasTail("02FF")), false, true,
     "SAS(0x5000C50012345678,0x1,0x2,SAS,Internal,Direct,0x100,0x11223344)"},
    {"SasBit7IsNotDecoded", Msg(kSas, SasTail("8300")), false, true,
     "SAS(0x5000C50012345678,0x1,0x2,0x83,0,0,0,0x11223344)"},
    {"SasUndecodedKindShowsAll16Bits", Msg(kSas, SasTail("0312")), false, true,
     "SAS(0x5000C50012345678,0x1,0x2,0x1203,0,0,0,0x11223344)"},
    {"SasOnlyTheLowByteTellsNoTopology", Msg(kSas, SasTail("0001")), false, true,
     "SAS(0x5000C50012345678,0x1,0x2,NoTopology,0,0,0,0x11223344)"},
    {"SasFullWidthFields",
     Msg(kSas,
         "FFFFFFFF"
         "FFFFFFFFFFFFFFFF"
         "FFFFFFFFFFFFFFFF"
         "0000"
         "FFFF"),
     false, true, "SAS(0xFFFFFFFFFFFFFFFF,0xFFFFFFFFFFFFFFFF,0xFFFF,NoTopology,0,0,0,0xFFFFFFFF)"},
    {"SasIgnoresDataPastItsLayout", Msg(kSas, SasTail("0100") + "EEEE"), false, true,
     "SAS(0x5000C50012345678,0x1,0x2,SAS,Internal,Direct,0,0x11223344)"},
    {"SasWithoutShortcuts", Msg(kSas, SasTail("1203")), false, false,
     "VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,443322117856341200C500500100000000000000"
     "12030200)"},
};

INSTANTIATE_TEST_SUITE_P(Nodes, VendorPrinter, ::testing::ValuesIn(kCases), CaseName);

class VendorPrinterDirect : public PoolTest {};

// Only the table's three vendor rows reach the printer; called on a node of
// any other Type it names the type "?".
TEST_F(VendorPrinterDirect, OtherTypeIsNamedQuestionMark) {
  const auto node = HexBytes(VendorNodeHex(2, 4, kPcAnsi, "01"));
  TextAccumulator accumulator{};
  PrintVendorNode(&accumulator, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data()), 0, 1);
  EXPECT_EQ(test_support::TakeText(accumulator), "Ven?(E0C14753-F9BE-11D2-9A0C-0090273FC14D,01)");
}

// The longest node: 65515 data bytes, every one shown.
TEST_F(VendorPrinterDirect, LargestNodeShowsAllItsData) {
  test_support::Bytes node = HexBytes(Hw(kOther));
  node.resize(0xFFFF, 0xA5);
  node[2] = 0xFF;
  node[3] = 0xFF;
  const std::string text = PrintNode(node);
  ASSERT_EQ(text.size(), std::string("VenHw(01234567-89AB-CDEF-0123-456789ABCDEF,)").size() + 2 * 65515);
  EXPECT_EQ(text.substr(text.size() - 5), "A5A5)");
}

}  // namespace
