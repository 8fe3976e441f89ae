// Allocator tuning for work that allocates and frees the same large blocks over and over, such
// as a compressor set up afresh for each of thousands of archive entries. Without it the C
// library hands those blocks back to the OS after every entry and faults them in again for the
// next one, which can cost as much as the compression itself.
#pragma once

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

}  // namespace qv::platform
