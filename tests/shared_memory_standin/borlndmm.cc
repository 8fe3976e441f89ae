// A stand-in for the host's shared memory manager library, for the tests under Wine: the same
// allocation entry points, in the same convention, over the C runtime's heap.
#include <cstdint>
#include <cstdlib>

#include "platform/shared_memory_manager.h"

extern "C" {

__declspec(dllexport) void* QV_MM_CALL GetMemory(intptr_t size) {
  return size < 0 ? nullptr : std::malloc(static_cast<size_t>(size));
}

__declspec(dllexport) int32_t QV_MM_CALL FreeMemory(void* block) {
  std::free(block);
  return 0;
}

__declspec(dllexport) void* QV_MM_CALL ReallocMemory(void* block, intptr_t size) {
  return size < 0 ? nullptr : std::realloc(block, static_cast<size_t>(size));
}

}  // extern "C"
