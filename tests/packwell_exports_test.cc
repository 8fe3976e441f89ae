// Packwell's exports through the host emulator: the header-prefixed project files on their
// main paths and their errors, the frame of every entry point, and the owner window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "packwell/test_support.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui_script.h"
#include "tests/host_emulator/packwell_host.h"
#include "tests/support/double_byte_table.h"
#include "tests/support/packwell_folder_lock.h"
#include "platform/qv_platform.h"
#include "tests/support/fault_sweep.h"

namespace qv::host {
namespace {

using packwell::testing::FilesBelow;
using packwell::testing::LastWindow;
using packwell::testing::MakeZip;
using packwell::testing::ReadFile;
using packwell::testing::ReadZip;
using packwell::testing::ScratchFolder;
using packwell::testing::WindowRecord;
using packwell::testing::WriteFile;

// The 54-byte header that the converter writes: zero bytes inside.
std::string ProjectHeader() {
  // The header is 54 bytes in all: 8 letters, a zero byte, 4 characters, a zero byte, 13 repeats
  // of a 3-digit group (39 bytes) and a final zero byte. The zero bytes are added as single chars
  // because a string literal would stop at its first zero.
  std::string h = std::string("QVRJGCWJ") + '\0' + "9.01" + '\0';
  for (int i = 0; i < 13; ++i) h += "123";
  h += '\0';
  return h;
}

// The program folder ends with a separator, so the temporary archive names can be appended
// directly, as the TearDown checks do.
std::string ProgramFolder() {
  return platform::WithTrailingSeparator(platform::ParentPath(platform::ExecutablePath()));
}

// Entry names are sorted so that a comparison does not depend on the order in which the library
// wrote them.
std::vector<std::string> Names(const std::string& zip) {
  std::vector<std::string> names;
  for (const auto& e : ReadZip(zip)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

class PackwellExportsTest : public ::testing::Test {
 protected:
  // The scripted UI records every window call so tests can read owners, captions and message
  // boxes. Each test starts with empty records and no heard progress.
  void SetUp() override {
    ASSERT_TRUE(platform::ui::SelectUi("script"));
    platform::ui::Script()->Reset();
    HeardProgress().clear();
    // A project folder as the converter leaves it.
    WriteFile(project_ + "/FileHeadStruc", std::string("\x01\0\0\0", 4));
    // At 20000 bytes, one listed file is large enough not to be a trivial archive entry. other.bak
    // is written but left out of expected_, so tests can show that only listed files are packed.
    WriteFile(project_ + "/F1/gc1.tmp", std::string(20000, 'g'));
    WriteFile(project_ + "/F2/gc2.tmp", "second");
    WriteFile(project_ + "/other.bak", "not listed");
    expected_ = {project_ + "/FileHeadStruc", project_ + "/F1/gc1.tmp", project_ + "/F2/gc2.tmp"};
  }
  // Each test must leave neither of the program folder's temporary archives behind, on success or
  // failure.
  void TearDown() override {
    EXPECT_FALSE(platform::FileExists(ProgramFolder() + "temp.zip"));
    EXPECT_FALSE(platform::FileExists(ProgramFolder() + "tbftmp.zip"));
  }

  // The archive part of a project file.
  std::string ArchiveOf(const std::string& project_file, size_t header_length) {
    // Strips the first header_length bytes so the rest can be read as an ordinary zip. With the
    // 54-byte header, the archive starts at byte 54.
    WriteFile(dir_ / "check.zip", ReadFile(project_file).substr(header_length));
    return dir_ / "check.zip";
  }

  // A header-prefixed project file holding `entries`.
  std::string ProjectFile(const std::vector<std::pair<std::string, std::string>>& entries,
                          const std::string& header = ProjectHeader()) {
    MakeZip(dir_ / "made.zip", entries);
    // The project file is the header bytes followed directly by the zip's bytes, the layout the
    // unpacking calls expect.
    WriteFile(dir_ / "made.gc", header + ReadFile(dir_ / "made.zip"));
    return dir_ / "made.gc";
  }

  // The owner window the library holds between calls, seen through the window of a call that
  // takes no owner but uses the application's.
  std::string ApplicationOwner() {
    // The call is made to fail on purpose by naming a folder that does not exist; it is expected
    // to return 1. Only the window it opens matters: with no owner passed, that window's owner is
    // whatever the library holds at the time.
    auto* fn = packwell_.Export<packwell_fn::zipTBFile>("zipTBFile");
    const std::string folder = dir_ / "no/such/folder";
    EXPECT_EQ(fn(nullptr, -1, folder.c_str(), static_cast<int32_t>(folder.size() - 1), nullptr,
                 -1),
              1);
    return LastWindow().Last(".Owner");
  }

  // The calls share the program folder's temporary archives: one test at a time.
  qv::testing::PackwellFolderLock lock_;
  // packwell_ must be declared before host_, because members are built in declaration order and
  // host_ is built from packwell_.
  Deliverable packwell_{"Packwell"};
  PackwellHost host_{packwell_};
  ScratchFolder dir_;
  // project_ relies on dir_ being declared first, for the same reason.
  std::string project_ = dir_ / "proj";
  std::vector<std::string> expected_;
};

TEST_F(PackwellExportsTest, AllSeventeenAreExported) {
  // A name that is not exported is printed with the failure, so a missing entry point can be
  // identified.
  for (const std::string& name : PackwellExportNames()) {
    EXPECT_TRUE(packwell_.HasExport(name)) << name;
  }
}

TEST_F(PackwellExportsTest, ZipqvgcFileHiddenWritesHeaderThenArchive) {
  const std::string header = ProjectHeader();
  // Guards the worked length of ProjectHeader, since every offset of 54 below depends on it.
  ASSERT_EQ(header.size(), 54u);
  const std::string out = dir_ / "p.gc";
  // Owner 77 and false for the shown flag: the window must carry owner 77 and must never be shown.
  ASSERT_EQ(host_.ZipqvgcFile(77, header, out, project_, "msg", expected_, false, true), 0);
  const std::string bytes = ReadFile(out);
  EXPECT_EQ(bytes.substr(0, 54), header);
  // The archive must start right after the header: these are the four bytes of a zip local file
  // header.
  EXPECT_EQ(bytes.substr(54, 4), "PK\x03\x04");
  // Only the listed files go in.
  EXPECT_EQ(Names(ArchiveOf(out, 54)),
            (std::vector<std::string>{"F1/gc1.tmp", "F2/gc2.tmp", "FileHeadStruc"}));
  EXPECT_EQ(LastWindow().Last(".Owner"), "77");
  EXPECT_FALSE(LastWindow().Has("show|" + std::to_string(LastWindow().id)));
}

TEST_F(PackwellExportsTest, ZipqvgcFileShownUsesTheCompactLayout) {
  const std::string out = dir_ / "p.gc";
  // The trailing separator on the project folder must not change the entry names. The one-byte
  // header "H" makes the archive start at byte 1.
  ASSERT_EQ(host_.ZipqvgcFile(5, "H", out, project_ + "/", platform::Ansi("正在保存"), expected_,
                              true, true),
            0);
  const WindowRecord w = LastWindow();
  EXPECT_TRUE(w.Has("show|" + std::to_string(w.id)));
  EXPECT_TRUE(w.Has("hide|" + std::to_string(w.id)));
  EXPECT_EQ(w.Last("Label5.Caption"), platform::Ansi("正在保存"));
  // A shown save must drive the gauge to its end, 100, before the window is hidden.
  EXPECT_EQ(w.Last("Gauge2.Progress"), "100");
  EXPECT_EQ(Names(ArchiveOf(out, 1)).size(), 3u);
}

TEST_F(PackwellExportsTest, ZipqvgcFileFailures) {
  const std::string out = dir_ / "p.gc";
  // Every failing case below must leave this content unchanged, so no failure may replace the
  // output file.
  WriteFile(out, "the user's project");
  struct Case {
    const char* name;
    Texts expected;
    const char* notice;  // null: none
  } cases[] = {
      {"empty expected list", std::vector<std::string>{}, nullptr},
      {"null expected list", std::nullopt, nullptr},
      {"expected file missing", std::vector<std::string>{project_ + "/FileHeadStruc",
                                                         project_ + "/F3/gone.tmp"},
       "临时文件%s，压缩文件失败。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::Script()->ClearRecords();
    // Each case must return 1. Records are cleared first so that only this call's message boxes
    // are counted.
    EXPECT_EQ(host_.ZipqvgcFile(9, "H", out, project_, "m", c.expected, false, true), 1);
    EXPECT_EQ(ReadFile(out), "the user's project");
    const auto records = platform::ui::Script()->Records();
    const bool noticed = std::any_of(records.begin(), records.end(), [](const std::string& l) {
      return l.rfind("message|", 0) == 0;
    });
    // Only the missing-file case is expected to show a message box. Empty and null lists fail
    // without one.
    EXPECT_EQ(noticed, c.notice != nullptr);
    if (c.notice != nullptr) {
      std::string text = platform::Ansi(c.notice);
      // The notice's %s is replaced by the missing file's full path, which the expected message
      // box text must then contain.
      text.replace(text.find("%s"), 2, project_ + "/F3/gone.tmp");
      EXPECT_TRUE(LastWindow().Has("message|Packwell|" + text + "|ok|1"));
    }
  }
  // After the failed calls, the owner held between calls must be back to 0, not left at 9.
  EXPECT_EQ(ApplicationOwner(), "0");
}

TEST_F(PackwellExportsTest, ZipqvgcFilelistPacksTheListWithoutCheck) {
  const std::string out = dir_ / "list.gc";
  // A file missing from expected_ is packed when listed here, because this call does no check
  // against an expected list. Its entry name is just "other.bak".
  ASSERT_EQ(host_.ZipqvgcFilelist(3, "HDR", out, "m", std::vector<std::string>{project_ + "/other.bak"},
                                   false, 0),
            0);
  EXPECT_EQ(ReadFile(out).substr(0, 3), "HDR");
  EXPECT_EQ(Names(ArchiveOf(out, 3)), std::vector<std::string>{"other.bak"});
  // Writing to the same output again replaces the file. The shown variant packs all three expected
  // files.
  ASSERT_EQ(host_.ZipqvgcFilelist(3, "HDR", out, "m", expected_, true, 0), 0);
  EXPECT_EQ(Names(ArchiveOf(out, 3)).size(), 3u);
  // An output that cannot be written, and a list of which nothing exists.
  EXPECT_EQ(host_.ZipqvgcFilelist(3, "HDR", dir_ / "no/such/folder/x.gc", "m", expected_, false,
                                  0),
            1);
  // None of the listed files exists, so the call fails and must not create y.gc.
  EXPECT_EQ(host_.ZipqvgcFilelist(3, "HDR", dir_ / "y.gc", "m",
                                  std::vector<std::string>{dir_ / "none.txt"}, false, 0),
            1);
  EXPECT_FALSE(platform::FileExists(dir_ / "y.gc"));
  EXPECT_EQ(ApplicationOwner(), "0");
}

TEST_F(PackwellExportsTest, ZipQvGcFileOldAsTheConverterCallsIt) {
  const std::string out = dir_ / "old.gc";
  // The progress callback must be called, and its last value must be 100.0. This call takes no
  // owner, so its window's owner is 0.
  ASSERT_EQ(host_.ZipQvGcFileOld(ProjectHeader(), project_, out, expected_, RecordingProgress()),
            0);
  EXPECT_EQ(ReadFile(out).substr(0, 54), ProjectHeader());
  EXPECT_EQ(Names(ArchiveOf(out, 54)),
            (std::vector<std::string>{"F1/gc1.tmp", "F2/gc2.tmp", "FileHeadStruc"}));
  // The working archive Temp.Zip beside the project must be removed once the save is done.
  EXPECT_FALSE(platform::FileExists(project_ + "/Temp.Zip"));
  ASSERT_FALSE(HeardProgress().empty());
  EXPECT_EQ(HeardProgress().back(), 100.0);
  EXPECT_EQ(LastWindow().Last(".Owner"), "0");

  // An empty list fails, and so does an empty project folder. Neither may create the output or
  // leave Temp.Zip behind.
  EXPECT_EQ(host_.ZipQvGcFileOld(ProjectHeader(), project_, dir_ / "x.gc",
                                 std::vector<std::string>{}, nullptr),
            1);
  EXPECT_EQ(host_.ZipQvGcFileOld(ProjectHeader(), "", dir_ / "x.gc", expected_, nullptr), 1);
  EXPECT_FALSE(platform::FileExists(dir_ / "x.gc"));
  EXPECT_FALSE(platform::FileExists(project_ + "/Temp.Zip"));
}

TEST_F(PackwellExportsTest, UnzipqvgcFileMissingTargetGivesTwo) {
  const std::string project = ProjectFile({{"a.txt", "a"}});
  // Return value 2 is kept for a target folder that is missing or empty, distinct from 1 for other
  // failures, in both unpacking entry points.
  EXPECT_EQ(host_.UnzipqvgcFile(4, project, dir_ / "nowhere", "m", 54, false, std::nullopt,
                                true, true),
            2);
  EXPECT_EQ(host_.UnzipqvgcFile(4, project, "", "m", 54, false, std::nullopt, true, true), 2);
  EXPECT_EQ(host_.XrUnzipQvgcFile(project, dir_ / "nowhere", 54, nullptr, std::nullopt, true,
                                  true),
            2);
  EXPECT_EQ(ApplicationOwner(), "0");
}

TEST_F(PackwellExportsTest, UnzipqvgcFileEntryListsAndLayouts) {
  const std::string project =
      ProjectFile({{"a.txt", "A"}, {"sub/b.txt", "B"}, {"sub/c.gc", "C"}});
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    bool show;
    Texts entries;
    bool keep_folders;
    V written;
    // Defaults to true so that only the case that turns subfolders off has to name it.
    bool subfolders = true;
  } cases[] = {
      // The other shown cases are in the logic's own tests, which need not wait for the
      // window's timer.
      {"hidden, empty list: nothing", false, V{}, true, {}},
      {"hidden, null list: everything", false, std::nullopt, false, {"a.txt", "b.txt", "c.gc"}},
      {"hidden, null list, no subfolders", false, std::nullopt, true, {"a.txt"}, false},
      {"hidden, given list", false, V{"*.gc"}, true, {"sub/c.gc"}},
      {"shown, given list", true, V{"B.TXT"}, false, {"b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh target for each case, so the files one case writes cannot count toward the next.
    ScratchFolder target;
    EXPECT_EQ(host_.UnzipqvgcFile(12, project, target.path(), "m", 54, c.show, c.entries,
                                  c.subfolders, c.keep_folders),
              0);
    EXPECT_EQ(FilesBelow(target.path()), c.written);
    // Each call's window must carry owner 12, and after the loop the held owner must be back to 0.
    EXPECT_EQ(LastWindow().Last(".Owner"), "12");
  }
  EXPECT_EQ(ApplicationOwner(), "0");
}

// Folder, file and project names holding characters whose second byte equals an ASCII
// character (a backslash, a letter) are packed and unpacked whole, and an entry list picks a
// file by its name without folding the second bytes of its characters.
TEST_F(PackwellExportsTest, DoubleByteNamesAreKeptWhole) {
  const std::string all = qv::testing::DoubleByteAll(false);
  const std::string folder = dir_.path() + "/p" + all;
  Texts listed = std::vector<std::string>{};
  std::vector<std::string> names;
  for (const qv::testing::DoubleByteCase& c : qv::testing::DoubleByteTable()) {
    // Each name has a folder, a file name and a content all built from the same character, so a
    // split at a second byte would break the folder and the name.
    const std::string ch = c.ansi, name = "d" + ch + "/" + ch + "x" + ch + ".tmp";
    WriteFile(folder + "/" + name, ch);
    listed->push_back(folder + "/" + name);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  const std::string out = dir_.path() + "/" + all + ".gc";
  // The project folder and the output file name also hold every character of the table.
  ASSERT_EQ(host_.ZipqvgcFile(1, ProjectHeader(), out, folder, "m", listed, false, true), 0);
  EXPECT_EQ(Names(ArchiveOf(out, 54)), names);
  const std::string target = dir_.path() + "/t" + all;
  ASSERT_TRUE(platform::CreateDirectories(target));
  ASSERT_EQ(host_.UnzipqvgcFile(1, out, target, "m", 54, false, std::nullopt, true, true), 0);
  EXPECT_EQ(FilesBelow(target), names);
  for (const std::string& name : names) {
    // Each file holds its own character. Since "d" is one byte and the character two, substr(1, 2)
    // is exactly that character.
    EXPECT_EQ(ReadFile(target + "/" + name), name.substr(1, 2)) << name;
  }
  // 0xB0 0x41 and 0xB0 0x61 are two characters, not one in two cases.
  const std::string upper = "\xB0\x41";
  const std::string picked = dir_.path() + "/picked" + all;
  ASSERT_TRUE(platform::CreateDirectories(picked));
  // The ASCII letters and ".TMP" may fold to match, but the two-byte characters must match byte
  // for byte. Exactly one file is expected.
  ASSERT_EQ(host_.UnzipqvgcFile(1, out, picked, "m", 54, false,
                                std::vector<std::string>{upper + "X" + upper + ".TMP"}, true, true),
            0);
  EXPECT_EQ(FilesBelow(picked), (std::vector<std::string>{"d" + upper + "/" + upper + "x" + upper +
                                                          ".tmp"}));
}

TEST_F(PackwellExportsTest, UnzipqvgcFileHeaderLengthZeroTakesTheWholeFile) {
  MakeZip(dir_ / "plain.zip", {{"a.txt", "A"}});
  platform::CreateDirectories(dir_ / "t");
  // Header length 0 means the whole file is the archive, so a plain zip unpacks as is.
  EXPECT_EQ(host_.UnzipqvgcFile(1, dir_ / "plain.zip", dir_ / "t", "m", 0, false, std::nullopt,
                                true, true),
            0);
  EXPECT_EQ(FilesBelow(dir_ / "t"), std::vector<std::string>{"a.txt"});
  // A project file no longer than its header.
  WriteFile(dir_ / "short.gc", "abc");
  // With the 3-byte file and a 3-byte header, nothing is left to unpack, so the call fails with 1.
  EXPECT_EQ(host_.UnzipqvgcFile(1, dir_ / "short.gc", dir_ / "t", "m", 3, false, std::nullopt,
                                true, true),
            1);
}

TEST_F(PackwellExportsTest, DamagedAndHostileProjectsFail) {
  const std::string good = ReadFile(ProjectFile({{"a.txt", std::string(5000, 'a')}}));
  // Cutting the last 30 bytes removes the end of the archive, which holds its directory.
  WriteFile(dir_ / "truncated.gc", good.substr(0, good.size() - 30));
  ProjectFile({{"ok.txt", "ok"}, {"../../escape.txt", "evil"}});
  // The rename keeps the second project file, because ProjectFile always writes made.gc.
  platform::RenameFile(dir_ / "made.gc", dir_ / "slip.gc");
  // The shown window on these failures is checked by the logic's own tests, which need not
  // wait for the window's timer.
  for (const char* name : {"truncated.gc", "slip.gc"}) {
    SCOPED_TRACE(name);
    {
      ScratchFolder outer;
      platform::CreateDirectories(outer / "a/b");
      // The target is two levels down. An entry climbing two folders would land in outer itself,
      // so an empty outer shows that nothing at all was written.
      EXPECT_EQ(host_.UnzipqvgcFile(2, dir_ / name, outer / "a/b", "m", 54, false, std::nullopt,
                                    true, true),
                1);
      EXPECT_TRUE(FilesBelow(outer.path()).empty());
    }
    ScratchFolder outer;
    platform::CreateDirectories(outer / "a/b");
    EXPECT_EQ(host_.XrUnzipQvgcFile(dir_ / name, outer / "a/b", 54, nullptr, std::nullopt, true,
                                    true),
              1);
    EXPECT_TRUE(FilesBelow(outer.path()).empty());
  }
  EXPECT_EQ(ApplicationOwner(), "0");
}

TEST_F(PackwellExportsTest, NullAndHostileArgumentsFailCleanly) {
  using namespace packwell_fn;
  const Deliverable& p = packwell_;
  const std::string project = ProjectFile({{"a.txt", "a"}});
  platform::CreateDirectories(dir_ / "t");
  const std::string target = dir_ / "t";
  EXPECT_EQ(p.Export<zipqvgcFile>("zipqvgcFile")(0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  0, 1),
            1);
  EXPECT_EQ(p.Export<zipqvgcFilelist>("zipqvgcFilelist")(0, nullptr, nullptr, nullptr, nullptr,
                                                          0, 0),
            1);
  EXPECT_EQ(p.Export<ZipQvGcFile_Old>("ZipQvGcFile_Old")(nullptr, nullptr, nullptr, nullptr,
                                                          nullptr),
            1);
  auto* unzip = p.Export<unzipqvgcFile>("unzipqvgcFile");
  auto* xr = p.Export<Xr_UnzipQvgcFile>("Xr_UnzipQvgcFile");
  // With a null target, both calls return 2. With a target present but a null project, the call
  // returns 1.
  EXPECT_EQ(unzip(0, nullptr, nullptr, nullptr, 0, 0, nullptr, 1, 0, 1), 2);
  EXPECT_EQ(xr(0, nullptr, nullptr, 0, 0, nullptr, nullptr, 1, 0, 1), 2);
  EXPECT_EQ(unzip(0, nullptr, target.c_str(), nullptr, 0, 0, nullptr, 1, 0, 1), 1);
  // Negative header lengths and a length beyond the file's size must both fail with 1, with no
  // crash.
  for (int32_t length : {-1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(unzip(0, project.c_str(), target.c_str(), nullptr, length, 0, nullptr, 1, 0, 1), 1);
    EXPECT_EQ(xr(0, project.c_str(), target.c_str(), 0, length, nullptr, nullptr, 1, 0, 1), 1);
  }
  // Only a flag's low byte counts: 0x100 keeps the window hidden, and a hidden call with an
  // empty entry list writes nothing.
  Arena arena;
  // The flag 0x100 counts as hidden because only its low byte is read. A hidden call with an empty
  // list writes nothing.
  EXPECT_EQ(unzip(0, project.c_str(), target.c_str(), nullptr, 54, 0x100, arena.StringList({}),
                  1, 0, 1),
            0);
  EXPECT_TRUE(FilesBelow(target).empty());
  EXPECT_EQ(ApplicationOwner(), "0");
}

TEST_F(PackwellExportsTest, XrUnzipQvgcFileReportsProgress) {
  // A 300000-byte entry gives the unpacking more than one step to report. The last value reported
  // must still be 100.0.
  const std::string project = ProjectFile({{"a.txt", std::string(300000, 'a')}, {"b.txt", "b"}});
  platform::CreateDirectories(dir_ / "t");
  ASSERT_EQ(host_.XrUnzipQvgcFile(project, dir_ / "t", 54, RecordingProgress(), std::nullopt,
                                  true, false),
            0);
  EXPECT_EQ(FilesBelow(dir_ / "t"), (std::vector<std::string>{"a.txt", "b.txt"}));
  ASSERT_FALSE(HeardProgress().empty());
  EXPECT_EQ(HeardProgress().back(), 100.0);
  EXPECT_EQ(LastWindow().Last(".Owner"), "0");
}

TEST_F(PackwellExportsTest, EveryEntryPointCleansUpAfterBadArguments) {
  // Archives that do not exist, folders whose parent does not exist either.
  Arena arena;
  const std::string missing_text = dir_ / "missing.zip", nowhere_text = dir_ / "no/where";
  const char* missing = arena.String(missing_text);
  const char* nowhere = arena.String(nowhere_text);
  const char* out = arena.String(dir_ / "out.gc");
  // The list and the path arrays all point below a folder that does not exist.
  List* list = arena.StringList({nowhere_text + "/x"});
  const char16_t* w_missing = arena.Bstr(platform::AnsiToUtf16(missing_text));
  const char16_t* w_nowhere = arena.Bstr(platform::AnsiToUtf16(nowhere_text));
  const char16_t* w_out = arena.Bstr(platform::AnsiToUtf16(dir_ / "out.gc"));
  const char16_t* const array[] = {w_nowhere};
  const char* const strings[] = {nowhere};
  using namespace packwell_fn;
  const Deliverable& p = packwell_;
  // Owner 21 is passed to each call that takes an owner. The final check proves that the held
  // owner goes back to 0 after each failure.
  EXPECT_EQ(p.Export<qvsZipDIR>("qvsZipDIR")(21, missing, nowhere), 1);
  EXPECT_EQ(p.Export<qvsZipFilesShow>("qvsZipFilesShow")(21, missing, list), 1);
  EXPECT_EQ(p.Export<qvsExtZipFilesShow>("qvsExtZipFilesShow")(21, missing, nowhere, 1), 1);
  EXPECT_EQ(p.Export<qvsZipFile>("qvsZipFile")(21, missing, nowhere, 1, 1), 1);
  EXPECT_EQ(p.Export<qvsZipFileList>("qvsZipFileList")(21, missing, list, 1, 0), 1);
  EXPECT_EQ(p.Export<qvsUnzipFile>("qvsUnzipFile")(21, missing, nowhere, 1, list, 1, 0), 1);
  EXPECT_EQ(p.Export<zipTBFile>("zipTBFile")("h", 0, nowhere, static_cast<int32_t>(
                                                               nowhere_text.size() - 1),
                                             out, static_cast<int32_t>(dir_.path().size())),
            1);
  // unzipTBFile reports its failure as 3 and UnzipQvgcFile_2014 as 2, while the other entry points
  // report 1.
  EXPECT_EQ(p.Export<unzipTBFile>("unzipTBFile")(missing, nowhere, nullptr), 3);
  EXPECT_EQ(p.Export<ZipQvGcFile_2014>("ZipQvGcFile_2014")(w_out, w_nowhere, nullptr, array, 0,
                                                           nullptr, 0, 0, 1),
            1);
  EXPECT_EQ(p.Export<UnzipQvgcFile_2014>("UnzipQvgcFile_2014")(w_missing, w_nowhere, nullptr,
                                                               array, 0, nullptr, 0, 0, 1, 0, 1),
            2);
  EXPECT_EQ(p.Export<IZipFileList>("IZipFileList")(out, nowhere, strings, 0, 0, 0), 1);
  EXPECT_EQ(p.Export<IUnzipFile>("IUnzipFile")(missing, nowhere, 0, 1, 0, 1), 1);
  // Null texts and arrays fail the same way.
  EXPECT_EQ(p.Export<qvsZipDIR>("qvsZipDIR")(21, nullptr, nullptr), 1);
  EXPECT_EQ(p.Export<zipTBFile>("zipTBFile")(nullptr, -1, nullptr, -1, nullptr, -1), 1);
  EXPECT_EQ(p.Export<unzipTBFile>("unzipTBFile")(nullptr, nullptr, nullptr), 3);
  EXPECT_EQ(p.Export<ZipQvGcFile_2014>("ZipQvGcFile_2014")(nullptr, nullptr, nullptr, nullptr,
                                                           -1, nullptr, 1, 0, 1),
            1);
  EXPECT_EQ(p.Export<IZipFileList>("IZipFileList")(nullptr, nullptr, nullptr, -1, 1, 0), 1);
  EXPECT_EQ(p.Export<IUnzipFile>("IUnzipFile")(nullptr, nullptr, 0, 1, 0, 1), 1);
  // Nothing was made, every window is gone, and the owner window is back.
  EXPECT_EQ(FilesBelow(dir_.path()), (std::vector<std::string>{"proj/F1/gc1.tmp",
                                                               "proj/F2/gc2.tmp",
                                                               "proj/FileHeadStruc",
                                                               "proj/other.bak"}));
  const auto records = platform::ui::Script()->Records();
  const auto count = [&](const char* prefix) {
    return std::count_if(records.begin(), records.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_GT(count("create|"), 0);
  // Each window created is also destroyed, and at least one was created, so this check is not
  // empty.
  EXPECT_EQ(count("create|"), count("destroy|"));
  EXPECT_EQ(ApplicationOwner(), "0");
}

// The message boxes of the last call, as "caption|text|...".
std::string MessagesShown() {
  std::string shown;
  for (const std::string& r : platform::ui::Script()->Records()) {
    // substr(8) drops the 8-character "message|" prefix. Several boxes are joined with "; ".
    if (r.rfind("message|", 0) == 0) shown += (shown.empty() ? "" : "; ") + r.substr(8);
  }
  // Clearing here makes each run's messages start empty, independent of the one before.
  platform::ui::Script()->ClearRecords();
  return shown;
}

#ifdef _WIN32
// The fault sweeps arm a seam in the test program's platform layer. Where that seam cannot reach
// the library, the tests that depend on it are skipped.
constexpr const char* kSeamSkip =
    "each DLL links its own copy of the platform layer, so the test program's fault seam does "
    "not reach the library's file calls";
#endif

// The project-file saves run through every failure point of the platform's file operations:
// the save fails with 1, the project file that was there stays as it was, and no temporary
// archive is left, neither beside the project nor in the program folder.
TEST_F(PackwellExportsTest, ProjectFileSavesSurviveEveryFileFault) {
#ifdef _WIN32
  GTEST_SKIP() << kSeamSkip;
#endif
  const std::string out = dir_ / "p.gc";
  struct Path {
    const char* label;
    std::function<int32_t()> save;
  } paths[] = {
      {"zipqvgcFile", [&] { return host_.ZipqvgcFile(9, ProjectHeader(), out, project_, "m",
                                                     expected_, false, true); }},
      {"ZipQvGcFile_Old", [&] { return host_.ZipQvGcFileOld(ProjectHeader(), project_, out,
                                                            expected_, nullptr); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.label);
    // Before each run, the output is rewritten with the user's content. The sweep then fails each
    // file operation in turn and records the result and the messages.
    const auto sweep = qv::testing::SweepFaults(
        path.label, dir_.path(), [&] { WriteFile(out, "the user's project"); },
        [&] {
          platform::ui::Script()->ClearRecords();
          const int32_t result = path.save();
          return qv::testing::SaveOutcome{std::to_string(result), MessagesShown()};
        });
    // Without a fault, the save must succeed, so every failing result can be laid to the armed
    // fault.
    EXPECT_EQ(sweep.clean.result, "0");
    for (const qv::testing::FaultRun& run : sweep.runs) {
      const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
      EXPECT_FALSE(platform::FileExists(ProgramFolder() + "temp.zip")) << where;
      // A fault can only leave success if it strikes the folder's sync, after the new file is
      // already in place.
      if (run.result == "0") {
        // The folder's sync, after the rename: the new project file is complete (its archive
        // differs from the unarmed run's only in the files' times, restored for each run).
        EXPECT_EQ(run.point.operation, "sync") << where;
        // Each recorded file's text begins with the 5-character "file:" prefix, so the header
        // starts at offset 5 and spans 54 bytes.
        EXPECT_EQ(run.after.at("p.gc").substr(5, 54), ProjectHeader()) << where;
      } else {
        EXPECT_EQ(run.result, "1") << where;
        // Any other fault must fail with 1 and keep the files as they were before the run.
        EXPECT_TRUE(run.files_kept) << where;
      }
    }
  }
}

// Of a project-file save, only the project file itself is forced to the disk (the file and its
// folder); the temporary archive it is made from is thrown away and never waited for.
TEST_F(PackwellExportsTest, OnlyTheProjectFileIsForcedToTheDisk) {
#ifdef _WIN32
  GTEST_SKIP() << kSeamSkip;
#endif
  qv_fault_reset();
  ASSERT_EQ(host_.ZipqvgcFile(9, ProjectHeader(), dir_ / "p.gc", project_, "m", expected_, false,
                              true),
            0);
  // There are exactly two syncs: one for the project file and one for its folder. A sync of the
  // temporary archive would make this 3.
  EXPECT_EQ(qv_fault_count("sync"), 2);
  qv_fault_reset();
}

// Unpacking through every failure point: the call fails with 1; each file is either as it was
// or completely unpacked (a replaced file is never half-written) and no temporary is left.
TEST_F(PackwellExportsTest, UnpackingSurvivesEveryFileFault) {
#ifdef _WIN32
  GTEST_SKIP() << kSeamSkip;
#endif
  const std::string project =
      ProjectFile({{"a.txt", "new A"}, {"sub/b.txt", std::string(70000, 'b')}, {"c.txt", "C"}});
  const std::string target = dir_ / "target";
  const auto sweep = qv::testing::SweepFaults(
      "unzipqvgcFile (unpacked files)", target,
      [&] {
        // a.txt holds an old content for the unpacking to replace. keep.txt is not in the archive
        // and must stay untouched on every run.
        WriteFile(target + "/a.txt", "old A");
        WriteFile(target + "/keep.txt", "untouched");
      },
      [&] {
        platform::ui::Script()->ClearRecords();
        const int32_t result = host_.UnzipqvgcFile(3, project, target, "m", 54, false,
                                                   std::nullopt, true, true);
        return qv::testing::SaveOutcome{std::to_string(result), MessagesShown()};
      });
  EXPECT_EQ(sweep.clean.result, "0");
  for (const qv::testing::FaultRun& run : sweep.runs) {
    const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
    // Each file must be either in its old state or fully unpacked, never half-written.
    EXPECT_TRUE(run.old_or_new) << where;
    EXPECT_EQ(run.after.at("keep.txt"), "file:untouched") << where;
    EXPECT_FALSE(platform::FileExists(ProgramFolder() + "tbftmp.zip")) << where;
    if (run.result == "0") {
      // As with saving, a run can only succeed when the fault is at a sync.
      EXPECT_EQ(run.point.operation, "sync") << where;
    }
  }
}

}  // namespace
}  // namespace qv::host
