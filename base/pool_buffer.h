// A growable buffer in pool memory whose capacity at least doubles at each
// growth, so that filling it by appends costs time linear in its final size.
// Whole-path conversion builds its outputs in one (the text of a path, the
// bytes of a path) and copies each node's parameter text into another.
//
// A buffer whose fields are all 0 is empty and valid. A caller may instead
// start it in storage of its own (Bytes and Inline both pointing there,
// Capacity its size): the first growth moves the contents to pool memory,
// and that storage is never released.
#pragma once

#include "uefi/base.h"

struct PoolBuffer {
  UINT8* Bytes;    // the contents; null until the first growth unless started in Inline
  UINTN Size;      // bytes held
  UINTN Capacity;  // bytes Bytes can hold
  UINT8* Inline;   // the caller's storage the buffer started in, or null
};

// The growth behind PoolBufferReserve: makes room for Count bytes after the
// Size held, moving the contents to a larger pool block when the buffer has
// not the room. Returns false, with the buffer as it was, when it cannot.
bool PoolBufferGrow(PoolBuffer* Buffer, UINTN Count);

// Makes room for Count bytes after the Size held; the bytes held are kept.
// Returns false, with the buffer as it was, when the room cannot be made.
// The room test is inline: nearly every call finds the room already there.
inline bool PoolBufferReserve(PoolBuffer* Buffer, UINTN Count) {
  return Count <= Buffer->Capacity - Buffer->Size || PoolBufferGrow(Buffer, Count);
}

// Reserves Count bytes and counts them as held; returns where they go (not
// initialised), or null with the buffer as it was.
inline UINT8* PoolBufferExtend(PoolBuffer* Buffer, UINTN Count) {
  if (!PoolBufferReserve(Buffer, Count)) return nullptr;
  UINT8* Place = Buffer->Bytes + Buffer->Size;
  Buffer->Size += Count;
  return Place;
}

// Appends Count bytes from Source; false with the buffer as it was when it
// cannot grow.
bool PoolBufferAppend(PoolBuffer* Buffer, const void* Source, UINTN Count);

// Releases the pool memory the buffer holds (never its Inline storage) and
// leaves it all 0.
void PoolBufferRelease(PoolBuffer* Buffer);
