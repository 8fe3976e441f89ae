// The unpack reader on its own: what it does with output files that exist already, and
// archives larger than its read buffer.
#include <gtest/gtest.h>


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
  EXPECT_ANY_THROW(UnpackArchive({dir / "in.zip", dir / "out/", std::nullopt}, events));
  EXPECT_TRUE(events.asked.empty());
  EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"a.txt/inside"});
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

}  // namespace
}  // namespace qv::packwell
