/*
 * Tests SaveGc against a fake archive library that counts loads and unloads and records each pack
 * call. The tests use a scratch project folder and the scripted UI, so shown messages can be read
 * back. The fixture builds two folder entries, one holding a.tmp and one holding b.tmp and c.tmp,
 * and creates all three files, so each test starts from a project that packs. Tests then remove
 * files, change names or make the library absent to reach each result code.
 */
#include "gridmove/save_gc.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui_script.h"
#include "tests/support/double_byte_table.h"
#include "tests/support/scratch_folder.h"

namespace qv::gridmove {
namespace {

using platform::Ansi;

// Stands in for the archive library: counts loads and unloads and records the call.
class FakeLibrary : public ArchiveLibrary {
 public:
  // One pack call's arguments, copied out because the views passed in do not outlive the call.
  struct Call {
    std::string header, folder, project_file;
    std::vector<std::string> files;
  };
  // Set by tests before SaveGc: present false makes Load return null, and pack_result is what
  // every pack call returns.
  bool present = true;
  int32_t pack_result = 0;
  int loads = 0;
  int unloads = 0;
  std::vector<Call> calls;

  std::unique_ptr<ArchivePacker> Load() override {
    ++loads;
    if (!present) return nullptr;
    return std::make_unique<Packer>(this);
  }

 private:
  class Packer : public ArchivePacker {
   public:
    explicit Packer(FakeLibrary* owner) : owner_(owner) {}
    // Counting in the destructor lets tests check that the packer is released on each path, failed
    // packs included.
    ~Packer() override { ++owner_->unloads; }
    int32_t ZipQvGcFileOld(std::string_view header, std::string_view folder,
                           std::string_view project_file,
                           const std::vector<std::string>& files) override {
      owner_->calls.push_back(
          {std::string(header), std::string(folder), std::string(project_file), files});
      return owner_->pack_result;
    }

   private:
    FakeLibrary* owner_;
  };
};

class SaveGcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ClearRecords empties the recorded notices, so Messages returns only what this test shows.
    ASSERT_TRUE(platform::ui::SelectUi("script"));
    platform::ui::Script()->Reset();
    platform::ui::Script()->ClearRecords();
    // root_ ends in a separator, so tests can pass it already terminated, or pass scratch_.path()
    // to exercise the appended one.
    root_ = platform::WithTrailingSeparator(scratch_.path());
    // Two folders, the second with two files.
    for (const char* name : {"one", "two"}) {
      auto& folder = tree_.Folders.emplace_back();
      folder.FolderName = name;
    }
    AddFile(0, "a.tmp", Ansi("甲表"));
    AddFile(1, "b.tmp", Ansi("乙表"));
    AddFile(1, "c.tmp", Ansi("丙表"));
    for (const char* path : {"one/a.tmp", "two/b.tmp", "two/c.tmp"}) Touch(path);
  }

  void AddFile(size_t folder, const std::string& name, const std::string& caption) {
    FileEntry& file = tree_.Folders[folder].Files.emplace_back();
    file.FileName = name;
    file.Caption = caption;
  }
  // Missing parent folders are created first, so paths like two/b.tmp work before the folder
  // exists; the content is irrelevant, because only presence is checked.
  void Touch(const std::string& relative) {
    platform::CreateDirectories(platform::ParentPath(root_ + relative));
    platform::WriteWholeFile(root_ + relative, "x");
  }
  std::vector<std::string> Messages() { return platform::ui::Script()->Records(); }

  qv::testing::ScratchFolder scratch_;
  std::string root_;
  ProjectTree tree_;
  FakeLibrary library_;
};

TEST_F(SaveGcTest, PacksTheFolderWithTheIndexAndEveryTemporaryFileListed) {
  // The folder comes without its trailing separator and gets one.
  EXPECT_EQ(SaveGc(tree_, scratch_.path(), "out.gc", library_), kSaveGcPacked);
  ASSERT_EQ(library_.calls.size(), 1u);
  const auto& call = library_.calls[0];
  EXPECT_EQ(call.header, BuildProjectHeader(2));
  EXPECT_EQ(call.folder, root_);
  EXPECT_EQ(call.project_file, "out.gc");
  // The list names the files with the platform's separator.
  const std::string sep(1, platform::PathSeparator());
  EXPECT_EQ(call.files, (std::vector<std::string>{root_ + "FileHeadStruc", root_ + "one" + sep + "a.tmp",
                                                  root_ + "two" + sep + "b.tmp",
                                                  root_ + "two" + sep + "c.tmp"}));
  std::string index;
  WriteProjectIndex(tree_, &index);
  EXPECT_EQ(platform::ReadWholeFile(root_ + "FileHeadStruc"), index);
  EXPECT_EQ(library_.unloads, 1);
  EXPECT_TRUE(Messages().empty());

  // A nonzero packer result maps to 9, and the second unload shows the packer is released on this
  // path too.
  library_.pack_result = 4;
  EXPECT_EQ(SaveGc(tree_, root_, "out.gc", library_), kSaveGcPackFailed);
  EXPECT_EQ(library_.unloads, 2);
}

// A project folder, folder entry and file name ending in a double-byte character whose second
// byte equals a separator (or any ASCII character) keep it whole: the folder still gets its
// separator, and the index and every listed file are found in it.
TEST_F(SaveGcTest, NamesEndingInDoubleByteCharactersKeepThem) {
  const std::string sep(1, platform::PathSeparator());
  for (const qv::testing::DoubleByteCase& c : qv::testing::DoubleByteTable()) {
    SCOPED_TRACE(c.utf8);
    // The trailing-separator rule must look at whole characters: a name whose last byte equals a
    // separator still needs one appended, as the expectation on the folder shows.
    const std::string folder = scratch_.path() + sep + "p" + c.ansi;
    const std::string entry = std::string("d") + c.ansi, file = std::string("f") + c.ansi;
    ProjectTree tree;
    tree.Folders.emplace_back().FolderName = entry;
    tree.Folders[0].Files.emplace_back().FileName = file;
    ASSERT_TRUE(platform::CreateDirectories(folder + sep + entry));
    platform::WriteWholeFile(folder + sep + entry + sep + file, "x");
    library_.calls.clear();
    ASSERT_EQ(SaveGc(tree, folder, "out.gc", library_), kSaveGcPacked);
    ASSERT_EQ(library_.calls.size(), 1u);
    EXPECT_EQ(library_.calls[0].folder, folder + sep);
    EXPECT_EQ(library_.calls[0].files, (std::vector<std::string>{
                                           folder + sep + "FileHeadStruc",
                                           folder + sep + entry + sep + file}));
    EXPECT_TRUE(platform::FileExists(folder + sep + "FileHeadStruc"));
  }
}

TEST_F(SaveGcTest, MissingTemporaryFileStopsBeforeTheLibraryIsLoaded) {
  platform::RemoveFile(root_ + "two/b.tmp");
  platform::RemoveFile(root_ + "two/c.tmp");
  // Both b.tmp and c.tmp are gone, yet the check stops at b.tmp, the first in tree order, and
  // returns 3 before Load runs.
  EXPECT_EQ(SaveGc(tree_, root_, "out.gc", library_), kSaveGcFileMissing);
  EXPECT_EQ(library_.loads, 0);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);  // only the first missing file
  EXPECT_NE(messages[0].find(Ansi("没有找到乙表的临时文件b.tmp,，保存文件失败。")), std::string::npos)
      << messages[0];
  // A file name with a zero byte inside cannot be there, even when its cut form is.
  platform::ui::Script()->ClearRecords();
  Touch("two/b.tmp");
  Touch("two/c.tmp");
  // A seven-byte name with a zero byte inside; its first five bytes name an existing file, yet
  // SaveGc still reports it missing.
  tree_.Folders[0].Files[0].FileName = std::string("a.tmp\0x", 7);
  EXPECT_EQ(SaveGc(tree_, root_, "out.gc", library_), kSaveGcFileMissing);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(SaveGcTest, MissingLibraryOrEntryPointIsShownAndGivesTen) {
  library_.present = false;
  EXPECT_EQ(SaveGc(tree_, root_, "out.gc", library_), kSaveGcArchiveLibraryMissing);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(Ansi("系统组件错误，请修复安装！")), std::string::npos);
}

TEST_F(SaveGcTest, IndexThatCannotBeWrittenSkipsTheCheckAndHandsOnAnEmptyList) {
  // The index cannot be written into a folder that does not exist, so SaveGc skips the presence
  // check and hands the packer an empty list.
  const std::string missing = root_ + "no/such/folder/";
  library_.pack_result = 1;  // the packer refuses an empty list
  EXPECT_EQ(SaveGc(tree_, missing, "out.gc", library_), kSaveGcPackFailed);
  ASSERT_EQ(library_.calls.size(), 1u);
  EXPECT_TRUE(library_.calls[0].files.empty());
  EXPECT_TRUE(Messages().empty());  // no presence check, so no message
  // With a packer that accepts the empty list, the result stays 2 from the failed index write
  // rather than 0.
  library_.pack_result = 0;
  EXPECT_EQ(SaveGc(tree_, missing, "out.gc", library_), kSaveGcIndexNotWritten);
  EXPECT_EQ(library_.unloads, 2);
}

TEST_F(SaveGcTest, ProjectWithoutFoldersPacksTheIndexAlone) {
  // With no folder entries, the header uses the at-most-one-folder magic and the list holds only
  // the index path.
  EXPECT_EQ(SaveGc(ProjectTree{}, root_, "out.gc", library_), kSaveGcPacked);
  ASSERT_EQ(library_.calls.size(), 1u);
  EXPECT_EQ(library_.calls[0].header, BuildProjectHeader(0));
  EXPECT_EQ(library_.calls[0].files, std::vector<std::string>{root_ + "FileHeadStruc"});
}

}  // namespace
}  // namespace qv::gridmove
