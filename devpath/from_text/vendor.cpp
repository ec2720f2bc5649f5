#include "devpath/from_text/parsers.h"

EFI_DEVICE_PATH_PROTOCOL* ParseVenHwNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseVenMsgNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseVenPcAnsiNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100Node(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100PlusNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseVenUtf8Node(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrlNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseSasNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseDebugPortNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseVenMediaNode(CHAR16*) { return nullptr; }
