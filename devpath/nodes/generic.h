// The generic forms: a node of any kind as its type numbers and raw body
// bytes. Printed by whole-path conversion (devpath/to_text/path_to_text.cpp)
// for a node without a printer or too short for it, read back by the generic
// parsers (devpath/from_text/generic.cpp).
#pragma once

#include "devpath/nodes/kind.h"

// The name of each node type in the generic form and its generic keyword;
// any other type is written Path(Type,SubType,Data).
inline constexpr FieldWord NodeTypeNames[] = {
    {HARDWARE_DEVICE_PATH, u"HardwarePath"}, {ACPI_DEVICE_PATH, u"AcpiPath"}, {MESSAGING_DEVICE_PATH, u"Msg"},
    {MEDIA_DEVICE_PATH, u"MediaPath"},       {BBS_DEVICE_PATH, u"BbsPath"},
};
inline constexpr CHAR16 PathKeyword[] = u"Path";

// The end-of-instance node prints "," and has a row of its own.
struct EndInstanceNode {
  static constexpr UINT8 Type = END_DEVICE_PATH_TYPE, SubType = END_INSTANCE_DEVICE_PATH_SUBTYPE;
  static constexpr UINT16 MinimumLength = NodeHeaderSize;
  static constexpr TerminatedText Text = TerminatedText::None;
};
