// Large blocks: whole large pages, usable from the first byte to the last, apart from each
// other, and handed on whole by a move.
#include "platform/bulk_allocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace qv::platform {
namespace {

TEST(LargeBlockTest, SizesAreWholeLargePagesAndEveryByteIsUsable) {
  constexpr size_t kPage = LargeBlock::kLargePage;
  const struct {
    size_t asked, expected;
  } cases[] = {{0, kPage}, {1, kPage}, {kPage, kPage}, {kPage + 1, 2 * kPage},
               {3 * kPage - 5, 3 * kPage}};
  for (const auto& c : cases) {
    LargeBlock block(c.asked);
    ASSERT_EQ(block.size(), c.expected) << c.asked;
    std::memset(block.data(), 0x5A, block.size());
    EXPECT_EQ(block.data()[0], 0x5A);
    EXPECT_EQ(block.data()[block.size() - 1], 0x5A);
  }
}

TEST(LargeBlockTest, BlocksDoNotOverlapAndAMoveHandsTheBlockOn) {
  LargeBlock a(1), b(1);
  const auto a_start = reinterpret_cast<uintptr_t>(a.data());
  const auto b_start = reinterpret_cast<uintptr_t>(b.data());
  EXPECT_TRUE(a_start + a.size() <= b_start || b_start + b.size() <= a_start);
  a.data()[7] = 'x';
  char* const data = a.data();
  LargeBlock moved(std::move(a));
  EXPECT_EQ(moved.data(), data);
  EXPECT_EQ(moved.data()[7], 'x');
  EXPECT_EQ(a.data(), nullptr);  // NOLINT(bugprone-use-after-move): a moved block is empty
  EXPECT_EQ(a.size(), 0u);
}

}  // namespace
}  // namespace qv::platform
