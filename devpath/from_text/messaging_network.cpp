// Parsers of the messaging network, serial and wireless keywords: "MAC",
// "IPv4", "IPv6", "Infiniband", "Uart", "iSCSI", "Vlan", "Dns", "Uri",
// "Bluetooth", "Wi-Fi", "BluetoothLE" and "RestService". They build the layouts of
// devpath/nodes/messaging_network.h.
//
// Parameters are taken in text order (a missing one reads as the empty
// text); nodes come zero-filled from NewDeviceNode, so fields whose text does
// not convert stay zero. Only "Dns" rejects text (none names no server);
// otherwise null means the pool ran out, or a node that grows with its text
// would not fit the 16-bit Length.
#include "devpath/nodes/messaging_network.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "devpath/from_text/parsers.h"

namespace {

// Characters before the terminator of a NUL-terminated text.
UINTN WideLength(const CHAR16* Text) {
  UINTN Count = 0;
  while (Text[Count] != 0) ++Count;
  return Count;
}

// The protocol parameter of the IPv4 and IPv6 texts: a protocol word, else
// the number conversion of the text.
UINT16 NetworkProtocol(ParameterCursor* Parameters) {
  return Parameters->WordOrNumber<UINT16>(WordsOf(NetworkProtocolWords));
}

// A number parameter of the UART, of at most Maximum, or the word DEFAULT
// for Default. A number that needs no note is read in the caller's text.
UINT64 UartNumber(ParameterCursor* Parameters, UINT64 Maximum, UINT64 Default) {
  UINT64 Value;
  if (Parameters->NumberInPlace(Maximum, &Value)) return Value;
  const CHAR16* Text = Parameters->Next();
  return SameText(Text, UartDefaultWord) ? Default : Parameters->NumberOfAtMost(Text, Maximum);
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseInfinibandNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT32 ResourceFlags = Parameters->Number<UINT32>();
  const EFI_GUID PortGid = Parameters->Guid();
  const UINT64 ServiceId = Parameters->Number<UINT64>();
  const UINT64 TargetPortId = Parameters->Number<UINT64>();
  const UINT64 DeviceId = Parameters->Number<UINT64>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<InfinibandNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  InfinibandNode::ResourceFlags.Write(Bytes, ResourceFlags);
  InfinibandNode::PortGid.Write(Bytes, PortGid);
  InfinibandNode::ServiceId.Write(Bytes, ServiceId);
  InfinibandNode::TargetPortId.Write(Bytes, TargetPortId);
  InfinibandNode::DeviceId.Write(Bytes, DeviceId);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseMacNode(ParameterCursor* Parameters, KeywordForm) {
  const CHAR16* Address = Parameters->Next();
  const UINT8 IfType = Parameters->Number<UINT8>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<MacNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  MacNode::IfType.Write(Bytes, IfType);
  // Interface types 0 and 1 take a 6-byte address; any other all 32 bytes.
  const UINTN AddressBytes = IfType == 0 || IfType == 1 ? MacNode::EthernetAddressBytes : MacNode::AddressBytes;
  Parameters->HexAddressAt(Bytes + MacNode::MacAddress, AddressBytes, Address, 1);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIpv4Node(ParameterCursor* Parameters, KeywordForm) {
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<Ipv4Node>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Parameters->Ipv4Address(Bytes + Ipv4Node::RemoteIpAddress);
  Ipv4Node::Protocol.Write(Bytes, NetworkProtocol(Parameters));
  Ipv4Node::StaticIpAddress.Write(Bytes, Parameters->Word<UINT8>(WordsOf(Ipv4OriginWords), 0));
  Parameters->Ipv4Address(Bytes + Ipv4Node::LocalIpAddress);
  // Gateway and mask are set together or not at all. A gateway read in the
  // caller's text is not empty; a mask read there after it is not empty
  // either, and goes to its field at once.
  UINT8 Gateway[sizeof(EFI_IPv4_ADDRESS)];
  const CHAR16* GatewayIp = Parameters->Ipv4InPlace(Gateway) ? nullptr : Parameters->Next();
  const bool MaskRead = GatewayIp == nullptr && Parameters->Ipv4InPlace(Bytes + Ipv4Node::SubnetMask);
  const CHAR16* SubnetMask = MaskRead ? nullptr : Parameters->Next();
  if (MaskRead || ((GatewayIp == nullptr || GatewayIp[0] != 0) && SubnetMask[0] != 0)) {
    if (GatewayIp == nullptr) {
      __builtin_memcpy(Bytes + Ipv4Node::GatewayIpAddress, Gateway, sizeof Gateway);
    } else {
      Parameters->Ipv4AddressAt(Bytes + Ipv4Node::GatewayIpAddress, GatewayIp, 5);
    }
    if (!MaskRead) Parameters->Ipv4AddressAt(Bytes + Ipv4Node::SubnetMask, SubnetMask, 6);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIpv6Node(ParameterCursor* Parameters, KeywordForm) {
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<Ipv6Node>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Parameters->Ipv6Address(Bytes + Ipv6Node::RemoteIpAddress);
  Ipv6Node::Protocol.Write(Bytes, NetworkProtocol(Parameters));
  // 0 static, 1 stateless, and stateful for any other text, empty included.
  Ipv6Node::IpAddressOrigin.Write(Bytes, Parameters->Word<UINT8>(WordsOf(Ipv6OriginWords), 2));
  Parameters->Ipv6Address(Bytes + Ipv6Node::LocalIpAddress);
  // Prefix length and gateway are set together or not at all. A prefix
  // length read in the caller's text is not empty; a gateway read there
  // after it is not empty either, and goes to its field at once.
  UINT64 Prefix;
  const CHAR16* PrefixText = Parameters->NumberInPlace(AllOnes<UINT8>(), &Prefix) ? nullptr : Parameters->Next();
  const bool GatewayRead = PrefixText == nullptr && Parameters->Ipv6InPlace(Bytes + Ipv6Node::GatewayIpAddress);
  const CHAR16* GatewayIp = GatewayRead ? nullptr : Parameters->Next();
  if (GatewayRead || ((PrefixText == nullptr || PrefixText[0] != 0) && GatewayIp[0] != 0)) {
    Ipv6Node::PrefixLength.Write(
        Bytes, PrefixText == nullptr ? static_cast<UINT8>(Prefix) : Parameters->NumberAt<UINT8>(PrefixText, 5));
    if (!GatewayRead) Parameters->Ipv6AddressAt(Bytes + Ipv6Node::GatewayIpAddress, GatewayIp, 6);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUartNode(ParameterCursor* Parameters, KeywordForm) {
  // The word DEFAULT stores the usual 115200 baud and 8 data bits.
  const UINT64 BaudRate = UartNumber(Parameters, AllOnes<UINT64>(), 115200);
  const UINT8 DataBits = static_cast<UINT8>(UartNumber(Parameters, AllOnes<UINT8>(), 8));
  // The first letter alone decides the parity: "Even" is even. A parameter
  // of that letter alone is read in the caller's text.
  UINT32 ParityWord;
  if (!Parameters->WordInPlace(WordsOf(UartParityWords), &ParityWord)) {
    const CHAR16* ParityText = Parameters->Next();
    const CHAR16 Letter[2] = {ParityText[0], 0};
    if (!ParameterCursor::FindWord(WordsOf(UartParityWords), Letter, &ParityWord)) {
      ParityWord = Parameters->NumberOf<UINT8>(ParityText);
    }
  }
  const UINT8 Parity = static_cast<UINT8>(ParityWord);
  // Stop bits as written ("2" is two, code 3); any other text is the code.
  const UINT8 StopBits = Parameters->WordOrNumber<UINT8>(WordsOf(UartStopBitsWords));

  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<UartNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  UartNode::BaudRate.Write(Bytes, BaudRate);
  UartNode::DataBits.Write(Bytes, DataBits);
  UartNode::Parity.Write(Bytes, Parity);
  UartNode::StopBits.Write(Bytes, StopBits);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseIscsiNode(ParameterCursor* Parameters, KeywordForm) {
  const CHAR16* TargetName = Parameters->Next();
  const UINT16 PortalGroupTag = Parameters->Number<UINT16>();
  const UINT64 Lun = Parameters->Number<UINT64>();
  // No digests and mutual CHAP unless the words say otherwise.
  UINT16 LoginOption = 0;
  if (Parameters->Word<UINT8>(WordsOf(IscsiDigestWords), 0) != 0) LoginOption |= IscsiNode::HeaderDigestCrc32c;
  if (Parameters->Word<UINT8>(WordsOf(IscsiDigestWords), 0) != 0) LoginOption |= IscsiNode::DataDigestCrc32c;
  LoginOption |= Parameters->Word<UINT16>(WordsOf(IscsiAuthenticationWords), 0);
  // TCP (0) when empty or "TCP"; any other text is the reserved value 1.
  const CHAR16* ProtocolText = Parameters->Next();
  const UINT16 Protocol =
      ProtocolText[0] == 0 ? 0 : Parameters->WordOf<UINT16>(WordsOf(IscsiProtocolWords), ProtocolText, 1);

  // The node is the 18 fixed bytes, the name and its NUL: a name of more
  // than 65535 − 19 = 65516 characters does not fit the 16-bit Length.
  constexpr UINTN MaxNameLength = MaximumNodeLength - IscsiNode::MinimumLength;
  const UINTN NameLength = WideLengthBounded(TargetName, MaxNameLength + 1);
  if (NameLength > MaxNameLength) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<IscsiNode>(IscsiNode::MinimumLength + NameLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  // Each character keeps its low 8 bits; the NUL after them is already there.
  for (UINTN Index = 0; Index < NameLength; ++Index) {
    Bytes[IscsiNode::TargetName + Index] = static_cast<UINT8>(TargetName[Index]);
  }
  IscsiNode::TargetPortalGroupTag.Write(Bytes, PortalGroupTag);
  WriteUint64BigEndian(Bytes + IscsiNode::Lun, Lun);
  IscsiNode::LoginOption.Write(Bytes, LoginOption);
  IscsiNode::NetworkProtocol.Write(Bytes, Protocol);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseVlanNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT16 VlanId = Parameters->Number<UINT16>();
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<VlanNode>();
  if (Node == nullptr) return nullptr;
  VlanNode::VlanId.Write(NodeBytes(Node), VlanId);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseDnsNode(ParameterCursor* Parameters, KeywordForm) {
  // 5 fixed bytes and 16 per server: at most (65535 − 5) / 16 = 4095 servers
  // fit the 16-bit Length.
  constexpr UINTN MaxServers = (MaximumNodeLength - DnsNode::Size) / DnsNode::EntryBytes;

  // Count the servers on a copy, so that the text stays whole for the scan
  // below.
  const CHAR16* Text = Parameters->Remaining();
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

  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<DnsNode>(DnsNode::Size + Servers * DnsNode::EntryBytes);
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
  DnsNode::IsIPv6.Write(Bytes, IsIpv6);

  for (UINTN Index = 0; Index < Servers; ++Index) {
    UINT8* Entry = Bytes + DnsNode::DnsServerIp + Index * DnsNode::EntryBytes;
    if (IsIpv6) {
      Parameters->Ipv6Address(Entry);
    } else {
      Parameters->Ipv4Address(Entry);
    }
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUriNode(ParameterCursor* Parameters, KeywordForm) {
  const CHAR16* Uri = Parameters->Next();
  // 4 header bytes and one per character: the text is cut at 65535 − 4 =
  // 65531 characters so that Length fits in 16 bits.
  constexpr UINTN MaxUriLength = MaximumNodeLength - UriNode::Size;
  const UINTN UriLength = WideLengthBounded(Uri, MaxUriLength);
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<UriNode>(UriNode::Size + UriLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  for (UINTN Index = 0; Index < UriLength; ++Index) Bytes[UriNode::Uri + Index] = static_cast<UINT8>(Uri[Index]);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothNode(ParameterCursor* Parameters, KeywordForm) {
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<BluetoothNode>();
  if (Node == nullptr) return nullptr;
  Parameters->HexAddress(NodeBytes(Node) + BluetoothNode::BdAddr, BluetoothNode::AddressBytes);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseWiFiNode(ParameterCursor* Parameters, KeywordForm) {
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<WiFiNode>();
  if (Node == nullptr) return nullptr;
  const CHAR16* Name = Parameters->Next();
  // A longer name is cut to the 32 characters that the field holds.
  const UINTN NameLength = WideLengthBounded(Name, WiFiNode::SSIdBytes);
  UINT8* Bytes = NodeBytes(Node);
  for (UINTN Index = 0; Index < NameLength; ++Index) Bytes[WiFiNode::SSId + Index] = static_cast<UINT8>(Name[Index]);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothLeNode(ParameterCursor* Parameters, KeywordForm) {
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<BluetoothLeNode>();
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Parameters->HexAddress(Bytes + BluetoothLeNode::Address, BluetoothLeNode::AddressBytes);
  BluetoothLeNode::AddressType.Write(Bytes, Parameters->Number<UINT8>());
  return Node;
}

// Text form RestService(Service, AccessMode), and for Service 255 (the
// vendor form) RestService(255, AccessMode, Guid, Data): the node holds
// half as many data bytes as Data has characters, rounded up, and data that
// is not all pairs of hexadecimal digits leaves them zero, as for the vendor
// nodes. Any other Service takes two parameters. Length is 16 bits: a Data
// of more than 2 * (65535 − 22) characters gives null.
EFI_DEVICE_PATH_PROTOCOL* ParseRestServiceNode(ParameterCursor* Parameters, KeywordForm) {
  const UINT8 Service = Parameters->Number<UINT8>();
  const UINT8 AccessMode = Parameters->Number<UINT8>();
  if (Service != RestServiceNode::VendorService) {
    EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<RestServiceNode>();
    if (Node == nullptr) return nullptr;
    RestServiceNode::RestService.Write(NodeBytes(Node), Service);
    RestServiceNode::AccessMode.Write(NodeBytes(Node), AccessMode);
    return Node;
  }
  const EFI_GUID Guid = Parameters->Guid();
  const CHAR16* DataText = Parameters->Next();
  constexpr UINTN MaximumDataCharacters = 2 * (MaximumNodeLength - RestServiceNode::VendorSize);
  const UINTN DataCharacters = WideLengthBounded(DataText, MaximumDataCharacters + 1);
  if (DataCharacters > MaximumDataCharacters) return nullptr;
  const UINTN DataBytes = (DataCharacters + 1) / 2;
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode<RestServiceNode>(RestServiceNode::VendorSize + DataBytes);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  RestServiceNode::RestService.Write(Bytes, Service);
  RestServiceNode::AccessMode.Write(Bytes, AccessMode);
  RestServiceNode::VendorServiceGuid.Write(Bytes, Guid);
  HexTextToBytes(DataText, 2 * DataBytes, Bytes + RestServiceNode::VendorData, DataBytes);
  return Node;
}
