// Automation driver classes of ADO's Connection, Recordset, Fields and Field objects. The
// connection reaches its database through the engine registered for the connection string's
// provider (ado_engine.h). Failures arrive as CException.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "takeport/tablinkd/ado_engine.h"
#include "takeport/tablinkd/variant.h"

namespace qv::tablinkd {

// A field of a recordset: it follows the recordset from row to row.
class CAdoField {
 public:
  CAdoField(std::shared_ptr<AdoRows> rows, int field) : rows_(std::move(rows)), field_(field) {}
  // The field's value in the current row of its recordset. Throws CException.
  Variant GetValue() const;
  // The same into `value`, keeping its storage: for reading row after row.
  void GetValue(Variant* value) const;

 private:
  std::shared_ptr<AdoRows> rows_;
  int field_;
};

class CAdoFields {
 public:
  explicit CAdoFields(std::shared_ptr<AdoRows> rows) : rows_(std::move(rows)) {}
  // The field of that name (a string variant). Throws CException for an unknown name and for
  // any other index form.
  CAdoField GetItem(const Variant& index) const;

 private:
  std::shared_ptr<AdoRows> rows_;
};

class CAdoRecordset {
 public:
  CAdoRecordset() = default;  // closed, at its end
  explicit CAdoRecordset(std::shared_ptr<AdoRows> rows) : rows_(std::move(rows)) {}
  // Non-zero once past the last row (and for a closed recordset).
  int32_t GetEof() const;
  void MoveNext();
  void Close();
  // Throws CException when the recordset is closed.
  CAdoFields GetFields() const;

 private:
  std::shared_ptr<AdoRows> rows_;
};

class CAdoConnection {
 public:
  // adStateClosed, adStateOpen.
  static constexpr int32_t kStateClosed = 0;
  static constexpr int32_t kStateOpen = 1;
  // Execute options: adCmdText; 0 lets the engine decide.
  static constexpr int32_t kCmdText = 1;

  CAdoConnection() = default;
  ~CAdoConnection();
  CAdoConnection(const CAdoConnection&) = delete;
  CAdoConnection& operator=(const CAdoConnection&) = delete;

  // Makes the automation object of the ProgID; true when it is "ADODB.Connection".
  bool CreateDispatch(std::string_view prog_id);
  // Opens the connection string's provider. Throws CException (also without CreateDispatch).
  void Open(std::string_view connection_string, std::string_view user,
            std::string_view password, int32_t options);
  int32_t GetState() const;
  CAdoRecordset OpenSchema(int32_t schema);
  // Runs a command; `params` are bound to its "?" markers. A command without rows gives a
  // closed recordset. `records_affected` (when given) receives the changed row count as a
  // four-byte integer variant.
  CAdoRecordset Execute(std::string_view command_text, Variant* records_affected,
                        int32_t options);
  CAdoRecordset Execute(std::string_view command_text, std::span<const Variant> params,
                        Variant* records_affected, int32_t options);
  // Closes the connection; closing a closed one does nothing. Throws CException when the
  // engine cannot keep what was written.
  void Close();

 private:
  AdoSession& Session() const;
  bool dispatched_ = false;
  std::unique_ptr<AdoSession> session_;
};

}  // namespace qv::tablinkd
