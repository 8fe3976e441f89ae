// The shared memory of a Linux process: its malloc.
#include <cstdlib>
#include <new>

#include "platform/shared_memory.h"

namespace qv::platform {

void* SharedAllocate(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* SharedReallocate(void* block, size_t size) {
  void* grown = std::realloc(block, size == 0 ? 1 : size);
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}

void SharedFree(void* block) { std::free(block); }

bool SharedMemoryAvailable() { return true; }

}  // namespace qv::platform
