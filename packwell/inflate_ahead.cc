#include "packwell/inflate_ahead.h"

#include <libdeflate.h>
#include <zlib.h>

#include <new>
#include <system_error>

namespace qv::packwell {

// Inflates with zlib, the reading the archive library's own (in-order) path uses: every entry
// is judged alike whichever way it is read, and streams that use the reserved codes (lengths
// 286 and 287, distances 30 and 31) are refused as zlib refuses them, where a more lenient
// decoder would take them for other codes.
class InflateAhead::Inflater {
 public:
  Inflater() {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates an entry into `out` to exactly its stated size and checks the CRC; a piece
  // within its size, using all of its raw data. `out` holds at least that size; it moves to
  // the result when that is good.
  void Run(const Job& job, Buffer& out, Result& result) {
    // Entries and pieces inflated here are a few MiB at most: their sizes fit zlib's counts.
    if (inflateReset(&stream_) != Z_OK) return;
    const size_t size = static_cast<size_t>(job.size);
    stream_.next_in = reinterpret_cast<Bytef*>(job.raw.get());
    stream_.avail_in = static_cast<uInt>(job.raw_size);
    stream_.next_out = reinterpret_cast<Bytef*>(out.get());
    stream_.avail_out = static_cast<uInt>(size);
    if (inflate(&stream_, Z_FINISH) != Z_STREAM_END ||
        (job.piece ? stream_.avail_in != 0 : stream_.avail_out != 0)) {
      return;
    }
    const size_t made = size - stream_.avail_out;
    const uint32_t crc = libdeflate_crc32(0, out.get(), made);
    if (!job.piece && crc != job.crc) return;
    result.data = std::move(out);
    result.size = static_cast<int64_t>(made);
    result.crc = crc;
    result.good = true;
  }

 private:
  z_stream stream_{};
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
    ticket = first_ + jobs_.size();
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
    } catch (const std::exception&) {
      // No thread (or no memory for one): the reader inflates each entry itself. Nothing may
      // unwind from here through the C frames of the archive library above the caller.
      workers_ = 0;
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
    const size_t end = first_ + jobs_.size();
    if (next_ < first_) next_ = first_;
    while (next_ < end && At(next_).state != State::kWaiting) ++next_;
    if (next_ == end) {
      job_added_.wait(lock);
      continue;
    }
    Job& job = At(next_++);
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
  DropFinished();
}

void InflateAhead::DropFinished() {
  while (!jobs_.empty() && jobs_.front().released && jobs_.front().state == State::kDone) {
    jobs_.pop_front();
    ++first_;
  }
}

const InflateAhead::Result& InflateAhead::Wait(size_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  Job& job = At(ticket);
  if (job.state == State::kWaiting) {
    job.state = State::kTaken;
    InflateTaken(job, own_inflater_, lock);
  }
  job_done_.wait(lock, [&job] { return job.state == State::kDone; });
  return job.result;
}

void InflateAhead::Release(size_t ticket) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Job& job = At(ticket);
  job.released = true;
  if (job.state == State::kWaiting) {
    job.state = State::kDone;  // no worker takes it any more
    ring_.Give(std::move(job.raw));
  }
  ring_.Give(std::move(job.result.data));
  held_ -= job.held;
  job.held = 0;
  DropFinished();
}

}  // namespace qv::packwell
