// One SQLite database file as both database class families use it: statements in ANSI text
// with "?" markers whose values are always bound, results as automation values, and the
// engine's failures as CException with the engine's own message in ANSI.
//
// Writes are gathered: every insert run through Execute joins one transaction that the
// database keeps open and commits every kWritesPerCommit statements, when the caller's own
// transactions end with nothing written, and when the database is closed or destroyed. So a
// long run of single-row statements costs what one bulk insert costs, the rows written
// before any stop stay, and each commit is atomic. Any other writing statement (emptying a
// table, making one) is committed at once with what was gathered before it, so a later
// rollback never takes it back; when that commit fails, the statement is rolled back and
// fails. Other programs keep reading the committed state meanwhile; a busy time-out lets a
// commit wait for their reads to finish.
//
// When a failure makes the engine roll back gathered writes (a full disk, an I/O error, a
// commit that never got its lock), the CException says so (writes_taken_back) and the
// database refuses every later write: the caller's next rows would otherwise land on the
// state before the rollback.
//
// Text crosses between ANSI (CP936) and UTF-8 here and nowhere else.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "takeport/tablinkd/variant.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qv::tablinkd {

class SqliteCursor;

class SqliteDatabase : public std::enable_shared_from_this<SqliteDatabase> {
 public:
  // A commit waits for the disk several times (the journal, its folder, the database); at
  // every ten thousand rows those waits were a tenth of the time of a 60 000-row export.
  static constexpr int kWritesPerCommit = 100000;
  // Sets the number of gathered statements per commit for the databases opened afterwards
  // (tests: a failure after a commit without a hundred thousand rows); returns the old one.
  static int SetWritesPerCommitForTesting(int writes);

  // Opens an existing database file (ANSI path); never creates one. Throws CException when
  // the file is missing or is not a database.
  static std::shared_ptr<SqliteDatabase> Open(std::string_view ansi_path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  bool is_open() const { return db_ != nullptr; }
  // Runs a statement, binding `params` to its markers in order; returns the rows it changed.
  // A statement that returns rows runs to its end. Throws CException.
  int64_t Execute(std::string_view ansi_sql, std::span<const Variant> params = {});
  // Starts a query standing on its first row. Throws CException.
  std::unique_ptr<SqliteCursor> Query(std::string_view ansi_sql,
                                      std::span<const Variant> params = {});
  // True when the statement returns rows (a query), without running it. Throws CException.
  bool ReturnsRows(std::string_view ansi_sql);
  // A query starts as Query does; any other statement runs as Execute does, gives null and
  // stores the rows it changed in `affected` (when given). Throws CException.
  std::unique_ptr<SqliteCursor> Run(std::string_view ansi_sql, std::span<const Variant> params,
                                    int64_t* affected);

  // The caller's transactions; they nest, and the outermost end commits unless gathered
  // writes are pending (those are committed later, as described above).
  void BeginTransaction();
  void CommitTransaction();
  // Commits gathered writes now (when no caller's transaction is open). Throws CException.
  void CommitWrites();
  // Commits what is pending and closes. Throws CException when the commit fails (the
  // uncommitted writes are then rolled back); the database is closed in every case.
  void Close();

  // Names of the tables and views, and whether a table of that name exists (Latin letters
  // compared without case).
  struct TableEntry {
    std::string name;  // ANSI
    std::string type;  // "TABLE", "VIEW", "SYSTEM TABLE"
  };
  std::vector<TableEntry> Tables();
  bool TableExists(std::string_view ansi_name);

 private:
  friend class SqliteCursor;
  SqliteDatabase() = default;
  // How bound values are held: copied into the statement, or only pointed to (for a statement
  // that runs to its end and is released while the values still live).
  enum class Binding { kCopied, kPointed };
  // A prepared statement for the text, from the cache when one is free; bound to `params`.
  sqlite3_stmt* Prepare(std::string_view ansi_sql, std::span<const Variant> params,
                        Binding binding = Binding::kCopied);
  sqlite3_stmt* PrepareUnbound(std::string_view ansi_sql);
  void Bind(sqlite3_stmt* statement, std::span<const Variant> params, Binding binding);
  void Release(sqlite3_stmt* statement);  // back to the cache (or finalised)
  int64_t Write(sqlite3_stmt* statement);  // runs a bound statement, gathered; released after
  void Run(const char* utf8_sql);          // a statement without values, e.g. "BEGIN"
  [[noreturn]] void Fail() const;          // the engine's last message as CException
  // Throws a failure with `ansi_message` after the engine answered `code`, marked (and the
  // database refusing later writes) when gathered writes were rolled back with it.
  [[noreturn]] void FailAfterStep(int code, std::string ansi_message);
  void CommitAtOnce();  // commits the statement just run with what is gathered before it
  bool InTransaction() const;

  // What a prepared statement's columns are, taken by its first cursor that asks and kept for
  // the next ones: their names in UTF-8, whether no two share a name, and whether each is
  // declared as a date (-1 until asked). They stay the same until the engine prepares the
  // statement again (after a change of the schema), which `prepared` tells.
  struct Columns {
    int prepared = -1;  // the engine's count of preparing the statement again, when taken
    std::vector<std::string> names;
    bool unique_names = false;
    bool ascii_names = false;  // every name of ASCII alone
    std::vector<int8_t> dates;
  };
  std::shared_ptr<Columns> ColumnsOf(sqlite3_stmt* statement);

  sqlite3* db_ = nullptr;
  // Prepared statements by ANSI text, in use or free for the next use of the same text. A run
  // uses a handful of texts over and over: they are found by comparing, without hashing.
  struct CachedStatement {
    std::string text;
    sqlite3_stmt* statement;
    bool busy;
    std::shared_ptr<Columns> columns;
  };
  std::vector<CachedStatement> statements_;
  int explicit_depth_ = 0;
  int gathered_writes_ = 0;
  int writes_per_commit_ = kWritesPerCommit;
  int next_commit_ = kWritesPerCommit;  // the gathered count at which the next commit is tried
  bool writes_lost_ = false;  // a rollback took back gathered writes: no more writes
};

// The rows of a query. Holds its database alive; a cursor of a closed database is at its end.
class SqliteCursor {
 public:
  SqliteCursor(std::shared_ptr<SqliteDatabase> db, sqlite3_stmt* statement);
  ~SqliteCursor();
  SqliteCursor(const SqliteCursor&) = delete;
  SqliteCursor& operator=(const SqliteCursor&) = delete;

  bool eof() const { return eof_; }
  // Moves to the next row. Throws CException.
  void Next();
  // The column of that name (Latin letters compared without case), or -1.
  int FindColumn(std::string_view ansi_name) const {
    // Field names are nearly always ASCII, which reads the same in both encodings, and spelt
    // as the query spells them: the column after the one found last is tried for the same
    // bytes first. (A name equal to a column's name of ASCII alone is ASCII itself.)
    if (columns_taken_ && statement_ != nullptr && db_->is_open()) {
      const SqliteDatabase::Columns& columns = *columns_;
      if (columns.unique_names && columns.ascii_names && next_column_ < columns.names.size() &&
          columns.names[next_column_] == ansi_name) {
        return static_cast<int>(next_column_++);
      }
    }
    return FindColumnByName(ansi_name);
  }
  std::vector<std::string> ColumnNames() const;  // ANSI
  // The current row's value of a column. Throws CException past the end or when a text is not
  // valid UTF-8.
  Variant Value(int column) const;
  // The same into `value`, keeping its storage: for reading row after row.
  void Value(int column, Variant* value) const;
  void Close();

 private:
  // The statement's columns, brought up to date with the statement on the cursor's first look.
  SqliteDatabase::Columns& TakeColumns() const {
    return columns_taken_ ? *columns_ : FirstTakeColumns();
  }
  SqliteDatabase::Columns& FirstTakeColumns() const;
  int FindColumnByName(std::string_view ansi_name) const;  // FindColumn's full look-up

  std::shared_ptr<SqliteDatabase> db_;
  sqlite3_stmt* statement_;
  bool eof_ = true;
  std::shared_ptr<SqliteDatabase::Columns> columns_;
  mutable bool columns_taken_ = false;
  mutable size_t next_column_ = 0;  // after the column found last
};

}  // namespace qv::tablinkd
