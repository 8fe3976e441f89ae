// The browser control on WebKit: the hovered link's address as the page writes it, requests
// for new windows turned into events (and always refused), document completion, and a
// navigation policy that keeps every view on web pages and the local page it was sent to.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/code_page.h"
#include "platform/ui_gtk.h"
#include "platform/web_navigation.h"

namespace qv::platform::ui::gtk {
namespace {

// Reports the address of the link under the pointer (or with the keyboard focus) exactly as
// the page's href attribute holds it, and "" once the pointer leaves it. A link that would open
// a new window, or whose address is not a web page, is never followed: a click on it (or Enter
// on it) only asks for a new window.
constexpr const char* kPageScript = R"JS(
(function () {
  function linkOf(node) {
    for (; node; node = node.parentNode) {
      if (node.nodeName === 'A' && node.hasAttribute && node.hasAttribute('href')) return node;
    }
    return null;
  }
  var last = null;
  function status(text) {
    if (text === last) return;
    last = text;
    window.webkit.messageHandlers.qvstatus.postMessage(text);
  }
  document.addEventListener('mouseover', function (e) {
    var a = linkOf(e.target);
    status(a ? a.getAttribute('href') : '');
  }, true);
  document.addEventListener('mouseout', function (e) {
    if (!linkOf(e.relatedTarget)) status('');
  }, true);
  document.addEventListener('focusin', function (e) {
    var a = linkOf(e.target);
    if (a) status(a.getAttribute('href'));
  }, true);
  function guard(e) {
    var a = linkOf(e.target);
    if (!a) return;
    var target = (a.getAttribute('target') || '').toLowerCase();
    var here = target === '' || target === '_self' || target === '_top' || target === '_parent';
    if (here && /^https?:/i.test(a.href)) return;
    e.preventDefault();
    e.stopPropagation();
    status(a.getAttribute('href'));
    window.webkit.messageHandlers.qvnewwindow.postMessage('');
  }
  document.addEventListener('click', guard, true);
  document.addEventListener('auxclick', guard, true);
})();
)JS";

struct ViewData {
  RaiseEvent raise;
  std::string allowed_local_uri;  // the local page the view was sent to
  bool load_failed = false;       // the page being loaded did not load from its address
  bool failure_reported = false;  // its failed completion has been reported once
  bool error_page_next = false;   // the next load to start is our page about the failure
  bool closing = false;  // sent to a blank page: its completion is not reported
};

// What a view shows in place of a page that did not load: the engine's own page would speak
// English to the user and, being a page that loaded, must never stand for the message's page.
constexpr const char* kLoadFailedPage =
    "<html><head><meta charset=\"utf-8\"></head><body bgcolor=\"#ffffff\">"
    "<p style=\"font-size:12px\">无法打开消息页面，请稍后再试。</p></body></html>";

ViewData* DataOf(gpointer view) {
  return static_cast<ViewData*>(g_object_get_data(G_OBJECT(view), "qv-view"));
}

// The first view lives as long as the process; later views share its web process.
WebKitWebView* g_first_view = nullptr;

std::string ToAnsiOrEmpty(const char* utf8) {
  try {
    return Utf8ToAnsi(utf8 != nullptr ? utf8 : "");
  } catch (const CodePageError&) {
    return "";
  }
}

void OnStatusMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  if (ViewData* data = DataOf(view)) data->raise("StatusTextChange", ToAnsiOrEmpty(text));
  g_free(text);
}

void OnNewWindowMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
  if (ViewData* data = DataOf(view)) data->raise("NewWindow2", "");
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  ViewData* data = DataOf(view);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    if (data != nullptr) data->raise("NewWindow2", "");
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool allowed =
      uri != nullptr &&
      IsNavigationAllowed(uri, data != nullptr ? data->allowed_local_uri : std::string());
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer) {
  if (ViewData* data = DataOf(view)) data->raise("NewWindow2", "");
  return nullptr;  // refused: no browser window of its own
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  ViewData* data = DataOf(view);
  if (data == nullptr) return FALSE;
  data->load_failed = true;
  // A load cancelled because another one began (or the view was closed) needs no page.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      data->closing) {
    return TRUE;
  }
  std::fprintf(stderr, "page %s did not load: %s\n", uri != nullptr ? uri : "",
               error != nullptr ? error->message : "");
  data->error_page_next = true;
  webkit_web_view_load_alternate_html(view, kLoadFailedPage, uri, nullptr);
  return TRUE;
}

// Completion is reported once per navigation: "4" when the page loaded from its address, "0"
// when it did not, however many loads (our page about the failure) follow.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  ViewData* data = DataOf(view);
  if (data == nullptr) return;
  if (event == WEBKIT_LOAD_STARTED) {
    if (data->error_page_next) {
      data->error_page_next = false;  // still the failed navigation
    } else {
      data->load_failed = false;
      data->failure_reported = false;
    }
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (data->closing) return;
  if (!data->load_failed) {
    data->raise("DocumentComplete", "4");
  } else if (!data->failure_reported) {
    data->failure_reported = true;
    data->raise("DocumentComplete", "0");
  }
}

}  // namespace

GtkWidget* NewWebView(const RaiseEvent& raise) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(
      kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, "qvstatus");
  webkit_user_content_manager_register_script_message_handler(content, "qvnewwindow");

  WebKitSettings* settings = webkit_settings_new();
  // Pages that name no encoding are in the system's code page.
  webkit_settings_set_default_charset(settings, "GBK");
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Small pages of text: drawn without the GPU compositor, which costs memory in every process.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // One page at a time, each read once: caches sized for a document viewer.
  webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                     WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  GtkWidget* view = nullptr;
  if (g_first_view != nullptr) {
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", g_first_view,
                                   "user-content-manager", content, "settings", settings, nullptr));
  } else {
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                   "settings", settings, nullptr));
    g_first_view = WEBKIT_WEB_VIEW(g_object_ref(view));
  }
  g_object_unref(settings);
  g_object_unref(content);

  auto* data = new ViewData;
  data->raise = raise;
  g_object_set_data_full(G_OBJECT(view), "qv-view", data,
                         [](gpointer p) { delete static_cast<ViewData*>(p); });
  g_signal_connect(content, "script-message-received::qvstatus", G_CALLBACK(OnStatusMessage), view);
  g_signal_connect(content, "script-message-received::qvnewwindow", G_CALLBACK(OnNewWindowMessage),
                   view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  return view;
}

void NavigateWebView(GtkWidget* widget, std::string_view target) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  ViewData* data = DataOf(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (data != nullptr) data->error_page_next = false;
  if (target.empty()) {
    if (data != nullptr) data->closing = true;
    webkit_web_view_stop_loading(view);
    webkit_web_view_load_uri(view, "about:blank");
    return;
  }
  if (data != nullptr) data->closing = false;
  const std::string text = AnsiToUtf8Lossy(target);
  std::string uri;
  if (!text.empty() && text.front() == '/') {
    // A local page: ours, so it runs no script of its own.
    gchar* file_uri = g_filename_to_uri(text.c_str(), nullptr, nullptr);
    uri = file_uri != nullptr ? file_uri : "about:blank";
    g_free(file_uri);
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    if (data != nullptr) data->allowed_local_uri = uri;
  } else {
    uri = IsWebAddress(text) ? text : "about:blank";
    webkit_settings_set_enable_javascript_markup(settings, TRUE);
  }
  webkit_web_view_load_uri(view, uri.c_str());
}

std::string WebViewUri(GtkWidget* view) {
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  return uri != nullptr ? uri : "";
}

}  // namespace qv::platform::ui::gtk
