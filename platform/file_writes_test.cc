// Whole-file writes and copies: what they refuse, what they keep of the file they replace,
// and that a failure never costs the file that was there.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/qv_platform.h"
#include "tests/support/scratch_folder.h"

namespace qv::platform {
namespace {

class FileWritesTest : public ::testing::Test {
 protected:
  void SetUp() override { qv_fault_reset(); }
  void TearDown() override { qv_fault_reset(); }

  // The names in the scratch folder: a leftover temporary file shows up here.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const DirectoryEntry& e : ListDirectory(dir_.path())) names.push_back(e.name);
    return names;
  }
  mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (dir_ / name).c_str()), 0) << name;
  }

  qv::testing::ScratchFolder dir_;
};

TEST_F(FileWritesTest, CopyOntoTheSourceItselfIsRefusedAndLeavesItWhole) {
  const std::string source = dir_ / "a.bin";
  WriteWholeFile(source, "precious bytes");
  ASSERT_TRUE(CreateDirectories(dir_ / "sub"));
  Link(source, "link_to_a");
  Link(dir_.path(), "sub/up");
  ASSERT_EQ(::link(source.c_str(), (dir_ / "hard_a").c_str()), 0);

  for (const std::string& target : {source, dir_ / "./a.bin", dir_ / "sub/../a.bin",
                                    dir_ / "link_to_a", dir_ / "sub/up/a.bin",
                                    dir_ / "hard_a"}) {
    for (bool fail_if_exists : {false, true}) {
      EXPECT_FALSE(CopyFileBytes(source, target, fail_if_exists)) << target;
      EXPECT_FALSE(CopyFileBytes(target, source, fail_if_exists)) << target;
      EXPECT_EQ(ReadWholeFile(source), "precious bytes") << target;
    }
  }
  EXPECT_TRUE(IsSymbolicLink(dir_ / "link_to_a"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.bin", "hard_a", "link_to_a", "sub"}));
}

TEST_F(FileWritesTest, FailedCopyKeepsTheTargetThatWasThere) {
  const std::string target = dir_ / "target.txt";
  WriteWholeFile(target, "old target");
  ASSERT_TRUE(CreateDirectories(dir_ / "folder"));
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  for (const std::string& source : {dir_ / "missing", dir_ / "folder", dir_ / "pipe",
                                    std::string("/dev/zero")}) {
    EXPECT_FALSE(CopyFileBytes(source, target, false)) << source;
    EXPECT_EQ(ReadWholeFile(target), "old target") << source;
  }
  // A copy that fails while writing (the disk full at the first write) keeps it too.
  WriteWholeFile(dir_ / "source.txt", "new bytes");
  ASSERT_EQ(qv_fault_arm("write", 1, ENOSPC), 0);
  EXPECT_FALSE(CopyFileBytes(dir_ / "source.txt", target, false));
  EXPECT_EQ(qv_fault_fired(), 1);
  EXPECT_EQ(ReadWholeFile(target), "old target");
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "pipe", "source.txt", "target.txt"}));

  EXPECT_TRUE(CopyFileBytes(dir_ / "source.txt", target, false));
  EXPECT_EQ(ReadWholeFile(target), "new bytes");
  EXPECT_FALSE(CopyFileBytes(dir_ / "source.txt", target, true));  // exists: kept
  EXPECT_TRUE(CopyFileBytes(dir_ / "source.txt", dir_ / "fresh.txt", true));
  EXPECT_EQ(ReadWholeFile(dir_ / "fresh.txt"), "new bytes");
}

TEST_F(FileWritesTest, ReplacementKeepsTheModeOfTheReplacedFile) {
  const std::string source = dir_ / "source";
  WriteWholeFile(source, "new");
  int n = 0;
  for (mode_t mode : {0600, 0640, 0644, 0660, 0700, 0755, 0604}) {
    const std::string by_write = dir_ / ("w" + std::to_string(n));
    const std::string by_copy = dir_ / ("c" + std::to_string(n++));
    for (const std::string& path : {by_write, by_copy}) {
      WriteWholeFile(path, "old");
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    WriteWholeFile(by_write, "new");
    ASSERT_TRUE(CopyFileBytes(source, by_copy, false));
    for (const std::string& path : {by_write, by_copy}) {
      EXPECT_EQ(ModeOf(path), mode) << path;
      EXPECT_EQ(ReadWholeFile(path), "new") << path;
    }
  }
}

TEST_F(FileWritesTest, ReadOnlyTargetsAndLinksAtTheTargetAreRefused) {
  const std::string read_only = dir_ / "read_only.txt";
  WriteWholeFile(read_only, "kept");
  ASSERT_TRUE(SetReadOnly(read_only));
  const std::string elsewhere = dir_ / "elsewhere.txt";
  WriteWholeFile(elsewhere, "outside");
  Link(elsewhere, "link.txt");
  Link(dir_ / "nothing", "dangling.txt");
  WriteWholeFile(dir_ / "source", "new");

  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {{read_only, EACCES},
                        {dir_ / "link.txt", ELOOP},
                        {dir_ / "dangling.txt", ELOOP}};
  for (const Case& c : cases) {
    try {
      WriteWholeFile(c.path, "new");
      ADD_FAILURE() << "replaced " << c.path;
    } catch (const OsError& e) {
      EXPECT_EQ(e.code(), c.error) << c.path;
    }
    EXPECT_FALSE(CopyFileBytes(dir_ / "source", c.path, false)) << c.path;
    EXPECT_THROW(FileWriter writer(c.path), OsError) << c.path;
  }
  EXPECT_EQ(ReadWholeFile(read_only), "kept");
  EXPECT_EQ(ReadWholeFile(elsewhere), "outside");
  EXPECT_TRUE(IsSymbolicLink(dir_ / "link.txt"));
  EXPECT_TRUE(IsSymbolicLink(dir_ / "dangling.txt"));
  EXPECT_FALSE(FileExists(dir_ / "nothing"));

  // Clearing the attribute first is how a caller replaces a read-only file on purpose.
  ASSERT_TRUE(ClearReadOnly(read_only));
  WriteWholeFile(read_only, "replaced");
  EXPECT_EQ(ReadWholeFile(read_only), "replaced");
  // (A listing leaves out the dangling link; IsSymbolicLink saw it above.)
  EXPECT_EQ(Names(), (std::vector<std::string>{"elsewhere.txt", "link.txt", "read_only.txt",
                                               "source"}));
}

TEST_F(FileWritesTest, PipesAndDevicesAreRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);  // no writer: a read would wait
  for (const std::string& path : {dir_ / "pipe", std::string("/dev/zero"),
                                  std::string("/dev/null"), dir_.path()}) {
    EXPECT_THROW(ReadWholeFile(path), OsError) << path;
    EXPECT_THROW(FileReader reader(path), OsError) << path;
  }
}

TEST_F(FileWritesTest, ReplacementIsOnDiskBeforeItTakesTheOldName) {
  const std::string path = dir_ / "cfg.ini";
  WriteWholeFile(path, "old");
  // One replacement: the new file is forced to the disk, renamed, and its folder forced.
  qv_fault_reset();
  WriteWholeFile(path, "new");
  EXPECT_EQ(qv_fault_count("create"), 1);
  EXPECT_EQ(qv_fault_count("sync"), 2);
  EXPECT_EQ(qv_fault_count("rename"), 1);
  // The file's own sync comes before the rename: when it fails, the old file stays.
  ASSERT_EQ(qv_fault_arm("sync", 1, EIO), 0);
  EXPECT_THROW(WriteWholeFile(path, "newer"), OsError);
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"cfg.ini"});
  // A scratch file is put in place the same way, but nothing is forced to the disk.
  qv_fault_reset();
  {
    FileWriter scratch(path);
    scratch.SkipForcing();
    scratch.Write("scratch", 7);
    scratch.Commit();
  }
  EXPECT_EQ(qv_fault_count("sync"), 0);
  EXPECT_EQ(qv_fault_count("rename"), 1);
  EXPECT_EQ(ReadWholeFile(path), "scratch");
  EXPECT_EQ(Names(), std::vector<std::string>{"cfg.ini"});
}

}  // namespace
}  // namespace qv::platform
