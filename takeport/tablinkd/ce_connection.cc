// The database wrapper's classes over SqliteDatabase.
#include "takeport/tablinkd/ce_connection.h"

#include "platform/code_page.h"
#include "takeport/tablinkd/exception.h"

namespace qv::tablinkd {

CEConnection::CEConnection(bool shared) : shared_(shared) {}

CEConnection::~CEConnection() = default;  // the database commits and closes itself

// Despite its name this only hands out the open database, and it throws when none is open or the
// last one was closed.
SqliteDatabase& CEConnection::Open() const {
  if (!db_ || !db_->is_open()) throw Failure("数据库没有打开");
  return *db_;
}

void CEConnection::OpenDb(std::string_view path, std::string_view password) {
  if (!password.empty()) throw Failure("SQLite 数据库没有密码");
  // Any database already open is closed first. If the new open throws, db_ stays null and IsOpen
  // is false.
  SafeClose();
  db_ = SqliteDatabase::Open(path);
}

bool CEConnection::IsDBTableExist(std::string_view table) { return Open().TableExists(table); }

int32_t CEConnection::ExecCmd(std::string_view sql) { return ExecCmd(sql, {}); }

int32_t CEConnection::ExecCmd(std::string_view sql, std::span<const Variant> params) {
  // The engine's changed-row count is narrowed to four bytes.
  return static_cast<int32_t>(Open().Execute(sql, params));
}

bool CEConnection::IsOpen() const { return db_ && db_->is_open(); }

// Reports failure as 0 instead of throwing, also when no database is open; TransactionScope
// depends on this.
int32_t CEConnection::BeginTrans() {
  try {
    Open().BeginTransaction();
    return 1;
  } catch (const CException&) {
    return 0;
  }
}

void CEConnection::CommitTrans() { Open().CommitTransaction(); }

void CEConnection::SafeClose() {
  if (!db_) return;
  // Moved out before Close, so the connection reads as closed even if Close throws.
  std::shared_ptr<SqliteDatabase> db = std::move(db_);
  db->Close();
}

CERecordset::CERecordset(bool read_only, bool forward_only)
    : read_only_(read_only), forward_only_(forward_only) {}

CERecordset::~CERecordset() = default;

void CERecordset::SetConnection(CEConnection* connection) { connection_ = connection; }

void CERecordset::OpenQuery(std::string_view sql, std::span<const Variant> params) {
  // The old cursor is dropped before the checks, so a failed OpenQuery leaves the recordset
  // closed, not on its previous query.
  SafeClose();
  if (connection_ == nullptr || !connection_->IsOpen()) throw Failure("数据库没有打开");
  cursor_ = connection_->database()->Query(sql, params);
}

// No cursor reads as the end, so a recordset that was never opened loops zero times.
bool CERecordset::GetEof() const { return !cursor_ || cursor_->eof(); }

Variant CERecordset::GetFieldValue(std::string_view field) const {
  Variant value;
  GetFieldValue(field, &value);
  return value;
}

void CERecordset::GetFieldValue(std::string_view field, Variant* value) const {
  if (!cursor_) throw Failure("记录集没有打开");
  const int column = cursor_->FindColumn(field);
  // A negative column means the cursor has no field of that name.
  if (column < 0) throw CException(platform::Ansi("找不到字段 ") + std::string(field));
  cursor_->Value(column, value);
}

Variant CERecordset::GetFieldValue(const Variant& field) const {
  // A string variant is used directly; any other variant is first coerced to text and then
  // converted to ANSI.
  return GetFieldValue(field.vt() == kVtBstr ? field.AnsiLossy()
                                             : platform::Utf16ToAnsiLossy(field.CoerceToString()));
}

void CERecordset::MoveNext() {
  // Without a cursor this does nothing, unlike CAdoRecordset::MoveNext, which throws.
  if (cursor_) cursor_->Next();
}

void CERecordset::SafeClose() { cursor_.reset(); }

TransactionScope::TransactionScope(CEConnection& connection) : connection_(connection) {
  // A connection that is not open starts nothing. begun_ is true only when BeginTrans reported 1.
  if (connection_.IsOpen()) begun_ = connection_.BeginTrans() != 0;
}

TransactionScope::~TransactionScope() {
  // No commit happens if no transaction was begun or the connection was closed in the meantime.
  if (!begun_ || !connection_.IsOpen()) return;
  try {
    connection_.CommitTrans();
  } catch (const CException&) {
    // A read-only transaction that cannot commit has nothing to lose; SQLite ends it with
    // the next statement's own transaction.
  }
}

}  // namespace qv::tablinkd
