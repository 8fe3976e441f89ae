// O_SaveGc through the host emulator: the whole road of a conversion from O_InitConvert to the
// project file, read back through Packwell's unzipqvgcFile and checked with unzip, and the
// failures that stop it (a missing temporary file, an archive library that is missing or lacks
// its entry point, an index that cannot be written).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gridmove/project_file.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui_script.h"
#include "tests/host_emulator/gridmove_host.h"
#include "tests/host_emulator/packwell_host.h"
#include "tests/support/double_byte_table.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/packwell_folder_lock.h"
#include "tests/support/scratch_folder.h"

namespace qv::host {
namespace {

using namespace std::string_literals;
using platform::Ansi;

class GridmoveProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::SelectUi("script"));
    platform::ui::Script()->Reset();
    platform::ui::Script()->ClearRecords();
    project_ = scratch_.path() + "/project/";
    HeardProgress().clear();
  }

  // Converts one table into the temporary file FOLDER/NAME as the host does.
  void ConvertEntry(GridmoveHost& host, const FolderEntrySpec& folder, const FileEntrySpec& file) {
    ASSERT_EQ(host.SaveZxgc(), 0);
    ASSERT_EQ(host.SetGridHead(1, 1, 3, {20, 40, 40}), 0);
    ASSERT_EQ(host.SendRow(0, {Ansi("序号"), Ansi("名称"), Ansi("计算式"), "18", "", "", ""}), 0);
    ASSERT_EQ(host.SendRow(1, {"1", "j*s", "A+1", "18", "1", "2", "3"}), 0);
    ASSERT_EQ(host.JjbXg(2, 2, 1, {{{"A", "X"}}}, std::nullopt), 0);
    ASSERT_EQ(host.SaveGrid("jjbGrid", false, false), 0);
    std::vector<std::string> strings(13);
    strings[1] = file.file_name;
    strings[2] = file.ref_name;
    strings[3] = file.caption;
    for (size_t i = 0; i < 9; ++i) strings[4 + i] = file.attrs[i];
    ASSERT_EQ(host.EndZxgc(project_ + folder.folder_name + "/", strings), 0);
  }

  ProjectSpec TwoFolders() {
    ProjectSpec p;
    p.head_value = 901;
    p.folders.resize(2);
    p.folders[0].folder_name = Ansi("单项工程");
    p.folders[0].text1 = "t1";
    p.folders[0].value64 = -5;
    p.folders[0].files.push_back({.file_name = "a_GCGL.tmp", .ref_name = "r", .caption = Ansi("甲"),
                                  .attrs = {}, .flag = 1, .number = 7});
    p.folders[1].folder_name = "two";
    p.folders[1].files.push_back({.file_name = "b_DXGC.tmp", .ref_name = "r", .caption = Ansi("乙"),
                                  .attrs = {}, .flag = 0, .number = 0});
    p.folders[1].files.push_back({.file_name = "c.tmp", .ref_name = "ref", .caption = Ansi("丙"),
                                  .attrs = {"x"}, .flag = 0, .number = 0});
    return p;
  }

  void ConvertAll(GridmoveHost& host, const ProjectSpec& p) {
    for (const auto& folder : p.folders) {
      for (const auto& file : folder.files) ConvertEntry(host, folder, file);
    }
  }

  std::u16string Wide(const std::string& ansi) { return platform::AnsiToUtf16(ansi); }
  // The message boxes shown (the script also records the progress window's doings).
  std::vector<std::string> Messages() {
    std::vector<std::string> boxes;
    for (const std::string& r : platform::ui::Script()->Records()) {
      if (r.rfind("message|", 0) == 0) boxes.push_back(r);
    }
    return boxes;
  }

  // Packwell's calls share the program folder's temporary archives with the other tests
  // that call it: one such test at a time.
  qv::testing::PackwellFolderLock lock_;
  qv::testing::ScratchFolder scratch_;
  std::string project_;
  Deliverable lib_{"Gridmove"};
  Deliverable packwell_{"Packwell"};
};

TEST_F(GridmoveProjectTest, TwoFoldersPackIntoAProjectFileThatUnpacksByteForByte) {
  GridmoveHost host(lib_);
  const ProjectSpec p = TwoFolders();
  ConvertAll(host, p);
  const std::string out = scratch_.path() + "/" + Ansi("工程.gc");
  // The folder comes without its trailing separator.
  ASSERT_EQ(host.SaveGc(p, Wide(scratch_.path() + "/project"), Wide(out), RecordingProgress()), 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(HeardProgress().empty());  // the host's routine reached the packer

  const std::string bytes = platform::ReadWholeFile(out);
  ASSERT_GT(bytes.size(), gridmove::kProjectHeaderSize);
  const std::string header = "QVRJSJWJ\0"s + "9.01\0"s +
                             std::string(gridmove::ProjectFileConstant()) + "\0"s;
  EXPECT_EQ(bytes.substr(0, gridmove::kProjectHeaderSize), header);
  EXPECT_EQ(bytes.substr(gridmove::kProjectHeaderSize, 4), "PK\x03\x04");
  const std::string zip = scratch_.path() + "/archive.zip";
  platform::WriteWholeFile(zip, bytes.substr(gridmove::kProjectHeaderSize));
  EXPECT_EQ(std::system(("unzip -tq " + zip + " >/dev/null").c_str()), 0);

  const std::string back = scratch_.path() + "/back/";
  ASSERT_TRUE(platform::CreateDirectories(back));
  PackwellHost unpacker(packwell_);
  ASSERT_EQ(unpacker.UnzipqvgcFile(1, out, back, "", 54, false, std::nullopt, true, true), 0);
  std::vector<std::string> files = {"FileHeadStruc"};
  for (const auto& folder : p.folders) {
    for (const auto& file : folder.files) files.push_back(folder.folder_name + "/" + file.file_name);
  }
  for (const std::string& f : files) {
    EXPECT_EQ(platform::ReadWholeFile(back + f), platform::ReadWholeFile(project_ + f)) << f;
  }
  // The index is what the host described, written out from the layout: little-endian
  // numbers, texts as a 32-bit length and the bytes; a GCGL entry gets an empty reference name,
  // a DXGC entry its own name.
  const std::string no_attrs = "\x09\0\0\0"s + std::string(9 * 4, '\0');
  const std::string expected =
      "\x85\x03\0\0"  // 901
      "\x02\0\0\0"
      // folder 单项工程: text1 "t1", value64 -5, number1 0, number2 0, text2 ""
      "\x08\0\0\0"s + Ansi("单项工程") +
      "\x02\0\0\0t1"
      "\xFB\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
      "\0\0\0\0"
      "\0\0\0\0"
      "\0\0\0\0"
      "\x01\0\0\0"
      "\x0A\0\0\0a_GCGL.tmp"
      "\0\0\0\0"
      "\x02\0\0\0"s + Ansi("甲") + no_attrs +
      "\x01"
      "\x07\0\0\0"
      // folder two: no texts, two files
      "\x03\0\0\0two"
      "\0\0\0\0"s +
      std::string(8 + 4 + 4 + 4, '\0') +
      "\x02\0\0\0"
      "\x0A\0\0\0b_DXGC.tmp"
      "\x0A\0\0\0b_DXGC.tmp"
      "\x02\0\0\0"s + Ansi("乙") + no_attrs +
      "\0"
      "\0\0\0\0"
      "\x05\0\0\0c.tmp"
      "\x03\0\0\0ref"
      "\x02\0\0\0"s + Ansi("丙") +
      "\x09\0\0\0"
      "\x01\0\0\0x"s +
      std::string(8 * 4, '\0') +
      "\0"
      "\0\0\0\0"s;
  EXPECT_EQ(platform::ReadWholeFile(back + "FileHeadStruc"), expected);
}

// A project folder, folder entries, file names and a project file named with characters
// whose second byte equals a backslash or another ASCII character: the conversion writes,
// packs and unpacks each of them whole.
TEST_F(GridmoveProjectTest, DoubleByteNamesAreKeptWhole) {
  GridmoveHost host(lib_);
  const std::string all = qv::testing::DoubleByteAll(false);
  const std::string ends_in_backslash = "\xDF\x5C";
  const std::string folder = scratch_.path() + "/" + all + ends_in_backslash;
  project_ = folder + "/";
  ProjectSpec p = TwoFolders();
  p.folders[0].folder_name = all;
  p.folders[1].folder_name = "f" + ends_in_backslash;
  p.folders[0].files[0].file_name = all + "_GCGL.tmp";
  p.folders[1].files[0].file_name = ends_in_backslash + "_DXGC.tmp";
  p.folders[1].files[1].file_name = all + ends_in_backslash;
  ConvertAll(host, p);
  const std::string out = scratch_.path() + "/" + all + ".gc";
  // The folder comes without its trailing separator.
  ASSERT_EQ(host.SaveGc(p, Wide(folder), Wide(out), nullptr), 0);
  EXPECT_TRUE(Messages().empty());
  const std::string back = scratch_.path() + "/" + ends_in_backslash + all + "/";
  ASSERT_TRUE(platform::CreateDirectories(back));
  PackwellHost unpacker(packwell_);
  ASSERT_EQ(unpacker.UnzipqvgcFile(1, out, back, "", 54, false, std::nullopt, true, true), 0);
  for (const auto& f : p.folders) {
    for (const auto& file : f.files) {
      const std::string path = f.folder_name + "/" + file.file_name;
      EXPECT_EQ(platform::ReadWholeFile(back + path), platform::ReadWholeFile(project_ + path));
    }
  }
  EXPECT_EQ(platform::ReadWholeFile(back + "FileHeadStruc"),
            platform::ReadWholeFile(project_ + "FileHeadStruc"));
}

TEST_F(GridmoveProjectTest, OneFolderGetsTheOtherMagic) {
  GridmoveHost host(lib_);
  ProjectSpec p = TwoFolders();
  p.folders.pop_back();
  ConvertAll(host, p);
  const std::string out = scratch_.path() + "/one.gc";
  ASSERT_EQ(host.SaveGc(p, Wide(project_), Wide(out), nullptr), 0);
  EXPECT_EQ(platform::ReadWholeFile(out).substr(0, gridmove::kProjectHeaderSize),
            gridmove::BuildProjectHeader(1));
  EXPECT_EQ(platform::ReadWholeFile(out).substr(0, 9), "QVRJGCWJ\0"s);
}

TEST_F(GridmoveProjectTest, MissingTemporaryFileIsNamedOnceAndNothingIsPacked) {
  GridmoveHost host(lib_);
  const ProjectSpec p = TwoFolders();
  ConvertAll(host, p);
  ASSERT_TRUE(platform::RemoveFile(project_ + "two/b_DXGC.tmp"));
  ASSERT_TRUE(platform::RemoveFile(project_ + "two/c.tmp"));
  const std::string out = scratch_.path() + "/out.gc";
  EXPECT_EQ(host.SaveGc(p, Wide(project_), Wide(out), nullptr), 3);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(Ansi("没有找到乙的临时文件b_DXGC.tmp,，保存文件失败。")),
            std::string::npos);
  EXPECT_FALSE(platform::FileExists(out));
  EXPECT_TRUE(platform::FileExists(project_ + "FileHeadStruc"));  // written before the check
}

TEST_F(GridmoveProjectTest, IndexThatCannotBeWrittenEndsInTheEmptyListFailure) {
  GridmoveHost host(lib_);
  const ProjectSpec p = TwoFolders();
  ConvertAll(host, p);
  // A folder where the index should be: the index cannot replace it, whoever runs the test.
  ASSERT_TRUE(platform::CreateDirectories(project_ + "FileHeadStruc"));
  const std::string out = scratch_.path() + "/out.gc";
  EXPECT_EQ(host.SaveGc(p, Wide(project_), Wide(out), nullptr), 9);
  EXPECT_FALSE(platform::FileExists(out));
}

// O_SaveGc through every failure point of the platform's file operations, the index's and the
// pack's: a failure gives 9 with the project file as it was, every other file (the temporary
// files, the index) as before or as a successful save leaves it, and nothing left beside them.
TEST_F(GridmoveProjectTest, SaveGcSurvivesEveryFileFault) {
  GridmoveHost host(lib_);
  const ProjectSpec p = TwoFolders();
  ConvertAll(host, p);
  const std::string out = scratch_.path() + "/out.gc";
  const auto sweep = qv::testing::SweepFaults(
      "O_SaveGc (index and project file)", scratch_.path(),
      [&] {
        platform::WriteWholeFile(project_ + "FileHeadStruc", "the earlier index");
        platform::WriteWholeFile(out, "the user's project");
      },
      [&] {
        platform::ui::Script()->ClearRecords();
        const int32_t result = host.SaveGc(p, Wide(project_), Wide(out), nullptr);
        std::string shown;
        for (const std::string& m : Messages()) shown += m;
        return qv::testing::SaveOutcome{std::to_string(result), shown};
      });
  ASSERT_EQ(sweep.clean.result, "0");
  for (const qv::testing::FaultRun& run : sweep.runs) {
    const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
    if (run.result == "0") {
      // Forcing a folder to the disk failed after the rename: the files are in place (the
      // archive differs from the clean run's in the times of the files put back for each run).
      EXPECT_EQ(run.point.operation, "sync") << where;
      EXPECT_NE(run.after.at("project/FileHeadStruc"), "file:the earlier index") << where;
      EXPECT_EQ(run.after.at("out.gc").substr(5, 9), "QVRJSJWJ\0"s) << where;
    } else {
      EXPECT_EQ(run.result, "9") << where;
      EXPECT_TRUE(run.old_or_new) << where;
      EXPECT_EQ(run.after.at("out.gc"), "file:the user's project") << where;
    }
  }
}

// Gridmove copied into a folder of its own, with what stands there as its archive library.
class ForeignPackwellTest : public GridmoveProjectTest {
 protected:
  int32_t SaveGcBeside(const std::string& packwell_bytes) {
    const std::string dir = scratch_.path() + "/alone/";
    EXPECT_TRUE(platform::CreateDirectories(dir));
    const std::string bin = platform::ParentPath(platform::ExecutablePath()) + "/";
    EXPECT_TRUE(platform::CopyFileBytes(bin + "libGridmove.so", dir + "libGridmove.so", false));
    platform::WriteWholeFile(dir + "libPackwell.so", packwell_bytes);
    Deliverable alone(dir + "libGridmove.so");
    GridmoveHost host(alone);
    const ProjectSpec p = TwoFolders();
    ConvertAll(host, p);
    return host.SaveGc(p, Wide(project_), Wide(scratch_.path() + "/out.gc"), nullptr);
  }
};

TEST_F(ForeignPackwellTest, LibraryThatCannotBeLoadedOrLacksTheEntryPointGivesTen) {
  const std::string bin = platform::ParentPath(platform::ExecutablePath()) + "/";
  const std::string cases[] = {"not a library", platform::ReadWholeFile(bin + "libCodelyn.so")};
  for (const std::string& bytes : cases) {
    platform::ui::Script()->ClearRecords();
    EXPECT_EQ(SaveGcBeside(bytes), 10);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(Ansi("系统组件错误，请修复安装！")), std::string::npos);
    EXPECT_FALSE(platform::FileExists(scratch_.path() + "/out.gc"));
  }
}

}  // namespace
}  // namespace qv::host
