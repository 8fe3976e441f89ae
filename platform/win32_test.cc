// What the Windows backend adds: wide paths for CP936 names, the attributes Windows keeps, a
// replace that leaves no half-written file, loading by bare name, and the shared memory
// manager found by name (the tests' stand-in sits beside the test programs).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/code_page.h"
#include "platform/dynamic_library.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/shared_memory.h"
#include "tests/support/scratch_folder.h"

namespace qv::platform {
namespace {

class Win32FilesTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view utf8_name) { return JoinPath(scratch_.path(), Ansi(utf8_name)); }
  qv::testing::ScratchFolder scratch_;
};

TEST_F(Win32FilesTest, ChineseNamesReachTheFileSystemAndComeBack) {
  const std::string folder = Path("更新\\子目录");
  ASSERT_TRUE(CreateDirectories(folder));
  const std::string file = JoinPath(folder, Ansi("消息.xml"));
  WriteWholeFile(file, "<a/>");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_EQ(ReadWholeFile(file), "<a/>");
  const std::vector<DirectoryEntry> entries = ListDirectory(folder);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, Ansi("消息.xml"));
  EXPECT_EQ(entries[0].size, 4);
  // Libraries that open files themselves get UTF-8.
  EXPECT_EQ(NativePath(file).find(Ansi("消息")), std::string::npos);
  EXPECT_EQ(AnsiPath(NativePath(file)), file);
}

// In CP936 a trail byte may be 0x5C, the backslash; such a name is one component.
TEST_F(Win32FilesTest, TrailByteBackslashIsNoSeparator) {
  const std::string name = "\x81\x5C" "a.txt";
  EXPECT_EQ(FileName("C:\\d\\" + name), name);
  EXPECT_EQ(ParentPath("C:\\d\\" + name), "C:\\d");
  EXPECT_EQ(ParentPath("C:\\d\\"), "C:\\");
  EXPECT_EQ(JoinPath("C:\\d", "e.txt"), "C:\\d\\e.txt");
  EXPECT_EQ(JoinPath("C:\\d/", "e.txt"), "C:\\d/e.txt");
  const std::string file = JoinPath(scratch_.path(), name);
  WriteWholeFile(file, "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(ListDirectory(scratch_.path()).at(0).name, name);
}

TEST_F(Win32FilesTest, ReadOnlyAndTimesAsWindowsKeepsThem) {
  const std::string file = Path("只读.txt");
  WriteWholeFile(file, "data");
  FileAttributes a;
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_FALSE(a.read_only);
  EXPECT_FALSE(a.directory);
  ASSERT_TRUE(SetReadOnly(file));
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_TRUE(a.read_only);
  ASSERT_TRUE(ClearReadOnly(file));
  ASSERT_TRUE(ReadAttributes(file, &a));
  EXPECT_FALSE(a.read_only);
  ASSERT_TRUE(SetModificationTime(file, 1400000000));
  int64_t t = 0;
  ASSERT_TRUE(GetModificationTime(file, &t));
  EXPECT_EQ(t, 1400000000);
  EXPECT_EQ(FileSize(file), 4);
  EXPECT_EQ(FileSize(scratch_.path()), -1);
}

TEST_F(Win32FilesTest, ReplaceKeepsTheOldFileUntilTheNewOneIsComplete) {
  const std::string file = Path("工程.qv");
  WriteWholeFile(file, "old");
  {
    FileWriter writer(file);
    writer.Write("new bytes", 9);
    EXPECT_EQ(ReadWholeFile(file), "old");
    EXPECT_TRUE(writer.SetModificationTime(1300000000));
    writer.Commit();
  }
  EXPECT_EQ(ReadWholeFile(file), "new bytes");
  int64_t t = 0;
  ASSERT_TRUE(GetModificationTime(file, &t));
  EXPECT_EQ(t, 1300000000);
  {
    FileWriter abandoned(file);
    abandoned.Write("lost", 4);
  }
  EXPECT_EQ(ReadWholeFile(file), "new bytes");
  EXPECT_EQ(ListDirectory(scratch_.path()).size(), 1u);  // no temporary file left
  const std::string other = Path("b.txt");
  WriteWholeFile(other, "b");
  RenameFile(other, file);
  EXPECT_EQ(ReadWholeFile(file), "b");
  EXPECT_FALSE(FileExists(other));
}

TEST_F(Win32FilesTest, StreamsReadAtOffsetsWithoutMovingAndCreateOnlyNewFiles) {
  const std::string file = Path("流.bin");
  WriteWholeFile(file, "0123456789");
  FileReader reader(file);
  EXPECT_EQ(reader.size(), 10);
  char buffer[4] = {};
  EXPECT_EQ(reader.ReadAt(6, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(reader.ReadAt(10, buffer, 4), 0u);
  EXPECT_EQ(reader.Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(FileWriter::TryCreateNew(file), nullptr);
  WriteAt(file, 2, "ab");
  EXPECT_EQ(ReadWholeFile(file), "01ab456789");
  EXPECT_THROW(FileReader(Path("缺少.bin")), OsError);
  EXPECT_THROW(FileReader(scratch_.path()), OsError);
}

TEST(Win32LoaderTest, LoadsByBareNameAndFindsExports) {
  EXPECT_EQ(LibraryFileName("Packwell"), "Packwell.dll");
  EXPECT_EQ(LibraryFileName("Packwell.DLL"), "Packwell.DLL");
  std::string error;
  auto library = LoadDynamicLibrary("borlndmm", &error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_NE(library->Symbol("GetMemory"), nullptr);
  EXPECT_EQ(library->Symbol("NoSuchExport"), nullptr);
  EXPECT_EQ(LoadDynamicLibrary("NoSuchLibrary", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(Win32SharedMemoryTest, BlocksComeFromTheManagerLoadedByName) {
  ASSERT_TRUE(SharedMemoryAvailable());
  auto* block = static_cast<char*>(SharedAllocate(16));
  std::memcpy(block, "0123456789abcdef", 16);
  block = static_cast<char*>(SharedReallocate(block, 1 << 20));
  EXPECT_EQ(std::string(block, 16), "0123456789abcdef");
  SharedFree(block);
  SharedFree(nullptr);
}

}  // namespace
}  // namespace qv::platform
