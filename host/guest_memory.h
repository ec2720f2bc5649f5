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
  };
  // The end of the readable span that holds address, or 0.
  std::uintptr_t ReadableEnd(std::uintptr_t address) const;

  std::vector<Region> regions_;
  const BlockTable* pool_ = nullptr;
};

}  // namespace host
