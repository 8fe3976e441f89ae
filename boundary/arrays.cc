/*
 * Copies a host character open array into an owned string that ends at the first zero byte or,
 * when there is none, at the array's end.
 */
#include "boundary/arrays.h"

#include <cstring>

namespace qv::boundary {

std::string ReadCharArray(const char* first, int32_t high) {
  std::span<const char> chars = ReadOpenArray(first, high);
  if (chars.empty()) return {};
  const void* zero = std::memchr(chars.data(), 0, chars.size());
  const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - chars.data())
                        : chars.size();
  return std::string(chars.data(), n);
}

}  // namespace qv::boundary
