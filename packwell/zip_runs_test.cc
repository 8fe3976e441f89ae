// The zip runs of the progress window against real files and archives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "packwell/file_progress.h"
#include "packwell/test_support.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/ui_script.h"

namespace qv::packwell {
namespace {

using testing::FilesBelow;
using testing::MakeZip;
using testing::ReadFile;
using testing::ReadZip;
using testing::ScratchFolder;
using testing::StoredEntry;
using testing::WriteFile;

// The round trips below compare modification times for equality, which holds only for an even
// second because DosTime keeps tm_sec / 2; the kTime + 2 used for sub/d.txt keeps that.
constexpr int64_t kTime = 1600000000;  // an even second, as zip times are

// Sorted so that the expected lists do not depend on the order of entries in the archive;
// std::sort compares bytes, so capitals come first ("A.TXT" before "b.txt", "A.txt" before
// "a.txt").
std::vector<std::string> Names(const std::vector<StoredEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

// Returns the first entry whose name matches byte for byte, as a reference into `entries`, so it
// must not outlive that vector. A missing name throws, and gtest then fails the test instead of
// letting it read through a dangling reference.
const StoredEntry& Entry(const std::vector<StoredEntry>& entries, const std::string& name) {
  for (const auto& e : entries) {
    if (e.name == name) return e;
  }
  throw std::runtime_error("no entry " + name);
}

// Each test drives the progress window through the scripted UI and works in its own ScratchFolder
// `dir_`.
class ZipRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::SelectUi("script"));
    // Resetting the script before each test keeps what an earlier test left in it out of Records
    // and Recorded.
    platform::ui::Script()->Reset();
  }
  Tmain NewWindow() { return Tmain(platform::ui::Ui(), 0, 0); }
  std::vector<std::string> Records() { return platform::ui::Script()->Records(); }
  // Matches a whole recorded line exactly, not a part of one.
  bool Recorded(const std::string& line) {
    const auto r = Records();
    return std::find(r.begin(), r.end(), line) != r.end();
  }

  ScratchFolder dir_;
};

// The expected lists show that a dot file and a read-only file are packed, that nothing below the
// hidden folder .hidden is taken even with subfolders, and that the empty folder sub/empty gets no
// entry. The .rar and .Zip files, whatever the case of the extension, are stored (method 0), while
// the text file is deflated (method 8).
TEST_F(ZipRunsTest, PackFolderSettings) {
  const std::string src = dir_ / "src";
  WriteFile(src + "/a.txt", std::string(5000, 'a'), kTime);
  WriteFile(src + "/b.rar", "rar bytes", kTime);
  WriteFile(src + "/c.Zip", "zip bytes", kTime);
  WriteFile(src + "/.dotfile", "hidden file", kTime);
  WriteFile(src + "/ro.txt", "read only", kTime);
  platform::SetReadOnly(src + "/ro.txt");
  WriteFile(src + "/sub/d.txt", "in a subfolder", kTime + 2);
  WriteFile(src + "/.hidden/x.txt", "in a hidden folder", kTime);
  platform::CreateDirectories(src + "/sub/empty");

  struct Case {
    bool subfolders;
    std::vector<std::string> names;
  } cases[] = {
      {false, {".dotfile", "a.txt", "b.rar", "c.Zip", "ro.txt"}},
      {true, {".dotfile", "a.txt", "b.rar", "c.Zip", "ro.txt", "sub/d.txt"}},
  };
  // Both cases write to the same out.zip. The second list matches exactly, so nothing from the
  // first pack survives in it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subfolders);
    Tmain window = NewWindow();
    const std::string archive = dir_ / "out.zip";
    ASSERT_EQ(window.PackFolder(archive, src, c.subfolders), 0);
    EXPECT_EQ(window.Outcome, 0);
    const auto entries = ReadZip(archive);
    EXPECT_EQ(Names(entries), c.names);
    // Method numbers are the zip format's own: 8 is deflate and 0 is stored.
    EXPECT_EQ(Entry(entries, "a.txt").method, 8);
    EXPECT_EQ(Entry(entries, "b.rar").method, 0);
    EXPECT_EQ(Entry(entries, "c.Zip").method, 0);
    EXPECT_EQ(Entry(entries, "a.txt").size, 5000);
    EXPECT_EQ(Entry(entries, "a.txt").mtime, kTime);
    if (c.subfolders) {
      EXPECT_EQ(Entry(entries, "sub/d.txt").mtime, kTime + 2);
    }
  }
}

// A target with no extension gets ".ztv" appended, and no file is made at the bare name. The
// source is given with a trailing slash here, and the entry is still named "a.txt".
TEST_F(ZipRunsTest, ArchiveNameWithoutExtensionGetsZtv) {
  WriteFile(dir_ / "src/a.txt", "a");
  Tmain window = NewWindow();
  ASSERT_EQ(window.PackFolder(dir_ / "out", dir_ / "src/", true), 0);
  EXPECT_FALSE(platform::FileExists(dir_ / "out"));
  EXPECT_EQ(Names(ReadZip(dir_ / "out.ztv")), std::vector<std::string>{"a.txt"});
}

TEST_F(ZipRunsTest, ChineseNamesAreStoredAsCp936WithoutUtf8Flag) {
  // "小学" is D0 A1 D1 A7 in CP936, which happens to be valid UTF-8 too.
  const std::string name = platform::Ansi("小学.txt");
  WriteFile(dir_ / "src/" + name, "x");
  Tmain window = NewWindow();
  ASSERT_EQ(window.PackFolder(dir_ / "out.zip", dir_ / "src", true), 0);
  EXPECT_EQ(Names(ReadZip(dir_ / "out.zip")), std::vector<std::string>{name});
  // Bit 11 of the general purpose flags (offset 6 of the local header) stays clear.
  const std::string bytes = ReadFile(dir_ / "out.zip");
  // The flags field is little-endian, so bit 11 is bit 3 of its high byte at offset 7: the mask is
  // 0x08.
  EXPECT_EQ(static_cast<unsigned char>(bytes[7]) & 0x08, 0);
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // In the central header the flags sit at offset 8, so their high byte is at offset 9.
  EXPECT_EQ(static_cast<unsigned char>(bytes[central + 9]) & 0x08, 0);
  // A null entry list unpacks everything. The file must come back under the same CP936 bytes.
  ASSERT_EQ(window.Unpack(dir_ / "out.zip", dir_ / "back", true, nullptr), 0);
  EXPECT_EQ(FilesBelow(dir_ / "back"), std::vector<std::string>{name});
}

// The last argument of PackList chooses whether an existing archive is kept (1) or replaced (0).
// The first block only creates the archive.
TEST_F(ZipRunsTest, PackListKeepsOrReplacesTheArchive) {
  const std::string archive = dir_ / "list.zip";
  WriteFile(dir_ / "one/a.txt", "old a");
  WriteFile(dir_ / "one/b.txt", "b");
  {
    Tmain window = NewWindow();
    ASSERT_EQ(window.PackList(archive, {dir_ / "one/a.txt", dir_ / "one/b.txt"}, 0), 0);
  }
  WriteFile(dir_ / "two/A.TXT", "new a, longer");
  WriteFile(dir_ / "two/deep/c.txt", "c");
  {
    // Kept: b stays, a is replaced, c is found in a folder below the item's folder.
    Tmain window = NewWindow();
    // "two/c.txt" does not exist, but the file is found at two/deep/c.txt and stored relative to
    // the item's folder. The size 13 is the length of "new a, longer".
    ASSERT_EQ(window.PackList(archive, {dir_ / "two/A.TXT", dir_ / "two/c.txt"}, 1), 0);
    const auto entries = ReadZip(archive);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"A.TXT", "b.txt", "deep/c.txt"}));
    EXPECT_EQ(Entry(entries, "A.TXT").size, 13);
  }
  {
    // Not kept, the question answered No: nothing changes and the run reports it.
    platform::ui::Script()->PushAnswer(platform::ui::Answer::kNo);
    Tmain window = NewWindow();
    // With the question answered No, the run returns 1 and the archive still holds its three
    // entries.
    EXPECT_EQ(window.PackList(archive, {dir_ / "one/b.txt"}, 0), 1);
    EXPECT_EQ(ReadZip(archive).size(), 3u);
  }
  {
    platform::ui::Script()->PushAnswer(platform::ui::Answer::kYes);
    Tmain window = NewWindow();
    // Answered Yes, the archive is replaced by one holding only b.txt.
    EXPECT_EQ(window.PackListAsked(archive, {dir_ / "one/b.txt"}), 0);
    EXPECT_EQ(Names(ReadZip(archive)), std::vector<std::string>{"b.txt"});
  }
}

// The first wanted name has spaces around it and a capital A, yet it selects a.txt. The name is
// stored as spelled on disk, and b.txt, which is not wanted, is left out.
TEST_F(ZipRunsTest, WantedFilesFilterAFolderPack) {
  WriteFile(dir_ / "src/a.txt", "a");
  WriteFile(dir_ / "src/b.txt", "b");
  WriteFile(dir_ / "src/sub/c.txt", "c");
  Tmain window = NewWindow();
  window.WantedFiles = {"  " + dir_ / "src/A.txt ", dir_ / "src/sub/c.txt"};
  ASSERT_EQ(window.PackFolder(dir_ / "out.zip", dir_ / "src", true), 0);
  EXPECT_EQ(Names(ReadZip(dir_ / "out.zip")), (std::vector<std::string>{"a.txt", "sub/c.txt"}));
}

// On a file system that tells case apart, a wanted name that exists exactly as spelled excludes
// its case variants. A wanted name with no exact match (B.TXT) takes the file that matches it
// without regard to case (b.txt).
TEST_F(ZipRunsTest, AFileDifferingInCaseFromAWantedOneThatIsThereIsNotPacked) {
  if (!platform::NamesTellCaseApart()) GTEST_SKIP() << "the file system takes a.txt for A.txt";
  WriteFile(dir_ / "src/FileHeadStruc", "index");
  WriteFile(dir_ / "src/filehEADstruc", "stale");
  WriteFile(dir_ / "src/a/x.tmp", "entry");
  WriteFile(dir_ / "src/a/X.TMP", "stale");
  WriteFile(dir_ / "src/b.txt", "b");  // wanted as B.TXT, which is not there: taken
  Tmain window = NewWindow();
  window.WantedFiles = {dir_ / "src/FileHeadStruc", dir_ / "src/a/x.tmp", dir_ / "src/B.TXT"};
  ASSERT_EQ(window.PackFolder(dir_ / "out.zip", dir_ / "src", true), 0);
  EXPECT_EQ(Names(ReadZip(dir_ / "out.zip")),
            (std::vector<std::string>{"FileHeadStruc", "a/x.tmp", "b.txt"}));
}

// Once ZipBegin has failed for a missing file, Outcome is 1 and a later ZipBegin fails even for a
// file that exists.
TEST_F(ZipRunsTest, MissingFileShowsNoticeAndSkipsTheRest) {
  WriteFile(dir_ / "there.txt", "x");
  Tmain window = NewWindow();
  EXPECT_FALSE(window.ZipBegin(dir_ / "gone.txt"));
  EXPECT_EQ(window.Outcome, 1);
  EXPECT_FALSE(window.ZipBegin(dir_ / "there.txt"));
  const std::string notice = "message|Packwell|" +
                             platform::Ansi("没有找到临时文件") + dir_ / "gone.txt" +
                             platform::Ansi(",，保存文件失败。") + "|ok|1";
  // The notice must match whole: the gone path sits between two fixed texts, followed by the
  // button and the last field.
  EXPECT_TRUE(Recorded(notice));
}

// The archive has three entries at three depths, with one name in capitals. `archive_` can use
// `dir_` because base-class members are built first.
class UnpackTest : public ZipRunsTest {
 protected:
  void SetUp() override {
    ZipRunsTest::SetUp();
    MakeZip(archive_, {{"a.txt", "A"}, {"sub/b.txt", "BB"}, {"sub/deep/c.TXT", "CCC"}});
  }
  std::string archive_ = dir_ / "in.zip";
};

TEST_F(UnpackTest, PatternsFoldersAndLists) {
  using List = std::vector<std::string>;
  struct Case {
    const char* name;
    std::optional<List> entries;
    bool subfolders;
    bool keep_folders;
    List written;
  } cases[] = {
      {"all, stored folders", std::nullopt, true, true, {"a.txt", "sub/b.txt", "sub/deep/c.TXT"}},
      {"all, flat", std::nullopt, true, false, {"a.txt", "b.txt", "c.TXT"}},
      {"all without subfolder matching: no stored folder", std::nullopt, false, true,
       {"a.txt"}},
      {"empty list", List{}, true, true, {}},
      {"mask without subfolders", List{"*.txt"}, false, true, {"a.txt"}},
      {"mask with subfolders", List{"*.txt"}, true, true, {"a.txt", "sub/b.txt", "sub/deep/c.TXT"}},
      {"name in any folder", List{"C.txt"}, true, false, {"c.TXT"}},
      {"folder pattern", List{"SUB\\*.*"}, false, true, {"sub/b.txt"}},
      {"folder pattern, below too", List{"sub/*.*"}, true, true, {"sub/b.txt", "sub/deep/c.TXT"}},
  };
  // A fresh target for each case keeps files from earlier cases out of FilesBelow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder target;
    Tmain window = NewWindow();
    window.KeepFolders = c.keep_folders;
    EXPECT_EQ(window.Unpack(archive_, target.path(), c.subfolders,
                            c.entries ? &*c.entries : nullptr),
              0);
    EXPECT_EQ(FilesBelow(target.path()), c.written);
  }
}

// ListedEntries must be emplaced before the run, since it is dereferenced afterwards. The names
// come back in archive order with native separators. BasePrefix ends in a separator and the target
// itself stays empty.
TEST_F(UnpackTest, ListOnlyCollectsNamesAndWritesNothing) {
  Tmain window = NewWindow();
  window.ListOnly = true;
  window.KeepFolders = true;
  window.BasePrefix = dir_ / "t/";
  window.ListedEntries.emplace();
  ASSERT_EQ(window.Unpack(archive_, dir_ / "t", true, nullptr), 0);
  EXPECT_EQ(window.ListedEntries->items(),
            (std::vector<std::string>{"a.txt", platform::WithNativeSeparators("sub/b.txt"),
                                      platform::WithNativeSeparators("sub/deep/c.TXT")}));
  EXPECT_TRUE(FilesBelow(dir_ / "t").empty());
}

// The existing out/t.txt is longer than the packed one, and reading back exactly "timed" shows the
// old tail was not left behind. The modification time and the read-only mark come from the
// archive, per file.
TEST_F(UnpackTest, RestoresTimeAttributesAndOverwrites) {
  WriteFile(dir_ / "src/t.txt", "timed", kTime);
  WriteFile(dir_ / "src/ro.txt", "read only");
  platform::SetReadOnly(dir_ / "src/ro.txt");
  {
    Tmain window = NewWindow();
    ASSERT_EQ(window.PackFolder(dir_ / "timed.zip", dir_ / "src", true), 0);
  }
  WriteFile(dir_ / "out/t.txt", "older content that is longer");
  Tmain window = NewWindow();
  ASSERT_EQ(window.Unpack(dir_ / "timed.zip", dir_ / "out", true, nullptr), 0);
  EXPECT_EQ(ReadFile(dir_ / "out/t.txt"), "timed");
  int64_t mtime = 0;
  ASSERT_TRUE(platform::GetModificationTime(dir_ / "out/t.txt", &mtime));
  EXPECT_EQ(mtime, kTime);
  platform::FileAttributes attributes;
  ASSERT_TRUE(platform::ReadAttributes(dir_ / "out/ro.txt", &attributes));
  EXPECT_TRUE(attributes.read_only);
  ASSERT_TRUE(platform::ReadAttributes(dir_ / "out/t.txt", &attributes));
  EXPECT_FALSE(attributes.read_only);
  // A read-only file is replaced by a later unpack all the same, and stays read-only.
  const std::string ro = dir_ / "out/ro.txt";
  // The mark is cleared only so the test's own WriteFile can change the file, then set again
  // before the unpack.
  platform::ClearReadOnly(ro);
  WriteFile(ro, "changed since");
  platform::SetReadOnly(ro);
  EXPECT_EQ(window.Unpack(dir_ / "timed.zip", dir_ / "out", true, nullptr), 0);
  EXPECT_EQ(ReadFile(ro), "read only");
  ASSERT_TRUE(platform::ReadAttributes(ro, &attributes));
  EXPECT_TRUE(attributes.read_only);
}

// Zip times are DOS fields in local time. Read and written raw here, so that a UTC/local mix-up
// shows whenever the tests run in a zone other than UTC (CTest runs them in two such zones too).
uint16_t DosTime(const struct tm& t) {
  // For 03:04:06 this gives 3<<11 | 4<<5 | 3 = 6144 + 128 + 3 = 6275. An odd second is halved
  // down.
  return static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}
uint16_t DosDate(const struct tm& t) {
  // tm_year counts from 1900 and the DOS year from 1980, hence the minus 80; tm_mon starts at 0.
  // For 2021-01-02: 41<<9 | 1<<5 | 2 = 20992 + 32 + 2 = 21026.
  return static_cast<uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}
// Reads a little-endian 16-bit field. at() throws std::out_of_range past the end rather than
// reading outside the string.
uint16_t Field(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                               static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}
// Writes the low byte first, mirroring Field.
void SetField(std::string* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

TEST_F(UnpackTest, TimesAreLocalDosFieldsBothWays) {
  WriteFile(dir_ / "src/t.txt", "timed", kTime);
  {
    Tmain window = NewWindow();
    ASSERT_EQ(window.PackFolder(dir_ / "one.zip", dir_ / "src", true), 0);
  }
  std::string bytes = ReadFile(dir_ / "one.zip");
  const size_t central = bytes.find("PK\x01\x02");
  // The archive has a single entry whose local header starts at offset 0, so its fields sit at the
  // absolute offsets 10 and 12.
  ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
  ASSERT_NE(central, std::string::npos);
  const time_t packed = static_cast<time_t>(kTime);
  // localtime returns shared static storage, so the result is copied at once into `local`.
  const struct tm* converted = std::localtime(&packed);
  ASSERT_NE(converted, nullptr);
  const struct tm local = *converted;
  // Local header: time at 10, date at 12; central header: time at 12, date at 14.
  EXPECT_EQ(Field(bytes, 10), DosTime(local));
  EXPECT_EQ(Field(bytes, 12), DosDate(local));
  EXPECT_EQ(Field(bytes, central + 12), DosTime(local));
  EXPECT_EQ(Field(bytes, central + 14), DosDate(local));

  // An archive stamped 2021-01-02 03:04:06 local time unpacks to that local time.
  const uint16_t stamp_time = 3 << 11 | 4 << 5 | 6 / 2;
  const uint16_t stamp_date = (2021 - 1980) << 9 | 1 << 5 | 2;
  // Both the local and the central header are stamped, so the result is the same whichever one the
  // reader takes the time from.
  for (size_t at : {size_t{10}, central + 12}) SetField(&bytes, at, stamp_time);
  for (size_t at : {size_t{12}, central + 14}) SetField(&bytes, at, stamp_date);
  WriteFile(dir_ / "stamped.zip", bytes);
  Tmain window = NewWindow();
  ASSERT_EQ(window.Unpack(dir_ / "stamped.zip", dir_ / "out", true, nullptr), 0);
  int64_t mtime = 0;
  ASSERT_TRUE(platform::GetModificationTime(dir_ / "out/t.txt", &mtime));
  EXPECT_EQ(mtime, testing::LocalMoment(2021, 1, 2, 3, 4, 6));
}

// Only the last folder of the target is created. With a missing parent the run fails with 1 and
// makes nothing, not even the parent. An empty target fails as well.
TEST_F(UnpackTest, TargetFolderIsCreatedOneLevelDeep) {
  Tmain window = NewWindow();
  EXPECT_EQ(window.Unpack(archive_, dir_ / "new", true, nullptr), 0);
  EXPECT_EQ(FilesBelow(dir_ / "new").size(), 3u);
  EXPECT_EQ(window.Unpack(archive_, dir_ / "missing/new", true, nullptr), 1);
  EXPECT_EQ(window.Outcome, 1);
  EXPECT_FALSE(platform::DirectoryExists(dir_ / "missing"));
  EXPECT_EQ(window.Unpack(archive_, "", true, nullptr), 1);
}

// first.txt comes before the bad entry in the archive, yet the target stays empty: the whole
// unpack is refused, not just the entry that would leave its folder.
TEST_F(UnpackTest, UnsafeNamesAreRefusedAndNothingIsWritten) {
  for (const char* evil : {"../evil.txt", "ok/../../evil.txt", "..\\evil.txt", "/tmp/evil.txt",
                           "C:\\evil.txt"}) {
    SCOPED_TRACE(evil);
    ScratchFolder outer;
    const std::string zip = outer / "slip.zip";
    MakeZip(zip, {{"first.txt", "1"}, {evil, "evil"}});
    platform::CreateDirectories(outer / "target");
    Tmain window = NewWindow();
    window.KeepFolders = true;
    // Only the "C:\\evil.txt" case has a colon at index 1.
    if (evil[1] == ':' && !platform::ColonIsPathSyntax()) {
      // Where a colon names no drive, "C:" is a folder name like any other, below the target.
      EXPECT_EQ(window.Unpack(zip, outer / "target", true, nullptr), 0);
      EXPECT_EQ(FilesBelow(outer.path()),
                (std::vector<std::string>{"slip.zip", "target/C:/evil.txt", "target/first.txt"}));
      continue;
    }
    EXPECT_EQ(window.Unpack(zip, outer / "target", true, nullptr), 1);
    EXPECT_TRUE(FilesBelow(outer / "target").empty());
    EXPECT_EQ(FilesBelow(outer.path()), std::vector<std::string>{"slip.zip"});
  }
}

// Each damaged archive is unpacked twice: over an existing x.rar, which must keep its content, and
// into an empty folder, which must stay empty. absent.zip is never written.
TEST_F(UnpackTest, DamagedArchivesFail) {
  const std::string whole = ReadFile(archive_);
  WriteFile(dir_ / "truncated.zip", whole.substr(0, whole.size() / 2));
  // A stored entry with one byte of its data changed: the CRC no longer matches.
  MakeZip(dir_ / "crc.zip", {{"x.rar", "payload-payload"}}, true);
  std::string bytes = ReadFile(dir_ / "crc.zip");
  const size_t at = bytes.find("payload");
  ASSERT_NE(at, std::string::npos);
  // find returns the first "payload", which lies in the entry's data since the name x.rar holds no
  // such text. Changing one byte breaks the CRC but not the size.
  bytes[at] = 'P';
  WriteFile(dir_ / "crc.zip", bytes);
  WriteFile(dir_ / "notzip.zip", "this is not an archive at all");

  for (const char* name : {"truncated.zip", "crc.zip", "notzip.zip", "absent.zip"}) {
    SCOPED_TRACE(name);
    ScratchFolder target;
    WriteFile(target / "x.rar", "existing");
    Tmain window = NewWindow();
    EXPECT_EQ(window.Unpack(dir_ / name, target.path(), true, nullptr), 1);
    EXPECT_EQ(ReadFile(target / "x.rar"), "existing");  // never half-overwritten
    ScratchFolder empty;
    EXPECT_EQ(window.Unpack(dir_ / name, empty.path(), true, nullptr), 1);
    EXPECT_TRUE(FilesBelow(empty.path()).empty());  // no half-written new file either
  }
}

// The Close is posted before the run starts, so the unpack stops early, fails with 1, and writes
// fewer than all three files.
TEST_F(UnpackTest, ClosingTheWindowStopsTheRunAsAFailure) {
  Tmain window = NewWindow();
  window.Show();
  platform::ui::Script()->Post(window.window_id(), {"", "Close", ""});
  EXPECT_EQ(window.Unpack(archive_, dir_ / "t", true, nullptr), 1);
  EXPECT_LT(FilesBelow(dir_ / "t").size(), 3u);

  // A stopped pack leaves no new archive, and an earlier one as it was.
  WriteFile(dir_ / "src/a.txt", std::string(100000, 'x'));
  // Four runs: folder pack and list pack, each without and with an earlier archive. Each stopped
  // run must leave the earlier archive unchanged, or leave no archive at all.
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "earlier archive" : "no archive");
    if (earlier) MakeZip(dir_ / "p.zip", {{"old.txt", "old"}});
    for (int by_list = 0; by_list < 2; ++by_list) {
      Tmain packer = NewWindow();
      packer.Show();
      platform::ui::Script()->Post(packer.window_id(), {"", "Close", ""});
      // The Yes is pushed only for a list pack over an existing archive, the one run here that
      // asks whether to replace it.
      if (earlier && by_list == 1) platform::ui::Script()->PushAnswer(platform::ui::Answer::kYes);
      EXPECT_EQ(by_list == 1 ? packer.PackList(dir_ / "p.zip", {dir_ / "src/a.txt"}, 0)
                             : packer.PackFolder(dir_ / "p.zip", dir_ / "src", true),
                1);
      if (earlier) {
        EXPECT_EQ(Names(ReadZip(dir_ / "p.zip")), std::vector<std::string>{"old.txt"});
      } else {
        EXPECT_FALSE(platform::FileExists(dir_ / "p.zip"));
      }
    }
  }
}

TEST_F(ZipRunsTest, AFileGoneAtTheWriteIsNamedAndFailsTheRun) {
  WriteFile(dir_ / "src/a.txt", "a");
  WriteFile(dir_ / "src/b.txt", "b");
  MakeZip(dir_ / "out.zip", {{"old.txt", "old"}});
  Tmain window = NewWindow();
  // The first progress report comes when the archive starts to be written, after the walk
  // found both files and before either is read.
  int reports = 0;
  // The first report comes after the walk has listed b.txt and before it is read, so removing the
  // file at that point makes it vanish between the walk and the write.
  window.ProgressCallback = [&](double) {
    if (reports++ == 0) platform::RemoveFile(dir_ / "src/b.txt");
  };
  EXPECT_EQ(window.PackFolder(dir_ / "out.zip", dir_ / "src", true), 1);
  // The path as the walk spells it: the folder as given, then the system's separators.
  const std::string notice = "message|Packwell|" + platform::Ansi("没有找到临时文件") +
                             dir_ / platform::WithNativeSeparators("src/b.txt") +
                             platform::Ansi(",，保存文件失败。") + "|ok|1";
  EXPECT_TRUE(Recorded(notice));
  // The failed run leaves the earlier archive as it was, holding only old.txt.
  EXPECT_EQ(Names(ReadZip(dir_ / "out.zip")), std::vector<std::string>{"old.txt"});
}

#ifndef _WIN32  // links need a privilege on Windows
TEST_F(ZipRunsTest, LinksBackIntoTheWalkAreNotFollowed) {
  // Two links to the folder itself and one to its parent would make the walk go round for
  // ever; a link to a folder elsewhere is followed.
  WriteFile(dir_ / "src/a.txt", "a");
  WriteFile(dir_ / "src/sub/b.txt", "b");
  WriteFile(dir_ / "elsewhere/c.txt", "c");
  // Both self links point at "." and sub/up at "..": each would bring the walk back into src. The
  // link "other" leads out of it and is taken.
  ASSERT_EQ(::symlink(".", (dir_ / "src/self1").c_str()), 0);
  ASSERT_EQ(::symlink(".", (dir_ / "src/self2").c_str()), 0);
  ASSERT_EQ(::symlink("..", (dir_ / "src/sub/up").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / "src/other").c_str()), 0);
  Tmain window = NewWindow();
  ASSERT_EQ(window.PackFolder(dir_ / "out.zip", dir_ / "src", true), 0);
  EXPECT_EQ(Names(ReadZip(dir_ / "out.zip")),
            (std::vector<std::string>{"a.txt", "other/c.txt", "sub/b.txt"}));
}
#endif

TEST_F(ZipRunsTest, NamesThatDifferInCaseAreTwoEntries) {
  if (!platform::NamesTellCaseApart()) GTEST_SKIP() << "the file system takes a.txt for A.txt";
  // Two files of one run are two entries; an entry of a kept archive is still replaced by a
  // file whose name differs only in case.
  WriteFile(dir_ / "src/a.txt", "small a");
  WriteFile(dir_ / "src/A.txt", "capital A");
  WriteFile(dir_ / "src/inc/xt_MARK.h", "target");
  WriteFile(dir_ / "src/inc/xt_mark.h", "match");
  Tmain window = NewWindow();
  ASSERT_EQ(window.PackFolder(dir_ / "out.zip", dir_ / "src", true), 0);
  EXPECT_EQ(Names(ReadZip(dir_ / "out.zip")),
            (std::vector<std::string>{"A.txt", "a.txt", "inc/xt_MARK.h", "inc/xt_mark.h"}));
  window.KeepFolders = true;
  ASSERT_EQ(window.Unpack(dir_ / "out.zip", dir_ / "t", true, nullptr), 0);
  EXPECT_EQ(ReadFile(dir_ / "t/a.txt"), "small a");
  EXPECT_EQ(ReadFile(dir_ / "t/A.txt"), "capital A");
  EXPECT_EQ(ReadFile(dir_ / "t/inc/xt_MARK.h"), "target");
  EXPECT_EQ(ReadFile(dir_ / "t/inc/xt_mark.h"), "match");

  MakeZip(dir_ / "kept.zip", {{"README", "old"}, {"b.txt", "b"}});
  WriteFile(dir_ / "new/readme", "new readme");
  WriteFile(dir_ / "new/Readme", "new Readme");
  // The last argument is 1, so kept.zip is kept. README is replaced by the first file of the run,
  // readme; Readme becomes a new entry and b.txt stays.
  ASSERT_EQ(window.PackList(dir_ / "kept.zip", {dir_ / "new/readme", dir_ / "new/Readme"}, 1),
            0);
  // The first of the run replaces the old entry; the second is an entry of its own.
  const auto kept = ReadZip(dir_ / "kept.zip");
  EXPECT_EQ(Names(kept), (std::vector<std::string>{"Readme", "b.txt", "readme"}));
}

// Five files of 70000 bytes. The reports must never go down, the last must be exactly 100, and the
// window's Gauge2 must end at 100.
TEST_F(ZipRunsTest, ProgressReachesTheCallbackUntilTheArchiveMoves) {
  for (int i = 0; i < 5; ++i) WriteFile(dir_ / "src/f" + std::to_string(i), std::string(70000, 'q'));
  Tmain window = NewWindow();
  std::vector<double> heard;
  window.ProgressCallback = [&](double p) { heard.push_back(p); };
  ASSERT_EQ(window.PackFolder(dir_ / "a.zip", dir_ / "src", true), 0);
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_EQ(heard.back(), 100.0);
  EXPECT_EQ(platform::ui::Script()->Property(window.window_id(), "Gauge2", "Progress"), "100");
  // Packing again in the same window: the writer's reports stay off.
  heard.clear();
  // A second pack in the same window makes no reports at all, while an unpack in that window does.
  ASSERT_EQ(window.PackFolder(dir_ / "b.zip", dir_ / "src", true), 0);
  EXPECT_TRUE(heard.empty());
  // The reader still reports.
  ASSERT_EQ(window.Unpack(dir_ / "b.zip", dir_ / "out", true, nullptr), 0);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), 100.0);
}

TEST_F(ZipRunsTest, CompactLayoutRunsItsJobOnceAndCloses) {
  WriteFile(dir_ / "src/a.txt", "a");
  Tmain window = NewWindow();
  // The compact layout hides Gauge1, shows Label5 with the given caption, and sets the widths and
  // positions checked below.
  window.UseCompactLayout("saving", 1);
  window.JobTarget = dir_ / "job.zip";
  window.JobSource = dir_ / "src";
  window.JobRecurse = true;
  window.JobByFolder = true;
  window.ShowModal();
  EXPECT_EQ(window.Outcome, 0);
  EXPECT_EQ(Names(ReadZip(dir_ / "job.zip")), std::vector<std::string>{"a.txt"});
  const int id = window.window_id();
  auto* script = platform::ui::Script();
  EXPECT_EQ(script->Property(id, "Label5", "Caption"), "saving");
  EXPECT_EQ(script->Property(id, "Label5", "Visible"), "1");
  EXPECT_EQ(script->Property(id, "Gauge1", "Visible"), "0");
  EXPECT_EQ(script->Property(id, "", "Width"), "403");
  EXPECT_EQ(script->Property(id, "Gauge2", "Width"), "353");
  EXPECT_EQ(script->Property(id, "Animate1", "Left"), "369");
  // The timer has been switched off by the run: it starts nothing more.
  platform::RemoveFile(dir_ / "job.zip");
  // The run has switched the timer off, so a later tick must not recreate the archive that was
  // just removed.
  window.Timer1Timer();
  EXPECT_FALSE(platform::FileExists(dir_ / "job.zip"));
}

TEST_F(ZipRunsTest, CompactUnpackFailureStillCloses) {
  WriteFile(dir_ / "bad.zip", "garbage");
  Tmain window = NewWindow();
  window.UseCompactLayout("opening", 0);
  window.JobArchive = dir_ / "bad.zip";
  window.JobTarget = dir_ / "t";
  // The run closes the window even on failure, and only then does ShowModal return; Outcome then
  // holds 1.
  window.ShowModal();  // returns only when the run closed the window
  EXPECT_EQ(window.Outcome, 1);
}

TEST_F(ZipRunsTest, FullLayoutTimerStartsNothing) {
  WriteFile(dir_ / "src/a.txt", "a");
  Tmain window = NewWindow();
  window.JobIsPack = true;
  window.JobByFolder = true;
  window.JobTarget = dir_ / "job.zip";
  window.JobSource = dir_ / "src";
  window.Show();
  // In the full layout a timer tick starts no job, even with every job field set.
  window.Timer1Timer();
  EXPECT_FALSE(platform::FileExists(dir_ / "job.zip"));
}

TEST_F(ZipRunsTest, Label1MouseMoveShowsTheWholeTextAsTooltip) {
  Tmain window = NewWindow();
  WriteFile(dir_ / "x.txt", "x");
  // Once ZipBegin has shown the file's path in Label1, moving the mouse over the label puts that
  // whole path into its Hint.
  ASSERT_TRUE(window.ZipBegin(dir_ / "x.txt"));
  window.Label1MouseMove();
  EXPECT_EQ(platform::ui::Script()->Property(window.window_id(), "Label1", "Hint"), dir_ / "x.txt");
}

}  // namespace
}  // namespace qv::packwell
