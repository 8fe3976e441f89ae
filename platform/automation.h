// Late-bound automation objects: an object made from its ProgID whose methods and properties
// are reached by name when the program runs, with no type library. The database export talks
// to the system's data objects this way. Windows has such objects (COM through IDispatch);
// elsewhere none can be made, and callers take the path they take for a missing class.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

class AutomationObject;

// A value handed to or returned by an automation member, tagged with the automation type
// numbers (2 = 16-bit integer, 3 = 32-bit, 5 = double, 6 = currency, 7 = date, 8 = string,
// 9 = object, 10 = error, 11 = bool, 0x2011 = bytes, 0x200C = array of values, ...).
struct AutomationValue {
  static constexpr uint16_t kEmpty = 0, kNull = 1, kI2 = 2, kI4 = 3, kR4 = 4, kR8 = 5, kCy = 6,
                            kDate = 7, kBstr = 8, kDispatch = 9, kError = 10, kBool = 11,
                            kI1 = 16, kUi1 = 17, kUi2 = 18, kUi4 = 19, kI8 = 20, kUi8 = 21,
                            kInt = 22, kUint = 23, kBytes = 0x2011, kValues = 0x200C;
  // The error code of an optional argument that is left out.
  static constexpr int32_t kParamNotFound = static_cast<int32_t>(0x80020004u);

  uint16_t vt = kEmpty;
  int64_t integer = 0;            // signed kinds, bool (-1/0), currency (times 10 000), error
  uint64_t unsigned_integer = 0;  // unsigned kinds
  double real = 0;                // R4, R8, date (days since 1899-12-30)
  std::u16string text;            // BSTR
  std::string bytes;              // kBytes
  std::shared_ptr<AutomationObject> object;  // kDispatch (null: nothing)
  std::vector<AutomationValue> values;       // kValues

  static AutomationValue Missing() {
    AutomationValue v;
    v.vt = kError;
    v.integer = kParamNotFound;
    return v;
  }
  static AutomationValue Int32(int32_t n) {
    AutomationValue v;
    v.vt = kI4;
    v.integer = n;
    return v;
  }
  static AutomationValue Text(std::u16string s) {
    AutomationValue v;
    v.vt = kBstr;
    v.text = std::move(s);
    return v;
  }
};

// A failed automation call: the object's own description of the failure (UTF-16, as the
// object gave it) and its result code.
class AutomationError : public std::runtime_error {
 public:
  AutomationError(std::u16string description, int32_t code);
  const std::u16string& description() const { return description_; }
  int32_t code() const { return code_; }

 private:
  std::u16string description_;
  int32_t code_;
};

// One automation object. Member names are ASCII. Every call throws AutomationError when the
// object refuses it.
class AutomationObject {
 public:
  virtual ~AutomationObject() = default;
  // Calls the method (or reads the property with arguments) `name` with `args` in order.
  virtual AutomationValue Call(std::string_view name, std::span<const AutomationValue> args) = 0;
  // Reads the property `name`.
  virtual AutomationValue Get(std::string_view name) = 0;
  // Sets the property `name` to `value` (an object value is set as it is, not as its default
  // value).
  virtual void Put(std::string_view name, const AutomationValue& value) = 0;
};

// Makes an object of the class registered under `prog_id` ("ADODB.Connection"). Null, with the
// reason in `error` (UTF-8), when no such class is registered or this OS has no automation.
// The calling thread must hold an AutomationApartment.
std::shared_ptr<AutomationObject> CreateAutomationObject(std::string_view prog_id,
                                                        std::string* error);

// Joins the calling thread to a single-threaded automation apartment for the object's life
// (nothing on an OS without automation). Objects must be released before it goes.
class AutomationApartment {
 public:
  AutomationApartment();
  ~AutomationApartment();
  AutomationApartment(const AutomationApartment&) = delete;
  AutomationApartment& operator=(const AutomationApartment&) = delete;

 private:
  bool joined_ = false;
};

}  // namespace qv::platform
