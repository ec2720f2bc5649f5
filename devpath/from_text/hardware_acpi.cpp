#include "devpath/from_text/parsers.h"

EFI_DEVICE_PATH_PROTOCOL* ParsePciNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParsePcCardNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMappedNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseCtrlNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseBmcNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParsePciRootNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParsePcieRootNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseFloppyNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseKeyboardNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseSerialNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseParallelPortNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExpNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdrNode(CHAR16*) { return nullptr; }
