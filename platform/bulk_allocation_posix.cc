// Allocator tuning with glibc's mallopt; a no-op on other C libraries. Large blocks are mapped
// with a hint for large pages on Linux and come from the heap elsewhere.
#include "platform/bulk_allocation.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on glibc
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qv::platform {

#if defined(__GLIBC__)
namespace {
constexpr int kDefaultThreshold = 128 * 1024;  // glibc's default for both thresholds
constexpr int kBulkMmapThreshold = 1024 * 1024;
constexpr int kBulkTrimThreshold = 4 * 1024 * 1024;
}  // namespace

BulkAllocationScope::BulkAllocationScope() {
  mallopt(M_MMAP_THRESHOLD, kBulkMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kBulkTrimThreshold);
}

BulkAllocationScope::~BulkAllocationScope() {
  mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
  mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
  malloc_trim(0);
}
#else
BulkAllocationScope::BulkAllocationScope() = default;
BulkAllocationScope::~BulkAllocationScope() = default;
#endif

namespace {
size_t RoundUp(size_t size, size_t unit) {
  if (size > SIZE_MAX - unit) throw std::bad_alloc();
  return (size + unit - 1) / unit * unit;
}
}  // namespace

#if defined(__linux__)
// Large pages need an aligned range: the mapping takes one large page more than asked and
// gives back what lies before and after the aligned part.
LargeBlock::LargeBlock(size_t size) : size_(RoundUp(size == 0 ? 1 : size, kLargePage)) {
  const size_t mapped = size_ + kLargePage;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = RoundUp(start, kLargePage);
  if (aligned > start) munmap(p, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + size_) munmap(reinterpret_cast<void*>(aligned + size_), end - aligned - size_);
  data_ = reinterpret_cast<char*>(aligned);
#if defined(MADV_HUGEPAGE)
  madvise(data_, size_, MADV_HUGEPAGE);  // a hint: without large pages the block still works
#endif
}

LargeBlock::~LargeBlock() {
  if (data_ != nullptr) munmap(data_, size_);
}
#else
LargeBlock::LargeBlock(size_t size) : size_(RoundUp(size == 0 ? 1 : size, kLargePage)) {
  data_ = new char[size_];
}

LargeBlock::~LargeBlock() { delete[] data_; }
#endif

}  // namespace qv::platform
