// The database wrapper's connection and recordset classes, over SQLite database files.
// Statements are ANSI text; values reach them only as bound parameters ("?" markers).
// Failures arrive as CException with the engine's own message in ANSI.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "takeport/tablinkd/sqlite_database.h"
#include "takeport/tablinkd/variant.h"

namespace qv::tablinkd {

class CEConnection {
 public:
  // `shared` asks nothing of SQLite files (other programs may always read them); kept for the
  // callers that pass it.
  explicit CEConnection(bool shared);
  ~CEConnection();
  CEConnection(const CEConnection&) = delete;
  CEConnection& operator=(const CEConnection&) = delete;

  // Opens an existing SQLite database file (ANSI path). A database password is not known to
  // SQLite files: any but the empty one is refused. Throws CException.
  void OpenDb(std::string_view path, std::string_view password);
  // True when a table of that name exists (Latin letters compared without case).
  bool IsDBTableExist(std::string_view table);
  // Runs one statement that returns no rows; returns the number of rows it changed. Its
  // writes join the connection's gathered transaction (see SqliteDatabase). Throws CException.
  int32_t ExecCmd(std::string_view sql);
  int32_t ExecCmd(std::string_view sql, std::span<const Variant> params);
  bool IsOpen() const;
  // Begins a transaction; 1 on success, 0 when none could begin. Transactions nest.
  int32_t BeginTrans();
  // Ends the innermost transaction. Throws CException when the commit fails.
  void CommitTrans();
  // Commits what is pending and closes; closing a closed connection does nothing. Throws
  // CException when the last commit fails.
  void SafeClose();

  const std::shared_ptr<SqliteDatabase>& database() const { return db_; }

 private:
  SqliteDatabase& Open() const;
  bool shared_;
  std::shared_ptr<SqliteDatabase> db_;
};

class CERecordset {
 public:
  // The flags (read only, forward only) are what every query here is anyway.
  CERecordset(bool read_only, bool forward_only);
  ~CERecordset();
  CERecordset(const CERecordset&) = delete;
  CERecordset& operator=(const CERecordset&) = delete;

  void SetConnection(CEConnection* connection);
  // Opens a query; afterwards the recordset stands on its first row. A result still open is
  // closed first. Throws CException.
  void OpenQuery(std::string_view sql, std::span<const Variant> params = {});
  // True once past the last row (and when nothing is open).
  bool GetEof() const;
  // The current row's value of the named field (Latin letters compared without case), by
  // ANSI text or by a string variant. Throws CException for an unknown name or past the end.
  Variant GetFieldValue(std::string_view field) const;
  Variant GetFieldValue(const Variant& field) const;
  // The same by ANSI text into `value`, keeping its storage: for reading row after row.
  void GetFieldValue(std::string_view field, Variant* value) const;
  void MoveNext();
  void SafeClose();

 private:
  bool read_only_, forward_only_;
  CEConnection* connection_ = nullptr;
  std::unique_ptr<SqliteCursor> cursor_;
};

// Holds a connection: begins a transaction on it when made and the connection is open, and
// commits when it ends, normally or while a failure passes through, if the connection is
// still open.
class TransactionScope {
 public:
  explicit TransactionScope(CEConnection& connection);
  virtual ~TransactionScope();
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

 private:
  CEConnection& connection_;
  bool begun_ = false;
};

}  // namespace qv::tablinkd
