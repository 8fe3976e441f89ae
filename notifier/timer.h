// A window timer on the main thread's loop: while enabled it is due every `interval` after it
// was enabled or last fired. Enabling it (again) or changing the interval starts a new wait.
#pragma once

#include <chrono>
#include <functional>

namespace qv::notifier {

class Timer {
 public:
  using Clock = std::chrono::steady_clock;

  bool enabled() const { return enabled_; }
  std::chrono::milliseconds interval() const { return interval_; }

  void SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled_) due_ = Clock::now() + interval_;
    Changed();
  }
  void SetInterval(std::chrono::milliseconds interval) {
    interval_ = interval;
    if (enabled_) due_ = Clock::now() + interval_;
    Changed();
  }
  // Called after each change of the timer's state, so that the loop that waits for its tick
  // can wait anew; an empty function stops the calls.
  void SetOnChange(std::function<void()> on_change) { on_change_ = std::move(on_change); }
  // Time left until the next tick (zero when due); `fallback` when disabled.
  std::chrono::milliseconds TimeLeft(std::chrono::milliseconds fallback) const {
    if (!enabled_) return fallback;
    // Rounded up: a wait that ends before the tick is due would only have to be waited again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now());
    return left.count() < 0 ? std::chrono::milliseconds(0) : left;
  }
  // True when a tick is due; the next one is then scheduled one interval later.
  bool TakeTick() {
    if (!enabled_ || Clock::now() < due_) return false;
    due_ = Clock::now() + interval_;
    return true;
  }

 private:
  void Changed() {
    if (on_change_) on_change_();
  }

  std::function<void()> on_change_;
  bool enabled_ = false;
  std::chrono::milliseconds interval_{1000};
  Clock::time_point due_{};
};

}  // namespace qv::notifier
