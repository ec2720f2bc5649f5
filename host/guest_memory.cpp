/*
 * Decides whether an address range or a text belongs to the image, by searching the registered
 * regions and then the live pool blocks. A stack region has a moving end: ImageCallFrame sets it
 * around a call into image code and EndOf applies it during each search, so no stack memory is
 * granted while no frame lives. One region or block must hold the whole range; neighbours are not
 * joined.
 */
#include "host/guest_memory.h"

#include <algorithm>
#include <cstring>

#include "host/firmware.h"

namespace host {

namespace {

// The end of the image's part of the stack; 0 while no image code runs.
std::uintptr_t image_stack_end = 0;

}  // namespace

ImageCallFrame::ImageCallFrame(std::uintptr_t caller_stack_pointer) : saved_(image_stack_end) {
  image_stack_end = caller_stack_pointer + 32;
}

ImageCallFrame::~ImageCallFrame() { image_stack_end = saved_; }

void GuestMemory::AddRegion(const void* start, std::size_t size, unsigned access) {
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  regions_.push_back(Region{begin, begin + size, access, false});
}

void GuestMemory::AddStack(const void* start, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  regions_.push_back(Region{begin, begin + size, Read | Write, true});
}

std::uintptr_t GuestMemory::EndOf(const Region& region) {
  if (!region.stack) return region.end;
  // Clamped to the region at both ends. For a stack from 0x1000 to 0x9000, a mark of 0x5020 gives
  // 0x5020, and a mark of 0 gives 0x1000, an empty range.
  return std::max(region.start, std::min(region.end, image_stack_end));
}

bool GuestMemory::Allows(const void* start, std::size_t size, unsigned access) const {
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  // Without this test a huge size could wrap end round to a low address, which would pass the
  // comparisons with the region's end.
  if (begin == 0 || size > UINTPTR_MAX - begin) return false;
  const std::uintptr_t end = begin + size;
  for (const Region& region : regions_) {
    const std::uintptr_t region_end = EndOf(region);
    if ((region.access & access) == access && begin >= region.start && begin < region_end && end <= region_end) {
      return true;
    }
  }
  if (pool_ != nullptr && (access & Execute) == 0) {
    for (const auto& [block, block_size] : pool_->Blocks()) {
      const auto block_start = reinterpret_cast<std::uintptr_t>(block);
      if (begin >= block_start && end <= block_start + block_size && (size == 0 || begin < end)) {
        return true;
      }
    }
  }
  return false;
}

std::uintptr_t GuestMemory::ReadableEnd(std::uintptr_t address) const {
  for (const Region& region : regions_) {
    const std::uintptr_t region_end = EndOf(region);
    if ((region.access & Read) != 0 && address >= region.start && address < region_end) return region_end;
  }
  if (pool_ != nullptr) {
    for (const auto& [block, block_size] : pool_->Blocks()) {
      const auto start = reinterpret_cast<std::uintptr_t>(block);
      if (address >= start && address - start < block_size) return start + block_size;
    }
  }
  return 0;
}

bool GuestMemory::ReadableText(const CHAR16* text) const {
  const auto begin = reinterpret_cast<std::uintptr_t>(text);
  const std::uintptr_t end = ReadableEnd(begin);
  if (end == 0) return false;
  // Only whole units are read: with 5 bytes left, two units are tested, and the odd last byte ends
  // the loop.
  for (std::uintptr_t at = begin; end - at >= sizeof(CHAR16); at += sizeof(CHAR16)) {
    CHAR16 unit;
    std::memcpy(&unit, reinterpret_cast<const void*>(at), sizeof unit);
    if (unit == 0) return true;
  }
  return false;
}

}  // namespace host
