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
}  // namespace

// The compressors a worker keeps for all the files it compresses. Everything is deflated by
// libdeflate, which always ends its stream; a piece that is not the last of its file is turned
// into a continuation by zlib's inflater, which finds where its last block starts (that block's
// "final" bit is cleared) and where it ends (an empty stored block follows, which brings the
// piece to a byte boundary, as a sync flush would).
class DeflateAhead::Compressor {
 public:
  Compressor() : compressor_(libdeflate_alloc_compressor(kDeflateLevel)) {
    if (compressor_ == nullptr) throw std::bad_alloc();
  }
  ~Compressor() {
    libdeflate_free_compressor(compressor_);
    if (inflater_ready_) inflateEnd(&inflater_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Reads the whole file or the piece and deflates it into `result`; a piece that is not the
  // last of its file is made into a continuation. Each piece is compressed on its own: what it
  // loses by not referring back into the one before is a few hundred bytes in a megabyte.
  void Run(const Slot& slot, Result& result) {
    size_t length = 0;
    if (!Read(slot, length, result)) return;
    // Room for the data and the empty stored block that ends a continuation. The buffer is
    // handed over as it is instead of being copied into one of the exact size; the part past
    // the data is never written.
    const size_t bound = libdeflate_deflate_compress_bound(compressor_, length) + kSyncMarker;
    std::unique_ptr<unsigned char[]> output(new unsigned char[bound]);
    size_t compressed =
        libdeflate_deflate_compress(compressor_, input_.get(), length, output.get(), bound);
    if (compressed == 0) throw std::bad_alloc();  // cannot happen within the bound
    if (slot.offset >= 0 && !slot.last) {
      compressed = MakeContinuation(output.get(), compressed, length);
    }
    result.size = static_cast<int64_t>(length);
    result.crc = libdeflate_crc32(0, input_.get(), length);
    result.compressed_size = static_cast<int64_t>(compressed);
    result.data = std::move(output);
  }

 private:
  // Reads the slot's bytes into input_, which is kept from file to file; false, with the error
  // in `result`, when the file cannot be opened or read.
  bool Read(const Slot& slot, size_t& length, Result& result) {
    try {
      platform::FileReader reader(slot.path);
      const int64_t start = slot.offset < 0 ? 0 : slot.offset;
      // A file that grew past the whole-file limit since the walk would be read whole, past
      // the crew's budget (and past what a size_t holds on a 32-bit build): it fails as a
      // file that changed while it was packed.
      if (slot.offset < 0 && reader.size() > kWholeFileLimit) {
        result.read_error = EFBIG;
        return false;
      }
      const size_t wanted = static_cast<size_t>(slot.offset < 0 ? reader.size() : slot.size_hint);
      if (input_ == nullptr || input_size_ < wanted) {
        input_.reset();
        input_.reset(new unsigned char[std::max<size_t>(wanted, 1)]);
        input_size_ = wanted;
      }
      try {
        while (length < wanted) {
          const size_t n = reader.ReadAt(start + static_cast<int64_t>(length),
                                         reinterpret_cast<char*>(input_.get()) + length,
                                         wanted - length);
          if (n == 0) break;  // the file shrank since it was found
          length += n;
        }
      } catch (const platform::OsError& e) {
        result.read_error = e.code() != 0 ? e.code() : EIO;
        return false;
      }
    } catch (const platform::OsError& e) {
      result.open_error = e.code() != 0 ? e.code() : EIO;
      return false;
    }
    return true;
  }

  // The bytes an empty stored block takes after its three header bits: its length and the
  // length's complement.
  static constexpr size_t kSyncMarker = 5;

  // Clears the final bit of the stream's last block and appends an empty stored block; returns
  // the new length. `stream` has room for kSyncMarker more bytes; `size` is what it inflates to.
  size_t MakeContinuation(unsigned char* stream, size_t length, size_t size) {
    if (!inflater_ready_) {
      if (inflateInit2(&inflater_, -15) != Z_OK) throw std::bad_alloc();
      inflater_ready_ = true;
    } else if (inflateReset(&inflater_) != Z_OK) {
      throw std::bad_alloc();
    }
    // The inflated bytes are not needed, only the block boundaries: the output goes round a
    // small buffer (the inflater keeps its own window).
    unsigned char scratch[1 << 16];
    inflater_.next_in = stream;
    inflater_.avail_in = static_cast<uInt>(length);
    // Bit offsets: where the last block starts, and where it ends. The inflater stops at the
    // end of each block and tells how many bits of the last byte it read are left; the flag
    // 64 says the block that ended was the last.
    uint64_t block_start = 0;
    uint64_t end = 0;
    int status = Z_OK;
    while (status == Z_OK) {
      inflater_.next_out = scratch;
      inflater_.avail_out = sizeof scratch;
      status = inflate(&inflater_, Z_BLOCK);
      if (status != Z_OK || (inflater_.data_type & 128) == 0) continue;
      const uint64_t bit = 8 * (length - inflater_.avail_in) - (inflater_.data_type & 7);
      if ((inflater_.data_type & 64) != 0) {
        end = bit;
      } else {
        block_start = bit;
      }
    }
    if (status != Z_STREAM_END || inflater_.avail_in != 0 || inflater_.total_out != size ||
        end == 0) {
      throw std::bad_alloc();  // libdeflate's own stream always inflates
    }
    stream[block_start / 8] &= static_cast<unsigned char>(~(1u << (block_start % 8)));
    // The stored block's header (three zero bits) and the padding to the byte boundary.
    const uint64_t padded = (end + 3 + 7) / 8;
    for (uint64_t byte = end / 8; byte < padded; ++byte) {
      const unsigned keep = byte == end / 8 ? (1u << (end % 8)) - 1 : 0;
      if (byte < length) {
        stream[byte] &= static_cast<unsigned char>(keep);
      } else {
        stream[byte] = 0;
      }
    }
    size_t out = static_cast<size_t>(padded);
    for (const unsigned char b : {0x00, 0x00, 0xFF, 0xFF}) stream[out++] = b;
    return out;
  }

  libdeflate_compressor* compressor_;
  std::unique_ptr<unsigned char[]> input_;
  size_t input_size_ = 0;
  z_stream inflater_{};
  bool inflater_ready_ = false;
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
    } catch (const std::exception&) {  // no thread, or no memory for one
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
