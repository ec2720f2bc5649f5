// Parsers of the vendor keywords (VenHw, VenMsg, VenMedia and the standard
// messaging vendor keywords): keyword and parameter text to the exact node
// bytes.
#include <string>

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
using test_support::ParseNode;
using test_support::ParserCase;
using test_support::ToHex;

constexpr const char* kZeroGuid = "00000000-0000-0000-0000-000000000000";

// The SAS node's fields from offset 20: Reserved, SasAddress, Lun,
// DeviceTopology, RelativeTargetPort.
std::string SasTail(const std::string& reserved, const std::string& address, const std::string& lun,
                    const std::string& topology, const std::string& port) {
  return reserved + address + lun + topology + port;
}

class VendorParser : public test_support::ParserTest {};

// A row that expects no node says "null".
TEST_P(VendorParser, BuildsExactNode) {
  const ParserCase& test = GetParam();
  const auto node = ParseNode(test.keyword, test.parameters);
  const std::string expected = test.expected == "null" ? "null" : ToHex(HexBytes(test.expected));
  EXPECT_EQ(node ? ToHex(*node) : "null", expected);
}

const std::string kOtherText = kOther;

const ParserCase kCases[] = {
    // ParseVendorNode: GUID, then data as pairs of hexadecimal digits.
    {"VenHwData", "VenHw", kOtherText + ",0102FF", Hw(kOther, "0102FF")},
    {"VenHwNoData", "VenHw", kOtherText, Hw(kOther)},
    {"VenHwEmptyData", "VenHw", kOtherText + ",", Hw(kOther)},
    {"VenHwLowerCase", "VenHw", "01234567-89ab-cdef-0123-456789abcdef,0a0bff", Hw(kOther, "0A0BFF")},
    {"VenHwDataNotAllDigitsStaysZero", "VenHw", kOtherText + ",01ZZ", Hw(kOther, "0000")},
    {"VenHwDataWithPrefixStaysZero", "VenHw", kOtherText + ",0x12", Hw(kOther, "0000")},
    // An odd count sizes the node for half the count rounded up and writes no
    // data at all.
    {"VenHwOddDataStaysZero", "VenHw", kOtherText + ",ABC", Hw(kOther, "0000")},
    {"VenHwSingleDigitStaysZero", "VenHw", kOtherText + ",A", Hw(kOther, "00")},
    {"VenHwNoGuidLeavesItZero", "VenHw", "not-a-guid,0102", Hw(kZeroGuid, "0102")},
    {"VenHwShortGuidLeavesItZero", "VenHw", "01234567-89AB-CDEF-0123-456789ABCD,01", Hw(kZeroGuid, "01")},
    {"VenHwEmpty", "VenHw", "", Hw(kZeroGuid)},
    {"VenHwThirdParameterIgnored", "VenHw", kOtherText + ",01,02", Hw(kOther, "01")},
    {"VenMsg", "VenMsg", kOtherText + ",00A0C9", Msg(kOther, "00A0C9")},
    {"VenMsgStandardGuidIsKept", "VenMsg", std::string(kPcAnsi) + ",FF", Msg(kPcAnsi, "FF")},
    {"VenMedia", "VenMedia", kOtherText + ",01", Media(kOther, "01")},
    {"VenMediaNoData", "VenMedia", kOtherText, Media(kOther)},

    // The terminals and the debug port: 20-byte nodes, parameters ignored.
    {"VenPcAnsi", "VenPcAnsi", "", Msg(kPcAnsi)},
    {"VenPcAnsiIgnoresParameters", "VenPcAnsi", "1,0102", Msg(kPcAnsi)},
    {"VenVt100", "VenVt100", "", Msg(kVt100)},
    {"VenVt100Plus", "VenVt100Plus", "x", Msg(kVt100Plus)},
    {"VenUtf8", "VenUtf8", "", Msg(kUtf8)},
    {"DebugPort", "DebugPort", "", Msg(kDebugPort)},

    // UartFlowCtrl: two words; everything else, numbers included, is 0.
    {"UartXonXoff", "UartFlowCtrl", "XonXoff", Msg(kUartFlowControl, "02000000")},
    {"UartHardware", "UartFlowCtrl", "Hardware", Msg(kUartFlowControl, "01000000")},
    {"UartNone", "UartFlowCtrl", "None", Msg(kUartFlowControl, "00000000")},
    {"UartDigitIsNoWord", "UartFlowCtrl", "2", Msg(kUartFlowControl, "00000000")},
    {"UartWordsHaveCase", "UartFlowCtrl", "xonxoff", Msg(kUartFlowControl, "00000000")},
    {"UartWholeWordOnly", "UartFlowCtrl", "Hardwares", Msg(kUartFlowControl, "00000000")},
    {"UartEmpty", "UartFlowCtrl", "", Msg(kUartFlowControl, "00000000")},
    {"UartSecondParameterIgnored", "UartFlowCtrl", "Hardware,XonXoff", Msg(kUartFlowControl, "01000000")},

    // SAS: the 64-bit fields little-endian, the shared topology rule on
    // parameters 4 to 7, Reserved from parameter 8 whatever the topology.
    {"SasFull", "SAS", "0x5000C50012345678,0x1,0x2,SATA,Internal,Direct,0x4,0x11223344",
     Msg(kSas, SasTail("44332211", "7856341200C50050", "0100000000000000", "1203", "0200"))},
    {"SasNoTopology", "SAS", "0x5000,0,0,NoTopology,0,0,0,0",
     Msg(kSas, SasTail("00000000", "0050000000000000", "0000000000000000", "0000", "0000"))},
    {"SasNoTopologyStillStoresReserved", "SAS", "0,0,0,NoTopology,External,Expanded,5,7",
     Msg(kSas, SasTail("07000000", "0000000000000000", "0000000000000000", "0000", "0000"))},
    {"SasSataExternalExpanded", "SAS", "0,0,0,SATA,External,Expanded,0,0",
     Msg(kSas, SasTail("00000000", "0000000000000000", "0000000000000000", "7100", "0000"))},
    {"SasDriveBay3", "SAS", "0,0,0,SAS,Internal,Direct,3,0",
     Msg(kSas, SasTail("00000000", "0000000000000000", "0000000000000000", "0202", "0000"))},
    {"SasNumericKindLeavesTheRestUnread", "SAS", "0,0,0,0x83,External,Expanded,3,9",
     Msg(kSas, SasTail("09000000", "0000000000000000", "0000000000000000", "8300", "0000"))},
    {"SasNumericConnectionSetsBit7", "SAS", "0,0,0,SATA,0,2,0,0",
     Msg(kSas, SasTail("00000000", "0000000000000000", "0000000000000000", "9100", "0000"))},
    {"SasEmpty", "SAS", "", Msg(kSas, SasTail("00000000", "0000000000000000", "0000000000000000", "0000", "0000"))},
    {"SasPortKeepsLow16Bits", "SAS", "0,0,0x12345,NoTopology,0,0,0,0x1FFFFFFFF",
     Msg(kSas, SasTail("FFFFFFFF", "0000000000000000", "0000000000000000", "0000", "4523"))},
    {"SasFull64BitFields", "SAS", "0xFFFFFFFFFFFFFFFF,18446744073709551615,0,NoTopology",
     Msg(kSas, SasTail("00000000", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "0000", "0000"))},
    {"SasAddressOverflowIsAllOnes", "SAS", "0x1FFFFFFFFFFFFFFFF,0,0,NoTopology",
     Msg(kSas, SasTail("00000000", "FFFFFFFFFFFFFFFF", "0000000000000000", "0000", "0000"))},
};

INSTANTIATE_TEST_SUITE_P(Parameters, VendorParser, ::testing::ValuesIn(kCases), CaseName);

class VendorParserLimits : public PoolTest {};

// Length is 16 bits: 20 fixed bytes and at most 65515 data bytes, written as
// 131030 digits.
TEST_F(VendorParserLimits, DataAtTheLengthLimit) {
  const auto node = ParseNode("VenMsg", kOtherText + "," + std::string(131030, 'C'));
  ASSERT_TRUE(node);
  ASSERT_EQ(node->size(), 65535u);
  EXPECT_EQ((*node)[2] | (*node)[3] << 8, 65535);
  EXPECT_EQ((*node)[20], 0xCC);
  EXPECT_EQ((*node)[65534], 0xCC);
}

// 131029 digits round up to the same 65515 bytes; being odd, they write none.
TEST_F(VendorParserLimits, OddDataAtTheLengthLimit) {
  const auto node = ParseNode("VenMedia", kOtherText + "," + std::string(131029, 'C'));
  ASSERT_TRUE(node);
  ASSERT_EQ(node->size(), 65535u);
  EXPECT_EQ((*node)[20], 0);
  EXPECT_EQ((*node)[65534], 0);
}

TEST_F(VendorParserLimits, DataPastTheLengthLimitGivesNull) {
  EXPECT_FALSE(ParseNode("VenHw", kOtherText + "," + std::string(131031, 'C')));
  EXPECT_FALSE(ParseNode("VenHw", kOtherText + "," + std::string(131032, 'C')));
  EXPECT_FALSE(ParseNode("VenMsg", kOtherText + "," + std::string(1000002, '0')));
}

// Every vendor parser returns null, and keeps nothing, when its node cannot
// be allocated.
TEST_F(VendorParserLimits, AllocationFailureGivesNull) {
  const char* const keywords[] = {"VenHw",        "VenMsg",  "VenMedia",  "VenPcAnsi",    "VenVt100",
                                  "VenVt100Plus", "VenUtf8", "DebugPort", "UartFlowCtrl", "SAS"};
  for (const char* keyword : keywords) {
    firmware.ClearFaults();
    firmware.FailOn(host::Service::AllocatePool, 1);
    EXPECT_FALSE(ParseNode(keyword, kOtherText + ",0102,3,4,5,6,7,8")) << keyword;
  }
}

}  // namespace
