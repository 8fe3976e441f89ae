#include "packwell/byte_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace qv::packwell {
namespace {

constexpr size_t kRing = 64 * 1024;

bool InRing(const char* block, const char* region) {
  return block >= region && block < region + kRing;
}

TEST(ByteRingTest, SpaceComesBackOnlyWhenTheBlocksBeforeItAreBack) {
  constexpr size_t kUnit = kRing / 16;
  ByteRing ring(kRing);
  Buffer a = ring.Take(6 * kUnit);
  char* const region = a.get();
  Buffer b = ring.Take(6 * kUnit);
  EXPECT_EQ(b.get(), region + 6 * kUnit);
  // b is back before a: its space stays taken while a is out.
  ring.Give(std::move(b));
  Buffer c = ring.Take(6 * kUnit);
  EXPECT_FALSE(InRing(c.get(), region));  // no room: from the heap
  ring.Give(std::move(c));
  ring.Give(std::move(a));
  // All back: the ring starts again at its beginning.
  Buffer d = ring.Take(kRing);
  EXPECT_EQ(d.get(), region);
  ring.Give(std::move(d));
  // Wrapping around: a block that does not fit after the newest goes before the oldest.
  Buffer e = ring.Take(6 * kUnit);
  Buffer f = ring.Take(6 * kUnit);
  ring.Give(std::move(e));
  Buffer g = ring.Take(5 * kUnit);
  EXPECT_EQ(g.get(), region);
  Buffer h = ring.Take(kUnit);  // between g and f
  EXPECT_EQ(h.get(), region + 5 * kUnit);
  Buffer i = ring.Take(1);  // no room between h and f any more
  EXPECT_FALSE(InRing(i.get(), region));
  ring.Give(std::move(f));
  Buffer j = ring.Take(2 * kUnit);  // after h, where f was
  EXPECT_EQ(j.get(), region + 6 * kUnit);
}

// Blocks taken in turn and given back in a shuffled order near the order taken, as the crew
// does: no block ever overlaps another that is still out, and every block given back is found
// (the whole ring is free at the end).
TEST(ByteRingTest, BlocksOutNeverOverlap) {
  std::mt19937 random(20261217);
  ByteRing ring(kRing);
  char* region;
  {
    Buffer whole = ring.Take(kRing);
    region = whole.get();
    ring.Give(std::move(whole));
  }
  struct Out {
    Buffer buffer;
    size_t size;
    unsigned char mark;
  };
  std::vector<Out> out;
  unsigned char mark = 0;
  for (int round = 0; round < 20000; ++round) {
    if (out.size() < 12 && random() % 3 != 0) {
      const size_t size = 1 + random() % (kRing / 4);
      Buffer buffer = ring.Take(size);
      std::memset(buffer.get(), ++mark, size);
      out.push_back(Out{std::move(buffer), size, mark});
    } else if (!out.empty()) {
      // Mostly one of the oldest, sometimes any.
      const size_t k = random() % 4 == 0 ? random() % out.size()
                                         : random() % std::min<size_t>(out.size(), 3);
      const Out& gone = out[k];
      for (size_t n = 0; n < gone.size; ++n) {
        ASSERT_EQ(static_cast<unsigned char>(gone.buffer.get()[n]), gone.mark)
            << "round " << round;
      }
      ring.Give(std::move(out[k].buffer));
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  for (Out& left : out) ring.Give(std::move(left.buffer));
  EXPECT_EQ(ring.Take(kRing).get(), region);
}

}  // namespace
}  // namespace qv::packwell
