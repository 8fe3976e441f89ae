// The export entry: the dialog, the checks of the chosen path, the buffer and the choice of
// the route, with the routes replaced by recorders.
#include "takeport/export_entry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui_script.h"
#include "tests/support/scratch_folder.h"

namespace qv::takeport {
namespace {

class ExportEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script UI answers dialogs from a queue and records each dialog and message, so tests can
    // inspect them afterwards.
    platform::ui::SelectUi("script");
    ASSERT_NE(platform::ui::Script(), nullptr);
    platform::ui::Script()->Reset();
    // Every byte starts as 'Z', so BufferUntouched and the check after the zero byte can tell
    // exactly which bytes the entry wrote.
    std::memset(buffer_, 'Z', sizeof buffer_);
  }

  // Both recorders append "route:path" to ran_ and return `result`, so a test sees which route ran
  // with which path and can also make a route report that it stopped early.
  ExportRoutes Recorders(bool result = true) {
    return ExportRoutes{[this, result](std::string_view p) {
                          ran_ += "jet:" + std::string(p);
                          return result;
                        },
                        [this, result](std::string_view p) {
                          ran_ += "wrapper:" + std::string(p);
                          return result;
                        }};
  }

  // Answers the dialog with the path (ANSI) and runs the entry.
  bool Choose(const std::string& path, bool route_result = true) {
    // The queued answer goes to the next open-file dialog; with nothing queued the dialog is
    // cancelled, which the cancel test relies on.
    platform::ui::Script()->PushFileAnswer(path);
    return RunExportEntry(buffer_, Recorders(route_result));
  }

  // Creating the parent folders lets names such as "old.tqk.bak/stat.mdb" put the file in a
  // subfolder; the path returned is ANSI, as the dialog gives it.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = platform::Ansi(scratch_ / name);
    platform::CreateDirectories(platform::ParentPath(path));
    platform::WriteWholeFile(path, bytes);
    return path;
  }

  bool BufferUntouched() const {
    for (char c : buffer_) {
      if (c != 'Z') return false;
    }
    return true;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const auto& r : platform::ui::Script()->Records()) {
      // Only message records are kept, converted to UTF-8 so they compare with the UTF-8 literals
      // of the tests.
      if (r.rfind("message|", 0) == 0) m.push_back(platform::AnsiToUtf8Lossy(r));
    }
    return m;
  }

  qv::testing::ScratchFolder scratch_;
  // Larger than kPathBufferSize so that bytes past a path's zero byte stay inside the array and
  // can be checked.
  char buffer_[kPathBufferSize + 40];
  std::string ran_;
};

TEST_F(ExportEntryTest, CancelKeepsTheBufferAndRunsNothing) {
  EXPECT_TRUE(RunExportEntry(buffer_, Recorders()));
  EXPECT_TRUE(BufferUntouched());
  EXPECT_EQ(ran_, "");
  EXPECT_EQ(platform::ui::Script()->Records(),
            (std::vector<std::string>{
                platform::Ansi("openfile|选择数据库路径--TQK统计库|TQK Files (*.tqk)|*.tqk|"
                               "All Files (*.*)|*.*|||cancel|")}));
}

TEST_F(ExportEntryTest, PathsWithoutTqkAreRefused) {
  // The ".tqk" check is a case-sensitive search, so "PROJ.TQK" and "x.Tqk" fail like "stat.mdb";
  // "tqk" fails for lack of the dot.
  for (const char* name : {"PROJ.TQK", "stat.mdb", "x.Tqk", "tqk"}) {
    SCOPED_TRACE(name);
    platform::ui::Script()->ClearRecords();
    EXPECT_FALSE(Choose(File(name, "data")));
    EXPECT_TRUE(BufferUntouched());
    EXPECT_EQ(ran_, "");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "message|Takeport|选择的数据库类型错误,请选择TQK统计库!|ok|1"}));
  }
}

TEST_F(ExportEntryTest, TheHeaderChoosesTheRoute) {
  // The first 20 bytes are 4 lead bytes, "Standard Jet DB" and a zero; with the padding the file
  // has 40 bytes, of which only 30 are read.
  const std::string jet_header = std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(20, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    const char* route;
  };
  // "late" puts the name at byte 16, so the 30 bytes read end it at "Standard Jet D"; "early"
  // starts at byte 0, so the text from byte 4 is "dard Jet DB…"; "empty" reads nothing and gives
  // false.
  const Case cases[] = {
      {"jet.tqk", jet_header, "jet"},
      {"upper.tqk", std::string("\0\1\0\0STANDARD JET DB", 19), "jet"},
      {"mixed.tqk", std::string("abcdxx standard jET Db yy"), "jet"},
      {"empty.tqk", "", "wrapper"},
      {"short.tqk", "abc", "wrapper"},
      {"sqlite.tqk", std::string("SQLite format 3\0", 16) + std::string(100, 'x'), "wrapper"},
      // The text starts at byte 4 and ends at the first zero byte or byte 30.
      {"zero.tqk", std::string("\0\1\0\0\0Standard Jet DB", 20), "wrapper"},
      {"late.tqk", std::string(16, 'x') + "Standard Jet DB", "wrapper"},
      {"early.tqk", std::string("Standard Jet DB") + std::string(20, 'x'), "wrapper"},
      // ".tqk" anywhere in the path passes the check.
      {"old.tqk.bak/stat.mdb", jet_header, "jet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ran_.clear();
    const std::string path = File(c.name, c.bytes);
    EXPECT_TRUE(Choose(path));
    EXPECT_EQ(ran_, std::string(c.route) + ":" + path);
    EXPECT_STREQ(buffer_, path.c_str());
  }
  EXPECT_TRUE(Messages().empty());
}

// The buffer holds the path whether the route ran to its end or not; the result says which.
TEST_F(ExportEntryTest, BufferHoldsThePathAndTheResultIsTheRoutes) {
  const std::string path = File("统计.tqk", "");
  for (const bool route_result : {true, false}) {
    std::memset(buffer_, 'Z', sizeof buffer_);
    EXPECT_EQ(Choose(path, route_result), route_result);
    EXPECT_STREQ(buffer_, path.c_str());
    // The copy is path.size() + 1 bytes, so the byte right after the zero byte keeps its 'Z'.
    EXPECT_EQ(buffer_[path.size() + 1], 'Z');  // nothing written beyond the zero byte
  }
}

TEST_F(ExportEntryTest, UnreadableFileIsReportedAndRunsNoRoute) {
  // A folder named "folder.tqk" passes the name check but cannot be read as a file; the path is
  // copied before the header read, so the buffer holds it anyway.
  platform::CreateDirectories(platform::Ansi(scratch_ / "folder.tqk"));
  for (const std::string& path :
       {platform::Ansi(scratch_ / "missing.tqk"), platform::Ansi(scratch_ / "folder.tqk")}) {
    SCOPED_TRACE(path);
    platform::ui::Script()->ClearRecords();
    EXPECT_FALSE(Choose(path));
    EXPECT_EQ(ran_, "");
    EXPECT_STREQ(buffer_, path.c_str());
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("无法读取所选的数据库文件"), std::string::npos) << messages[0];
  }
}

TEST_F(ExportEntryTest, PathThatDoesNotFitTheBufferIsRefused) {
  const std::string folder = platform::Ansi(scratch_.path()) + "/";
  // 259 bytes fit with the zero byte; 260 do not.
  const std::string fits = folder + std::string(259 - folder.size() - 4, 'a') + ".tqk";
  const std::string too_long = folder + std::string(260 - folder.size() - 4, 'a') + ".tqk";
  ASSERT_EQ(fits.size(), 259u);
  platform::WriteWholeFile(fits, "");
  EXPECT_TRUE(Choose(fits));
  EXPECT_STREQ(buffer_, fits.c_str());
  EXPECT_EQ(ran_, "wrapper:" + fits);

  std::memset(buffer_, 'Z', sizeof buffer_);
  ran_.clear();
  EXPECT_FALSE(Choose(too_long));
  EXPECT_TRUE(BufferUntouched());
  EXPECT_EQ(ran_, "");
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("路径太长"), std::string::npos);
}

}  // namespace
}  // namespace qv::takeport
