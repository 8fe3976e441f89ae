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
  if (buffer.data_ == nullptr || buffer.heap_ != nullptr) return;  // the heap's frees itself
  const size_t offset = static_cast<size_t>(buffer.data_ - region_.get());
  const auto block = std::find_if(blocks_.begin(), blocks_.end(),
                                  [offset](const Block& b) { return b.offset == offset; });
  if (block == blocks_.end()) return;
  block->given = true;
  while (!blocks_.empty() && blocks_.front().given) blocks_.pop_front();
}

}  // namespace qv::packwell
