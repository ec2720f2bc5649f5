// The two C runtime functions the compiler may emit calls to in the image
// (block copies and clears). The host build uses its C library's instead.
#include "base/memory.h"

extern "C" void* memcpy(void* Destination, const void* Source, UINTN Count) {
  return CopyBytes(Destination, Source, Count);
}

extern "C" void* memset(void* Buffer, int Value, UINTN Count) {
  if (Value == 0) return ZeroBytes(Buffer, Count);
  UINT8* Bytes = static_cast<UINT8*>(Buffer);
  for (UINTN Index = 0; Index < Count; ++Index) Bytes[Index] = static_cast<UINT8>(Value);
  return Buffer;
}
