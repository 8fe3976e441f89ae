// Compresses the files of a pack on a crew of worker threads, ahead of the archive writer that
// takes the results one by one in the order the archive is written. The bytes held (files
// being compressed and results not yet taken) stay under a budget, so the memory of a pack
// does not grow with the size of the folder. A file up to kWholeFileLimit is deflated whole;
// a larger one in pieces of kPiece bytes, each a run of deflate blocks that continues the
// previous one (compressed on its own, its last block not marked final, ending on a byte
// boundary), so that the pieces laid end to end are one deflate stream.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "packwell/worker_crew.h"

namespace qv::packwell {

class DeflateAhead {
 public:
  // The largest file compressed whole in memory.
  static constexpr int64_t kWholeFileLimit = int64_t{4} << 20;
  static constexpr int64_t kPiece = int64_t{1} << 20;

  // A file's (or piece's) raw deflate data with its size and CRC-32, or the OS error that
  // stopped it.
  struct Result {
    int open_error = 0;  // set when the file could not be opened
    int read_error = 0;  // set when it could not be read
    int64_t size = 0;
    uint32_t crc = 0;
    int64_t compressed_size = 0;
    std::unique_ptr<unsigned char[]> data;  // released once the writer has copied it
  };

  explicit DeflateAhead(int64_t budget = int64_t{16} << 20);
  // Stops the workers and joins them.
  ~DeflateAhead();
  DeflateAhead(const DeflateAhead&) = delete;
  DeflateAhead& operator=(const DeflateAhead&) = delete;

  // Registers a file (ANSI path, size the folder walk found) before Start; returns its slot.
  size_t Add(std::string path, int64_t size);
  // Registers the pieces of a file larger than kWholeFileLimit as PieceCount(size) slots in a
  // row; returns the first. The last piece ends the deflate stream.
  size_t AddPieces(const std::string& path, int64_t size);
  static size_t PieceCount(int64_t size);
  // Sets the order in which the slots are compressed (each slot once) and the number of
  // worker threads. The workers start at the first Wait, so that no file is read before the
  // writer asks for one.
  void Start(const std::vector<size_t>& order, int workers);
  bool started() const { return started_; }
  // The slot's result; waits for its worker, or compresses it on the calling thread when no
  // worker has taken it yet. The reference stays valid until the object is destroyed.
  const Result& Wait(size_t slot);
  // Frees the slot's data once the writer has copied it.
  void Release(size_t slot);

 private:
  enum class State { kWaiting, kTaken, kDone };
  struct Slot {
    std::string path;
    int64_t size_hint = 0;  // the bytes to compress
    int64_t offset = -1;    // where a piece starts; -1 for a whole file
    bool last = false;      // the last piece of its file
    State state = State::kWaiting;
    int64_t reserved = 0;
    Result result;
  };
  class Compressor;

  void Work();
  // Marks the slot taken and reserves its bytes; the lock is held.
  void Take(Slot& slot);
  void Finish(Slot& slot);
  // Compresses a taken slot with the lock released, then marks it done.
  void CompressTaken(Slot& slot, std::unique_ptr<Compressor>& compressor,
                     std::unique_lock<std::mutex>& lock);
  static int64_t Reservation(int64_t size);

  const int64_t budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::vector<size_t> order_;
  int workers_ = 0;
  bool started_ = false;
  size_t next_ = 0;  // position in order_ of the next slot a worker looks at
  int64_t reserved_ = 0;
  bool stopping_ = false;
  std::unique_ptr<Compressor> own_compressor_;  // for slots the caller compresses itself
  WorkerCrew crew_;
};

}  // namespace qv::packwell
