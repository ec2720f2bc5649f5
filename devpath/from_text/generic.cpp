#include "devpath/from_text/parsers.h"

EFI_DEVICE_PATH_PROTOCOL* ParseGenericNode(UINT8, CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParsePathNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseHardwarePathNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPathNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseMsgNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseMediaPathNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseBbsPathNode(CHAR16*) { return nullptr; }
