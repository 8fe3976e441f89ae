#include "packwell/inflate_ahead.h"

#include <libdeflate.h>

#include <new>
#include <system_error>

namespace qv::packwell {

class InflateAhead::Inflater {
 public:
  Inflater() : decompressor_(libdeflate_alloc_decompressor()) {
    if (decompressor_ == nullptr) throw std::bad_alloc();
  }
  ~Inflater() { libdeflate_free_decompressor(decompressor_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates an entry into `out` to exactly its stated size and checks the CRC; a piece
  // within its size, using all of its raw data. `out` holds at least that size; it moves to
  // the result when that is good.
  void Run(const Job& job, Buffer& out, Result& result) {
    const size_t size = static_cast<size_t>(job.size);
    size_t used = 0;
    size_t made = size;
    if (libdeflate_deflate_decompress_ex(decompressor_, job.raw.get(), job.raw_size, out.get(),
                                         size, &used, job.piece ? &made : nullptr) !=
            LIBDEFLATE_SUCCESS ||
        (job.piece && used != job.raw_size)) {
      return;
    }
    const uint32_t crc = libdeflate_crc32(0, out.get(), made);
    if (!job.piece && crc != job.crc) return;
    result.data = std::move(out);
    result.size = static_cast<int64_t>(made);
    result.crc = crc;
    result.good = true;
  }

 private:
  libdeflate_decompressor* decompressor_;
};

InflateAhead::InflateAhead(int workers, size_t ring) : workers_(workers), ring_(ring) {}

InflateAhead::~InflateAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  job_added_.notify_all();
  crew_.Join();
}

Buffer InflateAhead::TakeBuffer(size_t size) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return ring_.Take(size);
}

void InflateAhead::GiveBack(Buffer buffer) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ring_.Give(std::move(buffer));
}

size_t InflateAhead::Submit(Buffer raw, size_t raw_size, int64_t size, uint32_t crc) {
  return Add(std::move(raw), raw_size, size, crc, false);
}

size_t InflateAhead::SubmitPiece(Buffer raw, size_t raw_size, int64_t max_size) {
  return Add(std::move(raw), raw_size, max_size, 0, true);
}

size_t InflateAhead::Add(Buffer raw, size_t raw_size, int64_t size, uint32_t crc, bool piece) {
  size_t ticket;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ticket = jobs_.size();
    Job& job = jobs_.emplace_back();
    job.raw = std::move(raw);
    job.raw_size = raw_size;
    job.size = size;
    job.crc = crc;
    job.piece = piece;
    job.held = static_cast<int64_t>(raw_size) + size;
    held_ += job.held;
  }
  job_added_.notify_one();
  if (!crew_.running() && workers_ > 0) {
    try {
      crew_.Start(workers_, [this] { Work(); });
    } catch (const std::system_error&) {
      workers_ = 0;  // the reader inflates each entry itself
    }
  }
  return ticket;
}

int64_t InflateAhead::held() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

void InflateAhead::Work() {
  std::unique_ptr<Inflater> inflater;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    while (next_ < jobs_.size() && jobs_[next_].state != State::kWaiting) ++next_;
    if (next_ == jobs_.size()) {
      job_added_.wait(lock);
      continue;
    }
    Job& job = jobs_[next_++];
    job.state = State::kTaken;
    InflateTaken(job, inflater, lock);
  }
}

void InflateAhead::InflateTaken(Job& job, std::unique_ptr<Inflater>& inflater,
                                std::unique_lock<std::mutex>& lock) {
  Result result;  // the job's own result is touched only under the lock
  Buffer out;
  try {
    out = ring_.Take(static_cast<size_t>(job.size));
    lock.unlock();
    if (!inflater) inflater = std::make_unique<Inflater>();
    inflater->Run(job, out, result);
  } catch (const std::bad_alloc&) {
    result = Result();  // the reader then streams the entry itself
  }
  if (!lock.owns_lock()) lock.lock();
  ring_.Give(std::move(job.raw));
  ring_.Give(std::move(out));  // when the data did not inflate
  if (job.released) {
    ring_.Give(std::move(result.data));  // nobody will take it any more
  } else {
    job.result = std::move(result);
  }
  job.state = State::kDone;
  job_done_.notify_all();
}

const InflateAhead::Result& InflateAhead::Wait(size_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  Job& job = jobs_[ticket];
  if (job.state == State::kWaiting) {
    job.state = State::kTaken;
    InflateTaken(job, own_inflater_, lock);
  }
  job_done_.wait(lock, [&job] { return job.state == State::kDone; });
  return job.result;
}

void InflateAhead::Release(size_t ticket) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Job& job = jobs_[ticket];
  job.released = true;
  if (job.state == State::kWaiting) {
    job.state = State::kDone;  // no worker takes it any more
    ring_.Give(std::move(job.raw));
  }
  ring_.Give(std::move(job.result.data));
  held_ -= job.held;
  job.held = 0;
}

}  // namespace qv::packwell
