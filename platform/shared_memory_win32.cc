// The shared memory of a Windows process: the host's memory manager library, loaded by name
// the first time it is needed and kept for the life of the process, its entry points looked up
// once. The C runtime's heap is never used for what the host may free.
#include <windows.h>

#include <mutex>
#include <new>

#include "platform/shared_memory.h"
#include "platform/shared_memory_manager.h"

namespace qv::platform {
namespace {

struct Manager {
  GetMemoryFn get = nullptr;
  FreeMemoryFn free = nullptr;
  ReallocMemoryFn realloc = nullptr;
  bool usable() const { return get != nullptr && free != nullptr && realloc != nullptr; }
};

const Manager& TheManager() {
  static Manager manager;
  static std::once_flag once;
  std::call_once(once, [] {
    const UINT old_mode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = ::LoadLibraryA(kSharedMemoryLibrary);
    ::SetErrorMode(old_mode);
    if (module == nullptr) return;
    manager.get = reinterpret_cast<GetMemoryFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "GetMemory")));
    manager.free = reinterpret_cast<FreeMemoryFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "FreeMemory")));
    manager.realloc = reinterpret_cast<ReallocMemoryFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "ReallocMemory")));
  });
  return manager;
}

}  // namespace

void* SharedAllocate(size_t size) {
  const Manager& m = TheManager();
  if (!m.usable()) throw std::bad_alloc();
  void* block = m.get(static_cast<intptr_t>(size == 0 ? 1 : size));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* SharedReallocate(void* block, size_t size) {
  if (block == nullptr) return SharedAllocate(size);
  const Manager& m = TheManager();
  if (!m.usable()) throw std::bad_alloc();
  void* grown = m.realloc(block, static_cast<intptr_t>(size == 0 ? 1 : size));
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}

void SharedFree(void* block) {
  if (block == nullptr) return;
  const Manager& m = TheManager();
  if (m.usable()) m.free(block);
}

bool SharedMemoryAvailable() { return TheManager().usable(); }

}  // namespace qv::platform
