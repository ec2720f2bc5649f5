// Parsers of the messaging network, serial and wireless keywords: "MAC",
// "IPv4", "IPv6", "Infiniband", "Uart", "iSCSI", "Vlan", "Dns", "Uri",
// "Bluetooth", "Wi-Fi" and "BluetoothLE". They build the layouts of
// devpath/to_text/messaging_network_nodes.h.
//
// Parameters are taken in text order with TakeNextParam (a missing one reads
// as the empty text); nodes come zero-filled from NewDeviceNode, so fields
// whose text does not convert stay zero. Only "Dns" rejects text (none names
// no server); otherwise null means the pool ran out, or a node that grows with
// its text would not fit the 16-bit Length.
#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "devpath/from_text/parsers.h"
#include "devpath/to_text/messaging_network_nodes.h"

namespace {

constexpr UINTN MaxNodeLength = 0xFFFF;

// Characters before the terminator of a NUL-terminated text.
UINTN WideLength(const CHAR16* Text) {
  UINTN Count = 0;
  while (Text[Count] != 0) ++Count;
  return Count;
}

// An address text into its field; a text that does not convert leaves the
// field as it is (zero).
void StoreIpv4Address(UINT8* Field, const CHAR16* Text) {
  EFI_IPv4_ADDRESS Address = {};
  if (!EFI_ERROR(TextToIpv4Address(Text, &Address))) CopyBytes(Field, Address.Addr, Ipv4AddressBytes);
}

void StoreIpv6Address(UINT8* Field, const CHAR16* Text) {
  EFI_IPv6_ADDRESS Address = {};
  if (!EFI_ERROR(TextToIpv6Address(Text, &Address))) CopyBytes(Field, Address.Addr, Ipv6AddressBytes);
}

// A hardware address of AddressBytes bytes written as two hexadecimal digits
// per byte, no separators, no prefix (MAC, Bluetooth and Bluetooth LE).
// Anything short of that many digits leaves the field zero; later characters
// are not looked at.
void StoreHexAddress(UINT8* Field, const CHAR16* Text, UINTN AddressBytes) {
  HexTextToBytes(Text, 2 * AddressBytes, Field, AddressBytes);
}

}  // namespace

UINTN NetworkProtocolFromText(const CHAR16* Text) {
  if (SameText(Text, u"UDP")) return 17;
  if (SameText(Text, u"TCP")) return 6;
  return TextToUintAuto(Text);
}

EFI_DEVICE_PATH_PROTOCOL* ParseInfinibandNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* ResourceFlags = TakeNextParam(&Cursor);
  const CHAR16* PortGid = TakeNextParam(&Cursor);
  const CHAR16* ServiceId = TakeNextParam(&Cursor);
  const CHAR16* TargetPortId = TakeNextParam(&Cursor);
  const CHAR16* DeviceId = TakeNextParam(&Cursor);

  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, InfinibandNode::SubType, InfinibandNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteUint32(Bytes + InfinibandNode::ResourceFlags, static_cast<UINT32>(TextToUintAuto(ResourceFlags)));
  EFI_GUID Guid = {};
  if (!EFI_ERROR(TextToGuid(PortGid, &Guid))) WriteGuid(Bytes + InfinibandNode::PortGid, Guid);
  UINT64 Value;
  TextToUint64Auto(ServiceId, &Value);
  WriteUint64(Bytes + InfinibandNode::ServiceId, Value);
  TextToUint64Auto(TargetPortId, &Value);
  WriteUint64(Bytes + InfinibandNode::TargetPortId, Value);
  TextToUint64Auto(DeviceId, &Value);
  WriteUint64(Bytes + InfinibandNode::DeviceId, Value);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseMacNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Address = TakeNextParam(&Cursor);
  const CHAR16* IfTypeText = TakeNextParam(&Cursor);

  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, MacNode::SubType, MacNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  const UINT8 IfType = static_cast<UINT8>(TextToUintAuto(IfTypeText));
  Bytes[MacNode::IfType] = IfType;
  // Interface types 0 and 1 take a 6-byte address; any other all 32 bytes.
  const UINTN AddressBytes = IfType == 0 || IfType == 1 ? MacNode::EthernetAddressBytes : MacNode::AddressBytes;
  StoreHexAddress(Bytes + MacNode::MacAddress, Address, AddressBytes);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIpv4Node(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* RemoteIp = TakeNextParam(&Cursor);
  const CHAR16* Protocol = TakeNextParam(&Cursor);
  const CHAR16* Origin = TakeNextParam(&Cursor);
  const CHAR16* LocalIp = TakeNextParam(&Cursor);
  const CHAR16* GatewayIp = TakeNextParam(&Cursor);
  const CHAR16* SubnetMask = TakeNextParam(&Cursor);

  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, Ipv4Node::SubType, Ipv4Node::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  StoreIpv4Address(Bytes + Ipv4Node::RemoteIpAddress, RemoteIp);
  WriteUint16(Bytes + Ipv4Node::Protocol, static_cast<UINT16>(NetworkProtocolFromText(Protocol)));
  Bytes[Ipv4Node::StaticIpAddress] = SameText(Origin, u"Static") ? 1 : 0;
  StoreIpv4Address(Bytes + Ipv4Node::LocalIpAddress, LocalIp);
  // Gateway and mask are set together or not at all.
  if (GatewayIp[0] != 0 && SubnetMask[0] != 0) {
    StoreIpv4Address(Bytes + Ipv4Node::GatewayIpAddress, GatewayIp);
    StoreIpv4Address(Bytes + Ipv4Node::SubnetMask, SubnetMask);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIpv6Node(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* RemoteIp = TakeNextParam(&Cursor);
  const CHAR16* Protocol = TakeNextParam(&Cursor);
  const CHAR16* Origin = TakeNextParam(&Cursor);
  const CHAR16* LocalIp = TakeNextParam(&Cursor);
  const CHAR16* PrefixLength = TakeNextParam(&Cursor);
  const CHAR16* GatewayIp = TakeNextParam(&Cursor);

  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, Ipv6Node::SubType, Ipv6Node::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  StoreIpv6Address(Bytes + Ipv6Node::RemoteIpAddress, RemoteIp);
  WriteUint16(Bytes + Ipv6Node::Protocol, static_cast<UINT16>(NetworkProtocolFromText(Protocol)));
  // 0 static, 1 stateless, and stateful for any other text, empty included.
  UINT8 AddressOrigin = 2;
  if (SameText(Origin, u"Static")) {
    AddressOrigin = 0;
  } else if (SameText(Origin, u"StatelessAutoConfigure")) {
    AddressOrigin = 1;
  }
  Bytes[Ipv6Node::IpAddressOrigin] = AddressOrigin;
  StoreIpv6Address(Bytes + Ipv6Node::LocalIpAddress, LocalIp);
  // Prefix length and gateway are set together or not at all.
  if (PrefixLength[0] != 0 && GatewayIp[0] != 0) {
    Bytes[Ipv6Node::PrefixLength] = static_cast<UINT8>(TextToUintAuto(PrefixLength));
    StoreIpv6Address(Bytes + Ipv6Node::GatewayIpAddress, GatewayIp);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUartNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* BaudRateText = TakeNextParam(&Cursor);
  const CHAR16* DataBitsText = TakeNextParam(&Cursor);
  const CHAR16* ParityText = TakeNextParam(&Cursor);
  const CHAR16* StopBitsText = TakeNextParam(&Cursor);

  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, UartNode::SubType, UartNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);

  // The word DEFAULT stores the usual 115200 baud and 8 data bits.
  UINT64 BaudRate = 115200;
  if (!SameText(BaudRateText, u"DEFAULT")) TextToUint64Auto(BaudRateText, &BaudRate);
  WriteUint64(Bytes + UartNode::BaudRate, BaudRate);
  Bytes[UartNode::DataBits] = SameText(DataBitsText, u"DEFAULT") ? 8 : static_cast<UINT8>(TextToUintAuto(DataBitsText));

  // The first letter alone decides the parity: "Even" is even.
  UINT8 Parity;
  switch (ParityText[0]) {
    case u'D':
      Parity = 0;
      break;
    case u'N':
      Parity = 1;
      break;
    case u'E':
      Parity = 2;
      break;
    case u'O':
      Parity = 3;
      break;
    case u'M':
      Parity = 4;
      break;
    case u'S':
      Parity = 5;
      break;
    default:
      Parity = static_cast<UINT8>(TextToUintAuto(ParityText));
      break;
  }
  Bytes[UartNode::Parity] = Parity;

  // Stop bits as written ("2" is two, code 3); any other text is the code.
  UINT8 StopBits;
  if (SameText(StopBitsText, u"D")) {
    StopBits = 0;
  } else if (SameText(StopBitsText, u"1")) {
    StopBits = 1;
  } else if (SameText(StopBitsText, u"1.5")) {
    StopBits = 2;
  } else if (SameText(StopBitsText, u"2")) {
    StopBits = 3;
  } else {
    StopBits = static_cast<UINT8>(TextToUintAuto(StopBitsText));
  }
  Bytes[UartNode::StopBits] = StopBits;
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIscsiNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* TargetName = TakeNextParam(&Cursor);
  const CHAR16* PortalGroupTag = TakeNextParam(&Cursor);
  const CHAR16* Lun = TakeNextParam(&Cursor);
  const CHAR16* HeaderDigest = TakeNextParam(&Cursor);
  const CHAR16* DataDigest = TakeNextParam(&Cursor);
  const CHAR16* Authentication = TakeNextParam(&Cursor);
  const CHAR16* Protocol = TakeNextParam(&Cursor);

  // The node is the 18 fixed bytes, the name and its NUL: a name of more
  // than 65535 − 19 = 65516 characters does not fit the 16-bit Length.
  constexpr UINTN MaxNameLength = MaxNodeLength - IscsiNode::Size - 1;
  const UINTN NameLength = WideLengthBounded(TargetName, MaxNameLength + 1);
  if (NameLength > MaxNameLength) return nullptr;

  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, IscsiNode::SubType,
                                                 static_cast<UINT16>(IscsiNode::Size + NameLength + 1));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  // Each character keeps its low 8 bits; the NUL after them is already there.
  for (UINTN Index = 0; Index < NameLength; ++Index) {
    Bytes[IscsiNode::TargetName + Index] = static_cast<UINT8>(TargetName[Index]);
  }
  WriteUint16(Bytes + IscsiNode::TargetPortalGroupTag, static_cast<UINT16>(TextToUintAuto(PortalGroupTag)));
  UINT64 LunValue;
  TextToUint64Auto(Lun, &LunValue);
  WriteUint64BigEndian(Bytes + IscsiNode::Lun, LunValue);

  // No digests and mutual CHAP unless the words say otherwise.
  UINT16 LoginOption = 0;
  if (SameText(HeaderDigest, u"CRC32C")) LoginOption |= IscsiNode::HeaderDigestCrc32c;
  if (SameText(DataDigest, u"CRC32C")) LoginOption |= IscsiNode::DataDigestCrc32c;
  if (SameText(Authentication, u"None")) LoginOption |= IscsiNode::AuthenticationNone;
  if (SameText(Authentication, u"CHAP_UNI")) LoginOption |= IscsiNode::AuthenticationChapUni;
  WriteUint16(Bytes + IscsiNode::LoginOption, LoginOption);
  // TCP (0) when empty or "TCP"; any other text is the reserved value 1.
  const BOOLEAN IsTcp = Protocol[0] == 0 || SameText(Protocol, u"TCP");
  WriteUint16(Bytes + IscsiNode::NetworkProtocol, IsTcp ? 0 : 1);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVlanNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* VlanId = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, VlanNode::SubType, VlanNode::Size);
  if (Node == nullptr) return nullptr;
  WriteUint16(NodeBytes(Node) + VlanNode::VlanId, static_cast<UINT16>(TextToUintAuto(VlanId)));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseDnsNode(CHAR16* Text) {
  // 5 fixed bytes and 16 per server: at most (65535 − 5) / 16 = 4095 servers
  // fit the 16-bit Length.
  constexpr UINTN MaxServers = (MaxNodeLength - DnsNode::Size) / DnsNode::EntryBytes;

  // Count the servers on a copy, so that Text stays whole for the scan below.
  const UINTN TextLength = WideLength(Text);
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocateCopy((TextLength + 1) * sizeof(CHAR16), Text));
  if (Copy == nullptr) return nullptr;
  UINTN Servers = 0;
  CHAR16* CopyCursor = Copy;
  while (*CopyCursor != 0 && Servers <= MaxServers) {
    TakeNextParam(&CopyCursor);
    ++Servers;
  }
  PoolFree(Copy);
  // A text that names no server is the one text this parser rejects.
  if (Servers == 0 || Servers > MaxServers) return nullptr;

  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, DnsNode::SubType,
                                                 static_cast<UINT16>(DnsNode::Size + Servers * DnsNode::EntryBytes));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);

  // The first '.' or ':' of the whole text decides the family of all servers.
  BOOLEAN IsIpv6 = 0;
  for (const CHAR16* Position = Text; *Position != 0; ++Position) {
    if (*Position == u'.') break;
    if (*Position == u':') {
      IsIpv6 = 1;
      break;
    }
  }
  Bytes[DnsNode::IsIPv6] = IsIpv6;

  CHAR16* Cursor = Text;
  for (UINTN Index = 0; Index < Servers; ++Index) {
    const CHAR16* Server = TakeNextParam(&Cursor);
    UINT8* Entry = Bytes + DnsNode::DnsServerIp + Index * DnsNode::EntryBytes;
    if (IsIpv6) {
      StoreIpv6Address(Entry, Server);
    } else {
      StoreIpv4Address(Entry, Server);
    }
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUriNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Uri = TakeNextParam(&Cursor);
  // 4 header bytes and one per character: the text is cut at 65535 − 4 =
  // 65531 characters so that Length fits in 16 bits.
  constexpr UINTN MaxUriLength = MaxNodeLength - UriNode::Size;
  const UINTN UriLength = WideLengthBounded(Uri, MaxUriLength);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, UriNode::SubType, static_cast<UINT16>(UriNode::Size + UriLength));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  for (UINTN Index = 0; Index < UriLength; ++Index) Bytes[UriNode::Uri + Index] = static_cast<UINT8>(Uri[Index]);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Address = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, BluetoothNode::SubType, BluetoothNode::Size);
  if (Node == nullptr) return nullptr;
  StoreHexAddress(NodeBytes(Node) + BluetoothNode::BdAddr, Address, BluetoothNode::AddressBytes);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseWiFiNode(CHAR16* Text) {
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(MESSAGING_DEVICE_PATH, WiFiNode::SubType, WiFiNode::Size);
  if (Node == nullptr) return nullptr;
  CHAR16* Cursor = Text;
  CHAR16* Name = TakeNextParam(&Cursor);
  // A longer name is cut to the 32 characters that the field holds.
  UINTN NameLength = WideLengthBounded(Name, WiFiNode::SSIdBytes + 1);
  if (NameLength > WiFiNode::SSIdBytes) {
    Name[WiFiNode::SSIdBytes] = 0;
    NameLength = WiFiNode::SSIdBytes;
  }
  UINT8* Bytes = NodeBytes(Node);
  for (UINTN Index = 0; Index < NameLength; ++Index) Bytes[WiFiNode::SSId + Index] = static_cast<UINT8>(Name[Index]);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothLeNode(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Address = TakeNextParam(&Cursor);
  const CHAR16* AddressType = TakeNextParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, BluetoothLeNode::SubType, BluetoothLeNode::Size);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Bytes[BluetoothLeNode::AddressType] = static_cast<UINT8>(TextToUintAuto(AddressType));
  StoreHexAddress(Bytes + BluetoothLeNode::Address, Address, BluetoothLeNode::AddressBytes);
  return Node;
}
