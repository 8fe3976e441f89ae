// Test helpers of the export: statistics databases made from SQL text, and QVEXPRT read back.
#pragma once

#include <functional>
#include <future>
#include <string>
#include <thread>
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

// Watches every database connection the process opens while it lives, the routes' own
// included: each waits at most `busy_ms` for another connection's lock, keeps at most
// `cache_pages` pages in memory when that is not 0 (so that a long transaction writes to the
// file as it goes), and `action` runs as the insert into QVEXPRT numbered `at` (from 1)
// starts. One watch at a time.
class ConnectionWatch {
 public:
  ConnectionWatch(int at, std::function<void()> action, int cache_pages = 0, int busy_ms = 200);
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  int at;
  std::function<void()> action;
  int cache_pages;
  int busy_ms;
  int inserts = 0;
};

// A second connection, in a thread of its own, holding a transaction on the database from when
// it is made until it is destroyed: a read transaction (other connections may still read, and
// in write-ahead-log mode also write), or an exclusive one (no other connection may even read).
class HeldConnection {
 public:
  enum Hold { kRead, kExclusive };
  HeldConnection(const std::string& utf8_path, Hold hold);
  ~HeldConnection();
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;

 private:
  std::promise<void> release_;
  std::thread thread_;
};

}  // namespace qv::takeport::testing
