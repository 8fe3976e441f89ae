// Fills the host's result list with one standard item per "SC15" standard: its three code
// ranges and its 162 codes, each code flagged with its sub-kind's setting.
#pragma once

#include "boundary/codelyn_layout.h"

namespace qv::codelyn {

// Walks `standards` and appends finished standard items to `*result`. Items come from
// `allocate` and belong to the host. Returns false, with nothing half-built appended, when
// `allocate` gives no item; standard items finished before stay in the result list.
// Throws std::bad_alloc when a list cannot grow.
bool LoadBcList(const boundary::HostList* standards, boundary::HostList* result,
                boundary::AllocateItem allocate);

}  // namespace qv::codelyn
