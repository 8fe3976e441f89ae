// The header-prefixed project files' logic, shown and hidden, with the temporary archives in
// the test's own folder and a window timer that fires at once.
#include "packwell/project_files.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "packwell/test_support.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/named_lock.h"
#include "platform/qv_platform.h"
#include "platform/runtime_dir.h"
#include "platform/ui_script.h"

namespace qv::packwell {
namespace {

using testing::FilesBelow;
using testing::LastWindow;
using testing::MakeZip;
using testing::ReadFile;
using testing::ReadZip;
using testing::ScratchFolder;
using testing::WindowRecord;
using testing::WriteFile;
using V = std::vector<std::string>;

// env_ is built in the member initializers, before SetUp runs, so the scripted UI is selected
// here; the throw makes the fixture fail rather than run on another backend.
platform::ui::Service& ScriptedUi() {
  if (!platform::ui::SelectUi("script")) throw std::runtime_error("the scripted UI is not in use");
  return platform::ui::Ui();
}

// Sorted so the comparisons do not depend on the order in which the archive stores its entries.
V Names(const std::string& zip) {
  V names;
  for (const auto& e : ReadZip(zip)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

class ProjectFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Script()->Reset();
    platform::CreateDirectories(temporary_);
    platform::CreateDirectories(program_);
    // other.bak is left out of expected_, so the folder pack's expected names show that a file off
    // the list is not packed.
    WriteFile(project_ + "/FileHeadStruc", std::string("\x01\0\0\0", 4));
    WriteFile(project_ + "/F1/gc1.tmp", std::string(20000, 'g'));
    WriteFile(project_ + "/F2/gc2.tmp", "second");
    WriteFile(project_ + "/other.bak", "not listed");
    expected_ = V{project_ + "/FileHeadStruc", project_ + "/F1/gc1.tmp", project_ + "/F2/gc2.tmp"};
  }
  void TearDown() override {
    // No temporary archive outlives its call, and none lands in the program folder.
    EXPECT_TRUE(FilesBelow(temporary_).empty());
    EXPECT_TRUE(FilesBelow(program_).empty());
    // owner_ must read 0 again once the test's calls are over.
    EXPECT_EQ(owner_.get(), 0u);
  }

  // A header-prefixed project file holding `entries` behind a 54-byte header.
  std::string ProjectFile(const std::vector<std::pair<std::string, std::string>>& entries) {
    // made.zip and made.gc are reused, so each call replaces the previous project; a test that
    // needs an earlier one keeps its bytes or renames the file.
    MakeZip(dir_ / "made.zip", entries);
    WriteFile(dir_ / "made.gc", std::string(54, 'H') + ReadFile(dir_ / "made.zip"));
    return dir_ / "made.gc";
  }
  // The archive part of a project file.
  std::string ArchiveOf(const std::string& project_file, size_t header_length) {
    // Drops header_length bytes so ReadZip sees a plain archive: 3 for "HDR", 54 for ProjectFile's
    // header.
    WriteFile(dir_ / "check.zip", ReadFile(project_file).substr(header_length));
    return dir_ / "check.zip";
  }

  ScratchFolder dir_;
  std::string temporary_ = dir_ / "temporary";
  std::string program_ = dir_ / "program";
  std::string project_ = dir_ / "proj";
  ApplicationOwner owner_;
  // Declared after dir_, the folder strings and owner_, which it uses, because members are built
  // in declaration order.
  Environment env_{ScriptedUi(), owner_, program_ + "/", 0, temporary_ + "/"};
  TextList expected_;
};

TEST_F(ProjectFilesTest, ZipQvgcFilePacksTheListedFilesBehindTheHeader) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show ? "shown" : "hidden");
    // Records are cleared on each pass so LastWindow gives this pass's window.
    platform::ui::Script()->ClearRecords();
    const std::string out = dir_ / "p.gc";
    ASSERT_EQ(ZipQvgcFile(env_, 77, "HDR", out, project_, platform::Ansi("正在保存"), expected_,
                          show, true),
              0);
    // The header is written verbatim and the zip follows at once; PK\x03\x04 is a zip local file
    // header.
    EXPECT_EQ(ReadFile(out).substr(0, 7), "HDRPK\x03\x04");
    EXPECT_EQ(Names(ArchiveOf(out, 3)), (V{"F1/gc1.tmp", "F2/gc2.tmp", "FileHeadStruc"}));
    const WindowRecord w = LastWindow();
    EXPECT_EQ(w.Last(".Owner"), "77");
    EXPECT_EQ(w.Shown(), show);
    // A shown window is hidden again when its job ends; a hidden run neither shows nor hides one.
    EXPECT_EQ(w.Hidden(), show);
    if (show) {
      EXPECT_EQ(w.Last("Label5.Caption"), platform::Ansi("正在保存"));
      EXPECT_EQ(w.Last("Gauge2.Progress"), "100");
    }
  }
}

TEST_F(ProjectFilesTest, ZipQvgcFileListPacksTheListWithoutCheck) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show ? "shown" : "hidden");
    const std::string out = dir_ / "list.gc";
    // other.bak is not among expected_ and no check runs, yet it is packed, and its entry has no
    // folder part.
    ASSERT_EQ(ZipQvgcFileList(env_, 3, "HDR", out, "m", V{project_ + "/other.bak"}, show, 0), 0);
    EXPECT_EQ(ReadFile(out).substr(0, 3), "HDR");
    EXPECT_EQ(Names(ArchiveOf(out, 3)), V{"other.bak"});
    EXPECT_EQ(LastWindow().Shown(), show);
  }
}

TEST_F(ProjectFilesTest, UnzipQvgcFileEntryListsAndLayouts) {
  const std::string project =
      ProjectFile({{"a.txt", "A"}, {"sub/b.txt", "B"}, {"sub/c.gc", "C"}});
  // keep_folders false flattens entries into the target, so sub/b.txt becomes b.txt. An empty list
  // takes everything when shown but nothing when hidden, and a missing one takes everything. Given
  // names match without regard to case and may be wildcards.
  struct Case {
    const char* name;
    bool show;
    TextList entries;
    bool keep_folders;
    V written;
    // Defaults to true; with false only a.txt, the top-level entry, is written.
    bool subfolders = true;
  } cases[] = {
      {"shown, empty list: everything", true, V{}, true, {"a.txt", "sub/b.txt", "sub/c.gc"}},
      {"hidden, empty list: nothing", false, V{}, true, {}},
      {"hidden, null list: everything", false, std::nullopt, false, {"a.txt", "b.txt", "c.gc"}},
      {"hidden, null list, no subfolders", false, std::nullopt, true, {"a.txt"}, false},
      {"shown, empty list, no subfolders", true, V{}, true, {"a.txt"}, false},
      {"hidden, given list", false, V{"*.gc"}, true, {"sub/c.gc"}},
      {"shown, given list", true, V{"B.TXT"}, false, {"b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh target for each case, so its files are counted on their own.
    ScratchFolder target;
    EXPECT_EQ(UnzipQvgcFile(env_, 12, project, target.path(), "m", 54, c.show, c.entries,
                            c.subfolders, c.keep_folders),
              0);
    EXPECT_EQ(FilesBelow(target.path()), c.written);
    EXPECT_EQ(LastWindow().Last(".Owner"), "12");
    EXPECT_EQ(LastWindow().Shown(), c.show);
  }
}

TEST_F(ProjectFilesTest, DamagedAndHostileProjectsFail) {
  const std::string good = ReadFile(ProjectFile({{"a.txt", std::string(5000, 'a')}}));
  // Cutting the last 30 bytes removes the archive's end, where the zip central directory record
  // lies.
  WriteFile(dir_ / "truncated.gc", good.substr(0, good.size() - 30));
  // Makes an archive with an entry that climbs two folders, then renames it to slip.gc so it
  // survives.
  ProjectFile({{"ok.txt", "ok"}, {"../../escape.txt", "evil"}});
  platform::RenameFile(dir_ / "made.gc", dir_ / "slip.gc");
  for (const char* name : {"truncated.gc", "slip.gc"}) {
    for (bool show : {false, true}) {
      SCOPED_TRACE(std::string(name) + (show ? " shown" : " hidden"));
      ScratchFolder outer;
      // The target sits two levels inside outer, so ../../escape.txt would land in outer itself;
      // outer must stay empty, without even ok.txt.
      platform::CreateDirectories(outer / "a/b");
      EXPECT_EQ(UnzipQvgcFile(env_, 2, dir_ / name, outer / "a/b", "m", 54, show, std::nullopt,
                              true, true),
                1);
      EXPECT_TRUE(FilesBelow(outer.path()).empty());
      // A shown window closes on the failure too.
      EXPECT_EQ(LastWindow().Hidden(), show);
    }
  }
}

TEST_F(ProjectFilesTest, ATemporaryArchiveInUseElsewhereIsLeftAlone) {
  // Another process's call holds temp.zip (its lock and its file): this call takes the next
  // free name and leaves that archive as it is.
  const std::string theirs = temporary_ + "/temp.zip";
  WriteFile(theirs, "another call's archive");
  // The lock, not the file alone, marks temp.zip as another call's archive.
  std::unique_ptr<platform::NamedLock> held =
      platform::AcquireNamedLock(TemporaryArchiveLockName(theirs));
  ASSERT_NE(held, nullptr);
  const std::string out = dir_ / "p.gc";
  EXPECT_EQ(ZipQvgcFile(env_, 4, "HDR", out, project_, "m", expected_, false, true), 0);
  EXPECT_EQ(Names(ArchiveOf(out, 3)), (V{"F1/gc1.tmp", "F2/gc2.tmp", "FileHeadStruc"}));
  EXPECT_EQ(ReadFile(theirs), "another call's archive");
  // Released and removed so TearDown finds the temporary folder empty.
  held.reset();
  platform::RemoveFile(theirs);
}

TEST_F(ProjectFilesTest, AProgramFolderThatCannotBeWrittenSendsTheArchivesToTheRuntimeFolder) {
  // An existing writable folder is used as given; a missing one falls back to the runtime
  // directory with a trailing separator.
  EXPECT_EQ(TemporaryFolderFor(temporary_ + "/"), temporary_ + "/");
  const std::string runtime =
      platform::WithTrailingSeparator(platform::AnsiPath(platform::RuntimeDirectory()));
  EXPECT_EQ(TemporaryFolderFor(dir_ / "not/there/"), runtime);
  // A folder where no file can be made, whoever runs the test: the file's creation fails.
  ASSERT_EQ(qv_fault_arm("create", 1, EACCES), 0);
  // When file creation is made to fail with EACCES, the existing folder is refused as well, and
  // the fault must have fired once.
  EXPECT_EQ(TemporaryFolderFor(temporary_ + "/"), runtime);
  EXPECT_EQ(qv_fault_fired(), 1);
  // Disarmed so later creations in this test and in TearDown behave normally.
  qv_fault_reset();
#ifndef _WIN32  // a folder's read-only attribute does not keep files out on Windows
  if (::geteuid() != 0) {  // root may write anywhere
    const std::string locked = dir_ / "locked";
    platform::CreateDirectories(locked);
    ::chmod(locked.c_str(), 0555);
    // With write permission removed the folder exists but takes no file, so the runtime directory
    // is chosen; the permission is then restored.
    EXPECT_EQ(TemporaryFolderFor(locked + "/"), runtime);
    ::chmod(locked.c_str(), 0755);
  }
#endif
}

TEST_F(ProjectFilesTest, NoTemporaryFolderIsNamedInANotice) {
  // With a temporary folder that does not exist, both calls fail with 1 and the output is never
  // created.
  env_.temporary_folder = dir_ / "no/such/folder/";
  const std::string out = dir_ / "p.gc";
  EXPECT_EQ(ZipQvgcFile(env_, 4, "HDR", out, project_, "m", expected_, false, true), 1);
  // project_ exists as the target, so the 1 comes from the failed claim rather than the target
  // check's 2.
  EXPECT_EQ(UnzipQvgcFile(env_, 4, out, project_, "m", 3, false, std::nullopt, true, true), 1);
  EXPECT_FALSE(platform::FileExists(out));
  const std::string notice = "message|Packwell|" + platform::Ansi("无法在文件夹") + dir_ /
                             "no/such/folder/" + platform::Ansi("中建立临时压缩文件。") + "|ok|1";
  const auto records = platform::ui::Script()->Records();
  // Each call shows one notice, and it names the folder that could not take the archive.
  EXPECT_EQ(std::count(records.begin(), records.end(), notice), 2);
}

}  // namespace
}  // namespace qv::packwell
