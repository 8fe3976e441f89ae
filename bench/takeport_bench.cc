// The takeoff export on a large statistics database: 10 000 bills with 5 quota items each
// (60 000 exchange rows) through the Jet route (the ADO driver classes with a SQLite engine
// registered under the Jet provider), through the database wrapper route, and, as the
// reference, a plain prepared bulk insert of the same 60 000 rows into SQLite in one
// transaction.
//
// usage: takeport_bench MODE [FOLDER]
//   MODE is bulk, direct (the export's own work written straight on SQLite, the floor of any
//   route), jet or wrapper; FOLDER (default: a new folder under /tmp) keeps the source
//   database between runs. Prints one line: MODE ROWS SECONDS ROWS_PER_SECOND CPU_SECONDS.
//   Run it through bench/takeport_bench.sh, which runs every mode in its own process to
//   measure its peak memory and prints the ratios.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "takeport/jet_route.h"
#include "takeport/tablinkd/ado_sqlite_engine.h"
#include "takeport/wrapper_route.h"

namespace {

// Each bill gives one bill row and kQuotasPerBill quota rows, so a run must end with 10 000 x (1 +
// 5) = 60 000 exchange rows, and main checks for exactly that count.
constexpr int kBills = 10000;
constexpr int kQuotasPerBill = 5;

// The name lists are picked by b % 8, (b + q) % 6 and b % 5 below, so every index stays within the
// 8, 6 and 5 entries these arrays hold.
const char* const kBillNames[] = {"平整场地", "挖一般土方", "实心砖墙", "矩形柱", "有梁板",
                                  "现浇构件钢筋", "块料楼地面", "墙面一般抹灰"};
const char* const kQuotaNames[] = {"人工挖土方 三类土", "C20混凝土 矩形柱", "M5水泥砂浆 砖墙",
                                   "钢筋制安 φ10以内", "地砖楼地面 800×800", "自卸汽车运土方 1km"};
const char* const kUnits[] = {"m2", "m3", "t", "m", "个"};

// OK, DONE and ROW count as success, since a step returns the last two; any other code throws with
// the connection's latest error message, which main prints beside the mode.
void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

void Exec(sqlite3* db, const char* sql) { Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

// One exchange row, its fields in the order of QVEXPRT's columns; xz is "清单" on bill rows and "定额"
// on quota rows, and MakeSource tests it to pick the target table.
struct Row {
  std::string bh, mc, hs;
  double sl;
  std::string dw, nr, tz, xz;
};

// The rows the export writes, in order, for the bulk insert.
std::vector<Row> ExchangeRows() {
  std::vector<Row> rows;
  rows.reserve(kBills * (1 + kQuotasPerBill));
  for (int b = 0; b < kBills; ++b) {
    // The code is unique per bill (b = 42 gives "010110000042"); it becomes the bill's XMBM and
    // the key its quota rows are found by.
    const std::string code = "0101" + std::to_string(10000000 + b);
    rows.push_back({code, kBillNames[b % 8], "", (b % 997) + 0.25, kUnits[b % 5], "",
                    "1.土壤类别:三类土 2.挖土深度:" + std::to_string(b % 7 + 1) + "m以内", "清单"});
    for (int q = 0; q < kQuotasPerBill; ++q) {
      // Quota codes repeat across bills (b = 5 and b = 305 both give "A1-5" for q = 0), so a quota
      // is tied to its bill only through the bill code.
      rows.push_back({"A" + std::to_string(q + 1) + "-" + std::to_string(b % 300),
                      kQuotaNames[(b + q) % 6], "含量" + std::to_string(q), (b % 97) * 0.125 + q,
                      kUnits[(b + q) % 5], "工作内容:挖土、装土、修理边底", "", "定额"});
    }
  }
  return rows;
}

// Builds the source database once: the tables the export reads, one ProjectInfo row, and every
// bill and quota row inserted in one transaction that the script's BEGIN opens and the COMMIT
// below closes.
void MakeSource(const std::string& path) {
  sqlite3* db = nullptr;
  Check(db, sqlite3_open(path.c_str(), &db));
  Exec(db, R"(
    CREATE TABLE ProjectInfo (ProjInfoCode varchar(20), ProjInfoVal varchar(50));
    INSERT INTO ProjectInfo VALUES ('OM', '0');
    CREATE TABLE billCollect_Cost (XMBM varchar(50), XMMC varchar(50), dw varchar(50),
                                   gcl double, xmtz varchar(250), bz varchar(50));
    CREATE TABLE BillRationCollcet_Cost (xmbm varchar(50), DEBH varchar(50), xmmc varchar(50),
      DEHS varchar(250), zdhs varchar(50), dw varchar(50), gcl double, gcnr varchar(250));
    CREATE INDEX BillRationCollcet_Cost_xmbm ON BillRationCollcet_Cost (xmbm);
    CREATE TABLE rationCollect_Cost (DEBH varchar(50), xmmc varchar(50), dehs varchar(250),
                                     degcl double, dw varchar(50));
    BEGIN;)");
  sqlite3_stmt* bill = nullptr;
  sqlite3_stmt* quota = nullptr;
  // Bills fill five of billCollect_Cost's six columns, and bz stays NULL.
  Check(db, sqlite3_prepare_v2(db, "INSERT INTO billCollect_Cost VALUES (?, ?, ?, ?, ?, NULL)",
                               -1, &bill, nullptr));
  Check(db, sqlite3_prepare_v2(db,
                               "INSERT INTO BillRationCollcet_Cost VALUES (?, ?, ?, ?, '', ?, ?, ?)",
                               -1, &quota, nullptr));
  const std::vector<Row> rows = ExchangeRows();
  // ExchangeRows puts each bill before its own quotas, so this holds the code of the bill that the
  // following quota rows belong to.
  std::string code;
  for (const Row& r : rows) {
    sqlite3_stmt* s = r.xz == "清单" ? bill : quota;
    int at = 1;
    if (s == bill) {
      code = r.bh;
      // SQLITE_TRANSIENT has SQLite copy each text when it is bound.
      sqlite3_bind_text(s, at++, r.bh.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, at++, r.mc.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, at++, r.dw.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(s, at++, r.sl);
      sqlite3_bind_text(s, at++, r.tz.c_str(), -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_text(s, at++, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, at++, r.bh.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, at++, r.mc.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, at++, r.hs.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, at++, r.dw.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(s, at++, r.sl);
      sqlite3_bind_text(s, at++, r.nr.c_str(), -1, SQLITE_TRANSIENT);
    }
    Check(db, sqlite3_step(s));
    // Reset lets the statement run again; it does not clear the bindings, but every parameter is
    // bound anew on each pass.
    sqlite3_reset(s);
  }
  sqlite3_finalize(bill);
  sqlite3_finalize(quota);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// Kept out of line, so that a profiler can tell the measured work apart.
[[gnu::noinline]] void BulkInsert(const std::string& path, const std::vector<Row>& rows) {
  sqlite3* db = nullptr;
  // Opened without SQLITE_OPEN_CREATE, so the target must already exist; main copies it from the
  // source first.
  Check(db, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
  // A fresh copy has no QVEXPRT, so the CREATE succeeds, and the BEGIN keeps all 60 000 inserts in
  // one transaction until the COMMIT.
  Exec(db, "CREATE TABLE QVEXPRT (bh varchar(50), mc varchar(50), hs varchar(250), sl double, "
           "dw varchar(50), nr varchar(250), tz varchar(250), xz varchar(50)); BEGIN");
  sqlite3_stmt* s = nullptr;
  Check(db, sqlite3_prepare_v2(db, "INSERT INTO QVEXPRT VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &s,
                               nullptr));
  for (const Row& r : rows) {
    // SQLITE_STATIC skips the copy, since the strings in rows stay alive and unchanged until the
    // step below has run.
    sqlite3_bind_text(s, 1, r.bh.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, r.mc.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, r.hs.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_double(s, 4, r.sl);
    sqlite3_bind_text(s, 5, r.dw.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 6, r.nr.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 7, r.tz.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 8, r.xz.c_str(), -1, SQLITE_STATIC);
    Check(db, sqlite3_step(s));
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// The export's own work written straight on SQLite, with no database classes in between:
// each bill read, written and followed by its quota rows read through one prepared query.
// It shows how much of a route's time is the work itself.
[[gnu::noinline]] void DirectExport(const std::string& path) {
  sqlite3* db = nullptr;
  Check(db, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
  Exec(db, "CREATE TABLE QVEXPRT (bh varchar(50), mc varchar(50), hs varchar(250), sl double, "
           "dw varchar(50), nr varchar(250), tz varchar(250), xz varchar(50)); BEGIN");
  sqlite3_stmt* bills = nullptr;
  sqlite3_stmt* quotas = nullptr;
  sqlite3_stmt* insert = nullptr;
  // There is no ORDER BY, so bills are written in whatever order SQLite returns them.
  Check(db, sqlite3_prepare_v2(db, "SELECT XMBM, XMMC, dw, gcl, xmtz FROM billCollect_Cost", -1,
                               &bills, nullptr));
  // Runs once per bill with that bill's code bound; the index MakeSource creates on xmbm spares
  // each lookup a full table scan.
  Check(db, sqlite3_prepare_v2(db,
                               "SELECT DEBH, xmmc, DEHS, dw, gcl, gcnr FROM "
                               "BillRationCollcet_Cost WHERE xmbm = ?",
                               -1, &quotas, nullptr));
  Check(db, sqlite3_prepare_v2(db, "INSERT INTO QVEXPRT VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1,
                               &insert, nullptr));
  // A NULL column comes back as a null pointer and is read as an empty string.
  auto text = [](sqlite3_stmt* s, int column) {
    const unsigned char* t = sqlite3_column_text(s, column);
    return std::string(t ? reinterpret_cast<const char*>(t) : "");
  };
  auto write = [&](const Row& r) {
    // The null slot marks column 4, sl, the only double; every other column is bound as text from
    // the row, which outlives the step.
    const std::string* texts[] = {&r.bh, &r.mc, &r.hs, nullptr, &r.dw, &r.nr, &r.tz, &r.xz};
    for (int i = 0; i < 8; ++i) {
      if (texts[i] == nullptr) {
        sqlite3_bind_double(insert, i + 1, r.sl);
      } else {
        sqlite3_bind_text(insert, i + 1, texts[i]->c_str(), -1, SQLITE_STATIC);
      }
    }
    Check(db, sqlite3_step(insert));
    sqlite3_reset(insert);
  };
  while (sqlite3_step(bills) == SQLITE_ROW) {
    // XMBM, XMMC, dw, gcl and xmtz map onto bh, mc, dw, sl and tz, with hs and nr empty, as in the
    // bill rows of ExchangeRows.
    const Row bill{text(bills, 0), text(bills, 1), "", sqlite3_column_double(bills, 3),
                   text(bills, 2), "", text(bills, 4), "清单"};
    write(bill);
    // bill lives until the inner loop ends, so SQLITE_STATIC is enough here.
    sqlite3_bind_text(quotas, 1, bill.bh.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(quotas) == SQLITE_ROW) {
      // gcl is column 4 and dw column 3, so sl and dw are read out of the query's column order.
      write(Row{text(quotas, 0), text(quotas, 1), text(quotas, 2), sqlite3_column_double(quotas, 4),
                text(quotas, 3), text(quotas, 5), "", "定额"});
    }
    // Resetting lets the statement be bound and stepped again for the next bill.
    sqlite3_reset(quotas);
  }
  sqlite3_finalize(bills);
  sqlite3_finalize(quotas);
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// Counts QVEXPRT read-only, after the clock has stopped; -1 means the table is missing or the
// query failed, and main treats that as a failed run.
long long ExchangeRowCount(const std::string& path) {
  sqlite3* db = nullptr;
  Check(db, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  sqlite3_stmt* s = nullptr;
  long long n = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM QVEXPRT", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    n = sqlite3_column_int64(s, 0);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: takeport_bench bulk|direct|jet|wrapper [FOLDER]\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::string folder;
  if (argc > 2) {
    folder = argv[2];
  } else {
    char pattern[] = "/tmp/takeport-benchXXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    folder = pattern;
  }
  try {
    qv::platform::ui::SelectUi("script");  // a message box would be a failure of the run
    const std::string source = folder + "/source.tqk";
    // A source kept in FOLDER is reused, so the 60 000-row build runs only once and always before
    // the clock starts.
    if (!qv::platform::FileExists(source)) MakeSource(source);
    const std::string target = folder + "/" + mode + ".tqk";
    qv::platform::RemoveFile(target);
    // Each mode writes into its own fresh copy, so no QVEXPRT from an earlier run remains.
    if (!qv::platform::CopyFileBytes(source, target, false)) throw std::runtime_error("copy");
    std::vector<Row> rows;
    // Only bulk needs the rows in memory, and building them here keeps their generation out of the
    // timing.
    if (mode == "bulk") rows = ExchangeRows();
    // Registered before timing in every mode, so the jet route finds a SQLite engine under the Jet
    // provider.
    qv::tablinkd::RegisterAdoEngine(qv::takeport::kJetProvider,
                                    qv::tablinkd::MakeSqliteAdoEngine());

    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    bool ok = true;
    if (mode == "bulk") {
      BulkInsert(target, rows);
    } else if (mode == "direct") {
      DirectExport(target);
    } else if (mode == "jet") {
      ok = qv::takeport::ExportViaJet(target);
    } else if (mode == "wrapper") {
      ok = qv::takeport::ExportViaWrapper(target);
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      return 2;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    const long long count = ExchangeRowCount(target);
    // A route that reports success but leaves a count other than 60 000 rows still fails.
    if (!ok || count != kBills * (1 + kQuotasPerBill)) {
      std::fprintf(stderr, "%s: the run failed (%lld rows)\n", mode.c_str(), count);
      return 1;
    }
    std::printf("%s %lld %.3f %.0f %.3f\n", mode.c_str(), count, seconds, count / seconds,
                cpu_seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", mode.c_str(), e.what());
    return 1;
  }
  return 0;
}
