// Inflates one large entry of an unpack on a thread of its own, a piece at a time, while the
// reader feeds it the entry's raw deflate data and writes the pieces that come out: inflating
// and writing overlap instead of taking turns. The raw data and the pieces held stay under a
// few pieces' worth, whatever the size of the entry or how far its data inflates.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include <zlib.h>

#include "packwell/worker_crew.h"

namespace qv::packwell {

class InflateStream {
 public:
  // A run of bytes handed over whole.
  struct Bytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
  };
  enum class Next {
    kPiece,      // a piece of inflated data
    kHungry,     // the thread waits for more raw data
    kEnd,        // every piece has been handed out; the size and CRC are as stated
    kDamaged,    // the raw data does not inflate: zlib_error() says why
    kWrongCrc,   // it inflates, but not to the stated size or CRC
  };

  // Starts the thread (std::system_error when it cannot). The pieces are `piece` bytes long,
  // the last one shorter.
  InflateStream(int64_t size, uint32_t crc, size_t piece);
  // Stops the thread and joins it, whether or not the entry was read to its end.
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Whether the reader should hand over more raw data now.
  bool Hungry();
  // Hands over the next raw bytes; none (size 0) ends the raw data.
  void Feed(Bytes raw);
  // Waits for the next piece (put in `piece`), the end, a fault, or the thread running out of
  // raw data.
  Next Take(Bytes& piece);
  // zlib's status for damaged data (Z_BUF_ERROR when the raw data ends too early).
  int zlib_error();

 private:
  enum class State { kRunning, kEnded, kDamaged, kWrongCrc };
  void Work();
  // Inflates from the current raw bytes into the piece being filled until it is full, the raw
  // bytes are used up or the stream ends; returns zlib's status. Runs without the lock.
  int Inflate();

  const int64_t size_;
  const uint32_t crc_;
  const size_t piece_size_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Bytes> raw_;
  size_t raw_held_ = 0;
  bool raw_ended_ = false;
  std::deque<Bytes> pieces_;
  State state_ = State::kRunning;
  int zlib_error_ = Z_OK;
  bool stopping_ = false;
  // Used by the thread only.
  z_stream stream_{};
  Bytes current_raw_;
  Bytes filling_;
  uint32_t running_crc_ = 0;
  int64_t inflated_ = 0;
  WorkerCrew crew_;
};

}  // namespace qv::packwell
