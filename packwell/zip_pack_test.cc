// The pack writer on its own: files larger than its read buffer, and a file that goes away
// between the folder walk and the write.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "packwell/test_support.h"
#include "packwell/zip_pack.h"
#include "packwell/zip_unpack.h"
#include "platform/files.h"

namespace qv::packwell {
namespace {

using testing::ReadFile;
using testing::ReadZip;
using testing::ScratchFolder;
using testing::WriteFile;

// Takes every file; runs `on_begin` with each path first.
class TakeAll : public PackEvents {
 public:
  std::function<void(const std::string&)> on_begin;
  bool Begin(const std::string& path) override {
    if (on_begin) on_begin(path);
    return true;
  }
  void Progress(const RunProgress&) override {}
  bool Cancelled() override { return false; }
  void MoveBegin() override {}
};

class Overwrite : public UnpackEvents {
 public:
  bool Begin(const std::string&) override { return true; }
  void Progress(const RunProgress&) override {}
  bool Cancelled() override { return false; }
  ExistingFile FileExists(const std::string&) override { return ExistingFile::kOverwrite; }
};

TEST(PackArchiveTest, FilesBeyondTheReadBufferGoInWhole) {
  const std::string noise = testing::NoiseBytes(3 << 20, 11);
  const std::string text = testing::TextLines(2 << 20);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty.txt", ""}, {"noise.dat", noise}, {"one.txt", "1"}, {"text.txt", text}};
  ScratchFolder dir;
  for (const auto& [name, bytes] : files) WriteFile(dir / ("src/" + name), bytes, 1600000000);
  TakeAll events;
  ASSERT_EQ(PackArchive({dir / "out.zip", {dir / "src/*.*"}, true}, events), RunEnd::kDone);
  const std::vector<testing::StoredEntry> stored = ReadZip(dir / "out.zip");
  ASSERT_EQ(stored.size(), files.size());
  for (const testing::StoredEntry& entry : stored) EXPECT_EQ(entry.mtime, 1600000000);
  ScratchFolder target;
  Overwrite answer;
  ASSERT_EQ(UnpackArchive({dir / "out.zip", target.path() + "/", std::nullopt}, answer),
            RunEnd::kDone);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFile(target / name) == bytes);
  }
}

TEST(PackArchiveTest, AFileGoneBeforeTheWriteFailsAndKeepsTheArchive) {
  ScratchFolder dir;
  testing::MakeZip(dir / "out.zip", {{"old.txt", "old"}});
  WriteFile(dir / "src/a.txt", "a");
  WriteFile(dir / "src/b.txt", "b");
  TakeAll events;
  // a.txt is added first and read only when the archive is written.
  events.on_begin = [&](const std::string& path) {
    if (path == dir / "src/b.txt") platform::RemoveFile(dir / "src/a.txt");
  };
  EXPECT_THROW(PackArchive({dir / "out.zip", {dir / "src/*.*"}, true}, events), ZipError);
  const std::vector<testing::StoredEntry> stored = ReadZip(dir / "out.zip");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "old.txt");
}

}  // namespace
}  // namespace qv::packwell
