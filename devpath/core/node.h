// The device-path node header, the end nodes and the one constructor of new
// nodes.
#pragma once

#include "base/field.h"
#include "uefi/base.h"

constexpr UINT8 HARDWARE_DEVICE_PATH = 0x01;
constexpr UINT8 ACPI_DEVICE_PATH = 0x02;
constexpr UINT8 MESSAGING_DEVICE_PATH = 0x03;
constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 BBS_DEVICE_PATH = 0x05;
constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;
constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;
constexpr UINT8 END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;

// Bytes of the node header; the body follows directly.
constexpr UINTN NodeHeaderSize = 4;

// The constant end-of-entire-path node, 7F FF 04 00.
extern const EFI_DEVICE_PATH_PROTOCOL EndOfPathNode;

inline UINT8 NodeType(const EFI_DEVICE_PATH_PROTOCOL* Node) { return Node->Type; }
inline UINT8 NodeSubType(const EFI_DEVICE_PATH_PROTOCOL* Node) { return Node->SubType; }
inline UINT16 NodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) { return ReadUint16(Node->Length); }
inline void SetNodeLength(EFI_DEVICE_PATH_PROTOCOL* Node, UINT16 Length) { WriteUint16(Node->Length, Length); }
inline const UINT8* NodeBytes(const EFI_DEVICE_PATH_PROTOCOL* Node) { return reinterpret_cast<const UINT8*>(Node); }
inline UINT8* NodeBytes(EFI_DEVICE_PATH_PROTOCOL* Node) { return reinterpret_cast<UINT8*>(Node); }

// A new zero-filled node of Length bytes with its header set, or null when
// Length is below 4 or the pool is exhausted. The caller owns it (PoolFree).
EFI_DEVICE_PATH_PROTOCOL* NewDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length);
