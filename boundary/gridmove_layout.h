// The host layouts that Gridmove's exports take beyond the common forms.
//
// TMArray, the merge table: a dynamic array of rows, each row a dynamic array of merge entries;
// an entry is two 32-bit signed integers, the extra columns and then the extra rows of a block.
#pragma once

#include <cstdint>
#include <span>

#include "boundary/rc_header.h"

namespace qv::boundary {

struct HostMergeEntry {
  int32_t extra_cols;
  int32_t extra_rows;
};
static_assert(sizeof(HostMergeEntry) == 8);

// A row of the merge table (a dynamic array; null is empty).
inline std::span<const HostMergeEntry> MergeRow(const HostMergeEntry* row) {
  return row == nullptr ? std::span<const HostMergeEntry>()
                        : std::span<const HostMergeEntry>(row, static_cast<size_t>(CountOf(row)));
}

}  // namespace qv::boundary
