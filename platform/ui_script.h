// The scripted UI backend for tests: answers are queued by the test, everything shown is
// recorded as text lines, and events are raised into windows by the test.
//
// Record lines (fields separated by '|', texts as ANSI bytes):
//   message|CAPTION|TEXT|BUTTONS|ANSWER      a message box and the answer it got
//   question|ID|CAPTION|TEXT|ANSWER|CHECKED  a question form (window ID) and its reply
//   create|ID|CLASS   show|ID   hide|ID   destroy|ID
//   set|ID|CONTROL.PROPERTY|VALUE            ("" control gives ".PROPERTY")
//   openfile|TITLE|FILTER|ok|PATH            an open-file dialog and the path it gave
//   openfile|TITLE|FILTER|cancel|            an open-file dialog that was cancelled
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace qv::platform::ui {

class ScriptedUi;

// The scripted backend, or null when the process uses another one. Chooses the process's
// backend first when none has been chosen yet (as Ui() does).
ScriptedUi* Script();

class ScriptedUi : public Service {
 public:
  // Queues the answer for the next message box or question form; without queued answers a
  // box or form gets its default answer.
  virtual void PushAnswer(Answer answer) = 0;
  // Queues the answer for the next open-file dialog: a path, or nothing for a cancel. Without
  // queued answers a dialog is cancelled.
  virtual void PushFileAnswer(std::optional<std::string> path) = 0;
  // Queues the reply of the next question form (a message box takes only its answer).
  virtual void PushReply(QuestionReply reply) = 0;
  virtual std::vector<std::string> Records() const = 0;
  virtual void ClearRecords() = 0;
  // Drops queued answers and queued events too.
  virtual void Reset() = 0;
  // Delivers an event to the window now. False when no such window exists.
  virtual bool Send(int32_t window_id, const Event& event) = 0;
  // Queues an event for the next ProcessMessages.
  virtual void Post(int32_t window_id, const Event& event) = 0;
  // Id of the newest live window of the class, or 0.
  virtual int32_t FindFormWindow(std::string_view form_class) const = 0;
  // Current value of a window's property as last set ("" when never set).
  virtual std::string Property(int32_t window_id, std::string_view control,
                               std::string_view property) const = 0;
};

}  // namespace qv::platform::ui
