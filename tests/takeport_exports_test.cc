// Takeport's export through the host emulator: the dialog answered by the scripted UI, the
// path buffer, and a real run of the wrapper route on the bundled sample.
#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui_script.h"
#include "takeport/testing/test_database.h"
#include "tests/host_emulator/takeport_host.h"
#include "tests/support/scratch_folder.h"

namespace qv::host {
namespace {

class TakeportExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::SelectUi("script");
    ASSERT_NE(platform::ui::Script(), nullptr);
    platform::ui::Script()->Reset();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const auto& r : platform::ui::Script()->Records()) {
      if (r.rfind("message|", 0) == 0) m.push_back(platform::AnsiToUtf8Lossy(r));
    }
    return m;
  }

  Deliverable takeport_{"Takeport"};
  TakeportHost host_{takeport_};
  qv::testing::ScratchFolder scratch_;
};

TEST_F(TakeportExportsTest, CancelGivesTrueAndLeavesTheBuffer) {
  EXPECT_TRUE(host_.Export());
  EXPECT_TRUE(host_.BufferUntouched());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(TakeportExportsTest, WrongTypeGivesFalse) {
  platform::ui::Script()->PushFileAnswer(platform::Ansi(scratch_ / "PROJ.TQK"));
  EXPECT_FALSE(host_.Export());
  EXPECT_TRUE(host_.BufferUntouched());
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(TakeportExportsTest, SampleDatabaseIsExportedAndItsPathHandedBack) {
  const std::string utf8_path = scratch_ / "统计库.tqk";
  takeport::testing::MakeDatabase(utf8_path, takeport::testing::SampleSql());
  platform::ui::Script()->PushFileAnswer(platform::Ansi(utf8_path));
  EXPECT_TRUE(host_.Export());
  EXPECT_EQ(host_.Path(), platform::Ansi(utf8_path));
  EXPECT_TRUE(Messages().empty());
  const auto rows = takeport::testing::ExchangeRows(utf8_path);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0], "010101001001|平整场地||523.46|m2||1.土壤类别:三类土|清单");
}

// Without a Jet engine a Jet database cannot be opened: the export names the file, gives
// false and leaves the file as it was; the path is handed back all the same.
TEST_F(TakeportExportsTest, JetDatabaseWithoutAJetEngineIsNamedAndLeftAsItWas) {
  const std::string header = std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(200, '\0');
  const std::string path = platform::Ansi(scratch_ / "jet.tqk");
  platform::WriteWholeFile(path, header);
  platform::ui::Script()->PushFileAnswer(path);
  EXPECT_FALSE(host_.Export());
  EXPECT_EQ(host_.Path(), path);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(platform::AnsiToUtf8Lossy(path)), std::string::npos) << messages[0];
  EXPECT_EQ(platform::ReadWholeFile(path), header);
}

TEST_F(TakeportExportsTest, MissingFileNeverEscapes) {
  const std::string path = platform::Ansi(scratch_ / "typed.tqk");
  platform::ui::Script()->PushFileAnswer(path);
  EXPECT_FALSE(host_.Export());
  EXPECT_EQ(host_.Path(), path);
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_FALSE(platform::FileExists(path));
}

}  // namespace
}  // namespace qv::host
