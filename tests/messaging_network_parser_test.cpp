// Parsers of the messaging network, serial and wireless keywords: parameter
// text to exact node bytes.
#include <optional>
#include <string>

#include "tests/support/devpath_support.h"
#include "tests/support/node_cases.h"
#include "tests/support/node_hex.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::CaseName;
using test_support::HexBytes;
using test_support::ParseNode;
using test_support::ParserCase;
using test_support::ToHex;
using test_support::Zeros;

// Gives the node as hexadecimal, or an empty string when the parser returns none. A built node has
// at least its header, so the empty string cannot be mistaken for one.
std::string ParseToHex(const std::string& keyword, const std::u16string& parameters) {
  const std::optional<test_support::Bytes> node = ParseNode(keyword, parameters);
  return node ? ToHex(*node) : std::string();
}

class NetworkParser : public test_support::ParserTest {};

// A row that expects no node has no bytes.
TEST_P(NetworkParser, BuildsTheNode) {
  const ParserCase& row = GetParam();
  // The expected text goes through HexBytes and ToHex as well, so blanks and letter case in a row
  // do not matter: C0A80001 and C0 A8 00 01 compare equal. On failure the message shows the device
  // path text that was parsed.
  EXPECT_EQ(ParseToHex(row.keyword, row.parameters), ToHex(HexBytes(row.expected)))
      << row.keyword << "(" << test_support::Narrow(row.parameters) << ")";
}

// MAC: 03 0B 25 00, 32 address bytes, IfType.
const ParserCase kMacCases[] = {
    {"EthernetAddress", "MAC", "001122334455,0x1", "03 0B 25 00 00 11 22 33 44 55" + Zeros(26) + " 01"},
    {"LowerCaseDigits", "MAC", "aabbccddeeff,0", "03 0B 25 00 AA BB CC DD EE FF" + Zeros(26) + " 00"},
    {"MissingIfTypeIsZero", "MAC", "001122334455", "03 0B 25 00 00 11 22 33 44 55" + Zeros(26) + " 00"},
    {"DigitsAfterTheTwelfthAreIgnored", "MAC", "00112233445566778899,1",
     "03 0B 25 00 00 11 22 33 44 55" + Zeros(26) + " 01"},
    {"ElevenDigitsLeaveTheAddressZero", "MAC", "00112233445,1", "03 0B 25 00" + Zeros(32) + " 01"},
    {"SeparatorsLeaveTheAddressZero", "MAC", "00-11-22-33-44-55,1", "03 0B 25 00" + Zeros(32) + " 01"},
    {"OtherIfTypeNeedsSixtyFourDigits", "MAC", "001122334455,6", "03 0B 25 00" + Zeros(32) + " 06"},
    {"OtherIfTypeTakesAllThirtyTwoBytes", "MAC", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F,0x6",
     "03 0B 25 00 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F 06"},
    {"IfTypeKeepsItsLowByte", "MAC", "001122334455,0x101", "03 0B 25 00 00 11 22 33 44 55" + Zeros(26) + " 01"},
};
// IfType decides how much address is read: 0 and 1 take six bytes from the first 12 digits, while
// type 6 needs 64 digits for all 32 bytes. An address that does not convert stays zero, yet the
// node is still built with its IfType. 0x101 is cut to 01 before that choice, since its row still
// gets a six-byte address.
INSTANTIATE_TEST_SUITE_P(Mac, NetworkParser, ::testing::ValuesIn(kMacCases), CaseName);

// IPv4: 03 0C 1B 00, local, remote, local port, remote port, protocol,
// static flag, gateway, mask.
const ParserCase kIpv4Cases[] = {
    {"AllFields", "IPv4", "192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0",
     "03 0C 1B 00 C0A80001 C0A80002 0000 0000 0600 01 C0A800FE FFFFFF00"},
    {"RemoteOnly", "IPv4", "192.168.0.2", "03 0C 1B 00 00000000 C0A80002 0000 0000 0000 00 00000000 00000000"},
    {"EmptyText", "IPv4", "", "03 0C 1B 00" + Zeros(23)},
    {"GatewayWithoutMaskSetsNeither", "IPv4", "192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,",
     "03 0C 1B 00 C0A80001 C0A80002 0000 0000 0600 01 00000000 00000000"},
    {"MaskWithoutGatewaySetsNeither", "IPv4", "192.168.0.2,TCP,Static,192.168.0.1,,255.255.255.0",
     "03 0C 1B 00 C0A80001 C0A80002 0000 0000 0600 01 00000000 00000000"},
    {"AddressOutOfRangeStaysZero", "IPv4", "192.168.0.256", "03 0C 1B 00" + Zeros(23)},
    {"PrefixLengthIsAcceptedAndDropped", "IPv4", "192.168.0.2/24",
     "03 0C 1B 00 00000000 C0A80002 0000 0000 0000 00 00000000 00000000"},
    {"UdpIsSeventeen", "IPv4", "1.2.3.4,UDP", "03 0C 1B 00 00000000 01020304 0000 0000 1100 00 00000000 00000000"},
    {"LowerCaseProtocolIsNoKeyword", "IPv4", "1.2.3.4,udp",
     "03 0C 1B 00 00000000 01020304 0000 0000 0000 00 00000000 00000000"},
    {"NumericProtocol", "IPv4", "1.2.3.4,0x1", "03 0C 1B 00 00000000 01020304 0000 0000 0100 00 00000000 00000000"},
    {"ProtocolKeepsItsLow16Bits", "IPv4", "1.2.3.4,0x12345",
     "03 0C 1B 00 00000000 01020304 0000 0000 4523 00 00000000 00000000"},
    {"DhcpIsNotStatic", "IPv4", "1.2.3.4,TCP,DHCP",
     "03 0C 1B 00 00000000 01020304 0000 0000 0600 00 00000000 00000000"},
    {"LowerCaseStaticIsNotStatic", "IPv4", "1.2.3.4,TCP,static",
     "03 0C 1B 00 00000000 01020304 0000 0000 0600 00 00000000 00000000"},
};
// The text gives remote, protocol, origin, local, gateway, mask, but the node stores local before
// remote. Addresses keep their text order, while the protocol is stored low byte first: 0x12345 is
// cut to 0x2345 and becomes 45 23. Gateway and mask are set as a pair or not at all. The text has
// no ports, so they stay zero.
INSTANTIATE_TEST_SUITE_P(Ipv4, NetworkParser, ::testing::ValuesIn(kIpv4Cases), CaseName);

// IPv6: 03 0D 3C 00, local, remote, local port, remote port, protocol,
// origin, prefix length, gateway.
const std::string kIpv6One = "00000000000000000000000000000001";
// Differs from kIpv6One so that swapped addresses show: the rows name remote ::1 first and local
// ::2 later, while the node holds local first.
const std::string kIpv6Two = "00000000000000000000000000000002";
const std::string kIpv6Zero = "00000000000000000000000000000000";
const ParserCase kIpv6Cases[] = {
    {"AllFields", "IPv6", "::1,UDP,StatelessAutoConfigure,::2,64,::fffe",
     "03 0D 3C 00" + kIpv6Two + kIpv6One + "0000 0000 1100 01 40 0000000000000000000000000000FFFE"},
    {"PrefixWithoutGatewaySetsNeither", "IPv6", "::1,TCP,Static,::2,64",
     "03 0D 3C 00" + kIpv6Two + kIpv6One + "0000 0000 0600 00 00" + kIpv6Zero},
    {"GatewayWithoutPrefixSetsNeither", "IPv6", "::1,TCP,Static,::2,,::3",
     "03 0D 3C 00" + kIpv6Two + kIpv6One + "0000 0000 0600 00 00" + kIpv6Zero},
    {"EmptyOriginIsStateful", "IPv6", "::1", "03 0D 3C 00" + kIpv6Zero + kIpv6One + "0000 0000 0000 02 00" + kIpv6Zero},
    {"UnknownOriginIsStateful", "IPv6", "::1,TCP,static",
     "03 0D 3C 00" + kIpv6Zero + kIpv6One + "0000 0000 0600 02 00" + kIpv6Zero},
    {"StatefulWord", "IPv6", "::1,TCP,StatefulAutoConfigure",
     "03 0D 3C 00" + kIpv6Zero + kIpv6One + "0000 0000 0600 02 00" + kIpv6Zero},
    {"PrefixKeepsItsLowByte", "IPv6", "fe80::1,6,Static,::2,0x180,::1",
     "03 0D 3C 00" + kIpv6Two + "FE800000000000000000000000000001 0000 0000 0600 00 80" + kIpv6One},
    {"AddressThatDoesNotConvertStaysZero", "IPv6", "1::2::3,TCP,Static,::2",
     "03 0D 3C 00" + kIpv6Two + kIpv6Zero + "0000 0000 0600 00 00" + kIpv6Zero},
};
// Static gives origin 0, StatelessAutoConfigure 1, and other or missing words 2, so a misspelt
// origin still builds a node. As in IPv4, a pair is set together or not at all, here prefix and
// gateway. In 1::2::3 the second :: makes the address invalid; the remote stays zero and the later
// fields are still read.
INSTANTIATE_TEST_SUITE_P(Ipv6, NetworkParser, ::testing::ValuesIn(kIpv6Cases), CaseName);

// Uart: 03 0E 13 00, reserved, baud rate (64 bits), data bits, parity, stop bits.
const ParserCase kUartCases[] = {
    {"DefaultWords", "Uart", "DEFAULT,DEFAULT,D,D", "03 0E 13 00 00000000 00C2010000000000 08 00 00"},
    {"EmptyTextIsAllZero", "Uart", "", "03 0E 13 00 00000000 0000000000000000 00 00 00"},
    {"TypicalLine", "Uart", "115200,8,N,1", "03 0E 13 00 00000000 00C2010000000000 08 01 01"},
    {"ParityByFirstLetter", "Uart", "9600,7,Even,1.5", "03 0E 13 00 00000000 8025000000000000 07 02 02"},
    {"OddParity", "Uart", "9600,7,O,D", "03 0E 13 00 00000000 8025000000000000 07 03 00"},
    {"MarkParity", "Uart", "9600,7,Mark,D", "03 0E 13 00 00000000 8025000000000000 07 04 00"},
    {"SpaceParity", "Uart", "9600,7,S,D", "03 0E 13 00 00000000 8025000000000000 07 05 00"},
    {"LowerCaseParityIsANumber", "Uart", "9600,7,e,D", "03 0E 13 00 00000000 8025000000000000 07 00 00"},
    {"NumericParityKeepsItsLowByte", "Uart", "9600,7,0x106,D", "03 0E 13 00 00000000 8025000000000000 07 06 00"},
    {"TwoStopBitsIsCodeThree", "Uart", "9600,8,N,2", "03 0E 13 00 00000000 8025000000000000 08 01 03"},
    {"NumericStopBitsIsTheCode", "Uart", "9600,8,N,0x2", "03 0E 13 00 00000000 8025000000000000 08 01 02"},
    {"LowerCaseDefaultIsANumber", "Uart", "default,default", "03 0E 13 00 00000000 0000000000000000 00 00 00"},
    {"DataBitsKeepItsLowByte", "Uart", "1,0x108", "03 0E 13 00 00000000 0100000000000000 08 00 00"},
    {"BaudRateIsSixtyFourBits", "Uart", "0x1122334455667788", "03 0E 13 00 00000000 8877665544332211 00 00 00"},
    {"OverflowingBaudRateIsAllOnes", "Uart", "99999999999999999999", "03 0E 13 00 00000000 FFFFFFFFFFFFFFFF 00 00 00"},
};
// DEFAULT stands for 115200 baud, which is 0x1C200 and stored as 00 C2 01 00, and for 8 data bits;
// an empty field gives 0 instead. Parity goes by the upper-case first letter, N, E, O, M, S for 1
// to 5, and other text is read as a number. Stop bits 1, 1.5 and 2 map to codes 1, 2 and 3, but
// 0x2 is taken as the code itself, so 2 and 0x2 give different bytes.
INSTANTIATE_TEST_SUITE_P(Uart, NetworkParser, ::testing::ValuesIn(kUartCases), CaseName);

// Infiniband: 03 09 30 00, resource flags, port GID, service, target port,
// device ids.
const ParserCase kInfinibandCases[] = {
    {"AllFields", "Infiniband", "0x1,01234567-89AB-CDEF-0123-456789abcdef,0x2,3,0x1122334455667788",
     "03 09 30 00 01000000 67452301AB89EFCD0123456789ABCDEF 0200000000000000 0300000000000000 8877665544332211"},
    {"GuidThatDoesNotConvertStaysZero", "Infiniband", "0x100000001,not-a-guid,1,2,3",
     "03 09 30 00 01000000" + Zeros(16) + " 0100000000000000 0200000000000000 0300000000000000"},
    {"EmptyText", "Infiniband", "", "03 09 30 00" + Zeros(44)},
};
// Resource flags keep 32 bits, so 0x100000001 becomes 1. A GUID that does not convert leaves 16
// zero bytes in place, and the three numbers behind it are still stored at their offsets.
INSTANTIATE_TEST_SUITE_P(Infiniband, NetworkParser, ::testing::ValuesIn(kInfinibandCases), CaseName);

// iSCSI: 03 13 LL LL, network protocol, login option, LUN (big-endian),
// portal group tag, target name and NUL.
const ParserCase kIscsiCases[] = {
    {"ChapUni", "iSCSI", "iqn.x,1,0x1,CRC32C,None,CHAP_UNI,TCP",
     "03 13 18 00 0000 0210 0000000000000001 0100 69716E2E78 00"},
    {"NoAuthenticationAndBothDigests", "iSCSI", "iqn.x,1,0x1,CRC32C,CRC32C,None,UDP",
     "03 13 18 00 0100 0A08 0000000000000001 0100 69716E2E78 00"},
    {"DefaultIsNoDigestsAndMutualChap", "iSCSI", "iqn.x", "03 13 18 00 0000 0000 0000000000000000 0000 69716E2E78 00"},
    {"ChapBiAddsNothing", "iSCSI", "t,0,0,None,None,CHAP_BI,TCP", "03 13 14 00 0000 0000 0000000000000000 0000 74 00"},
    {"LowerCaseWordsAddNothing", "iSCSI", "t,0,0,crc32c,crc32c,none,tcp",
     "03 13 14 00 0100 0000 0000000000000000 0000 74 00"},
    {"ReservedProtocolWord", "iSCSI", "t,0,0,None,None,None,reserved",
     "03 13 14 00 0100 0008 0000000000000000 0000 74 00"},
    {"LunIsStoredMostSignificantByteFirst", "iSCSI", "t,0x1FFFF,0x0102030405060708",
     "03 13 14 00 0000 0000 0102030405060708 FFFF 74 00"},
    {"EmptyTextHasAnEmptyName", "iSCSI", "", "03 13 13 00 0000 0000 0000000000000000 0000 00"},
};
// The login option is a sum: CRC32C as first digest adds 0x0002 and as second 0x0008,
// authentication None adds 0x0800 and CHAP_UNI 0x1000. Two CRC32C digests with None thus make
// 0x080A, stored as 0A 08. For the protocol, TCP or no word gives 0 and the other words tried give
// 1, even lower-case tcp. The text has the portal group before the LUN, the node after it.
INSTANTIATE_TEST_SUITE_P(Iscsi, NetworkParser, ::testing::ValuesIn(kIscsiCases), CaseName);

// Vlan: 03 14 06 00, VLAN id.
const ParserCase kVlanCases[] = {
    {"Decimal", "Vlan", "4095", "03 14 06 00 FF0F"},
    {"KeepsItsLow16Bits", "Vlan", "0x10001", "03 14 06 00 0100"},
    {"Empty", "Vlan", "", "03 14 06 00 0000"},
};
// 4095 is 0x0FFF, stored low byte first. A larger number is cut and not rejected: 0x10001 becomes
// 1.
INSTANTIATE_TEST_SUITE_P(Vlan, NetworkParser, ::testing::ValuesIn(kVlanCases), CaseName);

// Dns: 03 1F LL LL, IsIPv6, 16 bytes per server.
const ParserCase kDnsCases[] = {
    {"TwoIpv4Servers", "Dns", "192.168.0.1,10.0.0.1", "03 1F 25 00 00 C0A80001" + Zeros(12) + " 0A000001" + Zeros(12)},
    {"FirstSeparatorMakesAllIpv6", "Dns", "fe80::1,10.0.0.1",
     "03 1F 25 00 01 FE800000000000000000000000000001" + Zeros(16)},
    {"ColonAfterADotIsIpv4", "Dns", "1.2.3.4:53", "03 1F 15 00 00 01020304" + Zeros(12)},
    {"TrailingCommaAddsNoServer", "Dns", "10.0.0.1,", "03 1F 15 00 00 0A000001" + Zeros(12)},
    {"EmptyFirstItemCounts", "Dns", ",10.0.0.1", "03 1F 25 00 00" + Zeros(16) + " 0A000001" + Zeros(12)},
    {"NoSeparatorIsIpv4", "Dns", "server", "03 1F 15 00 00" + Zeros(16)},
    {"EmptyTextIsRejected", "Dns", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Dns, NetworkParser, ::testing::ValuesIn(kDnsCases), CaseName);

// Uri: 03 18 LL LL, the characters, no NUL.
const ParserCase kUriCases[] = {
    {"CommaEndsTheUri", "Uri", "a/b?c=1,2", "03 18 0B 00 612F623F633D31"},
    {"Empty", "Uri", "", "03 18 04 00"},
};
// The Length of 0x0B is the 4-byte header and the seven characters of a/b?c=1. An empty URI leaves
// the bare header.
INSTANTIATE_TEST_SUITE_P(Uri, NetworkParser, ::testing::ValuesIn(kUriCases), CaseName);

// Bluetooth: 03 1B 0A 00, address; BluetoothLE: 03 1E 0B 00, address, type.
const ParserCase kBluetoothCases[] = {
    {"Address", "Bluetooth", "001122AABBCC", "03 1B 0A 00 001122AABBCC"},
    {"LowerCaseAddress", "Bluetooth", "001122aabbcc", "03 1B 0A 00 001122AABBCC"},
    {"DigitsAfterTheTwelfthAreIgnored", "Bluetooth", "001122AABBCCDD", "03 1B 0A 00 001122AABBCC"},
    {"SeparatorsLeaveItZero", "Bluetooth", "00:11:22:AA:BB:CC", "03 1B 0A 00 000000000000"},
    {"ShortAddressLeavesItZero", "Bluetooth", "001122AABB", "03 1B 0A 00 000000000000"},
    {"LeAddressAndType", "BluetoothLE", "001122AABBCC,0x1", "03 1E 0B 00 001122AABBCC 01"},
    {"LeTypeKeepsItsLowByte", "BluetoothLE", "001122AABBCC,0x102", "03 1E 0B 00 001122AABBCC 02"},
    {"LeBadAddressKeepsTheType", "BluetoothLE", "0011,1", "03 1E 0B 00 000000000000 01"},
    {"LeEmpty", "BluetoothLE", "", "03 1E 0B 00 000000000000 00"},
};
// The address is all or nothing: fewer than 12 digits, or separators among them, leave six zero
// bytes. The LE type is stored even then.
INSTANTIATE_TEST_SUITE_P(Bluetooth, NetworkParser, ::testing::ValuesIn(kBluetoothCases), CaseName);

// Wi-Fi: 03 1C 24 00, 32 name bytes.
const ParserCase kWiFiCases[] = {
    {"ShortNameIsZeroPadded", "Wi-Fi", "home", "03 1C 24 00 686F6D65" + Zeros(28)},
    {"Empty", "Wi-Fi", "", "03 1C 24 00" + Zeros(32)},
    {"CommaEndsTheName", "Wi-Fi", "a,b", "03 1C 24 00 61" + Zeros(31)},
    {"ThirtyTwoCharactersFillTheField", "Wi-Fi", "0123456789ABCDEF0123456789ABCDEF",
     "03 1C 24 00 30313233343536373839414243444546 30313233343536373839414243444546"},
    {"LongerNameIsCut", "Wi-Fi", "0123456789ABCDEF0123456789ABCDEFGHIJKLMN",
     "03 1C 24 00 30313233343536373839414243444546 30313233343536373839414243444546"},
};
// The name field has a fixed size, so the Length stays 0x24. A name of 32 characters or more fills
// it and leaves no NUL.
INSTANTIATE_TEST_SUITE_P(WiFi, NetworkParser, ::testing::ValuesIn(kWiFiCases), CaseName);

// RestService: two numbers; Service 255 is the vendor form, which takes a
// GUID and data as the vendor nodes do.
const ParserCase kRestServiceCases[] = {
    {"Standard", "RestService", "1,2", "03 21 06 00 01 02"},
    {"StandardTakesTwoParameters", "RestService", "2,1,01234567-89AB-CDEF-0123-456789ABCDEF,AB", "03 21 06 00 02 01"},
    {"Empty", "RestService", "", "03 21 06 00 00 00"},
    {"Vendor", "RestService", "0xFF,1,01234567-89AB-CDEF-0123-456789ABCDEF",
     "03 21 16 00 FF 01 67452301AB89EFCD0123456789ABCDEF"},
    {"VendorData", "RestService", "255,2,01234567-89AB-CDEF-0123-456789ABCDEF,00a0c9",
     "03 21 19 00 FF 02 67452301AB89EFCD0123456789ABCDEF 00A0C9"},
    {"VendorOddDataStaysZero", "RestService", "255,2,01234567-89AB-CDEF-0123-456789ABCDEF,ABC",
     "03 21 18 00 FF 02 67452301AB89EFCD0123456789ABCDEF 0000"},
    {"VendorWithoutGuid", "RestService", "255,1", "03 21 16 00 FF 01 00000000000000000000000000000000"},
};
// Without the vendor form the node is 6 bytes and further parameters are ignored. With Service 255
// the GUID brings it to 22 bytes, zero if absent, plus one byte per two digits of data. An odd
// count is rounded up: ABC reserves two bytes, does not convert, and leaves them zero.
INSTANTIATE_TEST_SUITE_P(RestService, NetworkParser, ::testing::ValuesIn(kRestServiceCases), CaseName);

using NetworkParserText = PoolTest;

// U+0141 has the low byte 41, so it is stored as the letter A.
TEST_F(NetworkParserText, CharactersKeepTheirLowByte) {
  EXPECT_EQ(ParseToHex("iSCSI", u"\u0141b"), ToHex(HexBytes("03 13 15 00 0000 0000 0000000000000000 0000 41 62 00")));
  EXPECT_EQ(ParseToHex("Uri", u"\u0141b"), ToHex(HexBytes("03 18 06 00 41 62")));
  EXPECT_EQ(ParseToHex("Wi-Fi", u"\u0141b"), ToHex(HexBytes("03 1C 24 00 41 62" + Zeros(30))));
}

// The nodes that grow with their text stay within the 16-bit Length.
TEST_F(NetworkParserText, IscsiNameUpToTheLengthLimit) {
  // 18 fixed bytes, the name and its NUL: 65516 characters make 65535 bytes.
  const std::optional<test_support::Bytes> longest = ParseNode("iSCSI", std::u16string(65516, u'n'));
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->size(), 65535u);
  EXPECT_EQ(longest->back(), 0);
  // The name starts at offset 18 and ends at 65533, with the NUL behind it at 65534, so no
  // character was lost.
  EXPECT_EQ((*longest)[65533], 'n');
  // One more character would need 65536 bytes, which 16 bits cannot hold. The parser gives no node
  // rather than a shortened name.
  EXPECT_FALSE(ParseNode("iSCSI", std::u16string(65517, u'n')).has_value());
}

TEST_F(NetworkParserText, DnsServersUpToTheLengthLimit) {
  // 5 fixed bytes and 16 per server: 4095 servers make 65525 bytes.
  std::u16string servers;
  // The list ends with a comma, which adds no server, so the count stays at 4095.
  for (int index = 0; index < 4095; ++index) servers += u"1.2.3.4,";
  const std::optional<test_support::Bytes> longest = ParseNode("Dns", servers);
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->size(), 65525u);
  // The last server starts at 5 + 4094 * 16 = 65509.
  EXPECT_EQ(ToHex(longest->data() + 65509, 4), "01 02 03 04");
  EXPECT_FALSE(ParseNode("Dns", servers + u"1.2.3.4").has_value());
  // The text now ends in two commas. The empty item between them counts, which makes 4096 servers
  // and 65541 bytes.
  EXPECT_FALSE(ParseNode("Dns", servers + u",").has_value());
}

// 65531 characters and the 4-byte header fill the 16-bit Length exactly; the other two lengths
// must be cut to the same size. The last byte is still a character, as no NUL is stored.
TEST_F(NetworkParserText, UriIsCutAtTheLengthLimit) {
  for (std::size_t length : {65531u, 65532u, 70000u}) {
    const std::optional<test_support::Bytes> node = ParseNode("Uri", std::u16string(length, u'u'));
    ASSERT_TRUE(node.has_value()) << length;
    EXPECT_EQ(node->size(), 65535u) << length;
    EXPECT_EQ(node->back(), 'u') << length;
  }
}

TEST_F(NetworkParserText, DnsCountsOnACopyAndKeepsNothing) {
  // The first allocation is the counting copy, the second the node.
  for (unsigned call : {1u, 2u}) {
    // A fresh Firmware for each pass lets the failing call be counted from this parse alone.
    host::Firmware faulty;
    faulty.FailOn(host::Service::AllocatePool, call);
    EXPECT_FALSE(ParseNode("Dns", "10.0.0.1,10.0.0.2").has_value()) << "allocation " << call;
    // With call 2 the counting copy has already been allocated, so this fails if the parser
    // returns without freeing it.
    EXPECT_EQ(faulty.LiveBlocks(), 0u) << "allocation " << call;
  }
}

// The tables show that short or unconvertible text still yields a node for these keywords, so with
// the text 1 a missing node comes from the failed allocation. Dns allocates twice and has its own
// test above.
TEST_F(NetworkParserText, NoNodeWhenThePoolIsExhausted) {
  for (const char* keyword :
       {"MAC", "IPv4", "IPv6", "Infiniband", "Uart", "iSCSI", "Vlan", "Uri", "Bluetooth", "Wi-Fi", "BluetoothLE"}) {
    host::Firmware faulty;
    faulty.FailOn(host::Service::AllocatePool, 1);
    EXPECT_FALSE(ParseNode(keyword, "1").has_value()) << keyword;
    EXPECT_EQ(faulty.LiveBlocks(), 0u) << keyword;
  }
}

}  // namespace
