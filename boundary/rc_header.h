// The header that the host puts right before the data of its reference-counted strings and
// dynamic arrays: a 32-bit reference count, then a 32-bit element count. The whole block is
// allocated by the shared memory manager (platform/shared_memory.h) starting at the header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::boundary {

// Eight bytes in both widths, so the data starts 8 bytes after the block.
struct RcHeader {
  int32_t ref_count;  // -1 marks a constant that is never counted or freed
  int32_t length;     // characters (strings) or elements (arrays)
};
static_assert(sizeof(RcHeader) == 8);
static_assert(offsetof(RcHeader, ref_count) == 0);
static_assert(offsetof(RcHeader, length) == 4);

inline RcHeader* HeaderOf(const void* data) {
  return reinterpret_cast<RcHeader*>(const_cast<char*>(static_cast<const char*>(data)) -
                                     sizeof(RcHeader));
}

// The count before `data`, with a null or negative count read as 0.
inline int32_t CountOf(const void* data) {
  if (data == nullptr) return 0;
  const int32_t n = HeaderOf(data)->length;
  return n < 0 ? 0 : n;
}

}  // namespace qv::boundary
