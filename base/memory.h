// Raw memory primitives and the pool helpers. All library memory comes from
// PoolAllocate: boot-services pool (EfiBootServicesData) through BootServices
// in the image (base/pool.cpp), the C library's allocator in the host
// library (lib/host_pool.cpp). Whoever receives a buffer owns it and releases
// it with PoolFree.
#pragma once

#include "uefi/base.h"

// Overlap-safe copy: eight-byte words forward, or bytes backward when the
// destination starts inside the source above its start.
void* CopyBytes(void* Destination, const void* Source, UINTN Count);
void* ZeroBytes(void* Buffer, UINTN Count);

// Zeroes Count bytes, at least 4 (a node's header and body): up to 64 bytes
// in a few overlapping stores, without a call, more through ZeroBytes.
inline void ZeroNodeBytes(UINT8* Buffer, UINTN Count) {
  if (Count > 64) {
    ZeroBytes(Buffer, Count);
    return;
  }
  const UINT64 Zero = 0;
  if (Count < 8) {
    __builtin_memcpy(Buffer, &Zero, 4);
    __builtin_memcpy(Buffer + Count - 4, &Zero, 4);
    return;
  }
  // The last eight bytes, then the eight-byte words before them.
  __builtin_memcpy(Buffer + Count - 8, &Zero, 8);
  for (UINTN Offset = 0; Offset < 56; Offset += 8) {
    if (Count <= Offset + 8) break;
    __builtin_memcpy(Buffer + Offset, &Zero, 8);
  }
}

void* PoolAllocate(UINTN Size);
void* PoolAllocateCopy(UINTN Size, const void* Source);
// On success the old buffer is copied (the smaller size) and released; on
// failure null is returned and OldBuffer stays the caller's, untouched.
void* PoolReallocate(UINTN OldSize, UINTN NewSize, void* OldBuffer);
void PoolFree(void* Buffer);
