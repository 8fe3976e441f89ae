// One region of memory that the blocks of an unpack's entries take in turn. Blocks are taken
// in the order the entries are read and given back in about that order, so that the region is
// used again and again: a fresh allocation for each entry would be handed out by the allocator
// as new pages that fault in one by one, a cost that grows with the bytes unpacked.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

namespace qv::packwell {

// A block of the ring, or of the heap when the ring had no room for it.
class Buffer {
 public:
  Buffer() = default;
  Buffer(Buffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), heap_(std::move(other.heap_)) {}
  Buffer& operator=(Buffer&& other) noexcept {
    data_ = std::exchange(other.data_, nullptr);
    heap_ = std::move(other.heap_);
    return *this;
  }
  char* get() const { return data_; }

 private:
  friend class ByteRing;
  char* data_ = nullptr;
  std::unique_ptr<char[]> heap_;
};

// Not thread-safe: its owner takes and gives under a lock of its own.
class ByteRing {
 public:
  // The region is allocated at the first Take.
  explicit ByteRing(size_t capacity) : capacity_(capacity) {}

  // A block of at least `size` bytes: where the ring has room after the blocks taken before
  // it, else from the heap.
  Buffer Take(size_t size);
  // Gives a block back, in any order; its space is taken again once every block taken before
  // it is back too. A block of the heap is freed.
  void Give(Buffer buffer);

 private:
  struct Block {
    size_t offset;
    size_t size;
    bool given;
  };

  size_t capacity_;
  std::unique_ptr<char[]> region_;
  std::deque<Block> blocks_;  // in the order taken, the oldest first
  size_t head_ = 0;           // where the next block starts unless it wraps around
};

}  // namespace qv::packwell
