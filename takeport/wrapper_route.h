// The export route for every database that is not Jet: fills QVEXPRT through the database
// wrapper's classes, reading each query's rows into text records ("%"-joined fields) and
// closing the query before any of them is written.
#pragma once

#include <string>
#include <string_view>

#include "takeport/exchange_table.h"
#include "takeport/tablinkd/ce_connection.h"

namespace qv::takeport {

// Runs the route on the database at `path` (ANSI). True when it ran to its end, false when it
// stopped early; failures that the route reports are shown in message boxes, nothing escapes.
bool ExportViaWrapper(std::string_view path);

// Runs a statement that returns no rows; true on success. A failure is shown and gives false;
// `writes_taken_back` (when given) tells whether it took back rows written before it, after
// which the run must not write on.
bool ExecuteReported(tablinkd::CEConnection& connection, const Statement& statement,
                     bool* writes_taken_back = nullptr);

}  // namespace qv::takeport
