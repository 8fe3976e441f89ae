// The ADO driver classes over the engine registry.
#include "takeport/tablinkd/ado.h"

#include "platform/code_page.h"
#include "takeport/ascii_case.h"
#include "takeport/tablinkd/ado_system_engine.h"
#include "takeport/tablinkd/exception.h"

namespace qv::tablinkd {

Variant CAdoField::GetValue() const { return rows_->Value(field_); }

void CAdoField::GetValue(Variant* value) const { rows_->Value(field_, value); }

// Only a string variant can name a field, so a numeric ordinal is refused. The name is turned into
// ANSI text, losing any characters that have no ANSI form, before the rows look it up.
CAdoField CAdoFields::GetItem(const Variant& index) const {
  if (index.vt() != kVtBstr) throw Failure("字段只能按名称取得");
  // The field keeps its own share of the rows object and only the field number. It therefore
  // follows the recordset's later MoveNext calls instead of holding one row's value.
  return CAdoField(rows_, rows_->Field(index.AnsiLossy()));
}

// -1 is automation's true. A default-constructed or closed recordset has no rows and reads as at
// its end, so a loop on GetEof stops at once.
int32_t CAdoRecordset::GetEof() const { return !rows_ || rows_->Eof() ? -1 : 0; }

void CAdoRecordset::MoveNext() {
  if (!rows_) throw Failure("记录集已关闭");
  rows_->MoveNext();
}

void CAdoRecordset::Close() {
  if (rows_) rows_->Close();
  // Fields taken earlier still hold the rows object through their own shared pointers. The
  // recordset itself becomes closed, and GetFields and MoveNext then throw.
  rows_.reset();
}

CAdoFields CAdoRecordset::GetFields() const {
  if (!rows_) throw Failure("记录集已关闭");
  return CAdoFields(rows_);
}

CAdoConnection::~CAdoConnection() {
  try {
    Close();
  } catch (const CException&) {
    // Nobody to tell from a destructor; the engine keeps its file whole.
  }
}

bool CAdoConnection::CreateDispatch(std::string_view prog_id) {
  // The ProgID is compared without case. Any other ProgID leaves the flag false, so a later Open
  // throws.
  dispatched_ = takeport::EqualsIgnoringCase(prog_id, "ADODB.Connection");
  return dispatched_;
}

void CAdoConnection::Open(std::string_view connection_string, std::string_view user,
                          std::string_view password, int32_t options) {
  if (!dispatched_) throw Failure("连接对象没有创建");
  // A second Open is refused instead of replacing the session that is already open.
  if (session_) throw Failure("连接已经打开");
  const ConnectionString parsed = ConnectionString::Parse(connection_string);
  // A string without a Provider key looks up the empty name. Unless something is registered under
  // it, the system engine is used.
  const std::string provider = parsed.Get("Provider").value_or("");
  // A provider registered here comes first; any other is the system's to find.
  std::shared_ptr<AdoEngine> engine = FindAdoEngine(provider);
  if (!engine) engine = SystemAdoEngine();
  // If the engine throws, session_ stays null, so GetState keeps reporting closed.
  session_ = engine->Open(parsed, user, password, options);
}

int32_t CAdoConnection::GetState() const { return session_ ? kStateOpen : kStateClosed; }

AdoSession& CAdoConnection::Session() const {
  if (!session_) throw Failure("连接已关闭");
  return *session_;
}

CAdoRecordset CAdoConnection::OpenSchema(int32_t schema) {
  return CAdoRecordset(std::shared_ptr<AdoRows>(Session().OpenSchema(schema)));
}

CAdoRecordset CAdoConnection::Execute(std::string_view command_text,
                                      Variant* records_affected, int32_t options) {
  return Execute(command_text, {}, records_affected, options);
}

CAdoRecordset CAdoConnection::Execute(std::string_view command_text,
                                      std::span<const Variant> params,
                                      Variant* records_affected, int32_t options) {
  // Starts at zero, so an engine that never sets the count reports no changed rows.
  int64_t affected = 0;
  std::unique_ptr<AdoRows> rows = Session().Execute(command_text, params, options, &affected);
  if (records_affected) *records_affected = Variant::Int32(static_cast<int32_t>(affected));
  // A command without rows gives a default recordset, which is closed and at its end.
  return rows ? CAdoRecordset(std::shared_ptr<AdoRows>(std::move(rows))) : CAdoRecordset();
}

void CAdoConnection::Close() {
  if (!session_) return;
  // The pointer is moved out before the engine's Close runs. The connection thus reads as closed
  // even when Close throws, and the destructor does not close the session a second time.
  std::unique_ptr<AdoSession> session = std::move(session_);
  session->Close();
}

}  // namespace qv::tablinkd
