#include "packwell/deflate_ahead.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/file_stream.h"

namespace qv::packwell {

constexpr int kDeflateLevel = 6;

// One libdeflate compressor, kept by a worker for all the files it compresses.
class DeflateAhead::Compressor {
 public:
  Compressor() : compressor_(libdeflate_alloc_compressor(kDeflateLevel)) {
    if (compressor_ == nullptr) throw std::bad_alloc();
  }
  ~Compressor() { libdeflate_free_compressor(compressor_); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Reads the whole file and compresses it into `result`.
  void Run(const std::string& path, Result& result) {
    std::unique_ptr<unsigned char[]> input;
    size_t length = 0;
    try {
      platform::FileReader reader(path);
      length = static_cast<size_t>(reader.size());
      input.reset(new unsigned char[length > 0 ? length : 1]);
      size_t got = 0;
      try {
        while (got < length) {
          const size_t n = reader.ReadAt(static_cast<int64_t>(got),
                                         reinterpret_cast<char*>(input.get()) + got, length - got);
          if (n == 0) break;  // the file shrank since it was opened
          got += n;
        }
      } catch (const platform::OsError& e) {
        result.read_error = e.code() != 0 ? e.code() : EIO;
        return;
      }
      length = got;
    } catch (const platform::OsError& e) {
      result.open_error = e.code() != 0 ? e.code() : EIO;
      return;
    }
    const size_t bound = libdeflate_deflate_compress_bound(compressor_, length);
    std::unique_ptr<unsigned char[]> output(new unsigned char[bound]);
    const size_t compressed =
        libdeflate_deflate_compress(compressor_, input.get(), length, output.get(), bound);
    if (compressed == 0) throw std::bad_alloc();  // cannot happen within the bound
    result.size = static_cast<int64_t>(length);
    result.crc = libdeflate_crc32(0, input.get(), length);
    result.compressed_size = static_cast<int64_t>(compressed);
    // Keep only the bytes used: the results waiting for the writer count against the budget.
    input.reset();
    result.data.reset(new unsigned char[compressed]);
    std::copy(output.get(), output.get() + compressed, result.data.get());
  }

 private:
  libdeflate_compressor* compressor_;
};

DeflateAhead::DeflateAhead(int64_t budget) : budget_(budget) {}

DeflateAhead::~DeflateAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  crew_.Join();
}

size_t DeflateAhead::Add(std::string path, int64_t size) {
  Slot& slot = slots_.emplace_back();
  slot.path = std::move(path);
  slot.size_hint = size;
  return slots_.size() - 1;
}

void DeflateAhead::Start(const std::vector<size_t>& order, int workers) {
  order_ = order;
  workers_ = workers;
  started_ = true;
}

int64_t DeflateAhead::Reservation(int64_t size) {
  // The whole input and an output buffer of about the same size while it is compressed.
  return 2 * size + 4096;
}

void DeflateAhead::Take(Slot& slot) {
  slot.state = State::kTaken;
  slot.reserved = Reservation(slot.size_hint);
  reserved_ += slot.reserved;
}

void DeflateAhead::Finish(Slot& slot) {
  reserved_ -= slot.reserved;
  slot.reserved = slot.result.compressed_size;
  reserved_ += slot.reserved;
  slot.state = State::kDone;
}

void DeflateAhead::Work() {
  std::unique_ptr<Compressor> compressor;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    while (next_ < order_.size() && slots_[order_[next_]].state != State::kWaiting) ++next_;
    if (next_ == order_.size()) return;
    Slot& slot = slots_[order_[next_]];
    // Something is always allowed in flight, so the slot the writer waits for is never held
    // back by the budget: every slot before it has been taken by the writer and released.
    if (reserved_ > 0 && reserved_ + Reservation(slot.size_hint) > budget_) {
      changed_.wait(lock);
      continue;
    }
    Take(slot);
    ++next_;
    CompressTaken(slot, compressor, lock);
  }
}

void DeflateAhead::CompressTaken(Slot& slot, std::unique_ptr<Compressor>& compressor,
                                 std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  try {
    if (!compressor) compressor = std::make_unique<Compressor>();
    compressor->Run(slot.path, slot.result);
  } catch (const std::bad_alloc&) {
    slot.result.read_error = ENOMEM;
  }
  lock.lock();
  Finish(slot);
  changed_.notify_all();
}

const DeflateAhead::Result& DeflateAhead::Wait(size_t index) {
  if (workers_ > 0 && !crew_.running()) crew_.Start(workers_, [this] { Work(); });
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& slot = slots_[index];
  if (slot.state == State::kWaiting) {
    Take(slot);
    CompressTaken(slot, own_compressor_, lock);
  }
  changed_.wait(lock, [&slot] { return slot.state == State::kDone; });
  return slot.result;
}

void DeflateAhead::Release(size_t index) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[index];
    slot.result.data.reset();
    reserved_ -= slot.reserved;
    slot.reserved = 0;
  }
  changed_.notify_all();
}

}  // namespace qv::packwell
