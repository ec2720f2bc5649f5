// Structured text: hexadecimal byte strings, GUIDs, IPv4 and IPv6 addresses.
// Each writes its output only on success.
#pragma once

#include "uefi/base.h"

EFI_STATUS HexTextToBytes(const CHAR16* Text, UINTN Length, UINT8* Output, UINTN Capacity);
EFI_STATUS TextToGuid(const CHAR16* Text, EFI_GUID* Output);
// Groups of hexadecimal digits with a '-' between two groups, two digits a
// byte, into Bytes in text order. Shape holds the digits of each group, four
// bits a group from the lowest, up to the first zero; each is even. Bytes
// must have room for all of them, and is written as far as the text is read
// even when it is then refused. Text must not be null. The GUID's shape is
// 8-4-4-4-12, an EUI-64's 2-2-2-2-2-2-2-2.
EFI_STATUS ScanDashedHex(const CHAR16* Text, UINT32 Shape, UINT8* Bytes);
constexpr UINT32 GuidShape = 0xC4448, Eui64Shape = 0x22222222;
// The characters of the two shapes.
constexpr UINTN GuidCharacters = 36, Eui64Characters = 23;
// On success End, when given, is set to the first character after the
// address (and its prefix length, if any): a caller that wants the whole text
// to be an address checks that it is the terminator.
EFI_STATUS TextToIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Output, const CHAR16** End = nullptr);
EFI_STATUS TextToIpv6Address(const CHAR16* Text, EFI_IPv6_ADDRESS* Output, const CHAR16** End = nullptr);

// The address scans without the measure of the text: for a text that the
// caller knows to be within MaxTextLength (ScanIpv4Address), or with whether
// it is (Measured); Text and Output must not be null. The results are those
// of the two functions above.
EFI_STATUS ScanIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Output, const CHAR16** End);
EFI_STATUS ScanIpv6Address(const CHAR16* Text, bool Measured, EFI_IPv6_ADDRESS* Output, const CHAR16** End);
