#include "packwell/deflate_ahead.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "platform/file_stream.h"

namespace qv::packwell {

namespace {
constexpr int kDeflateLevel = 6;

constexpr int64_t kWindow = 32768;  // the history a deflate stream may refer back to
}  // namespace

// The compressors a worker keeps for all the files it compresses: libdeflate for whole files,
// zlib for pieces (libdeflate always ends its stream).
class DeflateAhead::Compressor {
 public:
  Compressor() : compressor_(libdeflate_alloc_compressor(kDeflateLevel)) {
    if (compressor_ == nullptr) throw std::bad_alloc();
  }
  ~Compressor() {
    libdeflate_free_compressor(compressor_);
    if (stream_ready_) deflateEnd(&stream_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  void Run(const Slot& slot, Result& result) {
    if (slot.offset < 0) {
      RunWhole(slot.path, result);
    } else {
      RunPiece(slot, result);
    }
  }

 private:
  // Reads the piece with the window before it and deflates it, as a continuation of the
  // pieces before it.
  void RunPiece(const Slot& slot, Result& result) {
    const int64_t history = std::min(slot.offset, kWindow);
    const size_t wanted = static_cast<size_t>(history + slot.size_hint);
    std::unique_ptr<unsigned char[]> input(new unsigned char[wanted]);
    size_t got = 0;
    try {
      platform::FileReader reader(slot.path);
      try {
        while (got < wanted) {
          const size_t n = reader.ReadAt(slot.offset - history + static_cast<int64_t>(got),
                                         reinterpret_cast<char*>(input.get()) + got,
                                         wanted - got);
          if (n == 0) break;  // the file shrank since the walk
          got += n;
        }
      } catch (const platform::OsError& e) {
        result.read_error = e.code() != 0 ? e.code() : EIO;
        return;
      }
    } catch (const platform::OsError& e) {
      result.open_error = e.code() != 0 ? e.code() : EIO;
      return;
    }
    const size_t dictionary = std::min(got, static_cast<size_t>(history));
    const size_t length = got - dictionary;
    if (!stream_ready_) {
      if (deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
      }
      stream_ready_ = true;
    } else if (deflateReset(&stream_) != Z_OK) {
      throw std::bad_alloc();
    }
    if (dictionary > 0 &&
        deflateSetDictionary(&stream_, input.get(), static_cast<uInt>(dictionary)) != Z_OK) {
      throw std::bad_alloc();
    }
    // Room for the data, a flush marker and the end of the stream.
    const size_t room = deflateBound(&stream_, static_cast<uLong>(length)) + 64;
    std::unique_ptr<unsigned char[]> output(new unsigned char[room]);
    stream_.next_in = input.get() + dictionary;
    stream_.avail_in = static_cast<uInt>(length);
    stream_.next_out = output.get();
    stream_.avail_out = static_cast<uInt>(room);
    const int status = deflate(&stream_, slot.last ? Z_FINISH : Z_SYNC_FLUSH);
    if (stream_.avail_in != 0 || (slot.last ? status != Z_STREAM_END : status != Z_OK)) {
      throw std::bad_alloc();  // cannot happen within the room given
    }
    Keep(input.get() + dictionary, length, output.get(), room - stream_.avail_out, result);
  }

  // Reads the whole file and compresses it into `result`.
  void RunWhole(const std::string& path, Result& result) {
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
    Keep(input.get(), length, output.get(), compressed, result);
  }

  // Fills `result`, keeping only the bytes used: the results waiting for the writer count
  // against the budget.
  static void Keep(const unsigned char* input, size_t length, const unsigned char* output,
                   size_t compressed, Result& result) {
    result.size = static_cast<int64_t>(length);
    result.crc = libdeflate_crc32(0, input, length);
    result.compressed_size = static_cast<int64_t>(compressed);
    result.data.reset(new unsigned char[compressed > 0 ? compressed : 1]);
    std::copy(output, output + compressed, result.data.get());
  }

  libdeflate_compressor* compressor_;
  z_stream stream_{};
  bool stream_ready_ = false;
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

size_t DeflateAhead::PieceCount(int64_t size) {
  return size <= 0 ? 1 : static_cast<size_t>((size + kPiece - 1) / kPiece);
}

size_t DeflateAhead::AddPieces(const std::string& path, int64_t size) {
  const size_t first = slots_.size();
  const size_t count = PieceCount(size);
  for (size_t i = 0; i < count; ++i) {
    Slot& slot = slots_.emplace_back();
    slot.path = path;
    slot.offset = static_cast<int64_t>(i) * kPiece;
    slot.size_hint = std::min(kPiece, size - slot.offset);
    slot.last = i + 1 == count;
  }
  return first;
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
    compressor->Run(slot, slot.result);
  } catch (const std::bad_alloc&) {
    slot.result.read_error = ENOMEM;
  }
  lock.lock();
  Finish(slot);
  changed_.notify_all();
}

const DeflateAhead::Result& DeflateAhead::Wait(size_t index) {
  if (workers_ > 0 && !crew_.running()) {
    // Called from inside libzip: nothing may be thrown from here. Without threads, the slots
    // are compressed here, one by one.
    try {
      crew_.Start(workers_, [this] { Work(); });
    } catch (const std::system_error&) {
      workers_ = 0;
    }
  }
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
