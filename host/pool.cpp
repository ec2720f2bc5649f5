/*
 * Hands out malloc blocks and enters each in one table, which Free, the byte count, the leak
 * report and the destructor all go by.
 */
#include "host/pool.h"

#include <cstdlib>
#include <sstream>

namespace host {

Pool::~Pool() {
  for (const auto& [block, size] : live_blocks_.Blocks()) std::free(block);
}

EFI_STATUS Pool::AllocatePool(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
  // The type is only checked, not recorded, so a leak report cannot tell it.
  if (type != EfiBootServicesData && type != EfiRuntimeServicesData && type != EfiLoaderData &&
      type != EfiBootServicesCode && type != EfiRuntimeServicesCode && type != EfiLoaderCode) {
    return EFI_INVALID_PARAMETER;
  }
  return Allocate(size, buffer);
}

EFI_STATUS Pool::Allocate(UINTN size, void** buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  // A zero-size request still gets a distinct block.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  // Recorded at the size asked for: a zero-size block is live but adds 0 to LiveBytes.
  live_blocks_.Insert(block, size);
  ++total_allocations_;
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS Pool::Free(void* buffer) {
  // The table decides before the heap is touched: a pointer it refuses never reaches std::free.
  if (!live_blocks_.Erase(buffer)) {
    ++bad_frees_;
    return EFI_INVALID_PARAMETER;
  }
  std::free(buffer);
  return EFI_SUCCESS;
}

std::size_t Pool::LiveBytes() const {
  std::size_t bytes = 0;
  for (const auto& [block, size] : live_blocks_.Blocks()) bytes += size;
  return bytes;
}

std::string Pool::LeakReport() const {
  std::ostringstream report;
  for (const auto& [block, size] : live_blocks_.Blocks())
    report << "pool block " << block << " of " << size << " bytes\n";
  // Added even with no live blocks, so an empty report rules out both.
  if (bad_frees_ != 0) report << bad_frees_ << " free(s) of a pointer that is not a live pool block\n";
  return report.str();
}

}  // namespace host
