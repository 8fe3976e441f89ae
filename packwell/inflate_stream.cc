/*
 * Runs one raw zlib inflate on a worker thread started by the constructor, while the reader queues
 * raw buffers with Hungry and Feed and collects inflated pieces with Take. All shared fields sit
 * under one mutex, and every side notifies the one condition variable after each change. Work
 * loads raw buffers into the z_stream, calls Inflate without the lock, and queues each full piece
 * or the final short one, pausing while kPiecesAhead pieces wait. At the stream's end it compares
 * the inflated count and running CRC with the stated ones. Once state_ leaves kRunning it never
 * returns, and Take reports it after the queued pieces are gone.
 */
#include "packwell/inflate_stream.h"

#include <libdeflate.h>

#include <new>
#include <utility>

namespace qv::packwell {

namespace {
// Pieces inflated ahead of the writer, and raw data taken ahead of the thread, in pieces.
constexpr size_t kPiecesAhead = 4;
// Hungry stops asking at kRawAhead pieces of raw data: with 1 MiB pieces, once 2 MiB is queued.
constexpr size_t kRawAhead = 2;
}  // namespace

InflateStream::InflateStream(int64_t size, uint32_t crc, size_t piece)
    : size_(size), crc_(crc), piece_size_(piece) {
  // Window bits -15 selects raw deflate with a 32 KiB window and no zlib or gzip header.
  if (inflateInit2(&stream_, -15) != Z_OK) throw std::bad_alloc();
  try {
    crew_.Start(1, [this] { Work(); });
  } catch (...) {
    // A throwing constructor runs no destructor, so the stream is freed here when the thread
    // cannot start.
    inflateEnd(&stream_);
    throw;
  }
}

InflateStream::~InflateStream() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The join comes before inflateEnd so the thread never touches a freed stream.
  crew_.Join();
  inflateEnd(&stream_);
}

bool InflateStream::Hungry() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kRunning && !raw_ended_ && raw_held_ < kRawAhead * piece_size_;
}

void InflateStream::Feed(Bytes raw) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (raw.size == 0) {
      raw_ended_ = true;
    } else {
      raw_held_ += raw.size;
      raw_.push_back(std::move(raw));
    }
  }
  changed_.notify_all();
}

InflateStream::Next InflateStream::Take(Bytes& piece) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] {
    // With raw data queued or ended, Take waits for the thread; with none queued and no end, it
    // returns kHungry so the reader can feed.
    return !pieces_.empty() || state_ != State::kRunning || (raw_.empty() && !raw_ended_);
  });
  if (!pieces_.empty()) {
    piece = std::move(pieces_.front());
    pieces_.pop_front();
    lock.unlock();
    // Popping a piece may let Work resume after it stopped at kPiecesAhead.
    changed_.notify_all();
    return Next::kPiece;
  }
  switch (state_) {
    case State::kEnded: return Next::kEnd;
    case State::kDamaged: return Next::kDamaged;
    case State::kWrongCrc: return Next::kWrongCrc;
    case State::kRunning: break;
  }
  return Next::kHungry;
}

int InflateStream::zlib_error() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return zlib_error_;
}

int InflateStream::Inflate() {
  if (filling_.data == nullptr) {
    filling_.data.reset(new char[piece_size_]);
    filling_.size = 0;
  }
  char* const out = filling_.data.get() + filling_.size;
  const size_t room = piece_size_ - filling_.size;
  stream_.next_out = reinterpret_cast<Bytef*>(out);
  stream_.avail_out = static_cast<uInt>(room);
  const int status = inflate(&stream_, Z_NO_FLUSH);
  const size_t produced = room - stream_.avail_out;
  running_crc_ = libdeflate_crc32(running_crc_, out, produced);
  filling_.size += produced;
  inflated_ += static_cast<int64_t>(produced);
  return status;
}

void InflateStream::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  bool more_out = false;  // the last call filled the piece: more may come without more input
  while (true) {
    changed_.wait(lock, [this, &more_out] {
      return stopping_ || (pieces_.size() < kPiecesAhead &&
                           (stream_.avail_in > 0 || more_out || !raw_.empty() || raw_ended_));
    });
    if (stopping_) return;
    // A new raw buffer is loaded only when the current one is used up and the last call did not
    // fill its piece.
    if (stream_.avail_in == 0 && !more_out) {
      if (raw_.empty()) {  // the raw data ended before the deflate stream did
        state_ = State::kDamaged;
        zlib_error_ = Z_BUF_ERROR;
        break;
      }
      current_raw_ = std::move(raw_.front());
      raw_.pop_front();
      raw_held_ -= current_raw_.size;
      stream_.next_in = reinterpret_cast<Bytef*>(current_raw_.data.get());
      stream_.avail_in = static_cast<uInt>(current_raw_.size);
      changed_.notify_all();  // room for more raw data
    }
    lock.unlock();
    int status = Z_MEM_ERROR;
    try {
      status = Inflate();
    } catch (const std::bad_alloc&) {
    }
    lock.lock();
    // A full piece with Z_OK may leave output pending inside zlib with no input left, so the next
    // round runs without new raw data.
    more_out = status == Z_OK && stream_.avail_out == 0;
    // Z_BUF_ERROR only means no progress is possible yet, so the loop waits for more input.
    if (status == Z_BUF_ERROR) status = Z_OK;  // no progress without more input
    if (status != Z_OK && status != Z_STREAM_END) {
      state_ = State::kDamaged;
      zlib_error_ = status;
      break;
    }
    // Stopping as soon as the count passes the stated size keeps output from growing without
    // limit.
    if (inflated_ > size_) {  // more data than the entry states
      state_ = State::kWrongCrc;
      break;
    }
    const bool ended = status == Z_STREAM_END;
    // The size check keeps an empty piece out when the stream ends on a piece boundary.
    if ((filling_.size == piece_size_ || ended) && filling_.size > 0) {
      pieces_.push_back(std::move(filling_));
      filling_ = Bytes{};
      changed_.notify_all();
    }
    if (ended) {
      state_ = inflated_ == size_ && running_crc_ == crc_ ? State::kEnded : State::kWrongCrc;
      break;
    }
  }
  // Wakes a Take that waits for the state to leave kRunning.
  changed_.notify_all();
}

}  // namespace qv::packwell
