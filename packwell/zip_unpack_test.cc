// The unpack reader on its own: what it does with output files that exist already, archives
// larger than its read buffer, damaged deflated data, and a stopped run.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>

#include "packwell/deflate_ahead.h"
#include "packwell/test_support.h"
#include "packwell/zip_unpack.h"
#include "platform/files.h"

namespace qv::packwell {
namespace {

using testing::FilesBelow;
using testing::MakeZip;
using testing::OneEntryZip;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// Takes every entry and gives one fixed answer for existing files, recording the questions.
class FixedAnswer : public UnpackEvents {
 public:
  explicit FixedAnswer(ExistingFile answer) : answer_(answer) {}
  bool Begin(const std::string&) override { return true; }
  void Progress(const RunProgress&) override {}
  bool Cancelled() override { return false; }
  ExistingFile FileExists(const std::string& path) override {
    asked.push_back(path);
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  ExistingFile answer_;
};

TEST(UnpackArchiveTest, ExistingFilesFollowTheAnswer) {
  struct Case {
    const char* name;
    ExistingFile answer;
    RunEnd end;
    const char* a_after;
    std::vector<std::string> files;
  } cases[] = {
      {"overwrite", ExistingFile::kOverwrite, RunEnd::kDone, "new", {"a.txt", "sub/b.txt"}},
      {"skip", ExistingFile::kSkip, RunEnd::kDone, "old", {"a.txt", "sub/b.txt"}},
      {"cancel", ExistingFile::kCancel, RunEnd::kCancelled, "old", {"a.txt"}},
  };
  ScratchFolder dir;
  MakeZip(dir / "in.zip", {{"a.txt", "new"}, {"sub/b.txt", "B"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder target;
    WriteFile(target / "a.txt", "old");
    FixedAnswer events(c.answer);
    EXPECT_EQ(UnpackArchive({dir / "in.zip", target.path() + "/", std::nullopt}, events), c.end);
    EXPECT_EQ(events.asked, std::vector<std::string>{target / "a.txt"});
    EXPECT_EQ(ReadFile(target / "a.txt"), c.a_after);
    EXPECT_EQ(FilesBelow(target.path()), c.files);
  }
}

TEST(UnpackArchiveTest, AFolderInTheWayFailsWithoutAQuestion) {
  ScratchFolder dir;
  MakeZip(dir / "in.zip", {{"a.txt", "new"}});
  WriteFile(dir / "out/a.txt/inside", "kept");
  FixedAnswer events(ExistingFile::kOverwrite);
  EXPECT_THROW(UnpackArchive({dir / "in.zip", dir / "out/", std::nullopt}, events), ZipError);
  EXPECT_TRUE(events.asked.empty());
  EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"a.txt/inside"});
}

// Names that cannot be written: a lead byte followed by no valid trail byte (no form on the
// file system), a name longer than any file system takes, and a name that one entry needs as
// a file and another as a folder. Every name is checked first: the run fails before it writes
// anything, not half-way.
TEST(UnpackArchiveTest, ANameThatCannotBeWrittenFailsTheRunBeforeAnyWrite) {
  const std::vector<std::pair<std::string, std::string>> cases[] = {
      {{"a.txt", "A"}, {"\x81.gc", "bad"}, {"c.txt", "C"}},
      {{"a.txt", "A"}, {"sub/" + std::string(300, 'n') + "/c.txt", "C"}},
      {{"a.txt", "A"}, {"b", "file"}, {"b/c.txt", "C"}},
      {{"a.txt", "A"}, {"b/c.txt", "C"}, {"b", "file"}},
  };
  ScratchFolder dir;
  for (const auto& entries : cases) {
    SCOPED_TRACE(entries[1].first.substr(0, 20));
    MakeZip(dir / "in.zip", entries);
    ScratchFolder target;
    FixedAnswer events(ExistingFile::kOverwrite);
    EXPECT_THROW(UnpackArchive({dir / "in.zip", target.path() + "/", std::nullopt}, events),
                 ZipError);
    EXPECT_TRUE(FilesBelow(target.path()).empty());
  }
}

// Links placed in the target before the run, to folders outside it: an entry whose way leads
// through one is refused and nothing is written (or replaced) outside, whatever the answer
// to existing files, at any depth, and for a link in place of the file itself.
TEST(UnpackArchiveTest, LinksInTheTargetAreNeverWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "making links takes rights a test run has not";
#else
  ScratchFolder dir;
  MakeZip(dir / "in.zip", {{"a.txt", "A"},
                           {"sub/c.txt", "evil"},
                           {"sub/new.txt", "evil"},
                           {"d/deeper/e.txt", "evil"},
                           {"f.txt", "evil"}});
  for (const ExistingFile answer : {ExistingFile::kOverwrite, ExistingFile::kSkip}) {
    for (const char* entry : {"sub/c.txt", "d/deeper/e.txt", "f.txt"}) {
      SCOPED_TRACE(entry);
      ScratchFolder outside;
      WriteFile(outside / "c.txt", "outside");
      WriteFile(outside / "deeper/e.txt", "outside");
      WriteFile(outside / "f.txt", "outside");
      ScratchFolder target;
      ASSERT_TRUE(platform::CreateDirectories(target / "d"));
      const std::string link = std::string(entry) == "sub/c.txt" ? target / "sub"
                               : std::string(entry) == "f.txt"   ? target / "f.txt"
                                                                 : target / "d/deeper";
      const std::string to = std::string(entry) == "f.txt"       ? outside / "f.txt"
                             : std::string(entry) == "sub/c.txt" ? outside.path()
                                                                 : outside / "deeper";
      ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
      FixedAnswer events(answer);
      const std::vector<std::string> only{entry, "sub/new.txt"};
      try {
        UnpackArchive({dir / "in.zip", target.path() + "/", only}, events);
        // Only a skipped link may let the run end well, having written nothing through it.
        EXPECT_TRUE(answer == ExistingFile::kSkip && std::string(entry) == "f.txt");
      } catch (const ZipError&) {
      }
      EXPECT_EQ(FilesBelow(outside.path()),
                (std::vector<std::string>{"c.txt", "deeper/e.txt", "f.txt"}));
      EXPECT_EQ(ReadFile(outside / "c.txt"), "outside");
      EXPECT_EQ(ReadFile(outside / "deeper/e.txt"), "outside");
      EXPECT_EQ(ReadFile(outside / "f.txt"), "outside");
    }
  }
#endif
}

// Each file is written under another name and takes its own only when complete: at any
// moment of the write (a kill, say), the entry's name holds nothing or the old file.
class WatchTheName : public FixedAnswer {
 public:
  WatchTheName() : FixedAnswer(ExistingFile::kOverwrite) {}
  void Progress(const RunProgress& progress) override {
    if (progress.file_percent < 100) {
      const std::string now = platform::FileExists(progress.item) ? ReadFile(progress.item) : "";
      if (now != "" && now != "old") seen_part = true;
      ++looks;
    }
  }
  bool seen_part = false;
  int looks = 0;
};

TEST(UnpackArchiveTest, NoEntryNameEverHoldsAPartOfItsFile) {
  ScratchFolder dir;
  const std::string text = testing::TextLines(6 << 20);
  MakeZip(dir / "in.zip", {{"new.txt", text}, {"old.txt", text}, {"sub/small.txt", "s"}});
  ScratchFolder target;
  WriteFile(target / "old.txt", "old");
  WatchTheName events;
  EXPECT_EQ(UnpackArchive({dir / "in.zip", target.path() + "/", std::nullopt}, events),
            RunEnd::kDone);
  EXPECT_GT(events.looks, 10);
  EXPECT_FALSE(events.seen_part);
  EXPECT_EQ(FilesBelow(target.path()),
            (std::vector<std::string>{"new.txt", "old.txt", "sub/small.txt"}));
  EXPECT_TRUE(ReadFile(target / "old.txt") == text);
}

TEST(UnpackArchiveTest, EntriesBeyondTheReadBufferComeOutWhole) {
  const std::string noise = testing::NoiseBytes(3 << 20, 7);
  const std::string text = testing::TextLines(2 << 20);
  ScratchFolder dir;
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "deflated");
    MakeZip(dir / "big.zip", {{"small1", "1"}, {"noise", noise}, {"text", text}, {"small2", "2"}},
            stored);
    ScratchFolder target;
    FixedAnswer events(ExistingFile::kOverwrite);
    EXPECT_EQ(UnpackArchive({dir / "big.zip", target.path() + "/", std::nullopt}, events),
              RunEnd::kDone);
    EXPECT_EQ(ReadFile(target / "small1"), "1");
    EXPECT_TRUE(ReadFile(target / "noise") == noise);
    EXPECT_TRUE(ReadFile(target / "text") == text);
    EXPECT_EQ(ReadFile(target / "small2"), "2");
  }
}

// A small entry is inflated whole by the crew, a large one streamed by a thread of its own;
// damage early, in the middle or near the end of the data, or a CRC that does not match, fails
// the run either way.
TEST(UnpackArchiveTest, DamagedDeflatedDataFailsAndLeavesNothing) {
  for (const size_t size : {size_t{300000}, size_t{6} << 20}) {
    const std::string text = testing::TextLines(size);
    ScratchFolder dir;
    MakeZip(dir / "in.zip", {{"a.txt", text}, {"b.txt", "b"}});
    std::string bytes = ReadFile(dir / "in.zip");
    // The data of the first entry starts after its 30-byte local header, name and extra field.
    const size_t data = 30 + 5 + (static_cast<unsigned char>(bytes[28]) |
                                  static_cast<unsigned char>(bytes[29]) << 8);
    const size_t compressed = static_cast<unsigned char>(bytes[18]) |
                              static_cast<unsigned char>(bytes[19]) << 8 |
                              static_cast<size_t>(static_cast<unsigned char>(bytes[20])) << 16;
    std::vector<std::string> damaged_copies;
    for (size_t at : {data + 2, data + 400, data + 4000, data + compressed / 2,
                      data + compressed - 20}) {
      std::string damaged = bytes;
      for (size_t i = at; i < at + 16; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
      damaged_copies.push_back(damaged);
    }
    // The CRC in the local header and in the central directory, one bit changed in both.
    std::string wrong_crc = bytes;
    wrong_crc[14] = static_cast<char>(wrong_crc[14] ^ 1);
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    wrong_crc[central + 16] = static_cast<char>(wrong_crc[central + 16] ^ 1);
    damaged_copies.push_back(wrong_crc);
    for (size_t i = 0; i < damaged_copies.size(); ++i) {
      SCOPED_TRACE(std::to_string(size) + " bytes, damage " + std::to_string(i));
      WriteFile(dir / "damaged.zip", damaged_copies[i]);
      ScratchFolder target;
      WriteFile(target / "a.txt", "existing");
      FixedAnswer events(ExistingFile::kOverwrite);
      const size_t threads = testing::ThreadCount();
      std::string message;
      try {
        UnpackArchive({dir / "damaged.zip", target.path() + "/", std::nullopt}, events);
      } catch (const ZipError& e) {
        message = e.what();
      }
      // Worded alike whichever way the entry was read.
      const bool crc_only = i + 1 == damaged_copies.size();
      EXPECT_TRUE(message.ends_with("CRC error") ||
                  (!crc_only && (message.ends_with("Zlib error: data error") ||
                                 message.ends_with("(the data is not of the stated size)"))))
          << message;
      EXPECT_EQ(testing::ThreadCountOnceSettled(threads), threads);
      EXPECT_EQ(ReadFile(target / "a.txt"), "existing");
      EXPECT_EQ(FilesBelow(target.path()), std::vector<std::string>{"a.txt"});
    }
  }
}

// The raw deflate data a pack writes for a large file: its pieces laid end to end.
std::string DeflatedInPieces(const std::string& path, const std::string& contents) {
  DeflateAhead crew(int64_t{64} << 20);
  const size_t first = crew.AddPieces(path, static_cast<int64_t>(contents.size()));
  std::vector<size_t> order(DeflateAhead::PieceCount(static_cast<int64_t>(contents.size())));
  for (size_t i = 0; i < order.size(); ++i) order[i] = first + i;
  crew.Start(order, 0);
  std::string out;
  for (const size_t slot : order) {
    const DeflateAhead::Result& piece = crew.Wait(slot);
    out.append(reinterpret_cast<const char*>(piece.data.get()),
               static_cast<size_t>(piece.compressed_size));
    crew.Release(slot);
  }
  return out;
}

// zlib's stream with a sync flush every 256 KiB: the same marks between blocks as a pack's
// pieces, but every part refers back into the one before.
std::string DeflatedWithSyncFlushes(const std::string& contents) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, contents.size()) + 4096, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  for (size_t at = 0; at < contents.size(); at += 256 << 10) {
    const size_t n = std::min<size_t>(256 << 10, contents.size() - at);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(contents.data() + at));
    z.avail_in = static_cast<uInt>(n);
    deflate(&z, at + n == contents.size() ? Z_FINISH : Z_SYNC_FLUSH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A large entry is inflated piece by piece on the crew when a pack made it, and in order by
// libzip when it is not made of pieces that stand alone, even when that shows only after some
// of it has been written; damage fails the run whichever way it is read.
TEST(UnpackArchiveTest, LargeEntriesOfEveryShapeComeOutRight) {
  ScratchFolder dir;
  const std::string text = testing::TextLines(6 << 20);
  // Noise with the bytes that end a piece all through it: stored blocks hold them, so the cuts
  // there are not where pieces end.
  std::string marked = testing::NoiseBytes(5 << 20, 3);
  for (size_t at = 1000; at + 4 < marked.size(); at += 40000) {
    marked.replace(at, 4, "\0\0\xff\xff", 4);
  }
  WriteFile(dir / "text", text);
  WriteFile(dir / "marked", marked);
  std::string damaged = DeflatedInPieces(dir / "text", text);
  for (size_t i = 0; i < 16; ++i) damaged[damaged.size() / 2 + i] ^= 0x5a;
  // Good pieces whose content is one byte off the CRC the directory states.
  std::string one_byte_off = text;
  one_byte_off[text.size() / 3] ^= 1;
  const struct {
    const char* name;
    const std::string& contents;
    std::string deflated;
    bool good;
  } cases[] = {
      {"pieces", text, DeflatedInPieces(dir / "text", text), true},
      {"pieces of noise with marks", marked, DeflatedInPieces(dir / "marked", marked), true},
      {"sync flushes", text, DeflatedWithSyncFlushes(text), true},
      {"damaged piece", text, damaged, false},
      {"pieces one byte off their CRC", one_byte_off, DeflatedInPieces(dir / "text", text), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "in.zip", OneEntryZip(c.contents, c.deflated));
    ScratchFolder target;
    FixedAnswer events(ExistingFile::kOverwrite);
    const size_t threads = testing::ThreadCount();
    if (c.good) {
      EXPECT_EQ(UnpackArchive({dir / "in.zip", target.path() + "/", std::nullopt}, events),
                RunEnd::kDone);
      EXPECT_TRUE(ReadFile(target / "big") == c.contents);
    } else {
      EXPECT_THROW(UnpackArchive({dir / "in.zip", target.path() + "/", std::nullopt}, events),
                   ZipError);
      EXPECT_TRUE(FilesBelow(target.path()).empty());
    }
    EXPECT_EQ(testing::ThreadCountOnceSettled(threads), threads);
  }
}

// Unpacks `archive` into a fresh folder; true when the run ends well. A failure leaves
// nothing in the folder.
bool UnpacksWell(const std::string& archive) {
  ScratchFolder target;
  FixedAnswer events(ExistingFile::kOverwrite);
  const size_t threads = testing::ThreadCount();
  bool good = false;
  try {
    good = UnpackArchive({archive, target.path() + "/", std::nullopt}, events) == RunEnd::kDone;
  } catch (const ZipError&) {
    EXPECT_TRUE(FilesBelow(target.path()).empty());
  }
  EXPECT_EQ(testing::ThreadCountOnceSettled(threads), threads);
  return good;
}

// A size stated in the directory that the data contradicts fails the entry, whichever way it
// is read: inflated whole by the crew, streamed, or in pieces.
TEST(UnpackArchiveTest, StatedSizesThatContradictTheDataFail) {
  ScratchFolder dir;
  const std::string small = testing::TextLines(150000);
  const std::string large = testing::TextLines(6 << 20);
  WriteFile(dir / "large", large);
  const std::string small_deflated = DeflatedWithSyncFlushes(small);
  const std::string large_pieces = DeflatedInPieces(dir / "large", large);
  const int64_t n = static_cast<int64_t>(small.size());
  const int64_t m = static_cast<int64_t>(large.size());
  const struct {
    const std::string& contents;
    const std::string& deflated;
    int64_t stated;
  } cases[] = {
      {small, small_deflated, 10},    {small, small_deflated, n - 1},
      {small, small_deflated, n + 1}, {small, small_deflated, 9000000},
      {large, large_pieces, 1000},    {large, large_pieces, m - 1},
      {large, large_pieces, m + 1},   {large, large_pieces, 2 * m},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.contents.size()) + " stated as " + std::to_string(c.stated));
    WriteFile(dir / "in.zip", OneEntryZip(c.contents, c.deflated, c.stated));
    EXPECT_FALSE(UnpacksWell(dir / "in.zip"));
  }
  WriteFile(dir / "in.zip", OneEntryZip(small, small_deflated));
  EXPECT_TRUE(UnpacksWell(dir / "in.zip"));
}

// Central records that share one local entry: a small archive that would unpack as much more
// data than it holds is refused before anything is written.
TEST(UnpackArchiveTest, EntriesThatOverlapAreRefused) {
  ScratchFolder dir;
  const std::string text = testing::TextLines(1 << 20);
  const std::string deflated = DeflatedWithSyncFlushes(text);
  WriteFile(dir / "one.zip", OneEntryZip(text, deflated));
  EXPECT_TRUE(UnpacksWell(dir / "one.zip"));
  for (const int records : {2, 200}) {
    SCOPED_TRACE(records);
    WriteFile(dir / "many.zip", OneEntryZip(text, deflated, -1, records));
    EXPECT_FALSE(UnpacksWell(dir / "many.zip"));
  }
}

// An archive has at least its end record: an empty file, or one cut off before the end
// record, is damaged, for a listing as for an unpack.
TEST(UnpackArchiveTest, AnArchiveWithoutItsEndRecordIsDamaged) {
  ScratchFolder dir;
  MakeZip(dir / "good.zip", {{"a.txt", "A"}});
  const std::string good = ReadFile(dir / "good.zip");
  for (const std::string& bytes : {std::string(), good.substr(0, good.size() - 22)}) {
    SCOPED_TRACE(bytes.size());
    WriteFile(dir / "bad.zip", bytes);
    EXPECT_THROW(ListArchive(dir / "bad.zip"), ZipError);
    EXPECT_FALSE(UnpacksWell(dir / "bad.zip"));
  }
  // An archive of no entries (its end record alone) is still one.
  WriteFile(dir / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_TRUE(ListArchive(dir / "empty.zip").empty() && UnpacksWell(dir / "empty.zip"));
}

// Bits of a raw deflate stream, first bit lowest.
class Bits {
 public:
  void Add(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Push((value >> i) & 1);
  }
  // A Huffman code, its highest bit first.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Push((code >> i) & 1);
  }
  void Align() {
    while (used_ != 0) Push(0);
  }
  void Bytes(const std::string& bytes) {
    Align();
    out_ += bytes;
  }
  std::string out() {
    Align();
    return out_;
  }

 private:
  void Push(uint32_t bit) {
    if (used_ == 0) out_.push_back('\0');
    out_.back() = static_cast<char>(out_.back() | (bit << used_));
    used_ = (used_ + 1) % 8;
  }
  std::string out_;
  int used_ = 0;
};

// A stored block of `data`.
void StoredBlock(Bits& bits, const std::string& data, bool final) {
  bits.Add(final ? 1 : 0, 1);
  bits.Add(0, 2);
  std::string header;
  testing::PutLittleEndian(&header, data.size(), 2);
  testing::PutLittleEndian(&header, ~data.size() & 0xFFFF, 2);
  bits.Bytes(header + data);
}

// A block of fixed codes copying 3 bytes with the literal/length code `length_code` (286 or
// 287: reserved; 257: three bytes) and distance code `distance_code` (30 or 31: reserved; 0:
// one byte back), after `history` in a stored block.
std::string ReservedCodeStream(int length_code, int distance_code, bool final = true) {
  Bits bits;
  StoredBlock(bits, testing::TextLines(40000), false);
  bits.Add(final ? 1 : 0, 1);
  bits.Add(1, 2);
  bits.Code(0x30 + 'a', 8);
  if (length_code >= 280) {
    bits.Code(0xC0 + (length_code - 280), 8);
  } else {
    bits.Code(length_code - 256, 7);
  }
  bits.Code(static_cast<uint32_t>(distance_code), 5);
  if (distance_code >= 4) bits.Add(0, 13);   // the extra bits of the largest distance codes
  bits.Code(0, 7);                           // end of block
  if (!final) StoredBlock(bits, "", false);  // a piece ends here
  return bits.out();
}

// What a decoder that takes the reserved codes for others would read from a stream; "" when
// it cannot read it.
std::string LenientReading(const std::string& deflated) {
  std::string out(64 << 20, '\0');
  size_t made = 0;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  const bool read = libdeflate_deflate_decompress(d, deflated.data(), deflated.size(), out.data(),
                                                  out.size(), &made) == LIBDEFLATE_SUCCESS;
  libdeflate_free_decompressor(d);
  out.resize(read ? made : 0);
  return out;
}

// The literal/length codes 286 and 287 and the distance codes 30 and 31 are reserved: a stream
// using one is damaged, in a small entry, a large one read in pieces and one read in order,
// even when the directory's CRC is that of a reading that takes them for other codes.
TEST(UnpackArchiveTest, ReservedDeflateCodesFailEveryEntry) {
  ScratchFolder dir;
  const std::string text = testing::TextLines(6 << 20);
  WriteFile(dir / "text", text);
  const std::string pieces = DeflatedInPieces(dir / "text", text);
  for (const auto& [length_code, distance_code] :
       {std::pair{286, 0}, std::pair{287, 0}, std::pair{257, 30}, std::pair{257, 31}}) {
    const std::string shape = std::to_string(length_code) + "/" + std::to_string(distance_code);
    const std::string small = ReservedCodeStream(length_code, distance_code);
    // A piece of its own before a pack's pieces; and the same after sync-flushed data, which
    // is read in order.
    const std::string large = ReservedCodeStream(length_code, distance_code, false) + pieces;
    std::string flushed = DeflatedWithSyncFlushes(text);
    flushed[0] = static_cast<char>(flushed[0] & ~1);  // its first block is no longer the last
    const std::string in_order = ReservedCodeStream(length_code, distance_code, false) + flushed;
    for (const auto& [name, stream] : {std::pair{"small", &small}, std::pair{"pieces", &large},
                                       std::pair{"in order", &in_order}}) {
      SCOPED_TRACE(shape + " " + name);
      const std::string lenient = LenientReading(*stream);
      ASSERT_FALSE(lenient.empty());
      WriteFile(dir / "in.zip", OneEntryZip(lenient, *stream));
      EXPECT_FALSE(UnpacksWell(dir / "in.zip"));
    }
  }
}

// Stops the run at the `stop_at`-th question.
class StopAt : public FixedAnswer {
 public:
  explicit StopAt(int stop_at) : FixedAnswer(ExistingFile::kOverwrite), stop_at_(stop_at) {}
  bool Cancelled() override { return ++asked_ >= stop_at_; }

 private:
  int stop_at_;
  int asked_ = 0;
};

TEST(UnpackArchiveTest, AStoppedRunLeavesNoWorkerAndNoHalfFile) {
  ScratchFolder dir;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 40; ++i) {
    entries.emplace_back("f" + std::to_string(100 + i), testing::TextLines(200000 + i));
  }
  entries.emplace_back("large", testing::TextLines(5 << 20));
  MakeZip(dir / "in.zip", entries);
  // Two questions per small entry (before it and after its one piece): 85 stops inside "large".
  for (const int stop_at : {3, 85}) {
    SCOPED_TRACE(stop_at);
    ScratchFolder target;
    const size_t threads = testing::ThreadCount();
    StopAt events(stop_at);
    EXPECT_EQ(UnpackArchive({dir / "in.zip", target.path() + "/", std::nullopt}, events),
              RunEnd::kCancelled);
    EXPECT_EQ(testing::ThreadCountOnceSettled(threads), threads);
    // The files written so far are whole; the one being written when the run stopped is gone.
    for (const std::string& name : FilesBelow(target.path())) {
      const auto entry = std::find_if(entries.begin(), entries.end(),
                                      [&](const auto& e) { return e.first == name; });
      ASSERT_NE(entry, entries.end()) << name;
      EXPECT_TRUE(ReadFile(target / name) == entry->second) << name;
    }
  }
  // Inside a large entry whose pieces the crew inflates side by side.
  const std::string text = testing::TextLines(6 << 20);
  WriteFile(dir / "text", text);
  WriteFile(dir / "pieces.zip", OneEntryZip(text, DeflatedInPieces(dir / "text", text)));
  ScratchFolder target;
  const size_t threads = testing::ThreadCount();
  StopAt events(3);
  EXPECT_EQ(UnpackArchive({dir / "pieces.zip", target.path() + "/", std::nullopt}, events),
            RunEnd::kCancelled);
  EXPECT_EQ(testing::ThreadCountOnceSettled(threads), threads);
  EXPECT_TRUE(FilesBelow(target.path()).empty());
}

}  // namespace
}  // namespace qv::packwell
