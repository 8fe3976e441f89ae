// The temporary file: its layout, the reference-name rule, and EndZxgc writing it to disk.
#include "gridmove/temp_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gridmove/grid_image_reader.h"
#include "gridmove/old_form.h"
#include "platform/files.h"
#include "tests/support/scratch_folder.h"

namespace qv::gridmove {
namespace {

using namespace std::string_literals;

TEST(TempFileTest, ReferenceNameRule) {
  const struct {
    const char* file_name;
    const char* expected;
  } cases[] = {
      {"a_GCGL.tmp", ""},   {"a_DXGC.tmp", "a_DXGC.tmp"}, {"DXGC_GCGL", ""},
      {"plain.tmp", "REF"}, {"a_gcgl.tmp", "REF"},        {"a_dxgc.tmp", "REF"},
      // A double-byte character ending in 'G' or 'D' (B0 47, B0 44) does not start the mark.
      {"\xB0GCGL.tmp", "REF"}, {"\xB0\x44XGC.tmp", "REF"}, {"\xB0GGCGL", ""},
  };
  // Passing "REF" as the reference name makes the fall-through case visible. The lowercase marks
  // fall through as well, so the test is case-sensitive.
  for (const auto& c : cases)
    EXPECT_EQ(ReferenceName(c.file_name, "REF"), c.expected) << c.file_name;
}

TEST(TempFileTest, Layout) {
  std::array<std::string, kTempFileStrings> strings;
  // Each string is one letter, 'a' for the first, so every string's place in the output can be
  // seen.
  for (size_t i = 0; i < strings.size(); ++i)
    strings[i] = std::string(1, static_cast<char>('a' + i));
  // An empty third string checks that it still gets its zero terminator, which shows as two zeros
  // after "b".
  strings[2].clear();
  // The writer appends after what the output already holds.
  std::string out = "before";
  // out already holds "before", which must stay in front and be unchanged.
  WriteTempFile(strings, "DIR", "GRIDS", &out);
  ASSERT_EQ(out.substr(0, 6), "before");
  out.erase(0, 6);
  // Expected layout: "\x03" and seven zero bytes is the directory size 3, little-endian, ahead of
  // "DIR"; "\x05" and seven zeros is the size of "GRIDS".
  EXPECT_EQ(out, "a\0b\0\0d\0e\0f\0g\0h\0i\0j\0k\0l\0"s + "\x03\0\0\0\0\0\0\0"s + "DIR" +
                     "\x05\0\0\0\0\0\0\0"s + "GRIDS");
  const TempFileContents parsed = ParseTempFile(out);
  EXPECT_EQ(parsed.strings, strings);
  EXPECT_EQ(parsed.directory, "DIR");
  EXPECT_EQ(parsed.grid_data, "GRIDS");
  // Dropping the last byte leaves the grid data one byte short of its stated size of 5, which the
  // parser must refuse.
  EXPECT_THROW(ParseTempFile(out.substr(0, out.size() - 1)), FormatError);
}

class EndZxgcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
  }

  // Entry strings are indexed from 1. The checks below show strings[0] coming from the
  // reference-name rule on s[1] and s[2], strings[1] is s[1], strings[2] is the caption from s[3],
  // and strings[11] is attr9 from s[12].
  static std::vector<std::string> EntryStrings(const std::string& file_name) {
    std::vector<std::string> s(13);
    s[1] = file_name;
    s[2] = "ref";
    s[3] = "caption";
    for (int i = 4; i <= 12; ++i) s[i] = "attr" + std::to_string(i - 3);
    return s;
  }

  qv::testing::ScratchFolder scratch_;
  std::string root_;
  TOldFrm form_;
};

TEST_F(EndZxgcTest, TwoGridsBackToBackInANewFolder) {
  form_.SaveGrid("jjbGrid", false, false);
  form_.SaveGrid("other", false, true);
  // Both streams are copied before EndZxgc, so the file's contents can be compared with what the
  // form held.
  const std::string directory = form_.DirectoryStream();
  const std::string grids = form_.GridDataStream();
  // The folders a and b do not exist yet, so EndZxgc must create the nested path itself.
  const std::string folder = root_ + "/a/b/";
  ASSERT_EQ(form_.EndZxgc(folder, EntryStrings("x_DXGC.tmp")), kEndZxgcWritten);

  const TempFileContents file = ParseTempFile(platform::ReadWholeFile(folder + "x_DXGC.tmp"));
  EXPECT_EQ(file.strings[0], "x_DXGC.tmp");  // the reference-name rule
  EXPECT_EQ(file.strings[1], "x_DXGC.tmp");
  EXPECT_EQ(file.strings[2], "caption");
  EXPECT_EQ(file.strings[11], "attr9");
  EXPECT_EQ(file.directory, directory);
  EXPECT_EQ(file.grid_data, grids);
  const auto entries = ParseDirectory(file.directory);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "jjbGrid");
  EXPECT_EQ(entries[0].offset, 0);
  EXPECT_EQ(entries[1].name, "other");
  // The second grid starts where the first ends, and the two lengths add up to the whole grid-data
  // stream, so the grids lie back to back.
  EXPECT_EQ(entries[1].offset, entries[0].length);
  EXPECT_EQ(entries[0].length + entries[1].length, static_cast<int64_t>(grids.size()));
  EXPECT_EQ(entries[1].left_col, 0);  // the template has no fixed column
  EXPECT_EQ(entries[1].top_row, 1);

  // A repeated call rewrites the same file instead of growing it.
  ASSERT_EQ(form_.EndZxgc(folder, EntryStrings("x_DXGC.tmp")), kEndZxgcWritten);
  // The grid data equals the original stream, not two copies, which shows the file was rewritten
  // rather than appended to.
  EXPECT_EQ(ParseTempFile(platform::ReadWholeFile(folder + "x_DXGC.tmp")).grid_data, grids);
}

TEST_F(EndZxgcTest, FolderThatCannotBeCreatedEmptiesTheStreams) {
  // A plain file named "file" means "file/sub/" can never be created as a folder.
  platform::WriteWholeFile(root_ + "/file", "x");
  form_.SaveGrid("jjbGrid", false, false);
  // Besides returning kEndZxgcFolderMissing, the failed call must leave the directory, grid-data
  // and output streams empty.
  EXPECT_EQ(form_.EndZxgc(root_ + "/file/sub/", EntryStrings("t.tmp")), kEndZxgcFolderMissing);
  EXPECT_TRUE(form_.DirectoryStream().empty());
  EXPECT_TRUE(form_.GridDataStream().empty());
  EXPECT_TRUE(form_.OutputStream().empty());
}

TEST_F(EndZxgcTest, BadEntryStringsAreRefused) {
  // One level below the scratch folder, so that a name climbing out still lands in it.
  const std::string folder = root_ + "/inner/";
  ASSERT_TRUE(platform::CreateDirectories(folder));
  // Twelve strings are one too few, because the entry is read from index 1 to 12.
  EXPECT_THROW(form_.EndZxgc(folder, std::vector<std::string>(12)), std::invalid_argument);
  // Empty names, "..", a name climbing to the parent and names with either path separator are all
  // refused.
  for (const char* name : {"", "..", "../up.tmp", "a/b", "a\\b"}) {
    EXPECT_THROW(form_.EndZxgc(folder, EntryStrings(name)), std::invalid_argument) << name;
  }
  // Nothing was written: no up.tmp appeared one level up, the scratch folder holds only "inner",
  // and "inner" is still empty.
  EXPECT_FALSE(platform::FileExists(root_ + "/up.tmp"));
  EXPECT_EQ(platform::ListDirectory(root_).size(), 1u);
  EXPECT_TRUE(platform::ListDirectory(folder).empty());
}

}  // namespace
}  // namespace qv::gridmove
