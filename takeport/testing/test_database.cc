/*
 * Test helpers for SQLite databases. MakeDatabase, RunSql and QueryRows each open their own
 * connection and close it before they return or throw; ExchangeRows flattens QVEXPRT into
 * "|"-joined lines. ConnectionWatch registers a process-wide auto-extension that reaches the watch
 * through the global g_watch, so each connection opened later gets a busy timeout, an optional
 * cache size, and a statement trace that counts inserts into QVEXPRT and runs the action at a
 * chosen count. HeldConnection opens a connection on its own thread, begins a transaction and
 * reports that it holds it through a promise, then commits and closes when the destructor releases
 * it.
 */
#include "takeport/testing/test_database.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::takeport::testing {
namespace {

// A failed open may still return a handle that carries the error message, so the message is read
// before the close; a null handle means allocation failed.
sqlite3* OpenDb(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path + ": " + message);
  }
  return db;
}

// On failure this closes the connection itself, so callers must not close it again after a throw.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "?";
    sqlite3_free(error);
    sqlite3_close(db);
    throw std::runtime_error("SQL failed: " + message);
  }
}

}  // namespace

void MakeDatabase(const std::string& utf8_path, const std::string& sql) {
  sqlite3* db = OpenDb(utf8_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  Exec(db, sql);
  sqlite3_close(db);
}

// Without SQLITE_OPEN_CREATE, a missing file fails to open.
void RunSql(const std::string& utf8_path, const std::string& sql) {
  sqlite3* db = OpenDb(utf8_path, SQLITE_OPEN_READWRITE);
  Exec(db, sql);
  sqlite3_close(db);
}

std::vector<std::vector<std::string>> QueryRows(const std::string& utf8_path,
                                                const std::string& sql) {
  sqlite3* db = OpenDb(utf8_path, SQLITE_OPEN_READONLY);
  sqlite3_stmt* statement = nullptr;
  // Only the first statement of `sql` is prepared; the rest of the text is ignored.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("query failed: " + message);
  }
  std::vector<std::vector<std::string>> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      // A null column becomes the literal text "NULL", so it reads the same as a stored text
      // "NULL".
      row.push_back(sqlite3_column_type(statement, i) == SQLITE_NULL
                        ? "NULL"
                        : std::string(reinterpret_cast<const char*>(text)));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

std::vector<std::string> ExchangeRows(const std::string& utf8_path) {
  std::vector<std::string> joined;
  for (const auto& row :
       QueryRows(utf8_path, "SELECT bh, mc, hs, sl, dw, nr, tz, xz FROM QVEXPRT ORDER BY rowid")) {
    std::string line;
    // Example: the row {1, x, null} becomes "1|x|NULL".
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i];
    joined.push_back(line);
  }
  return joined;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SampleSql() { return ReadText(TAKEPORT_SAMPLE_SQL); }

namespace {

ConnectionWatch* g_watch = nullptr;

// The trace callback runs as each statement starts, setting the busy timeout again each time. The
// count rises only for the case-insensitive prefix "insert into QVEXPRT", and the action runs
// once, when the count equals `at`.
int OnStatement(unsigned, void* context, void* statement, void*) {
  if (g_watch == nullptr) return 0;
  sqlite3_busy_timeout(static_cast<sqlite3*>(context), g_watch->busy_ms);
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql != nullptr && sqlite3_strnicmp(sql, "insert into QVEXPRT", 19) == 0 &&
      ++g_watch->inserts == g_watch->at) {
    g_watch->action();
  }
  return 0;
}

int Watch(sqlite3* db, char**, const sqlite3_api_routines*) {
  if (g_watch == nullptr) return SQLITE_OK;
  if (g_watch->cache_pages != 0) {
    sqlite3_exec(db, ("PRAGMA cache_size = " + std::to_string(g_watch->cache_pages)).c_str(),
                 nullptr, nullptr, nullptr);
  }
  // The connection is passed as the context so that OnStatement can set the busy timeout on it.
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, db);
  return SQLITE_OK;
}

}  // namespace

ConnectionWatch::ConnectionWatch(int at, std::function<void()> action, int cache_pages,
                                 int busy_ms)
    : at(at), action(std::move(action)), cache_pages(cache_pages), busy_ms(busy_ms) {
  if (g_watch != nullptr) throw std::logic_error("one connection watch at a time");
  g_watch = this;
  // sqlite3_auto_extension takes a void(*)(), hence the cast.
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(Watch));
}

ConnectionWatch::~ConnectionWatch() {
  // Connections opened earlier keep their trace, but OnStatement returns at once once g_watch is
  // null.
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(Watch));
  g_watch = nullptr;
}

HeldConnection::HeldConnection(const std::string& utf8_path, Hold hold) {
  // The thread owns what it touches after telling that it holds the transaction.
  std::promise<void> held;
  std::future<void> ready = held.get_future();
  std::future<void> released = release_.get_future();
  thread_ = std::thread([utf8_path, hold, held = std::move(held),
                         released = std::move(released)]() mutable {
    sqlite3* db = nullptr;
    try {
      db = OpenDb(utf8_path, SQLITE_OPEN_READWRITE);
      // BEGIN is deferred, so it is the SELECT that takes the read lock; BEGIN EXCLUSIVE locks at
      // once.
      Exec(db, hold == kRead ? "BEGIN; SELECT count(*) FROM sqlite_master;" : "BEGIN EXCLUSIVE;");
    } catch (...) {
      held.set_exception(std::current_exception());
      return;  // Exec closed the connection
    }
    held.set_value();
    // The thread waits here until the destructor sets release_.
    released.wait();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  });
  try {
    // The constructor returns only once the transaction is held. If opening fails, the thread is
    // joined and its exception is rethrown.
    ready.get();
  } catch (...) {
    thread_.join();
    throw;
  }
}

HeldConnection::~HeldConnection() {
  // The release must come before the join, or the join would wait forever.
  release_.set_value();
  thread_.join();
}

}  // namespace qv::takeport::testing
