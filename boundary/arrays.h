// The host's array forms: open arrays (pointer to element 0 and the highest index) and
// reference-counted dynamic arrays (count and reference count in the header before element 0).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "boundary/rc_header.h"

namespace qv::boundary {

// An open array as a span. A null pointer or a highest index below 0 is empty.
template <typename T>
std::span<const T> ReadOpenArray(const T* first, int32_t high) {
  if (first == nullptr || high < 0) return {};
  return std::span<const T>(first, static_cast<size_t>(high) + 1);
}

// A character open array: its text ends at the first zero byte or at the array's end.
std::string ReadCharArray(const char* first, int32_t high);

// Holds one reference on a host dynamic array for its own lifetime, so that the array stays
// alive for the length of a call; the reference is released on every path out.
template <typename T>
class DynArrayRef {
 public:
  // A constant (count -1) is not counted, and neither is an array whose count is at its
  // 32-bit limit: counting on would wrap it, and the caller's references keep it alive anyway.
  explicit DynArrayRef(T* first) : first_(first) {
    if (first_ != nullptr && HeaderOf(first_)->ref_count >= 0 &&
        HeaderOf(first_)->ref_count < INT32_MAX) {
      ++HeaderOf(first_)->ref_count;
      counted_ = true;
    }
  }
  ~DynArrayRef() {
    // The caller's own reference keeps the count above zero; a count that is not is the
    // caller's fault, and freeing here would pull memory from under it, so it is left.
    if (counted_ && HeaderOf(first_)->ref_count > 0) --HeaderOf(first_)->ref_count;
  }
  DynArrayRef(const DynArrayRef&) = delete;
  DynArrayRef& operator=(const DynArrayRef&) = delete;

  std::span<T> items() const {
    return first_ == nullptr ? std::span<T>() : std::span<T>(first_, CountOf(first_));
  }
  size_t size() const { return items().size(); }

 private:
  T* first_;
  bool counted_ = false;  // this object added a reference and takes it away again
};

}  // namespace qv::boundary
