// The generic keywords: a node of any kind from its type numbers and its raw
// body bytes. They read back the generic form that whole-path conversion
// prints for nodes without a printer.
#include "devpath/core/node.h"
#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "devpath/from_text/parsers.h"

// Text holds the SubType parameter, then the Data parameter: the body as
// pairs of hexadecimal digits. An odd last digit is not used; a body that is
// not all digits stays zero. The body is at most 65531 bytes (a 16-bit
// Length); a longer Data text gives null.
EFI_DEVICE_PATH_PROTOCOL* ParseGenericNode(UINT8 Type, CHAR16* Text) {
  CHAR16* SubTypeText = TakeNextParam(&Text);
  CHAR16* DataText = TakeNextParam(&Text);
  const UINTN DataLength = WideLengthBounded(DataText, MaxTextLength + 1);
  const UINTN BodySize = DataLength / 2;
  if (BodySize > 0xFFFF - NodeHeaderSize) return nullptr;
  const UINT8 SubType = static_cast<UINT8>(TextToUintAuto(SubTypeText));
  EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(Type, SubType, static_cast<UINT16>(BodySize + NodeHeaderSize));
  if (Node == nullptr) return nullptr;
  HexTextToBytes(DataText, 2 * BodySize, NodeBytes(Node) + NodeHeaderSize, BodySize);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePathNode(CHAR16* Text) {
  const UINT8 Type = static_cast<UINT8>(TextToUintAuto(TakeNextParam(&Text)));
  return ParseGenericNode(Type, Text);
}

EFI_DEVICE_PATH_PROTOCOL* ParseHardwarePathNode(CHAR16* Text) { return ParseGenericNode(HARDWARE_DEVICE_PATH, Text); }
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPathNode(CHAR16* Text) { return ParseGenericNode(ACPI_DEVICE_PATH, Text); }
EFI_DEVICE_PATH_PROTOCOL* ParseMsgNode(CHAR16* Text) { return ParseGenericNode(MESSAGING_DEVICE_PATH, Text); }
EFI_DEVICE_PATH_PROTOCOL* ParseMediaPathNode(CHAR16* Text) { return ParseGenericNode(MEDIA_DEVICE_PATH, Text); }
EFI_DEVICE_PATH_PROTOCOL* ParseBbsPathNode(CHAR16* Text) { return ParseGenericNode(BBS_DEVICE_PATH, Text); }
