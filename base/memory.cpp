#include "base/memory.h"

namespace {

// One eight-byte word between possibly unaligned addresses. A fixed-size
// builtin copy compiles to a single load and store, never to a call.
inline void CopyWord(UINT8* Destination, const UINT8* Source) {
  UINT64 Word;
  __builtin_memcpy(&Word, Source, sizeof Word);
  __builtin_memcpy(Destination, &Word, sizeof Word);
}

}  // namespace

void* CopyBytes(void* Destination, const void* Source, UINTN Count) {
  UINT8* To = static_cast<UINT8*>(Destination);
  const UINT8* From = static_cast<const UINT8*>(Source);
  // Compare addresses as integers: the regions may belong to different objects.
  const UINTN ToAddress = reinterpret_cast<UINTN>(To);
  const UINTN FromAddress = reinterpret_cast<UINTN>(From);
  if (Count == 0) return Destination;
  if (FromAddress >= ToAddress || FromAddress + Count - 1 < ToAddress) {
    UINTN Index = 0;
    for (UINTN Words = Count / 8; Words != 0; --Words, Index += 8) CopyWord(To + Index, From + Index);
    // The last seven bytes at most, four, two and one at a time, still in
    // rising order, so that an overlap with the source ahead stays safe.
    if ((Count & 4) != 0) {
      UINT32 Part;
      __builtin_memcpy(&Part, From + Index, sizeof Part);
      __builtin_memcpy(To + Index, &Part, sizeof Part);
      Index += 4;
    }
    if ((Count & 2) != 0) {
      UINT16 Part;
      __builtin_memcpy(&Part, From + Index, sizeof Part);
      __builtin_memcpy(To + Index, &Part, sizeof Part);
      Index += 2;
    }
    if ((Count & 1) != 0) To[Index] = From[Index];
  } else {
    for (UINTN Index = Count; Index != 0; --Index) To[Index - 1] = From[Index - 1];
  }
  return Destination;
}

void* ZeroBytes(void* Buffer, UINTN Count) {
  UINT8* Bytes = static_cast<UINT8*>(Buffer);
  const UINT64 Zero = 0;
  UINTN Index = 0;
  for (UINTN Words = Count / 8; Words != 0; --Words, Index += 8) __builtin_memcpy(Bytes + Index, &Zero, 8);
  for (; Index < Count; ++Index) Bytes[Index] = 0;
  return Buffer;
}

// Built on the backend's PoolAllocate and PoolFree (base/pool.cpp in
// the image, lib/host_pool.cpp in the host library).
void* PoolAllocateCopy(UINTN Size, const void* Source) {
  void* Buffer = PoolAllocate(Size);
  if (Buffer != nullptr && Size != 0) CopyBytes(Buffer, Source, Size);
  return Buffer;
}

void* PoolReallocate(UINTN OldSize, UINTN NewSize, void* OldBuffer) {
  void* NewBuffer = PoolAllocate(NewSize);
  if (NewBuffer == nullptr) return nullptr;
  ZeroBytes(NewBuffer, NewSize);
  if (OldBuffer != nullptr) {
    const UINTN Kept = OldSize < NewSize ? OldSize : NewSize;
    if (Kept != 0) CopyBytes(NewBuffer, OldBuffer, Kept);
    PoolFree(OldBuffer);
  }
  return NewBuffer;
}
