// Serves the calling thread's window messages for a while, for tests and tools of the Windows
// build that drive windows without an event loop of their own.
#pragma once

#include <windows.h>

#include <chrono>
#include <thread>

namespace qv::testing {

inline void PumpWindowMessagesFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace qv::testing
