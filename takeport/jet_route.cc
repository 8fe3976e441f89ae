// The Jet export route.
#include "takeport/jet_route.h"

#include <span>
#include <utility>
#include <vector>

#include "platform/ansi_chars.h"
#include "takeport/ascii_case.h"
#include "takeport/com_apartment.h"
#include "takeport/read_only.h"
#include "takeport/report.h"
#include "takeport/tablinkd/connection_string.h"
#include "takeport/value_conversions.h"

namespace qv::takeport {
namespace {

using tablinkd::CAdoConnection;
using tablinkd::CAdoRecordset;
using tablinkd::CException;
using tablinkd::Variant;

// A field of the recordset's current row.
Variant Field(const CAdoRecordset& rows, const char* name) {
  return rows.GetFields().GetItem(Variant::FromAnsi(name)).GetValue();
}

// Reads the fields of a recordset's rows. A field object follows its recordset from row to
// row, so each is taken from the recordset on its first read and kept for the rows after.
class RowReader {
 public:
  explicit RowReader(const CAdoRecordset& rows) : rows_(rows) { fields_.reserve(8); }

  // The current row's value of the named field, into `value`; `name` lives as long as the
  // reader. Every row's fields are read in the same order: the field after the one read last
  // is tried first.
  void Read(const Variant& name, Variant* value) {
    if (next_ >= fields_.size() || fields_[next_].first != &name) {
      next_ = 0;
      while (next_ < fields_.size() && fields_[next_].first != &name) ++next_;
      if (next_ == fields_.size()) fields_.emplace_back(&name, rows_.GetFields().GetItem(name));
    }
    fields_[next_++].second.GetValue(value);
  }

  // Reads a field into a column of a row, as the text the column stores.
  void ReadText(const Variant& name, ExchangeRow& row, ExchangeRow::Column column) {
    Variant& stored = row.Given(column);
    Read(name, &stored);
    MakeStoredText(&stored);
  }

  double ReadNumber(const Variant& name) {
    Read(name, &number_);
    return VariantToNumber(number_);
  }

 private:
  const CAdoRecordset& rows_;
  std::vector<std::pair<const Variant*, tablinkd::CAdoField>> fields_;
  size_t next_ = 0;
  Variant number_;
};

// The names of the fields read for every bill and quota row, made once per run.
struct RowFields {
  Variant bill_code = Variant::FromAnsi("XMBM"), bill_name = Variant::FromAnsi("XMMC"),
          bill_unit = Variant::FromAnsi("dw"), bill_quantity = Variant::FromAnsi("gcl"),
          bill_features = Variant::FromAnsi("xmtz");
  Variant number = Variant::FromAnsi("DEBH"), name = Variant::FromAnsi("xmmc"),
          content = Variant::FromAnsi("DEHS"), unit = Variant::FromAnsi("dw"),
          quantity = Variant::FromAnsi("gcl"), work = Variant::FromAnsi("gcnr");
};

// Reads the project switch: true for quota-only mode. Throws CException.
bool QuotaOnlyMode(CAdoConnection& connection) {
  CAdoRecordset result = connection.Execute(kProjectSwitchQuery, nullptr, CAdoConnection::kCmdText);
  bool quota_only = false;
  if (!result.GetEof()) quota_only = EqualsIgnoringCase(VariantToText(Field(result, "ProjInfoVal")), "1");
  result.Close();
  return quota_only;
}

// Writes the quota rows of one bill into a row refilled from one to the next; false when its
// query failed, a value could not be read or a failure took back rows written (shown).
bool ExportQuotaRows(CAdoConnection& connection, const RowFields& fields,
                     const Variant& bill_code, ExchangeRow& row) {
  CAdoRecordset quotas;
  try {
    quotas = connection.Execute(kQuotaQuery, std::span<const Variant>(&bill_code, 1), nullptr,
                                CAdoConnection::kCmdText);
    RowReader quota(quotas);
    while (!quotas.GetEof()) {
      quota.ReadText(fields.number, row, ExchangeRow::kBh);
      quota.ReadText(fields.name, row, ExchangeRow::kMc);
      quota.ReadText(fields.content, row, ExchangeRow::kHs);
      quota.ReadText(fields.unit, row, ExchangeRow::kDw);
      row.SetQuantity(RoundedToSixDecimals(quota.ReadNumber(fields.quantity)));
      quota.ReadText(fields.work, row, ExchangeRow::kNr);
      if (!row.IsGiven(ExchangeRow::kXz)) row.Given(ExchangeRow::kXz).AssignAnsi(QuotaKind());
      bool taken_back = false;
      if (!ExecuteReported(connection, row.insert(), &taken_back) && taken_back) return false;
      quotas.MoveNext();
    }
    quotas.Close();
    return true;
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
}

// Bill mode: every bill row, each followed by its quota rows. False when it stopped early.
bool ExportBills(CAdoConnection& connection) {
  try {
    CAdoRecordset bills = connection.Execute(kBillQuery, nullptr, CAdoConnection::kCmdText);
    const RowFields fields;
    RowReader bill(bills);
    ExchangeRow row, quota_row;
    while (!bills.GetEof()) {
      bill.ReadText(fields.bill_code, row, ExchangeRow::kBh);
      bill.ReadText(fields.bill_name, row, ExchangeRow::kMc);
      bill.ReadText(fields.bill_unit, row, ExchangeRow::kDw);
      row.SetQuantity(RoundedToSixDecimals(bill.ReadNumber(fields.bill_quantity)));
      bill.ReadText(fields.bill_features, row, ExchangeRow::kTz);
      if (!row.IsGiven(ExchangeRow::kXz)) row.Given(ExchangeRow::kXz).AssignAnsi(BillKind());
      bool taken_back = false;
      if (!ExecuteReported(connection, row.insert(), &taken_back) && taken_back) return false;
      if (!ExportQuotaRows(connection, fields, row.Given(ExchangeRow::kBh), quota_row)) {
        return false;
      }
      bills.MoveNext();
    }
    bills.Close();
    return true;
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
}

}  // namespace

std::string JetConnectionString(std::string_view path) {
  return std::string("Provider=") + kJetProvider +
         ";Jet OLEDB:Database Password=; Persist Security Info=True;Data Source=" +
         tablinkd::QuoteConnectionValue(path) + ";Mode=Share Deny None;";
}

bool TableExists(CAdoConnection& connection, std::string_view table) {
  CAdoRecordset schema;
  bool found = false;
  try {
    schema = connection.OpenSchema(tablinkd::kAdSchemaTables);
    for (; !schema.GetEof(); schema.MoveNext()) {
      if (platform::EqualsAsciiNoCase(VariantToText(Field(schema, "TABLE_NAME")), table)) {
        found = true;
        break;
      }
    }
  } catch (const CException& e) {
    ShowFailure(e);
    found = false;
  }
  schema.Close();
  return found;
}

bool ExecuteReported(CAdoConnection& connection, const Statement& statement,
                     bool* writes_taken_back) {
  try {
    connection.Execute(statement.text, statement.params, nullptr, 0);
    return true;
  } catch (const CException& e) {
    ShowFailure(e);
    if (writes_taken_back != nullptr) *writes_taken_back = e.writes_taken_back();
    return false;
  }
}

bool ExportViaJet(std::string_view path) {
  ScopedComApartment apartment;
  CAdoConnection connection;
  const bool was_read_only = ClearReadOnlyAttribute(path);
  try {
    connection.CreateDispatch("ADODB.Connection");
    connection.Open(JetConnectionString(path), "", "", -1);
  } catch (const CException& e) {
    RestoreReadOnlyAttribute(path, was_read_only);
    ShowOpenFailure(path, e);
    return false;
  }
  if (connection.GetState() != CAdoConnection::kStateOpen) return false;

  // A table that could not be emptied (or made) ends the run before anything is written:
  // rows of this run must never join those of an earlier one.
  if (!ExecuteReported(connection, TableExists(connection, kExchangeTable)
                                       ? Statement{kEmptyExchangeTable, {}}
                                       : Statement{CreateExchangeTableStatement(), {}})) {
    return false;
  }
  bool quota_only;
  try {
    quota_only = QuotaOnlyMode(connection);
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
  if (quota_only) {
    if (!ExecuteReported(connection, Statement{QuotaOnlyStatement(), {}})) return false;
  } else if (!ExportBills(connection)) {
    return false;
  }
  try {
    connection.Close();
  } catch (const CException& e) {
    ShowFailure(e);
    return false;
  }
  return true;
}

}  // namespace qv::takeport
