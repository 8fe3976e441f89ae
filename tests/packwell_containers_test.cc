// Packwell's plain project files, plain archives and tender files through the host emulator.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "packwell/test_support.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/ui_script.h"
#include "tests/host_emulator/packwell_host.h"
#include "tests/support/double_byte_table.h"
#include "tests/support/fault_sweep.h"

namespace qv::host {
namespace {

using packwell::testing::FilesBelow;
using packwell::testing::MakeZip;
using packwell::testing::ReadFile;
using packwell::testing::ReadZip;
using packwell::testing::ScratchFolder;
using packwell::testing::WriteFile;
using platform::Ansi;
using V = std::vector<std::string>;

V Names(const std::string& zip) {
  V names;
  for (const auto& e : ReadZip(zip)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Records() { return platform::ui::Script()->Records(); }

size_t CountRecords(const std::string& prefix) {
  const auto r = Records();
  return static_cast<size_t>(std::count_if(
      r.begin(), r.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class ContainersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::SelectUi("script"));
    platform::ui::Script()->Reset();
    HeardProgress().clear();
  }
  void TearDown() override {
    // Every call destroyed the windows it made.
    EXPECT_EQ(CountRecords("create|"), CountRecords("destroy|"));
  }

  Deliverable packwell_{"Packwell"};
  PackwellHost host_{packwell_};
  ScratchFolder dir_;
};

// Every unpack entry point, into a target whose subfolder `sub` and file `c.txt` are links to
// a folder and a file outside it: nothing outside is written, created or replaced, and the
// call does not report success.
TEST_F(ContainersTest, NoUnpackWritesThroughALinkInItsTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "making links takes rights a test run has not";
#else
  // The entries in the folder link come first: a run that stopped at the file link would
  // never reach them.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"sub/c.txt", "evil"}, {"sub/new.txt", "evil"}, {"a.txt", "A"}, {"c.txt", "evil"}};
  MakeZip(dir_ / "plain.zip", entries);
  const std::string zip = ReadFile(dir_ / "plain.zip");
  // A project file with a 54-byte header, and a tender file with a 64-byte one.
  WriteFile(dir_ / "project.gc", std::string(54, 'h') + zip);
  WriteFile(dir_ / "bid.tbf", "TBWJ000000000000PY" + std::string(46, 'x') + zip);
  const struct {
    const char* name;
    std::function<int32_t(const std::string&)> unpack;
  } entry_points[] = {
      {"UnzipqvgcFile",
       [&](const std::string& t) {
         return host_.UnzipqvgcFile(1, dir_ / "project.gc", t, "m", 54, false, std::nullopt, true,
                                    true);
       }},
      {"Xr_UnzipQvgcFile",
       [&](const std::string& t) {
         return host_.XrUnzipQvgcFile(dir_ / "project.gc", t, 54, nullptr, std::nullopt, true,
                                      true);
       }},
      {"qvsUnzipFile",
       [&](const std::string& t) {
         return host_.QvsUnzipFile(1, dir_ / "plain.zip", t, false, std::nullopt, true, false);
       }},
      {"qvsExtZipFilesShow",
       [&](const std::string& t) {
         return host_.QvsExtZipFilesShow(1, dir_ / "plain.zip", t, false);
       }},
      {"UnzipQvgcFile_2014",
       [&](const std::string& t) {
         return host_.UnzipQvgcFile2014(dir_ / "plain.zip", t, {}, nullptr, false, true, true);
       }},
      {"IUnzipFile",
       [&](const std::string& t) { return host_.IUnzipFile(dir_ / "plain.zip", t, true, true); }},
      {"unzipTBFile",
       [&](const std::string& t) { return host_.UnzipTBFile(dir_ / "bid.tbf", t, std::nullopt); }},
  };
  for (const auto& entry_point : entry_points) {
    SCOPED_TRACE(entry_point.name);
    ScratchFolder outside;
    WriteFile(outside / "c.txt", "outside");
    ScratchFolder target;
    ASSERT_EQ(::symlink(outside.path().c_str(), (target / "sub").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "c.txt").c_str(), (target / "c.txt").c_str()), 0);
    EXPECT_NE(entry_point.unpack(target.path()), 0);
    EXPECT_EQ(FilesBelow(outside.path()), V{"c.txt"});
    EXPECT_EQ(ReadFile(outside / "c.txt"), "outside");
  }
#endif
}

// --- Plain project files ------------------------------------------------------------------

class PlainProjectTest : public ContainersTest {
 protected:
  void SetUp() override {
    ContainersTest::SetUp();
    WriteFile(gc_ + "/FileHeadStruc", "index");
    WriteFile(gc_ + "/F1/gc1.tmp", std::string(30000, 'g'));
    WriteFile(gc_ + "/other.bak", "not listed");
    expected_ = {gc_ + "/FileHeadStruc", gc_ + "/F1/gc1.tmp"};
  }
  std::string work_ = dir_ / "Proj";
  std::string gc_ = dir_ / "Proj/Temp/Gc1";
  V expected_;
};

TEST_F(PlainProjectTest, ZipQvGcFile2014PacksTheListedFilesThroughTheWorkFolder) {
  const std::string out = dir_ / "p.gcz";
  ASSERT_EQ(host_.ZipQvGcFile2014(out, gc_ + "/", expected_, RecordingProgress(), false, true), 0);
  EXPECT_EQ(Names(out), (V{"F1/gc1.tmp", "FileHeadStruc"}));
  ASSERT_FALSE(HeardProgress().empty());
  EXPECT_EQ(HeardProgress().back(), 100.0);
  // The temporary archive lay outside the work folder, which holds what it held.
  EXPECT_EQ(FilesBelow(work_), (V{"Temp/Gc1/F1/gc1.tmp", "Temp/Gc1/FileHeadStruc",
                                   "Temp/Gc1/other.bak"}));
}

// A line with the number of a claimed temporary archive's name ("/temp-2.zip") left out.
std::string WithoutClaimNumber(std::string line) {
  for (size_t at = line.find("temp-"); at != std::string::npos; at = line.find("temp-", at + 1)) {
    if (at == 0 || (line[at - 1] != '/' && line[at - 1] != '\\')) continue;
    size_t digits = at + 5;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits > at + 5 && line.compare(digits, 4, ".zip") == 0) {
      line.erase(at + 4, digits - at - 4);
    }
  }
  return line;
}

TEST_F(PlainProjectTest, ZipQvGcFile2014AppendsSixteenLinesToAnExistingLog) {
  WriteFile(work_ + "/SaveLog.Txt", "earlier\r\n");
  const std::string out = dir_ / "p.gcz";
  ASSERT_EQ(host_.ZipQvGcFile2014(out, gc_, expected_, nullptr, true, true), 0);
  // The temporary archive named in the log is the call's own, outside the work folder, and
  // gone after the call.
  const std::string log = ReadFile(work_ + "/SaveLog.Txt");
  const std::string first = Ansi("  准备生成"), last = Ansi("文件") + "\r\n";
  const size_t from = log.find(first) + first.size();
  const std::string archive = log.substr(from, log.find(last, from) - from);
  EXPECT_EQ(platform::FileName(archive).substr(0, 4), "temp");
  EXPECT_NE(platform::ParentPath(archive), work_);
  EXPECT_FALSE(platform::FileExists(archive));
  const V lines = {"earlier",
                   Ansi("  准备生成") + archive + Ansi("文件"),
                   Ansi("  待压缩文件数为2"),
                   Ansi("  创建临时窗体成功"),
                   Ansi("  回调函数设置成功"),
                   Ansi("  准备添加文件"),
                   Ansi("  添加文件完成"),
                   Ansi("  准备压缩"),
                   Ansi("  准备压缩完成"),
                   Ansi("  准备检查完成情况"),
                   Ansi("  准备解压文件") + archive,
                   Ansi("  解压完成"),
                   Ansi("  准备分析文件"),
                   Ansi("  分析文件完成"),
                   Ansi("  检查完成"),
                   Ansi("  删除临时文件"),
                   Ansi("  释放提示窗体")};
  std::string want;
  for (const auto& l : lines) want += l + "\r\n";
  EXPECT_EQ(ReadFile(work_ + "/SaveLog.Txt"), want);

  // The log keeps its switch and path: IZipFileList's check writes its four lines there.
  WriteFile(work_ + "/SaveLog.Txt", "");
  ASSERT_EQ(host_.IZipFileList(dir_ / "l.gcz", gc_ + "/", {gc_ + "/other.bak"}, false, 0), 0);
  // Its temporary archive has the name the save's had, or the next free one while another
  // process's call holds that.
  EXPECT_EQ(WithoutClaimNumber(ReadFile(work_ + "/SaveLog.Txt")),
            WithoutClaimNumber(Ansi("  准备解压文件") + archive + "\r\n" + Ansi("  解压完成\r\n") +
                               Ansi("  准备分析文件\r\n") + Ansi("  分析文件完成\r\n")));
  // Switched off by the next unpack, which writes nothing itself.
  WriteFile(work_ + "/SaveLog.Txt", "");
  ScratchFolder target;
  ASSERT_EQ(host_.UnzipQvgcFile2014(out, target.path(), {}, nullptr, false, true, true), 0);
  ASSERT_EQ(host_.IZipFileList(dir_ / "l.gcz", gc_ + "/", {gc_ + "/other.bak"}, false, 0), 0);
  EXPECT_EQ(ReadFile(work_ + "/SaveLog.Txt"), "");
}

// The lines of a save log after `earlier`, each with its CR LF; "" when the log does not start
// with `earlier` or ends in a piece of a line. The temporary archive a line names is the one the
// call claimed ("temp.zip", or "temp-2.zip" and on while another process's call holds that), so
// its number is left out: tests running side by side claim names in the same folder.
V LogLines(const std::string& log, const std::string& earlier) {
  if (log.rfind(earlier, 0) != 0) return {""};
  V lines;
  for (size_t at = earlier.size(); at < log.size();) {
    const size_t end = log.find("\r\n", at);
    if (end == std::string::npos) return {""};
    lines.push_back(WithoutClaimNumber(log.substr(at, end + 2 - at)));
    at = end + 2;
  }
  return lines;
}

// The plain project save with its log on, through every failure point of the platform's file
// operations: the project file is replaced whole or kept, the log gains only whole lines of
// the ones the save writes, in their order, and no temporary archive is left.
TEST_F(PlainProjectTest, ZipQvGcFile2014WithItsLogSurvivesEveryFileFault) {
  const std::string out = dir_ / "p.gcz";
  const std::string log = work_ + "/SaveLog.Txt";
  const std::string earlier = "earlier\r\n";
  const auto sweep = qv::testing::SweepFaults(
      "ZipQvGcFile_2014 (project file and save log)", dir_.path(),
      [&] {
        WriteFile(log, earlier);
        WriteFile(out, "the user's project");
      },
      [&] {
        const int32_t result = host_.ZipQvGcFile2014(out, gc_, expected_, nullptr, true, true);
        return qv::testing::SaveOutcome{std::to_string(result), ""};
      });
  ASSERT_EQ(sweep.clean.result, "0");
  const V all_lines = LogLines(ReadFile(log), earlier);
  ASSERT_EQ(all_lines.size(), 16u);
  for (const qv::testing::FaultRun& run : sweep.runs) {
    const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
    const std::string& project = run.after.at("p.gcz");
    if (run.result == "0") {
      EXPECT_EQ(project.substr(0, 9), "file:PK\x03\x04") << where;
    } else {
      EXPECT_EQ(project, "file:the user's project") << where;
    }
    // Whole lines of the clean run's log, in order; a line that could not be written is lost.
    V lines = LogLines(run.after.at("Proj/SaveLog.Txt").substr(5), earlier);
    // A save stopped by an error says so in its last line.
    if (!lines.empty() && lines.back() == Ansi("  操作出现错误，释放提示窗体\r\n")) {
      EXPECT_NE(run.result, "0") << where;
      lines.pop_back();
    }
    size_t next = 0;
    for (const std::string& line : lines) {
      while (next < all_lines.size() && all_lines[next] != line) ++next;
      EXPECT_LT(next, all_lines.size()) << where << ": " << line;
      ++next;
    }
  }
}

TEST_F(PlainProjectTest, ZipQvGcFile2014NeverCreatesTheLog) {
  ASSERT_EQ(host_.ZipQvGcFile2014(dir_ / "p.gcz", gc_, expected_, nullptr, true, true), 0);
  EXPECT_FALSE(platform::FileExists(work_ + "/SaveLog.Txt"));
  EXPECT_EQ(Names(dir_ / "p.gcz"), (V{"F1/gc1.tmp", "FileHeadStruc"}));
}

TEST_F(PlainProjectTest, ZipQvGcFile2014ReportsTheFirstMissingFile) {
  const std::string out = dir_ / "p.gcz";
  struct Case {
    const char* name;
    V expected;
    int32_t result;
  } cases[] = {
      {"first absent", {gc_ + "/gone.tmp", gc_ + "/FileHeadStruc"}, -1},
      {"second absent", {gc_ + "/FileHeadStruc", gc_ + "/gone.tmp"}, -2},
      {"listed twice, stored once", {gc_ + "/F1/gc1.tmp", gc_ + "/F1/gc1.tmp"}, -2},
      {"empty list", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::Script()->ClearRecords();
    EXPECT_EQ(host_.ZipQvGcFile2014(out, gc_, c.expected, nullptr, false, true), c.result);
    EXPECT_FALSE(platform::FileExists(out));
    EXPECT_FALSE(platform::FileExists(work_ + "/temp.zip"));
    EXPECT_EQ(CountRecords("message|"), 0u);  // shows nothing
  }
  // A folder without "temp" in its path is its own work folder.
  WriteFile(dir_ / "plain/a.txt", "a");
  ASSERT_EQ(host_.ZipQvGcFile2014(out, dir_ / "plain", {dir_ / "plain/a.txt"}, nullptr, false,
                                  true),
            0);
  EXPECT_EQ(Names(out), V{"a.txt"});
  EXPECT_EQ(FilesBelow(dir_ / "plain"), V{"a.txt"});
}

TEST_F(PlainProjectTest, IZipFileListChecksAndCopies) {
  const std::string out = dir_ / "list.gcz";
  ASSERT_EQ(host_.IZipFileList(out, gc_ + "/", expected_, false, 0), 0);
  EXPECT_EQ(Names(out), (V{"FileHeadStruc", "gc1.tmp"}));
  // A listed file that is not there fails the check; the output stays as it was.
  EXPECT_EQ(host_.IZipFileList(out, gc_ + "/", {gc_ + "/FileHeadStruc", gc_ + "/none"}, true, 0),
            1);
  EXPECT_EQ(Names(out), (V{"FileHeadStruc", "gc1.tmp"}));
  EXPECT_FALSE(platform::FileExists(gc_ + "/temp.zip"));
}

TEST_F(PlainProjectTest, IZipFileListWithoutTheTrailingSeparator) {
  // A file beside the folder named like the folder with "temp.zip" joined to it is the user's:
  // kept as it is, and nothing of it gets into the output, with or without the keep flag.
  MakeZip(dir_ / "Proj/Temp/Gc1temp.zip", {{"old.txt", "old"}});
  const std::string before = ReadFile(dir_ / "Proj/Temp/Gc1temp.zip");
  const std::string out = dir_ / "list.gcz";
  for (int32_t keep : {1, 0}) {
    SCOPED_TRACE(keep);
    ASSERT_EQ(host_.IZipFileList(out, gc_, {gc_ + "/other.bak"}, false, keep), 0);
    EXPECT_EQ(Names(out), V{"other.bak"});
    EXPECT_EQ(ReadFile(dir_ / "Proj/Temp/Gc1temp.zip"), before);
  }
}

// A file of the user's named like a temporary archive of the plain packs ("temp.zip" in the
// work folder) is packed when listed and never written over or deleted.
TEST_F(PlainProjectTest, AUsersTempZipIsPackedAndKept) {
  WriteFile(dir_ / "plain/a.txt", "a");
  WriteFile(dir_ / "plain/temp.zip", "the user's temp.zip");
  WriteFile(work_ + "/temp.zip", "the user's other temp.zip");
  const std::string out = dir_ / "p.gcz";
  struct Case {
    const char* name;
    std::function<int32_t()> pack;
  } cases[] = {
      {"ZipQvGcFile_2014",
       [&] {
         return host_.ZipQvGcFile2014(out, dir_ / "plain",
                                      {dir_ / "plain/a.txt", dir_ / "plain/temp.zip"}, nullptr,
                                      false, true);
       }},
      {"IZipFileList",
       [&] {
         return host_.IZipFileList(out, dir_ / "plain/",
                                   {dir_ / "plain/a.txt", dir_ / "plain/temp.zip"}, false, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RemoveFile(out);
    ASSERT_EQ(c.pack(), 0);
    EXPECT_EQ(Names(out), (V{"a.txt", "temp.zip"}));
    WriteFile(dir_ / "check.zip", ReadFile(out));
    ScratchFolder target;
    ASSERT_EQ(host_.IUnzipFile(dir_ / "check.zip", target.path(), true, true), 0);
    EXPECT_EQ(ReadFile(target / "temp.zip"), "the user's temp.zip");
    EXPECT_EQ(ReadFile(dir_ / "plain/temp.zip"), "the user's temp.zip");
  }
  // A pack of the project folder under the work folder leaves the work folder's file alone.
  ASSERT_EQ(host_.ZipQvGcFile2014(out, gc_, expected_, nullptr, false, true), 0);
  EXPECT_EQ(ReadFile(work_ + "/temp.zip"), "the user's other temp.zip");
}

TEST_F(PlainProjectTest, UnzipQvgcFile2014AndIUnzipFile) {
  MakeZip(dir_ / "p.gcz", {{"a.txt", "A"}, {"sub/b.txt", "B"}, {"sub/c.gc", "C"}});
  struct Case {
    const char* name;
    V entries;
    bool subfolders, keep_folders;
    V written;
  } cases[] = {
      {"all, kept folders", {}, true, true, {"a.txt", "sub/b.txt", "sub/c.gc"}},
      {"all, flat", {}, true, false, {"a.txt", "b.txt", "c.gc"}},
      {"all, no subfolders", {}, false, true, {"a.txt"}},
      {"given entries", {"*.GC"}, true, true, {"sub/c.gc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder target;
    EXPECT_EQ(host_.UnzipQvgcFile2014(dir_ / "p.gcz", target.path(), c.entries,
                                      RecordingProgress(), false, c.subfolders, c.keep_folders),
              0);
    EXPECT_EQ(FilesBelow(target.path()), c.written);
  }
  EXPECT_EQ(host_.UnzipQvgcFile2014(dir_ / "p.gcz", dir_ / "none", {}, nullptr, false, true,
                                    true),
            2);
  EXPECT_FALSE(platform::DirectoryExists(dir_ / "none"));
  // IUnzipFile makes the last level of its target, not more.
  EXPECT_EQ(host_.IUnzipFile(dir_ / "p.gcz", dir_ / "made", true, false), 0);
  EXPECT_EQ(FilesBelow(dir_ / "made"), (V{"a.txt", "b.txt", "c.gc"}));
  EXPECT_EQ(host_.IUnzipFile(dir_ / "p.gcz", dir_ / "no/such", true, true), 1);
  EXPECT_FALSE(platform::DirectoryExists(dir_ / "no"));
  EXPECT_EQ(host_.IUnzipFile(dir_ / "missing.gcz", dir_ / "made", true, true), 1);
}

// --- Plain archives -----------------------------------------------------------------------

TEST_F(ContainersTest, PlainArchivePacks) {
  WriteFile(dir_ / "src/a.txt", "a");
  WriteFile(dir_ / "src/sub/b.txt", "b");
  ASSERT_EQ(host_.QvsZipDir(31, dir_ / "d.zip", dir_ / "src"), 0);
  EXPECT_EQ(Names(dir_ / "d.zip"), (V{"a.txt", "sub/b.txt"}));
  ASSERT_EQ(host_.QvsZipFile(31, dir_ / "f.zip", dir_ / "src/", false, false), 0);
  EXPECT_EQ(Names(dir_ / "f.zip"), V{"a.txt"});
  ASSERT_EQ(host_.QvsZipFile(31, dir_ / "f", dir_ / "src/", true, true), 0);
  EXPECT_EQ(Names(dir_ / "f.ztv"), (V{"a.txt", "sub/b.txt"}));
  EXPECT_EQ(host_.QvsZipDir(31, dir_ / "x.zip", dir_ / "none"), 1);
  EXPECT_EQ(host_.QvsZipFile(31, dir_ / "x.zip", dir_ / "none", false, true), 1);
  EXPECT_FALSE(platform::FileExists(dir_ / "x.zip"));

  // A list pack keeps or, after the archive question, replaces the archive.
  ASSERT_EQ(host_.QvsZipFileList(31, dir_ / "d.zip", V{dir_ / "src/a.txt"}, false, 1), 0);
  EXPECT_EQ(Names(dir_ / "d.zip"), (V{"a.txt", "sub/b.txt"}));
  platform::ui::Script()->PushAnswer(platform::ui::Answer::kNo);
  EXPECT_EQ(host_.QvsZipFilesShow(31, dir_ / "d.zip", V{dir_ / "src/sub/b.txt"}), 1);
  EXPECT_EQ(Names(dir_ / "d.zip"), (V{"a.txt", "sub/b.txt"}));
  platform::ui::Script()->PushAnswer(platform::ui::Answer::kYes);
  EXPECT_EQ(host_.QvsZipFilesShow(31, dir_ / "d.zip", V{dir_ / "src/sub/b.txt"}), 0);
  EXPECT_EQ(Names(dir_ / "d.zip"), V{"b.txt"});
  EXPECT_EQ(CountRecords("message|"), 2u);
  platform::ui::Script()->PushAnswer(platform::ui::Answer::kYes);
  EXPECT_EQ(host_.QvsZipFileList(31, dir_ / "d.zip", V{dir_ / "src/a.txt"}, true, 0), 0);
  EXPECT_EQ(Names(dir_ / "d.zip"), V{"a.txt"});
  // Lists that are missing or find nothing write no archive and fail.
  EXPECT_EQ(host_.QvsZipFilesShow(31, dir_ / "n.zip", std::nullopt), 1);
  EXPECT_EQ(host_.QvsZipFileList(31, dir_ / "n.zip", std::nullopt, false, 0), 1);
  EXPECT_EQ(host_.QvsZipFileList(31, dir_ / "n.zip", V{dir_ / "src/none.txt"}, false, 0), 1);
  EXPECT_FALSE(platform::FileExists(dir_ / "n.zip"));
}

// Plain archives through every failure point of their write, both when the archive is made
// anew and when entries are added to the one that is there: the call fails with 1 and leaves
// the old archive byte for byte, or (a failing sync of the folder, after the rename) succeeds
// with the whole new one; nothing is left beside it.
TEST_F(ContainersTest, PlainArchiveWritesSurviveEveryFileFault) {
  WriteFile(dir_ / "src/a.txt", "a");
  WriteFile(dir_ / "src/sub/b.txt", std::string(90000, 'b'));
  ScratchFolder place;
  const std::string archive = place / "d.zip";
  MakeZip(dir_ / "old.zip", {{"old.txt", "the user's archive"}});
  const std::string old_archive = ReadFile(dir_ / "old.zip");
  struct Call {
    const char* label;
    std::function<int32_t()> pack;
    V names;
  } calls[] = {
      {"qvsZipDIR", [&] { return host_.QvsZipDir(31, archive, dir_ / "src"); },
       V{"a.txt", "sub/b.txt"}},
      {"qvsZipFileList (kept)",
       [&] { return host_.QvsZipFileList(31, archive, V{dir_ / "src/sub/b.txt"}, false, 1); },
       V{"b.txt", "old.txt"}},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.label);
    const auto sweep = qv::testing::SweepFaults(
        call.label, place.path(), [&] { WriteFile(archive, old_archive); },
        [&] { return qv::testing::SaveOutcome{std::to_string(call.pack()), ""}; });
    ASSERT_EQ(sweep.clean.result, "0");
    for (const qv::testing::FaultRun& run : sweep.runs) {
      const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
      if (run.result == "0") {
        EXPECT_EQ(run.point.operation, "sync") << where;
        WriteFile(dir_ / "check.zip", run.after.at("d.zip").substr(5));
        V names = Names(dir_ / "check.zip");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, call.names) << where;
      } else {
        EXPECT_EQ(run.result, "1") << where;
        EXPECT_TRUE(run.files_kept) << where;
      }
    }
  }
}

// A folder pack that finds no file writes no archive: it fails and an archive already at that
// name stays as it was, through every folder pack.
TEST_F(ContainersTest, PackingAnEmptyFolderFailsAndKeepsTheArchive) {
  platform::CreateDirectories(dir_ / "empty/sub");
  MakeZip(dir_ / "out.zip", {{"old.txt", "old"}});
  const std::string before = ReadFile(dir_ / "out.zip");
  struct Case {
    const char* name;
    std::function<int32_t()> pack;
  } cases[] = {
      {"qvsZipDIR", [&] { return host_.QvsZipDir(31, dir_ / "out.zip", dir_ / "empty"); }},
      {"qvsZipFile",
       [&] { return host_.QvsZipFile(31, dir_ / "out.zip", dir_ / "empty", false, true); }},
      {"qvsZipFile, shown",
       [&] { return host_.QvsZipFile(31, dir_ / "out.zip", dir_ / "empty/", true, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pack(), 1);
    EXPECT_EQ(ReadFile(dir_ / "out.zip"), before);
  }
}

// The archive being written is left out of the folder it packs by what file it is, however its
// path is spelled: an earlier archive of that name never gets into the new one.
TEST_F(ContainersTest, AnArchiveInsideItsFolderIsLeftOutWhateverItsSpelling) {
  WriteFile(dir_ / "s2/a.txt", "a");
  WriteFile(dir_ / "s2/sub/b.txt", "b");
  const std::string current = platform::CurrentFolder();
  ASSERT_TRUE(std::filesystem::exists(dir_.path()));
  std::filesystem::current_path(dir_.path());
  struct Case {
    std::string archive, folder;
  } cases[] = {
      {dir_ / "s2/./out.zip", dir_ / "s2"},
      {dir_ / "s2//out.zip", dir_ / "s2"},
      {dir_ / "s2/out.zip", "s2"},
      {"s2/out.zip", dir_ / "s2//"},
      {dir_ / "s2/sub/../out.zip", dir_ / "s2/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + " of " + c.folder);
    MakeZip(dir_ / "s2/out.zip", {{"old.txt", std::string(5000, 'o')}});
    EXPECT_EQ(host_.QvsZipFile(31, c.archive, c.folder, false, true), 0);
    EXPECT_EQ(Names(dir_ / "s2/out.zip"), (V{"a.txt", "sub/b.txt"}));
  }
  std::filesystem::current_path(current);
}

#ifndef _WIN32  // names that are not text, pipes: POSIX file systems
// A file a folder pack would take but cannot fails the pack with a notice that names it and
// says why; an earlier archive stays as it was. Nothing is left out unseen.
TEST_F(ContainersTest, AFileThePackCannotTakeFailsItByName) {
  MakeZip(dir_ / "out.zip", {{"old.txt", "old"}});
  const std::string before = ReadFile(dir_ / "out.zip");
  const auto native_file = [](const std::string& path) { std::ofstream(path) << "x"; };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;  // in the folder, beside a.txt
    std::string shown;                               // the file as the notice names it
    bool not_regular;
  } cases[] = {
      {"a character without a CP936 form",
       [&](const std::string& f) { native_file(f + "/\xF0\x9F\x98\x80.txt"); },
       "/<U+1F600>.txt", false},
      {"a name of several such characters",
       [&](const std::string& f) { native_file(f + "/\xED\x95\x9C\xEA\xB5\xAD.txt"); },
       "/<U+D55C><U+AD6D>.txt", false},
      {"a byte that is not text",
       [&](const std::string& f) { native_file(f + "/bad\xFF.txt"); }, "/bad<0xFF>.txt", false},
      {"a folder with such a name",
       [&](const std::string& f) {
         platform::CreateDirectories(f + "/sub");
         std::filesystem::create_directory(f + "/sub/\xF0\x9F\x98\x80");
         native_file(f + "/sub/\xF0\x9F\x98\x80/deep.txt");
       },
       "/sub/<U+1F600>", false},
      {"a pipe", [&](const std::string& f) { ASSERT_EQ(::mkfifo((f + "/fifo").c_str(), 0600), 0); },
       "/fifo", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ / "src";
    platform::DeleteTree(folder);
    WriteFile(folder + "/a.txt", "a");
    c.make(folder);
    platform::ui::Script()->ClearRecords();
    EXPECT_EQ(host_.QvsZipFile(31, dir_ / "out.zip", folder, false, true), 1);
    EXPECT_EQ(ReadFile(dir_ / "out.zip"), before);
    const std::string notice =
        c.not_regular ? folder + c.shown + Ansi("不是普通文件，压缩文件失败。")
                      : Ansi("文件") + folder + c.shown + Ansi("的名称含有无法保存的字符，压缩文件失败。");
    const V notices = {"message|Packwell|" + notice + "|ok|1"};
    V shown;
    for (const std::string& r : Records()) {
      if (r.rfind("message|", 0) == 0) shown.push_back(r);
    }
    EXPECT_EQ(shown, notices);
  }
}
#endif

TEST_F(ContainersTest, ClosingTheWindowStopsTheCallWithAFailure) {
  // The call's progress window is the next window the UI makes; its close box is clicked
  // before the call, and the click is seen at the run's first message processing.
  const auto close_next_window = [] {
    const int32_t probe = platform::ui::Ui().NewWindow("Probe")->id();
    platform::ui::Script()->Post(probe + 1, {"", "Close", ""});
  };
  MakeZip(dir_ / "in.zip", {{"a.txt", std::string(300000, 'a')}, {"b.txt", "b"}, {"c.txt", "c"}});
  close_next_window();
  EXPECT_EQ(host_.QvsUnzipFile(3, dir_ / "in.zip", dir_ / "t", true, std::nullopt, true, false),
            1);
  EXPECT_LT(FilesBelow(dir_ / "t").size(), 3u);

  WriteFile(dir_ / "src/a.txt", std::string(300000, 'x'));
  WriteFile(dir_ / "src/b.txt", "b");
  MakeZip(dir_ / "out.zip", {{"old.txt", "old"}});
  close_next_window();
  EXPECT_EQ(host_.QvsZipFile(3, dir_ / "out.zip", dir_ / "src", true, true), 1);
  EXPECT_EQ(Names(dir_ / "out.zip"), V{"old.txt"});
}

TEST_F(ContainersTest, PlainArchiveUnpacks) {
  MakeZip(dir_ / "in.zip",
          {{"a.txt", "A"}, {"sub/b.txt", "B"}, {"report 10:30.txt", "a colon is a character"}});
  struct Case {
    const char* name;
    Texts entries;
    bool subfolders;
    V written;
  } cases[] = {
      {"all, flat", std::nullopt, true, {"a.txt", "b.txt", "report 10:30.txt"}},
      {"no subfolders", std::nullopt, false, {"a.txt", "report 10:30.txt"}},
      {"given", V{"B.TXT"}, true, {"b.txt"}},
      {"given but empty", V{}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder target;
    EXPECT_EQ(host_.QvsUnzipFile(8, dir_ / "in.zip", target.path(), false, c.entries,
                                 c.subfolders, false),
              0);
    EXPECT_EQ(FilesBelow(target.path()), c.written);
  }
  // qvsExtZipFilesShow keeps the stored folders and overwrites without asking when told so.
  WriteFile(dir_ / "t/a.txt", "mine");
  ASSERT_EQ(host_.QvsExtZipFilesShow(8, dir_ / "in.zip", dir_ / "t", false), 0);
  EXPECT_EQ(FilesBelow(dir_ / "t"), (V{"a.txt", "report 10:30.txt", "sub/b.txt"}));
  EXPECT_EQ(ReadFile(dir_ / "t/a.txt"), "A");
  EXPECT_EQ(CountRecords("message|"), 0u);
  EXPECT_EQ(host_.QvsUnzipFile(8, dir_ / "none.zip", dir_ / "t", true, std::nullopt, true, false),
            1);
}

// --- The file question ---------------------------------------------------------------------

class FileQuestionTest : public ContainersTest {
 protected:
  void SetUp() override {
    ContainersTest::SetUp();
    MakeZip(archive_, {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}});
  }
  // Unpacks into a folder where a.txt and c.txt exist, after queueing `replies`.
  void Unpack(const std::vector<platform::ui::QuestionReply>& replies, bool ask = true) {
    target_.emplace();
    WriteFile(*target_ / "a.txt", "old a");
    WriteFile(*target_ / "c.txt", "old c");
    for (const auto& r : replies) platform::ui::Script()->PushReply(r);
    platform::ui::Script()->ClearRecords();
    result_ = host_.QvsUnzipFile(5, archive_, target_->path(), false, std::nullopt, true, ask);
  }
  std::string Content(const std::string& name) {
    const std::string path = *target_ / name;
    return platform::FileExists(path) ? ReadFile(path) : "(none)";
  }
  std::vector<std::string> Questions() {
    std::vector<std::string> q;
    for (const auto& l : Records()) {
      if (l.rfind("question|", 0) == 0) q.push_back(l);
    }
    return q;
  }

  std::string archive_ = dir_ / "in.zip";
  std::optional<ScratchFolder> target_;
  int32_t result_ = -1;
};

TEST_F(FileQuestionTest, AnswersWithAndWithoutTheBox) {
  using platform::ui::Answer;
  struct Case {
    const char* name;
    std::vector<platform::ui::QuestionReply> replies;
    size_t questions;
    const char *a, *b, *c;
  } cases[] = {
      {"yes, ticked: one question for both", {{Answer::kYes, true}}, 1, "new a", "new b", "new c"},
      {"no, ticked: both stay", {{Answer::kNo, true}}, 1, "old a", "new b", "old c"},
      {"yes, then no", {{Answer::kYes, false}, {Answer::kNo, false}}, 2, "new a", "new b",
       "old c"},
      {"no, then yes", {{Answer::kNo, false}, {Answer::kYes, false}}, 2, "old a", "new b",
       "new c"},
      {"cancel stops the run", {{Answer::kCancel, false}}, 1, "old a", "(none)", "old c"},
      {"the close box is cancel", {{Answer::kNone, true}}, 1, "old a", "(none)", "old c"},
      {"nobody answers: kept", {}, 2, "old a", "new b", "old c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unpack(c.replies);
    EXPECT_EQ(result_, 0);  // a cancelled question is no failure
    EXPECT_EQ(Questions().size(), c.questions);
    EXPECT_EQ(Content("a.txt"), c.a);
    EXPECT_EQ(Content("b.txt"), c.b);
    EXPECT_EQ(Content("c.txt"), c.c);
  }
}

TEST_F(FileQuestionTest, EachQuestionNamesItsFileAndStartsWithTheBoxClear) {
  using platform::ui::Answer;
  Unpack({{Answer::kYes, false}, {Answer::kYes, false}});
  const std::vector<std::string> q = Questions();
  ASSERT_EQ(q.size(), 2u);
  const int dialog = platform::ui::Script()->FindFormWindow("TDlg");
  EXPECT_EQ(dialog, 0);  // gone with its run
  const std::string text = Ansi("文件") + *target_ / "c.txt" + "\r\n" +
                           Ansi("已经存在．是否要覆盖？");
  EXPECT_NE(q[1].find("|" + Ansi("提示") + "|" + text + "|6|0"), std::string::npos) << q[1];
  const auto records = Records();
  const size_t cleared = static_cast<size_t>(std::count_if(
      records.begin(), records.end(), [](const std::string& l) {
        return l.rfind("set|", 0) == 0 && l.find("|CheckBox1.Checked|0") != std::string::npos;
      }));
  EXPECT_EQ(cleared, 2u);
  // One dialog for the run, made and destroyed whether or not it asked.
  EXPECT_EQ(CountRecords("create|") - CountRecords("destroy|"), 0u);

  // Asking off: overwritten without a question.
  Unpack({}, false);
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(Content("a.txt"), "new a");
  EXPECT_EQ(Content("c.txt"), "new c");

  // qvsExtZipFilesShow asks the same way.
  WriteFile(dir_ / "ext/a.txt", "old a");
  platform::ui::Script()->PushReply({Answer::kNo, false});
  platform::ui::Script()->ClearRecords();
  EXPECT_EQ(host_.QvsExtZipFilesShow(5, archive_, dir_ / "ext", true), 0);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(ReadFile(dir_ / "ext/a.txt"), "old a");
  EXPECT_EQ(ReadFile(dir_ / "ext/b.txt"), "new b");
}

// --- Tender files -------------------------------------------------------------------------

// A header of `length` characters: kind, filler, vendor at 17-18, filler.
std::string TenderHeader(const std::string& kind, const std::string& vendor, size_t length = 64) {
  std::string h = kind + std::string(12, '0') + vendor;
  h.resize(length, 'x');
  return h;
}

class TenderTest : public ContainersTest {
 protected:
  void SetUp() override {
    ContainersTest::SetUp();
    WriteFile(dir_ / "bid/a.txt", "A");
    WriteFile(dir_ / "bid/b.xls", std::string(40000, 'b'));
    WriteFile(dir_ / "bid/sub/deep.txt", "not packed");
  }
  // A tender file of header + the archive of the bid folder.
  std::string Tender(const std::string& header) {
    const std::string out = dir_ / "bid.tbf";
    EXPECT_EQ(host_.ZipTBFile(header, dir_ / "bid", out), 0);
    return out;
  }
};

TEST_F(TenderTest, PacksTheFolderBehindTheHeader) {
  const std::string header = TenderHeader("TBWJ", "PY");
  const std::string bytes = ReadFile(Tender(header));
  EXPECT_EQ(bytes.substr(0, 64), header);
  EXPECT_EQ(bytes.substr(64, 4), "PK\x03\x04");
  WriteFile(dir_ / "cut.zip", bytes.substr(64));
  EXPECT_EQ(Names(dir_ / "cut.zip"), (V{"a.txt", "b.xls"}));  // no subfolders
  EXPECT_FALSE(platform::FileExists(dir_ / "bid/temp.zip"));
  // The header ends at its first zero byte; the folder may end with a separator.
  EXPECT_EQ(host_.ZipTBFile(std::string("AB\0CD", 5), dir_ / "bid/", dir_ / "z.tbf"), 0);
  EXPECT_EQ(ReadFile(dir_ / "z.tbf").substr(0, 4), "ABPK");
  EXPECT_EQ(host_.ZipTBFile("H", dir_ / "none", dir_ / "y.tbf"), 1);
  EXPECT_EQ(host_.ZipTBFile("H", "", dir_ / "y.tbf"), 1);
  EXPECT_FALSE(platform::FileExists(dir_ / "y.tbf"));
}

// The tender calls' temporary archives are their own: a file of the user's named like one, in
// the packed folder or in the target, is packed or unpacked like any other and never written
// over or deleted, whatever the call's result; the tender file itself is never taken for one.
TEST_F(TenderTest, FilesNamedLikeTheTemporaryArchivesAreTheUsers) {
  WriteFile(dir_ / "bid/temp.zip", "the user's temp.zip");
  WriteFile(dir_ / "bid/tbftmp.zip", "the user's tbftmp.zip");
  // On a file system that does not tell case apart the two names are one file.
  const bool both = platform::NamesTellCaseApart();
  if (both) WriteFile(dir_ / "bid/TBFTMP.ZIP", "the user's TBFTMP.ZIP");
  const std::string tender = Tender(TenderHeader("TBWJ", "PY"));
  EXPECT_EQ(ReadFile(dir_ / "bid/temp.zip"), "the user's temp.zip");
  WriteFile(dir_ / "cut.zip", ReadFile(tender).substr(64));
  V names = {"a.txt", "b.xls", "tbftmp.zip", "temp.zip"};
  if (both) names.insert(names.begin(), "TBFTMP.ZIP");
  EXPECT_EQ(Names(dir_ / "cut.zip"), names);

  // Entries named like the unpack's temporary archive are unpacked and kept.
  ScratchFolder target;
  ASSERT_EQ(host_.UnzipTBFile(tender, target.path(), std::nullopt), 0);
  EXPECT_EQ(ReadFile(target / "tbftmp.zip"), "the user's tbftmp.zip");
  if (both) {
    EXPECT_EQ(ReadFile(target / "TBFTMP.ZIP"), "the user's TBFTMP.ZIP");
  }
  EXPECT_EQ(ReadFile(target / "temp.zip"), "the user's temp.zip");

  // A file in the target named like it stays, whatever the call's result.
  const std::string nothing_after = dir_ / "nothing.tbf";
  WriteFile(nothing_after, TenderHeader("TBWJ", "PY"));
  const std::string not_tender = dir_ / "not.tbf";
  WriteFile(not_tender, TenderHeader("ABCD", "PY") + "PK");
  struct Case {
    const char* name;
    std::string tender;
    int32_t result;
  } cases[] = {{"not a tender file", not_tender, 2},
               {"nothing after the header", nothing_after, 4},
               {"a good one without such an entry", dir_ / "plain.tbf", 0}};
  ASSERT_EQ(host_.ZipTBFile(TenderHeader("TBWJ", "PY"), dir_ / "bid/sub", dir_ / "plain.tbf"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder t;
    WriteFile(t / "tbftmp.zip", "mine");
    EXPECT_EQ(host_.UnzipTBFile(c.tender, t.path(), std::nullopt), c.result);
    EXPECT_EQ(ReadFile(t / "tbftmp.zip"), "mine");
  }

  // The tender file may itself have the name, in the target.
  ScratchFolder t;
  WriteFile(t / "tbftmp.zip", ReadFile(dir_ / "plain.tbf"));
  EXPECT_EQ(host_.UnzipTBFile(t / "tbftmp.zip", t.path(), std::nullopt), 0);
  EXPECT_EQ(ReadFile(t / "tbftmp.zip"), ReadFile(dir_ / "plain.tbf"));
  EXPECT_EQ(ReadFile(t / "deep.txt"), "not packed");
}

// A tender file written into the folder it packs would take its own earlier copy in, or
// replace a file it is made of: the pack fails and leaves the folder as it was.
TEST_F(TenderTest, ATenderFileInsideItsFolderFails) {
  WriteFile(dir_ / "bid/temp.zip", "the user's temp.zip");
  const std::string header = TenderHeader("TBWJ", "PY");
  for (const std::string& output : {dir_ / "bid/temp.zip", dir_ / "bid/new.tbf",
                                    dir_ / "bid/../bid/temp.zip", dir_ / "bid/./new.tbf"}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(host_.ZipTBFile(header, dir_ / "bid", output), 1);
    EXPECT_EQ(ReadFile(dir_ / "bid/temp.zip"), "the user's temp.zip");
    EXPECT_FALSE(platform::FileExists(dir_ / "bid/new.tbf"));
  }
  // A subfolder is not packed, so a tender file may go there.
  EXPECT_EQ(host_.ZipTBFile(header, dir_ / "bid", dir_ / "bid/sub/new.tbf"), 0);
}

TEST_F(TenderTest, HeaderTests) {
  struct Case {
    std::string kind, vendor;
    int32_t result;
  } cases[] = {
      {"ZBWJ", "QV", 0}, {"TBWJ", "PY", 0}, {"BDWJ", "QS", 0}, {"J,TB", "Y,", 0},
      {"WJ,B", "V,", 0}, {"ZBWJ", "XX", 2}, {"ABCD", "QV", 2}, {"zbwj", "QV", 2},
      {"TBWJ", "qv", 2},
      // One character off a listed kind or vendor: every character counts.
      {"ZBWX", "QV", 2}, {"XBWJ", "PY", 2}, {"TBWJ", "QX", 2}, {"BDWJ", "XS", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + "/" + c.vendor);
    const std::string tender = Tender(TenderHeader(c.kind, c.vendor));
    ScratchFolder target;
    EXPECT_EQ(host_.UnzipTBFile(tender, target.path(), std::nullopt), c.result);
    EXPECT_EQ(FilesBelow(target.path()), c.result == 0 ? (V{"a.txt", "b.xls"}) : V());
  }
  // A header text shorter than 18 characters never passes: a zero byte ends it early.
  std::string short_header = TenderHeader("TBWJ", "PY");
  short_header[10] = '\0';
  ScratchFolder target;
  EXPECT_EQ(host_.UnzipTBFile(Tender(short_header), target.path(), std::nullopt), 2);
}

TEST_F(TenderTest, HeaderLengths) {
  struct Case {
    size_t length;
    std::optional<std::string> argument;
    int32_t result;
  } cases[] = {
      {64, std::nullopt, 0},
      {64, std::string(), 0},
      {20, std::string(20, '?'), 0},
      {100, std::string(100, '?'), 0},
      {101, std::string(101, '?'), 1},  // longer than any tender header
      {30, std::nullopt, 1},            // the archive would start inside the header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string tender = Tender(TenderHeader("BDWJ", "QS", c.length));
    ScratchFolder target;
    EXPECT_EQ(host_.UnzipTBFile(tender, target.path(), c.argument), c.result);
    EXPECT_EQ(FilesBelow(target.path()).size(), c.result == 0 ? 2u : 0u);
  }
}

TEST_F(TenderTest, BrokenTenderFiles) {
  const std::string header = TenderHeader("TBWJ", "QV");
  const std::string good = ReadFile(Tender(header));
  MakeZip(dir_ / "slip.zip", {{"ok.txt", "ok"}, {"../escape.txt", "evil"}});
  struct Case {
    const char* name;
    std::string bytes;
    int32_t result;
  } cases[] = {
      {"nothing after the header", header, 4},
      {"shorter than the header", header.substr(0, 40), 1},
      {"damaged archive", header + good.substr(64, 100), 1},
      {"cut archive", good.substr(0, good.size() - 30), 1},
      {"entry leaving the target", header + ReadFile(dir_ / "slip.zip"), 1},
      {"empty file", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "t.tbf", c.bytes);
    ScratchFolder outer;
    platform::CreateDirectories(outer / "in");
    EXPECT_EQ(host_.UnzipTBFile(dir_ / "t.tbf", outer / "in", std::nullopt), c.result);
    EXPECT_TRUE(FilesBelow(outer.path()).empty());
  }
  EXPECT_EQ(host_.UnzipTBFile(dir_ / "t.tbf", dir_ / "no/target", std::nullopt), 3);
  EXPECT_EQ(host_.UnzipTBFile(dir_ / "missing.tbf", dir_.path(), std::nullopt), 1);
  EXPECT_FALSE(platform::DirectoryExists(dir_ / "no"));
}

// Tender files and plain project files of folders and files named with characters whose
// second byte equals a backslash, a letter or another ASCII character keep the names whole.
TEST_F(ContainersTest, DoubleByteNamesAreKeptWhole) {
  const std::string all = qv::testing::DoubleByteAll(false);
  const std::string folder = dir_ / ("P" + all + "/Temp/G" + all);
  V names, listed;
  for (const qv::testing::DoubleByteCase& c : qv::testing::DoubleByteTable()) {
    const std::string name = c.ansi + ("x" + std::string(c.ansi)) + ".txt";
    WriteFile(folder + "/" + name, c.ansi);
    names.push_back(name);
    listed.push_back(folder + "/" + name);
  }
  std::sort(names.begin(), names.end());

  const std::string tender = dir_ / (all + ".tbf");
  ASSERT_EQ(host_.ZipTBFile(TenderHeader("TBWJ", "QV"), folder, tender), 0);
  const std::string tender_out = dir_ / ("T" + all);
  ASSERT_TRUE(platform::CreateDirectories(tender_out));
  ASSERT_EQ(host_.UnzipTBFile(tender, tender_out, std::nullopt), 0);
  EXPECT_EQ(FilesBelow(tender_out), names);

  const std::string plain = dir_ / (all + ".gcz");
  ASSERT_EQ(host_.ZipQvGcFile2014(plain, folder + "/", listed, nullptr, false, true), 0);
  WriteFile(dir_ / "plain.zip", ReadFile(plain));  // the archive reader takes the OS's form
  EXPECT_EQ(Names(dir_ / "plain.zip"), names);
  const std::string plain_out = dir_ / ("U" + all);
  ASSERT_TRUE(platform::CreateDirectories(plain_out));
  ASSERT_EQ(host_.UnzipQvgcFile2014(plain, plain_out, {}, nullptr, false, true, true), 0);
  EXPECT_EQ(FilesBelow(plain_out), names);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(plain_out + "/" + name), name.substr(0, 2));
  }
}

// --- With the outside zip tools ------------------------------------------------------------

TEST_F(TenderTest, OutsideToolsReadOurFilesAndWeReadTheirs) {
  using packwell::testing::Quote;
  using packwell::testing::RunCommand;
  for (const char* tool : {"zip", "unzip", "python3"}) {
    if (RunCommand(std::string("command -v ") + tool + " >/dev/null") != 0) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  std::string out;
  // A tender file and a plain project file: unzip reads them once the header is cut off.
  const std::string tender = Tender(TenderHeader("ZBWJ", "QV"));
  ASSERT_EQ(RunCommand("tail -c +65 " + Quote(tender) + " > " + Quote(dir_ / "t.zip")), 0);
  ASSERT_EQ(host_.ZipQvGcFile2014(dir_ / "p.gcz", dir_ / "bid",
                                  {dir_ / "bid/a.txt", dir_ / "bid/sub/deep.txt"}, nullptr, false,
                                  true),
            0);
  for (const char* name : {"t.zip", "p.gcz"}) {
    SCOPED_TRACE(name);
    const std::string to = dir_ / (std::string(name) + ".out");
    ASSERT_EQ(RunCommand("unzip -q " + Quote(dir_ / name) + " -d " + Quote(to) + " 2>&1", &out), 0)
        << out;
    EXPECT_EQ(ReadFile(to + "/a.txt"), "A");
  }
  EXPECT_EQ(ReadFile(dir_ / "t.zip.out/b.xls"), std::string(40000, 'b'));
  EXPECT_EQ(ReadFile(dir_ / "p.gcz.out/sub/deep.txt"), "not packed");

  // Archives of zip and of Python's zipfile through qvsUnzipFile and qvsExtZipFilesShow.
  ASSERT_EQ(RunCommand("cd " + Quote(dir_ / "bid") + " && zip -q -r " + Quote(dir_ / "info.zip") +
                           " . 2>&1",
                       &out),
            0)
      << out;
  WriteFile(dir_ / "make.py",
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "  z.writestr('\\u5de5\\u7a0b/\\u5c0f.txt', 'cn' * 1000)\n"
            "  z.writestr('report 10:30.txt', 'colon')\n");
  ASSERT_EQ(RunCommand("python3 " + Quote(dir_ / "make.py") + " " + Quote(dir_ / "py.zip")), 0);
  ASSERT_EQ(host_.QvsUnzipFile(2, dir_ / "info.zip", dir_ / "flat", false, std::nullopt, true,
                               false),
            0);
  EXPECT_EQ(FilesBelow(dir_ / "flat"), (V{"a.txt", "b.xls", "deep.txt"}));
  ASSERT_EQ(host_.QvsExtZipFilesShow(2, dir_ / "py.zip", dir_ / "py", false), 0);
  const std::string cn = Ansi("工程/小.txt");
  EXPECT_EQ(FilesBelow(dir_ / "py"), (V{"report 10:30.txt", cn}));
  EXPECT_EQ(ReadFile(dir_ / "py/" + cn).size(), 2000u);
}

}  // namespace
}  // namespace qv::host
