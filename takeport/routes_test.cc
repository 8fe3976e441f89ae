// Both export routes on real SQLite databases: the Jet route through the ADO driver classes
// with a SQLite engine registered under the Jet provider, the wrapper route through the
// wrapper's classes.
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/qv_platform.h"
#include "platform/ui_script.h"
#include "takeport/com_apartment.h"
#include "takeport/jet_route.h"
#include "takeport/tablinkd/ado_sqlite_engine.h"
#include "takeport/tablinkd/sqlite_database.h"
#include "takeport/testing/test_database.h"
#include "takeport/wrapper_route.h"
#include "tests/support/double_byte_table.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/scratch_folder.h"

namespace qv::takeport {
namespace {

using testing::ExchangeRows;
using testing::MakeDatabase;
using testing::QueryRows;
using testing::RunSql;
using testing::SampleSql;

struct Route {
  const char* name;
  bool (*run)(std::string_view path);
};
const Route kJet{"Jet", ExportViaJet};
const Route kWrapper{"Wrapper", ExportViaWrapper};

// The source tables with one bill and one quota item of it; cases add what they need.
constexpr char kSmallSource[] = R"(
CREATE TABLE ProjectInfo (ProjInfoCode varchar(20), ProjInfoVal varchar(50));
CREATE TABLE billCollect_Cost (XMBM varchar(50), XMMC varchar(50), dw varchar(50), gcl double,
                               xmtz varchar(250));
CREATE TABLE BillRationCollcet_Cost (xmbm varchar(50), DEBH varchar(50), xmmc varchar(50),
  DEHS varchar(250), zdhs varchar(50), dw varchar(50), gcl double, gcnr varchar(250));
CREATE TABLE rationCollect_Cost (DEBH varchar(50), xmmc varchar(50), dehs varchar(250),
                                 degcl double, dw varchar(50));
INSERT INTO rationCollect_Cost VALUES ('A1-1', '人工平整场地', '平整', 5.5, '100m2');
)";

class RoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::SelectUi("script");
    ASSERT_NE(platform::ui::Script(), nullptr);
    platform::ui::Script()->Reset();
    previous_ = tablinkd::RegisterAdoEngine(kJetProvider, tablinkd::MakeSqliteAdoEngine());
  }
  void TearDown() override { tablinkd::RegisterAdoEngine(kJetProvider, previous_); }

  // Makes stat.tqk from SQL text; returns its path.
  std::string Database(const std::string& sql) {
    MakeDatabase(path_, sql);
    return path_;
  }

  bool Run(const Route& route) {
    const bool result = route.run(platform::Ansi(path_));
    EXPECT_EQ(ComApartmentDepth(), 0) << route.name;
    return result;
  }

  // The texts of the message boxes shown so far (UTF-8).
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const std::string& r : platform::ui::Script()->Records()) {
      if (r.rfind("message|Takeport|", 0) != 0) continue;
      const std::string rest = r.substr(17);
      texts.push_back(platform::AnsiToUtf8Lossy(rest.substr(0, rest.rfind("|ok|"))));
    }
    return texts;
  }

  qv::testing::ScratchFolder scratch_;
  std::string path_ = scratch_ / "统计库.tqk";
  std::shared_ptr<tablinkd::AdoEngine> previous_;
};

TEST_F(RoutesTest, JetRouteOnTheSample) {
  Database(SampleSql());
  EXPECT_TRUE(Run(kJet));
  EXPECT_EQ(ExchangeRows(path_), (std::vector<std::string>{
      "010101001001|平整场地|NULL|523.46|m2|NULL|1.土壤类别:三类土|清单",
      "A1-1|人工平整场地|人工平整场地|5.2346|100m2|平整场地|NULL|定额",
      "010101002001|挖一般土方|NULL|1234.56789|m3|NULL|挖土深度:2m以内;弃土运距:1km|清单",
      "A1-9|人工挖土方 三类土|挖土方|12.345679|100m3|挖土|NULL|定额",
      "A1-191|自卸汽车运土方 1km|运土方|1.234568|1000m3||NULL|定额",
      "010401003001|实心砖墙|NULL|86.2|m3|NULL|砂浆强度等级:M5|清单",
      "010501001001|垫层|NULL|0.0|m3|NULL|混凝土强度等级:C15,含5%外加剂|清单",
      "A4-1|垫层 混凝土|垫层|0.8|10m3|浇筑、振捣|NULL|定额",
      "010502001001|矩形柱 'KZ1'|NULL|12.5|m3|NULL||清单",
      "A4-18|矩形柱|矩形柱 'KZ1'|1.25|10m3|含模板5%损耗|NULL|定额",
      "A4-19|柱模板||0.0|100m2|模板安拆|NULL|定额",
  }));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RoutesTest, WrapperRouteOnTheSample) {
  Database(SampleSql());
  EXPECT_TRUE(Run(kWrapper));
  // Six significant digits; empty text for unused columns and nulls; the bill whose features
  // hold "%" is left out with its quota rows, the quota item whose work text holds "%" alone.
  EXPECT_EQ(ExchangeRows(path_), (std::vector<std::string>{
      "010101001001|平整场地||523.46|m2||1.土壤类别:三类土|清单",
      "A1-1|人工平整场地|人工平整场地|5.2346|100m2|平整场地||定额",
      "010101002001|挖一般土方||1234.57|m3||挖土深度:2m以内;弃土运距:1km|清单",
      "A1-9|人工挖土方 三类土|挖土方|12.3457|100m3|挖土||定额",
      "A1-191|自卸汽车运土方 1km|运土方|1.23457|1000m3|||定额",
      "010401003001|实心砖墙||86.2|m3||砂浆强度等级:M5|清单",
      "010502001001|矩形柱 'KZ1'||12.5|m3|||清单",
      "A4-19|柱模板||0.0|100m2|模板安拆||定额",
  }));
  EXPECT_TRUE(Messages().empty());
}

class BothRoutesTest : public RoutesTest, public ::testing::WithParamInterface<Route> {};

TEST_P(BothRoutesTest, QuotaOnlyModeOnlyForExactlyOne) {
  struct Case {
    const char* om_row;  // the 'OM' row's value as SQL, or null for no row
    bool quota_only;
  };
  const Case cases[] = {{"'1'", true},  {"1", true},     {"' 1'", false}, {"'0'", false},
                        {"'2'", false}, {"''", false},   {"NULL", false}, {nullptr, false},
                        {"'1 '", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.om_row ? c.om_row : "no row");
    platform::RemoveFile(platform::Ansi(path_));
    std::string sql = std::string(kSmallSource) +
                      "INSERT INTO billCollect_Cost VALUES ('B1', '清单一', 'm', 2, 'x');";
    if (c.om_row) sql += std::string("INSERT INTO ProjectInfo VALUES ('OM', ") + c.om_row + ");";
    sql += "INSERT INTO ProjectInfo VALUES ('XX', '1');";
    Database(sql);
    EXPECT_TRUE(Run(GetParam()));
    const auto rows = QueryRows(path_, "SELECT bh, xz, nr, tz FROM QVEXPRT ORDER BY rowid");
    ASSERT_EQ(rows.size(), 1u);
    if (c.quota_only) {
      // Straight from rationCollect_Cost: nr and tz stay null.
      EXPECT_EQ(rows[0], (std::vector<std::string>{"A1-1", "定额", "NULL", "NULL"}));
    } else {
      EXPECT_EQ(rows[0][0], "B1");
    }
  }
}

TEST_P(BothRoutesTest, ExistingExchangeTableIsEmptiedNotMadeAgain) {
  Database(std::string(kSmallSource) + R"(
    CREATE TABLE qvexprt (bh varchar(50), mc varchar(50), hs varchar(250), sl double,
      dw varchar(50), nr varchar(250), tz varchar(250), xz varchar(50), extra int DEFAULT 7);
    INSERT INTO qvexprt (bh) VALUES ('old');
    INSERT INTO billCollect_Cost VALUES ('B1', 'n', 'm', 1, 't');)");
  EXPECT_TRUE(Run(GetParam()));
  EXPECT_EQ(QueryRows(path_, "SELECT bh, extra FROM QVEXPRT"),
            (std::vector<std::vector<std::string>>{{"B1", "7"}}));
  EXPECT_EQ(QueryRows(path_, "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                             "name LIKE 'qvexprt'"),
            (std::vector<std::vector<std::string>>{{"qvexprt"}}));
}

TEST_P(BothRoutesTest, EmptyBillTableLeavesAnEmptyExchangeTable) {
  Database(kSmallSource);
  EXPECT_TRUE(Run(GetParam()));
  EXPECT_TRUE(ExchangeRows(path_).empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_P(BothRoutesTest, RefusedValueIsShownAndTheRunGoesOn) {
  Database(std::string(kSmallSource) + R"(
    CREATE TABLE QVEXPRT (bh varchar(50) CHECK (length(bh) <= 5), mc varchar(50),
      hs varchar(250), sl double, dw varchar(50), nr varchar(250), tz varchar(250),
      xz varchar(50));
    INSERT INTO billCollect_Cost VALUES ('B1', 'first', 'm', 1, 't');
    INSERT INTO billCollect_Cost VALUES ('B2-TOO-LONG', 'second', 'm', 2, 't');
    INSERT INTO billCollect_Cost VALUES ('B3', 'third', 'm', 3, 't');
    INSERT INTO BillRationCollcet_Cost VALUES ('B2-TOO-LONG', 'Q2', 'q', 'h', '', 'm', 1, 'w');)");
  EXPECT_TRUE(Run(GetParam()));
  EXPECT_EQ(QueryRows(path_, "SELECT bh FROM QVEXPRT ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"B1"}, {"Q2"}, {"B3"}}));
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("CHECK constraint failed"), std::string::npos) << messages[0];
}

TEST_P(BothRoutesTest, QuotesAndPercentKeepThePositionOfValues) {
  // Values that would change a statement pasted together as text.
  Database(std::string(kSmallSource) + R"(
    INSERT INTO billCollect_Cost VALUES ('B''1', 'x''); DROP TABLE billCollect_Cost; --', '?',
                                         '7.5abc', '2'', ''3');
    INSERT INTO BillRationCollcet_Cost VALUES ('B''1', 'Q''1', '?', 'h', '', 'm', ' 2e1', 'w');)");
  EXPECT_TRUE(Run(GetParam()));
  const auto rows = QueryRows(path_, "SELECT bh, mc, sl, dw, tz FROM QVEXPRT ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"B'1", "x'); DROP TABLE billCollect_Cost; --",
                                                "7.5", "?", "2', '3"}));
  EXPECT_EQ(rows[1][0], "Q'1");
  EXPECT_EQ(rows[1][2], "20.0");
}

// Texts pass through ANSI: a character without an ANSI form is stored as '?' (one per UTF-16
// unit), a user-defined character keeps its form, and a bill's quota items are looked up by
// the code as it reads back from ANSI.
TEST_P(BothRoutesTest, TextsAreStoredAsTheirAnsiFormReadsBack) {
  Database(std::string(kSmallSource) + R"(
    INSERT INTO billCollect_Cost VALUES ('K😀', '钢筋ก', char(57344), 1, 'a');
    INSERT INTO BillRationCollcet_Cost VALUES ('K😀', 'lost', 'n', 'h', '', 'm', 1, 'w');
    INSERT INTO BillRationCollcet_Cost VALUES ('K??', 'Q', 'n', '人工', '', 'm', 1, 'x😀y');)");
  EXPECT_TRUE(Run(GetParam()));
  EXPECT_EQ(QueryRows(path_, "SELECT bh, mc, dw FROM QVEXPRT ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"K??", "钢筋?", "\xEE\x80\x80"},
                                                   {"Q", "n", "m"}}));
  EXPECT_EQ(QueryRows(path_, "SELECT hs, nr FROM QVEXPRT WHERE bh = 'Q'"),
            (std::vector<std::vector<std::string>>{{"人工", "x??y"}}));
}

// Characters whose second byte equals an ASCII character are kept whole through the records
// and the database path, which holds them too.
TEST_P(BothRoutesTest, DoubleByteCharactersAreKeptWhole) {
  const std::string all = qv::testing::DoubleByteAll(true);
  path_ = scratch_ / (all + ".tqk");
  std::string sql = kSmallSource;
  std::vector<std::vector<std::string>> expected;
  int n = 0;
  for (const qv::testing::DoubleByteCase& c : qv::testing::DoubleByteTable()) {
    const std::string bill = "B" + std::to_string(++n), quota = "Q" + std::to_string(n);
    const std::string ch = c.utf8;
    sql += "INSERT INTO billCollect_Cost VALUES ('" + bill + "', '" + ch + all + "', '" + ch +
           "', 1, '" + all + ch + "');\n";
    sql += "INSERT INTO BillRationCollcet_Cost VALUES ('" + bill + "', '" + quota + ch + "', '" +
           ch + "x', '" + ch + "', '', 'm" + ch + "', 1, '" + ch + "');\n";
    expected.push_back({bill, ch + all, ch});
    expected.push_back({quota + ch, ch + "x", "m" + ch});
  }
  Database(sql);
  EXPECT_TRUE(Run(GetParam()));
  EXPECT_EQ(QueryRows(path_, "SELECT bh, mc, dw FROM QVEXPRT ORDER BY rowid"), expected);
}

TEST_P(BothRoutesTest, DateValueInTextColumnIsWrittenAsItsDay) {
  Database(R"(
    CREATE TABLE ProjectInfo (ProjInfoCode varchar(20), ProjInfoVal varchar(50));
    CREATE TABLE billCollect_Cost (XMBM varchar(50), XMMC varchar(50), dw varchar(50),
                                   gcl double, xmtz datetime);
    CREATE TABLE BillRationCollcet_Cost (xmbm varchar(50), DEBH varchar(50), xmmc varchar(50),
      DEHS varchar(250), zdhs varchar(50), dw varchar(50), gcl double, gcnr varchar(250));
    INSERT INTO billCollect_Cost VALUES ('B1', 'n', 'm', 1, '2014-03-05 10:30:00');)");
  EXPECT_TRUE(Run(GetParam()));
  EXPECT_EQ(QueryRows(path_, "SELECT tz FROM QVEXPRT"),
            (std::vector<std::vector<std::string>>{{"2014-03-05"}}));
}

TEST_P(BothRoutesTest, FailingQuotaQueryEndsTheRunAndKeepsTheRowsWritten) {
  Database(R"(
    CREATE TABLE ProjectInfo (ProjInfoCode varchar(20), ProjInfoVal varchar(50));
    CREATE TABLE billCollect_Cost (XMBM varchar(50), XMMC varchar(50), dw varchar(50),
                                   gcl double, xmtz varchar(250));
    INSERT INTO billCollect_Cost VALUES ('B1', 'n', 'm', 1, 't');
    INSERT INTO billCollect_Cost VALUES ('B2', 'n', 'm', 1, 't');)");
  EXPECT_FALSE(Run(GetParam()));
  EXPECT_EQ(QueryRows(path_, "SELECT bh FROM QVEXPRT"),
            (std::vector<std::vector<std::string>>{{"B1"}}));
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("no such table: BillRationCollcet_Cost"), std::string::npos);
}

TEST_P(BothRoutesTest, FailingSourceQueriesEndTheRunWithTheirMessage) {
  struct Case {
    const char* drop;
    const char* message;
  };
  const Case cases[] = {{"DROP TABLE ProjectInfo", "no such table: ProjectInfo"},
                        {"DROP TABLE billCollect_Cost", "no such table: billCollect_Cost"},
                        {"ALTER TABLE billCollect_Cost DROP COLUMN xmtz", "xmtz"},
                        {"INSERT INTO ProjectInfo VALUES ('OM', '1'); DROP TABLE rationCollect_Cost",
                         "no such table: rationCollect_Cost"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    platform::RemoveFile(platform::Ansi(path_));
    platform::ui::Script()->ClearRecords();
    Database(std::string(kSmallSource) +
             "INSERT INTO billCollect_Cost VALUES ('B1', 'n', 'm', 1, 't');" + c.drop + ";");
    EXPECT_FALSE(Run(GetParam()));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    EXPECT_TRUE(ExchangeRows(path_).empty());
  }
}

// A file the route cannot open as a database is named in one message with the engine's
// reason, and left as it was: its bytes, and its read-only attribute.
TEST_P(BothRoutesTest, DatabaseThatCannotBeOpenedIsNamedAndLeftAsItWas) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no such file
    bool read_only;
    const char* reason;
  };
  const Case cases[] = {
      {"text.tqk", std::string(4096, 'x'), false, "file is not a database"},
      {"readonly.tqk", std::string("not a database\n"), true, "file is not a database"},
      {"empty.tqk", std::string(), false, "文件是空的,不是数据库"},
      {"missing.tqk", std::nullopt, false, "unable to open database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::Script()->ClearRecords();
    const std::string path = platform::Ansi(scratch_ / c.name);
    if (c.bytes) platform::WriteWholeFile(path, *c.bytes);
    if (c.read_only) {
      ASSERT_TRUE(platform::SetReadOnly(path));
    }
    EXPECT_FALSE(GetParam().run(path));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "无法打开数据库文件 " + (scratch_ / c.name) + ":\n" + c.reason);
    if (!c.bytes) {
      EXPECT_FALSE(platform::FileExists(path));
      continue;
    }
    EXPECT_EQ(platform::ReadWholeFile(path), *c.bytes);
    platform::FileAttributes attributes;
    ASSERT_TRUE(platform::ReadAttributes(path, &attributes));
    EXPECT_EQ(attributes.read_only, c.read_only);
  }
  EXPECT_EQ(ComApartmentDepth(), 0);
}

// A database another connection holds under an exclusive lock: after the busy wait the
// route names the file and the lock, and writes nothing.
TEST_P(BothRoutesTest, DatabaseLockedByAnotherConnectionIsNamed) {
  Database(std::string(kSmallSource) + "INSERT INTO billCollect_Cost VALUES ('B1','n','m',1,'t');");
  const std::string before = platform::ReadWholeFile(platform::Ansi(path_));
  {
    testing::ConnectionWatch short_waits(0, [] {});
    testing::HeldConnection holder(path_, testing::HeldConnection::kExclusive);
    EXPECT_FALSE(Run(GetParam()));
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{"无法打开数据库文件 " + path_ +
                                                  ":\ndatabase is locked"}));
  EXPECT_EQ(platform::ReadWholeFile(platform::Ansi(path_)), before);
}

TEST_P(BothRoutesTest, ReadOnlyDatabaseIsMadeWritable) {
  Database(std::string(kSmallSource) + "INSERT INTO billCollect_Cost VALUES ('B1','n','m',1,'t');");
  ASSERT_TRUE(platform::SetReadOnly(platform::Ansi(path_)));
  EXPECT_TRUE(Run(GetParam()));
  EXPECT_EQ(ExchangeRows(path_).size(), 1u);
  platform::FileAttributes attributes;
  ASSERT_TRUE(platform::ReadAttributes(platform::Ansi(path_), &attributes));
  EXPECT_FALSE(attributes.read_only);
}

TEST_P(BothRoutesTest, BillWithAnEmptyCodeFindsTheQuotaRowsOfTheEmptyCode) {
  Database(std::string(kSmallSource) + R"(
    INSERT INTO billCollect_Cost VALUES (NULL, 'n', 'm', 1, 't');
    INSERT INTO BillRationCollcet_Cost VALUES ('', 'Q1', 'q', 'h', '', 'm', 1, 'w');)");
  EXPECT_TRUE(Run(GetParam()));
  EXPECT_EQ(QueryRows(path_, "SELECT bh, xz FROM QVEXPRT ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"", "清单"}, {"Q1", "定额"}}));
}

// The export through every failure point of the database file's writes, syncs and journal
// creations: each run leaves a sound database and no journal; the exchange table holds rows of
// the clean run in their order (or the earlier row alone when emptying it failed), and a row
// that is missing was named in a message or ended the run with a failure.
TEST_P(BothRoutesTest, ExportSurvivesEveryFileFault) {
  const std::string sql = std::string(kSmallSource) + R"(
    CREATE TABLE QVEXPRT (bh varchar(50), mc varchar(50), hs varchar(250), sl double,
      dw varchar(50), nr varchar(250), tz varchar(250), xz varchar(50));
    INSERT INTO QVEXPRT (bh) VALUES ('earlier');
    INSERT INTO billCollect_Cost VALUES ('B1', 'n', 'm', 1, 't');
    INSERT INTO billCollect_Cost VALUES ('B2', 'n', 'm', 2, 't');
    INSERT INTO BillRationCollcet_Cost VALUES ('B2', 'Q2', 'q', 'h', '', 'm', 1, 'w');)";
  const auto sweep = qv::testing::SweepFaults(
      std::string("exchange table (") + GetParam().name + " route)", scratch_.path(),
      [&] {
        if (!platform::FileExists(platform::Ansi(path_))) MakeDatabase(path_, sql);
      },
      [&] {
        platform::ui::Script()->ClearRecords();
        const bool done = Run(GetParam());
        std::string shown;
        for (const std::string& m : Messages()) shown += (shown.empty() ? "" : "; ") + m;
        return qv::testing::SaveOutcome{done ? "true" : "false", shown};
      });
  ASSERT_EQ(sweep.clean.result, "true");
  ASSERT_EQ(sweep.clean.shown, "");
  // The rows of a run without a fault.
  platform::RemoveFile(platform::Ansi(path_));
  MakeDatabase(path_, sql);
  ASSERT_TRUE(Run(GetParam()));
  const std::vector<std::string> all = ExchangeRows(path_);
  ASSERT_EQ(all.size(), 3u);
  qv::testing::ScratchFolder copies;
  const std::string copy = copies / "run.tqk";
  for (const qv::testing::FaultRun& run : sweep.runs) {
    const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
    // The database as this run left it, read from a copy.
    platform::WriteWholeFile(copy, run.after.at(platform::Ansi("统计库.tqk")).substr(5));
    EXPECT_EQ(QueryRows(copy, "PRAGMA integrity_check"),
              (std::vector<std::vector<std::string>>{{"ok"}}))
        << where;
    std::vector<std::string> rows = ExchangeRows(copy);
    if (!rows.empty() && rows[0].rfind("earlier|", 0) == 0) {
      // The table could not be emptied: the route says so and ends before writing a row.
      EXPECT_NE(run.shown, "") << where;
      EXPECT_EQ(run.result, "false") << where;
      EXPECT_EQ(rows.size(), 1u) << where;
      rows.erase(rows.begin());
    }
    size_t next = 0;
    for (const std::string& row : rows) {
      while (next < all.size() && all[next] != row) ++next;
      EXPECT_LT(next, all.size()) << where << ": " << row;
      ++next;
    }
    if (rows != all) {
      EXPECT_TRUE(run.result == "false" || run.shown != "") << where;
    }
  }
}

// The quantity is always a number: the leading decimal number of a text (0 when there is
// none, and for words and hexadecimal the C library would read), 0 for null and for a stored
// value that is not finite; in bill mode and in quota-only mode alike.
TEST_P(BothRoutesTest, QuantityIsAlwaysANumber) {
  struct Case {
    const char* stored;  // SQL
    const char* sl;
  };
  const Case cases[] = {{"'12.5abc'", "12.5"}, {"' 3e2x'", "300.0"}, {"'nan'", "0.0"},
                        {"'NaN'", "0.0"},      {"'inf'", "0.0"},     {"'-Infinity'", "0.0"},
                        {"'0x1A'", "0.0"},     {"'abc'", "0.0"},     {"''", "0.0"},
                        {"NULL", "0.0"},       {"9e999", "0.0"},     {"-9e999", "0.0"},
                        {"'1e999'", "0.0"},    {"'-inf'", "0.0"},    {"7", "7.0"}};
  for (const bool quota_only : {false, true}) {
    SCOPED_TRACE(quota_only ? "quota-only mode" : "bill mode");
    platform::RemoveFile(platform::Ansi(path_));
    std::string sql = std::string(kSmallSource) + "DELETE FROM rationCollect_Cost;";
    if (quota_only) sql += "INSERT INTO ProjectInfo VALUES ('OM', '1');";
    for (const Case& c : cases) {
      sql += std::string(quota_only ? "INSERT INTO rationCollect_Cost VALUES ('A', 'q', 'h', "
                                    : "INSERT INTO billCollect_Cost VALUES ('B', 'n', 'm', ") +
             c.stored + (quota_only ? ", 'm');" : ", 't');");
    }
    Database(sql);
    EXPECT_TRUE(Run(GetParam()));
    const auto rows = QueryRows(path_, "SELECT sl, typeof(sl) FROM QVEXPRT ORDER BY rowid");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i], (std::vector<std::string>{cases[i].sl, "real"})) << cases[i].stored;
    }
  }
  EXPECT_TRUE(Messages().empty());
}

// A database in write-ahead-log mode opens and is exported while another connection holds it
// open for reading.
TEST_P(BothRoutesTest, WriteAheadLogDatabaseIsExportedWhileAnotherConnectionReads) {
  Database(std::string("PRAGMA journal_mode = WAL;") + kSmallSource + R"(
    CREATE TABLE QVEXPRT (bh varchar(50), mc varchar(50), hs varchar(250), sl double,
      dw varchar(50), nr varchar(250), tz varchar(250), xz varchar(50));
    INSERT INTO QVEXPRT (bh) VALUES ('earlier');
    INSERT INTO billCollect_Cost VALUES ('B1', 'n', 'm', 1, 't');
    INSERT INTO BillRationCollcet_Cost VALUES ('B1', 'Q1', 'q', 'h', '', 'm', 2, 'w');)");
  {
    testing::HeldConnection reader(path_, testing::HeldConnection::kRead);
    EXPECT_TRUE(Run(GetParam()));
  }
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(QueryRows(path_, "SELECT bh, sl, xz FROM QVEXPRT ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"B1", "1.0", "清单"}, {"Q1", "2.0", "定额"}}));
  EXPECT_EQ(QueryRows(path_, "PRAGMA journal_mode"),
            (std::vector<std::vector<std::string>>{{"wal"}}));
}

// Sets how many statements the databases opened meanwhile gather per commit.
class CommitEvery {
 public:
  explicit CommitEvery(int writes)
      : previous_(tablinkd::SqliteDatabase::SetWritesPerCommitForTesting(writes)) {}
  ~CommitEvery() { tablinkd::SqliteDatabase::SetWritesPerCommitForTesting(previous_); }

 private:
  int previous_;
};

// A source of `bills` bills with four quota items each, in code order.
std::string LargeSource(int bills) {
  const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < " + std::to_string(bills) + ")";
  return std::string(kSmallSource) + numbers +
         "INSERT INTO billCollect_Cost SELECT printf('B%04d', i), '清单' || i, 'm', i * 1.5, "
         "'t' || i FROM n;" + numbers +
         ", k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 4) "
         "INSERT INTO BillRationCollcet_Cost SELECT printf('B%04d', i), "
         "printf('Q%04d-%d', i, j), '定额' || j, 'h', '', 'm', j, 'w' FROM n, k ORDER BY i, j;";
}

// Exports of 320 bills (1 600 rows, committed every 500) over the table an earlier export
// filled, the source changed in between. Returns the earlier export's rows and this export's
// rows from a clean run (on a copy); the database is left as it was before this export.
struct TwoExports {
  std::vector<std::string> earlier, clean;
  std::string before;  // the database's bytes before this export
};

TwoExports PrepareSecondExport(const std::string& path, const Route& route,
                               const std::string& copy) {
  TwoExports exports;
  MakeDatabase(path, LargeSource(320));
  EXPECT_TRUE(route.run(platform::Ansi(path)));
  exports.earlier = ExchangeRows(path);
  EXPECT_EQ(exports.earlier.size(), 1600u);
  RunSql(path, "UPDATE billCollect_Cost SET XMMC = XMMC || ' 新';"
               "DELETE FROM billCollect_Cost WHERE XMBM = 'B0100';");
  exports.before = platform::ReadWholeFile(platform::Ansi(path));
  platform::WriteWholeFile(platform::Ansi(copy), exports.before);
  EXPECT_TRUE(route.run(platform::Ansi(copy)));
  exports.clean = ExchangeRows(copy);
  EXPECT_EQ(exports.clean.size(), 1595u);
  return exports;
}

// A failure after a gathered commit (the disk full while rows are written out of a small
// cache, another connection's read holding off the commits): the rollback takes back the rows
// written since that commit, the run stops with one message and false, and the table holds the
// rows committed before, of this export alone and in order.
TEST_P(BothRoutesTest, FailureAfterAGatheredCommitLeavesOnlyThisExportsFirstRows) {
  CommitEvery every(500);
  const TwoExports exports = PrepareSecondExport(path_, GetParam(), scratch_ / "copy.tqk");
  const std::vector<std::string> committed(exports.clean.begin(), exports.clean.begin() + 500);
  struct Case {
    const char* name;
    int cache_pages;
    const char* reason;
  };
  const Case cases[] = {{"disk full", 8, "database or disk is full"},
                        {"read held by another connection", 0, "database is locked"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::WriteWholeFile(platform::Ansi(path_), exports.before);
    platform::ui::Script()->ClearRecords();
    std::optional<testing::HeldConnection> reader;
    bool result;
    {
      // The failure comes in the middle of the second 500 rows.
      testing::ConnectionWatch watch(
          700,
          [&] {
            if (c.cache_pages != 0) {
              qv_fault_arm("write", 1, ENOSPC);
            } else {
              reader.emplace(path_, testing::HeldConnection::kRead);
            }
          },
          c.cache_pages);
      result = Run(GetParam());
    }
    reader.reset();
    qv_fault_reset();
    EXPECT_FALSE(result);
    EXPECT_FALSE(platform::FileExists(platform::Ansi(path_ + "-journal")));
    EXPECT_EQ(ExchangeRows(path_), committed);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string(c.reason) + "\n(上次提交之后写入的内容已被撤回)");
  }
}

// A table that cannot be emptied (the disk full at the emptying's commit, another
// connection's read holding it off) ends the run before any row: the earlier export's rows
// stay as they were, with one message and false.
TEST_P(BothRoutesTest, TableThatCannotBeEmptiedKeepsTheEarlierExport) {
  CommitEvery every(500);
  const TwoExports exports = PrepareSecondExport(path_, GetParam(), scratch_ / "copy.tqk");
  struct Case {
    const char* name;
    bool disk_full;
    const char* reason;
  };
  const Case cases[] = {{"disk full", true, "database or disk is full"},
                        {"read held by another connection", false, "database is locked"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::WriteWholeFile(platform::Ansi(path_), exports.before);
    platform::ui::Script()->ClearRecords();
    bool result;
    {
      testing::ConnectionWatch short_waits(0, [] {});
      std::optional<testing::HeldConnection> reader;
      if (c.disk_full) {
        qv_fault_arm("write", 1, ENOSPC);
      } else {
        reader.emplace(path_, testing::HeldConnection::kRead);
      }
      result = Run(GetParam());
    }
    qv_fault_reset();
    EXPECT_FALSE(result);
    EXPECT_EQ(ExchangeRows(path_), exports.earlier);
    EXPECT_EQ(Messages(), (std::vector<std::string>{c.reason}));
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, BothRoutesTest, ::testing::Values(kJet, kWrapper),
                         [](const auto& info) { return std::string(info.param.name); });

// The points where the routes differ, each on the same source.
TEST_F(RoutesTest, DifferencesBetweenTheRoutes) {
  const std::string sql = std::string(kSmallSource) + R"(
    INSERT INTO billCollect_Cost VALUES ('B1', '#', 'm', 12345.678, 'a');
    INSERT INTO billCollect_Cost VALUES ('B2', 'n', 'm', 1234567.8, '50% off');
    INSERT INTO billCollect_Cost VALUES ('B3', 'n', '#', 0.000123456789, NULL);
    INSERT INTO BillRationCollcet_Cost VALUES ('B2', 'Q2', 'q', 'h', '', 'm', 1, 'w');
    INSERT INTO BillRationCollcet_Cost VALUES ('B3', 'Q3', 'q', 'h', '', 'm', 1, '5% loss');
    INSERT INTO BillRationCollcet_Cost VALUES ('B3', 'Q4', 'q', 'h', '', 'm', 9876543.21, NULL);
    INSERT INTO billCollect_Cost VALUES ('B4', 'n', 'm', 1, 'all 100%');)";
  Database(sql);
  EXPECT_TRUE(Run(kJet));
  EXPECT_EQ(ExchangeRows(path_), (std::vector<std::string>{
      "B1|#|NULL|12345.678|m|NULL|a|清单",
      "B2|n|NULL|1234567.8|m|NULL|50% off|清单",
      "Q2|q|h|1.0|m|w|NULL|定额",
      "B3|n|NULL|0.000123|#|NULL||清单",
      "Q3|q|h|1.0|m|5% loss|NULL|定额",
      "Q4|q|h|9876543.21|m||NULL|定额",
      "B4|n|NULL|1.0|m|NULL|all 100%|清单",
  }));
  platform::RemoveFile(platform::Ansi(path_));
  Database(sql);
  EXPECT_TRUE(Run(kWrapper));
  EXPECT_EQ(ExchangeRows(path_), (std::vector<std::string>{
      "B1|||12345.7|m||a|清单",
      "B3|n||0.000123||||清单",
      "Q4|q|h|9876540.0|m|||定额",
      // A "%" that ends the last field ends the record and adds no field: the record keeps
      // its five fields and the features lose the sign.
      "B4|n||1.0|m||all 100|清单",
  }));
}

TEST_P(BothRoutesTest, FailingPreparationEndsTheRoute) {
  // A view holds the exchange table's name: it can be neither made nor emptied.
  Database(std::string(kSmallSource) + R"(
    CREATE VIEW qvexprt AS SELECT 1 AS bh;
    INSERT INTO billCollect_Cost VALUES ('B1', 'n', 'm', 1, 't');
    INSERT INTO BillRationCollcet_Cost VALUES ('B1', 'Q1', 'q', 'h', '', 'm', 1, 'w');)");
  EXPECT_FALSE(Run(GetParam()));
  EXPECT_EQ(Messages().size(), 1u);
}

}  // namespace
}  // namespace qv::takeport
