// Chooses the process's UI backend once and exposes it, also through the C API.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/qv_platform.h"
#include "platform/ui.h"
#include "platform/ui_backends.h"
#include "platform/ui_process_service.h"
#include "platform/ui_script.h"

namespace qv::platform::ui {
namespace {

// Guards g_service so that two threads asking first still choose one backend.
std::mutex g_mutex;
Service* g_service = nullptr;  // lives until the process ends

// An unknown name gives null, which Ui skips past and SelectUi fails on.
std::unique_ptr<Service> MakeByName(std::string_view name) {
  if (name == "script") return MakeScriptedUi();
  if (name == "console") return MakeConsoleUi();
  if (name == "gtk") return MakeGraphicalUi();
  return nullptr;
}

}  // namespace

// The names written into record lines; a value outside the enum gives "?".
const char* ButtonsName(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk: return "ok";
    case Buttons::kOkCancel: return "okcancel";
    case Buttons::kYesNo: return "yesno";
    case Buttons::kYesNoCancel: return "yesnocancel";
    case Buttons::kRetryCancel: return "retrycancel";
    case Buttons::kAbortRetryIgnore: return "abortretryignore";
  }
  return "?";
}

// The order is: a service another copy published, then the one QV_UI names, then the graphical one
// when a display is available, then the console. An unknown QV_UI name is ignored. Once set,
// g_service is never replaced or freed.
Service& Ui() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_service == nullptr) g_service = FindProcessService();
  if (g_service == nullptr) {
    std::unique_ptr<Service> chosen;
    if (const char* env = std::getenv("QV_UI")) chosen = MakeByName(env);
    if (!chosen && DisplayAvailable()) chosen = MakeGraphicalUi();
    if (!chosen) chosen = MakeConsoleUi();
    g_service = chosen.release();
    PublishProcessService(g_service);
  }
  return *g_service;
}

// Once a backend exists it is never replaced: the result only says whether it has this name. An
// unknown name chooses nothing, leaving Ui() to choose by the environment later.
bool SelectUi(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_service == nullptr) g_service = FindProcessService();
  if (g_service != nullptr) return g_service->name() == name;
  std::unique_ptr<Service> chosen = MakeByName(name);
  if (!chosen) return false;
  g_service = chosen.release();
  PublishProcessService(g_service);
  return true;
}

// The default for a backend without its own form: a yes/no/cancel box, whose reply always has the
// box clear.
QuestionReply Service::AskQuestion(const QuestionRequest& request) {
  MessageBoxRequest box;
  box.text = request.text;
  box.caption = request.caption;
  box.buttons = Buttons::kYesNoCancel;
  box.icon = Icon::kQuestion;
  box.default_answer = request.default_answer;
  return QuestionReply{ShowMessage(box), false};
}

// The buttons stay at the request's default and the answer is dropped.
void ShowNotice(std::string_view text, std::string_view caption, Icon icon) {
  MessageBoxRequest request;
  request.text = std::string(text);
  request.caption = std::string(caption);
  request.icon = icon;
  Ui().ShowMessage(request);
}

}  // namespace qv::platform::ui

using qv::platform::ui::Answer;
using qv::platform::ui::Event;
using qv::platform::ui::Script;

extern "C" {

int32_t qv_ui_select(const char* backend) {
  return backend != nullptr && qv::platform::ui::SelectUi(backend) ? 0 : -1;
}

const char* qv_ui_backend(void) {
  // One string per thread, so the returned pointer stays valid until the same thread calls again.
  static thread_local std::string name;
  name = std::string(qv::platform::ui::Ui().name());
  return name.c_str();
}

// The reply is stored whichever backend is chosen; the result is 0 only when the console is the
// chosen one.
int32_t qv_ui_console_answer(int32_t answer, int32_t checked) {
  qv::platform::ui::SetConsoleFixedReply(
      qv::platform::ui::QuestionReply{static_cast<Answer>(answer), checked != 0});
  return qv::platform::ui::Ui().name() == "console" ? 0 : -1;
}

// Each script call asks Ui() first, so a first call chooses the backend by the environment; -1
// means another backend was chosen.
int32_t qv_ui_script_push_answer(int32_t answer) {
  qv::platform::ui::Ui();
  if (Script() == nullptr) return -1;
  Script()->PushAnswer(static_cast<Answer>(answer));
  return 0;
}

int32_t qv_ui_script_push_file(const char* path) {
  qv::platform::ui::Ui();
  if (Script() == nullptr) return -1;
  Script()->PushFileAnswer(path ? std::optional<std::string>(path) : std::nullopt);
  return 0;
}

int32_t qv_ui_script_push_question_reply(int32_t answer, int32_t checked) {
  qv::platform::ui::Ui();
  if (Script() == nullptr) return -1;
  Script()->PushReply(qv::platform::ui::QuestionReply{static_cast<Answer>(answer), checked != 0});
  return 0;
}

int32_t qv_ui_script_record_count(void) {
  qv::platform::ui::Ui();
  return Script() ? static_cast<int32_t>(Script()->Records().size()) : -1;
}

// At most size-1 bytes and a terminator are copied, and the full length is returned, so a result
// of size or more means the text was cut; a null buffer or size of 0 gives only the length.
int32_t qv_ui_script_record(int32_t index, char* buffer, int32_t size) {
  qv::platform::ui::Ui();
  if (Script() == nullptr) return -1;
  const auto records = Script()->Records();
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return -1;
  const std::string& r = records[static_cast<size_t>(index)];
  if (buffer != nullptr && size > 0) {
    const size_t n = r.size() < static_cast<size_t>(size - 1) ? r.size() : size - 1;
    std::memcpy(buffer, r.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(r.size());
}

int32_t qv_ui_script_clear(void) {
  qv::platform::ui::Ui();
  if (Script() == nullptr) return -1;
  Script()->ClearRecords();
  return 0;
}

int32_t qv_ui_script_reset(void) {
  qv::platform::ui::Ui();
  if (Script() == nullptr) return -1;
  Script()->Reset();
  return 0;
}

// -1 for a null class or another backend; 0 when no live window has the class.
int32_t qv_ui_script_find_window(const char* form_class) {
  qv::platform::ui::Ui();
  if (Script() == nullptr || form_class == nullptr) return -1;
  return Script()->FindFormWindow(form_class);
}

// Null strings become empty, so a null control addresses the window itself.
static Event MakeEvent(const char* control, const char* event, const char* arg) {
  return Event{control ? control : "", event ? event : "", arg ? arg : ""};
}

int32_t qv_ui_script_send(int32_t window_id, const char* control, const char* event,
                          const char* arg) {
  qv::platform::ui::Ui();
  if (Script() == nullptr) return -1;
  return Script()->Send(window_id, MakeEvent(control, event, arg)) ? 0 : -1;
}

// Returns 0 even for an unknown window id, since Post does not check it.
int32_t qv_ui_script_post(int32_t window_id, const char* control, const char* event,
                          const char* arg) {
  qv::platform::ui::Ui();
  if (Script() == nullptr) return -1;
  Script()->Post(window_id, MakeEvent(control, event, arg));
  return 0;
}

}  // extern "C"
