// Printers of the messaging network, serial and wireless nodes: MAC, IPv4,
// IPv6, Infiniband, Uart, iSCSI, Vlan, Dns, Uri, Bluetooth, Wi-Fi,
// BluetoothLE and RestService. Layouts: devpath/nodes/messaging_network.h.
//
// Whole-path conversion calls these printers only for nodes at least as long
// as their fixed part (IPv4 19, IPv6 43, Dns 5, Uri 4, iSCSI 19) and with the
// iSCSI target name terminated inside the node; the variable extents below
// are still computed so that a shorter Length cannot underflow.
#include "devpath/nodes/messaging_network.h"
#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/to_text/printers.h"
#include "print/text_writer.h"

namespace {

// One append of the address as "%d.%d.%d.%d", instead of four number
// directives (at most 15 characters). Used by the Dns printer.
void AppendIpv4Text(TextAccumulator* Str, const UINT8* Address) {
  TextWriter<15> Text(Str);
  Text.Ipv4(Address).Finish();
}

// The 39 characters of an IPv6 address: eight groups of four digits and
// seven colons.
constexpr UINTN Ipv6TextLength = 39;

// The protocol place of the IPv4 and IPv6 texts: its word, or "0x%x"; a
// word is copied with its terminator.
constexpr UINTN ProtocolLimit = 8;
static_assert(LongestText(NetworkProtocolWords, &FieldWord::Word) + 1 <= ProtocolLimit && 2 + 4 <= ProtocolLimit,
              "every protocol word and its terminator, and 0x with four digits, fit the limit");
void WriteProtocol(TextWriterBase& Text, UINT16 Protocol) {
  const FieldWord* Row = RowOfValue(WordsOf(NetworkProtocolWords), Protocol);
  if (Row != nullptr) {
    Text.KnownText(Row->Word, Row->Length);
  } else {
    Text.PrefixedHex(Protocol);
  }
}

// Bytes of a node past its fixed part, 0 for a node shorter than that part.
UINTN VariableBytes(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN FixedSize) {
  const UINTN Length = NodeLength(Node);
  return Length > FixedSize ? Length - FixedSize : 0;
}

}  // namespace

void AppendIpv6Text(TextAccumulator* Str, const UINT8* Address) {
  TextWriter<Ipv6TextLength> Text(Str);
  Text.Ipv6(Address).Finish();
}

void PrintMacNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT8 IfType = MacNode::IfType.Read(Bytes);
  // Interface types 0 and 1 carry a 6-byte address; any other shows all 32.
  const UINTN Shown = IfType == 0 || IfType == 1 ? MacNode::EthernetAddressBytes : MacNode::AddressBytes;
  // "MAC(", the address as hexadecimal pairs and ",0x%x)", written directly.
  TextWriter<4 + 2 * MacNode::AddressBytes + 6> Text(Str);
  Text.Literal(u"MAC(");
  for (UINTN Index = 0; Index < Shown; ++Index) Text.HexDigits(Bytes[MacNode::MacAddress + Index], 2);
  Text.Literal(u",0x").Hex(IfType).Character(u')').Finish();
}

// The whole text is written directly as one append: "IPv4(%s)" under
// DisplayOnly, else "IPv4(%s,", the protocol word or "0x%x", and
// ",%s,%s,%s,%s)" or ",%s,%s)", each address as "%d.%d.%d.%d".
void PrintIpv4Node(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  constexpr UINTN WordLimit = 8;
  static_assert(ValuesAreRows(Ipv4OriginWords), "the origin's row is its value");
  static_assert(ProtocolLimit <= WordLimit && LongestText(Ipv4OriginWords, &FieldWord::Word) + 1 <= WordLimit,
                "the protocol and origin words fit the bound");
  TextWriter<5 + 4 * 16 + 2 * (WordLimit + 1) + 1> Text(Str);
  Text.Literal(u"IPv4(").Ipv4(Bytes + Ipv4Node::RemoteIpAddress);
  if (DisplayOnly) {
    Text.Character(u')').Finish();
    return;
  }
  Text.Character(u',');
  WriteProtocol(Text, Ipv4Node::Protocol.Read(Bytes));
  const FieldWord& Origin = Ipv4OriginWords[Ipv4Node::StaticIpAddress.Read(Bytes) != 0 ? 1 : 0];
  Text.Character(u',').KnownText(Origin.Word, Origin.Length).Character(u',').Ipv4(Bytes + Ipv4Node::LocalIpAddress);
  // Gateway and mask exist only in the full-size node.
  if (NodeLength(Node) == Ipv4Node::Size) {
    Text.Character(u',').Ipv4(Bytes + Ipv4Node::GatewayIpAddress).Character(u',').Ipv4(Bytes + Ipv4Node::SubnetMask);
  }
  Text.Character(u')').Finish();
}

// The whole text is written directly as one append, as for IPv4:
// "IPv6(%s)" under DisplayOnly, else "IPv6(%s,", the protocol word or
// "0x%x", and ",%s,%s,0x%x,%s)" or ",%s,%s)", each address as eight groups
// of four hexadecimal digits.
void PrintIpv6Node(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  constexpr UINTN WordLimit = 22;
  static_assert(ProtocolLimit <= WordLimit && LongestText(Ipv6OriginWords, &FieldWord::Word) <= WordLimit,
                "the protocol and origin words fit the bound");
  // "IPv6(", three addresses and the commas after them, two words and their
  // commas, "0x" and two digits of prefix length, and ")".
  TextWriter<5 + 3 * (Ipv6TextLength + 1) + 2 * (WordLimit + 1) + 4 + 1> Text(Str);
  Text.Literal(u"IPv6(").Ipv6(Bytes + Ipv6Node::RemoteIpAddress);
  if (DisplayOnly) {
    Text.Character(u')').Finish();
    return;
  }
  Text.Character(u',');
  WriteProtocol(Text, Ipv6Node::Protocol.Read(Bytes));
  const UINT8 Origin = Ipv6Node::IpAddressOrigin.Read(Bytes);
  Text.Character(u',').Text(WordOfValue(WordsOf(Ipv6OriginWords), Origin > 2 ? 2 : Origin), WordLimit);
  Text.Character(u',').Ipv6(Bytes + Ipv6Node::LocalIpAddress);
  // Prefix length and gateway exist only in the full-size node.
  if (NodeLength(Node) == Ipv6Node::Size) {
    Text.Literal(u",0x").Hex(Ipv6Node::PrefixLength.Read(Bytes)).Character(u',');
    Text.Ipv6(Bytes + Ipv6Node::GatewayIpAddress);
  }
  Text.Character(u')').Finish();
}

void PrintInfinibandNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const EFI_GUID PortGid = InfinibandNode::PortGid.Read(Bytes);
  AppendFormatted(Str, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", InfinibandNode::ResourceFlags.Read(Bytes), &PortGid,
                  InfinibandNode::ServiceId.Read(Bytes), InfinibandNode::TargetPortId.Read(Bytes),
                  InfinibandNode::DeviceId.Read(Bytes));
}

namespace {

// The UART words, and the rate's and data bits' "DEFAULT", fit this bound.
constexpr UINTN UartWordLimit = 8;
static_assert(ValuesAreRows(UartParityWords) && ValuesAreRows(UartStopBitsWords), "the UART codes are their rows");
static_assert(LongestText(UartParityWords, &FieldWord::Word) <= UartWordLimit &&
                  LongestText(UartStopBitsWords, &FieldWord::Word) <= UartWordLimit &&
                  sizeof UartDefaultWord / sizeof(CHAR16) - 1 <= UartWordLimit,
              "the UART words fit the bound");
// "Uart(", the rate (at most 20 digits), three words and four separators.
constexpr UINTN UartTextLimit = 5 + 20 + 3 * UartWordLimit + 4;

// The first letters of a table's words, row by row, a byte each in one
// value: the printer takes a word's letter by a shift of an immediate
// instead of two loads through the table.
template <UINTN Count>
constexpr UINT64 FirstLetters(const FieldWord (&Rows)[Count]) {
  UINT64 Letters = 0;
  for (UINTN Row = 0; Row < Count; ++Row) Letters |= static_cast<UINT64>(Rows[Row].Word[0]) << (8 * Row);
  return Letters;
}
template <UINTN Count>
constexpr bool LettersFitBytes(const FieldWord (&Rows)[Count]) {
  if (Count > 8) return false;
  for (const FieldWord& Row : Rows) {
    if (Row.Word[0] == 0 || Row.Word[0] > 0x7F) return false;
  }
  return true;
}
constexpr UINT64 UartParityLetters = FirstLetters(UartParityWords);
constexpr UINT64 UartStopBitsLetters = FirstLetters(UartStopBitsWords);
// The one stop-bits word of more than a letter ("1.5"): its first letter as
// the others', then the rest.
constexpr UINTN UartLongStopBitsRow = 2;
constexpr UINTN UartLongStopBitsLength = 3;
constexpr bool StopBitsWordsAreLettersAndTheLongOne() {
  for (UINTN Row = 0; Row < sizeof UartStopBitsWords / sizeof UartStopBitsWords[0]; ++Row) {
    if (UartStopBitsWords[Row].Length != (Row == UartLongStopBitsRow ? UartLongStopBitsLength : 1)) return false;
  }
  return true;
}
static_assert(LongestText(UartParityWords, &FieldWord::Word) == 1, "every parity word is one letter");
static_assert(LettersFitBytes(UartParityWords) && LettersFitBytes(UartStopBitsWords),
              "the first letters are ASCII, one byte each in a 64-bit value");
static_assert(StopBitsWordsAreLettersAndTheLongOne(), "the stop-bits words are letters but for the long one");

// The letter of a code in a table of letters by rows, "x" for a code
// without a word.
CHAR16 LetterAtCode(UINT64 Letters, UINTN Rows, UINT8 Code) {
  return Code < Rows ? static_cast<CHAR16>((Letters >> (8 * Code)) & 0xFF) : u'x';
}

// The rate or the data bits that the printer does not write itself: "%lu",
// or "DEFAULT" for 0. Out of line, so that the image holds this code once.
__attribute__((noinline)) CHAR16* WriteUartNumber(CHAR16* To, UINT64 Number) {
  return Number == 0 ? WriteLiteral(To, UartDefaultWord) : WriteDecimal(To, Number);
}

}  // namespace

// "Uart(%lu," or "Uart(%s,", "%d," or "%s," and "%c,%s)", written in place
// when the room left holds the longest text (always, in whole-path
// conversion); otherwise in a local buffer appended with AppendText, which
// grows the accumulator by its rule for the text's length.
void PrintUartNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  CHAR16 Local[UartTextLimit];
  const bool InPlace = RoomInPlace(Str, UartTextLimit);
  CHAR16* const Start = InPlace ? Str->Str + Str->Count : Local;
  CHAR16* To = WriteLiteral(Start, u"Uart(");
  // The rate's halves are read apart: the common rate, a low half of 1 to
  // 2^32 - 1 under a high half of 0, is written here, any other by
  // WriteUartNumber. BaudRate is unsigned: a signed directive would print a
  // rate of 2^63 or more as a negative number, which reads back as 0.
  const UINT32 LowRate = ReadUint32(Bytes + UartNode::BaudRate);
  if (LowRate != 0 && ReadUint32(Bytes + UartNode::BaudRate + 4) == 0) {
    To = WriteDecimal32(To, LowRate);
  } else {
    To = WriteUartNumber(To, UartNode::BaudRate.Read(Bytes));
  }
  *To++ = u',';
  const UINT8 DataBits = UartNode::DataBits.Read(Bytes);
  if (static_cast<UINT8>(DataBits - 1) < 9) {
    *To++ = static_cast<CHAR16>(u'0' + DataBits);
  } else {
    To = WriteUartNumber(To, DataBits);
  }
  *To++ = u',';
  // The parity is a letter ("%c"); a parity or stop-bits code without a
  // word shows as "x".
  To[0] =
      LetterAtCode(UartParityLetters, sizeof UartParityWords / sizeof UartParityWords[0], UartNode::Parity.Read(Bytes));
  To[1] = u',';
  const UINT8 StopBits = UartNode::StopBits.Read(Bytes);
  To[2] = LetterAtCode(UartStopBitsLetters, sizeof UartStopBitsWords / sizeof UartStopBitsWords[0], StopBits);
  // The rest of the one word of more than a letter ("1.5"), counted only
  // for that word.
  To[3] = UartStopBitsWords[UartLongStopBitsRow].Word[1];
  To[4] = UartStopBitsWords[UartLongStopBitsRow].Word[2];
  To += StopBits == UartLongStopBitsRow ? 5 : 3;
  *To++ = u')';
  if (!InPlace) {
    AppendText(Str, Local, static_cast<UINTN>(To - Local));
    return;
  }
  *To = 0;
  Str->Count += static_cast<UINTN>(To - Start);
}

void PrintIscsiNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  // The target name's NUL lies inside the node (checked before the call).
  AppendFormatted(Str, u"iSCSI(%a,0x%x,0x", reinterpret_cast<const CHAR8*>(Bytes + IscsiNode::TargetName),
                  IscsiNode::TargetPortalGroupTag.Read(Bytes));
  AppendHexBytes(Str, Bytes + IscsiNode::Lun, IscsiNode::LunBytes);

  const UINT16 LoginOption = IscsiNode::LoginOption.Read(Bytes);
  const FieldWords Digests = WordsOf(IscsiDigestWords);
  const UINT32 Authentication = (LoginOption & IscsiNode::AuthenticationNone) != 0 ? IscsiNode::AuthenticationNone
                                : (LoginOption & IscsiNode::AuthenticationChapUni) != 0
                                    ? IscsiNode::AuthenticationChapUni
                                    : 0;
  AppendFormatted(Str, u",%s,%s,%s,%s)", WordOfValue(Digests, (LoginOption & IscsiNode::HeaderDigestCrc32c) != 0),
                  WordOfValue(Digests, (LoginOption & IscsiNode::DataDigestCrc32c) != 0),
                  WordOfValue(WordsOf(IscsiAuthenticationWords), Authentication),
                  WordOfValue(WordsOf(IscsiProtocolWords), IscsiNode::NetworkProtocol.Read(Bytes) != 0));
}

void PrintVlanNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u"Vlan(%d)", VlanNode::VlanId.Read(NodeBytes(Node)));
}

void PrintDnsNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  // Whole entries only: a partial entry at the end of the node is not shown.
  const UINTN Servers = VariableBytes(Node, DnsNode::Size) / DnsNode::EntryBytes;
  const BOOLEAN IsIpv6 = DnsNode::IsIPv6.Read(Bytes) != 0;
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
  // The text of "Uri(%a)" of that copy, written directly as one append: the
  // bytes up to the first NUL or the node's end, each widened.
  const UINT8* Uri = NodeBytes(Node) + UriNode::Uri;
  // When the room left holds the longest text (always, in whole-path
  // conversion), the bytes are widened there in the pass that finds the NUL.
  if (RoomInPlace(Str, 5 + UriBytes)) {
    CHAR16* const To = Str->Str + Str->Count;
    To[0] = u'U';
    To[1] = u'r';
    To[2] = u'i';
    To[3] = u'(';
    const UINTN Shown = CopyNarrowText(To + 4, Uri, UriBytes);
    To[4 + Shown] = u')';
    To[5 + Shown] = 0;
    Str->Count += 5 + Shown;
    return;
  }
  UINTN Shown = 0;
  while (Shown < UriBytes && Uri[Shown] != 0) ++Shown;
  CHAR16* To = AppendUnwritten(Str, 4 + Shown + 1);
  if (To == nullptr) return;
  To[0] = u'U';
  To[1] = u'r';
  To[2] = u'i';
  To[3] = u'(';
  CopyNarrowText(To + 4, Uri, Shown);
  To[4 + Shown] = u')';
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
  AppendFormatted(Str, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", Address[0], Address[1], Address[2], Address[3],
                  Address[4], Address[5], BluetoothLeNode::AddressType.Read(Bytes));
}

// RestService(Service,AccessMode) in decimal, and for the vendor form
// RestService(255,AccessMode,Guid) with ",Data" when the node holds vendor
// data. A standard-form node that is not exactly 6 bytes long and a
// vendor-form node shorter than 22 bytes have no such text that reads back
// to the same bytes: they print in the generic form.
void PrintRestServiceNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 Length = NodeLength(Node);
  const UINT8 Service = RestServiceNode::RestService.Read(Bytes);
  const UINT8 AccessMode = RestServiceNode::AccessMode.Read(Bytes);
  if (Service != RestServiceNode::VendorService) {
    if (Length != RestServiceNode::Size) {
      AppendGenericNodeText(Str, Node);
    } else {
      AppendFormatted(Str, u"RestService(%d,%d)", Service, AccessMode);
    }
    return;
  }
  if (Length < RestServiceNode::VendorSize) {
    AppendGenericNodeText(Str, Node);
    return;
  }
  const EFI_GUID Guid = RestServiceNode::VendorServiceGuid.Read(Bytes);
  AppendFormatted(Str, u"RestService(%d,%d,%g", Service, AccessMode, &Guid);
  if (Length > RestServiceNode::VendorSize) {
    AppendFormatted(Str, u",");
    AppendHexBytes(Str, Bytes + RestServiceNode::VendorData, Length - RestServiceNode::VendorSize);
  }
  AppendFormatted(Str, u")");
}
