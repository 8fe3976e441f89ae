// The work folder of a plain project pack and the archive check of the plain project files.
#include "packwell/plain_project_files.h"

#include <gtest/gtest.h>

#include "packwell/test_support.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "platform/ui_script.h"

namespace qv::packwell {
namespace {

using testing::MakeZip;
using testing::ScratchFolder;

TEST(WorkFolderOfTest, CutsAtTheLastTempFolderAndKeepsTheSpelling) {
  struct Case {
    const char* source;
    const char* work;
  } cases[] = {
      {"/data/Proj/Temp/Gc1/", "/data/Proj/"},
      {"/data/Proj/Gc1/", "/data/Proj/Gc1/"},
      {"/data/Proj/Gc1", "/data/Proj/Gc1/"},
      {"/data/TEMP/a/temp/b", "/data/TEMP/a/"},  // the last one counts
      {"/data/Proj/Temp", "/data/Proj/Temp/"},   // no separator after it
      {"/temp/x/", "/temp/x/"},                  // at the very start it does not count
      {"/data/Attemp/x/", "/data/Attemp/x/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkFolderOf(platform::WithNativeSeparators(c.source)),
              platform::WithNativeSeparators(c.work))
        << c.source;
  }
}

class CheckArchive2014Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::SelectUi("script"));
    platform::ui::Script()->Reset();
  }
  // Checks `expected` against an archive of `stored` names in the work folder.
  bool Check(const std::vector<std::string>& stored, const std::vector<std::string>& expected) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& name : stored) entries.emplace_back(name, "x");
    MakeZip(dir_ / "temp.zip", entries);
    window_.emplace(platform::ui::Ui(), 0, 0);
    return CheckArchive2014(*window_, SaveLog{}, expected, dir_ / "temp.zip", dir_.path() + "/");
  }
  std::string P(const std::string& relative) { return dir_ / relative; }

  ScratchFolder dir_;
  std::optional<Tmain> window_;
};

TEST_F(CheckArchive2014Test, EveryExpectedFileNeedsAnEntryOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;
    std::vector<std::string> expected;
    bool ok;
    int32_t missing;
  } cases[] = {
      {"all there", {"Gc1/a.gc", "b.idx"}, {P("Gc1/a.gc"), P("b.idx")}, true, 0},
      {"letters compared without case", {"GC1/A.GC"}, {P("Gc1/a.gc")}, true, 0},
      {"blanks around an item", {"a.gc"}, {"  " + P("a.gc") + " "}, true, 0},
      {"first missing", {"b.idx"}, {P("a.gc"), P("b.idx")}, false, -1},
      {"second missing", {"a.gc"}, {P("a.gc"), P("b.idx")}, false, -2},
      {"same stored path twice", {"Gc1/a.gc"}, {P("Gc1/a.gc"), P("x/Gc1/a.gc")}, false, -2},
      {"a name in another folder does not do", {"Gc2/a.gc"}, {P("Gc1/a.gc")}, false, -1},
      {"empty list", {"a.gc"}, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(c.stored, c.expected), c.ok);
    EXPECT_EQ(window_->MissingIndex, c.missing);
    EXPECT_FALSE(window_->ListedEntries.has_value());
  }
  // Nothing was written into the work folder by the listing.
  EXPECT_EQ(testing::FilesBelow(dir_.path()), std::vector<std::string>{"temp.zip"});
}

}  // namespace
}  // namespace qv::packwell
