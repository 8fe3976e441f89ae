// The scripted UI backend. Thread-safe, since a test may raise events from another thread.
#include "platform/ui_script.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ui_backends.h"

namespace qv::platform::ui {
namespace {

// Set by MakeScriptedUi when the scripted backend is made and read by Script(); it stays null when
// the process chose another backend, so Script() returns null then.
ScriptedUi* g_script = nullptr;

class ScriptedUiImpl;

// Holds only its id and the service that made it. Its form class, properties and handler live in
// the service's windows_ map under that id, so a test can read them by id, and each call is
// recorded under the service's mutex.
class ScriptedWindow : public Window {
 public:
  ScriptedWindow(ScriptedUiImpl* ui, int32_t id) : ui_(ui), id_(id) {}
  ~ScriptedWindow() override;
  int32_t id() const override { return id_; }
  void Set(std::string_view control, std::string_view property, std::string_view value) override;
  void Show() override;
  void Hide() override;
  void SetEventHandler(EventHandler handler) override;

 private:
  ScriptedUiImpl* ui_;
  int32_t id_;
};

class ScriptedUiImpl : public ScriptedUi {
 public:
  std::string_view name() const override { return "script"; }

  // Takes the front of the queue that question forms share, keeping only its answer and dropping
  // its checked flag. With the default kNo and nothing queued, the record ends "|yesno|7"; after
  // pushing 6 it ends "|6".
  Answer ShowMessage(const MessageBoxRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Answer answer = request.default_answer;
    if (!answers_.empty()) {
      answer = answers_.front().answer;
      answers_.pop_front();
    }
    records_.push_back("message|" + request.caption + "|" + request.text + "|" +
                       ButtonsName(request.buttons) + "|" +
                       std::to_string(static_cast<int32_t>(answer)));
    return answer;
  }

  // Takes a whole reply from the queue message boxes also use; with nothing queued it gives the
  // default answer with the box clear. A request without a form is recorded with id 0.
  QuestionReply AskQuestion(const QuestionRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    QuestionReply reply{request.default_answer, false};
    if (!answers_.empty()) {
      reply = answers_.front();
      answers_.pop_front();
    }
    const int32_t id = request.form != nullptr ? request.form->id() : 0;
    records_.push_back("question|" + std::to_string(id) + "|" + request.caption + "|" +
                       request.text + "|" + std::to_string(static_cast<int32_t>(reply.answer)) +
                       "|" + (reply.checked ? "1" : "0"));
    return reply;
  }

  // Ids count up from 1 for the life of the service and Reset does not restart them. A new window
  // has no handler, so a Send to it returns true but runs nothing.
  std::unique_ptr<Window> NewWindow(std::string_view form_class) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t id = ++last_id_;
    windows_[id] = WindowState{std::string(form_class), {}, {}};
    records_.push_back("create|" + std::to_string(id) + "|" + std::string(form_class));
    return std::make_unique<ScriptedWindow>(this, id);
  }

  // The queue is swapped out under the lock and delivered outside it. An event that a handler
  // posts during this pass waits for the next call, and an event for a window destroyed meanwhile
  // is dropped because Send returns false.
  void ProcessMessages() override {
    std::deque<std::pair<int32_t, Event>> pending;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending.swap(posted_);
    }
    for (auto& [id, event] : pending) Send(id, event);
  }

  // The predicate is checked before waiting, so an event posted before the call ends the wait at
  // once; delivery comes after the lock is released.
  void WaitMessages(std::chrono::milliseconds timeout) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      posted_wake_.wait_for(lock, timeout, [this] { return !posted_.empty(); });
    }
    ProcessMessages();
  }

  // An empty queue and a queued nullopt both give a cancel. The filter is written as it stands, so
  // a filter that holds '|' adds fields to the line, as "A (*.a)|*.a||" does in the tests.
  std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<std::string> path;
    if (!file_answers_.empty()) {
      path = std::move(file_answers_.front());
      file_answers_.pop_front();
    }
    records_.push_back("openfile|" + request.title + "|" + request.filter + "|" +
                       (path ? "ok|" + *path : std::string("cancel|")));
    return path;
  }

  void PushFileAnswer(std::optional<std::string> path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    file_answers_.push_back(std::move(path));
  }

  // Queued as a reply with the box clear, so answers and replies are used in push order by
  // whichever box or form comes next.
  void PushAnswer(Answer answer) override { PushReply(QuestionReply{answer, false}); }

  void PushReply(QuestionReply reply) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(reply);
  }

  // A copy, so the caller can read it while other threads go on recording.
  std::vector<std::string> Records() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

  void ClearRecords() override {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
  }

  // Windows and last_id_ are kept: live windows keep their properties and handlers, and new ids go
  // on from the last one.
  void Reset() override {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
    answers_.clear();
    file_answers_.clear();
    posted_.clear();
  }

  // Only the handler is copied under the lock. The result is true for a live window even when it
  // has no handler.
  bool Send(int32_t window_id, const Event& event) override {
    EventHandler handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = windows_.find(window_id);
      if (it == windows_.end()) return false;
      handler = it->second.handler;
    }
    // The handler runs unlocked: it may set properties, show boxes or destroy its window.
    if (handler) handler(event);
    return true;
  }

  // The id is not checked here; an unknown id surfaces only at delivery, where ProcessMessages
  // ignores Send's false.
  void Post(int32_t window_id, const Event& event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.emplace_back(window_id, event);
    posted_wake_.notify_all();
  }

  // Ids only grow, so walking the map backwards finds the newest live window of the class first.
  // Destroyed windows are erased and never found, and 0 is never an id.
  int32_t FindFormWindow(std::string_view form_class) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if (it->second.form_class == form_class) return it->first;
    }
    return 0;
  }

  std::string Property(int32_t window_id, std::string_view control,
                       std::string_view property) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(window_id);
    if (it == windows_.end()) return "";
    // Keys join control and property with '.', as ScriptedWindow::Set builds them; an empty
    // control gives ".Caption" for the window's own property.
    auto p = it->second.properties.find(std::string(control) + "." + std::string(property));
    return p == it->second.properties.end() ? "" : p->second;
  }

  // Called by the windows.
  void Record(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(line));
  }
  // The set is recorded even for an id no longer in the map, but the value is kept only for a live
  // window.
  void SetProperty(int32_t id, std::string key, std::string value) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back("set|" + std::to_string(id) + "|" + key + "|" + value);
    auto it = windows_.find(id);
    if (it != windows_.end()) it->second.properties[std::move(key)] = std::move(value);
  }
  void SetHandler(int32_t id, EventHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it != windows_.end()) it->second.handler = std::move(handler);
  }
  // Erasing drops the handler too, so Send and Property find nothing for the id afterwards; the
  // line is recorded even for an unknown id.
  void Destroy(int32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(id);
    records_.push_back("destroy|" + std::to_string(id));
  }

 private:
  struct WindowState {
    std::string form_class;
    std::map<std::string, std::string> properties;
    EventHandler handler;
  };

  // Mutable so that the const readers Records, FindFormWindow and Property can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> records_;
  std::deque<QuestionReply> answers_;
  std::deque<std::optional<std::string>> file_answers_;
  std::deque<std::pair<int32_t, Event>> posted_;
  std::condition_variable posted_wake_;  // told when an event is posted
  std::map<int32_t, WindowState> windows_;
  int32_t last_id_ = 0;
};

// Removes the window's state and records "destroy|ID", so the service must outlive each of its
// windows.
ScriptedWindow::~ScriptedWindow() { ui_->Destroy(id_); }

void ScriptedWindow::Set(std::string_view control, std::string_view property,
                         std::string_view value) {
  ui_->SetProperty(id_, std::string(control) + "." + std::string(property), std::string(value));
}
void ScriptedWindow::Show() { ui_->Record("show|" + std::to_string(id_)); }
void ScriptedWindow::Hide() { ui_->Record("hide|" + std::to_string(id_)); }
void ScriptedWindow::SetEventHandler(EventHandler handler) {
  ui_->SetHandler(id_, std::move(handler));
}

}  // namespace

// When Ui() has chosen a different backend, g_script stays null and so does the result.
ScriptedUi* Script() {
  Ui();  // chooses the backend when nothing has asked for the UI yet
  return g_script;
}

// g_script points at the service before ownership passes out; Ui and SelectUi release it and never
// free it, so the pointer stays valid for the process.
std::unique_ptr<Service> MakeScriptedUi() {
  auto ui = std::make_unique<ScriptedUiImpl>();
  g_script = ui.get();
  return ui;
}

}  // namespace qv::platform::ui
