// The messaging nodes (Type 3) for networks, serial lines and wireless links:
// layouts, minimum lengths, and the words of their enumerated fields. IP
// addresses are byte arrays in network order (first byte first). Printers:
// devpath/to_text/messaging_network.cpp; parsers:
// devpath/from_text/messaging_network.cpp.
#pragma once

#include "devpath/nodes/kind.h"

constexpr UINTN Ipv4AddressBytes = 4;
constexpr UINTN Ipv6AddressBytes = 16;

struct MacNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 11;
  static constexpr UINTN MacAddress = 4;
  static constexpr Field<UINT8> IfType{36};
  static constexpr UINTN AddressBytes = 32;         // EFI_MAC_ADDRESS, zero-padded
  static constexpr UINTN EthernetAddressBytes = 6;  // the part shown for IfType 0 and 1
  static constexpr UINT16 Size = 37, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// The protocol place of the IPv4 and IPv6 texts; other protocols show their
// number.
inline constexpr FieldWord NetworkProtocolWords[] = {{6, u"TCP"}, {17, u"UDP"}};

struct Ipv4Node {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 12;
  static constexpr UINTN LocalIpAddress = 4, RemoteIpAddress = 8;
  static constexpr Field<UINT16> LocalPort{12}, RemotePort{14}, Protocol{16};
  static constexpr Field<UINT8> StaticIpAddress{18};
  static constexpr UINTN GatewayIpAddress = 19, SubnetMask = 23;
  static constexpr UINT16 Size = 27;
  // The older form ends after StaticIpAddress; its printer leaves out the tail.
  static constexpr UINT16 ShortSize = 19, MinimumLength = ShortSize;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// StaticIpAddress: any value but 0 prints as Static.
inline constexpr FieldWord Ipv4OriginWords[] = {{0, u"DHCP"}, {1, u"Static"}};

struct Ipv6Node {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 13;
  static constexpr UINTN LocalIpAddress = 4, RemoteIpAddress = 20;
  static constexpr Field<UINT16> LocalPort{36}, RemotePort{38}, Protocol{40};
  static constexpr Field<UINT8> IpAddressOrigin{42}, PrefixLength{43};
  static constexpr UINTN GatewayIpAddress = 44;
  static constexpr UINT16 Size = 60;
  // The older form ends after IpAddressOrigin; its printer leaves out the tail.
  static constexpr UINT16 ShortSize = 43, MinimumLength = ShortSize;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// IpAddressOrigin: any value above 1 prints as stateful, and any other word
// reads as stateful.
inline constexpr FieldWord Ipv6OriginWords[] = {
    {0, u"Static"}, {1, u"StatelessAutoConfigure"}, {2, u"StatefulAutoConfigure"}};

struct InfinibandNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 9;
  static constexpr Field<UINT32> ResourceFlags{4};
  static constexpr Field<EFI_GUID> PortGid{8};  // 16 bytes, shown as an EFI_GUID
  static constexpr Field<UINT64> ServiceId{24}, TargetPortId{32}, DeviceId{40};
  static constexpr UINT16 Size = 48, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct UartNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 14;
  static constexpr Field<UINT32> Reserved{4};
  static constexpr Field<UINT64> BaudRate{8};
  static constexpr Field<UINT8> DataBits{16}, Parity{17}, StopBits{18};
  static constexpr UINT16 Size = 19, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// Parity 0 to 5: default, none, even, odd, mark, space. The text holds the
// letter; a parser reads only the first letter of its parameter.
inline constexpr FieldWord UartParityWords[] = {{0, u"D"}, {1, u"N"}, {2, u"E"}, {3, u"O"}, {4, u"M"}, {5, u"S"}};
// Stop bits as written: "2" is two, code 3.
inline constexpr FieldWord UartStopBitsWords[] = {{0, u"D"}, {1, u"1"}, {2, u"1.5"}, {3, u"2"}};
// BaudRate 0 and DataBits 0 show as this word; it reads back as the usual
// 115200 baud and 8 data bits.
inline constexpr CHAR16 UartDefaultWord[] = u"DEFAULT";

// Size is the fixed part; TargetName, ASCII ending in a NUL inside the node,
// fills the rest.
struct IscsiNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 19;
  static constexpr Field<UINT16> NetworkProtocol{4}, LoginOption{6};
  static constexpr UINTN Lun = 8, LunBytes = 8;  // 8-byte array, most significant byte first
  static constexpr Field<UINT16> TargetPortalGroupTag{16};
  static constexpr UINTN TargetName = 18;
  static constexpr UINT16 Size = 18, MinimumLength = Size + AsciiTerminator;
  static constexpr TerminatedText Text = TerminatedText::AsciiFromOffset18;
  // LoginOption bits.
  static constexpr UINT16 HeaderDigestCrc32c = 0x0002;
  static constexpr UINT16 DataDigestCrc32c = 0x0008;
  static constexpr UINT16 AuthenticationNone = 0x0800;
  static constexpr UINT16 AuthenticationChapUni = 0x1000;  // when AuthenticationNone is clear
};

// The digest words (the bit clear, the bit set), and the NetworkProtocol
// words (0 is TCP; every other value is reserved).
inline constexpr FieldWord IscsiDigestWords[] = {{0, u"None"}, {1, u"CRC32C"}};
inline constexpr FieldWord IscsiProtocolWords[] = {{0, u"TCP"}, {1, u"reserved"}};
inline constexpr FieldWord IscsiAuthenticationWords[] = {
    {0, u"CHAP_BI"}, {IscsiNode::AuthenticationNone, u"None"}, {IscsiNode::AuthenticationChapUni, u"CHAP_UNI"}};

struct VlanNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 20;
  static constexpr Field<UINT16> VlanId{4};
  static constexpr UINT16 Size = 6, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// Size is the fixed part; (Length − Size) / EntryBytes servers follow.
struct DnsNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 31;
  static constexpr Field<UINT8> IsIPv6{4};
  static constexpr UINTN DnsServerIp = 5;
  static constexpr UINTN EntryBytes = 16;  // EFI_IP_ADDRESS; an IPv4 server in its first 4 bytes
  static constexpr UINT16 Size = 5, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// Size is the fixed part; Length − Size ASCII characters follow, no NUL.
struct UriNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 24;
  static constexpr UINTN Uri = 4;
  static constexpr UINT16 Size = 4, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct BluetoothNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 27;
  static constexpr UINTN BdAddr = 4, AddressBytes = 6;
  static constexpr UINT16 Size = 10, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct WiFiNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 28;
  static constexpr UINTN SSId = 4;
  static constexpr UINTN SSIdBytes = 32;  // ASCII, NUL-padded when shorter
  static constexpr UINT16 Size = 36, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

struct BluetoothLeNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 30;
  static constexpr UINTN Address = 4, AddressBytes = 6;
  static constexpr Field<UINT8> AddressType{10};
  static constexpr UINT16 Size = 11, MinimumLength = Size;
  static constexpr TerminatedText Text = TerminatedText::None;
};

// A REST service. The standard form is Size bytes. RestService
// VendorService is the vendor form: the vendor's service GUID, then
// vendor-defined data from VendorData to the end of the node.
struct RestServiceNode {
  static constexpr UINT8 Type = MESSAGING_DEVICE_PATH, SubType = 33;
  static constexpr Field<UINT8> RestService{4}, AccessMode{5};
  static constexpr Field<EFI_GUID> VendorServiceGuid{6};
  static constexpr UINTN VendorData = 22;
  static constexpr UINT16 Size = 6, MinimumLength = Size;
  static constexpr UINT16 VendorSize = 22;  // the vendor form without data
  static constexpr UINT8 VendorService = 0xFF;
  static constexpr TerminatedText Text = TerminatedText::None;
};
