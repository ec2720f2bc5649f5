#include "devpath/core/text_parse.h"

EFI_STATUS HexTextToBytes(const CHAR16*, UINTN, UINT8*, UINTN) { return EFI_UNSUPPORTED; }
EFI_STATUS TextToGuid(const CHAR16*, EFI_GUID*) { return EFI_UNSUPPORTED; }
EFI_STATUS TextToIpv4Address(const CHAR16*, EFI_IPv4_ADDRESS*) { return EFI_UNSUPPORTED; }
EFI_STATUS TextToIpv6Address(const CHAR16*, EFI_IPv6_ADDRESS*) { return EFI_UNSUPPORTED; }
