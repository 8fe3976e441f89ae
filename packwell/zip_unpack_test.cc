// The unpack reader on its own: what it does with output files that exist already, archives
// larger than its read buffer, damaged deflated data, and a stopped run.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "packwell/deflate_ahead.h"
#include "packwell/test_support.h"
#include "packwell/zip_unpack.h"

namespace qv::packwell {
namespace {

using testing::FilesBelow;
using testing::MakeZip;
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

// A lead byte followed by no valid trail byte: a name the file system has no form for. The
// run fails as for any file it cannot write, after what came before it.
TEST(UnpackArchiveTest, AnEntryNameWithoutAFileFormFailsTheRun) {
  ScratchFolder dir;
  MakeZip(dir / "in.zip", {{"a.txt", "A"}, {"\x81.gc", "bad"}, {"c.txt", "C"}});
  ScratchFolder target;
  FixedAnswer events(ExistingFile::kOverwrite);
  EXPECT_THROW(UnpackArchive({dir / "in.zip", target.path() + "/", std::nullopt}, events),
               ZipError);
  EXPECT_EQ(FilesBelow(target.path()), std::vector<std::string>{"a.txt"});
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
                  (!crc_only && message.ends_with("Zlib error: data error")))
          << message;
      EXPECT_EQ(testing::ThreadCount(), threads);
      EXPECT_EQ(ReadFile(target / "a.txt"), "existing");
      EXPECT_EQ(FilesBelow(target.path()), std::vector<std::string>{"a.txt"});
    }
  }
}

void Put(std::string* out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An archive of one deflated entry "big" whose raw data is `deflated`.
std::string OneEntryZip(const std::string& contents, const std::string& deflated) {
  const uint32_t crc = libdeflate_crc32(0, contents.data(), contents.size());
  std::string b;
  const auto fields = [&](std::string* out) {
    Put(out, 20, 2);
    Put(out, 0, 2);
    Put(out, 8, 2);
    Put(out, 0x5021, 4);
    Put(out, crc, 4);
    Put(out, deflated.size(), 4);
    Put(out, contents.size(), 4);
    Put(out, 3, 2);
    Put(out, 0, 2);
  };
  Put(&b, 0x04034b50, 4);
  fields(&b);
  b += "big" + deflated;
  const size_t directory = b.size();
  Put(&b, 0x02014b50, 4);
  Put(&b, 20, 2);
  fields(&b);
  Put(&b, 0, 2);
  Put(&b, 0, 2);
  Put(&b, 0, 2);
  Put(&b, 0, 4);
  Put(&b, 0, 4);
  b += "big";
  const size_t directory_size = b.size() - directory;
  Put(&b, 0x06054b50, 4);
  Put(&b, 0, 4);
  Put(&b, 1, 2);
  Put(&b, 1, 2);
  Put(&b, directory_size, 4);
  Put(&b, directory, 4);
  Put(&b, 0, 2);
  return b;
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
    EXPECT_EQ(testing::ThreadCount(), threads);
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
    EXPECT_EQ(testing::ThreadCount(), threads);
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
  EXPECT_EQ(testing::ThreadCount(), threads);
  EXPECT_TRUE(FilesBelow(target.path()).empty());
}

}  // namespace
}  // namespace qv::packwell
