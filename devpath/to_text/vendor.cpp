// The vendor printer: one printer for the hardware (1/4), messaging (3/10)
// and media (4/3) vendor nodes. Under AllowShortcuts a messaging vendor node
// with one of the seven standard GUIDs prints under its own keyword.
//
// Whole-path conversion calls this printer only for a node of at least 20
// bytes. Under AllowShortcuts a UART flow-control node shorter than 24 bytes
// or a SAS node shorter than 44 prints in the general VenMsg form: each form
// carries the length it reads.
#include "devpath/nodes/vendor.h"
#include "base/field.h"
#include "devpath/core/node.h"
#include "devpath/to_text/printers.h"
#include "devpath/to_text/sas_topology.h"
#include "print/text_writer.h"

namespace {

// "UartFlowCtrl(%s)": bits 0 and 1 of FlowControlMap choose the word. When
// both are set there is no word: nothing is appended, the result is false
// and the node prints in the general form, which reads back to the same
// bytes.
BOOLEAN AppendUartFlowControlText(TextAccumulator* Str, const CHAR16* Keyword, const UINT8* Bytes) {
  const UINT32 Map = UartFlowControlNode::FlowControlMap.Read(Bytes) & UartFlowControlNode::FlowControlMask;
  const CHAR16* Word = WordOfValue(WordsOf(FlowControlWords), Map);
  if (Word == nullptr) return 0;
  AppendFormatted(Str, u"%s(%s)", Keyword, Word);
  return 1;
}

// The topology pieces come without a trailing comma; Reserved follows them
// and closes the text.
void AppendSasText(TextAccumulator* Str, const CHAR16* Keyword, const UINT8* Bytes) {
  AppendFormatted(Str, u"%s(0x%lx,0x%lx,0x%x,", Keyword, SasNode::SasAddress.Read(Bytes), SasNode::Lun.Read(Bytes),
                  SasNode::RelativeTargetPort.Read(Bytes));
  AppendSasTopology(Str, SasNode::DeviceTopology.Read(Bytes));
  AppendFormatted(Str, u",0x%x)", SasNode::Reserved.Read(Bytes));
}

const CHAR16* VendorKeyword(UINT8 Type) {
  for (const VendorKind& Kind : VendorKinds) {
    if (Kind.Type == Type) return Kind.Keyword;
  }
  return u"Ven?";
}

// The longest keyword of a vendor node.
constexpr UINTN KeywordLimit = 16;
static_assert(LongestText(VendorKinds, &VendorKind::Keyword) <= KeywordLimit, "the vendor keywords fit the bound");

// The messaging vendor forms' keywords, copied by their lengths.
constexpr auto FormKeywordLengths = TextLengths(MessagingVendorForms, &MessagingVendorForm::Keyword);
static_assert(LongestText(MessagingVendorForms, &MessagingVendorForm::Keyword) <= KeywordCallLimit,
              "the form keywords fit the bound");
constexpr bool BareFormsFitKeywordOnly() {
  for (UINTN Index = 0; Index < sizeof MessagingVendorForms / sizeof MessagingVendorForms[0]; ++Index) {
    if (!MessagingVendorForms[Index].Fields &&
        (FormKeywordLengths.Of[Index] < KeywordOnlyShortest || FormKeywordLengths.Of[Index] > KeywordOnlyLongest)) {
      return false;
    }
  }
  return true;
}
static_assert(BareFormsFitKeywordOnly(), "every form without fields has a keyword that AppendKeywordOnly takes");

// The general form: "%s(%g", then "," and the data, then ")": the head and,
// for a node without data, the whole text written directly. A function of
// its own, so that the special forms' path needs no room for the writer.
__attribute__((noinline)) void AppendVendorText(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 Length = NodeLength(Node);
  const EFI_GUID Guid = VendorNode::Guid.Read(Bytes);
  TextWriter<KeywordLimit + 1 + 36 + 1> Head(Str);
  Head.Text(VendorKeyword(NodeType(Node)), KeywordLimit).Character(u'(').Guid(Guid);
  // The vendor data runs from offset 20 to the end of the node. Length is at
  // least 20 here, so "more than 20" is "not 20"; the test keeps the count
  // from wrapping for a shorter node all the same.
  if (Length > VendorNode::Size) {
    Head.Character(u',').Finish();
    AppendHexBytes(Str, Bytes + VendorNode::Data, Length - VendorNode::Size);
    AppendText(Str, u")", 1);
  } else {
    Head.Character(u')').Finish();
  }
}

}  // namespace

void PrintVendorNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN AllowShortcuts) {
  const UINT8* Bytes = NodeBytes(Node);
  const UINT16 Length = NodeLength(Node);
  const EFI_GUID Guid = VendorNode::Guid.Read(Bytes);

  // The special forms exist for messaging vendor nodes only, and only for a
  // node long enough for the fields the form shows; a shorter one prints in
  // the general form.
  if (NodeType(Node) == MESSAGING_DEVICE_PATH && AllowShortcuts) {
    for (const MessagingVendorForm& Form : MessagingVendorForms) {
      if (!SameGuid(Guid, *Form.Guid)) continue;
      if (Length < Form.MinimumLength) break;
      if (!Form.Fields) {
        AppendKeywordOnly(Str, Form.Keyword, FormKeywordLengths.Of[&Form - MessagingVendorForms]);
      } else if (SameGuid(Guid, SasDeviceGuid)) {
        AppendSasText(Str, Form.Keyword, Bytes);
      } else if (!AppendUartFlowControlText(Str, Form.Keyword, Bytes)) {
        break;
      }
      return;
    }
  }
  AppendVendorText(Str, Node);
}
