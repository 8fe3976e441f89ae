// Archives written here as the outside tools see them, and archives of the outside tools as
// the reader here sees them: Info-ZIP zip/unzip and Python's zipfile.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <sstream>

#include "packwell/file_progress.h"
#include "packwell/test_support.h"
#include "platform/code_page.h"
#include "platform/files.h"

namespace qv::packwell {
namespace {

using testing::FilesBelow;
using testing::Quote;
using testing::ReadFile;
using testing::RunCommand;
using testing::ScratchFolder;
using testing::WriteFile;

// One stamp for most files; the others differ by multiples of 2 s, the step of the DOS time field.
constexpr int64_t kTime = 1600000000;

// `command -v` exits 0 only when the shell finds the tool.
bool Have(const char* tool) { return RunCommand(std::string("command -v ") + tool + " >/dev/null") == 0; }

// A fixed linear congruential sequence gives the same bytes on every call, which lets later checks
// compare against Binary(n); the top byte is kept because the low bits of such a sequence repeat
// quickly.
std::string Binary(size_t size) {
  std::string out(size, '\0');
  uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// The DOS date and time fields as zip tools present them: local time, even seconds.
std::string LocalStamp(int64_t t) {
  // Formatted as Python's date_time tuple joined by commas, seconds rounded down to even: 59
  // becomes 58.
  const time_t tt = static_cast<time_t>(t);
  struct tm tm;
  localtime_r(&tt, &tm);
  std::ostringstream out;
  out << tm.tm_year + 1900 << "," << tm.tm_mon + 1 << "," << tm.tm_mday << "," << tm.tm_hour
      << "," << tm.tm_min << "," << (tm.tm_sec / 2 * 2);
  return out.str();
}

class ZipInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests need the scripted UI; a missing tool skips the test instead of failing it.
    ASSERT_TRUE(platform::ui::SelectUi("script"));
    for (const char* tool : {"zip", "unzip", "python3"}) {
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
    }
  }
  ScratchFolder dir_;
};

// Packs five files and checks what both tools read: .rar and .Zip (any case) come out stored (0),
// the rest deflated (8), and every name is plain bytes with no UTF-8 flag.
TEST_F(ZipInteropTest, OurArchivesPassUnzipAndPython) {
  const std::string src = dir_ / "src";
  const std::string chinese = platform::Ansi("小学.txt");
  WriteFile(src + "/a.txt", std::string(3000, 't'), kTime);
  WriteFile(src + "/b.rar", Binary(5000), kTime + 2);
  WriteFile(src + "/c.Zip", Binary(100), kTime);
  WriteFile(src + "/sub/d.bin", Binary(70000), kTime + 4);
  WriteFile(src + "/" + chinese, "cn", kTime);
  Tmain window(platform::ui::Ui(), 0, 0);
  ASSERT_EQ(window.PackFolder(dir_ / "ours.zip", src, true), 0);

  std::string out;
  // `unzip -t` checks every entry's CRC; stderr goes into `out` so a failure shows the message.
  EXPECT_EQ(RunCommand("unzip -t " + Quote(dir_ / "ours.zip") + " 2>&1", &out), 0) << out;

  // zipfile decodes names without the 0x800 flag as cp437, so re-encoding them gives the raw
  // bytes; a flagged name prints "UTF8" and breaks the comparison.
  const std::string script =
      "import sys, zipfile\n"
      "for i in sorted(zipfile.ZipFile(sys.argv[1]).infolist(), key=lambda i: i.filename):\n"
      "  raw = i.filename.encode('cp437') if not i.flag_bits & 0x800 else b'UTF8'\n"
      "  print(raw.hex(), i.file_size, ','.join(map(str, i.date_time)), i.compress_type,\n"
      "        i.flag_bits & 0x800)\n";
  WriteFile(dir_ / "list.py", script);
  ASSERT_EQ(RunCommand("python3 " + Quote(dir_ / "list.py") + " " + Quote(dir_ / "ours.zip"), &out), 0);
  // Two lowercase hex digits per byte, the same form as Python's bytes.hex().
  auto hex = [](const std::string& s) {
    std::string h;
    for (unsigned char c : s) {
      const char* digits = "0123456789abcdef";
      h += digits[c >> 4];
      h += digits[c & 15];
    }
    return h;
  };
  // The non-ASCII name comes last because its cp437 characters sort after the ASCII names.
  const std::string expected = hex("a.txt") + " 3000 " + LocalStamp(kTime) + " 8 0\n" +
                               hex("b.rar") + " 5000 " + LocalStamp(kTime + 2) + " 0 0\n" +
                               hex("c.Zip") + " 100 " + LocalStamp(kTime) + " 0 0\n" +
                               hex("sub/d.bin") + " 70000 " + LocalStamp(kTime + 4) + " 8 0\n" +
                               hex(chinese) + " 2 " + LocalStamp(kTime) + " 8 0\n";
  EXPECT_EQ(out, expected);
}

TEST_F(ZipInteropTest, ArchivesOfTheOutsideToolsUnpack) {
  const std::string src = dir_ / "src";
  WriteFile(src + "/a.txt", std::string(3000, 'z'), kTime);
  WriteFile(src + "/sub/b.bin", Binary(40000), kTime + 2);
  std::string out;
  // Zipping from inside src makes the entry names relative, "a.txt" and "sub/b.bin".
  ASSERT_EQ(RunCommand("cd " + Quote(src) + " && zip -q -6 -r " + Quote(dir_ / "info.zip") + " . 2>&1",
                &out),
            0)
      << out;
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  z.writestr(zipfile.ZipInfo('\\u5de5\\u7a0b/\\u5c0f\\u5b66.txt', (2020, 9, 13, 12, 26, 40)),"
      " 'cn' * 1000)\n"
      "  z.writestr(zipfile.ZipInfo('plain.txt', (2021, 1, 2, 3, 4, 6)), 'p')\n";
  WriteFile(dir_ / "make.py", script);
  ASSERT_EQ(RunCommand("python3 " + Quote(dir_ / "make.py") + " " + Quote(dir_ / "py.zip")), 0);

  {
    Tmain window(platform::ui::Ui(), 0, 0);
    // KeepFolders keeps the sub/ path, as the expected list shows.
    window.KeepFolders = true;
    ASSERT_EQ(window.Unpack(dir_ / "info.zip", dir_ / "from_zip", true, nullptr), 0);
    EXPECT_EQ(FilesBelow(dir_ / "from_zip"), (std::vector<std::string>{"a.txt", "sub/b.bin"}));
    EXPECT_EQ(ReadFile(dir_ / "from_zip/sub/b.bin"), Binary(40000));
    int64_t mtime = 0;
    ASSERT_TRUE(platform::GetModificationTime(dir_ / "from_zip/a.txt", &mtime));
    // An even-second stamp survives the DOS fields unchanged.
    EXPECT_EQ(mtime, kTime);
  }
  {
    Tmain window(platform::ui::Ui(), 0, 0);
    window.KeepFolders = true;
    ASSERT_EQ(window.Unpack(dir_ / "py.zip", dir_ / "from_py", true, nullptr), 0);
    const std::string cn = platform::Ansi("工程/小学.txt");
    // Python flags the non-ASCII name as UTF-8; the reader must hand it back in its ANSI form.
    EXPECT_EQ(FilesBelow(dir_ / "from_py"), (std::vector<std::string>{"plain.txt", cn}));
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "cn";
    EXPECT_EQ(ReadFile(dir_ / "from_py/" + cn), text);
    // The stored stamp 2021-01-02 03:04:06 is local time.
    int64_t mtime = 0;
    ASSERT_TRUE(platform::GetModificationTime(dir_ / "from_py/plain.txt", &mtime));
    // DOS stamps carry no zone, so the expected moment is the same fields read as local time.
    EXPECT_EQ(mtime, testing::LocalMoment(2021, 1, 2, 3, 4, 6));
  }
}

TEST_F(ZipInteropTest, EveryKindOfEntryPassesUnzipAndPythonAndComesBack) {
  // Deflated whole in memory (small and near the limit), incompressible, stored by extension,
  // empty, and larger than the in-memory limit (deflated while the archive is written).
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a_text.txt", std::string(3000, 't')},
      {"b_near_limit.txt", testing::TextLines(4000000)},
      {"c_noise.bin", Binary(300000)},
      {"d_stored.rar", Binary(5000)},
      {"e_empty.txt", ""},
      {"f_large.txt", testing::TextLines(9 << 20)},
  };
  const std::string src = dir_ / "src";
  for (const auto& [name, bytes] : files) WriteFile(src + "/" + name, bytes, kTime);
  Tmain packer(platform::ui::Ui(), 0, 0);
  // Noise and empty files are still recorded as deflated (8); only the .rar extension picks
  // stored, as the expected output shows.
  ASSERT_EQ(packer.PackFolder(dir_ / "ours.zip", src, true), 0);

  std::string out;
  EXPECT_EQ(RunCommand("unzip -t " + Quote(dir_ / "ours.zip") + " 2>&1", &out), 0) << out;
  // Python reads every entry back (checking its CRC) and compares it with the file.
  const std::string script =
      "import sys, zipfile, os\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  data = zipfile.ZipFile(sys.argv[1]).read(i)\n"
      "  same = data == open(os.path.join(sys.argv[2], i.filename), 'rb').read()\n"
      "  print(i.filename, i.compress_type, same)\n";
  WriteFile(dir_ / "check.py", script);
  // zipfile checks each CRC as it reads; "True" means the bytes equal the source file.
  ASSERT_EQ(RunCommand("python3 " + Quote(dir_ / "check.py") + " " + Quote(dir_ / "ours.zip") +
                           " " + Quote(src),
                       &out),
            0);
  EXPECT_EQ(out,
            "a_text.txt 8 True\nb_near_limit.txt 8 True\nc_noise.bin 8 True\n"
            "d_stored.rar 0 True\ne_empty.txt 8 True\nf_large.txt 8 True\n");

  // And back through our reader, from our archive and from zip's.
  ASSERT_EQ(RunCommand("cd " + Quote(src) + " && zip -q -6 -r " + Quote(dir_ / "info.zip") + " ."),
            0);
  // Both archives hold the same six files, so one loop checks our reader against each writer.
  for (const char* archive : {"ours.zip", "info.zip"}) {
    SCOPED_TRACE(archive);
    const std::string target = dir_ / (std::string("from_") + archive);
    Tmain window(platform::ui::Ui(), 0, 0);
    window.KeepFolders = true;
    ASSERT_EQ(window.Unpack(dir_ / archive, target, true, nullptr), 0);
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(name);
      // EXPECT_TRUE on == keeps a failure from printing megabytes of both strings.
      EXPECT_TRUE(ReadFile(target + "/" + name) == bytes);
    }
  }
}

}  // namespace
}  // namespace qv::packwell
