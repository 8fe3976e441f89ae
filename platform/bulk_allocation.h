// Allocator tuning for work that allocates and frees the same large blocks over and over, such
// as a compressor set up afresh for each of thousands of archive entries. Without it the C
// library hands those blocks back to the OS after every entry and faults them in again for the
// next one, which can cost as much as the compression itself. And large blocks for buffers
// that are filled once and kept, backed by large pages where the OS can.
#pragma once

#include <cstddef>

namespace qv::platform {

// For its lifetime, freed blocks of up to a few MiB stay with the process; when it ends, the
// allocator's default thresholds are set again and free memory is returned to the OS. Scopes
// must not overlap (the calls of a library do not).
class BulkAllocationScope {
 public:
  BulkAllocationScope();
  ~BulkAllocationScope();
  BulkAllocationScope(const BulkAllocationScope&) = delete;
  BulkAllocationScope& operator=(const BulkAllocationScope&) = delete;
};

// A block of memory for a buffer of megabytes that is filled from its start and kept until
// the block goes. Where the OS can, it is backed by large pages, so that filling it takes one
// page fault per large page instead of one per 4 KiB page; a fault is costly enough (more so
// in a virtual machine) to weigh on a pass that fills hundreds of megabytes. The block is
// rounded up to whole large pages, which count as used once touched: for a few big blocks
// filled densely, not for many small ones. Throws std::bad_alloc.
class LargeBlock {
 public:
  static constexpr size_t kLargePage = size_t{2} << 20;

  // At least `size` bytes; size() tells how many.
  explicit LargeBlock(size_t size);
  ~LargeBlock();
  LargeBlock(LargeBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  LargeBlock& operator=(LargeBlock&&) = delete;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qv::platform
