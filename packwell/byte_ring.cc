#include "packwell/byte_ring.h"

#include <algorithm>
#include <optional>

namespace qv::packwell {

namespace {
constexpr size_t kAlignment = 64;  // a cache line: blocks of two threads never share one
}  // namespace

Buffer ByteRing::Take(size_t size) {
  const size_t rounded = (std::max<size_t>(size, 1) + kAlignment - 1) / kAlignment * kAlignment;
  std::optional<size_t> offset;
  if (blocks_.empty()) {
    head_ = 0;
    if (rounded <= capacity_) offset = 0;
  } else {
    const size_t tail = blocks_.front().offset;
    if (tail < head_) {
      // The blocks lie in [tail, head_): room after them, or else before them.
      if (rounded <= capacity_ - head_) {
        offset = head_;
      } else if (rounded <= tail) {
        offset = 0;
      }
    } else if (rounded <= tail - head_) {
      // The blocks wrapped around: the room is between the newest and the oldest.
      offset = head_;
    }
  }
  Buffer buffer;
  if (!offset) {
    buffer.heap_ = std::make_unique_for_overwrite<char[]>(rounded);
    buffer.data_ = buffer.heap_.get();
    return buffer;
  }
  if (region_ == nullptr) region_ = std::make_unique_for_overwrite<char[]>(capacity_);
  blocks_.push_back(Block{*offset, rounded, false});
  head_ = *offset + rounded;
  buffer.data_ = region_.get() + *offset;
  return buffer;
}

void ByteRing::Give(Buffer buffer) {
  // A block of the heap frees itself.
  if (buffer.data_ == nullptr || buffer.heap_ != nullptr || blocks_.empty()) return;
  const size_t offset = static_cast<size_t>(buffer.data_ - region_.get());
  // The blocks out lie in the order taken from the oldest one round the ring: measured from
  // it, their offsets only grow, so the block is found by halving (many small entries keep
  // thousands of blocks out).
  const size_t tail = blocks_.front().offset;
  const auto from_tail = [this, tail](size_t at) { return (at + capacity_ - tail) % capacity_; };
  const auto block = std::lower_bound(
      blocks_.begin(), blocks_.end(), from_tail(offset),
      [&from_tail](const Block& b, size_t key) { return from_tail(b.offset) < key; });
  if (block == blocks_.end() || block->offset != offset) return;
  block->given = true;
  while (!blocks_.empty() && blocks_.front().given) blocks_.pop_front();
}

}  // namespace qv::packwell
