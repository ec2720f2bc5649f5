#include "devpath/from_text/parsers.h"

EFI_DEVICE_PATH_PROTOCOL* ParseInfinibandNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseMacNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseIpv4Node(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseIpv6Node(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseUartNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseIscsiNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseVlanNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseDnsNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseUriNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseWiFiNode(CHAR16*) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothLeNode(CHAR16*) { return nullptr; }
