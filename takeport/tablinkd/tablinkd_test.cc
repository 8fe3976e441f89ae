// The database classes: connection strings, the wrapper's classes over SQLite with their
// gathered writes, and the ADO driver classes over the engine registry.
#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "takeport/tablinkd/ado.h"
#include "takeport/tablinkd/ado_sqlite_engine.h"
#include "takeport/tablinkd/ce_connection.h"
#include "takeport/tablinkd/connection_string.h"
#include "takeport/tablinkd/exception.h"
#include "takeport/testing/test_database.h"
#include "tests/support/scratch_folder.h"

namespace qv::tablinkd {
namespace {

using takeport::testing::MakeDatabase;
using takeport::testing::QueryRows;
using Rows = std::vector<std::vector<std::string>>;

// A string variant answers alike in every form, whichever form it was made from, and so do
// its copies.
TEST(VariantTest, StringsAnswerAlikeWhateverTheyWereMadeFrom) {
  // Each text must come back the same from all three ways of making a string variant: an empty
  // text, plain ASCII, Chinese with quotes and a percent sign, private-use characters and a euro
  // sign.
  const std::u16string texts[] = {u"", u"plain", u"钢筋 'φ10' 5%", u"\uE000定额\uE765", u"€ 5"};
  for (const std::u16string& text : texts) {
    const std::string utf8 = platform::Utf16ToUtf8(text);
    const Variant made[] = {Variant::String(text), Variant::FromAnsi(platform::Utf16ToAnsi(text)),
                            Variant::FromUtf8(utf8)};
    for (const Variant& original : made) {
      const Variant copy = original;
      // Copies are checked as well as originals, so a copy must answer with the same kind, UTF-16,
      // UTF-8 and ANSI forms as the variant it was copied from.
      for (const Variant* v : {&original, &copy}) {
        std::string storage;
        EXPECT_EQ(v->vt(), kVtBstr);
        EXPECT_EQ(v->text(), text);
        EXPECT_EQ(v->CoerceToString(), text);
        EXPECT_EQ(v->Utf8(&storage), utf8);
        EXPECT_EQ(v->AnsiLossy(), platform::Utf16ToAnsi(text));
      }
    }
  }
  // Bad input fails differently by direction: ANSI text that does not convert throws CException,
  // while a cut-short UTF-8 sequence throws platform::CodePageError.
  EXPECT_THROW(Variant::FromAnsi("a\xFF"), CException);
  EXPECT_THROW(Variant::FromUtf8("a\xC3"), platform::CodePageError);
  // A lone high surrogate cannot become UTF-8, so Utf8 throws, but AnsiLossy still answers, with
  // '?' in its place.
  const Variant lone = Variant::String(std::u16string{u'a', 0xD800});
  std::string storage;
  EXPECT_THROW(lone.Utf8(&storage), platform::CodePageError);
  EXPECT_EQ(lone.AnsiLossy(), "a?");
  // One four-byte UTF-8 character is expected to come out as two '?' in the lossy ANSI form.
  EXPECT_EQ(Variant::FromUtf8("a\xF0\x9F\x98\x80").AnsiLossy(), "a??");
}

TEST(ConnectionStringTest, ParsesPairsAndQuotedValues) {
  struct Case {
    const char* text;
    const char* key;
    // A null here means Get must give no value at all, which differs from an empty string: an
    // empty value such as "Password=;" must still be present.
    const char* value;  // null: the key is absent
  };
  // Keys match without case and with spaces trimmed. Quotes keep semicolons and inner spaces, and
  // a doubled quote inside them stands for one. A doubled '=' in a key stands for one '='
  // ("a==b=c" gives key "a=b"). A repeated key keeps its last value.
  const Case cases[] = {
      {"Provider=P;Data Source=/a/b.tqk;", "Data Source", "/a/b.tqk"},
      {"provider = P ; data source =  /a b.tqk  ", "DATA SOURCE", "/a b.tqk"},
      {"Data Source=\"/a;b.tqk\";Mode=x", "Data Source", "/a;b.tqk"},
      {"Data Source='/a;\"b\".tqk'", "Data Source", "/a;\"b\".tqk"},
      {"Data Source=\"it\"\"s\";", "Data Source", "it\"s"},
      {"Data Source='it''s'", "Data Source", "it's"},
      {"Data Source=\" padded \"", "Data Source", " padded "},
      {"Jet OLEDB:Database Password=; Persist Security Info=True", "Jet OLEDB:Database Password", ""},
      {"Jet OLEDB:Database Password=; Persist Security Info=True", "Persist Security Info", "True"},
      {"a==b=c", "a=b", "c"},
      {"k=1;;k=2", "k", "2"},
      {"k=1", "missing", nullptr},
      {"", "k", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = ConnectionString::Parse(c.text).Get(c.key);
    if (c.value == nullptr) {
      EXPECT_FALSE(value.has_value());
    } else {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, c.value);
    }
  }
}

TEST(ConnectionStringTest, RefusesBrokenText) {
  // An unclosed quote, text after a closing quote, a pair without '=' and a pair without a key
  // must all throw.
  for (const char* text : {"Data Source=\"/a", "Data Source='x'y", "novalue", "=v"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ConnectionString::Parse(text), CException);
  }
}

TEST(ConnectionStringTest, QuotedValuesComeBackUnchanged) {
  // QuoteConnectionValue must round-trip values with semicolons, both quote kinds, leading or
  // trailing spaces, a lone quote and an empty value. The Mode pair after it checks that quoting
  // swallows nothing that follows.
  for (const char* value : {"/plain/path.tqk", "/a;b.tqk", "/it's.tqk", "/say \"hi\".tqk",
                            "/both ';\".tqk", " lead", "trail ", "\"", ""}) {
    SCOPED_TRACE(value);
    const std::string text = "Data Source=" + QuoteConnectionValue(value) + ";Mode=Share Deny None;";
    const ConnectionString parsed = ConnectionString::Parse(text);
    EXPECT_EQ(parsed.Get("Data Source").value_or("?"), value);
    EXPECT_EQ(parsed.Get("Mode").value_or("?"), "Share Deny None");
  }
}

// Each test gets a new scratch folder and a new database holding two tables, one with a Chinese
// name. The file name is not ASCII, so every open goes through an ANSI path.
class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDatabase(path_, "CREATE TABLE t (a varchar(10), b double, c date);"
                        "CREATE TABLE 中文表 (名称 text);");
  }
  std::string Ansi() const { return platform::Ansi(path_); }

  qv::testing::ScratchFolder scratch_;
  std::string path_ = scratch_ / "库.tqk";
};

// Opening must never create a missing file (checked at the end). A file that is no SQLite database
// must be refused with the engine's "not a database" message, and a non-empty password must be
// refused too. After all three failures the connection stays closed.
TEST_F(WrapperTest, OpenRefusesWhatIsNoDatabase) {
  CEConnection connection(false);
  EXPECT_THROW(connection.OpenDb(platform::Ansi(scratch_ / "missing.tqk"), ""), CException);
  platform::WriteWholeFile(platform::Ansi(scratch_ / "junk.tqk"), "Standard Jet DB, not SQLite");
  try {
    connection.OpenDb(platform::Ansi(scratch_ / "junk.tqk"), "");
    FAIL() << "opened a file that is no database";
  } catch (const CException& e) {
    EXPECT_NE(e.GetErrorMessage().find("not a database"), std::string::npos);
  }
  EXPECT_THROW(connection.OpenDb(Ansi(), "secret"), CException);
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_FALSE(platform::FileExists(platform::Ansi(scratch_ / "missing.tqk")));
}

TEST_F(WrapperTest, ValuesAreBoundAndTextCrossesAsUtf8) {
  CEConnection connection(false);
  connection.OpenDb(Ansi(), "");
  // Table names match without case for Latin letters ("T" finds t). A name carrying quote text is
  // only a name that matches no table.
  EXPECT_TRUE(connection.IsDBTableExist("T"));
  EXPECT_TRUE(connection.IsDBTableExist(platform::Ansi("中文表")));
  EXPECT_FALSE(connection.IsDBTableExist("t' OR '1'='1"));
  // These values reach the table through "?" markers, so the quotes and percent sign in the text
  // need no escaping, and the date goes in as a date value.
  const Variant values[] = {Variant::FromAnsi(platform::Ansi("钢筋 'φ10' 5%")),
                            Variant::Double(2.5), Variant::Date(CivilToDate(2014, 3, 5))};
  EXPECT_EQ(connection.ExecCmd("insert into t values (?, ?, ?)", values), 1);
  connection.ExecCmd(platform::Ansi("insert into 中文表 values ('定额')"));

  CERecordset rows(true, true);
  rows.SetConnection(&connection);
  rows.OpenQuery("select * from t");
  ASSERT_FALSE(rows.GetEof());
  EXPECT_EQ(rows.GetFieldValue("A").text(), u"钢筋 'φ10' 5%");
  EXPECT_EQ(rows.GetFieldValue(Variant::String(u"b")).real(), 2.5);
  EXPECT_EQ(rows.GetFieldValue("c").vt(), kVtDate);  // a date column gives dates back
  // An unknown field name throws instead of giving an empty value. Past the last row, reading even
  // a known field throws.
  EXPECT_THROW(rows.GetFieldValue("nope"), CException);
  rows.MoveNext();
  EXPECT_TRUE(rows.GetEof());
  EXPECT_THROW(rows.GetFieldValue("a"), CException);
  // The insert is only gathered until SafeClose commits it, so the outside reader below is checked
  // only after the close.
  connection.SafeClose();
  EXPECT_EQ(QueryRows(path_, "select a, b, c from t"),
            (Rows{{"钢筋 'φ10' 5%", "2.5", "2014-03-05"}}));
  EXPECT_EQ(QueryRows(path_, "select 名称 from 中文表"), (Rows{{"定额"}}));
}

// A query run again after its table was made anew finds the fields where they are now, with
// the new columns' types.
TEST_F(WrapperTest, FieldsFollowATableMadeAnewBetweenQueries) {
  // The same query text is run before and after t is dropped and made again with its columns
  // reordered. The columns kept for a cached statement must be taken anew once the engine prepares
  // it again. Otherwise "a" would still be read as the first column and as text.
  CEConnection connection(false);
  connection.OpenDb(Ansi(), "");
  connection.ExecCmd("insert into t values ('x', 1, '2014-03-05')");
  CERecordset rows(true, true);
  rows.SetConnection(&connection);
  rows.OpenQuery("select * from t");
  EXPECT_EQ(rows.GetFieldValue("a").text(), u"x");
  EXPECT_EQ(rows.GetFieldValue("c").vt(), kVtDate);
  rows.SafeClose();
  connection.ExecCmd("drop table t");
  connection.ExecCmd("create table t (c varchar(10), z double, a date)");
  connection.ExecCmd("insert into t values ('y', 2, '2015-04-06')");
  rows.OpenQuery("select * from t");
  EXPECT_EQ(rows.GetFieldValue("a").vt(), kVtDate);
  EXPECT_EQ(rows.GetFieldValue("c").text(), u"y");
  EXPECT_EQ(rows.GetFieldValue("z").real(), 2);
}

TEST_F(WrapperTest, FailuresCarryTheEnginesMessage) {
  CEConnection connection(false);
  connection.OpenDb(Ansi(), "");
  struct Case {
    const char* sql;
    const char* message;
  };
  // The second case holds two statements and the third binds no value to its one marker; each must
  // fail with the wrapper's own message, and the others with the engine's.
  const Case cases[] = {{"insert into nowhere values (1)", "no such table: nowhere"},
                        {"insert into t values (1, 2, 3); drop table t", "一次只能执行一条语句"},
                        {"insert into t values (?, 2, 3)", "参数个数不符"},
                        {"bogus 中文", "syntax error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      connection.ExecCmd(platform::Ansi(c.sql));
      ADD_FAILURE() << "no failure";
    } catch (const CException& e) {
      EXPECT_NE(platform::AnsiToUtf8(e.GetErrorMessage()).find(c.message), std::string::npos)
          << platform::AnsiToUtf8Lossy(e.GetErrorMessage());
    }
  }
  // t still exists, so the "drop table t" after the first statement in the second case was never
  // run.
  EXPECT_TRUE(connection.IsDBTableExist("t"));
}

TEST_F(WrapperTest, DeleteStarFormEmptiesTheTable) {
  MakeDatabase(path_, "INSERT INTO t VALUES ('x', 1, NULL);");
  CEConnection connection(false);
  connection.OpenDb(Ansi(), "");
  // The "delete * from" form is accepted and reports the one row it removed.
  EXPECT_EQ(connection.ExecCmd("delete * from T"), 1);
  connection.SafeClose();
  EXPECT_TRUE(QueryRows(path_, "select * from t").empty());
}

TEST_F(WrapperTest, WritesAreCommittedAtEveryEnd) {
  {
    CEConnection connection(false);
    connection.OpenDb(Ansi(), "");
    // The insert joins the database's gathered transaction, so a reader in another connection
    // still sees the table empty.
    connection.ExecCmd("insert into t (a) values ('1')");
    // Another program reads the committed state meanwhile.
    EXPECT_TRUE(QueryRows(path_, "select a from t").empty());
    // A caller's transaction around a read does not commit the gathered write...
    {
      TransactionScope scope(connection);
      CERecordset rows(true, true);
      rows.SetConnection(&connection);
      rows.OpenQuery("select count(*) as n from t");
      EXPECT_EQ(rows.GetFieldValue("n").integer(), 1);
    }
    EXPECT_TRUE(QueryRows(path_, "select a from t").empty());
  }
  // ...the end of the connection does, without a close.
  EXPECT_EQ(QueryRows(path_, "select a from t"), (Rows{{"1"}}));
}

TEST_F(WrapperTest, LongRunsCommitOnTheWay) {
  CEConnection connection(false);
  connection.OpenDb(Ansi(), "");
  // After kWritesPerCommit gathered inserts the database commits on the way, so an outside reader
  // sees exactly that many rows. The last five wait for SafeClose.
  for (int i = 0; i < SqliteDatabase::kWritesPerCommit + 5; ++i) {
    const Variant v[] = {Variant::Int32(i)};
    connection.ExecCmd("insert into t (b) values (?)", v);
  }
  EXPECT_EQ(QueryRows(path_, "select count(*) from t"),
            (Rows{{std::to_string(SqliteDatabase::kWritesPerCommit)}}));
  connection.SafeClose();
  EXPECT_EQ(QueryRows(path_, "select count(*) from t"),
            (Rows{{std::to_string(SqliteDatabase::kWritesPerCommit + 5)}}));
}

TEST_F(WrapperTest, TransactionScopeCommitsWhileAFailurePasses) {
  CEConnection connection(false);
  connection.OpenDb(Ansi(), "");
  CERecordset rows(true, true);
  try {
    // The scope ends while the failed query's exception passes. It must still end the caller's
    // transaction, or the later insert would sit in a transaction left open.
    TransactionScope scope(connection);
    rows.SetConnection(&connection);
    rows.OpenQuery("select * from missing");
  } catch (const CException&) {
  }
  // No transaction is left open: a plain write is committed by the close.
  connection.ExecCmd("insert into t (a) values ('after')");
  connection.SafeClose();
  EXPECT_EQ(QueryRows(path_, "select a from t"), (Rows{{"after"}}));
  // A scope on a closed connection must neither begin anything nor throw.
  TransactionScope on_closed(connection);  // nothing to begin on a closed connection
}

class AdoTest : public WrapperTest {
 protected:
  void SetUp() override {
    WrapperTest::SetUp();
    // The engine registry is global, so the engine that was there before is kept and put back in
    // TearDown.
    previous_ = RegisterAdoEngine("Test.Provider", MakeSqliteAdoEngine());
  }
  void TearDown() override { RegisterAdoEngine("Test.Provider", previous_); }
  std::string ConnectionText() const {
    // The provider is spelt in other case than it was registered with, and the path is quoted,
    // since an ANSI path may hold ';' or quotes.
    return "Provider=test.provider;Data Source=" + QuoteConnectionValue(Ansi()) + ";";
  }
  std::shared_ptr<AdoEngine> previous_;
};

TEST_F(AdoTest, UnknownProviderCannotBeOpened) {
  CAdoConnection connection;
  // Open before CreateDispatch must throw. Only the "ADODB.Connection" dispatch is accepted, and
  // an unknown provider leaves the connection closed.
  EXPECT_THROW(connection.Open(ConnectionText(), "", "", -1), CException);  // no dispatch yet
  EXPECT_FALSE(connection.CreateDispatch("Other.Thing"));
  EXPECT_TRUE(connection.CreateDispatch("ADODB.Connection"));
  EXPECT_THROW(connection.Open("Provider=Nobody.Here;Data Source=x", "", "", -1), CException);
  EXPECT_EQ(connection.GetState(), CAdoConnection::kStateClosed);
}

TEST_F(AdoTest, CommandsSchemaAndFields) {
  CAdoConnection connection;
  connection.CreateDispatch("ADODB.Connection");
  connection.Open(ConnectionText(), "", "", -1);
  EXPECT_EQ(connection.GetState(), CAdoConnection::kStateOpen);

  std::vector<std::string> tables;
  CAdoRecordset schema = connection.OpenSchema(kAdSchemaTables);
  for (; !schema.GetEof(); schema.MoveNext()) {
    // Schema names come back as UTF-16; they are turned into ANSI and then UTF-8 to compare, in
    // the order t then 中文表.
    tables.push_back(platform::AnsiToUtf8(platform::Utf16ToAnsi(
        schema.GetFields().GetItem(Variant::String(u"TABLE_NAME")).GetValue().text())));
  }
  schema.Close();
  EXPECT_EQ(tables, (std::vector<std::string>{"t", "中文表"}));

  Variant affected;
  const Variant params[] = {Variant::FromAnsi("a'b"), Variant::Double(1.5)};
  // A non-query still gives a recordset, expected to report GetEof as -1. `affected` receives the
  // changed-row count as a kVtI4 value.
  EXPECT_EQ(connection.Execute("insert into t (a, b) values (?, ?)", params, &affected, 0).GetEof(),
            -1);
  EXPECT_EQ(affected.vt(), kVtI4);
  EXPECT_EQ(affected.integer(), 1);

  CAdoRecordset rows = connection.Execute("select a, b from t", nullptr, CAdoConnection::kCmdText);
  CAdoField a = rows.GetFields().GetItem(Variant::String(u"A"));
  ASSERT_EQ(rows.GetEof(), 0);
  EXPECT_EQ(a.GetValue().text(), u"a'b");
  EXPECT_THROW(rows.GetFields().GetItem(Variant::String(u"zz")).GetValue(), CException);
  // Looking an item up by the integer 0 is expected to throw here, while names work.
  EXPECT_THROW(rows.GetFields().GetItem(Variant::Int32(0)), CException);
  rows.MoveNext();
  EXPECT_NE(rows.GetEof(), 0);
  EXPECT_THROW(a.GetValue(), CException);  // a field follows its recordset past the end
  rows.Close();
  // After Close the recordset gives no fields at all.
  EXPECT_THROW(rows.GetFields(), CException);

  connection.Close();
  EXPECT_EQ(connection.GetState(), CAdoConnection::kStateClosed);
  // Closing the connection commits the gathered insert, and the bound quote in "a'b" arrives
  // unchanged.
  EXPECT_EQ(QueryRows(path_, "select a, b from t"), (Rows{{"a'b", "1.5"}}));
}

TEST_F(AdoTest, RegistryReplacesAndRemovesProviders) {
  auto engine = MakeSqliteAdoEngine();
  // Registering returns the engine it replaced, null the first time. Look-up ignores case, and
  // registering null removes the provider.
  EXPECT_EQ(RegisterAdoEngine("X.Y", engine), nullptr);
  EXPECT_EQ(FindAdoEngine("x.y"), engine);
  EXPECT_EQ(RegisterAdoEngine("X.Y", nullptr), engine);
  EXPECT_EQ(FindAdoEngine("X.Y"), nullptr);
}

}  // namespace
}  // namespace qv::tablinkd
