// The calling thread's automation (COM) apartment, which the export routes hold for the length
// of a run: the platform's apartment (nothing where the OS has no automation) and a per-thread
// count, kept so that every route visibly leaves the thread as it found it.
#pragma once

#include "platform/automation.h"

namespace qv::takeport {

class ScopedComApartment {
 public:
  ScopedComApartment();
  ~ScopedComApartment();
  ScopedComApartment(const ScopedComApartment&) = delete;
  ScopedComApartment& operator=(const ScopedComApartment&) = delete;

 private:
  platform::AutomationApartment apartment_;
};

// How many apartments the calling thread holds now.
int ComApartmentDepth();

}  // namespace qv::takeport
