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

void* PoolAllocate(UINTN Size);
void* PoolAllocateCopy(UINTN Size, const void* Source);
// On success the old buffer is copied (the smaller size) and released; on
// failure null is returned and OldBuffer stays the caller's, untouched.
void* PoolReallocate(UINTN OldSize, UINTN NewSize, void* OldBuffer);
void PoolFree(void* Buffer);
