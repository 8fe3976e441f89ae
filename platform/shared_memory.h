// The memory the host and the libraries share: blocks that one side allocates and the other
// may grow or free (the host's strings, dynamic arrays and list storage). On Windows it is the
// host's shared memory manager library, loaded by name once per process; on Linux the
// process's malloc, which every shared object of a process already shares.
#pragma once

#include <cstddef>

namespace qv::platform {

// A block of `size` bytes. Throws std::bad_alloc when the memory manager is missing or out of
// memory.
void* SharedAllocate(size_t size);
// `block` (null: a new one) grown or shrunk to `size` bytes, contents kept. Throws
// std::bad_alloc as SharedAllocate; the old block is then left as it was.
void* SharedReallocate(void* block, size_t size);
// Frees a block; null is ignored.
void SharedFree(void* block);
// Whether the memory manager can be used in this process.
bool SharedMemoryAvailable();

}  // namespace qv::platform
