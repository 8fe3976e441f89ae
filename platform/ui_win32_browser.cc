// The system's web browser control hosted in a form's window. One COM object of ours is the
// control's whole container: its client site, in-place site and frame, its document host (no
// context menu, no 3-D border), the source of its ambient download flags (no script on our
// own local page) and the sink of its notifications. Every navigation the control begins,
// whoever asks for it, passes BeforeNavigate2, where the shared navigation rules cancel what is
// neither a web page, the blank page nor the local page the control was sent to.
#include "platform/ui_win32_browser.h"

#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <oleidl.h>
#include <shlwapi.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/web_navigation.h"
#include "platform/win32_text.h"

namespace qv::platform::ui {
namespace {

constexpr wchar_t kBrowserProperty[] = L"QvWebBrowser";

// The download flags of our local page (nothing runs on it) and of web pages (their scripts
// run; nothing is installed from them); both never show the control's own error dialogs.
constexpr LONG kLocalPageFlags = DLCTL_DLIMAGES | DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA |
                                 DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS | DLCTL_SILENT;
constexpr LONG kWebPageFlags = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS | DLCTL_NO_JAVA |
                               DLCTL_NO_DLACTIVEXCTLS | DLCTL_SILENT;

std::string& FailureText() {
  thread_local std::string text;
  return text;
}

void Fail(const char* what, HRESULT hr) {
  char text[160];
  std::snprintf(text, sizeof text, "%s failed (HRESULT 0x%08lX)", what,
                static_cast<unsigned long>(hr));
  FailureText() = text;
}

std::string Utf8Of(const wchar_t* wide) {
  if (wide == nullptr) return "";
  const std::wstring_view view(wide);
  try {
    return Utf16ToUtf8(std::u16string(view.begin(), view.end()));
  } catch (const CodePageError&) {
    return "";
  }
}

std::string AnsiOf(const wchar_t* wide) {
  if (wide == nullptr) return "";
  const std::wstring_view view(wide);
  return Utf16ToAnsiLossy(std::u16string(view.begin(), view.end()));
}

// The text a notification's argument holds, also when it comes by reference.
const wchar_t* TextOf(const VARIANT& v) {
  if (v.vt == VT_BSTR) return v.bstrVal;
  if (v.vt == (VT_BSTR | VT_BYREF) && v.pbstrVal != nullptr) return *v.pbstrVal;
  if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal != nullptr) return TextOf(*v.pvarVal);
  return nullptr;
}

IDispatch* DispatchOf(const VARIANT& v) {
  if (v.vt == VT_DISPATCH) return v.pdispVal;
  if (v.vt == (VT_DISPATCH | VT_BYREF) && v.ppdispVal != nullptr) return *v.ppdispVal;
  if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal != nullptr) return DispatchOf(*v.pvarVal);
  return nullptr;
}

void SetCancel(const VARIANT& v) {
  if (v.vt == (VT_BOOL | VT_BYREF) && v.pboolVal != nullptr) *v.pboolVal = VARIANT_TRUE;
}

// The file: URL the control is sent to for a local page, and the form a path takes when the
// control reports it: the system's own conversion, which leaves a URL as it is.
std::wstring FileUrlOf(const std::wstring& path) {
  constexpr DWORD kLongestUrl = 2084;
  wchar_t url[kLongestUrl];
  DWORD size = kLongestUrl;
  if (FAILED(::UrlCreateFromPathW(path.c_str(), url, &size, 0))) return L"";
  return std::wstring(url, size);
}

}  // namespace

// The container of one control. Lives as long as the control or COM holds a reference; once
// the control is closed (Detach), it raises nothing more.
class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IDocHostUIHandler,
                          public IDispatch {
 public:
  BrowserSite(HWND parent, BrowserControl::RaiseEvent raise)
      : parent_(parent), raise_(std::move(raise)) {}

  void Attach(IUnknown* control) { control_ = control; }
  void Detach() {
    raise_ = nullptr;
    control_ = nullptr;
  }
  bool Busy() const { return depth_ > 0; }

  // Called before each navigation that we begin.
  void BeginNavigation(bool closing, bool local_page, std::string allowed_local) {
    closing_ = closing;
    local_page_ = local_page;
    if (local_page) allowed_local_ = std::move(allowed_local);
    ResetLoad();
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else if (iid == IID_IDocHostUIHandler) {
      *out = static_cast<IDocHostUIHandler*>(this);
    } else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
      *out = static_cast<IDispatch*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (of both the in-place site and the frame)
  STDMETHODIMP GetWindow(HWND* out) override {
    if (out == nullptr) return E_POINTER;
    *out = parent_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT position, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override {
    if (frame != nullptr) {
      *frame = static_cast<IOleInPlaceFrame*>(this);
      AddRef();
    }
    if (document != nullptr) *document = nullptr;
    if (position != nullptr) ::GetClientRect(parent_, position);
    if (clip != nullptr) ::GetClientRect(parent_, clip);
    if (info != nullptr) {
      info->fMDIApp = FALSE;
      info->hwndFrame = parent_;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return S_FALSE; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame: no tool bars, menus or status line of ours.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return S_OK;  // shown: there is none
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (info == nullptr) return E_POINTER;
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_DISABLE_HELP_MENU;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key != nullptr) *key = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    if (out != nullptr) *out = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out != nullptr) *out = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out != nullptr) *out = nullptr;
    return S_FALSE;
  }

  // IDispatch: the ambient properties the control asks its site for, and its notifications.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override {
    if (id == DISPID_AMBIENT_DLCONTROL) {
      if (result == nullptr) return E_POINTER;
      ::VariantInit(result);
      result->vt = VT_I4;
      result->lVal = local_page_ ? kLocalPageFlags : kWebPageFlags;
      return S_OK;
    }
    if (params == nullptr) return DISP_E_MEMBERNOTFOUND;
    AddRef();  // a handler may free the window, and with it the control
    ++depth_;
    Notify(id, *params);
    --depth_;
    Release();
    return S_OK;
  }

 private:
  ~BrowserSite() = default;

  void ResetLoad() {
    load_failed_ = false;
    failure_reported_ = false;
  }

  bool IsTopLevel(IDispatch* sender) const {
    if (sender == nullptr || control_ == nullptr) return false;
    IUnknown* unknown = nullptr;
    if (FAILED(sender->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
      return false;
    }
    const bool same = unknown == control_;
    unknown->Release();
    return same;
  }

  void Raise(const char* event, const std::string& arg) {
    if (raise_) {
      const BrowserControl::RaiseEvent raise = raise_;  // the handler may detach us
      raise(event, arg);
    }
  }

  void Notify(DISPID id, const DISPPARAMS& params) {
    const VARIANT* args = params.rgvarg;  // in reverse order
    const UINT count = params.cArgs;
    switch (id) {
      case DISPID_STATUSTEXTCHANGE:
        if (count >= 1) Raise("StatusTextChange", AnsiOf(TextOf(args[0])));
        break;
      case DISPID_BEFORENAVIGATE2:
        if (count >= 7) BeforeNavigate(DispatchOf(args[6]), TextOf(args[5]), args[0]);
        break;
      case DISPID_NEWWINDOW2:
        if (count >= 2) {
          SetCancel(args[0]);
          Raise("NewWindow2", "");
        }
        break;
      case DISPID_NEWWINDOW3:
        if (count >= 5) SetCancel(args[3]);  // the same request, already refused
        break;
      case DISPID_NAVIGATEERROR:
        if (count >= 5 && IsTopLevel(DispatchOf(args[4]))) {
          // The control's own error page would be a page that loaded.
          SetCancel(args[0]);
          load_failed_ = true;
          if (!closing_ && !failure_reported_) {
            failure_reported_ = true;
            Raise("DocumentComplete", "0");
          }
        }
        break;
      case DISPID_DOCUMENTCOMPLETE:
        if (count >= 2 && IsTopLevel(DispatchOf(args[1])) && !closing_) {
          if (!load_failed_) {
            Raise("DocumentComplete", "4");
          } else if (!failure_reported_) {
            failure_reported_ = true;
            Raise("DocumentComplete", "0");
          }
        }
        break;
      default:
        break;
    }
  }

  void BeforeNavigate(IDispatch* sender, const wchar_t* url, const VARIANT& cancel) {
    std::wstring address = url != nullptr ? url : L"";
    // A path the control reports is checked as the file: URL it stands for.
    if (!address.empty() && ::PathIsURLW(address.c_str()) == FALSE) address = FileUrlOf(address);
    const std::string utf8 = Utf8Of(address.c_str());
    if (!IsNavigationAllowed(utf8, allowed_local_)) {
      SetCancel(cancel);
      return;
    }
    if (IsTopLevel(sender) && !closing_) ResetLoad();
  }

  ULONG references_ = 1;
  int depth_ = 0;  // notifications under way
  HWND parent_;
  BrowserControl::RaiseEvent raise_;
  IUnknown* control_ = nullptr;  // the control's identity; not a reference
  std::string allowed_local_;    // UTF-8 file: URL of the local page the control was sent to
  bool local_page_ = false;      // showing (or going to) that local page
  bool closing_ = false;         // sent to the blank page: its completion is not reported
  bool load_failed_ = false;     // the current navigation failed
  bool failure_reported_ = false;
};

namespace {

// Controls whose end waits for their notification to return, with the windows that go too.
std::map<UINT_PTR, std::pair<std::unique_ptr<BrowserControl>, HWND>>& Remains() {
  thread_local std::map<UINT_PTR, std::pair<std::unique_ptr<BrowserControl>, HWND>> remains;
  return remains;
}

}  // namespace

std::unique_ptr<BrowserControl> BrowserControl::Create(HWND parent, RaiseEvent raise) {
  FailureText().clear();
  thread_local HRESULT ole = ::OleInitialize(nullptr);
  if (FAILED(ole)) {
    Fail("OleInitialize", ole);
    return nullptr;
  }
  std::unique_ptr<BrowserControl> control(new BrowserControl);
  control->parent_ = parent;
  control->site_ = new BrowserSite(parent, std::move(raise));
  HRESULT hr = ::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(&control->object_));
  if (FAILED(hr)) {
    Fail("creating the web browser control", hr);
    return nullptr;
  }
  hr = control->object_->QueryInterface(IID_IWebBrowser2,
                                        reinterpret_cast<void**>(&control->browser_));
  if (FAILED(hr)) {
    Fail("IWebBrowser2 of the control", hr);
    return nullptr;
  }
  IUnknown* identity = nullptr;
  if (SUCCEEDED(control->object_->QueryInterface(IID_IUnknown,
                                                 reinterpret_cast<void**>(&identity)))) {
    control->site_->Attach(identity);
    identity->Release();  // the control lives while we hold object_
  }
  hr = control->object_->SetClientSite(static_cast<IOleClientSite*>(control->site_));
  if (FAILED(hr)) {
    Fail("SetClientSite", hr);
    return nullptr;
  }
  IConnectionPointContainer* points = nullptr;
  hr = control->browser_->QueryInterface(IID_IConnectionPointContainer,
                                         reinterpret_cast<void**>(&points));
  if (SUCCEEDED(hr)) {
    hr = points->FindConnectionPoint(DIID_DWebBrowserEvents2, &control->events_);
    points->Release();
  }
  if (SUCCEEDED(hr)) {
    hr = control->events_->Advise(static_cast<IDispatch*>(control->site_),
                                  &control->events_cookie_);
  }
  if (FAILED(hr)) {
    Fail("connecting to the control's notifications", hr);
    return nullptr;
  }
  RECT area;
  ::GetClientRect(parent, &area);
  hr = control->object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr,
                                static_cast<IOleClientSite*>(control->site_), 0, parent, &area);
  if (FAILED(hr)) {
    Fail("activating the control in its window", hr);
    return nullptr;
  }
  control->browser_->put_Silent(VARIANT_TRUE);
  control->Fit();
  ::SetPropW(parent, kBrowserProperty, control->browser_);
  return control;
}

void BrowserControl::Dispose(std::unique_ptr<BrowserControl> control, HWND parent) {
  if (control == nullptr || control->site_ == nullptr || !control->site_->Busy()) {
    control.reset();
    if (parent != nullptr) ::DestroyWindow(parent);
    return;
  }
  control->site_->Detach();
  if (parent != nullptr) ::ShowWindow(parent, SW_HIDE);
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 0, &BrowserControl::EndRemains);
  Remains()[timer] = {std::move(control), parent};
}

void CALLBACK BrowserControl::EndRemains(HWND, UINT, UINT_PTR id, DWORD) {
  auto& remains = Remains();
  const auto it = remains.find(id);
  if (it == remains.end()) {
    ::KillTimer(nullptr, id);
    return;
  }
  if (it->second.first->site_ != nullptr && it->second.first->site_->Busy()) return;
  ::KillTimer(nullptr, id);
  auto [control, window] = std::move(it->second);
  remains.erase(it);
  control.reset();
  if (window != nullptr) ::DestroyWindow(window);
}

BrowserControl::~BrowserControl() { Close(); }

void BrowserControl::Close() {
  if (parent_ != nullptr) ::RemovePropW(parent_, kBrowserProperty);
  if (site_ != nullptr) site_->Detach();
  if (events_ != nullptr) {
    if (events_cookie_ != 0) events_->Unadvise(events_cookie_);
    events_->Release();
    events_ = nullptr;
  }
  if (browser_ != nullptr) {
    browser_->Stop();
    browser_->Release();
    browser_ = nullptr;
  }
  if (object_ != nullptr) {
    IOleInPlaceObject* in_place = nullptr;
    if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject,
                                          reinterpret_cast<void**>(&in_place)))) {
      in_place->InPlaceDeactivate();
      in_place->Release();
    }
    object_->Close(OLECLOSE_NOSAVE);
    object_->SetClientSite(nullptr);
    object_->Release();
    object_ = nullptr;
  }
  if (site_ != nullptr) {
    site_->Release();
    site_ = nullptr;
  }
}

void BrowserControl::Navigate(std::string_view target) {
  if (browser_ == nullptr) return;
  std::wstring url;
  std::string allowed_local;
  const bool closing = target.empty();
  const bool local = !closing && IsAbsolutePath(target);
  if (local) {
    url = FileUrlOf(win32::WideLossy(target));
    allowed_local = Utf8Of(url.c_str());
  } else if (!closing && IsWebAddress(target)) {
    url = win32::WideLossy(target);
  }
  if (url.empty()) url = L"about:blank";
  site_->BeginNavigation(closing, local, allowed_local);
  // The download flags follow the page: the control reads them again.
  IOleControl* control = nullptr;
  if (SUCCEEDED(object_->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control)))) {
    control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
    control->Release();
  }
  if (closing) browser_->Stop();
  BSTR address = ::SysAllocString(url.c_str());
  VARIANT empty;
  ::VariantInit(&empty);
  browser_->Navigate(address, &empty, &empty, &empty, &empty);
  ::SysFreeString(address);
}

void BrowserControl::Fit() {
  if (object_ == nullptr) return;
  RECT area;
  ::GetClientRect(parent_, &area);
  IOleInPlaceObject* in_place = nullptr;
  if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject,
                                        reinterpret_cast<void**>(&in_place)))) {
    in_place->SetObjectRects(&area, &area);
    in_place->Release();
  }
}

const std::string& LastBrowserFailure() { return FailureText(); }

IWebBrowser2* WebBrowserIn(HWND form) {
  return static_cast<IWebBrowser2*>(::GetPropW(form, kBrowserProperty));
}

}  // namespace qv::platform::ui
