#include "base/pool_buffer.h"

#include "base/memory.h"

namespace {

// The smallest pool buffer: below it the growths of a short output would
// cost more than the memory they save.
constexpr UINTN MinimumCapacity = 64;

}  // namespace

bool PoolBufferGrow(PoolBuffer* Buffer, UINTN Count) {
  const UINTN Largest = ~static_cast<UINTN>(0);
  if (Count > Largest - Buffer->Size) return false;
  const UINTN Needed = Buffer->Size + Count;
  if (Needed <= Buffer->Capacity) return true;
  UINTN NewCapacity = Buffer->Capacity < MinimumCapacity ? MinimumCapacity : Buffer->Capacity;
  while (NewCapacity < Needed) NewCapacity = NewCapacity > Largest / 2 ? Needed : 2 * NewCapacity;
  // The bytes past the contents are written before anything reads them, so
  // the new buffer needs no zero fill.
  void* Grown = PoolAllocate(NewCapacity);
  if (Grown == nullptr) return false;
  if (Buffer->Size != 0) CopyBytes(Grown, Buffer->Bytes, Buffer->Size);
  if (Buffer->Bytes != nullptr && Buffer->Bytes != Buffer->Inline) PoolFree(Buffer->Bytes);
  Buffer->Bytes = static_cast<UINT8*>(Grown);
  Buffer->Capacity = NewCapacity;
  return true;
}

bool PoolBufferAppend(PoolBuffer* Buffer, const void* Source, UINTN Count) {
  UINT8* Place = PoolBufferExtend(Buffer, Count);
  if (Place == nullptr) return false;
  if (Count != 0) CopyBytes(Place, Source, Count);
  return true;
}

void PoolBufferRelease(PoolBuffer* Buffer) {
  if (Buffer->Bytes != nullptr && Buffer->Bytes != Buffer->Inline) PoolFree(Buffer->Bytes);
  *Buffer = {nullptr, 0, 0, nullptr};
}
