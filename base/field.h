// Little-endian fields at any address. Device-path nodes are byte-packed and
// may start anywhere, so every multi-byte field of every node is read and
// written through these, never through a cast pointer.
#pragma once

#include "uefi/base.h"

inline UINT16 ReadUint16(const void* Address) {
  const UINT8* Bytes = static_cast<const UINT8*>(Address);
  return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8));
}

inline UINT32 ReadUint32(const void* Address) {
  const UINT8* Bytes = static_cast<const UINT8*>(Address);
  return static_cast<UINT32>(Bytes[0]) | (static_cast<UINT32>(Bytes[1]) << 8) | (static_cast<UINT32>(Bytes[2]) << 16) |
         (static_cast<UINT32>(Bytes[3]) << 24);
}

inline UINT64 ReadUint64(const void* Address) {
  const UINT8* Bytes = static_cast<const UINT8*>(Address);
  return static_cast<UINT64>(ReadUint32(Bytes)) | (static_cast<UINT64>(ReadUint32(Bytes + 4)) << 32);
}

inline void WriteUint16(void* Address, UINT16 Value) {
  UINT8* Bytes = static_cast<UINT8*>(Address);
  Bytes[0] = static_cast<UINT8>(Value);
  Bytes[1] = static_cast<UINT8>(Value >> 8);
}

inline void WriteUint32(void* Address, UINT32 Value) {
  UINT8* Bytes = static_cast<UINT8*>(Address);
  for (int Index = 0; Index < 4; ++Index) Bytes[Index] = static_cast<UINT8>(Value >> (8 * Index));
}

inline void WriteUint64(void* Address, UINT64 Value) {
  UINT8* Bytes = static_cast<UINT8*>(Address);
  for (int Index = 0; Index < 8; ++Index) Bytes[Index] = static_cast<UINT8>(Value >> (8 * Index));
}

// A 64-bit value stored most significant byte first (the byte arrays of
// FibreEx, SasEx and the iSCSI LUN).
inline void WriteUint64BigEndian(void* Address, UINT64 Value) {
  UINT8* Bytes = static_cast<UINT8*>(Address);
  for (int Index = 0; Index < 8; ++Index) Bytes[Index] = static_cast<UINT8>(Value >> (56 - 8 * Index));
}

// A GUID field, copied byte by byte into an aligned EFI_GUID.
inline EFI_GUID ReadGuid(const void* Address) {
  const UINT8* Bytes = static_cast<const UINT8*>(Address);
  EFI_GUID Guid = {ReadUint32(Bytes), ReadUint16(Bytes + 4), ReadUint16(Bytes + 6), {}};
  for (int Index = 0; Index < 8; ++Index) Guid.Data4[Index] = Bytes[8 + Index];
  return Guid;
}

inline void WriteGuid(void* Address, const EFI_GUID& Guid) {
  UINT8* Bytes = static_cast<UINT8*>(Address);
  WriteUint32(Bytes, Guid.Data1);
  WriteUint16(Bytes + 4, Guid.Data2);
  WriteUint16(Bytes + 6, Guid.Data3);
  for (int Index = 0; Index < 8; ++Index) Bytes[8 + Index] = Guid.Data4[Index];
}
