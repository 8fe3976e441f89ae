// qvhost export / make-tqk: the takeoff export through Takeport's FDdataInterface as the
// estimating program calls it, and statistics databases made from SQL text.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ansi_chars.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui_script.h"
#include "takeport/export_entry.h"
#include "takeport/tablinkd/ce_connection.h"
#include "takeport/tablinkd/exception.h"
#include "takeport/value_conversions.h"
#include "tests/host_emulator/takeport_host.h"
#include "tools/qvhost/command.h"

namespace qv::tools {
namespace {

// Columns a terminal gives the UTF-8 text: two for East Asian wide characters.
size_t DisplayWidth(const std::string& utf8) {
  size_t width = 0;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, otherwise four; a stray continuation byte (0x80 to 0xBF) is read as the start of a
    // two-byte sequence.
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask keeps only the lead byte's payload bits, e.g. for n = 3 it is 0xFF >> 4 = 0x0F, so
    // lead byte 0xE4 contributes 0x4.
    char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    // A sequence cut off by the end of the text is decoded from the bytes that are there; i still
    // advances by n, which ends the loop.
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    // Worked case: the bytes E4 B8 AD decode to U+4E2D, which lies in 0x2E80 to 0xA4CF and counts
    // two columns, while "a" counts one.
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000;
    width += wide ? 2 : 1;
    i += n;
  }
  return width;
}

void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  // The column count comes from the first row, and widths is indexed by cell, so no later row may
  // have more cells than the first.
  std::vector<size_t> widths(rows.empty() ? 0 : rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Every cell but the last is padded to its column's width plus two spaces, so lines carry no
      // trailing blanks; e.g. width 4 and cell "中" (2 columns) give 4 - 2 + 2 = 4 spaces.
      if (i + 1 < row.size()) line += std::string(widths[i] - DisplayWidth(row[i]) + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  }
}

// QVEXPRT's rows as UTF-8 texts ("NULL" for null), with the header row first.
std::vector<std::vector<std::string>> ReadExchangeTable(const std::string& ansi_path) {
  using tablinkd::CERecordset;
  // This header row is also the list of fields read below, so it must name the same columns, in
  // the same order, as the SELECT.
  std::vector<std::vector<std::string>> rows = {{"bh", "mc", "hs", "sl", "dw", "nr", "tz", "xz"}};
  tablinkd::CEConnection connection(false);
  connection.OpenDb(ansi_path, "");
  // A missing table is raised as a CException so that RunExport's handler reports it like any
  // other read failure.
  if (!connection.IsDBTableExist("QVEXPRT")) {
    throw tablinkd::CException(platform::Ansi("数据库里没有 QVEXPRT 表"));
  }
  CERecordset result(true, true);
  result.SetConnection(&connection);
  result.OpenQuery("select bh, mc, hs, sl, dw, nr, tz, xz from QVEXPRT");
  for (; !result.GetEof(); result.MoveNext()) {
    std::vector<std::string> row;
    for (const std::string& column : rows[0]) {
      const tablinkd::Variant value = result.GetFieldValue(column);
      // A null field prints as NULL; any other value is turned into ANSI text and then into UTF-8.
      row.push_back(value.vt() == tablinkd::kVtNull
                        ? "NULL"
                        : platform::AnsiToUtf8Lossy(takeport::VariantToText(value)));
    }
    rows.push_back(std::move(row));
  }
  result.SafeClose();
  connection.SafeClose();
  return rows;
}

std::string Utf8(const std::string& ansi) { return platform::AnsiToUtf8Lossy(ansi); }

int RunExport(const std::vector<std::string>& args) {
  if (args.size() > 1) throw UsageError("expected at most one DATABASE");
  if (!args.empty()) {
    // The path answers the dialog: the scripted UI takes it, and its message boxes are
    // printed below.
    if (!platform::ui::SelectUi("script")) {
      throw std::runtime_error("the UI is chosen already; cannot answer the dialog");
    }
    // The path is made absolute and normalised before conversion, e.g. a/../db.tqk becomes db.tqk
    // in the current folder.
    const std::string full = std::filesystem::absolute(args[0]).lexically_normal().string();
    std::string ansi;
    try {
      ansi = platform::Utf8ToAnsi(full);
    } catch (const platform::CodePageError&) {
      throw UsageError("the path cannot be written in the system code page (CP936)");
    }
    // The answer is queued before Export runs so that the file dialog finds it waiting.
    platform::ui::Script()->PushFileAnswer(ansi);
  }
  host::Deliverable takeport("Takeport");
  host::TakeportHost host(takeport);
  const bool result = host.Export();
  if (platform::ui::Script() != nullptr) {
    for (const std::string& record : platform::ui::Script()->Records()) {
      if (record.rfind("message|", 0) != 0) continue;
      // The field after "message|" is skipped and the text runs to the last "|ok|": e.g.
      // "message|Caption|Text|ok|" prints "Text"; without "|ok|" the whole rest prints.
      const std::string rest = record.substr(platform::FindChar(record, '|', 8) + 1);
      std::fprintf(stderr, "message box: %s\n", Utf8(rest.substr(0, rest.rfind("|ok|"))).c_str());
    }
  }
  std::printf("FDdataInterface returned %s\n", result ? "true" : "false");
  // An untouched buffer means no database came back; a true result then means the dialog was
  // cancelled (exit 0), a false one that the export refused (exit 1).
  if (host.BufferUntouched()) {
    std::printf("no database was handed back (%s)\n", result ? "dialog cancelled" : "refused");
    return result ? 0 : 1;
  }
  // The database was handed back; a false result says the export did not run to its end.
  const int exit_code = result ? 0 : 1;
  const std::string path = host.Path();
  std::printf("database: %s\n", Utf8(path).c_str());
  bool jet = false;
  try {
    // The file header decides which route is reported; a file that cannot be read ends the report,
    // keeping the export's exit code.
    jet = takeport::IsJetDatabaseFile(path);
  } catch (const std::exception&) {
    std::printf("route: none (the file could not be read)\n");
    return exit_code;
  }
  std::printf("route: %s\n", jet ? "Jet (the header names the Jet engine)"
                                 : "database wrapper (the header does not name the Jet engine)");
  std::vector<std::vector<std::string>> rows;
  try {
    rows = ReadExchangeTable(path);
  } catch (const tablinkd::CException& e) {
    std::printf("QVEXPRT cannot be read: %s\n", Utf8(e.GetErrorMessage()).c_str());
    return exit_code;
  }
  size_t bills = 0, quotas = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    // Column 7 is xz; its texts are UTF-8 here, matching these literals, and each comparison adds
    // 0 or 1.
    bills += rows[i][7] == "清单";
    quotas += rows[i][7] == "定额";
  }
  // The header row is always present, so rows.size() - 1 never wraps and is the data row count.
  std::printf("QVEXPRT: %zu rows (%zu bill rows, %zu quota rows)\n", rows.size() - 1, bills,
              quotas);
  PrintTable(rows);
  return exit_code;
}

// Builds the database beside its name and puts it in place only when complete.
int RunMakeTqk(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("expected SQL_FILE and DATABASE");
  // An existing target is refused, so the rename below never replaces a database.
  if (std::filesystem::exists(args[1])) throw UsageError(args[1] + " exists already");
  const std::string sql = platform::ReadWholeFile(platform::Utf8ToAnsi(args[0]));
  const std::string temp = args[1] + ".part";
  // A leftover .part from an earlier failed run is removed so that the SQL runs on an empty file.
  std::filesystem::remove(temp);
  sqlite3* db = nullptr;
  std::string failure;
  if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle carrying the message; a null handle means SQLite
    // could not allocate one.
    failure = db ? sqlite3_errmsg(db) : "out of memory";
  } else {
    char* error = nullptr;
    // sqlite3_exec runs every statement of the text in turn and stops at the first error.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      failure = error ? error : "?";
      sqlite3_free(error);
    }
  }
  // sqlite3_close accepts a null handle, so both paths close here.
  sqlite3_close(db);
  if (!failure.empty()) {
    std::filesystem::remove(temp);
    throw std::runtime_error("cannot make " + args[1] + ": " + failure);
  }
  // The database only gets its final name once every statement succeeded, so DATABASE never exists
  // half made.
  std::filesystem::rename(temp, args[1]);
  std::printf("made %s\n", args[1].c_str());
  return 0;
}

}  // namespace

Command ExportCommand() {
  return {"export", "[DATABASE]",
          "choose a takeoff statistics database (DATABASE answers the dialog; without it the "
          "dialog asks) and export it with FDdataInterface; prints the route taken and "
          "QVEXPRT with its row counts; exit code 1 when the export did not run to its end",
          RunExport};
}

Command MakeTqkCommand() {
  return {"make-tqk", "SQL_FILE DATABASE",
          "make a statistics database from SQL text, e.g. samples/takeoff_statistics.sql",
          RunMakeTqk};
}

}  // namespace qv::tools
