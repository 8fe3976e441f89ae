// The library's one export.
#include <cstdint>

#include "boundary/codelyn_layout.h"
#include "boundary/export.h"
#include "codelyn/bc_list.h"

// standards: the host's standard list; result: address of the variable holding the host's
// result list; allocate: the host's item factory. Returns a Boolean: false when an item could
// not be made or a list could not grow.
QV_EXPORT int32_t QV_STDCALL loadBcLst(qv::boundary::HostList* standards,
                                       qv::boundary::HostList** result,
                                       qv::boundary::AllocateItem allocate) {
  try {
    if (result == nullptr || *result == nullptr) return 0;
    return qv::codelyn::LoadBcList(standards, *result, allocate) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
