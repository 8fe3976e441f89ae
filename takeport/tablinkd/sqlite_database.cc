// SQLite behind both database class families.
#include "takeport/tablinkd/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/code_page.h"
#include "platform/files.h"
#include "takeport/ascii_case.h"
#include "takeport/tablinkd/counted_vfs.h"
#include "takeport/tablinkd/exception.h"

namespace qv::tablinkd {
namespace {

using takeport::EqualsIgnoringCase;
using takeport::LowerLatin;

// How long a statement waits for another program's lock before it fails.
constexpr int kBusyTimeoutMs = 5000;
// Prepared statements kept for reuse.
constexpr size_t kStatementCache = 64;

// The engine's text (UTF-8) as ANSI for a message box; what has no ANSI form shows as '?'.
std::string MessageToAnsi(const char* utf8) {
  const std::string text = utf8 ? utf8 : "";
  try {
    return platform::Utf16ToAnsiLossy(platform::Utf8ToUtf16(text));
  } catch (const platform::CodePageError&) {
    std::string ascii;
    for (char c : text) ascii += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return ascii;
  }
}

bool StartsWithWord(std::string_view s, size_t* pos, std::string_view word) {
  while (*pos < s.size() && (s[*pos] == ' ' || s[*pos] == '\t' || s[*pos] == '\r' ||
                             s[*pos] == '\n')) {
    ++*pos;
  }
  if (s.size() - *pos < word.size()) return false;
  if (!EqualsIgnoringCase(s.substr(*pos, word.size()), word)) return false;
  *pos += word.size();
  return true;
}

// The other database classes accept "delete * from T"; SQLite knows only "delete from T".
std::string WithoutDeleteStar(std::string utf8) {
  size_t pos = 0;
  if (!StartsWithWord(utf8, &pos, "delete")) return utf8;
  const size_t star_from = pos;
  if (!StartsWithWord(utf8, &pos, "*")) return utf8;
  size_t after_star = pos;
  if (!StartsWithWord(utf8, &pos, "from")) return utf8;
  return utf8.substr(0, star_from) + utf8.substr(after_star);
}

std::string ToUtf8Sql(std::string_view ansi_sql) {
  try {
    return WithoutDeleteStar(platform::AnsiToUtf8(ansi_sql));
  } catch (const platform::CodePageError&) {
    throw Failure("语句文本不是有效的 GBK 编码");
  }
}

// "YYYY-MM-DD" with an optional time " HH:MM[:SS[.fff]]" (or "T" between them).
bool ParseIsoDate(std::string_view s, double* days) {
  auto digits = [&](size_t at, size_t n, int* out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
  };
  int y, m, d, hh = 0, mm = 0, ss = 0;
  if (!digits(0, 4, &y) || s.size() < 10 || s[4] != '-' || !digits(5, 2, &m) || s[7] != '-' ||
      !digits(8, 2, &d)) {
    return false;
  }
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 100) return false;
  if (s.size() > 10) {
    if ((s[10] != ' ' && s[10] != 'T') || !digits(11, 2, &hh) || s.size() < 16 ||
        s[13] != ':' || !digits(14, 2, &mm)) {
      return false;
    }
    if (s.size() > 16 && (s[16] != ':' || !digits(17, 2, &ss))) return false;
    if (s.size() > 19 && s[19] != '.') return false;
    if (hh > 23 || mm > 59 || ss > 59) return false;
  }
  *days = CivilToDate(y, m, d, hh * 3600 + mm * 60 + ss);
  CivilDate check;
  return DateToCivil(*days, &check) && check.day == d && check.month == m;
}

bool IsDateColumn(const char* declared) {
  if (declared == nullptr) return false;
  std::string t;
  for (const char* p = declared; *p; ++p) t += LowerLatin(*p);
  return t.rfind("date", 0) == 0 || t == "timestamp";
}

std::string DateForStorage(double days) {
  return platform::Utf16ToAnsiLossy(Variant::Date(days).CoerceToString());
}

std::atomic<int> g_writes_per_commit{SqliteDatabase::kWritesPerCommit};

// What a message adds when the failure took back gathered writes.
std::string TakenBackNote() { return platform::Ansi("\n(上次提交之后写入的内容已被撤回)"); }

// True for a statement whose rows are gathered: an insert. Any other writing statement is
// committed at once.
bool GathersRows(sqlite3_stmt* statement) {
  const char* sql = sqlite3_sql(statement);
  if (sql == nullptr) return false;
  size_t pos = 0;
  return StartsWithWord(sql, &pos, "insert");
}

// The number of pages of the main database: 0 for an empty file.
int64_t PageCount(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  int64_t pages = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    pages = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return pages;
}

}  // namespace

std::shared_ptr<SqliteDatabase> SqliteDatabase::Open(std::string_view ansi_path) {
  std::string native;
  try {
    native = platform::NativePath(ansi_path);
  } catch (const platform::CodePageError&) {
    throw Failure("数据库路径不是有效的 GBK 编码");
  }
  std::shared_ptr<SqliteDatabase> db(new SqliteDatabase());
  // One connection serves one thread at a time, so it goes without the engine's own locks.
  const int rc = sqlite3_open_v2(native.c_str(), &db->db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, CountedVfsName());
  if (rc != SQLITE_OK) {
    const std::string message =
        MessageToAnsi(db->db_ ? sqlite3_errmsg(db->db_) : sqlite3_errstr(rc));
    sqlite3_close_v2(db->db_);
    db->db_ = nullptr;
    throw CException(message);
  }
  sqlite3_busy_timeout(db->db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db->db_, 1);
  db->writes_per_commit_ = db->next_commit_ = g_writes_per_commit.load();
  // SQLite reads the file lazily; make a file that is no database fail here. An empty file
  // would be taken as a new, empty database and written to: it is no database either.
  try {
    db->Run("SELECT count(*) FROM sqlite_master");
    if (PageCount(db->db_) == 0) throw Failure("文件是空的,不是数据库");
  } catch (...) {
    db->Close();
    throw;
  }
  return db;
}

int SqliteDatabase::SetWritesPerCommitForTesting(int writes) {
  return g_writes_per_commit.exchange(writes);
}

SqliteDatabase::~SqliteDatabase() {
  try {
    Close();
  } catch (const CException&) {
    // Closing from a destructor has no one to tell; the rollback keeps the file whole.
  }
}

void SqliteDatabase::Fail() const { throw CException(MessageToAnsi(sqlite3_errmsg(db_))); }

void SqliteDatabase::FailAfterStep(int code, std::string ansi_message) {
  // After a full disk, an I/O error, a damaged file or no memory, what the open transaction
  // holds cannot be trusted (the engine may or may not have rolled it back): end it.
  const int primary = code & 0xFF;
  if ((primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CORRUPT ||
       primary == SQLITE_NOMEM) &&
      InTransaction()) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  const bool taken_back = gathered_writes_ > 0 && !InTransaction();
  if (!InTransaction()) {
    gathered_writes_ = 0;
    next_commit_ = writes_per_commit_;
  }
  if (!taken_back) throw CException(std::move(ansi_message));
  writes_lost_ = true;
  // Pages already written to the file are put back from the journal when the engine next
  // reads: read now, so that the file is whole again and the journal gone before the caller
  // goes on (the next program to open the file would otherwise have to do it).
  sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  throw CException(ansi_message + TakenBackNote(), true);
}

void SqliteDatabase::CommitAtOnce() {
  const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) {
    gathered_writes_ = 0;
    next_commit_ = writes_per_commit_;
    return;
  }
  // A commit kept waiting leaves the transaction open: end it here, so that the statement
  // is not committed later with rows the caller writes after hearing that it failed.
  const std::string message = MessageToAnsi(sqlite3_errmsg(db_));
  if (InTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  --gathered_writes_;  // the statement itself simply fails; what was gathered before is lost
  FailAfterStep(code, message);
}

bool SqliteDatabase::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

void SqliteDatabase::Run(const char* utf8_sql) {
  if (db_ == nullptr) throw Failure("数据库没有打开");
  if (sqlite3_exec(db_, utf8_sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
}

sqlite3_stmt* SqliteDatabase::PrepareUnbound(std::string_view ansi_sql) {
  if (db_ == nullptr) throw Failure("数据库没有打开");
  for (CachedStatement& cached : statements_) {
    if (!cached.busy && cached.text == ansi_sql) {
      cached.busy = true;
      return cached.statement;
    }
  }
  sqlite3_stmt* statement = nullptr;
  const std::string sql = ToUtf8Sql(ansi_sql);
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &statement, &tail) != SQLITE_OK) {
    Fail();
  }
  if (statement == nullptr) throw Failure("语句为空");
  for (; tail && *tail; ++tail) {
    if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n' && *tail != ';') {
      sqlite3_finalize(statement);
      throw Failure("一次只能执行一条语句");
    }
  }
  statements_.push_back(
      CachedStatement{std::string(ansi_sql), statement, true, std::make_shared<Columns>()});
  return statement;
}

sqlite3_stmt* SqliteDatabase::Prepare(std::string_view ansi_sql,
                                      std::span<const Variant> params, Binding binding) {
  sqlite3_stmt* statement = PrepareUnbound(ansi_sql);
  Bind(statement, params, binding);
  return statement;
}

void SqliteDatabase::Bind(sqlite3_stmt* statement, std::span<const Variant> params,
                          Binding binding) {
  if (sqlite3_bind_parameter_count(statement) != static_cast<int>(params.size())) {
    Release(statement);
    throw Failure("语句的参数个数不符");
  }
  // Values pointed to must outlive the statement's run; a text converted here does not.
  const auto kept = binding == Binding::kPointed ? SQLITE_STATIC : SQLITE_TRANSIENT;
  for (size_t i = 0; i < params.size(); ++i) {
    const Variant& v = params[i];
    const int at = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    switch (v.vt()) {
      case kVtI1: case kVtI2: case kVtI4: case kVtI8: case kVtInt: case kVtBool:
        rc = sqlite3_bind_int64(statement, at, v.integer());
        break;
      case kVtUi1: case kVtUi2: case kVtUi4: case kVtUi8: case kVtUint:
        rc = v.unsigned_integer() > static_cast<uint64_t>(INT64_MAX)
                 ? sqlite3_bind_double(statement, at, static_cast<double>(v.unsigned_integer()))
                 : sqlite3_bind_int64(statement, at, static_cast<int64_t>(v.unsigned_integer()));
        break;
      case kVtR4: case kVtR8: case kVtCy:
        rc = sqlite3_bind_double(statement, at, v.CoerceToDouble());
        break;
      case kVtDate:
      case kVtBstr: {
        std::string storage;
        std::string_view utf8;
        try {
          if (v.vt() == kVtDate) {
            storage = platform::AnsiToUtf8(DateForStorage(v.real()));
            utf8 = storage;
          } else {
            utf8 = v.Utf8(&storage);
          }
        } catch (const platform::CodePageError&) {
          Release(statement);
          throw Failure("参数文本无法转换");
        } catch (const CException&) {
          Release(statement);
          throw;
        }
        const bool converted = utf8.data() == storage.data();  // lives only in this turn
        rc = sqlite3_bind_text64(statement, at, utf8.data(), utf8.size(),
                                 converted ? SQLITE_TRANSIENT : kept, SQLITE_UTF8);
        break;
      }
      case kVtArrayOfUi1:
        rc = sqlite3_bind_blob64(statement, at, v.bytes().data(), v.bytes().size(), kept);
        break;
      default:
        rc = sqlite3_bind_null(statement, at);
        break;
    }
    if (rc != SQLITE_OK) {
      const std::string message = MessageToAnsi(sqlite3_errmsg(db_));
      Release(statement);
      throw CException(message);
    }
  }
}

std::shared_ptr<SqliteDatabase::Columns> SqliteDatabase::ColumnsOf(sqlite3_stmt* statement) {
  for (const CachedStatement& cached : statements_) {
    if (cached.statement == statement) return cached.columns;
  }
  return std::make_shared<Columns>();
}

void SqliteDatabase::Release(sqlite3_stmt* statement) {
  auto cached = std::find_if(statements_.begin(), statements_.end(),
                             [&](const CachedStatement& c) { return c.statement == statement; });
  if (db_ == nullptr || cached == statements_.end()) return;  // finalised by Close
  // The values stay bound: every use binds each marker anew before the statement runs, so a
  // value that was only pointed to is never read once released.
  sqlite3_reset(statement);
  if (statements_.size() <= kStatementCache) {
    cached->busy = false;
    return;
  }
  sqlite3_finalize(statement);
  if (cached != statements_.end() - 1) *cached = std::move(statements_.back());
  statements_.pop_back();
}

int64_t SqliteDatabase::Execute(std::string_view ansi_sql, std::span<const Variant> params) {
  return Write(Prepare(ansi_sql, params, Binding::kPointed));
}

std::unique_ptr<SqliteCursor> SqliteDatabase::Run(std::string_view ansi_sql,
                                                  std::span<const Variant> params,
                                                  int64_t* affected) {
  sqlite3_stmt* statement = PrepareUnbound(ansi_sql);
  if (sqlite3_column_count(statement) > 0) {
    Bind(statement, params, Binding::kCopied);  // the cursor may outlive the values
    return std::make_unique<SqliteCursor>(shared_from_this(), statement);
  }
  Bind(statement, params, Binding::kPointed);
  const int64_t changed = Write(statement);
  if (affected) *affected = changed;
  return nullptr;
}

int64_t SqliteDatabase::Write(sqlite3_stmt* statement) {
  if (writes_lost_) {
    Release(statement);
    throw CException(platform::Ansi("先前的失败撤回了已写入的内容,不再写入"), true);
  }
  if (!InTransaction()) {
    try {
      Run("BEGIN");
    } catch (...) {
      Release(statement);
      throw;
    }
  }
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    std::string message = MessageToAnsi(sqlite3_errmsg(db_));
    Release(statement);
    // Some failures roll the whole transaction back, with what was gathered before.
    FailAfterStep(rc, std::move(message));
  }
  const bool gathers = GathersRows(statement);
  Release(statement);
  const int64_t changed = sqlite3_changes64(db_);
  ++gathered_writes_;
  if (explicit_depth_ > 0) return changed;  // the caller's transaction commits it
  if (!gathers) {
    CommitAtOnce();
    return changed;
  }
  if (gathered_writes_ < next_commit_) return changed;
  const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) {
    gathered_writes_ = 0;
    next_commit_ = writes_per_commit_;
  } else if ((code & 0xFF) != SQLITE_BUSY || !InTransaction()) {
    FailAfterStep(code, MessageToAnsi(sqlite3_errmsg(db_)));
  } else {
    // Another program's long read held the commit off: the writes stay gathered, and the
    // next turn (or the close) commits them; not the next statement, which would wait out
    // the busy time-out again for every row.
    next_commit_ = gathered_writes_ + writes_per_commit_;
  }
  return changed;
}

bool SqliteDatabase::ReturnsRows(std::string_view ansi_sql) {
  sqlite3_stmt* statement = PrepareUnbound(ansi_sql);
  const bool rows = sqlite3_column_count(statement) > 0;
  Release(statement);
  return rows;
}

std::unique_ptr<SqliteCursor> SqliteDatabase::Query(std::string_view ansi_sql,
                                                    std::span<const Variant> params) {
  return std::make_unique<SqliteCursor>(shared_from_this(), Prepare(ansi_sql, params));
}

void SqliteDatabase::BeginTransaction() {
  if (!InTransaction()) Run("BEGIN");
  ++explicit_depth_;
}

void SqliteDatabase::CommitTransaction() {
  if (explicit_depth_ > 0) --explicit_depth_;
  if (explicit_depth_ == 0 && gathered_writes_ == 0 && InTransaction()) Run("COMMIT");
}

void SqliteDatabase::CommitWrites() {
  if (explicit_depth_ == 0 && InTransaction()) Run("COMMIT");
  gathered_writes_ = 0;
  next_commit_ = writes_per_commit_;
}

void SqliteDatabase::Close() {
  if (db_ == nullptr) return;
  std::string failure;
  bool failed = false;
  bool taken_back = false;
  if (InTransaction() &&
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    failed = true;
    taken_back = gathered_writes_ > 0;
    failure = MessageToAnsi(sqlite3_errmsg(db_)) + (taken_back ? TakenBackNote() : "");
    // Roll back here, and read once so that pages already written are put back from the
    // journal before the file is let go.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  }
  for (const CachedStatement& cached : statements_) sqlite3_finalize(cached.statement);
  statements_.clear();
  // After a rollback the engine put back only what no open statement still read: with every
  // statement gone, one read puts back the rest from the journal, so that the file is let go
  // whole and without a journal for the next program to play back.
  if (writes_lost_) {
    sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(db_);  // rolls back what could not be committed
  db_ = nullptr;
  explicit_depth_ = 0;
  gathered_writes_ = 0;
  writes_lost_ = false;
  if (failed) throw CException(failure, taken_back);
}

std::vector<SqliteDatabase::TableEntry> SqliteDatabase::Tables() {
  std::vector<TableEntry> tables;
  auto cursor = Query(platform::Ansi(
      "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name"));
  for (; !cursor->eof(); cursor->Next()) {
    TableEntry entry;
    entry.name = cursor->Value(0).AnsiLossy();
    const bool system = entry.name.rfind("sqlite_", 0) == 0;
    entry.type = system ? "SYSTEM TABLE"
                        : (cursor->Value(1).text() == u"view" ? "VIEW" : "TABLE");
    tables.push_back(std::move(entry));
  }
  return tables;
}

bool SqliteDatabase::TableExists(std::string_view ansi_name) {
  const Variant name[] = {Variant::FromAnsi(ansi_name)};
  auto cursor = Query(
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", name);
  return !cursor->eof();
}

SqliteCursor::SqliteCursor(std::shared_ptr<SqliteDatabase> db, sqlite3_stmt* statement)
    : db_(std::move(db)), statement_(statement), columns_(db_->ColumnsOf(statement)) {
  eof_ = false;
  Next();
}

SqliteCursor::~SqliteCursor() { Close(); }

void SqliteCursor::Next() {
  if (statement_ == nullptr || !db_->is_open()) {
    eof_ = true;
    return;
  }
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return;
  eof_ = true;
  if (rc != SQLITE_DONE) {
    std::string message = MessageToAnsi(sqlite3_errmsg(db_->db_));
    Close();
    db_->FailAfterStep(rc, std::move(message));
  }
}

int SqliteCursor::FindColumnByName(std::string_view ansi_name) const {
  if (statement_ == nullptr || !db_->is_open()) return -1;
  bool ascii = true;
  for (char c : ansi_name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string converted;
  std::string_view utf8 = ansi_name;
  if (!ascii) {
    try {
      converted = platform::AnsiToUtf8(ansi_name);
    } catch (const platform::CodePageError&) {
      return -1;
    }
    utf8 = converted;
  }
  const SqliteDatabase::Columns& columns = TakeColumns();
  const std::vector<std::string>& names = columns.names;
  const size_t count = names.size();
  // Callers read a row's fields mostly in column order: with no name twice, the look-up
  // starts after the column found last.
  const size_t first = columns.unique_names && next_column_ < count ? next_column_ : 0;
  for (size_t k = 0, i = first; k < count; ++k, i = i + 1 == count ? 0 : i + 1) {
    if (EqualsIgnoringCase(names[i], utf8)) {
      next_column_ = i + 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

SqliteDatabase::Columns& SqliteCursor::FirstTakeColumns() const {
  SqliteDatabase::Columns& columns = *columns_;
  const int prepared = sqlite3_stmt_status(statement_, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (columns.prepared != prepared) {
    const int n = sqlite3_column_count(statement_);
    columns.names.clear();
    columns.names.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(statement_, i);
      columns.names.emplace_back(name ? name : "");
    }
    columns.unique_names = true;
    columns.ascii_names = true;
    for (size_t i = 0; i < columns.names.size(); ++i) {
      for (char c : columns.names[i]) {
        if (static_cast<unsigned char>(c) >= 0x80) columns.ascii_names = false;
      }
      for (size_t j = i + 1; j < columns.names.size(); ++j) {
        if (EqualsIgnoringCase(columns.names[i], columns.names[j])) columns.unique_names = false;
      }
    }
    columns.dates.assign(static_cast<size_t>(n), -1);
    columns.prepared = prepared;
  }
  columns_taken_ = true;
  return columns;
}

std::vector<std::string> SqliteCursor::ColumnNames() const {
  std::vector<std::string> names;
  if (statement_ == nullptr || !db_->is_open()) return names;
  const int n = sqlite3_column_count(statement_);
  for (int i = 0; i < n; ++i) names.push_back(MessageToAnsi(sqlite3_column_name(statement_, i)));
  return names;
}

Variant SqliteCursor::Value(int column) const {
  Variant value;
  Value(column, &value);
  return value;
}

void SqliteCursor::Value(int column, Variant* value) const {
  if (eof_ || statement_ == nullptr || !db_->is_open()) throw Failure("记录集已在末尾");
  SqliteDatabase::Columns& columns = TakeColumns();
  if (column < 0 || static_cast<size_t>(column) >= columns.dates.size()) {
    throw Failure("没有这个字段");
  }
  // The cell is read through the engine's own value: one call into the statement, instead of
  // one for each of the type, the text and its size. The connection serves one thread at a
  // time, so the value needs no lock of its own.
  sqlite3_value* cell = sqlite3_column_value(statement_, column);
  switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
      *value = Variant::Null();
      return;
    case SQLITE_INTEGER: {
      const int64_t v = sqlite3_value_int64(cell);
      *value = v >= INT32_MIN && v <= INT32_MAX ? Variant::Int32(static_cast<int32_t>(v))
                                                : Variant::Int64(v);
      return;
    }
    case SQLITE_FLOAT:
      value->AssignDouble(sqlite3_value_double(cell));
      return;
    case SQLITE_BLOB: {
      const char* data = static_cast<const char*>(sqlite3_value_blob(cell));
      *value = Variant::Bytes(std::string(data ? data : "", sqlite3_value_bytes(cell)));
      return;
    }
    default: {
      const char* data = reinterpret_cast<const char*>(sqlite3_value_text(cell));
      const std::string_view utf8(data ? data : "", sqlite3_value_bytes(cell));
      double days;
      int8_t& date = columns.dates[static_cast<size_t>(column)];
      if (date < 0) date = IsDateColumn(sqlite3_column_decltype(statement_, column)) ? 1 : 0;
      if (date == 1 && ParseIsoDate(utf8, &days)) {
        *value = Variant::Date(days);
        return;
      }
      try {
        value->AssignUtf8(utf8);  // leaves the value as it was when it throws
      } catch (const platform::CodePageError&) {
        throw CException(platform::Ansi("字段 ") + MessageToAnsi(sqlite3_column_name(statement_, column)) +
                         platform::Ansi(" 的文本不是有效的 UTF-8"));
      }
    }
  }
}

void SqliteCursor::Close() {
  if (statement_ != nullptr) db_->Release(statement_);
  statement_ = nullptr;
  eof_ = true;
}

}  // namespace qv::tablinkd
