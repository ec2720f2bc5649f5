// Printers of the messaging network, serial and wireless nodes: MAC, IPv4,
// IPv6, Infiniband, Uart, iSCSI, Vlan, Dns, Uri, Bluetooth, Wi-Fi and
// BluetoothLE. Layouts: messaging_network_nodes.h.
//
// Whole-path conversion calls these printers only for nodes at least as long
// as their fixed part (IPv4 19, IPv6 43, Dns 5, Uri 4, iSCSI 19) and with the
// iSCSI target name terminated inside the node; the variable extents below
// are still computed so that a shorter Length cannot underflow.
#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/to_text/messaging_network_nodes.h"
#include "devpath/to_text/printers.h"

namespace {

constexpr UINT16 TcpProtocol = 6;
constexpr UINT16 UdpProtocol = 17;

constexpr UINTN Ipv4TextSize = 16;  // "255.255.255.255" and its terminator

// The text of "%d.%d.%d.%d" with the 4 bytes in order: each byte is a
// decimal number of one to three digits, spelled out here.
void WriteIpv4Text(CHAR16* Text, const UINT8* Address) {
  CHAR16* Position = Text;
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (Index != 0) *Position++ = u'.';
    const UINT8 Byte = Address[Index];
    if (Byte >= 100) *Position++ = static_cast<CHAR16>(u'0' + Byte / 100);
    if (Byte >= 10) *Position++ = static_cast<CHAR16>(u'0' + Byte / 10 % 10);
    *Position++ = static_cast<CHAR16>(u'0' + Byte % 10);
  }
  *Position = 0;
}

// One "%s" append of the address spelled out, instead of four number
// directives. Shared by the IPv4 and Dns printers.
void AppendIpv4Text(TextAccumulator* Str, const UINT8* Address) {
  CHAR16 Text[Ipv4TextSize];
  WriteIpv4Text(Text, Address);
  AppendFormatted(Str, u"%s", Text);
}

// The protocol place of the IPv4 and IPv6 texts.
void AppendProtocolText(TextAccumulator* Str, UINT16 Protocol) {
  if (Protocol == TcpProtocol) {
    AppendFormatted(Str, u"TCP");
  } else if (Protocol == UdpProtocol) {
    AppendFormatted(Str, u"UDP");
  } else {
    AppendFormatted(Str, u"0x%x", Protocol);
  }
}

// Bytes of a node past its fixed part, 0 for a node shorter than that part.
UINTN VariableBytes(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN FixedSize) {
  const UINTN Length = NodeLength(Node);
  return Length > FixedSize ? Length - FixedSize : 0;
}

constexpr UINTN Ipv6TextSize = 40;  // 39 characters and the terminator

// The text of "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x"
// with the 16 bytes in order: every directive fills its width, so the text is
// always the 39 characters spelled out here.
void WriteIpv6Text(CHAR16* Text, const UINT8* Address) {
  CHAR16* Position = Text;
  for (UINTN Index = 0; Index < 16; ++Index) {
    if (Index != 0 && Index % 2 == 0) *Position++ = u':';
    Position = WriteHexPair(Position, Address[Index]);
  }
  *Position = 0;
}

}  // namespace

// One "%s" append of the address spelled out, instead of sixteen number
// directives.
void AppendIpv6Text(TextAccumulator* Str, const UINT8* Address) {
  CHAR16 Text[Ipv6TextSize];
  WriteIpv6Text(Text, Address);
  AppendFormatted(Str, u"%s", Text);
}

void PrintMacNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT8 IfType = Bytes[MacNode::IfType];
  // Interface types 0 and 1 carry a 6-byte address; any other shows all 32.
  const UINTN Shown = IfType == 0 || IfType == 1 ? MacNode::EthernetAddressBytes : MacNode::AddressBytes;
  AppendFormatted(Str, u"MAC(");
  AppendHexBytes(Str, Bytes + MacNode::MacAddress, Shown);
  AppendFormatted(Str, u",0x%x)", IfType);
}

// The addresses are spelled out first, so that the text takes three appends
// rather than one for each address and each comma between them; the text is
// the same.
void PrintIpv4Node(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  CHAR16 Remote[Ipv4TextSize];
  WriteIpv4Text(Remote, Bytes + Ipv4Node::RemoteIpAddress);
  if (DisplayOnly) {
    AppendFormatted(Str, u"IPv4(%s)", Remote);
    return;
  }
  AppendFormatted(Str, u"IPv4(%s,", Remote);
  AppendProtocolText(Str, ReadUint16(Bytes + Ipv4Node::Protocol));
  const CHAR16* Origin = Bytes[Ipv4Node::StaticIpAddress] != 0 ? u"Static" : u"DHCP";
  CHAR16 Local[Ipv4TextSize];
  WriteIpv4Text(Local, Bytes + Ipv4Node::LocalIpAddress);
  // Gateway and mask exist only in the full-size node.
  if (NodeLength(Node) == Ipv4Node::Size) {
    CHAR16 Gateway[Ipv4TextSize];
    CHAR16 Mask[Ipv4TextSize];
    WriteIpv4Text(Gateway, Bytes + Ipv4Node::GatewayIpAddress);
    WriteIpv4Text(Mask, Bytes + Ipv4Node::SubnetMask);
    AppendFormatted(Str, u",%s,%s,%s,%s)", Origin, Local, Gateway, Mask);
  } else {
    AppendFormatted(Str, u",%s,%s)", Origin, Local);
  }
}

// As for IPv4, the addresses are spelled out first and the text takes three
// appends; the text is the same.
void PrintIpv6Node(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  CHAR16 Address[Ipv6TextSize];
  WriteIpv6Text(Address, Bytes + Ipv6Node::RemoteIpAddress);
  if (DisplayOnly) {
    AppendFormatted(Str, u"IPv6(%s)", Address);
    return;
  }
  AppendFormatted(Str, u"IPv6(%s,", Address);
  AppendProtocolText(Str, ReadUint16(Bytes + Ipv6Node::Protocol));
  const UINT8 Origin = Bytes[Ipv6Node::IpAddressOrigin];
  const CHAR16* OriginText = Origin == 0 ? u"Static" : Origin == 1 ? u"StatelessAutoConfigure" : u"StatefulAutoConfigure";
  WriteIpv6Text(Address, Bytes + Ipv6Node::LocalIpAddress);
  // Prefix length and gateway exist only in the full-size node.
  if (NodeLength(Node) == Ipv6Node::Size) {
    CHAR16 Gateway[Ipv6TextSize];
    WriteIpv6Text(Gateway, Bytes + Ipv6Node::GatewayIpAddress);
    AppendFormatted(Str, u",%s,%s,0x%x,%s)", OriginText, Address, Bytes[Ipv6Node::PrefixLength], Gateway);
  } else {
    AppendFormatted(Str, u",%s,%s)", OriginText, Address);
  }
}

void PrintInfinibandNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const EFI_GUID PortGid = ReadGuid(Bytes + InfinibandNode::PortGid);
  AppendFormatted(Str, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", ReadUint32(Bytes + InfinibandNode::ResourceFlags),
                  &PortGid, ReadUint64(Bytes + InfinibandNode::ServiceId),
                  ReadUint64(Bytes + InfinibandNode::TargetPortId), ReadUint64(Bytes + InfinibandNode::DeviceId));
}

void PrintUartNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT64 BaudRate = ReadUint64(Bytes + UartNode::BaudRate);
  if (BaudRate == 0) {
    AppendFormatted(Str, u"Uart(DEFAULT,");
  } else {
    // BaudRate is unsigned: a signed directive would print a rate of 2^63 or
    // more as a negative number, which reads back as 0.
    AppendFormatted(Str, u"Uart(%lu,", BaudRate);
  }

  const UINT8 DataBits = Bytes[UartNode::DataBits];
  if (DataBits == 0) {
    AppendFormatted(Str, u"DEFAULT,");
  } else {
    AppendFormatted(Str, u"%d,", DataBits);
  }

  // Parity 0 to 5: default, none, even, odd, mark, space.
  constexpr CHAR16 ParityLetters[] = u"DNEOMS";
  const UINT8 Parity = Bytes[UartNode::Parity];
  AppendFormatted(Str, u"%c,", Parity < 6 ? ParityLetters[Parity] : u'x');

  switch (Bytes[UartNode::StopBits]) {
    case 0:
      AppendFormatted(Str, u"D)");
      break;
    case 1:
      AppendFormatted(Str, u"1)");
      break;
    case 2:
      AppendFormatted(Str, u"1.5)");
      break;
    case 3:
      AppendFormatted(Str, u"2)");
      break;
    default:
      AppendFormatted(Str, u"x)");
      break;
  }
}

void PrintIscsiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  // The target name's NUL lies inside the node (checked before the call).
  AppendFormatted(Str, u"iSCSI(%a,0x%x,0x", reinterpret_cast<const CHAR8*>(Bytes + IscsiNode::TargetName),
                  ReadUint16(Bytes + IscsiNode::TargetPortalGroupTag));
  AppendHexBytes(Str, Bytes + IscsiNode::Lun, IscsiNode::LunBytes);

  const UINT16 LoginOption = ReadUint16(Bytes + IscsiNode::LoginOption);
  AppendFormatted(Str, u",%s,", (LoginOption & IscsiNode::HeaderDigestCrc32c) != 0 ? u"CRC32C" : u"None");
  AppendFormatted(Str, u"%s,", (LoginOption & IscsiNode::DataDigestCrc32c) != 0 ? u"CRC32C" : u"None");
  const CHAR16* Authentication = u"CHAP_BI";
  if ((LoginOption & IscsiNode::AuthenticationNone) != 0) {
    Authentication = u"None";
  } else if ((LoginOption & IscsiNode::AuthenticationChapUni) != 0) {
    Authentication = u"CHAP_UNI";
  }
  AppendFormatted(Str, u"%s,", Authentication);
  AppendFormatted(Str, u"%s)", ReadUint16(Bytes + IscsiNode::NetworkProtocol) == 0 ? u"TCP" : u"reserved");
}

void PrintVlanNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u"Vlan(%d)", ReadUint16(NodeBytes(Node) + VlanNode::VlanId));
}

void PrintDnsNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  // Whole entries only: a partial entry at the end of the node is not shown.
  const UINTN Servers = VariableBytes(Node, DnsNode::Size) / DnsNode::EntryBytes;
  const BOOLEAN IsIpv6 = Bytes[DnsNode::IsIPv6] != 0;
  AppendFormatted(Str, u"Dns(");
  for (UINTN Index = 0; Index < Servers; ++Index) {
    const UINT8* Entry = Bytes + DnsNode::DnsServerIp + Index * DnsNode::EntryBytes;
    if (IsIpv6) {
      AppendIpv6Text(Str, Entry);
    } else {
      AppendIpv4Text(Str, Entry);
    }
    if (Index + 1 < Servers) AppendFormatted(Str, u",");
  }
  AppendFormatted(Str, u")");
}

void PrintUriNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  // The URI has no terminator in the node: a terminated copy is printed. The
  // text shown ends at the first NUL, if the URI holds one.
  const UINTN UriBytes = VariableBytes(Node, UriNode::Size);
  CHAR8* Uri = static_cast<CHAR8*>(PoolAllocate(UriBytes + 1));
  if (Uri == nullptr) {
    // Without the copy the text would be wrong: fail the whole conversion.
    Str->Failed = 1;
    return;
  }
  CopyBytes(Uri, NodeBytes(Node) + UriNode::Uri, UriBytes);
  Uri[UriBytes] = 0;
  AppendFormatted(Str, u"Uri(%a)", Uri);
  PoolFree(Uri);
}

void PrintBluetoothNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Address = NodeBytes(Node) + BluetoothNode::BdAddr;
  AppendFormatted(Str, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", Address[0], Address[1], Address[2], Address[3],
                  Address[4], Address[5]);
}

void PrintWiFiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  // A name of all 32 bytes has no NUL in the node; the local copy ends in one.
  CHAR8 SSId[WiFiNode::SSIdBytes + 1];
  CopyBytes(SSId, NodeBytes(Node) + WiFiNode::SSId, WiFiNode::SSIdBytes);
  SSId[WiFiNode::SSIdBytes] = 0;
  AppendFormatted(Str, u"Wi-Fi(%a)", static_cast<const CHAR8*>(SSId));
}

void PrintBluetoothLeNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT8* Address = Bytes + BluetoothLeNode::Address;
  AppendFormatted(Str, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", Address[0], Address[1], Address[2],
                  Address[3], Address[4], Address[5], Bytes[BluetoothLeNode::AddressType]);
}
