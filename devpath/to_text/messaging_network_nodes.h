// Layouts of the messaging nodes (Type 3) for networks, serial lines and
// wireless links, as byte offsets from the start of the node (offset 0 is
// Type). Size is the Length that the layout fills; for the kinds that grow
// with their text it is the fixed part. The printers and the parsers of these
// nodes both work from these constants. Multi-byte fields are little-endian
// and unaligned: read and write them through base/field.h. IP
// addresses are byte arrays in network order (first byte first).
#pragma once

#include "print/text_accumulator.h"
#include "uefi/base.h"

constexpr UINTN Ipv4AddressBytes = 4;
constexpr UINTN Ipv6AddressBytes = 16;

namespace MacNode {
constexpr UINT8 SubType = 11;
constexpr UINTN MacAddress = 4, IfType = 36, Size = 37;
constexpr UINTN AddressBytes = 32;      // EFI_MAC_ADDRESS, zero-padded
constexpr UINTN EthernetAddressBytes = 6;  // the part shown for IfType 0 and 1
}  // namespace MacNode

namespace Ipv4Node {
constexpr UINT8 SubType = 12;
constexpr UINTN LocalIpAddress = 4, RemoteIpAddress = 8, LocalPort = 12, RemotePort = 14;  // ports: UINT16
constexpr UINTN Protocol = 16, StaticIpAddress = 18;                                       // Protocol: UINT16
constexpr UINTN GatewayIpAddress = 19, SubnetMask = 23, Size = 27;
// The older form ends after StaticIpAddress; its printer leaves out the tail.
constexpr UINTN ShortSize = 19;
}  // namespace Ipv4Node

namespace Ipv6Node {
constexpr UINT8 SubType = 13;
constexpr UINTN LocalIpAddress = 4, RemoteIpAddress = 20, LocalPort = 36, RemotePort = 38;  // ports: UINT16
constexpr UINTN Protocol = 40, IpAddressOrigin = 42, PrefixLength = 43;                     // Protocol: UINT16
constexpr UINTN GatewayIpAddress = 44, Size = 60;
// The older form ends after IpAddressOrigin; its printer leaves out the tail.
constexpr UINTN ShortSize = 43;
}  // namespace Ipv6Node

namespace InfinibandNode {
constexpr UINT8 SubType = 9;
constexpr UINTN ResourceFlags = 4;  // UINT32
constexpr UINTN PortGid = 8;        // 16 bytes, shown as an EFI_GUID
constexpr UINTN ServiceId = 24, TargetPortId = 32, DeviceId = 40, Size = 48;  // UINT64s
}  // namespace InfinibandNode

namespace UartNode {
constexpr UINT8 SubType = 14;
constexpr UINTN Reserved = 4;  // UINT32
constexpr UINTN BaudRate = 8;  // UINT64
constexpr UINTN DataBits = 16, Parity = 17, StopBits = 18, Size = 19;
}  // namespace UartNode

// Size is the fixed part; TargetName, ASCII ending in a NUL inside the node,
// fills the rest.
namespace IscsiNode {
constexpr UINT8 SubType = 19;
constexpr UINTN NetworkProtocol = 4, LoginOption = 6;  // UINT16s
constexpr UINTN Lun = 8;                               // 8-byte array, most significant byte first
constexpr UINTN TargetPortalGroupTag = 16;             // UINT16
constexpr UINTN TargetName = 18, Size = 18;
constexpr UINTN LunBytes = 8;
// LoginOption bits.
constexpr UINT16 HeaderDigestCrc32c = 0x0002;
constexpr UINT16 DataDigestCrc32c = 0x0008;
constexpr UINT16 AuthenticationNone = 0x0800;
constexpr UINT16 AuthenticationChapUni = 0x1000;  // when AuthenticationNone is clear
}  // namespace IscsiNode

namespace VlanNode {
constexpr UINT8 SubType = 20;
constexpr UINTN VlanId = 4, Size = 6;  // UINT16
}  // namespace VlanNode

// Size is the fixed part; (Length − Size) / EntryBytes servers follow.
namespace DnsNode {
constexpr UINT8 SubType = 31;
constexpr UINTN IsIPv6 = 4, DnsServerIp = 5, Size = 5;
constexpr UINTN EntryBytes = 16;  // EFI_IP_ADDRESS; an IPv4 server in its first 4 bytes
}  // namespace DnsNode

// Size is the fixed part; Length − Size ASCII characters follow, no NUL.
namespace UriNode {
constexpr UINT8 SubType = 24;
constexpr UINTN Uri = 4, Size = 4;
}  // namespace UriNode

namespace BluetoothNode {
constexpr UINT8 SubType = 27;
constexpr UINTN BdAddr = 4, Size = 10;
constexpr UINTN AddressBytes = 6;
}  // namespace BluetoothNode

namespace WiFiNode {
constexpr UINT8 SubType = 28;
constexpr UINTN SSId = 4, Size = 36;
constexpr UINTN SSIdBytes = 32;  // ASCII, NUL-padded when shorter
}  // namespace WiFiNode

namespace BluetoothLeNode {
constexpr UINT8 SubType = 30;
constexpr UINTN Address = 4, AddressType = 10, Size = 11;
constexpr UINTN AddressBytes = 6;
}  // namespace BluetoothLeNode

// Appends the 16 bytes as eight groups of four upper-case hexadecimal digits
// joined by colons, always 39 characters, zero groups not shortened. Shared
// by the IPv6 and Dns printers.
void AppendIpv6Text(TextAccumulator* Str, const UINT8* Address);

// The protocol parameter of the IPv4 and IPv6 texts: 17 for "UDP", 6 for
// "TCP", else the number conversion of the text. Shared by the two IP parsers.
UINTN NetworkProtocolFromText(const CHAR16* Text);
