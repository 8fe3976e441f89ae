// An ADO engine over SQLite database files: "Data Source" names the file; a database
// password ("Jet OLEDB:Database Password" or "Password") must be empty. Commands and schema
// rows go through SqliteDatabase, so its gathered writes apply. No provider has it by
// default: whoever needs it registers it (the tests and benchmarks, under the Jet provider).
#pragma once

#include <memory>

#include "takeport/tablinkd/ado_engine.h"

namespace qv::tablinkd {

std::shared_ptr<AdoEngine> MakeSqliteAdoEngine();

}  // namespace qv::tablinkd
