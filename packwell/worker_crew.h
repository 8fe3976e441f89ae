// A crew of worker threads for the CPU work of one call (compression, checksums). The crew is
// joined when it goes out of scope, so no worker outlives the call that started it.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace qv::packwell {

class WorkerCrew {
 public:
  WorkerCrew() = default;
  // Joins every worker; the work function must return once its owner has told it to stop.
  ~WorkerCrew() { Join(); }
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  // Starts `count` workers running `work`.
  void Start(int count, const std::function<void()>& work) {
    for (int i = 0; i < count; ++i) workers_.emplace_back(work);
  }
  void Join() {
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }
  bool running() const { return !workers_.empty(); }

 private:
  std::vector<std::thread> workers_;
};

}  // namespace qv::packwell
