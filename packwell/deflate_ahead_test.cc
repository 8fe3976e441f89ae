// The crew that deflates the files of a pack: results in any order the writer asks for them,
// under any budget, the pieces of a large file as one stream, and unreadable files reported
// instead of failing the crew.
#include "packwell/deflate_ahead.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <random>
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
  size_t used = 0;
  const libdeflate_result r = libdeflate_deflate_decompress_ex(
      d, result.data.get(), static_cast<size_t>(result.compressed_size), out.data(), out.size(),
      &used, nullptr);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
  EXPECT_EQ(used, static_cast<size_t>(result.compressed_size));  // the stream ends with the data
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

// Each piece is its own deflate stream made into a continuation of the ones before it; the
// contents give the last block of a piece every kind (compressed with its own codes or fixed
// ones, or stored) and end it at every bit of a byte.
TEST(DeflateAheadTest, PiecesOfALargeFileFormOneStream) {
  std::mt19937 random(20261217);
  std::string noise(static_cast<size_t>(DeflateAhead::kPiece * 3 + 12345), '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string text = testing::TextLines(DeflateAhead::kPiece * 5 / 2);
  std::string mixed;
  for (int i = 0; i < 8; ++i) {
    mixed += text.substr(0, DeflateAhead::kPiece / 2 + 77 * i);
    mixed += noise.substr(0, DeflateAhead::kPiece / 3 + 13 * i);
    mixed += std::string(DeflateAhead::kPiece / 4 + i, static_cast<char>('a' + i));
  }
  const struct {
    const char* name;
    std::string contents;
  } cases[] = {
      {"text", text},
      {"noise", noise},
      {"zeros", std::string(DeflateAhead::kPiece * 2, '\0')},
      {"mixed", mixed},
  };
  for (const auto& c : cases) {
    ScratchFolder dir;
    WriteFile(dir / "large", c.contents);
    DeflateAhead crew(1);
    const int64_t size = static_cast<int64_t>(c.contents.size());
    const size_t first = crew.AddPieces(dir / "large", size);
    const size_t count = DeflateAhead::PieceCount(size);
    ASSERT_EQ(count, static_cast<size_t>((size + DeflateAhead::kPiece - 1) / DeflateAhead::kPiece));
    std::vector<size_t> order;
    for (size_t i = 0; i < count; ++i) order.push_back(first + i);
    crew.Start(order, 2);
    DeflateAhead::Result whole;
    std::string stream;
    for (size_t slot : order) {
      const DeflateAhead::Result& piece = crew.Wait(slot);
      ASSERT_EQ(piece.open_error, 0) << c.name;
      stream.append(reinterpret_cast<const char*>(piece.data.get()),
                    static_cast<size_t>(piece.compressed_size));
      whole.size += piece.size;
      crew.Release(slot);
    }
    whole.compressed_size = static_cast<int64_t>(stream.size());
    whole.data.reset(new unsigned char[stream.size()]);
    std::copy(stream.begin(), stream.end(), whole.data.get());
    EXPECT_TRUE(Inflate(whole) == c.contents) << c.name;
  }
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
