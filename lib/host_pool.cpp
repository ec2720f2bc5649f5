// The pool backend of the host library: the C library's allocator in place of
// boot-services pool (base/pool.cpp). It needs no firmware and keeps
// no state of its own, so the library is as thread-safe as malloc, and every
// buffer it returns can be released with free().
#include <cstdlib>

#include "base/memory.h"

void* PoolAllocate(UINTN Size) { return std::malloc(Size != 0 ? Size : 1); }

void PoolFree(void* Buffer) { std::free(Buffer); }
