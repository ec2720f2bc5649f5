// Boot-services pool with accounting of live blocks. Each block is a heap
// block of exactly the size asked for, so that the sanitizers see any access
// past its end; blocks still live when the pool goes are released with it.
#pragma once

#include <cstddef>
#include <string>

#include "host/block_table.h"
#include "uefi/services.h"

namespace host {

class Pool {
 public:
  Pool() = default;
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // AllocatePool: the memory types a pool block can have.
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, void** buffer);
  // The pool itself, for the services that hand out pool of their own.
  EFI_STATUS Allocate(UINTN size, void** buffer);
  EFI_STATUS Free(void* buffer);

  std::size_t LiveBlocks() const { return live_blocks_.Count(); }
  std::size_t LiveBytes() const;
  std::size_t TotalAllocations() const { return total_allocations_; }
  // Frees of a pointer that is not a live block (double or foreign frees).
  std::size_t BadFrees() const { return bad_frees_; }
  std::string LeakReport() const;
  // The live blocks, for the pointer checks of an untrusted image.
  const BlockTable& Blocks() const { return live_blocks_; }

 private:
  BlockTable live_blocks_;
  std::size_t total_allocations_ = 0;
  std::size_t bad_frees_ = 0;
};

}  // namespace host
