// The generic keywords: a node of any kind from its type numbers and its raw
// body bytes. They read back the generic form that whole-path conversion
// prints for nodes without a printer (devpath/nodes/generic.h).
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "devpath/from_text/parsers.h"

namespace {

// The SubType parameter, then the Data parameter: the body as pairs of
// hexadecimal digits. An odd last digit is not used; a body that is not all
// digits stays zero. The body is at most 65531 bytes (a 16-bit Length); a
// longer Data text gives null.
EFI_DEVICE_PATH_PROTOCOL* ParseGenericBody(ParameterCursor* Parameters, UINT8 Type) {
  const UINT8 SubType = Parameters->Number<UINT8>();
  const CHAR16* DataText = Parameters->Next();
  const UINTN BodySize = WideLengthBounded(DataText, MaxTextLength + 1) / 2;
  EFI_DEVICE_PATH_PROTOCOL* Node = Parameters->NewNode(Type, SubType, BodySize + NodeHeaderSize);
  if (Node == nullptr) return nullptr;
  HexTextToBytes(DataText, 2 * BodySize, NodeBytes(Node) + NodeHeaderSize, BodySize);
  return Node;
}

}  // namespace

// Path(Type,SubType,Data).
EFI_DEVICE_PATH_PROTOCOL* ParsePathNode(ParameterCursor* Parameters, KeywordForm) {
  return ParseGenericBody(Parameters, Parameters->Number<UINT8>());
}

// HardwarePath, AcpiPath, Msg, MediaPath, BbsPath: the form is the type.
EFI_DEVICE_PATH_PROTOCOL* ParseGenericNode(ParameterCursor* Parameters, KeywordForm Form) {
  return ParseGenericBody(Parameters, Form.Type);
}
