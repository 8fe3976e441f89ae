// The pack writer on its own: files larger than its read buffer, a file that goes away
// between the folder walk and the write, progress by bytes, and what a stopped or failed run
// leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "packwell/test_support.h"
#include "packwell/zip_pack.h"
#include "packwell/zip_unpack.h"
#include "platform/files.h"
#include "tests/support/fault_sweep.h"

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

// Stops the run the first time it is asked.
class StopAtOnce : public TakeAll {
 public:
  bool Cancelled() override { return true; }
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
    if (testing::SamePath(path, dir / "src/b.txt")) platform::RemoveFile(dir / "src/a.txt");
  };
  EXPECT_THROW(PackArchive({dir / "out.zip", {dir / "src/*.*"}, true}, events), ZipError);
  const std::vector<testing::StoredEntry> stored = ReadZip(dir / "out.zip");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "old.txt");
}

// Records the progress reports and stops the run at the `stop_at`-th question (0: never).
class Recorder : public TakeAll {
 public:
  explicit Recorder(int stop_at = 0) : stop_at_(stop_at) {}
  void Progress(const RunProgress& progress) override {
    reports.push_back({progress.item, progress.total_percent});
  }
  bool Cancelled() override { return stop_at_ > 0 && ++asked_ >= stop_at_; }
  std::vector<std::pair<std::string, int>> reports;

 private:
  int stop_at_;
  int asked_ = 0;
};

TEST(PackArchiveTest, TheRunPercentageFollowsTheBytes) {
  ScratchFolder dir;
  // The walk takes the names in order: one large file, then nine small ones.
  WriteFile(dir / "src/a_large.txt", testing::TextLines(3 << 20));
  for (int i = 1; i <= 9; ++i) WriteFile(dir / ("src/b" + std::to_string(i) + ".txt"), "small");
  Recorder events;
  ASSERT_EQ(PackArchive({dir / "out.zip", {dir / "src/*.*"}, true}, events), RunEnd::kDone);
  ASSERT_FALSE(events.reports.empty());
  bool after_large = false;
  for (const auto& [item, percent] : events.reports) {
    if (!testing::SamePath(item, dir / "src/b1.txt")) continue;
    after_large = true;
    EXPECT_GE(percent, 99);  // an equal share per file would say 10
  }
  EXPECT_TRUE(after_large);
  EXPECT_EQ(events.reports.back().second, 100);
  for (size_t i = 1; i < events.reports.size(); ++i) {
    EXPECT_GE(events.reports[i].second, events.reports[i - 1].second);
  }
}

TEST(PackArchiveTest, AStoppedRunLeavesNoWorkerAndNoTemporaryFile) {
  ScratchFolder dir;
  for (int i = 0; i < 40; ++i) {
    WriteFile(dir / ("src/f" + std::to_string(100 + i) + ".txt"), testing::TextLines(200000));
  }
  WriteFile(dir / "src/large.txt", testing::TextLines(5 << 20));
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "earlier archive" : "new archive");
    ScratchFolder out;
    if (earlier) testing::MakeZip(out / "out.zip", {{"old.txt", "old"}});
    const std::vector<std::string> before = testing::FilesBelow(out.path());
    const size_t threads = testing::ThreadCount();
    Recorder events(5);
    EXPECT_EQ(PackArchive({out / "out.zip", {dir / "src/*.*"}, true}, events),
              RunEnd::kCancelled);
    EXPECT_EQ(testing::ThreadCountOnceSettled(threads), threads);
    EXPECT_EQ(testing::FilesBelow(out.path()), before);
    if (earlier) {
      EXPECT_EQ(ReadZip(out / "out.zip").size(), 1u);
    }
  }
}

// A stopped or failed run leaves the archive's folder exactly as it was: an earlier archive
// byte for byte, no archive where there was none, and no temporary file of libzip's.
TEST(PackArchiveTest, AStoppedOrFailedRunLeavesTheFolderAsItWas) {
  struct Case {
    const char* name;
    bool earlier_archive;
    bool stop;  // else a file goes away before the write
  };
  const Case cases[] = {{"stopped, earlier archive", true, true},
                        {"stopped, no archive", false, true},
                        {"failed, earlier archive", true, false},
                        {"failed, no archive", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    platform::CreateDirectories(dir / "out");
    if (c.earlier_archive) testing::MakeZip(dir / "out/out.zip", {{"old.txt", "old"}});
    WriteFile(dir / "out/beside.txt", "beside");
    WriteFile(dir / "src/a.txt", std::string(200000, 'a'));
    WriteFile(dir / "src/b.txt", "b");
    const qv::testing::TreeImage before = qv::testing::ImageOf(dir / "out");
    StopAtOnce stopper;
    TakeAll remover;
    remover.on_begin = [&](const std::string& path) {
      if (testing::SamePath(path, dir / "src/b.txt")) platform::RemoveFile(dir / "src/a.txt");
    };
    const PackJob job{dir / "out/out.zip", {dir / "src/*.*"}, true};
    if (c.stop) {
      EXPECT_EQ(PackArchive(job, stopper), RunEnd::kCancelled);
    } else {
      EXPECT_THROW(PackArchive(job, remover), ZipError);
    }
    EXPECT_EQ(qv::testing::ImageOf(dir / "out"), before);
  }
}

}  // namespace
}  // namespace qv::packwell
