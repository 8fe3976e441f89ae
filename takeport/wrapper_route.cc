// The database wrapper's export route.
#include "takeport/wrapper_route.h"

#include <initializer_list>
#include <span>
#include <string>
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

// A record: its fields joined, and whether each text in it reads back unchanged through ANSI.
// It holds only text of string values (checked for UTF-8 when read) and ASCII.
struct Record {
  std::string text;
  bool same_through_ansi;
};

// A text field of the record being read: the text as the column stores it (held in UTF-8,
// where "%" and "#" are the same bytes as in ANSI), or the placeholder for an empty one. Kept
// from row to row, so that its storage is reused.
struct TextField {
  Variant stored;
  std::string converted;  // not needed: a string made from 8-bit text keeps its UTF-8 form
  std::string_view text;  // of `stored` (or the placeholder)

  // Reads the field of that name. Fields are named by their ANSI text as it is (the names
  // here are fixed ASCII). `same_through_ansi` is cleared unless the text reads back
  // unchanged.
  void Read(const CERecordset& rows, const char* name, bool* same_through_ansi) {
    rows.GetFieldValue(std::string_view(name), &stored);
    MakeStoredText(&stored);
    text = stored.Utf8(&converted);
    *same_through_ansi = *same_through_ansi && stored.same_through_ansi();
    if (text.empty()) text = kPlaceholder;
  }
};

void QuantityField(const CERecordset& rows, const char* name, Variant* read, std::string* field) {
  rows.GetFieldValue(std::string_view(name), read);
  *field = SixSignificantDigits(VariantToNumber(*read));
  if (field->empty()) field->append(kPlaceholder);
}

// Joins the fields into `record` (replacing what it held, keeping its storage).
void Join(std::initializer_list<std::string_view> fields, std::string* record) {
  record->clear();
  size_t size = 0;
  for (std::string_view f : fields) size += f.size() + 1;
  record->reserve(size);
  for (std::string_view f : fields) {
    if (!record->empty()) *record += kSeparator;
    *record += f;
  }
}

// The next record of a list being refilled: its `count` records so far are kept, and so is
// the storage of those past them.
Record& NextRecord(std::vector<Record>& records, size_t* count) {
  if (*count == records.size()) records.emplace_back();
  return records[(*count)++];
}

// A field of a record as it is written: the placeholder becomes empty text. The field was cut
// at separators out of the record's text, so it is UTF-8 as that text is.
void Take(std::string_view field, const Record& record, Variant& column) {
  column.AssignKnownUtf8(EqualsIgnoringCase(field, kPlaceholder) ? std::string_view() : field,
                         record.same_through_ansi);
}

double TakenQuantity(std::string_view field) {
  return EqualsIgnoringCase(field, kPlaceholder) ? 0 : LeadingNumber(field);
}

// A row, refilled row after row of one kind so that its storage is reused, and the fields of
// the record being written.
struct RowBuffer {
  ExchangeRow row;
  std::vector<std::string_view> fields;
};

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
std::vector<Record> ReadBillRecords(CEConnection& connection, CERecordset& rows) {
  std::vector<Record> records;
  size_t count = 0;
  OpenInScope(connection, rows, kBillQuery);
  TextField code, name, unit, features;
  std::string quantity;
  Variant read;
  for (; !rows.GetEof(); rows.MoveNext()) {
    bool same = true;
    // Read in this order: code, name, unit, quantity, features.
    code.Read(rows, "XMBM", &same);
    name.Read(rows, "XMMC", &same);
    unit.Read(rows, "dw", &same);
    QuantityField(rows, "gcl", &read, &quantity);
    features.Read(rows, "xmtz", &same);
    Record& record = NextRecord(records, &count);
    Join({code.text, name.text, quantity, unit.text, features.text}, &record.text);
    record.same_through_ansi = same;
  }
  records.resize(count);
  rows.SafeClose();
  return records;
}

// The fields of a quota record being read, and the records of one bill: kept from bill to
// bill, so that their storage is reused.
struct QuotaRecords {
  TextField number, name, content, unit, work;
  std::string quantity;
  Variant read;
  std::vector<Record> records;
};

// The quota records of one bill, into `quotas.records` (replacing what it held). Throws
// CException.
void ReadQuotaRecords(CEConnection& connection, const Variant& code, QuotaRecords& quotas) {
  CERecordset rows(true, true);
  OpenInScope(connection, rows, kQuotaQuery, std::span<const Variant>(&code, 1));
  size_t count = 0;
  for (; !rows.GetEof(); rows.MoveNext()) {
    bool same = true;
    quotas.number.Read(rows, "DEBH", &same);
    quotas.name.Read(rows, "xmmc", &same);
    quotas.content.Read(rows, "DEHS", &same);
    quotas.unit.Read(rows, "dw", &same);
    QuantityField(rows, "gcl", &quotas.read, &quotas.quantity);
    quotas.work.Read(rows, "gcnr", &same);
    Record& record = NextRecord(quotas.records, &count);
    Join({quotas.number.text, quotas.name.text, quotas.content.text, quotas.quantity,
          quotas.unit.text, quotas.work.text},
         &record.text);
    record.same_through_ansi = same;
  }
  quotas.records.resize(count);
  rows.SafeClose();
}

// False when a failure took back rows written (shown): the run must stop.
bool WriteQuotaRecords(CEConnection& connection, const std::vector<Record>& records,
                       RowBuffer& buffer) {
  ExchangeRow& row = buffer.row;
  const std::vector<std::string_view>& f = buffer.fields;
  for (const Record& record : records) {
    SplitFields(record.text, kSeparator, &buffer.fields);
    if (f.size() != 6) continue;
    Take(f[0], record, row.Given(ExchangeRow::kBh));
    Take(f[1], record, row.Given(ExchangeRow::kMc));
    Take(f[2], record, row.Given(ExchangeRow::kHs));
    row.SetQuantity(RoundedToSixDecimals(TakenQuantity(f[3])));
    Take(f[4], record, row.Given(ExchangeRow::kDw));
    Take(f[5], record, row.Given(ExchangeRow::kNr));
    row.Given(ExchangeRow::kTz).AssignUtf8("");
    if (!row.IsGiven(ExchangeRow::kXz)) row.Given(ExchangeRow::kXz).AssignAnsi(QuotaKind());
    bool taken_back = false;
    if (!ExecuteReported(connection, row.insert(), &taken_back) && taken_back) return false;
  }
  return true;
}

// Bill mode. False when it stopped early (shown).
bool ExportBills(CEConnection& connection, CERecordset& rows) {
  std::vector<Record> bills;
  try {
    bills = ReadBillRecords(connection, rows);
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
  RowBuffer bill_buffer, quota_buffer;
  ExchangeRow& row = bill_buffer.row;
  const std::vector<std::string_view>& f = bill_buffer.fields;
  QuotaRecords quotas;
  for (const Record& record : bills) {
    SplitFields(record.text, kSeparator, &bill_buffer.fields);
    if (f.size() != 5) continue;
    Take(f[0], record, row.Given(ExchangeRow::kBh));
    Take(f[1], record, row.Given(ExchangeRow::kMc));
    row.SetQuantity(RoundedToSixDecimals(TakenQuantity(f[2])));
    Take(f[3], record, row.Given(ExchangeRow::kDw));
    Take(f[4], record, row.Given(ExchangeRow::kTz));
    row.Given(ExchangeRow::kHs).AssignUtf8("");
    row.Given(ExchangeRow::kNr).AssignUtf8("");
    if (!row.IsGiven(ExchangeRow::kXz)) row.Given(ExchangeRow::kXz).AssignAnsi(BillKind());
    bool taken_back = false;
    if (!ExecuteReported(connection, row.insert(), &taken_back) && taken_back) return false;
    try {
      ReadQuotaRecords(connection, row.Given(ExchangeRow::kBh), quotas);
    } catch (const CException& e) {
      ShowFailure(e);
      return false;
    }
    if (!WriteQuotaRecords(connection, quotas.records, quota_buffer)) return false;
  }
  return true;
}

}  // namespace

bool ExecuteReported(CEConnection& connection, const Statement& statement,
                     bool* writes_taken_back) {
  try {
    connection.ExecCmd(statement.text, statement.params);
    return true;
  } catch (const CException& e) {
    ShowFailure(e);
    if (writes_taken_back != nullptr) *writes_taken_back = e.writes_taken_back();
    return false;
  }
}

bool ExportViaWrapper(std::string_view path) {
  ScopedComApartment apartment;
  const bool was_read_only = ClearReadOnlyAttribute(path);
  CEConnection connection(false);
  try {
    connection.OpenDb(path, "");
  } catch (const CException& e) {
    RestoreReadOnlyAttribute(path, was_read_only);
    ShowOpenFailure(path, e);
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
    if (!ExecuteReported(connection, Statement{QuotaOnlyStatement(), {}})) return false;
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
