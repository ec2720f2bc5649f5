// Round trip: for a text that parses, the text of the path parses back to the
// same bytes. The input is read as UCS-2 and converted to a path; the path is
// printed with DisplayOnly 0 and AllowShortcuts 0 and 1 (the display forms
// drop fields by design), and that text is converted again.
//
// Each node is checked on its own (its text alone must give back its bytes)
// and the whole path once more, so that the separators are checked too. A
// node that prints in the generic form must always come back. A node that
// prints through its printer comes back unless its bytes are one of the lossy
// forms below (RestService and NVMEoF have none: a node of theirs that no
// text of their keyword carries prints in the generic form): texts that, by the definition of each printer and parser,
// do not carry every byte of the node. These are the byte-level counterparts of the lossy texts of
// tests/round_trip_test.cpp, found by running this target; each rule names the node kind, the field values and the
// reason, and anything outside them that does not come back is a finding.
//
// The end-of-entire-path node ends the path whatever follows, so only the
// nodes before it are compared.
#include <cstdio>
#include <string>
#include <vector>

#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/device_path_text.h"
#include "devpath/from_text/parsers.h"
#include "devpath/nodes/generic.h"
#include "devpath/nodes/hardware_acpi.h"
#include "devpath/nodes/media_bbs.h"
#include "devpath/nodes/messaging_network.h"
#include "devpath/nodes/messaging_storage.h"
#include "devpath/nodes/vendor.h"
#include "devpath/to_text/printers.h"
#include "fuzz/fuzz_support.h"
#include "host/text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A node of the path: its bytes, Length of them.
struct Node {
  const std::uint8_t* bytes;
  std::size_t length;
  std::uint8_t Type() const { return bytes[0]; }
  std::uint8_t SubType() const { return bytes[1]; }
  std::uint8_t At(std::size_t offset) const { return bytes[offset]; }
  std::uint16_t U16(std::size_t offset) const { return ReadUint16(bytes + offset); }
  std::uint32_t U32(std::size_t offset) const { return ReadUint32(bytes + offset); }
  std::uint64_t U64(std::size_t offset) const { return ReadUint64(bytes + offset); }
  EFI_GUID Guid(std::size_t offset) const { return ReadGuid(bytes + offset); }
  bool AllZero(std::size_t from, std::size_t to) const {
    for (std::size_t index = from; index < to; ++index) {
      if (bytes[index] != 0) return false;
    }
    return true;
  }
  // Offset of the first 0 byte at or after offset, or length.
  std::size_t AsciiEnd(std::size_t offset) const {
    while (offset < length && bytes[offset] != 0) ++offset;
    return offset;
  }
};

// Whether text can stand as a parameter: a ',' would end it, and a
// parenthesis that does not pair up inside it would end the node's text (or
// unbalance the whole text).
template <typename Character>
bool FitsParameter(const Character* text, std::size_t count) {
  long depth = 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (text[index] == ',') return false;
    if (text[index] == '(') ++depth;
    if (text[index] == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

bool AsciiFitsParameter(const Node& node, std::size_t from, std::size_t to) {
  return FitsParameter(node.bytes + from, to - from);
}

// The SAS and SasEx topology word reads back unless the printer shows none
// of it (no topology, yet other bits set) or drops the drive bay byte
// (a device without a bay).
bool SasTopologyReadsBack(std::uint16_t topology) {
  const std::uint8_t low = static_cast<std::uint8_t>(topology);
  if ((low & 0x80) != 0 || (topology & 0x0F) > 2) return true;
  if ((low & 0x8F) == 0) return topology == 0;
  if ((topology & 0x0F) == 1) return (topology >> 8) == 0;
  return true;
}

// The text of a file path reads back as one file-path node holding the same
// characters: no '/' or ',' outside parentheses, parentheses that pair up,
// and not the form Keyword(...) of a keyword of the parser table.
bool FilePathReadsBack(const std::u16string& path) {
  if (path.empty()) return false;  // an empty path prints nothing at all
  long depth = 0;
  for (char16_t character : path) {
    if (character == u'(') ++depth;
    if (character == u')' && --depth < 0) return false;
    if (depth == 0 && (character == u'/' || character == u',')) return false;
  }
  if (depth != 0) return false;
  const std::size_t open = path.find(u'(');
  if (open == std::u16string::npos || path.back() != u')') return true;
  std::size_t close = open;
  for (long level = 0; close < path.size(); ++close) {
    if (path[close] == u'(') ++level;
    if (path[close] == u')' && --level == 0) break;
  }
  if (close != path.size() - 1) return true;
  const std::u16string keyword = path.substr(0, open);
  for (const TextToNodeRow* row = TextToNodeTable; row->Keyword != nullptr; ++row) {
    if (keyword == row->Keyword) return false;
  }
  return true;
}

// Fixed-size kinds, with the size of their layout. A printer reads the
// layout's offsets only, so a longer node loses the bytes after them; the
// short IPv4 and IPv6 forms are printed without the fields they lack, which
// read back as zero in a full-size node.
struct FixedKind {
  std::uint8_t type, sub_type;
  std::size_t size;
};
constexpr FixedKind kFixedKinds[] = {
    {1, 1, PciNode::Size},           {1, 2, PcCardNode::Size},
    {1, 3, MemoryMappedNode::Size},  {1, 5, CtrlNode::Size},
    {1, 6, BmcNode::Size},           {2, 1, AcpiNode::Size},
    {3, 1, AtaNode::Size},           {3, 2, ScsiNode::Size},
    {3, 3, FibreNode::Size},         {3, 21, FibreExNode::Size},
    {3, 22, SasExNode::Size},        {3, 23, NvmeNode::Size},
    {3, 25, UfsNode::Size},          {3, 26, SdNode::Size},
    {3, 29, EmmcNode::Size},         {3, 4, I1394Node::Size},
    {3, 5, UsbNode::Size},           {3, 17, UnitNode::Size},
    {3, 15, UsbClassNode::Size},     {3, 18, SataNode::Size},
    {3, 6, I2oNode::Size},           {3, 11, MacNode::Size},
    {3, 12, Ipv4Node::Size},         {3, 13, Ipv6Node::Size},
    {3, 9, InfinibandNode::Size},    {3, 14, UartNode::Size},
    {3, 20, VlanNode::Size},         {3, 27, BluetoothNode::Size},
    {3, 28, WiFiNode::Size},         {3, 30, BluetoothLeNode::Size},
    {4, 1, HardDriveNode::Size},     {4, 2, CdromNode::Size},
    {4, 5, MediaProtocolNode::Size}, {4, 7, FvNode::Size},
    {4, 6, FvFileNode::Size},        {4, 8, OffsetNode::Size},
    {4, 9, RamDiskNode::Size},       {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4},
    {2, 4, NvdimmAcpiAdrNode::Size}, {3, 32, NvdimmNamespaceNode::Size},
};

// Why the printer's text of this node does not carry all of its bytes, or
// null when it does. Only for nodes that print through their printer.
const char* LossyReason(const Node& node, bool shortcuts) {
  for (const FixedKind& kind : kFixedKinds) {
    if (kind.type == node.Type() && kind.sub_type == node.SubType() && node.length != kind.size) {
      return node.length < kind.size ? "the short form of the node shows only its first fields"
                                     : "the bytes after the layout are not shown";
    }
  }
  switch (node.Type() << 8 | node.SubType()) {
    case 0x0201:  // Acpi
      if ((node.U32(AcpiNode::HID) & 0xFFFF) != PnpVendorCode)
        return "the eight-digit HID form reads back as three EISA letters and a product number";
      return nullptr;
    case 0x0202: {  // AcpiEx: HIDSTR, UIDSTR, CIDSTR in the node; the text shows HIDSTR, CIDSTR, UIDSTR
      const std::size_t hid_end = node.AsciiEnd(AcpiExNode::Strings);
      const std::size_t uid_end = node.AsciiEnd(hid_end + 1);
      const std::size_t cid_end = node.AsciiEnd(uid_end + 1);
      if (cid_end + 1 != node.length) return "the bytes after the third string are not shown";
      if (((node.U32(AcpiExNode::HID) | node.U32(AcpiExNode::CID)) & 0x8000) != 0)
        return "bit 15 of an EISA id has no letter in its text";
      std::string strings(node.bytes + AcpiExNode::Strings, node.bytes + hid_end);
      strings.append(node.bytes + uid_end + 1, node.bytes + cid_end);
      strings.append(node.bytes + hid_end + 1, node.bytes + uid_end);
      if (!FitsParameter(strings.data(), strings.size()))
        return "a string holds a ',', or the strings hold parentheses that do not pair up";
      const bool only_uid_string = hid_end == AcpiExNode::Strings && cid_end == uid_end + 1 && uid_end > hid_end + 1;
      if (only_uid_string && node.U32(AcpiExNode::UID) != 0) return "the AcpiExp form does not show UID";
      return nullptr;
    }
    case 0x0203:  // AcpiAdr
      if ((node.length - AcpiAdrNode::FurtherADR) % AcpiAdrNode::AdrBytes != 0)
        return "a trailing part of a 4-byte address is not shown";
      return nullptr;
    case 0x030A: {  // messaging vendor node: the standard forms under AllowShortcuts
      if (!shortcuts) return nullptr;
      const EFI_GUID guid = node.Guid(VendorNode::Guid);
      for (const EFI_GUID* bare :
           {&PcAnsiTerminalGuid, &Vt100TerminalGuid, &Vt100PlusTerminalGuid, &Utf8TerminalGuid, &DebugPortGuid}) {
        if (SameGuid(guid, *bare) && node.length != VendorNode::Size)
          return "the terminal and debug-port forms show no vendor data";
      }
      // A UART flow-control or SAS node shorter than its layout prints in
      // the general VenMsg form, which shows every byte.
      if (SameGuid(guid, UartFlowControlGuid) && node.length >= UartFlowControlNode::Size) {
        if (node.length > UartFlowControlNode::Size) return "the UartFlowCtrl form shows no further data";
        if (node.U32(UartFlowControlNode::FlowControlMap) > UartFlowControlNode::XonXoffFlowControl)
          return "the UartFlowCtrl form shows bits 0 and 1 only, and nothing at all when both are set";
      }
      if (SameGuid(guid, SasDeviceGuid) && node.length >= SasNode::Size) {
        if (node.length > SasNode::Size) return "the SAS form shows no further data";
        if (!SasTopologyReadsBack(node.U16(SasNode::DeviceTopology)))
          return "the topology text drops bits that it does not decode";
      }
      return nullptr;
    }
    case 0x0301:  // Ata
      if (node.At(AtaNode::PrimarySecondary) > 1 || node.At(AtaNode::SlaveMaster) > 1)
        return "a channel or drive other than 0 and 1 reads as primary or master";
      return nullptr;
    case 0x0303:  // Fibre
    case 0x0315:  // FibreEx
      if (node.U32(FibreNode::Reserved) != 0) return "Reserved is not shown";
      return nullptr;
    case 0x0304:  // I1394
      if (node.U32(I1394Node::Reserved) != 0) return "Reserved is not shown";
      return nullptr;
    case 0x0316:  // SasEx
      if (!SasTopologyReadsBack(node.U16(SasExNode::DeviceTopology)))
        return "the topology text drops bits that it does not decode";
      return nullptr;
    case 0x0310: {  // UsbWwid: the serial number in UCS-2 characters up to Length
      if ((node.length - UsbWwidNode::Size) % 2 != 0) return "a trailing odd byte is no character";
      std::u16string serial;
      for (std::size_t offset = UsbWwidNode::SerialNumber; offset < node.length; offset += 2) {
        if (node.U16(offset) == 0) return "the serial number text ends at its first NUL";
        serial += static_cast<char16_t>(node.U16(offset));
      }
      if (!FitsParameter(serial.data(), serial.size())) return "the serial holds a ',' or an unpaired parenthesis";
      return nullptr;
    }
    case 0x030B:  // MAC
      if (node.At(MacNode::IfType) <= 1 && !node.AllZero(MacNode::MacAddress + MacNode::EthernetAddressBytes,
                                                         MacNode::MacAddress + MacNode::AddressBytes))
        return "an Ethernet MAC form shows 6 of the 32 address bytes";
      return nullptr;
    case 0x030C:  // IPv4
      if (node.U16(Ipv4Node::LocalPort) != 0 || node.U16(Ipv4Node::RemotePort) != 0) return "the ports are not shown";
      if (node.At(Ipv4Node::StaticIpAddress) > 1) return "StaticIpAddress is shown as Static or DHCP";
      return nullptr;
    case 0x030D:  // IPv6
      if (node.U16(Ipv6Node::LocalPort) != 0 || node.U16(Ipv6Node::RemotePort) != 0) return "the ports are not shown";
      if (node.At(Ipv6Node::IpAddressOrigin) > 2) return "an origin above 2 reads as stateful";
      return nullptr;
    case 0x030E:  // Uart
      if (node.U32(UartNode::Reserved) != 0) return "Reserved is not shown";
      if (node.U64(UartNode::BaudRate) == 0 || node.At(UartNode::DataBits) == 0)
        return "DEFAULT is printed for 0 and read back as 115200 baud and 8 data bits";
      if (node.At(UartNode::Parity) > 5 || node.At(UartNode::StopBits) > 3)
        return "an unknown parity or stop-bits code prints as x";
      return nullptr;
    case 0x0313: {  // iSCSI
      const std::size_t name_end = node.AsciiEnd(IscsiNode::TargetName);
      if (name_end + 1 != node.length) return "the bytes after the target name are not shown";
      if (!AsciiFitsParameter(node, IscsiNode::TargetName, name_end))
        return "the target name holds a ',' or an unpaired parenthesis";
      const std::uint16_t login = node.U16(IscsiNode::LoginOption);
      constexpr std::uint16_t shown = IscsiNode::HeaderDigestCrc32c | IscsiNode::DataDigestCrc32c |
                                      IscsiNode::AuthenticationNone | IscsiNode::AuthenticationChapUni;
      if ((login & ~shown) != 0) return "login option bits other than the digests and authentication are not shown";
      if ((login & IscsiNode::AuthenticationNone) != 0 && (login & IscsiNode::AuthenticationChapUni) != 0)
        return "no authentication hides the CHAP_UNI bit";
      if (node.U16(IscsiNode::NetworkProtocol) > 1) return "a protocol other than TCP prints as reserved";
      return nullptr;
    }
    case 0x031F: {  // Dns
      const std::size_t servers = (node.length - DnsNode::Size) / DnsNode::EntryBytes;
      if ((node.length - DnsNode::Size) % DnsNode::EntryBytes != 0) return "a partial server entry is not shown";
      if (servers == 0) return "Dns() names no server, and the parser refuses it";
      if (node.At(DnsNode::IsIPv6) > 1) return "IsIPv6 is read back from the address text";
      if (node.At(DnsNode::IsIPv6) == 0) {
        for (std::size_t index = 0; index < servers; ++index) {
          const std::size_t entry = DnsNode::DnsServerIp + index * DnsNode::EntryBytes;
          if (!node.AllZero(entry + Ipv4AddressBytes, entry + DnsNode::EntryBytes))
            return "an IPv4 server shows 4 of its 16 bytes";
        }
      }
      return nullptr;
    }
    case 0x0318: {  // Uri
      if (node.AsciiEnd(UriNode::Uri) != node.length) return "the URI text ends at its first NUL";
      if (!AsciiFitsParameter(node, UriNode::Uri, node.length)) return "the URI holds a ',' or an unpaired parenthesis";
      return nullptr;
    }
    case 0x031C: {  // Wi-Fi
      const std::size_t end = node.AsciiEnd(WiFiNode::SSId);
      if (!node.AllZero(end, node.length)) return "the SSID text ends at its first NUL";
      if (!AsciiFitsParameter(node, WiFiNode::SSId, end)) return "the SSID holds a ',' or an unpaired parenthesis";
      return nullptr;
    }
    case 0x0401: {  // HD
      if (node.U32(HardDriveNode::PartitionNumber) > 0x7FFFFFFF)
        return "the partition number prints as a signed decimal and reads back as 0";
      const std::uint8_t signature_type = node.At(HardDriveNode::SignatureType);
      const std::uint8_t format = node.At(HardDriveNode::PartitionFormat);
      const std::size_t signature = HardDriveNode::PartitionSignature;
      if (signature_type == SIGNATURE_TYPE_MBR) {
        if (format != MBR_TYPE_PCAT) return "MBR reads back with PartitionFormat 1";
        if (!node.AllZero(signature + 4, signature + HardDriveNode::PartitionSignatureSize))
          return "an MBR signature shows its first 4 bytes";
      } else if (signature_type == SIGNATURE_TYPE_GUID) {
        if (format != GUID_PARTITION_TABLE_TYPE) return "GPT reads back with PartitionFormat 2";
      } else {
        if (format != 0) return "without a known signature type PartitionFormat is not shown";
        if (!node.AllZero(signature, signature + HardDriveNode::PartitionSignatureSize))
          return "without a known signature type the signature is not shown";
      }
      return nullptr;
    }
    case 0x0404: {  // file path: UCS-2 text up to its NUL
      std::u16string path;
      std::size_t offset = FilePathNode::PathName;
      for (; offset + 2 <= node.length && node.U16(offset) != 0; offset += 2) {
        path += static_cast<char16_t>(node.U16(offset));
      }
      if (offset + 2 != node.length) return "the bytes after the path's NUL are not shown";
      if (!FilePathReadsBack(path))
        return "the path is empty, holds a separator or an unpaired parenthesis, or reads as a keyword";
      return nullptr;
    }
    case 0x0408:  // Offset
      if (node.U32(OffsetNode::Reserved) != 0) return "Reserved is not shown";
      return nullptr;
    case 0x0501: {  // BBS
      const std::size_t end = node.AsciiEnd(BbsNode::DescriptionString);
      if (end + 1 != node.length) return "the bytes after the description are not shown";
      if (!AsciiFitsParameter(node, BbsNode::DescriptionString, end))
        return "the description holds a ',' or an unpaired parenthesis";
      return nullptr;
    }
  }
  return nullptr;
}

bool PrintPath(const Bytes& path, bool shortcuts, std::u16string* text) {
  DevicePathError error;
  CHAR16* printed = DevicePathToText(path.data(), path.size(), 0, shortcuts, &error);
  if (printed == nullptr) return false;
  *text = printed;
  PoolFree(printed);
  return true;
}

bool ParsePath(const std::u16string& text, Bytes* path) {
  UINTN size = 0;
  DevicePathError error;
  EFI_DEVICE_PATH_PROTOCOL* parsed = TextToDevicePath(text.c_str(), &size, &error);
  if (parsed == nullptr) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(parsed);
  path->assign(bytes, bytes + size);
  PoolFree(parsed);
  return true;
}

// The generic form of a node, as whole-path conversion writes it for a node
// that it does not hand to a printer; it always reads back.
std::u16string GenericText(const Node& node) {
  std::u16string text;
  const CHAR16* name = nullptr;
  for (const FieldWord& row : NodeTypeNames) {
    if (row.Value == node.Type()) name = row.Word;
  }
  std::string head = name == nullptr ? "Path(" + std::to_string(node.Type()) + "," : "";
  if (name != nullptr) text = name;
  head += (name != nullptr ? "(" : "") + std::to_string(node.SubType());
  Bytes body(node.bytes + NodeHeaderSize, node.bytes + node.length);
  if (!body.empty()) head += "," + host::HexFromBytes(body);
  head += ")";
  for (char c : head) text += static_cast<char16_t>(c);
  return text;
}

// Prints the path, parses the text and compares; aborts with the details on
// a difference.
void ExpectRoundTrip(const Bytes& path, bool shortcuts, const char* what) {
  std::u16string text;
  Bytes back;
  const bool printed = PrintPath(path, shortcuts, &text);
  const bool parsed = printed && ParsePath(text, &back);
  if (parsed && back == path) return;
  std::fprintf(stderr, "%s (AllowShortcuts %d)\n  bytes  %s\n  text   %s\n  reread %s\n", what, shortcuts,
               host::HexFromBytes(path).c_str(), printed ? host::Utf8FromUcs2(text).c_str() : "<no text>",
               parsed ? host::HexFromBytes(back).c_str() : "<does not parse>");
  fuzz::Check(false, "the text of a path parses back to the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Platform();
  const std::u16string input = fuzz::WideText(data, size);
  const std::size_t live = fuzz::Platform().LiveBlocks();
  Bytes path;
  if (ParsePath(input, &path)) {
    const Bytes end = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
    for (bool shortcuts : {false, true}) {
      Bytes kept;  // the nodes that must come back, and the instance ends
      for (std::size_t offset = 0; offset < path.size();) {
        const Node node{path.data() + offset, static_cast<std::size_t>(ReadUint16(path.data() + offset + 2))};
        offset += node.length;
        if (node.Type() == END_DEVICE_PATH_TYPE && node.SubType() == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
        Bytes alone(node.bytes, node.bytes + node.length);
        alone.insert(alone.end(), end.begin(), end.end());
        std::u16string text;
        fuzz::Check(PrintPath(alone, shortcuts, &text), "a path that the library built prints");
        const bool generic = text == GenericText(node);
        if (!generic && LossyReason(node, shortcuts) != nullptr) continue;
        ExpectRoundTrip(alone, shortcuts, generic ? "a node in the generic form" : "a node");
        kept.insert(kept.end(), node.bytes, node.bytes + node.length);
      }
      kept.insert(kept.end(), end.begin(), end.end());
      ExpectRoundTrip(kept, shortcuts, "the path of the nodes that come back");
    }
  }
  fuzz::ExpectNoLeak(live);
  return 0;
}
