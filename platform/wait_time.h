// Turning a wait given as a duration into a deadline and into the OS's own wait argument,
// safe for every duration: a wait of milliseconds::max() waits for good, never overflows into
// the past, and a wait longer than the OS call can take is done in several calls.
#pragma once

#include <chrono>
#include <climits>

namespace qv::platform {

// `now` + `timeout`, saturated at the clock's end; a negative timeout is `now`.
inline std::chrono::steady_clock::time_point DeadlineAfter(
    std::chrono::steady_clock::time_point now, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  if (timeout.count() <= 0) return now;
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(
      Clock::time_point::max() - now);
  if (timeout >= room) return Clock::time_point::max();
  return now + timeout;
}

// The time left until `deadline` as a millisecond count for one OS wait: 0 when it has passed,
// rounded up so the wait does not end early, and at most INT_MAX (the caller waits again).
inline int WaitMilliseconds(std::chrono::steady_clock::time_point now,
                            std::chrono::steady_clock::time_point deadline) {
  if (deadline <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
  return left.count() >= INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

}  // namespace qv::platform
