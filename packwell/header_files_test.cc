/*
 * Checks header-prefixed files through their public calls in a scratch folder: the exact bytes
 * written, which header lengths StripHeader takes, and that a failed call changes no output and
 * leaves no stray file.
 */
#include "packwell/header_files.h"

#include <gtest/gtest.h>

#include "packwell/test_support.h"
#include "platform/files.h"
#ifndef _WIN32
#include "tests/support/file_size_limit.h"
#endif

namespace qv::packwell {
namespace {

using testing::FilesBelow;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

TEST(HeaderFilesTest, JoinWritesTheWholeHeaderThenTheArchive) {
  ScratchFolder dir;
  // Given with its length, so the zero bytes inside and at the end belong to the header.
  const std::string header("QV\0\0head\0", 9);
  const std::string archive(3 << 20, 'z');  // more than one piece of the copy
  WriteFile(dir / "a.zip", archive);
  WriteFile(dir / "out.gc", "previous project");
  ASSERT_TRUE(JoinHeader(header, dir / "out.gc", dir / "a.zip"));
  EXPECT_EQ(ReadFile(dir / "out.gc"), header + archive);
  // An empty header makes the output a plain copy of the archive.
  EXPECT_TRUE(JoinHeader("", dir / "bare.gc", dir / "a.zip"));
  EXPECT_EQ(ReadFile(dir / "bare.gc"), archive);
}

TEST(HeaderFilesTest, StripSkipsTheHeader) {
  ScratchFolder dir;
  WriteFile(dir / "p.gc", std::string("HEAD\0", 5) + "zipdata");
  // The project is 12 bytes, a 5-byte header and 7 of data: length 12 leaves nothing after it, 40
  // runs past the end, -1 is refused; a null rest means the whole project.
  struct Case {
    int64_t length;
    int result;
    const char* rest;
  } cases[] = {{5, 0, "zipdata"}, {0, 0, nullptr}, {12, 1, nullptr}, {40, 1, nullptr},
               {-1, 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Cleared before each case so that a failing one can be shown to create no archive.
    std::remove((dir / "t.zip").c_str());
    EXPECT_EQ(StripHeader(c.length, dir / "p.gc", dir / "t.zip"), c.result);
    if (c.result == 0) {
      EXPECT_EQ(ReadFile(dir / "t.zip"), c.rest ? c.rest : ReadFile(dir / "p.gc"));
    } else {
      EXPECT_FALSE(platform::FileExists(dir / "t.zip"));
    }
  }
  EXPECT_EQ(StripHeader(0, dir / "missing.gc", dir / "t2.zip"), 1);
  EXPECT_EQ(FilesBelow(dir.path()), (std::vector<std::string>{"p.gc"}));
}

TEST(HeaderFilesTest, FailedSaveLeavesTheOldFileAsItWas) {
  ScratchFolder dir;
  WriteFile(dir / "a.zip", std::string(200000, 'a'));
  WriteFile(dir / "out.gc", "the user's project");
  // A missing archive, an output that is a folder, and a disk that fills up mid-way.
  EXPECT_FALSE(JoinHeader("h", dir / "out.gc", dir / "missing.zip"));
  EXPECT_FALSE(JoinHeader("h", dir.path(), dir / "a.zip"));
  EXPECT_FALSE(JoinHeader("h", dir / "new.gc", dir / "missing.zip"));

#ifndef _WIN32  // a file-size limit exists on POSIX systems only
  {
    // Half the 200000-byte archive, so each write below fails part way.
    const qv::testing::FileSizeLimit limit(100000);
    EXPECT_FALSE(JoinHeader("h", dir / "out.gc", dir / "a.zip"));
    EXPECT_EQ(StripHeader(1, dir / "a.zip", dir / "out.gc"), 1);
    // An output that did not exist before is not left behind half-written.
    EXPECT_FALSE(JoinHeader("h", dir / "new.gc", dir / "a.zip"));
    EXPECT_EQ(StripHeader(1, dir / "a.zip", dir / "new.zip"), 1);
  }
#endif

  EXPECT_EQ(ReadFile(dir / "out.gc"), "the user's project");
  // None of the failing calls left new.gc, new.zip or a half-written file.
  EXPECT_EQ(FilesBelow(dir.path()), (std::vector<std::string>{"a.zip", "out.gc"}));
}

}  // namespace
}  // namespace qv::packwell
