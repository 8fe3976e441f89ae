// The export route for Jet databases: fills QVEXPRT through the ADO driver classes with the
// Jet provider, each row written right after it is read.
#pragma once

#include <string>
#include <string_view>

#include "takeport/exchange_table.h"
#include "takeport/tablinkd/ado.h"

namespace qv::takeport {

// The Jet provider's name as connection strings give it.
inline constexpr char kJetProvider[] = "Microsoft.Jet.OLEDB.4.0";

// Runs the route on the database at `path` (ANSI). True when it ran to its end, false when it
// stopped early; failures that the route reports are shown in message boxes, nothing escapes.
bool ExportViaJet(std::string_view path);

// The connection string for the database, the path quoted when it needs it.
std::string JetConnectionString(std::string_view path);

// True when the connection's tables schema lists the table (Latin letters compared without
// case). A failure while listing is shown and gives false.
bool TableExists(tablinkd::CAdoConnection& connection, std::string_view table);

// Runs a statement that returns no rows; true on success. A failure is shown and gives false;
// `writes_taken_back` (when given) tells whether it took back rows written before it, after
// which the run must not write on.
bool ExecuteReported(tablinkd::CAdoConnection& connection, const Statement& statement,
                     bool* writes_taken_back = nullptr);

}  // namespace qv::takeport
