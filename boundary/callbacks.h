// Small boundary forms: flags and the host's progress callback.
#pragma once

#include <cstdint>

#include "boundary/export.h"

namespace qv::boundary {

// A flag slot: only its low byte counts.
inline bool ReadFlag(int32_t slot) { return (slot & 0xFF) != 0; }
// An integer flag: every bit counts.
inline bool ReadIntFlag(int32_t slot) { return slot != 0; }

// The host's progress routine: takes a percentage from 0 to 100.
using ProgressCallback = void(QV_STDCALL*)(double percent);

// Calls the host's progress routine when there is one.
inline void ReportProgress(ProgressCallback callback, double percent) {
  if (callback != nullptr) callback(percent);
}

}  // namespace qv::boundary
