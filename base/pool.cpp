// The pool backend of the image and of the host code linked with the firmware
// stand-in: boot-services pool (EfiBootServicesData) through the platform's
// BootServices. The host library builds lib/host_pool.cpp in this file's
// place, on the C library's allocator.
#include "base/memory.h"

#include "base/platform.h"

void* PoolAllocate(UINTN Size) {
  void* Buffer = nullptr;
  if (EFI_ERROR(BootServices->AllocatePool(EfiBootServicesData, Size, &Buffer))) return nullptr;
  return Buffer;
}

void PoolFree(void* Buffer) { BootServices->FreePool(Buffer); }
