// The engines behind the ADO driver classes, registered by provider name. Opening a
// connection looks its "Provider" up here; a provider nobody registered is left to the
// system's own data objects (ado_system_engine.h), so it opens only where the system has it.
// Texts are ANSI; values travel as automation variants.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "takeport/tablinkd/connection_string.h"
#include "takeport/tablinkd/variant.h"

namespace qv::tablinkd {

// The rows of a command or a schema, standing on one row at a time.
class AdoRows {
 public:
  virtual ~AdoRows() = default;
  virtual bool Eof() = 0;
  virtual void MoveNext() = 0;
  // The number of the named field (Latin letters compared without case); a recordset's
  // fields stay the same from row to row. Throws CException for an unknown name.
  virtual int Field(std::string_view ansi_field) = 0;
  // The current row's value of a field by its number. Throws CException past the end.
  virtual Variant Value(int field) = 0;
  // The same into `value`, which keeps its storage where the engine can reuse it.
  virtual void Value(int field, Variant* value) { *value = Value(field); }
  virtual void Close() = 0;
};

// One open connection of an engine.
class AdoSession {
 public:
  virtual ~AdoSession() = default;
  // Runs a command; `params` are bound to its "?" markers in order. Returns its rows, or null
  // for a command without rows; `affected` (when given) receives the rows it changed.
  virtual std::unique_ptr<AdoRows> Execute(std::string_view ansi_text,
                                           std::span<const Variant> params, int32_t options,
                                           int64_t* affected) = 0;
  // A schema rowset; only the tables schema (20) need be known, others throw CException.
  virtual std::unique_ptr<AdoRows> OpenSchema(int32_t schema) = 0;
  // Ends the session; what it wrote stays. Throws CException when that fails.
  virtual void Close() = 0;
};

class AdoEngine {
 public:
  virtual ~AdoEngine() = default;
  // Opens the connection the string describes. Throws CException.
  virtual std::unique_ptr<AdoSession> Open(const ConnectionString& connection,
                                           std::string_view user, std::string_view password,
                                           int32_t options) = 0;
};

// Registers the engine under a provider name (compared without case); a null engine removes
// the provider. Returns the engine registered before, if any.
std::shared_ptr<AdoEngine> RegisterAdoEngine(std::string_view provider,
                                             std::shared_ptr<AdoEngine> engine);
std::shared_ptr<AdoEngine> FindAdoEngine(std::string_view provider);

// ADO's schema number of the tables schema.
constexpr int32_t kAdSchemaTables = 20;

}  // namespace qv::tablinkd
