// Printers of the messaging network, serial and wireless nodes: node bytes
// and flags to exact text.
#include <string>

#include "base/memory.h"
#include "devpath/nodes/messaging_network.h"
#include "devpath/to_text/printers.h"
#include "tests/support/devpath_support.h"
#include "tests/support/node_cases.h"
#include "tests/support/node_hex.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::CaseName;
using test_support::HexBytes;
using test_support::PrinterCase;
using test_support::PrintNode;
using test_support::Zeros;

// Turns hand-written node bytes into text with PrintNode and compares the whole string, so a
// changed separator, digit case or field order fails. A table of PrinterCase rows feeds the one
// parameterized test per node kind; a row gives its name, the node in hexadecimal, the
// display-only and allow-shortcuts flags, and the expected text. The node bytes start with type,
// subtype and a little-endian 16-bit length that counts this four-byte header. Later tests use the
// pool fixture for one helper, the largest node and a failed allocation.
class NetworkPrinter : public test_support::PrinterTest {};

// The node's hexadecimal text is streamed into the failure message, so a mismatch can be traced to
// its row by its bytes.
TEST_P(NetworkPrinter, PrintsTheNode) {
  const PrinterCase& row = GetParam();
  EXPECT_EQ(PrintNode(HexBytes(row.node), row.display_only, row.allow_shortcuts), row.expected) << row.node;
}

// All 32 bytes differ, so a dropped or swapped byte shows. The same digits serve as node bytes and
// as expected text. The tables below are built from this string at start-up, so it must stay
// defined above them.
const std::string kThirtyTwoBytes = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

// Length 0x25 is 37: header 4, address field 32, interface type 1. Types 0 and 1 cut the address
// to six bytes, which is why the 99 in the seventh byte is absent from the text. With type 0xFF
// the whole field prints: 12 digits, then 26 zero bytes as 52 zeros.
const PrinterCase kMacCases[] = {
    {"IfTypeOneShowsSixBytes", "03 0B 25 00 00 11 22 33 44 55" + Zeros(26) + " 01", false, false,
     "MAC(001122334455,0x1)"},
    {"IfTypeZeroShowsSixBytes", "03 0B 25 00 AA BB CC DD EE FF 99" + Zeros(25) + " 00", false, false,
     "MAC(AABBCCDDEEFF,0x0)"},
    {"OtherIfTypeShowsAllThirtyTwo", "03 0B 25 00 " + kThirtyTwoBytes + " 06", false, false,
     "MAC(" + kThirtyTwoBytes + ",0x6)"},
    {"FlagsAreIgnored", "03 0B 25 00 00 11 22 33 44 55" + Zeros(26) + " FF", true, true,
     "MAC(001122334455" + std::string(52, '0') + ",0xFF)"},
};
INSTANTIATE_TEST_SUITE_P(Mac, NetworkPrinter, ::testing::ValuesIn(kMacCases), CaseName);

// Local 192.168.0.1, remote 192.168.0.2, ports 1 and 2 (never shown).
const std::string kIpv4Head = "C0A80001 C0A80002 0100 0200";
// Gateway and mask appear at length 0x1B alone: 4 + 8 address bytes + 4 port bytes + 2 protocol +
// 1 flag + 8 = 27. Both 19 and 28 leave them out, so the test is for equality, not for a minimum.
// Protocol 0600 is little-endian 6 and prints as TCP, 1100 is 17 and prints as UDP.
const PrinterCase kIpv4Cases[] = {
    {"FullNode", "03 0C 1B 00" + kIpv4Head + "0600 01 C0A800FE FFFFFF00", false, false,
     "IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0)"},
    {"DisplayOnlyShowsTheRemoteAddress", "03 0C 1B 00" + kIpv4Head + "0600 01 C0A800FE FFFFFF00", true, false,
     "IPv4(192.168.0.2)"},
    {"ShortNodeLeavesOutGatewayAndMask", "03 0C 13 00" + kIpv4Head + "1100 00", false, false,
     "IPv4(192.168.0.2,UDP,DHCP,192.168.0.1)"},
    {"LongerNodeLeavesOutGatewayAndMask", "03 0C 1C 00" + kIpv4Head + "0600 01 C0A800FE FFFFFF00 00", false, false,
     "IPv4(192.168.0.2,TCP,Static,192.168.0.1)"},
    {"OtherProtocolInHexadecimal", "03 0C 1B 00" + kIpv4Head + "0100 00 00000000 00000000", false, false,
     "IPv4(192.168.0.2,0x1,DHCP,192.168.0.1,0.0.0.0,0.0.0.0)"},
    {"AnyNonzeroFlagIsStatic", "03 0C 1B 00" + kIpv4Head + "FFFF 80 00000000 00000000", false, false,
     "IPv4(192.168.0.2,0xFFFF,Static,192.168.0.1,0.0.0.0,0.0.0.0)"},
};
INSTANTIATE_TEST_SUITE_P(Ipv4, NetworkPrinter, ::testing::ValuesIn(kIpv4Cases), CaseName);

const std::string kIpv6Local = "FE800000000000000000000000000001";
// The group 00AB checks that leading zeros inside a group are kept.
const std::string kIpv6Remote = "20010DB8000000000000000000ABCDEF";
const std::string kIpv6Zero = "00000000000000000000000000000000";
// The node stores the local address first, while the text starts with the remote one. Distinct
// values make a swap visible.
const std::string kIpv6Head = kIpv6Local + kIpv6Remote + "0100 0200";
// The full length 0x3C is 60: 4 + 32 + 4 + 2 + 1 origin + 1 prefix + 16 gateway. At 0x2B, 43, the
// node ends after the origin, so prefix and gateway are not printed. Origin 0 is Static and 1 is
// stateless; 2 and 7 both print as stateful.
const PrinterCase kIpv6Cases[] = {
    {"FullNode", "03 0D 3C 00" + kIpv6Head + "0600 00 40 FE80000000000000000000000000FFFE", false, false,
     "IPv6(2001:0DB8:0000:0000:0000:0000:00AB:CDEF,TCP,Static,FE80:0000:0000:0000:0000:0000:0000:0001,0x40,"
     "FE80:0000:0000:0000:0000:0000:0000:FFFE)"},
    {"DisplayOnlyShowsTheRemoteAddress", "03 0D 3C 00" + kIpv6Head + "0600 00 40" + kIpv6Zero, true, false,
     "IPv6(2001:0DB8:0000:0000:0000:0000:00AB:CDEF)"},
    {"StatelessOrigin", "03 0D 3C 00" + kIpv6Head + "1100 01 00" + kIpv6Zero, false, false,
     "IPv6(2001:0DB8:0000:0000:0000:0000:00AB:CDEF,UDP,StatelessAutoConfigure,"
     "FE80:0000:0000:0000:0000:0000:0000:0001,0x0,0000:0000:0000:0000:0000:0000:0000:0000)"},
    {"AnyOtherOriginIsStateful", "03 0D 3C 00" + kIpv6Head + "2900 07 00" + kIpv6Zero, false, false,
     "IPv6(2001:0DB8:0000:0000:0000:0000:00AB:CDEF,0x29,StatefulAutoConfigure,"
     "FE80:0000:0000:0000:0000:0000:0000:0001,0x0,0000:0000:0000:0000:0000:0000:0000:0000)"},
    {"ShortNodeLeavesOutPrefixAndGateway", "03 0D 2B 00" + kIpv6Head + "0600 02", false, false,
     "IPv6(2001:0DB8:0000:0000:0000:0000:00AB:CDEF,TCP,StatefulAutoConfigure,"
     "FE80:0000:0000:0000:0000:0000:0000:0001)"},
    {"AllZeroAddressIsNotShortened", "03 0D 2B 00" + kIpv6Zero + kIpv6Zero + "0000 0000 0000 00", true, false,
     "IPv6(0000:0000:0000:0000:0000:0000:0000:0000)"},
};
INSTANTIATE_TEST_SUITE_P(Ipv6, NetworkPrinter, ::testing::ValuesIn(kIpv6Cases), CaseName);

// The GUID's first three fields are little-endian and its last eight bytes stay in order, so
// 67452301 AB89 EFCD prints as 01234567-89AB-CDEF. The three IDs are little-endian 64-bit numbers:
// 8877665544332211 becomes 0x1122334455667788. The second case sets bit 63 to catch a cut to 32
// bits.
const PrinterCase kInfinibandCases[] = {
    {"AllFields",
     "03 09 30 00 01000000 67452301AB89EFCD0123456789ABCDEF 0200000000000000 0300000000000000 8877665544332211", false,
     false, "Infiniband(0x1,01234567-89AB-CDEF-0123-456789ABCDEF,0x2,0x3,0x1122334455667788)"},
    {"SixtyFourBitIds", "03 09 30 00 FFFFFFFF" + Zeros(16) + " FFFFFFFFFFFFFFFF 0000000000000080 0000000000000000",
     false, false,
     "Infiniband(0xFFFFFFFF,00000000-0000-0000-0000-000000000000,0xFFFFFFFFFFFFFFFF,0x8000000000000000,0x0)"},
};
INSTANTIATE_TEST_SUITE_P(Infiniband, NetworkPrinter, ::testing::ValuesIn(kInfinibandCases), CaseName);

// 03 0E 13 00, reserved, baud rate, data bits, parity, stop bits.
const PrinterCase kUartCases[] = {
    {"AllDefaults", "03 0E 13 00 FFFFFFFF 0000000000000000 00 00 00", false, false, "Uart(DEFAULT,DEFAULT,D,D)"},
    {"TypicalLine", "03 0E 13 00 00000000 00C2010000000000 08 01 01", false, false, "Uart(115200,8,N,1)"},
    {"EvenParityOneAndAHalfStopBits", "03 0E 13 00 00000000 8025000000000000 07 02 02", false, false,
     "Uart(9600,7,E,1.5)"},
    {"OddParityTwoStopBits", "03 0E 13 00 00000000 8025000000000000 07 03 03", false, false, "Uart(9600,7,O,2)"},
    {"MarkAndSpaceParity", "03 0E 13 00 00000000 0100000000000000 05 04 01", false, false, "Uart(1,5,M,1)"},
    {"SpaceParity", "03 0E 13 00 00000000 0100000000000000 05 05 01", false, false, "Uart(1,5,S,1)"},
    {"UnknownCodesPrintX", "03 0E 13 00 00000000 0100000000000000 FF 06 04", false, false, "Uart(1,255,x,x)"},
    // Unsigned: a rate of 2^63 or more is not shown as a negative number.
    {"BaudRateIsUnsignedSixtyFourBitDecimal", "03 0E 13 00 00000000 FFFFFFFFFFFFFFFF 08 01 01", false, false,
     "Uart(18446744073709551615,8,N,1)"},
    {"BaudRateAtTheTopBit", "03 0E 13 00 00000000 0000000000000080 08 01 01", false, false,
     "Uart(9223372036854775808,8,N,1)"},
};
// In these rows zero means default for each of the four values, printed as DEFAULT for rate and
// data bits and as D for parity and stop bits. The rate is little-endian: 00C20100... is 0x1C200,
// or 115200. Parity 6 and stop bits 4 lie one past the last named codes and give x.
INSTANTIATE_TEST_SUITE_P(Uart, NetworkPrinter, ::testing::ValuesIn(kUartCases), CaseName);

// 03 13 LL LL, network protocol, login option, LUN, portal group tag, name.
const PrinterCase kIscsiCases[] = {
    {"HeaderDigestAndNoAuthentication", "03 13 18 00 0000 0208 0000000000000001 0100 69716E2E78 00", false, false,
     "iSCSI(iqn.x,0x1,0x0000000000000001,CRC32C,None,None,TCP)"},
    {"OneWayChap", "03 13 18 00 0000 0010 0000000000000001 0100 69716E2E78 00", false, false,
     "iSCSI(iqn.x,0x1,0x0000000000000001,None,None,CHAP_UNI,TCP)"},
    {"MutualChapByDefault", "03 13 18 00 0000 0000 0000000000000001 0100 69716E2E78 00", false, false,
     "iSCSI(iqn.x,0x1,0x0000000000000001,None,None,CHAP_BI,TCP)"},
    {"NoAuthenticationWinsOverChap", "03 13 18 00 0000 0A18 0000000000000001 0100 69716E2E78 00", false, false,
     "iSCSI(iqn.x,0x1,0x0000000000000001,CRC32C,CRC32C,None,TCP)"},
    {"LunBytesInOrderAndReservedProtocol", "03 13 14 00 0100 0000 ABCDEF0123456789 FFFF 74 00", false, false,
     "iSCSI(t,0xFFFF,0xABCDEF0123456789,None,None,CHAP_BI,reserved)"},
    {"NameEndsAtItsNul", "03 13 16 00 0000 0000 0000000000000000 0000 74 00 75 76", false, false,
     "iSCSI(t,0x0,0x0000000000000000,None,None,CHAP_BI,TCP)"},
    {"EmptyName", "03 13 13 00 0000 0000 0000000000000000 0000 00", false, false,
     "iSCSI(,0x0,0x0000000000000000,None,None,CHAP_BI,TCP)"},
};
// The login option is little-endian: 0208 is 0x0802, where 0x0002 selects the header digest and
// 0x0800 turns authentication off. 0A18 is 0x180A, which also holds the one-way bit 0x1000, yet
// prints None. The tag is a little-endian number too, but the LUN prints its bytes as stored.
INSTANTIATE_TEST_SUITE_P(Iscsi, NetworkPrinter, ::testing::ValuesIn(kIscsiCases), CaseName);

// The full 16 bits are shown, not masked to the 12 bits of a VLAN ID: FF0F gives 4095 and FFFF
// gives 65535.
const PrinterCase kVlanCases[] = {
    {"Decimal", "03 14 06 00 FF0F", false, false, "Vlan(4095)"},
    {"Largest", "03 14 06 00 FFFF", false, false, "Vlan(65535)"},
};
INSTANTIATE_TEST_SUITE_P(Vlan, NetworkPrinter, ::testing::ValuesIn(kVlanCases), CaseName);

// 03 1F LL LL, IsIPv6, 16 bytes per server.
const PrinterCase kDnsCases[] = {
    {"NoServers", "03 1F 05 00 00", false, false, "Dns()"},
    {"TwoIpv4Servers", "03 1F 25 00 00 C0A80001" + Zeros(12) + " 0A000001 FFFFFFFF" + Zeros(8), false, false,
     "Dns(192.168.0.1,10.0.0.1)"},
    {"Ipv6Server", "03 1F 15 00 01 " + kIpv6Local, false, false, "Dns(FE80:0000:0000:0000:0000:0000:0000:0001)"},
    {"AnyNonzeroFlagIsIpv6", "03 1F 25 00 80 " + kIpv6Local + kIpv6Zero, false, false,
     "Dns(FE80:0000:0000:0000:0000:0000:0000:0001,0000:0000:0000:0000:0000:0000:0000:0000)"},
    {"PartialEntryIsNotShown", "03 1F 18 00 00 01020304" + Zeros(12) + " 05060708", false, false, "Dns(1.2.3.4)"},
    {"ShortOfOneEntryShowsNone", "03 1F 14 00 00 01020304" + Zeros(11), false, false, "Dns()"},
};
// The server count is (Length - 5) / 16, rounded down: 0x25 gives 32 / 16 = 2, and 0x14 gives 15 /
// 16 = 0. An IPv4 server takes the first four bytes of its 16-byte entry, so the FFFFFFFF after
// 0A000001 is not shown.
INSTANTIATE_TEST_SUITE_P(Dns, NetworkPrinter, ::testing::ValuesIn(kDnsCases), CaseName);

const PrinterCase kUriCases[] = {
    {"Empty", "03 18 04 00", false, false, "Uri()"},
    {"Text", "03 18 0C 00 687474703A2F2F78", false, false, "Uri(http://x)"},
    {"TextEndsAtANul", "03 18 09 00 6162006364", false, false, "Uri(ab)"},
};
INSTANTIATE_TEST_SUITE_P(Uri, NetworkPrinter, ::testing::ValuesIn(kUriCases), CaseName);

// A 32-character Wi-Fi name fills its field and leaves no room for a NUL, so the printer must also
// stop at the field's end.
const PrinterCase kWirelessCases[] = {
    {"BluetoothAddressInOrder", "03 1B 0A 00 001122AABBCC", false, false, "Bluetooth(001122AABBCC)"},
    {"BluetoothLeAddressAndType", "03 1E 0B 00 001122AABBCC 01", false, false, "BluetoothLE(001122AABBCC,0x01)"},
    {"BluetoothLeTypeAsTwoDigits", "03 1E 0B 00 000000000000 AB", false, false, "BluetoothLE(000000000000,0xAB)"},
    {"WiFiNameEndsAtItsNul", "03 1C 24 00 686F6D65 00 78" + Zeros(26), false, false, "Wi-Fi(home)"},
    {"WiFiEmptyName", "03 1C 24 00" + Zeros(32), false, false, "Wi-Fi()"},
    {"WiFiThirtyTwoCharacters", "03 1C 24 00 30313233343536373839414243444546 30313233343536373839414243444546", false,
     false, "Wi-Fi(0123456789ABCDEF0123456789ABCDEF)"},
};
INSTANTIATE_TEST_SUITE_P(Wireless, NetworkPrinter, ::testing::ValuesIn(kWirelessCases), CaseName);

// RestService: the node's two bytes in decimal; the vendor form adds its
// GUID and its data. (The forms that fall back to the generic form are in
// path_to_text_test.cpp.)
const PrinterCase kRestServiceCases[] = {
    {"RedfishOutOfBand", "03 21 06 00 01 02", false, false, "RestService(1,2)"},
    {"OtherValuesInDecimal", "03 21 06 00 FE 00", true, true, "RestService(254,0)"},
    {"VendorWithoutData", "03 21 16 00 FF 01 67452301AB89EFCD0123456789ABCDEF", false, false,
     "RestService(255,1,01234567-89AB-CDEF-0123-456789ABCDEF)"},
    {"VendorWithData", "03 21 19 00 FF 02 67452301AB89EFCD0123456789ABCDEF 00A0C9", false, false,
     "RestService(255,2,01234567-89AB-CDEF-0123-456789ABCDEF,00A0C9)"},
};
// A first byte of 0xFF selects the vendor form; 0xFE prints as a plain 254. The GUID ends at
// offset 22 (0x16), and what Length counts beyond that is data: 0x19 - 0x16 = 3 bytes, 00A0C9.
INSTANTIATE_TEST_SUITE_P(RestService, NetworkPrinter, ::testing::ValuesIn(kRestServiceCases), CaseName);

using NetworkPrinterText = PoolTest;

TEST_F(NetworkPrinterText, AppendIpv6TextIsAlwaysThirtyNineCharacters) {
  // The helper gets a bare pointer and no length, so the caller must supply 16 bytes. Eight groups
  // of four digits and seven colons make 39 characters.
  const test_support::Bytes address = HexBytes("0001 0203 0A0B 0C0D 0000 0000 F0F1 FFFF");
  TextAccumulator text{};
  AppendIpv6Text(&text, address.data());
  EXPECT_EQ(test_support::TakeText(text), "0001:0203:0A0B:0C0D:0000:0000:F0F1:FFFF");
}

TEST_F(NetworkPrinterText, LongestUriPrintsWholeAndReleasesItsCopy) {
  test_support::Bytes node = HexBytes("03 18 FF FF");
  // Resizing keeps the four header bytes and fills the other 65531 with u, matching the length FF
  // FF.
  node.resize(65535, 'u');
  const std::string text = PrintNode(node);
  // 65531 characters of text, plus four for "Uri(" and one for the closing bracket.
  EXPECT_EQ(text.size(), 65531u + 5u);
  EXPECT_EQ(text.substr(0, 6), "Uri(uu");
  EXPECT_EQ(text.back(), ')');
}

TEST_F(NetworkPrinterText, UriWithoutItsCopyFailsTheText) {
  const test_support::Bytes node = HexBytes("03 18 06 00 6162");
  // The accumulator is still empty and has no buffer, so the first allocation is the one to fail.
  firmware.FailOn(host::Service::AllocatePool, 1);
  TextAccumulator text{};
  PrintUriNode(&text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data()), 0, 0);
  EXPECT_TRUE(text.Failed);
  // No partial "Uri(" may remain: the text is marked failed with nothing appended.
  EXPECT_EQ(text.Count, 0u);
  EXPECT_EQ(text.Str, nullptr);
}

}  // namespace
