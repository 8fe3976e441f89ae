// Reads a large deflated entry of an unpack piece by piece without holding it whole.
//
// A pack deflates a large file as pieces that each stand alone (no piece refers back into the
// one before) and each end with an empty stored block on a byte boundary. The reader cuts the
// raw data after each such block and has the crew inflate the pieces side by side, each made
// into a complete stream of its own. Whatever does not fit that shape (an entry made by another
// program, a cut that was not a block boundary, damage) is read again from its start by
// libzip, which inflates it in order; the bytes already handed out are checked against it.
// Either way the caller gets the same bytes in the same slices, and the same errors.
#pragma once

#include <zip.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "packwell/inflate_ahead.h"
#include "packwell/zip_archive.h"

namespace qv::packwell {

class LargeEntry {
 public:
  // What the archive's directory says of the entry.
  struct Facts {
    zip_uint64_t index;
    std::string output;  // the ANSI path it is written to, for messages
    int64_t size;
    int64_t compressed;
    uint32_t crc;
  };

  // What the large entries of one unpack use one after another: the crew that inflates their
  // pieces, with its memory, and the buffer the raw data is cut in.
  class Crew {
   public:
    // `slice` is the most Read hands out at once.
    explicit Crew(size_t slice);

   private:
    friend class LargeEntry;
    const size_t slice_;
    InflateAhead inflate_;
    std::unique_ptr<char[]> cut_;
  };

  // Throws ZipError when the entry cannot be opened. The crew serves one entry at a time.
  LargeEntry(const ZipArchive& archive, Facts facts, Crew& crew);
  ~LargeEntry();
  LargeEntry(const LargeEntry&) = delete;
  LargeEntry& operator=(const LargeEntry&) = delete;

  // The next slice of the entry's data; 0 at its end. Valid until the next call. Throws
  // ZipError for damaged data.
  size_t Read(const char*& slice);

 private:
  // The largest piece (raw and inflated) taken for one that a pack made.
  static constexpr int64_t kMaxPieceRaw = int64_t{2} << 20;
  static constexpr int64_t kMaxPieceSize = int64_t{2} << 20;
  // The shortest piece cut (raw bytes, but for the entry's last): shorter ones go on into the
  // pieces after them, which is sound since each stands alone. A pack's piece of 1 MiB holds at
  // least 1 016 raw bytes, so at most two of them are ever joined (2 MiB inflated), while an
  // entry of thousands of tiny pieces costs no more to read than one of a few large ones.
  static constexpr size_t kMinPieceRaw = 1024;
  // The bytes the crew may hold for this entry (more when nothing is held): about three pieces,
  // two being inflated while the one before is written. More only costs page faults and cache
  // misses.
  static constexpr int64_t kBudget = int64_t{7} << 20;

  // Reads from the pieces; nothing when the entry turns out not to be made of them.
  std::optional<size_t> ReadPieces(const char*& slice);
  // Reads raw data and hands pieces to the crew while the budget allows; false when the raw
  // data goes on too far without the end of a piece.
  bool CutAhead();
  // Where the first piece in cut_ ends, when the bytes read so far show it.
  std::optional<size_t> FindPieceEnd();
  // Hands the first `length` bytes of cut_ to the crew as a piece (made a complete stream
  // unless it is the `last`).
  void Submit(size_t length, bool last);
  // Opens the entry again to be inflated in order by libzip, and reads past the bytes handed
  // out already, checking that they are the entry's.
  void StartInOrder();
  // The next bytes of the in-order reading.
  size_t ReadInOrder(char* buffer, size_t size);
  ZipError Failure(const std::string& what) const;
  std::string Name() const;

  const ZipArchive& archive_;
  const Facts facts_;
  const size_t slice_;
  InflateAhead& crew_;
  zip_file_t* raw_file_ = nullptr;
  int64_t raw_left_;  // raw bytes not yet read
  char* cut_;         // raw bytes read and not yet handed to the crew
  size_t cut_size_ = 0;
  size_t scanned_ = 0;  // how far cut_ has been looked through for the end of a piece
  // The pieces handed to the crew and not yet released, the one handed out next (or now)
  // first: only those still out are kept, however many pieces the entry has.
  std::deque<size_t> tickets_;
  const InflateAhead::Result* piece_ = nullptr;
  int64_t piece_offset_ = 0;
  bool all_cut_ = false;
  // Handed out so far, with its CRC.
  int64_t handed_ = 0;
  uint32_t handed_crc_ = 0;
  // The in-order reading, once started.
  zip_file_t* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace qv::packwell
