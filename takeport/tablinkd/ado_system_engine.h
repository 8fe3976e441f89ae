// The ADO engine of the system's own data objects: a connection is the system's
// "ADODB.Connection" automation object opened with the whole connection string, so that
// whatever provider the system has installed (the Jet provider on Windows) answers; commands
// with parameters go through "ADODB.Command". Where the system has no such objects (no
// automation, or the data objects are not installed), opening fails as for a provider nobody
// registered. The calling thread must hold an automation apartment.
#pragma once

#include <memory>

#include "takeport/tablinkd/ado_engine.h"

namespace qv::tablinkd {

std::shared_ptr<AdoEngine> SystemAdoEngine();

}  // namespace qv::tablinkd
