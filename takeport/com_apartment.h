// The calling thread's automation (COM) apartment, which the export routes hold for the length
// of a run. Linux has no COM: the apartment is a per-thread count, kept so that every route
// visibly leaves the thread as it found it.
#pragma once

namespace qv::takeport {

class ScopedComApartment {
 public:
  ScopedComApartment();
  ~ScopedComApartment();
  ScopedComApartment(const ScopedComApartment&) = delete;
  ScopedComApartment& operator=(const ScopedComApartment&) = delete;
};

// How many apartments the calling thread holds now.
int ComApartmentDepth();

}  // namespace qv::takeport
