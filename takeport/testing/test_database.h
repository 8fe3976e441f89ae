// Test helpers of the export: statistics databases made from SQL text, and QVEXPRT read back.
#pragma once

#include <string>
#include <vector>

namespace qv::takeport::testing {

// Creates a SQLite database file at `utf8_path` and runs the UTF-8 SQL text in it.
void MakeDatabase(const std::string& utf8_path, const std::string& sql);
// Runs SQL text in an existing database.
void RunSql(const std::string& utf8_path, const std::string& sql);
// The rows of a query as UTF-8 texts; null shows as "NULL", numbers as SQLite prints them.
std::vector<std::vector<std::string>> QueryRows(const std::string& utf8_path,
                                                const std::string& sql);
// Every row of QVEXPRT in storage order, joined by "|" in column order.
std::vector<std::string> ExchangeRows(const std::string& utf8_path);
// The bundled sample statistics database's SQL text.
std::string SampleSql();
// Text of a file.
std::string ReadText(const std::string& path);

}  // namespace qv::takeport::testing
