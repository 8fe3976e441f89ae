// The ADO engine over SQLite.
#include "takeport/tablinkd/ado_sqlite_engine.h"

#include <string>
#include <vector>

#include "platform/code_page.h"
#include "takeport/ascii_case.h"
#include "takeport/tablinkd/exception.h"
#include "takeport/tablinkd/sqlite_database.h"

namespace qv::tablinkd {
namespace {

// Adapts a SqliteCursor to AdoRows; field numbers are the cursor's column numbers.
class CursorRows : public AdoRows {
 public:
  explicit CursorRows(std::unique_ptr<SqliteCursor> cursor) : cursor_(std::move(cursor)) {}
  bool Eof() override { return cursor_->eof(); }
  void MoveNext() override {
    // Stepping past the end throws rather than silently staying at the end.
    if (cursor_->eof()) throw Failure("记录集已在末尾");
    cursor_->Next();
  }
  int Field(std::string_view field) override {
    const int column = cursor_->FindColumn(field);
    // FindColumn gives a negative number for a name the cursor does not have.
    if (column < 0) {
      throw CException(platform::Ansi("在集合中找不到与请求的名称对应的项目: ") + std::string(field));
    }
    return column;
  }
  Variant Value(int field) override { return cursor_->Value(field); }
  void Value(int field, Variant* value) override { cursor_->Value(field, value); }
  void Close() override { cursor_->Close(); }

 private:
  std::unique_ptr<SqliteCursor> cursor_;
};

// The tables schema: TABLE_NAME and TABLE_TYPE per table or view.
class TableRows : public AdoRows {
 public:
  // The table list is taken once, when OpenSchema is called, and at_ indexes the current entry of
  // that list.
  explicit TableRows(std::vector<SqliteDatabase::TableEntry> tables)
      : tables_(std::move(tables)) {}
  bool Eof() override { return at_ >= tables_.size(); }
  void MoveNext() override {
    if (Eof()) throw Failure("记录集已在末尾");
    ++at_;
  }
  // The schema's other columns carry nothing here: any other name is a field of nulls.
  enum Column { kName, kType, kOther };
  int Field(std::string_view field) override {
    if (takeport::EqualsIgnoringCase(field, "TABLE_NAME")) return kName;
    if (takeport::EqualsIgnoringCase(field, "TABLE_TYPE")) return kType;
    // Unknown names never throw here. They all map to kOther, whose value is always null.
    return kOther;
  }
  Variant Value(int field) override {
    // Reading after the last entry throws, as CursorRows does past its end.
    if (Eof()) throw Failure("记录集已在末尾");
    if (field == kName) return Variant::FromAnsi(tables_[at_].name);
    if (field == kType) return Variant::FromAnsi(tables_[at_].type);
    return Variant::Null();
  }
  // Closing only moves to the end, so Eof turns true and later reads throw.
  void Close() override { at_ = tables_.size(); }

 private:
  std::vector<SqliteDatabase::TableEntry> tables_;
  size_t at_ = 0;
};

class SqliteSession : public AdoSession {
 public:
  explicit SqliteSession(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}
  ~SqliteSession() override = default;  // the database commits and closes itself

  std::unique_ptr<AdoRows> Execute(std::string_view text, std::span<const Variant> params,
                                   int32_t, int64_t* affected) override {
    // Run gives a null cursor for a statement without rows. The null is passed on, and the
    // connection turns it into a closed recordset.
    std::unique_ptr<SqliteCursor> cursor = db_->Run(text, params, affected);
    return cursor ? std::make_unique<CursorRows>(std::move(cursor)) : nullptr;
  }

  std::unique_ptr<AdoRows> OpenSchema(int32_t schema) override {
    // Only the tables schema is answered; any other schema number is refused.
    if (schema != kAdSchemaTables) throw Failure("不支持此架构");
    return std::make_unique<TableRows>(db_->Tables());
  }

  void Close() override { db_->Close(); }

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteEngine : public AdoEngine {
 public:
  std::unique_ptr<AdoSession> Open(const ConnectionString& connection, std::string_view,
                                   std::string_view password, int32_t) override {
    // The Jet password key wins over "Password"; with neither key present the password is empty.
    const std::string db_password = connection.Get("Jet OLEDB:Database Password")
                                        .value_or(connection.Get("Password").value_or(""));
    // A password from either the caller or the connection string is refused, even though the file
    // would open without one.
    if (!password.empty() || !db_password.empty()) throw Failure("SQLite 数据库没有密码");
    const auto source = connection.Get("Data Source");
    if (!source || source->empty()) throw Failure("连接字符串没有给出数据源");
    // "Data Source" is taken as the database file path.
    return std::make_unique<SqliteSession>(SqliteDatabase::Open(*source));
  }
};

}  // namespace

// Each call makes a new engine; registering it under a provider is up to the caller.
std::shared_ptr<AdoEngine> MakeSqliteAdoEngine() { return std::make_shared<SqliteEngine>(); }

}  // namespace qv::tablinkd
