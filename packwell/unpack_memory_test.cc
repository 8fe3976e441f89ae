// The memory an unpack takes, counted at every allocation of this program: it must not grow
// with the number of pieces a large entry is cut into, however small an archive makes them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "packwell/test_support.h"
#include "packwell/zip_unpack.h"
#include "platform/files.h"

namespace {

std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_peak{0};

void* Counted(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const int64_t now = g_held += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Uncounted(void* p) {
  if (p == nullptr) return;
  g_held -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return Counted(size); }
void* operator new[](size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace qv::packwell {
namespace {

using testing::PutLittleEndian;
using testing::ScratchFolder;

class TakeAll : public UnpackEvents {
 public:
  bool Begin(const std::string&) override { return true; }
  void Progress(const RunProgress&) override {}
  bool Cancelled() override { return false; }
  ExistingFile FileExists(const std::string&) override { return ExistingFile::kOverwrite; }
};

// A stored block of `data`, not the last, starting on a byte boundary.
std::string StoredBlock(const std::string& data) {
  std::string block(1, '\0');
  PutLittleEndian(&block, data.size(), 2);
  PutLittleEndian(&block, ~data.size() & 0xFFFF, 2);
  return block + data;
}

// The peak of the memory held while unpacking an entry of 5 MiB that starts with `pieces`
// empty pieces of 6 bytes each (an empty block of fixed codes, then an empty stored block:
// where a piece may end), and goes on in stored blocks with a piece's end every 16 of them.
int64_t PeakUnpacking(int pieces) {
  std::string contents, deflated;
  for (int i = 0; i < pieces; ++i) deflated.append("\x02\x00\x00\x00\xff\xff", 6);
  const std::string text = testing::TextLines(5 << 20);
  for (size_t at = 0, block = 0; at < text.size(); at += 60000, ++block) {
    const std::string data = text.substr(at, 60000);
    deflated += StoredBlock(data);
    if (block % 16 == 15) deflated += StoredBlock("");
    contents += data;
  }
  deflated.append("\x03\x00", 2);  // an empty last block of fixed codes
  ScratchFolder dir;
  testing::WriteFile(dir / "in.zip", testing::OneEntryZip(contents, deflated));
  EXPECT_TRUE(platform::CreateDirectories(dir / "out"));
  TakeAll events;
  g_peak = g_held.load();
  const int64_t before = g_held;
  EXPECT_EQ(UnpackArchive({dir / "in.zip", dir.path() + "/out/", std::nullopt}, events),
            RunEnd::kDone);
  EXPECT_TRUE(testing::ReadFile(dir / "out/big") == contents);
  return g_peak - before;
}

// The unpack's memory is its read-ahead (the ring the pieces take their room from, about
// 11 MiB, and the pieces in flight when the ring has no room for them) and buffers of fixed
// size: within 32 MiB, however many pieces. How the pieces fall in the ring moves the peak a
// few MiB from run to run; a record kept per piece would add tens of MiB.
TEST(UnpackMemoryTest, ThePeakDoesNotGrowWithThePieceCount) {
  constexpr int64_t kBound = int64_t{32} << 20;
  for (const int pieces : {20000, 400000}) {
    SCOPED_TRACE(pieces);
    EXPECT_LT(PeakUnpacking(pieces), kBound);
  }
}

}  // namespace
}  // namespace qv::packwell
