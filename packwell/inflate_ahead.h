// Inflates and checks the entries of an unpack on a crew of worker threads while the reader
// goes on reading and writing in archive order. The reader hands over each entry's raw deflate
// data with the size and CRC-32 the archive gives, and takes the results back in the same
// order; it keeps the bytes held under its budget by looking at held() before it reads ahead.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "packwell/byte_ring.h"
#include "packwell/worker_crew.h"

namespace qv::packwell {

class InflateAhead {
 public:
  // The largest entry inflated whole in memory; larger ones stream through the reader.
  static constexpr int64_t kWholeEntryLimit = int64_t{4} << 20;

  // The inflated data with its size and CRC, or false when the raw data does not inflate (to
  // the stated size and CRC, for an entry).
  struct Result {
    bool good = false;
    Buffer data;
    int64_t size = 0;
    uint32_t crc = 0;
  };

  // `ring` is the size of the memory kept for the entries' raw and inflated data.
  InflateAhead(int workers, size_t ring);
  // Stops the workers and joins them.
  ~InflateAhead();
  InflateAhead(const InflateAhead&) = delete;
  InflateAhead& operator=(const InflateAhead&) = delete;

  // A buffer for raw data to be handed over (or given back, when it is not).
  Buffer TakeBuffer(size_t size);
  void GiveBack(Buffer buffer);
  // Hands over an entry; returns its ticket. The first call starts the workers.
  size_t Submit(Buffer raw, size_t raw_size, int64_t size, uint32_t crc);
  // Hands over a piece of a deflate stream that stands alone (a complete stream, using only
  // what it holds), whose size is not known beforehand but no more than `max_size`; returns its
  // ticket. Its result is good when all of `raw` inflates within that size.
  size_t SubmitPiece(Buffer raw, size_t raw_size, int64_t max_size);
  // The bytes of the entries handed over and not yet released (raw and inflated).
  int64_t held();
  // The entry's result; waits for its worker, or inflates it on the calling thread when no
  // worker has taken it yet. Valid until Release.
  const Result& Wait(size_t ticket);
  // Frees what the entry holds, whether or not a worker is done with it.
  void Release(size_t ticket);

 private:
  enum class State { kWaiting, kTaken, kDone };
  struct Job {
    Buffer raw;
    size_t raw_size = 0;
    bool piece = false;  // size is the most it may inflate to; crc is not known
    int64_t size = 0;
    uint32_t crc = 0;
    int64_t held = 0;
    State state = State::kWaiting;
    bool released = false;  // possibly before a worker is done with it
    Result result;
  };
  class Inflater;

  size_t Add(Buffer raw, size_t raw_size, int64_t size, uint32_t crc, bool piece);
  void Work();
  void InflateTaken(Job& job, std::unique_ptr<Inflater>& inflater,
                    std::unique_lock<std::mutex>& lock);
  Job& At(size_t ticket) { return jobs_[ticket - first_]; }
  // Drops the records of the oldest jobs that are done and released: a run keeps records only
  // for the jobs still out, however many it hands over.
  void DropFinished();

  int workers_;
  std::mutex mutex_;
  // Apart, so that a job handed over wakes one worker and a job done wakes its reader only.
  std::condition_variable job_added_;
  std::condition_variable job_done_;
  // By ticket from first_ on; a deque keeps references valid as it grows and as its oldest
  // records go.
  std::deque<Job> jobs_;
  size_t first_ = 0;  // the ticket of jobs_.front()
  size_t next_ = 0;   // the first ticket no worker has looked at
  int64_t held_ = 0;
  ByteRing ring_;
  bool stopping_ = false;
  std::unique_ptr<Inflater> own_inflater_;  // for jobs the caller inflates itself
  WorkerCrew crew_;
};

}  // namespace qv::packwell
