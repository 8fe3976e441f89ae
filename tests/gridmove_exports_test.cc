// Gridmove's exports through the host emulator: the loading family, O_SaveGrid, O_SaveZxgc and
// O_EndZxgc. The grid is observed the way the host's files see it: saved, written as a
// temporary file and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gridmove/grid_image_reader.h"
#include "platform/files.h"
#include "platform/ui_script.h"
#include "tests/host_emulator/gridmove_host.h"
#include "tests/support/double_byte_table.h"
#include "tests/support/fault_sweep.h"
#ifndef _WIN32
#include "tests/support/file_size_limit.h"
#endif
#include "tests/support/scratch_folder.h"

namespace qv::host {
namespace {

using namespace std::string_literals;
using gridmove::DescribeGridImage;
using gridmove::ParseDirectory;
using gridmove::ParseTempFile;

std::vector<std::string> EntryStrings(const std::string& file_name, const std::string& ref) {
  std::vector<std::string> s(13);
  s[1] = file_name;
  s[2] = ref;
  s[3] = "caption";
  return s;
}

class GridmoveExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path() + "/";
  }

  // The temporary file written after saving the current grid under `name` alone.
  gridmove::TempFileContents SaveAlone(const std::string& name) {
    EXPECT_EQ(host_.SaveZxgc(), 0);
    EXPECT_EQ(host_.SaveGrid(name, false, false), 0);
    EXPECT_EQ(host_.EndZxgc(dir_, EntryStrings("t.tmp", "")), 0);
    return ParseTempFile(platform::ReadWholeFile(dir_ + "t.tmp"));
  }
  std::string TextImage() { return SaveAlone("table").grid_data; }
  // The signature form's grid record line.
  std::string GridRecord() { return DescribeGridImage(SaveAlone("jjbGrid").grid_data).at(1); }

  Deliverable lib_{"Gridmove"};
  GridmoveHost host_{lib_};
  qv::testing::ScratchFolder scratch_;
  std::string dir_;
};

TEST_F(GridmoveExportsTest, BadHandlesFailAtOnceAndLaterExportsReportFailure) {
  for (intptr_t bad : {intptr_t{0}, intptr_t{-8}}) {
    host_.UseHandle(bad);
    EXPECT_EQ(host_.SetGridHead(0, 1, 2, {}), 1);
    EXPECT_EQ(host_.SetGridMerge({{{0, 0}}}), 1);
    EXPECT_EQ(host_.SetGridFoot(1), 1);
    EXPECT_EQ(host_.ResetFixedRowHeight(10), 1);
    EXPECT_EQ(host_.AutoColWidth({0}), 1);
    EXPECT_EQ(host_.SendRow(1, {"a", "18", "1", "2", "3"}), 1);
    EXPECT_EQ(host_.SendRowClb(1, {"a", "18", "1", "2", "3"}, 0), 1);
    EXPECT_EQ(host_.RemoveCheck(), 1);
    EXPECT_EQ(host_.SaveGrid("jjbGrid", false, false), 1);
    EXPECT_EQ(host_.SaveZxgc(), 1);
    EXPECT_EQ(host_.EndZxgc(dir_, EntryStrings("t.tmp", "")), 1);
    EXPECT_EQ(host_.JjbXg(0, 0, 0, {{{"a", "b"}}}, {{{"a", "b"}}}), 1);
    EXPECT_TRUE(host_.TablesRefCountKept());
    EXPECT_EQ(host_.SaveGc(), 1);
    lib_.Export<void(intptr_t)>("O_FreeConvert")(bad);  // does nothing
  }
  host_.UseHandle(host_.handle());
  EXPECT_FALSE(platform::FileExists(dir_ + "t.tmp"));
}

TEST_F(GridmoveExportsTest, HostileArgumentsFailCleanly) {
  constexpr int32_t kMax = INT32_MAX;
  constexpr int32_t kMin = INT32_MIN;
  const std::vector<std::string> row = {"a", "18", "", "", ""};
  EXPECT_EQ(host_.SetGridHead(0, kMax, 2, {}), 1);
  EXPECT_EQ(host_.SetGridHead(kMin, 0, 2, {}), 1);
  EXPECT_EQ(host_.SetGridHead(0, kMin, 2, {}), 1);
  EXPECT_EQ(host_.SetGridHead(0, 0, kMax, {}), 1);  // far too many cells
  EXPECT_EQ(host_.SetGridHead(0, 1, kMin, {}), 0);  // one column
  EXPECT_EQ(host_.SendRow(kMax, row), 1);
  EXPECT_EQ(host_.SendRow(kMin, row), 1);
  EXPECT_EQ(host_.SendRowClb(1, row, kMax), 1);
  EXPECT_EQ(host_.SendRowClb(1, row, kMin), 0);  // names no column
  EXPECT_EQ(host_.SetGridMerge({{{kMax, 0}}}), 1);
  EXPECT_EQ(host_.SetGridMerge({{{0, kMax - 1}}}), 1);
  EXPECT_EQ(host_.SetGridMerge({{{kMin, kMin}}}), 1);
  EXPECT_EQ(host_.SetGridFoot(kMin), 1);
  EXPECT_EQ(host_.ResetFixedRowHeight(kMin), 0);
  EXPECT_EQ(host_.ResetFixedRowHeight(kMax), 0);
  EXPECT_EQ(host_.AutoColWidth({kMin, kMax}), 0);

  // Null arrays with any highest index are empty; so are non-null ones with a negative one.
  using IntArrayFn = int32_t(intptr_t, const int32_t*, int32_t);
  using SendRowFn = int32_t(intptr_t, int32_t, const char* const*, int32_t);
  const intptr_t h = host_.handle();
  const int32_t widths[] = {5};
  const char* const values[] = {"a", "18", "1", "2", "3"};
  EXPECT_EQ(lib_.Export<int32_t(intptr_t, int32_t, int32_t, int32_t, const int32_t*, int32_t)>(
                "O_SetGridHead")(h, 0, 1, 2, nullptr, 40),
            0);
  EXPECT_EQ(lib_.Export<int32_t(intptr_t, int32_t, int32_t, int32_t, const int32_t*, int32_t)>(
                "O_SetGridHead")(h, 0, 1, 2, widths, kMin),
            0);
  EXPECT_EQ(lib_.Export<IntArrayFn>("O_AutoColWidth")(h, nullptr, 7), 0);
  EXPECT_EQ(lib_.Export<SendRowFn>("O_SendRow")(h, 1, nullptr, 9), 1);
  EXPECT_EQ(lib_.Export<SendRowFn>("O_SendRow")(h, 1, values, -2), 1);
  const char* const null_values[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(lib_.Export<SendRowFn>("O_SendRow")(h, 1, null_values, 4), 0);
  EXPECT_EQ(lib_.Export<int32_t(intptr_t, void*)>("O_SetGridMerge")(h, nullptr), 0);
  EXPECT_EQ(
      lib_.Export<int32_t(intptr_t, const char*, int32_t, int32_t)>("O_SaveGrid")(h, nullptr, 0, 0),
      0);
  EXPECT_EQ(lib_.Export<int32_t(intptr_t, const char*, char**)>("O_EndZxgc")(h, nullptr, nullptr),
            1);
}

TEST_F(GridmoveExportsTest, SetGridHeadLeavesOneEmptyDataRow) {
  ASSERT_EQ(host_.SendRow(1, {"x", "y", "30", "1", "2", "3"}), 0);
  ASSERT_EQ(host_.SetGridMerge({{{1, 0}}}), 0);
  ASSERT_EQ(host_.SetGridHead(1, 2, 5, {20, 30, 30, 30, 30}), 0);
  EXPECT_EQ(TextImage(), "5,3\r\ncw 0,20\r\ncw 1,30\r\ncw 2,30\r\ncw 3,30\r\ncw 4,30\r\n");
  const auto file = SaveAlone("jjbGrid");
  EXPECT_EQ(DescribeGridImage(file.grid_data).size(), 2u);  // header and grid record only
  const auto entries = ParseDirectory(file.directory);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].left_col, 1);
  EXPECT_EQ(entries[0].top_row, 2);
}

TEST_F(GridmoveExportsTest, SetGridHeadRejectionsKeepTheStepsAlreadyDone) {
  EXPECT_EQ(host_.SetGridHead(0, 1, 2, {5, 6, 7}), 1);  // more widths than columns
  EXPECT_EQ(TextImage(), "2,2\r\ncw 0,5\r\ncw 1,6\r\n");
  EXPECT_EQ(host_.SetGridHead(3, 1, 3, {9, 9, 9}), 1);  // fixed columns not below the count
  const auto file = SaveAlone("t");
  EXPECT_EQ(file.grid_data, "3,2\r\ncw 0,5\r\ncw 1,6\r\ncw 2,64\r\n");  // widths not reached
  EXPECT_EQ(ParseDirectory(file.directory).at(0).left_col, 0);
}

TEST_F(GridmoveExportsTest, MergeEntriesWithMinusOneMergeNothing) {
  ASSERT_EQ(host_.SetGridHead(0, 1, 3, {10, 10, 10}), 0);
  ASSERT_EQ(host_.SetGridMerge({{{-1, 0}, {0, -1}}, {}, {}}), 0);
  EXPECT_TRUE(host_.MergeTableRefCountKept());
  EXPECT_EQ(DescribeGridImage(SaveAlone("jjbGrid").grid_data).size(), 2u);  // no cell records
  ASSERT_EQ(host_.SetGridMerge({{{-1, -1}, {-1, -1}, {0, 0}}}), 0);         // a 1 x 1 block
  const auto lines = DescribeGridImage(SaveAlone("jjbGrid").grid_data);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[2], "cell col 2 row 0 text \"\" HasProp=True");
  EXPECT_EQ(lines[4], "    CellProperties.IsBaseCell = True");
  EXPECT_EQ(lines[5], "    CellProperties.CellSpanX = 0");
  EXPECT_EQ(lines[6], "    CellProperties.CellSpanY = 0");
  EXPECT_EQ(host_.SetGridMerge({{{0, 5}}}), 1);  // beyond the last row
  EXPECT_TRUE(host_.MergeTableRefCountKept());
  EXPECT_EQ(host_.SetGridMerge({}), 0);  // null table
}

TEST_F(GridmoveExportsTest, SendRowWithAndWithoutAValidFixedIndex) {
  ASSERT_EQ(host_.SetGridHead(1, 1, 3, {20, 30, 30}), 0);
  ASSERT_EQ(host_.SendRow(1, {"A", "B", "x", "1", "2", "3"}), 0);
  EXPECT_EQ(GridRecord(),
            "grid ColCount=3 RowCount=2 ColWidths=\"20,30,30\" RowHeights=\"18,18\" FullGrid=True "
            "ID=0");
  EXPECT_EQ(TextImage(),
            "3,2\r\ncw 0,20\r\ncw 1,30\r\ncw 2,30\r\n"
            "0,1,\x05QvSj\x05"
            "1\x05"
            "2\x05"
            "3\x05\x05"
            "A\r\n1,1,B\r\n");
  ASSERT_EQ(host_.SetGridHead(1, 1, 3, {20, 30, 30}), 0);
  ASSERT_EQ(host_.SendRow(1, {"A", "24", "1", "", "3"}), 0);
  EXPECT_EQ(TextImage(), "3,2\r\ncw 0,20\r\ncw 1,30\r\ncw 2,30\r\n0,1,A\r\n");
  EXPECT_NE(GridRecord().find("RowHeights=\"18,24\""), std::string::npos);
  EXPECT_EQ(host_.SendRow(1, {"24", "1", "2"}), 1);  // fewer than four values
  ASSERT_EQ(host_.SendRow(1, {"$10", "-1", "+2", " 3"}), 0);
  EXPECT_NE(TextImage().find("0,1,\x05QvSj\x05-1\x05"
                             "2\x05"
                             "3\x05\x05"
                             "A\r\n"),
            std::string::npos);
  EXPECT_NE(GridRecord().find("RowHeights=\"18,16\""), std::string::npos);
}

TEST_F(GridmoveExportsTest, SendRowGrowsTheGrid) {
  ASSERT_EQ(host_.SetGridHead(0, 2, 2, {}), 0);
  ASSERT_EQ(host_.SendRow(10, {"end", "", "30", "", "", ""}), 0);
  EXPECT_EQ(GridRecord(),
            "grid ColCount=2 RowCount=11 ColWidths=\"20,44\" "
            "RowHeights=\"18,18,18,18,18,18,18,18,18,18,30\" FullGrid=True ID=0");
  EXPECT_EQ(TextImage(), "2,11\r\ncw 0,20\r\ncw 1,44\r\n0,10,end\r\n");
}

TEST_F(GridmoveExportsTest, SendRowClbAddsCheckBoxesForBooleans) {
  ASSERT_EQ(host_.SetGridHead(0, 1, 3, {10, 10, 10}), 0);
  ASSERT_EQ(host_.SendRowClb(1, {"A", "1", "B", "18", "0", "0", "0"}, 1), 0);
  EXPECT_EQ(TextImage(),
            "3,2\r\ncw 0,10\r\ncw 1,10\r\ncw 2,10\r\n"
            "0,1,\x05QvSj\x05"
            "0\x05"
            "0\x05"
            "0\x05\x05"
            "A\r\n1,1,Y\r\n2,1,B\r\n");
  ASSERT_EQ(host_.SendRowClb(2, {"A", "yes", "B", "18", "", "", ""}, 1), 0);
  ASSERT_EQ(host_.SendRowClb(3, {"A", "false", "B", "18", "", "", ""}, 1), 0);
  const std::string image = TextImage();
  EXPECT_EQ(image.find("1,2,"), std::string::npos);  // empty, no check box
  EXPECT_NE(image.find("1,3,N\r\n"), std::string::npos);
  EXPECT_EQ(host_.SendRowClb(1, {"A", "1", "18", "0", "0", "0"}, 2), 1);  // beyond the cells
  ASSERT_EQ(host_.RemoveCheck(), 0);
  EXPECT_EQ(TextImage().find(",Y\r\n"), std::string::npos);
}

TEST_F(GridmoveExportsTest, AutoColWidthSkipsColumnsOutOfRange) {
  ASSERT_EQ(host_.SetGridHead(1, 1, 5, {1, 2, 3, 4, 5}), 0);
  ASSERT_EQ(host_.SendRow(1, {"", "abcdef", "\xD6\xD0\xCE\xC4", "", "", "18", "", "", ""}), 0);
  EXPECT_EQ(host_.AutoColWidth({-1, 99}), 0);
  EXPECT_NE(GridRecord().find("ColWidths=\"1,2,3,4,5\""), std::string::npos);
  EXPECT_EQ(host_.AutoColWidth({1, 2, 99, 3}), 0);
  // 6 pixels per byte, plus 4 pixels of inner margin and the grid line.
  EXPECT_NE(GridRecord().find("ColWidths=\"1,41,29,5,5\""), std::string::npos);
  EXPECT_EQ(host_.AutoColWidth({}), 0);
}

TEST_F(GridmoveExportsTest, ResetFixedRowHeightSpreadsTheTotal) {
  ASSERT_EQ(host_.SetGridHead(0, 3, 2, {}), 0);
  ASSERT_EQ(host_.ResetFixedRowHeight(55), 0);
  EXPECT_NE(GridRecord().find("RowHeights=\"19,18,18,18\""), std::string::npos);
  ASSERT_EQ(host_.SetGridHead(0, 1, 2, {}), 0);
  ASSERT_EQ(host_.ResetFixedRowHeight(40), 0);
  EXPECT_NE(GridRecord().find("RowHeights=\"40,18\""), std::string::npos);
  ASSERT_EQ(host_.SetGridHead(0, 0, 2, {}), 0);
  ASSERT_EQ(host_.SendRow(0, {"a", "", "25", "", "", ""}), 0);
  EXPECT_EQ(host_.ResetFixedRowHeight(40), 1);  // division by zero
  EXPECT_NE(GridRecord().find("RowHeights=\"25\""), std::string::npos);
  EXPECT_EQ(host_.SetGridFoot(2), 0);
}

TEST_F(GridmoveExportsTest, TemporaryFileAfterTwoSavesAndAPlaceholder) {
  ASSERT_EQ(host_.SaveZxgc(), 0);
  ASSERT_EQ(host_.SaveGrid("jjbGrid", false, false), 0);
  ASSERT_EQ(host_.SaveGrid("ignored", true, false), 0);
  ASSERT_EQ(host_.SaveGrid("Template", false, true), 0);
  ASSERT_EQ(host_.EndZxgc(dir_ + "new/sub/", EntryStrings("a_GCGL.tmp", "ref")), 0);
  const std::string bytes = platform::ReadWholeFile(dir_ + "new/sub/a_GCGL.tmp");
  const auto file = ParseTempFile(bytes);
  EXPECT_EQ(file.strings[0], "");  // GCGL: empty reference name
  EXPECT_EQ(file.strings[1], "a_GCGL.tmp");
  EXPECT_EQ(file.strings[2], "caption");
  const auto entries = ParseDirectory(file.directory);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(file.directory.size(), (8u + 32u) + (4u + 32u) + (9u + 32u));
  EXPECT_EQ(entries[1].name, "nil");
  EXPECT_EQ(entries[1].offset, entries[0].length);
  EXPECT_EQ(entries[1].length, 0);
  EXPECT_EQ(entries[2].offset, entries[0].length);
  EXPECT_EQ(entries[0].length + entries[2].length, static_cast<int64_t>(file.grid_data.size()));
  EXPECT_EQ(file.grid_data.substr(0, 11), "QVLTRA6.00\0"s);
  EXPECT_EQ(file.grid_data.substr(static_cast<size_t>(entries[2].offset)),
            "3,2\r\ncw 0,113\r\ncw 1,0\r\ncw 2,0\r\n0,0,\xD1\xA1\xD3\xC3\xB5\xC4\xB2\xC4\xC1\xCF"
            "\xBC\xDB\xB8\xF1\xB1\xED\r\n1,0,\xB0\xD9\xB7\xD6\xB1\xC8%\r\n");

  ASSERT_EQ(host_.EndZxgc(dir_, EntryStrings("b_DXGC.tmp", "ref")), 0);
  EXPECT_EQ(ParseTempFile(platform::ReadWholeFile(dir_ + "b_DXGC.tmp")).strings[0], "b_DXGC.tmp");
  ASSERT_EQ(host_.EndZxgc(dir_, EntryStrings("c.tmp", "ref")), 0);
  EXPECT_EQ(ParseTempFile(platform::ReadWholeFile(dir_ + "c.tmp")).strings[0], "ref");
}

// Folder, file and grid names holding double-byte characters whose second byte equals a
// separator or another ASCII character are taken whole: the file is written where it is named
// and holds the names as they came.
TEST_F(GridmoveExportsTest, DoubleByteNamesAreKeptWhole) {
  const std::string all = qv::testing::DoubleByteAll(false);
  for (const qv::testing::DoubleByteCase& c : qv::testing::DoubleByteTable()) {
    SCOPED_TRACE(c.utf8);
    const std::string folder = dir_ + "d" + c.ansi + "/", file = c.ansi + "x"s + c.ansi + ".tmp";
    const std::string grid = "g"s + c.ansi;
    ASSERT_EQ(host_.SaveZxgc(), 0);
    ASSERT_EQ(host_.SendRow(0, {c.ansi, all, "18", "", "", ""}), 0);
    ASSERT_EQ(host_.SaveGrid(grid, false, false), 0);
    ASSERT_EQ(host_.EndZxgc(folder, EntryStrings(file, c.ansi)), 0);
    const auto saved = ParseTempFile(platform::ReadWholeFile(folder + file));
    EXPECT_EQ(saved.strings[0], c.ansi);
    EXPECT_EQ(saved.strings[1], file);
    const auto entries = ParseDirectory(saved.directory);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, grid);
  }
}

TEST_F(GridmoveExportsTest, EndZxgcFailures) {
  EXPECT_EQ(host_.EndZxgc(dir_, std::vector<std::string>(12, "x")), 1);
  EXPECT_EQ(host_.EndZxgc(dir_, {}), 1);
  EXPECT_EQ(host_.EndZxgc(dir_, EntryStrings("../escape.tmp", "")), 1);
  platform::WriteWholeFile(dir_ + "plain", "x");
  ASSERT_EQ(host_.SaveGrid("jjbGrid", false, false), 0);
  EXPECT_EQ(host_.EndZxgc(dir_ + "plain/sub/", EntryStrings("t.tmp", "")), 2);
  // The streams were emptied: the next file holds no directory entry.
  ASSERT_EQ(host_.EndZxgc(dir_, EntryStrings("t.tmp", "")), 0);
  EXPECT_TRUE(ParseTempFile(platform::ReadWholeFile(dir_ + "t.tmp")).directory.empty());
}

#ifndef _WIN32
// A file-size limit exists on POSIX systems only; the fault sweep below reaches the same
// failure on every system.
TEST_F(GridmoveExportsTest, EndZxgcThatCannotWriteKeepsTheOldFileAndTheStreams) {
  ASSERT_EQ(host_.SaveGrid("jjbGrid", false, false), 0);
  ASSERT_EQ(host_.SaveGrid("Template", false, true), 0);
  platform::WriteWholeFile(dir_ + "t.tmp", "old");
  {
    // Writing past 64 bytes fails as on a full disk, for root too.
    const qv::testing::FileSizeLimit limit(64);
    EXPECT_EQ(host_.EndZxgc(dir_, EntryStrings("t.tmp", "")), 1);
  }
  EXPECT_EQ(platform::ReadWholeFile(dir_ + "t.tmp"), "old");
  const auto left = platform::ListDirectory(dir_);
  ASSERT_EQ(left.size(), 1u);  // no temporary sibling
  EXPECT_EQ(left[0].name, "t.tmp");
  // The grids saved before are still there, once: the next call writes a whole clean file.
  ASSERT_EQ(host_.EndZxgc(dir_, EntryStrings("t.tmp", "")), 0);
  const auto file = ParseTempFile(platform::ReadWholeFile(dir_ + "t.tmp"));
  const auto entries = ParseDirectory(file.directory);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "jjbGrid");
  EXPECT_EQ(entries[1].name, "Template");
  EXPECT_EQ(entries[0].length + entries[1].length, static_cast<int64_t>(file.grid_data.size()));
  EXPECT_EQ(file.strings[1], "t.tmp");
  EXPECT_EQ(platform::ListDirectory(dir_).size(), 1u);
}
#endif

// O_EndZxgc through every failure point of the platform's file operations, in an existing
// folder and in one it creates: the call fails with 1, an earlier file stays as it was, no
// temporary file is left, and the grids saved before are still there for the next call.
TEST_F(GridmoveExportsTest, EndZxgcSurvivesEveryFileFault) {
#ifdef _WIN32
  GTEST_SKIP() << "each DLL links its own copy of the platform layer, so the test program's "
                  "fault seam does not reach the library's file calls";
#endif
  ASSERT_EQ(host_.SaveGrid("jjbGrid", false, false), 0);
  const std::string folder = scratch_.path() + "/f";
  struct Case {
    const char* label;
    std::string target;  // the folder given to O_EndZxgc
    bool earlier;        // a temporary file of the same name exists
  } cases[] = {{"O_EndZxgc (existing folder)", folder + "/", true},
               {"O_EndZxgc (new folders)", folder + "/new/sub/", false}};
  // In an existing folder the grid is saved once: a failure must keep it for the next run.
  // Folders that cannot be created empty the streams (result 2), so that case saves it anew.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto sweep = qv::testing::SweepFaults(
        c.label, folder,
        [&] {
          platform::CreateDirectories(folder);
          if (c.earlier) platform::WriteWholeFile(c.target + "t.tmp", "the earlier file");
        },
        [&] {
          if (!c.earlier) {
            EXPECT_EQ(host_.SaveZxgc(), 0);
            EXPECT_EQ(host_.SaveGrid("jjbGrid", false, false), 0);
          }
          return qv::testing::SaveOutcome{
              std::to_string(host_.EndZxgc(c.target, EntryStrings("t.tmp", ""))), ""};
        });
    EXPECT_EQ(sweep.clean.result, "0");
    for (const qv::testing::FaultRun& run : sweep.runs) {
      const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
      if (run.result == "0") {
        // Only forcing the folder to the disk may fail unreported: the file is in place then.
        EXPECT_EQ(run.point.operation, "sync") << where;
        EXPECT_TRUE(run.old_or_new) << where;
      } else if (run.result == "2") {
        EXPECT_FALSE(c.earlier) << where;
        EXPECT_EQ(run.point.operation, "create") << where;
        EXPECT_TRUE(run.files_kept) << where;
      } else {
        EXPECT_EQ(run.result, "1") << where;
        EXPECT_TRUE(run.files_kept) << where;
        EXPECT_TRUE(run.old_or_new) << where;
      }
    }
    // The streams survived every failure: the next call writes the whole grid once.
    ASSERT_EQ(host_.EndZxgc(c.target, EntryStrings("t.tmp", "")), 0);
    const auto file = ParseTempFile(platform::ReadWholeFile(c.target + "t.tmp"));
    ASSERT_EQ(ParseDirectory(file.directory).size(), 1u);
    platform::DeleteTree(folder);
  }
}

TEST_F(GridmoveExportsTest, EndZxgcReadsOnlyEntryStringsOneToTwelve) {
  // Element 0 and elements past 12 are not entry strings: pointers that cannot be read there
  // must not matter.
  char* const unreadable = reinterpret_cast<char*>(uintptr_t{8});
  std::vector<char*> items{unreadable};
  for (int i = 1; i <= 12; ++i) items.push_back(host_.String(std::to_string(i).insert(0, 1, 's')));
  items.push_back(unreadable);
  ASSERT_EQ(host_.EndZxgcItems(dir_, {items.begin(), items.begin() + 12}), 1);  // only 12
  ASSERT_EQ(host_.EndZxgcItems(dir_, items), 0);
  const auto file = ParseTempFile(platform::ReadWholeFile(dir_ + "s1"));
  EXPECT_EQ(file.strings[0], "s2");  // the reference name
  EXPECT_EQ(file.strings[1], "s1");
  EXPECT_EQ(file.strings[2], "s3");
  EXPECT_EQ(file.strings[11], "s12");
}

TEST_F(GridmoveExportsTest, SignatureFormRefusesGridsBeyond32768Rows) {
  ASSERT_EQ(host_.SendRow(40000, {"far", "", "18", "", "", ""}), 0);
  ASSERT_EQ(host_.SaveZxgc(), 0);
  EXPECT_EQ(host_.SaveGrid("jjbGrid", false, false), 1);
  ASSERT_EQ(host_.SaveGrid("text", false, false), 0);
  ASSERT_EQ(host_.EndZxgc(dir_, EntryStrings("t.tmp", "")), 0);
  const auto file = ParseTempFile(platform::ReadWholeFile(dir_ + "t.tmp"));
  const auto entries = ParseDirectory(file.directory);
  ASSERT_EQ(entries.size(), 1u);  // nothing of the refused image, no entry for it
  EXPECT_EQ(entries[0].offset, 0);
  EXPECT_EQ(file.grid_data.substr(0, 9), "2,40001\r\n");
}

TEST_F(GridmoveExportsTest, CellThatCannotBeSavedIsShownByColumnAndRow) {
  ASSERT_TRUE(platform::ui::SelectUi("script"));
  ASSERT_NE(platform::ui::Script(), nullptr);
  platform::ui::Script()->Reset();
  platform::ui::Script()->ClearRecords();
  ASSERT_EQ(host_.SendRow(1, {"\x81", "ok", "18", "", "", ""}), 0);
  const auto file = SaveAlone("jjbGrid");
  const auto records = platform::ui::Script()->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].rfind("message|Gridmove|0,1|", 0), 0u) << records[0];
  const auto lines = DescribeGridImage(file.grid_data);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "cell col 1 row 1 text \"ok\" HasProp=False");
}

TEST_F(GridmoveExportsTest, JjbXgRewritesMarkedRowsAndReleasesBothTables) {
  ASSERT_EQ(host_.SetGridHead(0, 1, 4, {10, 10, 10, 10}), 0);
  ASSERT_EQ(host_.SendRow(0, {"j*s", "A+1", "|!A?|", "", "18", "", "", ""}), 0);  // header
  ASSERT_EQ(host_.SendRow(1, {"j*s", "(A.1+3)*B", "|!A?|", "", "18", "", "", ""}), 0);
  ASSERT_EQ(host_.SendRow(2, {"d*e", "A", "x|a!K?b|y", "", "18", "", "", ""}), 0);
  ASSERT_EQ(host_.SendRow(3, {"J*S", "A", "", "", "18", "", "", ""}), 0);
  const GridmoveHost::StringTable expr = {{{"A", "X"}, {"B"}, {"B", "Y", "extra"}}};
  const GridmoveHost::StringTable ref = {{{"K", "M"}}};
  EXPECT_EQ(host_.JjbXg(2, 1, 0, expr, ref), 0);
  EXPECT_TRUE(host_.TablesRefCountKept());
  EXPECT_EQ(TextImage(),
            "4,4\r\ncw 0,10\r\ncw 1,10\r\ncw 2,10\r\ncw 3,10\r\n"
            "0,0,j*s\r\n1,0,A+1\r\n2,0,|!A?|\r\n"
            "0,1,j*s\r\n1,1,(X.1+3)*Y\r\n2,1,|!A?|\r\n"
            "0,2,d*e\r\n1,2,A\r\n2,2,x|a!M?b|y\r\n"
            "0,3,J*S\r\n1,3,A\r\n");

  // Null tables replace nothing; a column outside the grid fails, and the tables are released
  // on that path too.
  EXPECT_EQ(host_.JjbXg(2, 1, 0, std::nullopt, std::nullopt), 0);
  EXPECT_EQ(host_.JjbXg(2, 9, 0, expr, ref), 1);
  EXPECT_TRUE(host_.TablesRefCountKept());
  EXPECT_EQ(host_.JjbXg(2, 1, -1, expr, ref), 1);
  EXPECT_TRUE(host_.TablesRefCountKept());
}

TEST_F(GridmoveExportsTest, ZeroBytesInNamesAndEntryStringsAreRefusedAndWriteNothing) {
  ASSERT_EQ(host_.SaveZxgc(), 0);
  EXPECT_EQ(host_.SaveGrid("jjb\0Grid"s, false, false), 1);
  EXPECT_EQ(host_.SaveGrid("nil\0"s, true, false), 0);  // a placeholder does not use the name
  for (size_t i = 1; i <= 12; ++i) {
    auto strings = EntryStrings("t.tmp", "ref");
    strings[i] += "\0tail"s;
    EXPECT_EQ(host_.EndZxgc(dir_, strings), 1) << i;
  }
  // The cut name must not be written, and a second try must not hang.
  EXPECT_EQ(host_.EndZxgc(dir_, EntryStrings("t.tmp\0x"s, "")), 1);
  EXPECT_EQ(host_.EndZxgc(dir_, EntryStrings("t.tmp\0x"s, "")), 1);
  EXPECT_EQ(host_.EndZxgc(dir_ + "sub\0/"s, EntryStrings("t.tmp", "")), 1);
  EXPECT_TRUE(platform::ListDirectory(dir_).empty());
  ASSERT_EQ(host_.EndZxgc(dir_, EntryStrings("t.tmp", "")), 0);
  EXPECT_EQ(ParseDirectory(ParseTempFile(platform::ReadWholeFile(dir_ + "t.tmp")).directory)
                .size(),
            1u);  // the placeholder only
}

TEST_F(GridmoveExportsTest, SendRowClbWithoutABooleanRemovesAnEarlierCheckBox) {
  ASSERT_EQ(host_.SetGridHead(0, 1, 2, {10, 10}), 0);
  ASSERT_EQ(host_.SendRowClb(1, {"A", "true", "18", "", "", ""}, 1), 0);
  EXPECT_NE(TextImage().find("1,1,Y\r\n"), std::string::npos);
  ASSERT_EQ(host_.SendRowClb(1, {"A", "maybe", "18", "", "", ""}, 1), 0);
  EXPECT_EQ(TextImage(), "2,2\r\ncw 0,10\r\ncw 1,10\r\n0,1,A\r\n");
}

}  // namespace
}  // namespace qv::host
