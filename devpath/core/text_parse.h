// Structured text: hexadecimal byte strings, GUIDs, IPv4 and IPv6 addresses.
// Each writes its output only on success.
#pragma once

#include "uefi/base.h"

EFI_STATUS HexTextToBytes(const CHAR16* Text, UINTN Length, UINT8* Output, UINTN Capacity);
EFI_STATUS TextToGuid(const CHAR16* Text, EFI_GUID* Output);
// On success End, when given, is set to the first character after the
// address (and its prefix length, if any): a caller that wants the whole text
// to be an address checks that it is the terminator.
EFI_STATUS TextToIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Output, const CHAR16** End = nullptr);
EFI_STATUS TextToIpv6Address(const CHAR16* Text, EFI_IPv6_ADDRESS* Output, const CHAR16** End = nullptr);
