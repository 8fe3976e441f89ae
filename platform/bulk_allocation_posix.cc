// Allocator tuning with glibc's mallopt; a no-op on other C libraries.
#include "platform/bulk_allocation.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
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

}  // namespace qv::platform
