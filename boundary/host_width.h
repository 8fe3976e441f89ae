// The two widths the host's layouts come in. The host itself is a 32-bit program: a pointer,
// the class word of an object and a list's item reference take 4 bytes. A 64-bit build keeps
// every integer at its width and widens only those to 8 bytes, fields staying in order with
// natural alignment. The layout headers state each size and field offset for both widths with
// ByWidth, so that a build of either width refuses a layout that has moved.
#pragma once

#include <cstddef>

namespace qv::boundary {

static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "the host's layouts exist in two widths");

inline constexpr bool kHostIs32Bit = sizeof(void*) == 4;

// The value a layout fact has in a 32-bit build, or in a 64-bit build.
constexpr size_t ByWidth(size_t on32, size_t on64) { return kHostIs32Bit ? on32 : on64; }

}  // namespace qv::boundary
