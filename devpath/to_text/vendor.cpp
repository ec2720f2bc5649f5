// The vendor printer: one printer for the hardware (1/4), messaging (3/10)
// and media (4/3) vendor nodes. Under AllowShortcuts a messaging vendor node
// with one of the seven standard GUIDs prints under its own keyword.
//
// Whole-path conversion calls this printer only for a node of at least 20
// bytes, and under AllowShortcuts only for a UART flow-control node of at
// least 24 bytes and a SAS node of at least 44 (a shorter one is handed over
// with AllowShortcuts 0 and prints in the general VenMsg form).
#include "base/field.h"
#include "devpath/core/node.h"
#include "devpath/to_text/printers.h"
#include "devpath/to_text/sas_topology.h"
#include "devpath/to_text/vendor_nodes.h"

namespace {

// "UartFlowCtrl(%s)": bits 0 and 1 of FlowControlMap choose the word. When
// both are set there is no word, and the printer appends nothing at all.
void AppendUartFlowControlText(TextAccumulator* Str, const UINT8* Bytes) {
  const CHAR16* Word;
  switch (ReadUint32(Bytes + UartFlowControlNode::FlowControlMap) & UartFlowControlNode::FlowControlMask) {
    case UartFlowControlNode::NoFlowControl:
      Word = u"None";
      break;
    case UartFlowControlNode::HardwareFlowControl:
      Word = u"Hardware";
      break;
    case UartFlowControlNode::XonXoffFlowControl:
      Word = u"XonXoff";
      break;
    default:
      return;
  }
  AppendFormatted(Str, u"UartFlowCtrl(%s)", Word);
}

// The topology pieces come without a trailing comma; Reserved follows them
// and closes the text.
void AppendSasText(TextAccumulator* Str, const UINT8* Bytes) {
  AppendFormatted(Str, u"SAS(0x%lx,0x%lx,0x%x,", ReadUint64(Bytes + SasNode::SasAddress),
                  ReadUint64(Bytes + SasNode::Lun), ReadUint16(Bytes + SasNode::RelativeTargetPort));
  AppendSasTopology(Str, ReadUint16(Bytes + SasNode::DeviceTopology));
  AppendFormatted(Str, u",0x%x)", ReadUint32(Bytes + SasNode::Reserved));
}

struct MessagingVendorForm {
  const EFI_GUID* Guid;
  // The whole text of a form that shows nothing of the node, or null.
  const CHAR16* Text;
  // The printer of a form that reads the node's fields, or null.
  void (*Append)(TextAccumulator* Str, const UINT8* Bytes);
};

// The standard messaging vendor GUIDs in the order in which they are tested.
// The terminal and debug-port forms show nothing of any vendor data.
constexpr MessagingVendorForm MessagingVendorForms[] = {
    {&PcAnsiTerminalGuid, u"VenPcAnsi()", nullptr},
    {&Vt100TerminalGuid, u"VenVt100()", nullptr},
    {&Vt100PlusTerminalGuid, u"VenVt100Plus()", nullptr},
    {&Utf8TerminalGuid, u"VenUtf8()", nullptr},
    {&UartFlowControlGuid, nullptr, AppendUartFlowControlText},
    {&SasDeviceGuid, nullptr, AppendSasText},
    {&DebugPortGuid, u"DebugPort()", nullptr},
};
// A form's text is appended as a format: it must take no argument.
static_assert([]() consteval {
  for (const MessagingVendorForm& Form : MessagingVendorForms) {
    if (Form.Text != nullptr && !FormatMatches<>(Form.Text)) return false;
  }
  return true;
}());

const CHAR16* VendorTypeName(UINT8 Type) {
  switch (Type) {
    case HARDWARE_DEVICE_PATH:
      return u"Hw";
    case MESSAGING_DEVICE_PATH:
      return u"Msg";
    case MEDIA_DEVICE_PATH:
      return u"Media";
    default:
      return u"?";
  }
}

}  // namespace

void PrintVendorNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN AllowShortcuts) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 Length = NodeLength(Node);
  const EFI_GUID Guid = ReadGuid(Bytes + VendorNode::Guid);

  // The special forms exist for messaging vendor nodes only.
  if (NodeType(Node) == MESSAGING_DEVICE_PATH && AllowShortcuts) {
    for (const MessagingVendorForm& Form : MessagingVendorForms) {
      if (!SameGuid(Guid, *Form.Guid)) continue;
      if (Form.Append != nullptr) {
        Form.Append(Str, Bytes);
      } else {
        AppendFormatted(Str, RuntimeFormat(Form.Text));
      }
      return;
    }
  }

  AppendFormatted(Str, u"Ven%s(%g", VendorTypeName(NodeType(Node)), &Guid);
  // The vendor data runs from offset 20 to the end of the node. Length is at
  // least 20 here, so "more than 20" is "not 20"; the test keeps the count
  // from wrapping for a shorter node all the same.
  if (Length > VendorNode::Size) {
    AppendFormatted(Str, u",");
    AppendHexBytes(Str, Bytes + VendorNode::Data, Length - VendorNode::Size);
  }
  AppendFormatted(Str, u")");
}
