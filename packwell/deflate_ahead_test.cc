// The crew that deflates the files of a pack: results in any order the writer asks for them,
// under any budget, the pieces of a large file as one stream, and unreadable files reported
// instead of failing the crew.
#include "packwell/deflate_ahead.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <string>
#include <vector>

#include "packwell/test_support.h"

namespace qv::packwell {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

std::string Inflate(const DeflateAhead::Result& result) {
  std::string out(static_cast<size_t>(result.size), '\0');
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  const libdeflate_result r = libdeflate_deflate_decompress(
      d, result.data.get(), static_cast<size_t>(result.compressed_size), out.data(), out.size(),
      nullptr);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
  return out;
}

TEST(DeflateAheadTest, ResultsComeInAnyOrderUnderAnyBudget) {
  ScratchFolder dir;
  const std::vector<std::string> contents = {"x", testing::TextLines(300000),
                                             testing::NoiseBytes(200000, 3),
                                             testing::TextLines(1 << 20), "last"};
  for (size_t i = 0; i < contents.size(); ++i) WriteFile(dir / std::to_string(i), contents[i]);
  struct Case {
    int64_t budget;
    int workers;
    std::vector<size_t> asked;  // the order the writer takes the slots
  } cases[] = {
      {1, 2, {0, 1, 2, 3, 4}},          // one file at a time
      {int64_t{64} << 20, 2, {0, 1, 2, 3, 4}},
      {1, 1, {4, 0, 3, 1, 2}},          // slots taken ahead of the crew are done by the writer
      {int64_t{64} << 20, 0, {2, 1, 0, 4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "budget " << c.budget << ", workers " << c.workers);
    DeflateAhead crew(c.budget);
    for (size_t i = 0; i < contents.size(); ++i) {
      crew.Add(dir / std::to_string(i), static_cast<int64_t>(contents[i].size()));
    }
    crew.Start({0, 1, 2, 3, 4}, c.workers);
    for (size_t slot : c.asked) {
      const DeflateAhead::Result& result = crew.Wait(slot);
      ASSERT_EQ(result.open_error, 0);
      EXPECT_EQ(result.size, static_cast<int64_t>(contents[slot].size()));
      EXPECT_EQ(result.crc, libdeflate_crc32(0, contents[slot].data(), contents[slot].size()));
      EXPECT_TRUE(Inflate(result) == contents[slot]) << slot;
      crew.Release(slot);
    }
  }
}

TEST(DeflateAheadTest, PiecesOfALargeFileFormOneStream) {
  ScratchFolder dir;
  const std::string text = testing::TextLines(DeflateAhead::kPiece * 5 / 2);
  WriteFile(dir / "large", text);
  DeflateAhead crew(1);
  const size_t first = crew.AddPieces(dir / "large", static_cast<int64_t>(text.size()));
  const size_t count = DeflateAhead::PieceCount(static_cast<int64_t>(text.size()));
  ASSERT_EQ(count, 3u);
  std::vector<size_t> order;
  for (size_t i = 0; i < count; ++i) order.push_back(first + i);
  crew.Start(order, 2);
  DeflateAhead::Result whole;
  std::string stream;
  for (size_t slot : order) {
    const DeflateAhead::Result& piece = crew.Wait(slot);
    ASSERT_EQ(piece.open_error, 0);
    stream.append(reinterpret_cast<const char*>(piece.data.get()),
                  static_cast<size_t>(piece.compressed_size));
    whole.size += piece.size;
    crew.Release(slot);
  }
  whole.compressed_size = static_cast<int64_t>(stream.size());
  whole.data.reset(new unsigned char[stream.size()]);
  std::copy(stream.begin(), stream.end(), whole.data.get());
  EXPECT_TRUE(Inflate(whole) == text);
}

TEST(DeflateAheadTest, AnUnreadableFileIsReportedAndTheRestGoOn) {
  ScratchFolder dir;
  WriteFile(dir / "a", "aaaa");
  DeflateAhead crew;
  crew.Add(dir / "gone", 10);
  crew.Add(dir / "a", 4);
  crew.Start({0, 1}, 2);
  EXPECT_NE(crew.Wait(0).open_error, 0);
  EXPECT_EQ(Inflate(crew.Wait(1)), "aaaa");
}

}  // namespace
}  // namespace qv::packwell
