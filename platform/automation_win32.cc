// Automation on Windows: COM objects made with CoCreateInstance from their ProgID and driven
// through IDispatch (names looked up with GetIDsOfNames, calls made with Invoke), values
// carried across as VARIANTs.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/code_page.h"

namespace qv::platform {
namespace {

// Each byte becomes one UTF-16 unit unchanged, which matches the text only for ASCII; member names
// and ProgIDs are passed through here.
std::wstring WideAscii(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// On Windows wchar_t is a 16-bit UTF-16 unit, so the units are copied as they are; `length` counts
// units, and no terminator is needed or copied.
std::u16string U16(const wchar_t* text, size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// The system's text for a result code, for failures that came without a description.
std::u16string SystemText(HRESULT hr) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the buffer argument, hence the pointer-to-pointer cast; that block must go back with
  // LocalFree.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text;
  if (n > 0 && buffer != nullptr) text = U16(buffer, n);
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages end in a line break (sometimes after a space); it is cut so that the text can
  // sit inside a longer message.
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) {
    text.pop_back();
  }
  // When the system has no text for the code, the code itself is shown, zero-padded to eight hex
  // digits: 0x1234 gives "error 0x00001234".
  if (text.empty()) {
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08lX", static_cast<unsigned long>(hr));
    text = Utf8ToUtf16(code);
  }
  return text;
}

// The length is given explicitly, so an empty string yields a valid zero-length BSTR rather than
// null. The caller owns the result; inside a VARIANT it is freed when the VARIANT is cleared.
BSTR NewBstr(const std::u16string& text) {
  BSTR b = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                               static_cast<UINT>(text.size()));
  if (b == nullptr) throw AutomationError(u"out of memory", static_cast<int32_t>(E_OUTOFMEMORY));
  return b;
}

// A VARIANT cleared when it goes.
struct Var {
  // VariantInit makes it VT_EMPTY, so clearing one that was never filled frees nothing. Copies are
  // deleted so that no two Vars ever clear the same BSTR, array or object reference.
  VARIANT v;
  Var() { ::VariantInit(&v); }
  ~Var() { ::VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
};

// Declared ahead because ValuesArray and ToVariant call each other for nested arrays.
void ToVariant(const AutomationValue& in, VARIANT* out);

// A zero-based, one-dimensional array of VARIANTs. Each value is converted into a temporary Var,
// copied into its slot, and the temporary is cleared at the end of the iteration.
SAFEARRAY* ValuesArray(const std::vector<AutomationValue>& values) {
  SAFEARRAY* array = ::SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  if (array == nullptr) throw AutomationError(u"out of memory", static_cast<int32_t>(E_OUTOFMEMORY));
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    Var item;
    ToVariant(values[static_cast<size_t>(i)], &item.v);
    ::SafeArrayPutElement(array, &i, &item.v);  // copies the item
  }
  return array;
}

// A zero-based array of bytes filled in one copy while its data is locked; for empty input it has
// zero elements and the copy is skipped.
SAFEARRAY* BytesArray(const std::string& bytes) {
  SAFEARRAY* array = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (array == nullptr) throw AutomationError(u"out of memory", static_cast<int32_t>(E_OUTOFMEMORY));
  void* data = nullptr;
  if (SUCCEEDED(::SafeArrayAccessData(array, &data))) {
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    ::SafeArrayUnaccessData(array);
  }
  return array;
}

// Declared ahead because Invoke returns through it and it, in turn, makes DispatchObjects.
AutomationValue FromVariant(const VARIANT& in);

// Wraps one IDispatch reference, which it owns and releases when destroyed. Every call looks its
// member name up anew and then invokes it.
class DispatchObject : public AutomationObject {
 public:
  // The reference passed in is adopted, not added: CreateAutomationObject hands over the one
  // CoCreateInstance gave, while FromVariant calls AddRef first.
  explicit DispatchObject(IDispatch* dispatch) : dispatch_(dispatch) {}  // takes a reference
  ~DispatchObject() override { dispatch_->Release(); }
  IDispatch* get() const { return dispatch_; }

  // Both flags are set, so `name` may be a method or a property read with arguments.
  AutomationValue Call(std::string_view name, std::span<const AutomationValue> args) override {
    return Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
  }
  AutomationValue Get(std::string_view name) override {
    return Invoke(name, DISPATCH_PROPERTYGET, {});
  }
  // An object value is stored by reference (PROPERTYPUTREF); any other value is stored with a
  // plain property put.
  void Put(std::string_view name, const AutomationValue& value) override {
    Invoke(name, value.vt == AutomationValue::kDispatch ? DISPATCH_PROPERTYPUTREF
                                                         : DISPATCH_PROPERTYPUT,
           std::span<const AutomationValue>(&value, 1));
  }

 private:
  AutomationValue Invoke(std::string_view name, WORD flags,
                         std::span<const AutomationValue> args) {
    std::wstring wide = WideAscii(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = 0;
    // Names are not cached; each call costs one lookup before the Invoke.
    HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
      throw AutomationError(Utf8ToUtf16("no member '" + std::string(name) + "': ") +
                                SystemText(hr),
                            static_cast<int32_t>(hr));
    }
    // Invoke takes the arguments last to first.
    std::vector<Var> vars(args.size());
    // Arguments are reversed: for {a, b, c}, vars[2] holds a, vars[1] b and vars[0] c.
    for (size_t i = 0; i < args.size(); ++i) ToVariant(args[i], &vars[args.size() - 1 - i].v);
    std::vector<VARIANT> raw(args.size());
    // `raw` is a bitwise copy for DISPPARAMS; ownership stays with `vars`, which clear the
    // contents after the call, so `raw` must never be cleared.
    for (size_t i = 0; i < args.size(); ++i) raw[i] = vars[i].v;
    DISPPARAMS params{raw.empty() ? nullptr : raw.data(), nullptr,
                      static_cast<UINT>(raw.size()), 0};
    // A property put needs its value named DISPID_PROPERTYPUT; `put` must stay alive until Invoke
    // returns.
    DISPID put = DISPID_PROPERTYPUT;
    const bool is_put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (is_put) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    Var result;
    EXCEPINFO exception{};
    UINT bad_argument = 0;
    hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                           is_put ? nullptr : &result.v, &exception, &bad_argument);
    if (FAILED(hr)) throw ErrorOf(hr, &exception);
    return FromVariant(result.v);
  }

  // Builds the error from the EXCEPINFO when the object raised one, filling it in first if its
  // filling was deferred. The object's own scode replaces DISP_E_EXCEPTION when nonzero. The three
  // strings are freed here because the caller owns them.
  static AutomationError ErrorOf(HRESULT hr, EXCEPINFO* exception) {
    if (hr == DISP_E_EXCEPTION && exception->pfnDeferredFillIn != nullptr) {
      exception->pfnDeferredFillIn(exception);
    }
    std::u16string text;
    HRESULT code = hr;
    if (hr == DISP_E_EXCEPTION) {
      if (exception->bstrDescription != nullptr) {
        text = U16(exception->bstrDescription, ::SysStringLen(exception->bstrDescription));
      }
      if (exception->scode != 0) code = exception->scode;
    }
    ::SysFreeString(exception->bstrSource);
    ::SysFreeString(exception->bstrDescription);
    ::SysFreeString(exception->bstrHelpFile);
    // With no description from the object, the system text for the code is used instead.
    if (text.empty()) text = SystemText(code);
    return AutomationError(std::move(text), static_cast<int32_t>(code));
  }

  // Never null; one reference, released in the destructor.
  IDispatch* dispatch_;
};

// Fills `out`, which the caller must clear later. Integers are narrowed to the VARIANT type by
// plain casts, so a kUi1 holding 300 arrives as 44; kInt and kUint travel as VT_I4 and VT_UI4.
void ToVariant(const AutomationValue& in, VARIANT* out) {
  ::VariantInit(out);
  switch (in.vt) {
    case AutomationValue::kEmpty: return;
    case AutomationValue::kNull: out->vt = VT_NULL; return;
    case AutomationValue::kI1: out->vt = VT_I1; out->cVal = static_cast<CHAR>(in.integer); return;
    case AutomationValue::kI2: out->vt = VT_I2; out->iVal = static_cast<SHORT>(in.integer); return;
    case AutomationValue::kI4:
    case AutomationValue::kInt: out->vt = VT_I4; out->lVal = static_cast<LONG>(in.integer); return;
    case AutomationValue::kI8: out->vt = VT_I8; out->llVal = in.integer; return;
    case AutomationValue::kUi1:
      out->vt = VT_UI1; out->bVal = static_cast<BYTE>(in.unsigned_integer); return;
    case AutomationValue::kUi2:
      out->vt = VT_UI2; out->uiVal = static_cast<USHORT>(in.unsigned_integer); return;
    case AutomationValue::kUi4:
    case AutomationValue::kUint:
      out->vt = VT_UI4; out->ulVal = static_cast<ULONG>(in.unsigned_integer); return;
    case AutomationValue::kUi8: out->vt = VT_UI8; out->ullVal = in.unsigned_integer; return;
    case AutomationValue::kR4: out->vt = VT_R4; out->fltVal = static_cast<float>(in.real); return;
    case AutomationValue::kR8: out->vt = VT_R8; out->dblVal = in.real; return;
    case AutomationValue::kDate: out->vt = VT_DATE; out->date = in.real; return;
    case AutomationValue::kCy: out->vt = VT_CY; out->cyVal.int64 = in.integer; return;
    case AutomationValue::kBool:
      out->vt = VT_BOOL; out->boolVal = in.integer != 0 ? VARIANT_TRUE : VARIANT_FALSE; return;
    case AutomationValue::kError:
      out->vt = VT_ERROR; out->scode = static_cast<SCODE>(in.integer); return;
    case AutomationValue::kBstr: out->vt = VT_BSTR; out->bstrVal = NewBstr(in.text); return;
    case AutomationValue::kBytes:
      // The array is set before the type, so when BytesArray throws, `out` is still VT_EMPTY and
      // clearing it touches no pointer.
      out->parray = BytesArray(in.bytes); out->vt = VT_ARRAY | VT_UI1; return;
    case AutomationValue::kValues:
      out->parray = ValuesArray(in.values); out->vt = VT_ARRAY | VT_VARIANT; return;
    // Only an object made here can be handed over; any other AutomationObject, or none, goes as a
    // null VT_DISPATCH. AddRef gives the VARIANT its own reference, which its clearing releases.
    case AutomationValue::kDispatch: {
      out->vt = VT_DISPATCH;
      auto* object = dynamic_cast<DispatchObject*>(in.object.get());
      out->pdispVal = object != nullptr ? object->get() : nullptr;
      if (out->pdispVal != nullptr) out->pdispVal->AddRef();
      return;
    }
    default:
      throw AutomationError(u"a value of this type cannot be handed to an automation object",
                            static_cast<int32_t>(DISP_E_TYPEMISMATCH));
  }
}

// Reads `in` without taking anything from it; strings, bytes and objects are copied or given their
// own reference. VT_INT is folded into kI4 and VT_UINT into kUi4, and any nonzero bool becomes -1.
AutomationValue FromVariant(const VARIANT& in) {
  AutomationValue out;
  switch (in.vt) {
    case VT_EMPTY: return out;
    case VT_NULL: out.vt = AutomationValue::kNull; return out;
    case VT_I1: out.vt = AutomationValue::kI1; out.integer = in.cVal; return out;
    case VT_I2: out.vt = AutomationValue::kI2; out.integer = in.iVal; return out;
    case VT_I4: out.vt = AutomationValue::kI4; out.integer = in.lVal; return out;
    case VT_INT: out.vt = AutomationValue::kI4; out.integer = in.intVal; return out;
    case VT_I8: out.vt = AutomationValue::kI8; out.integer = in.llVal; return out;
    case VT_UI1: out.vt = AutomationValue::kUi1; out.unsigned_integer = in.bVal; return out;
    case VT_UI2: out.vt = AutomationValue::kUi2; out.unsigned_integer = in.uiVal; return out;
    case VT_UI4: out.vt = AutomationValue::kUi4; out.unsigned_integer = in.ulVal; return out;
    case VT_UINT: out.vt = AutomationValue::kUi4; out.unsigned_integer = in.uintVal; return out;
    case VT_UI8: out.vt = AutomationValue::kUi8; out.unsigned_integer = in.ullVal; return out;
    case VT_R4: out.vt = AutomationValue::kR4; out.real = in.fltVal; return out;
    case VT_R8: out.vt = AutomationValue::kR8; out.real = in.dblVal; return out;
    case VT_DATE: out.vt = AutomationValue::kDate; out.real = in.date; return out;
    case VT_CY: out.vt = AutomationValue::kCy; out.integer = in.cyVal.int64; return out;
    case VT_BOOL: out.vt = AutomationValue::kBool; out.integer = in.boolVal ? -1 : 0; return out;
    case VT_ERROR: out.vt = AutomationValue::kError; out.integer = in.scode; return out;
    case VT_BSTR:
      out.vt = AutomationValue::kBstr;
      if (in.bstrVal != nullptr) out.text = U16(in.bstrVal, ::SysStringLen(in.bstrVal));
      return out;
    case VT_DISPATCH:
      out.vt = AutomationValue::kDispatch;
      if (in.pdispVal != nullptr) {
        // The VARIANT keeps its own reference, so one more is taken for the DispatchObject to
        // adopt.
        in.pdispVal->AddRef();
        out.object = std::make_shared<DispatchObject>(in.pdispVal);
      }
      return out;
    case VT_ARRAY | VT_UI1: {
      out.vt = AutomationValue::kBytes;
      // The defaults leave the bytes empty if the bounds cannot be read. Only the first dimension
      // is read: bounds 1..4 give 4 bytes.
      LONG low = 0, high = -1;
      ::SafeArrayGetLBound(in.parray, 1, &low);
      ::SafeArrayGetUBound(in.parray, 1, &high);
      void* data = nullptr;
      if (high >= low && SUCCEEDED(::SafeArrayAccessData(in.parray, &data))) {
        out.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(high - low + 1));
        ::SafeArrayUnaccessData(in.parray);
      }
      return out;
    }
    default: {
      // Other numbers (a decimal, say) as a double; anything else as its text.
      Var converted;
      // The call only reads its source, though the API does not say so.
      VARIANT* source = const_cast<VARIANT*>(&in);
      // A decimal is converted to a double; other unknown types are tried as text, and a type that
      // neither conversion accepts throws.
      if (in.vt == VT_DECIMAL && SUCCEEDED(::VariantChangeType(&converted.v, source, 0, VT_R8))) {
        out.vt = AutomationValue::kR8;
        out.real = converted.v.dblVal;
        return out;
      }
      if (SUCCEEDED(::VariantChangeType(&converted.v, source, 0, VT_BSTR))) {
        out.vt = AutomationValue::kBstr;
        out.text = U16(converted.v.bstrVal, ::SysStringLen(converted.v.bstrVal));
        return out;
      }
      throw AutomationError(u"a value of this type cannot be read",
                            static_cast<int32_t>(DISP_E_TYPEMISMATCH));
    }
  }
}

}  // namespace

// The what() text is fixed; the object's message and code are kept in the members.
AutomationError::AutomationError(std::u16string description, int32_t code)
    : std::runtime_error("automation call failed"), description_(std::move(description)),
      code_(code) {}

// The ProgID is resolved to a class id, then an in-process or local server is asked directly for
// IDispatch. The error text is UTF-8, built from the system text for whichever step failed.
std::shared_ptr<AutomationObject> CreateAutomationObject(std::string_view prog_id,
                                                        std::string* error) {
  const std::wstring wide = WideAscii(prog_id);
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(wide.c_str(), &clsid);
  IDispatch* dispatch = nullptr;
  if (SUCCEEDED(hr)) {
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                            IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  }
  // A null pointer counts as a failure even when the result code reports success.
  if (FAILED(hr) || dispatch == nullptr) {
    if (error != nullptr) {
      *error = "cannot make '" + std::string(prog_id) + "': " + Utf16ToUtf8(SystemText(hr));
    }
    return nullptr;
  }
  return std::make_shared<DispatchObject>(dispatch);
}

AutomationApartment::AutomationApartment() {
  // S_FALSE: the thread was in this apartment already; it still takes a matching uninit.
  const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE also counts as joined. A failure, such as a thread already in a multithreaded
  // apartment, makes no matching CoUninitialize.
  joined_ = SUCCEEDED(hr);
}

AutomationApartment::~AutomationApartment() {
  if (joined_) ::CoUninitialize();
}

}  // namespace qv::platform
