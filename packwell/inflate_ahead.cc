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

  // Inflates to exactly the stated size and checks the CRC.
  void Run(const Job& job, Result& result) {
    const size_t size = static_cast<size_t>(job.size);
    std::unique_ptr<char[]> out(new char[size > 0 ? size : 1]);
    if (libdeflate_deflate_decompress(decompressor_, job.raw.get(), job.raw_size, out.get(),
                                      size, nullptr) != LIBDEFLATE_SUCCESS ||
        libdeflate_crc32(0, out.get(), size) != job.crc) {
      return;
    }
    result.data = std::move(out);
    result.good = true;
  }

 private:
  libdeflate_decompressor* decompressor_;
};

InflateAhead::InflateAhead(int workers) : workers_(workers) {}

InflateAhead::~InflateAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  crew_.Join();
}

size_t InflateAhead::Submit(std::unique_ptr<char[]> raw, size_t raw_size, int64_t size,
                            uint32_t crc) {
  size_t ticket;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ticket = jobs_.size();
    Job& job = jobs_.emplace_back();
    job.held = static_cast<int64_t>(raw_size) + size;
    job.raw = std::move(raw);
    job.raw_size = raw_size;
    job.size = size;
    job.crc = crc;
    held_ += job.held;
  }
  changed_.notify_all();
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
      changed_.wait(lock);
      continue;
    }
    Job& job = jobs_[next_++];
    job.state = State::kTaken;
    InflateTaken(job, inflater, lock);
  }
}

void InflateAhead::InflateTaken(Job& job, std::unique_ptr<Inflater>& inflater,
                                std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  Result result;  // the job's own result is touched only under the lock
  try {
    if (!inflater) inflater = std::make_unique<Inflater>();
    inflater->Run(job, result);
  } catch (const std::bad_alloc&) {
    result = Result();  // the reader then streams the entry itself
  }
  lock.lock();
  job.raw.reset();
  if (!job.released) job.result = std::move(result);  // else nobody will take it any more
  job.state = State::kDone;
  changed_.notify_all();
}

const InflateAhead::Result& InflateAhead::Wait(size_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  Job& job = jobs_[ticket];
  if (job.state == State::kWaiting) {
    job.state = State::kTaken;
    InflateTaken(job, own_inflater_, lock);
  }
  changed_.wait(lock, [&job] { return job.state == State::kDone; });
  return job.result;
}

void InflateAhead::Release(size_t ticket) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Job& job = jobs_[ticket];
  job.released = true;
  if (job.state == State::kWaiting) {
    job.state = State::kDone;  // no worker takes it any more
    job.raw.reset();
  }
  job.result.data.reset();
  held_ -= job.held;
  job.held = 0;
}

}  // namespace qv::packwell
