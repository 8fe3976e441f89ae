// The database wrapper's export route.
#include "takeport/wrapper_route.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "takeport/ascii_case.h"
#include "takeport/com_apartment.h"
#include "takeport/read_only.h"
#include "takeport/report.h"
#include "takeport/split_fields.h"
#include "takeport/value_conversions.h"

namespace qv::takeport {
namespace {

using tablinkd::CEConnection;
using tablinkd::CERecordset;
using tablinkd::CException;
using tablinkd::TransactionScope;
using tablinkd::Variant;

constexpr char kSeparator = '%';
constexpr char kPlaceholder[] = "#";

// A record field: the text, or the placeholder for an empty one.
std::string RecordField(const std::string& text) { return text.empty() ? kPlaceholder : text; }

// Fields are named by their ANSI text as it is (the names here are fixed ASCII).
std::string TextField(const CERecordset& rows, const char* name) {
  return RecordField(VariantToText(rows.GetFieldValue(std::string_view(name))));
}

std::string QuantityField(const CERecordset& rows, const char* name) {
  return RecordField(SixSignificantDigits(VariantToNumber(rows.GetFieldValue(std::string_view(name)))));
}

std::string Join(std::initializer_list<std::string_view> fields) {
  std::string record;
  size_t size = 0;
  for (std::string_view f : fields) size += f.size() + 1;
  record.reserve(size);
  for (std::string_view f : fields) {
    if (!record.empty()) record += kSeparator;
    record += f;
  }
  return record;
}

// A field as it is written: the placeholder becomes empty text.
std::string Taken(const std::string& field) {
  return EqualsIgnoringCase(field, kPlaceholder) ? std::string() : field;
}

double TakenQuantity(const std::string& field) {
  return EqualsIgnoringCase(field, kPlaceholder) ? 0 : LeadingNumber(field);
}

// Binds the recordset and opens the query inside its own transaction.
void OpenInScope(CEConnection& connection, CERecordset& rows, std::string_view query,
                 std::span<const Variant> params = {}) {
  TransactionScope scope(connection);
  rows.SetConnection(&connection);
  rows.OpenQuery(query, params);
}

// Reads the project switch: true for quota-only mode. Throws CException.
bool QuotaOnlyMode(CEConnection& connection, CERecordset& rows) {
  OpenInScope(connection, rows, kProjectSwitchQuery);
  bool quota_only = false;
  if (!rows.GetEof()) {
    quota_only = EqualsIgnoringCase(VariantToText(rows.GetFieldValue("ProjInfoVal")), "1");
  }
  rows.SafeClose();
  return quota_only;
}

// The bill records, in query order. Throws CException.
std::vector<std::string> ReadBillRecords(CEConnection& connection, CERecordset& rows) {
  std::vector<std::string> records;
  OpenInScope(connection, rows, kBillQuery);
  for (; !rows.GetEof(); rows.MoveNext()) {
    // Read in this order: code, name, unit, quantity, features.
    std::string code = TextField(rows, "XMBM");
    std::string name = TextField(rows, "XMMC");
    std::string unit = TextField(rows, "dw");
    std::string quantity = QuantityField(rows, "gcl");
    std::string features = TextField(rows, "xmtz");
    records.push_back(Join({code, name, quantity, unit, features}));
  }
  rows.SafeClose();
  return records;
}

// The quota records of one bill. Throws CException.
std::vector<std::string> ReadQuotaRecords(CEConnection& connection, const std::string& code) {
  CERecordset rows(true, true);
  const Variant params[] = {Variant::FromAnsi(code)};
  OpenInScope(connection, rows, kQuotaQuery, params);
  std::vector<std::string> records;
  for (; !rows.GetEof(); rows.MoveNext()) {
    std::string number = TextField(rows, "DEBH");
    std::string name = TextField(rows, "xmmc");
    std::string content = TextField(rows, "DEHS");
    std::string unit = TextField(rows, "dw");
    std::string quantity = QuantityField(rows, "gcl");
    std::string work = TextField(rows, "gcnr");
    records.push_back(Join({number, name, content, quantity, unit, work}));
  }
  rows.SafeClose();
  return records;
}

void WriteQuotaRecords(CEConnection& connection, const std::vector<std::string>& records) {
  for (const std::string& record : records) {
    const std::vector<std::string> f = SplitFields(record, kSeparator);
    if (f.size() != 6) continue;
    ExchangeRow row;
    row.bh = Taken(f[0]);
    row.mc = Taken(f[1]);
    row.hs = Taken(f[2]);
    row.sl = RoundedToSixDecimals(TakenQuantity(f[3]));
    row.dw = Taken(f[4]);
    row.nr = Taken(f[5]);
    row.tz = "";
    row.xz = QuotaKind();
    ExecuteReported(connection, InsertStatement(row));
  }
}

// Bill mode. False when it stopped early (shown).
bool ExportBills(CEConnection& connection, CERecordset& rows) {
  std::vector<std::string> bills;
  try {
    bills = ReadBillRecords(connection, rows);
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
  for (const std::string& record : bills) {
    const std::vector<std::string> f = SplitFields(record, kSeparator);
    if (f.size() != 5) continue;
    ExchangeRow row;
    row.bh = Taken(f[0]);
    row.mc = Taken(f[1]);
    row.sl = RoundedToSixDecimals(TakenQuantity(f[2]));
    row.dw = Taken(f[3]);
    row.tz = Taken(f[4]);
    row.hs = "";
    row.nr = "";
    row.xz = BillKind();
    ExecuteReported(connection, InsertStatement(row));
    std::vector<std::string> quotas;
    try {
      quotas = ReadQuotaRecords(connection, *row.bh);
    } catch (const CException& e) {
      ShowFailure(e);
      return false;
    }
    WriteQuotaRecords(connection, quotas);
  }
  return true;
}

}  // namespace

bool ExecuteReported(CEConnection& connection, const Statement& statement) {
  try {
    connection.ExecCmd(statement.text, statement.params);
    return true;
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
}

bool ExportViaWrapper(std::string_view path) {
  ScopedComApartment apartment;
  ClearReadOnlyAttribute(path);
  CEConnection connection(false);
  try {
    connection.OpenDb(path, "");
  } catch (const CException&) {
    return false;
  }
  bool exists;
  try {
    exists = connection.IsDBTableExist(kExchangeTable);
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
  if (!ExecuteReported(connection, exists ? Statement{kEmptyExchangeTable, {}}
                                          : Statement{CreateExchangeTableStatement(), {}})) {
    return false;
  }
  CERecordset rows(true, true);
  bool quota_only;
  try {
    quota_only = QuotaOnlyMode(connection, rows);
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
  if (quota_only) {
    ExecuteReported(connection, Statement{QuotaOnlyStatement(), {}});
  } else if (!ExportBills(connection, rows)) {
    return false;
  }
  try {
    connection.SafeClose();
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
  return true;
}

}  // namespace qv::takeport
