#include "packwell/large_entry.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/code_page.h"
#include "platform/usable_cores.h"

namespace qv::packwell {

namespace {
// The length and its complement of an empty stored block: where a piece of a pack ends.
constexpr std::string_view kPieceEnd("\x00\x00\xff\xff", 4);
// An empty stored block marked final, on a byte boundary: ends a piece as a stream of its own.
constexpr char kFinalBlock[] = {0x01, 0x00, 0x00, static_cast<char>(0xff), static_cast<char>(0xff)};
}  // namespace

LargeEntry::Crew::Crew(size_t slice)
    : slice_(slice), inflate_(platform::UsableCores(), kBudget + kMaxPieceRaw + kMaxPieceSize),
      cut_(std::make_unique_for_overwrite<char[]>(static_cast<size_t>(kMaxPieceRaw) + slice)) {}

LargeEntry::LargeEntry(const ZipArchive& archive, Facts facts, Crew& crew)
    : archive_(archive), facts_(std::move(facts)), slice_(crew.slice_), crew_(crew.inflate_),
      raw_left_(facts_.compressed), cut_(crew.cut_.get()) {
  raw_file_ = zip_fopen_index(archive.get(), facts_.index, ZIP_FL_COMPRESSED);
  if (raw_file_ == nullptr) throw archive.Error("cannot read '" + Name() + "' from");
}

LargeEntry::~LargeEntry() {
  // The crew goes on to the next large entry: what it still holds of this one is let go.
  for (const size_t ticket : tickets_) crew_.Release(ticket);
  if (raw_file_ != nullptr) zip_fclose(raw_file_);
  if (file_ != nullptr) zip_fclose(file_);
}

size_t LargeEntry::Read(const char*& slice) {
  if (file_ == nullptr) {
    if (const std::optional<size_t> n = ReadPieces(slice)) return *n;
    StartInOrder();
  }
  slice = buffer_.get();
  return ReadInOrder(buffer_.get(), slice_);
}

std::optional<size_t> LargeEntry::ReadPieces(const char*& slice) {
  while (true) {
    if (piece_ != nullptr && piece_offset_ < piece_->size) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(
          static_cast<int64_t>(slice_), piece_->size - piece_offset_));
      if (handed_ + static_cast<int64_t>(n) > facts_.size) return std::nullopt;
      slice = piece_->data.get() + piece_offset_;
      piece_offset_ += static_cast<int64_t>(n);
      handed_ += static_cast<int64_t>(n);
      handed_crc_ = libdeflate_crc32(handed_crc_, slice, n);
      return n;
    }
    if (piece_ != nullptr) {
      crew_.Release(tickets_.front());
      tickets_.pop_front();
      piece_ = nullptr;
    }
    if (tickets_.empty() && all_cut_) {
      if (handed_ == facts_.size && handed_crc_ == facts_.crc) return 0;
      return std::nullopt;
    }
    if (!CutAhead()) return std::nullopt;
    const InflateAhead::Result& result = crew_.Wait(tickets_.front());
    if (!result.good) return std::nullopt;
    piece_ = &result;
    piece_offset_ = 0;
  }
}

bool LargeEntry::CutAhead() {
  // At least the piece wanted next; more while the budget allows.
  while (!all_cut_ && (tickets_.empty() || crew_.held() < kBudget)) {
    if (const std::optional<size_t> end = FindPieceEnd()) {
      Submit(*end, false);
      continue;
    }
    if (raw_left_ == 0) {
      Submit(cut_size_, true);
      all_cut_ = true;
      break;
    }
    if (cut_size_ >= static_cast<size_t>(kMaxPieceRaw)) return false;  // not made of pieces
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(raw_left_, slice_));
    const zip_int64_t n = zip_fread(raw_file_, cut_ + cut_size_, wanted);
    if (n < 0) return false;  // the reading in order meets the fault and reports it
    cut_size_ += static_cast<size_t>(n);
    raw_left_ = n == 0 ? 0 : raw_left_ - n;
  }
  return true;
}

std::optional<size_t> LargeEntry::FindPieceEnd() {
  const std::string_view read(cut_, cut_size_);
  // The end of a piece may straddle two reads; none is looked for short of the floor.
  const size_t from = std::max(scanned_ >= 3 ? scanned_ - 3 : 0, kMinPieceRaw - kPieceEnd.size());
  for (size_t at = read.find(kPieceEnd, from); at != std::string_view::npos;
       at = read.find(kPieceEnd, at + 1)) {
    const size_t end = at + kPieceEnd.size();
    if (end + 2 > cut_size_) {
      // Decided once more has been read; the raw data's last bytes end no piece.
      scanned_ = raw_left_ > 0 ? at : cut_size_;
      return std::nullopt;
    }
    // Between the stored blocks that hold incompressible data, a block's header byte (zero)
    // and its length (ff ff) follow a zero byte of data often, with the length's complement
    // (00 00) after them; the block that starts a piece never begins with two zero bytes.
    if (read[end] != 0 || read[end + 1] != 0) return end;
  }
  scanned_ = cut_size_;
  return std::nullopt;
}

void LargeEntry::Submit(size_t length, bool last) {
  const size_t size = length + (last ? 0 : sizeof kFinalBlock);
  Buffer raw = crew_.TakeBuffer(size);
  std::memcpy(raw.get(), cut_, length);
  if (!last) std::memcpy(raw.get() + length, kFinalBlock, sizeof kFinalBlock);
  tickets_.push_back(crew_.SubmitPiece(std::move(raw), size, kMaxPieceSize));
  std::memmove(cut_, cut_ + length, cut_size_ - length);
  cut_size_ -= length;
  scanned_ = 0;
}

void LargeEntry::StartInOrder() {
  for (const size_t ticket : tickets_) crew_.Release(ticket);
  tickets_.clear();
  piece_ = nullptr;
  zip_fclose(raw_file_);
  raw_file_ = nullptr;
  file_ = zip_fopen_index(archive_.get(), facts_.index, 0);
  if (file_ == nullptr) throw archive_.Error("cannot read '" + Name() + "' from");
  buffer_.reset(new char[slice_]);
  // What was handed out already is read again and must be what the entry holds.
  uint32_t crc = 0;
  int64_t left = handed_;
  while (left > 0) {
    const size_t n = ReadInOrder(buffer_.get(), static_cast<size_t>(std::min<int64_t>(
                                                    left, static_cast<int64_t>(slice_))));
    if (n == 0) break;
    crc = libdeflate_crc32(crc, buffer_.get(), n);
    left -= static_cast<int64_t>(n);
  }
  if (left != 0 || crc != handed_crc_) {
    zip_error_t error;
    zip_error_init_with_code(&error, ZIP_ER_CRC);
    const std::string what = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Failure(what);
  }
}

size_t LargeEntry::ReadInOrder(char* buffer, size_t size) {
  const zip_int64_t n = zip_fread(file_, buffer, size);
  if (n < 0) throw Failure(zip_file_strerror(file_));
  return static_cast<size_t>(n);
}

ZipError LargeEntry::Failure(const std::string& what) const {
  return ZipError("cannot read '" + Name() + "' from '" +
                  platform::AnsiToUtf8Lossy(archive_.path()) + "': " + what);
}

std::string LargeEntry::Name() const { return platform::AnsiToUtf8Lossy(facts_.output); }

}  // namespace qv::packwell
