// The memory an untrusted image may hand to the firmware stand-in: its own
// sections, its stack, and the pool blocks the stand-in gave it. With a
// GuestMemory set on the firmware, every service checks each pointer and
// size it is passed against these before touching them, and fails the call
// with EFI_INVALID_PARAMETER instead of reading or writing anywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uefi/base.h"

namespace host {

class BlockTable;

class GuestMemory {
 public:
  static constexpr unsigned Read = 1, Write = 2, Execute = 4;

  void AddRegion(const void* start, std::size_t size, unsigned access);
  // The stack the image runs on, readable and writable. Only the part below
  // the stand-in's innermost call into image code is the image's (see
  // ImageCallFrame); the frames above it are the stand-in's own, and a
  // pointer into them is refused like any other.
  void AddStack(const void* start, std::size_t size);
  // Live pool blocks count as readable and writable memory.
  void SetPool(const BlockTable* pool) { pool_ = pool; }

  // [start, start + size) lies wholly inside one region (or pool block)
  // that allows the access. A size of 0 needs only a valid start.
  bool Allows(const void* start, std::size_t size, unsigned access) const;
  // A NUL-terminated UCS-2 text that lies wholly in readable memory.
  bool ReadableText(const CHAR16* text) const;

 private:
  struct Region {
    std::uintptr_t start;
    std::uintptr_t end;
    unsigned access;
    bool stack;
  };
  // The region's end, for the stack the end of the image's part of it.
  static std::uintptr_t EndOf(const Region& region);
  // The end of the readable span that holds address, or 0.
  std::uintptr_t ReadableEnd(std::uintptr_t address) const;

  std::vector<Region> regions_;
  const BlockTable* pool_ = nullptr;
};

// Marks, while it lives, a call from the stand-in into image code (an entry
// point or a notify function): the image's part of the stack ends at the
// caller's stack pointer plus the 32 bytes of home space that the UEFI
// calling convention gives the callee. Calls nest; an object restores the
// mark it found.
class ImageCallFrame {
 public:
  explicit ImageCallFrame(std::uintptr_t caller_stack_pointer);
  ~ImageCallFrame();
  ImageCallFrame(const ImageCallFrame&) = delete;
  ImageCallFrame& operator=(const ImageCallFrame&) = delete;

 private:
  std::uintptr_t saved_;
};

// The stack pointer of the function this is inlined into.
[[gnu::always_inline]] inline std::uintptr_t CurrentStackPointer() {
  std::uintptr_t pointer;
  asm volatile("mov %%rsp, %0" : "=r"(pointer));
  return pointer;
}

}  // namespace host
