#include "devpath/from_text/parsers.h"

EFI_DEVICE_PATH_PROTOCOL* ParseHardDriveNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseCdromNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseMediaProtocolNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseFvNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseFvFileNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseOffsetNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualDiskNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualCdNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualDiskNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualCdNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseBbsNode(CHAR16*) { return nullptr; }
