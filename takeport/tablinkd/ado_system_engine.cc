// The ADO engine over the system's automation objects.
#include "takeport/tablinkd/ado_system_engine.h"

#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/code_page.h"
#include "takeport/tablinkd/exception.h"

namespace qv::tablinkd {
namespace {

using platform::AutomationError;
using platform::AutomationObject;
using platform::AutomationValue;

CException FailureOf(const AutomationError& e) {
  // The automation error's UTF-16 description becomes ANSI text, losing any characters that ANSI
  // cannot hold.
  return CException(platform::Utf16ToAnsiLossy(e.description()));
}

Variant ToVariant(const AutomationValue& v) {
  using V = AutomationValue;
  // Conversion is chosen by the type tag. Signed kinds read the integer member and unsigned kinds
  // read the unsigned member, narrowed to the variant's width. kInt and kUint become four-byte
  // variants, and any tag without a case, such as an object, throws a type mismatch.
  switch (v.vt) {
    case V::kEmpty: return Variant();
    case V::kNull: return Variant::Null();
    case V::kI1: return Variant::Int8(static_cast<int8_t>(v.integer));
    case V::kI2: return Variant::Int16(static_cast<int16_t>(v.integer));
    case V::kI4: case V::kInt: return Variant::Int32(static_cast<int32_t>(v.integer));
    case V::kI8: return Variant::Int64(v.integer);
    case V::kUi1: return Variant::UInt8(static_cast<uint8_t>(v.unsigned_integer));
    case V::kUi2: return Variant::UInt16(static_cast<uint16_t>(v.unsigned_integer));
    case V::kUi4: case V::kUint: return Variant::UInt32(static_cast<uint32_t>(v.unsigned_integer));
    case V::kUi8: return Variant::UInt64(v.unsigned_integer);
    case V::kR4: return Variant::Float(static_cast<float>(v.real));
    case V::kR8: return Variant::Double(v.real);
    case V::kCy: return Variant::Currency(v.integer);
    case V::kDate: return Variant::Date(v.real);
    case V::kBool: return Variant::Bool(v.integer != 0);
    case V::kError: return Variant::Error(static_cast<int32_t>(v.integer));
    case V::kBstr: return Variant::String(v.text);
    case V::kBytes: return Variant::Bytes(v.bytes);
    default: throw Failure("类型不匹配");
  }
}

AutomationValue ToAutomation(const Variant& v) {
  // Every storage member is set whatever the type; the tag tells the receiver which one to read.
  AutomationValue out;
  out.vt = v.vt();
  out.integer = v.integer();
  out.unsigned_integer = v.unsigned_integer();
  out.real = v.real();
  out.text = v.text();
  out.bytes = v.bytes();
  return out;
}

// Wraps an object as a dispatch value, so it can be assigned to a property such as a command's
// ActiveConnection.
AutomationValue Object(std::shared_ptr<AutomationObject> object) {
  AutomationValue v;
  v.vt = AutomationValue::kDispatch;
  v.object = std::move(object);
  return v;
}

// The object a member returned; a failure when it returned none.
std::shared_ptr<AutomationObject> ObjectOf(const AutomationValue& v) {
  if (v.vt != AutomationValue::kDispatch || !v.object) throw Failure("对象不存在");
  return v.object;
}

// The rows of an ADO Recordset object.
class RecordsetRows : public AdoRows {
 public:
  explicit RecordsetRows(std::shared_ptr<AutomationObject> recordset)
      : recordset_(std::move(recordset)) {}
  bool Eof() override {
    try {
      const AutomationValue eof = recordset_->Get("EOF");
      // EOF is read from the object on every call. Any non-zero value counts as the end, which
      // covers automation's -1 for true.
      return eof.integer != 0;
    } catch (const AutomationError& e) {
      throw FailureOf(e);
    }
  }
  void MoveNext() override {
    try {
      recordset_->Call("MoveNext", {});
    } catch (const AutomationError& e) {
      throw FailureOf(e);
    }
  }
  // A field is looked up by its name on every read; its number only stands for the name.
  int Field(std::string_view ansi_field) override {
    // The search is linear and compares bytes exactly. Two spellings of one name thus get two
    // numbers, but both resolve through the object's own lookup on each read.
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == ansi_field) return static_cast<int>(i);
    }
    names_.emplace_back(ansi_field);
    return static_cast<int>(names_.size() - 1);
  }
  Variant Value(int field) override {
    // Each read makes three automation calls: the Fields collection, Item by name and the field's
    // Value. Nothing is cached between rows.
    try {
      const AutomationValue name =
          AutomationValue::Text(platform::AnsiToUtf16(names_.at(static_cast<size_t>(field))));
      const auto fields = ObjectOf(recordset_->Get("Fields"));
      const auto field = ObjectOf(fields->Call("Item", std::span<const AutomationValue>(&name, 1)));
      return ToVariant(field->Get("Value"));
    } catch (const AutomationError& e) {
      throw FailureOf(e);
    } catch (const platform::CodePageError&) {
      throw Failure("字段名不是有效的文本");
    }
  }
  void Close() override {
    try {
      recordset_->Call("Close", {});
    } catch (const AutomationError& e) {
      throw FailureOf(e);
    }
  }

 private:
  std::shared_ptr<AutomationObject> recordset_;
  std::vector<std::string> names_;
};

// A recordset as rows; null for one that holds none (a command that returns no rows gives a
// closed recordset).
std::unique_ptr<AdoRows> RowsOf(const AutomationValue& result) {
  // A result that is not an object means the command had no recordset.
  if (result.vt != AutomationValue::kDispatch || !result.object) return nullptr;
  constexpr int64_t kAdStateOpen = 1;
  // ADO State is a bit mask, so only the open bit is tested. A command that returns no rows gives
  // a closed recordset, which becomes null here.
  if ((result.object->Get("State").integer & kAdStateOpen) == 0) return nullptr;
  return std::make_unique<RecordsetRows>(result.object);
}

class SystemSession : public AdoSession {
 public:
  explicit SystemSession(std::shared_ptr<AutomationObject> connection)
      : connection_(std::move(connection)) {}
  ~SystemSession() override {
    try {
      // open_ is false after an explicit Close, so the destructor does not close a second time.
      if (open_) connection_->Call("Close", {});
    } catch (const AutomationError&) {
      // Nobody to tell from a destructor.
    }
  }

  std::unique_ptr<AdoRows> Execute(std::string_view ansi_text, std::span<const Variant> params,
                                   int32_t options, int64_t* affected) override {
    try {
      const AutomationValue text = AutomationValue::Text(platform::AnsiToUtf16(ansi_text));
      AutomationValue result;
      if (params.empty()) {
        // Connection.Execute takes the text, the records-affected slot (left missing) and the
        // options.
        const AutomationValue args[] = {text, AutomationValue::Missing(), Options(options)};
        result = connection_->Call("Execute", args);
      } else {
        // Parameters of "?" markers go through a command object, as one array of values.
        std::string error;
        // A new command object is made for each call with parameters. Its creation failure comes
        // back as UTF-8 text and is converted to ANSI for the exception.
        auto command = platform::CreateAutomationObject("ADODB.Command", &error);
        if (!command) throw CException(platform::Utf16ToAnsiLossy(platform::Utf8ToUtf16(error)));
        // The command runs on this session's connection object, so it shares that connection's
        // transaction and state.
        command->Put("ActiveConnection", Object(connection_));
        command->Put("CommandText", text);
        AutomationValue values;
        values.vt = AutomationValue::kValues;
        for (const Variant& p : params) values.values.push_back(ToAutomation(p));
        // Command.Execute takes the records-affected slot (missing), then all parameters as one
        // array in marker order, then the options.
        const AutomationValue args[] = {AutomationValue::Missing(), values, Options(options)};
        result = command->Call("Execute", args);
      }
      // The count of changed rows is not asked for from the objects: callers here take none.
      if (affected != nullptr) *affected = 0;
      return RowsOf(result);
    } catch (const AutomationError& e) {
      throw FailureOf(e);
    } catch (const platform::CodePageError&) {
      throw Failure("命令不是有效的文本");
    }
  }

  std::unique_ptr<AdoRows> OpenSchema(int32_t schema) override {
    try {
      const AutomationValue args[] = {AutomationValue::Int32(schema)};
      std::unique_ptr<AdoRows> rows = RowsOf(connection_->Call("OpenSchema", args));
      // A schema request must give an open recordset; a closed or missing one becomes a failure.
      if (!rows) throw Failure("记录集已关闭");
      return rows;
    } catch (const AutomationError& e) {
      throw FailureOf(e);
    }
  }

  void Close() override {
    if (!open_) return;
    // Cleared before the call, so that a Close that throws is not tried again by the destructor.
    open_ = false;
    try {
      connection_->Call("Close", {});
    } catch (const AutomationError& e) {
      throw FailureOf(e);
    }
  }

 private:
  // ADO's options argument: -1 (adOptionUnspecified) lets the provider decide, as 0 does here.
  static AutomationValue Options(int32_t options) {
    // For example, 0 becomes -1 and kCmdText (1) passes unchanged.
    return AutomationValue::Int32(options == 0 ? -1 : options);
  }

  std::shared_ptr<AutomationObject> connection_;
  bool open_ = true;
};

// The connection string given back in its text form.
std::u16string ConnectionText(const ConnectionString& connection) {
  std::string text;
  // Each pair is written as key=value;. An equals sign inside a key is doubled, so key "a=b" is
  // written "a==b", and each value is quoted by QuoteConnectionValue.
  for (const auto& [key, value] : connection.pairs()) {
    for (char c : key) text += c == '=' ? std::string("==") : std::string(1, c);
    text += "=" + QuoteConnectionValue(value) + ";";
  }
  // A failed conversion throws CodePageError; SystemEngine::Open calls this inside its try, which
  // reports that failure.
  return platform::AnsiToUtf16(text);
}

class SystemEngine : public AdoEngine {
 public:
  std::unique_ptr<AdoSession> Open(const ConnectionString& connection, std::string_view user,
                                   std::string_view password, int32_t options) override {
    std::string error;
    // Creation fails where the system has no automation or no data objects. The failure then names
    // the requested provider, as for a provider nobody registered.
    auto object = platform::CreateAutomationObject("ADODB.Connection", &error);
    if (!object) {
      const std::string provider = connection.Get("Provider").value_or("");
      throw CException(platform::Ansi("找不到提供程序 ") + provider +
                       platform::Ansi(",它可能没有正确安装"));
    }
    try {
      const AutomationValue args[] = {
          AutomationValue::Text(ConnectionText(connection)),
          AutomationValue::Text(platform::AnsiToUtf16(user)),
          AutomationValue::Text(platform::AnsiToUtf16(password)),
          AutomationValue::Int32(options)};
      object->Call("Open", args);
    } catch (const AutomationError& e) {
      throw FailureOf(e);
    } catch (const platform::CodePageError&) {
      throw Failure("连接字符串不是有效的文本");
    }
    // Only an object whose Open succeeded reaches the session, which then owns it and starts out
    // open.
    return std::make_unique<SystemSession>(std::move(object));
  }
};

}  // namespace

std::shared_ptr<AdoEngine> SystemAdoEngine() {
  // A single engine per process, built on first use and shared by every caller; the language makes
  // that first build thread-safe.
  static const std::shared_ptr<AdoEngine> engine = std::make_shared<SystemEngine>();
  return engine;
}

}  // namespace qv::tablinkd
