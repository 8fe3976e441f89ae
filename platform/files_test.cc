#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_folder.h"

namespace qv::platform {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
  }
  qv::testing::ScratchFolder scratch_;
  std::string root_;
};

TEST_F(FilesTest, CreateWriteCopyDelete) {
  const std::string dir = JoinPath(root_, Ansi("更新/a/b"));
  EXPECT_FALSE(DirectoryExists(dir));
  ASSERT_TRUE(CreateDirectories(dir));
  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_TRUE(CreateDirectories(dir));  // again: still fine

  const std::string file = JoinPath(dir, Ansi("消息.xml"));
  WriteWholeFile(file, std::string("x\0y", 3));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_EQ(ReadWholeFile(file), std::string("x\0y", 3));
  EXPECT_EQ(FileSize(file), 3);
  EXPECT_TRUE(::access((root_ + "/更新/a/b/消息.xml").c_str(), F_OK) == 0);

  const std::string copy = JoinPath(root_, "copy.bin");
  EXPECT_TRUE(CopyFileBytes(file, copy, true));
  EXPECT_FALSE(CopyFileBytes(file, copy, true));  // exists already
  EXPECT_TRUE(CopyFileBytes(file, copy, false));
  EXPECT_FALSE(CopyFileBytes(JoinPath(root_, "missing"), copy, false));
  EXPECT_EQ(ReadWholeFile(copy), std::string("x\0y", 3));

  EXPECT_TRUE(RemoveFile(copy));
  EXPECT_FALSE(RemoveFile(copy));
  EXPECT_THROW(ReadWholeFile(copy), OsError);
}

TEST_F(FilesTest, AttributesAndTimes) {
  const std::string file = JoinPath(root_, ".hidden");
  WriteWholeFile(file, "1");
  FileAttributes a;
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_TRUE(a.hidden);
  EXPECT_FALSE(a.read_only);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_TRUE(a.read_only);
  EXPECT_TRUE(ClearReadOnly(file));
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_FALSE(a.read_only);

  ASSERT_TRUE(SetModificationTime(file, 1000000000));
  int64_t t = 0;
  ASSERT_TRUE(GetModificationTime(file, &t));
  EXPECT_EQ(t, 1000000000);

  const auto entries = ListDirectory(root_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, ".hidden");
  EXPECT_TRUE(entries[0].hidden);
  EXPECT_EQ(entries[0].modified, 1000000000);
}

// A file beyond 4 GiB (sparse, so that it takes no room) is seen whole: its size through
// every way of asking, and its bytes at both ends of it. Sizes and offsets that go through a
// 32-bit type somewhere come out short or fail.
TEST_F(FilesTest, AFileBeyondFourGiBIsSeenWhole) {
  constexpr int64_t kSize = (int64_t{1} << 32) + 5;
  const std::string file = JoinPath(root_, "big.bin");
  {
    std::ofstream out(file, std::ios::binary);
    out.write("start", 5);
    out.seekp(kSize - 3);
    out.write("end", 3);
    ASSERT_TRUE(out.good());
  }
  EXPECT_EQ(FileSize(file), kSize);
  FileAttributes attributes;
  EXPECT_TRUE(ReadAttributes(file, &attributes));
  const auto entries = ListDirectory(root_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, kSize);

  FileReader reader(file);
  EXPECT_EQ(reader.size(), kSize);
  char bytes[8] = {};
  EXPECT_EQ(reader.ReadAt(kSize - 3, bytes, sizeof bytes), 3u);
  EXPECT_EQ(std::string(bytes, 3), "end");
  reader.Seek(kSize - 3);
  EXPECT_EQ(reader.Read(bytes, sizeof bytes), 3u);
  EXPECT_EQ(std::string(bytes, 3), "end");
  reader.Seek(0);
  EXPECT_EQ(reader.Read(bytes, 5), 5u);
  EXPECT_EQ(std::string(bytes, 5), "start");
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFile) {
  const std::string sub = JoinPath(root_, "ro");
  ASSERT_TRUE(CreateDirectories(sub));
  const std::string file = JoinPath(sub, "keep.txt");
  WriteWholeFile(file, "old");
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  if (::geteuid() != 0) {  // root writes anywhere
    EXPECT_THROW(WriteWholeFile(file, "new"), OsError);
    EXPECT_EQ(ReadWholeFile(file), "old");
  }
  ::chmod(sub.c_str(), 0755);
  EXPECT_THROW(WriteWholeFile(JoinPath(root_, "no/such/folder/f"), "x"), OsError);

  // A write that fails part-way, for root too: the old bytes stay and no temporary file is
  // left beside them.
  {
    const qv::testing::FileSizeLimit limit(1000);
    EXPECT_THROW(WriteWholeFile(file, std::string(5000, 'n')), OsError);
  }
  EXPECT_EQ(ReadWholeFile(file), "old");
  const auto entries = ListDirectory(sub);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "keep.txt");
}

TEST_F(FilesTest, PathsWithAZeroByteNameNothing) {
  // "a\0b" must never reach the OS as "a": the file "a" exists, and still nothing answers
  // for the longer name, nothing is written under the cut name, and no call hangs.
  const std::string cut = JoinPath(root_, "a");
  WriteWholeFile(cut, "old");
  const std::string zero = cut + std::string("\0b", 2);
  EXPECT_FALSE(FileExists(zero));
  EXPECT_FALSE(DirectoryExists(zero));
  EXPECT_EQ(FileSize(zero), -1);
  EXPECT_FALSE(RemoveFile(zero));
  EXPECT_THROW(WriteWholeFile(zero, "new"), OsError);
  EXPECT_THROW(WriteWholeFile(zero, "new"), OsError);  // again: no endless name search
  EXPECT_THROW(ReadWholeFile(zero), OsError);
  EXPECT_THROW(CreateDirectories(zero + "/sub"), OsError);
  EXPECT_THROW(SiblingTempPath(zero), OsError);
  EXPECT_THROW(NativePath(zero), CodePageError);
  EXPECT_FALSE(CopyFileBytes(cut, zero, false));
  EXPECT_EQ(ReadWholeFile(cut), "old");
  EXPECT_EQ(ListDirectory(root_).size(), 1u);
}

TEST(PathTest, Joins) {
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(WithTrailingSeparator("/a"), "/a/");
  EXPECT_EQ(WithTrailingSeparator(""), "");
  EXPECT_EQ(ParentPath("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(ParentPath("c.txt"), "");
  EXPECT_EQ(FileName("/a/b/c.txt"), "c.txt");
  EXPECT_FALSE(FileExists("\xFF\xFF"));  // not CP936: names nothing
  EXPECT_TRUE(IsAbsolutePath("/a/b"));
  EXPECT_FALSE(IsAbsolutePath("a/b"));
  EXPECT_FALSE(IsAbsolutePath("C:\\a"));  // a name like any other here
  EXPECT_FALSE(IsAbsolutePath(""));
  EXPECT_TRUE(IsAbsolutePath(CurrentFolder()));
  EXPECT_TRUE(DirectoryExists(CurrentFolder()));
}

}  // namespace
}  // namespace qv::platform
