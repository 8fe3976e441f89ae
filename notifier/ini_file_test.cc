/*
 * Runs IniFile against real files in a scratch folder that is new for each test. Most tests set
 * the exact bytes with Put, read or write through an IniFile bound to path_, then compare the
 * values or the whole file from Get. Cases are tables run in a loop under SCOPED_TRACE, so a
 * failing row names itself. The last test checks that refused keys, missing folders, unreadable
 * files, a size limit and an injected disk error all throw and leave the old bytes with no
 * temporary file beside them.
 */
#include "notifier/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/qv_platform.h"
#include "tests/support/double_byte_table.h"
#ifndef _WIN32
#include "tests/support/file_size_limit.h"
#endif
#include "tests/support/scratch_folder.h"

namespace qv::notifier {
namespace {

using platform::Ansi;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets an empty folder; path_ is only created by Put or by a write.
    root_ = scratch_.path();
    path_ = root_ + "/cfg.ini";
  }

  // Writes the bytes exactly as given, so tests choose the line endings, blanks and code-page
  // bytes.
  void Put(std::string_view bytes) { platform::WriteWholeFile(path_, bytes); }
  std::string Get() { return platform::ReadWholeFile(path_); }

  qv::testing::ScratchFolder scratch_;
  std::string root_;
  std::string path_;
};

// Covers the rules in the header: case-blind names, the first '=' splits, the first key and first
// section win, and comments, lines without '=' and keys outside a section are not found.
TEST_F(IniFileTest, ReadsValuesWithoutRegardToCase) {
  Put("; comment=x\r\n"
      "top=outside any section\r\n"
      "[Msg]\r\n"
      "  BuildTime = 2026-01-02 03:04:05 \r\n"
      "state=1\n"
      "url=http://h/a?b=c\r\n"
      "empty=\r\n"
      "noequals\r\n"
      "STATE=duplicate\r\n"
      "[ Other ]\r\n"
      "state=0\r\n"
      "[msg]\r\n"
      "late=second section of the same name\r\n");
  IniFile ini(path_);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Msg", "BuildTime", "2026-01-02 03:04:05"},
      {"MSG", "buildtime", "2026-01-02 03:04:05"},
      {"msg", "State", "1"},             // first of two
      {"Msg", "url", "http://h/a?b=c"},  // split at the first '='
      {"Msg", "empty", ""},
      {"Msg", "noequals", "<none>"},
      {"Msg", "; comment", "<none>"},
      {"Msg", "top", "<none>"},
      {"Msg", "late", "<none>"},  // only the first section counts
      {"other", "state", "0"},
      {"Missing", "state", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), c.expected);
  }
  EXPECT_TRUE(ini.SectionExists("OTHER"));
  EXPECT_FALSE(ini.SectionExists("Oth"));
  // Both "state" and "STATE" are listed in file order, while "noequals" is not a key and "late"
  // belongs to the ignored second [msg].
  EXPECT_EQ(ini.ReadSectionKeys("msg"),
            (std::vector<std::string>{"BuildTime", "state", "url", "empty", "STATE"}));
  EXPECT_TRUE(ini.ReadSectionKeys("none").empty());
}

TEST_F(IniFileTest, ReadBoolTakesWholeNumbers) {
  // One IniFile is kept while Put rewrites the file, so each read sees the new bytes rather than
  // anything held from earlier.
  IniFile ini(path_);
  struct Case {
    const char* value;
    bool fallback;
    bool expected;
  } cases[] = {
      {"1", false, true},   {"0", true, false},    {"2", false, true},          {"-1", false, true},
      {"$10", false, true}, {"00", true, false},   {"yes", false, false},       {"yes", true, true},
      {"", true, true},     {"1.0", false, false}, {"99999999999", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Put(std::string("[Msg]\r\nstate=") + c.value + "\r\n");
    EXPECT_EQ(ini.ReadBool("Msg", "state", c.fallback), c.expected);
  }
  // A missing key gives the fallback just as a value that is not a whole number does.
  EXPECT_TRUE(ini.ReadBool("Msg", "absent", true));
}

TEST_F(IniFileTest, MissingOrUnreadableFileReadsEmpty) {
  IniFile ini(root_ + "/none.ini");
  EXPECT_EQ(ini.ReadString("Msg", "state", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("Msg"));
  // A folder in place of a file reads as empty instead of throwing.
  IniFile dir(root_);  // a folder, not a file
  EXPECT_EQ(dir.ReadString("Msg", "state", "d"), "d");
}

// A null "before" means no file at all; an empty one means an empty file. The rows show a new key
// going after its section's last key but before the blank line, and an LF file with no final
// ending getting LF added after "a=1". In a value, CR and LF each become one blank, so "\r\n"
// gives two.
TEST_F(IniFileTest, WritesKeepEverythingElse) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"new file", nullptr, "Msg", "state", "0", "[Msg]\r\nstate=0\r\n"},
      {"replace keeps the key's spelling", "; c\r\n[msg]\r\nSTATE = 1 \r\nx=y\r\n", "Msg", "state",
       "0", "; c\r\n[msg]\r\nSTATE=0\r\nx=y\r\n"},
      {"new key at the end of its section", "[Msg]\r\na=1\r\n\r\n[B]\r\nb=2\r\n", "MSG", "c", "3",
       "[Msg]\r\na=1\r\nc=3\r\n\r\n[B]\r\nb=2\r\n"},
      {"new section at the end, LF file", "[A]\na=1", "B", "b", "2", "[A]\na=1\n[B]\nb=2\n"},
      {"line breaks in a value become blanks", "", "S", "k", "x\r\n[Evil]\nk=v",
       "[S]\r\nk=x  [Evil] k=v\r\n"},
      {"Chinese section names", "", "\xB9\xD8\xD3\xDA.htm", "msgtitle", "\xB1\xEA\xCC\xE2",
       "[\xB9\xD8\xD3\xDA.htm]\r\nmsgtitle=\xB1\xEA\xCC\xE2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed each time so no case sees the file left by the one before.
    platform::RemoveFile(path_);
    if (c.before != nullptr) Put(c.before);
    IniFile ini(path_);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(Get(), c.after);
  }
}

TEST_F(IniFileTest, WrittenValuesReadBack) {
  IniFile ini(path_);
  ini.WriteBool("Msg", "state", true);
  ini.WriteBool("Msg", "RemnantMsg", false);
  ini.WriteString("Msg", "BuildTime", "1899-12-30");
  // Ansi turns the UTF-8 literal into the ANSI code page; the " = " inside the value survives
  // because only the key's first '=' splits.
  ini.WriteString(Ansi("关于"), "msgconent", Ansi("内容 = <b>"));
  // A header's name runs to its last ']', so the ']' inside "a]b" stays part of the name.
  ini.WriteString("a]b", "k", "v");
  EXPECT_TRUE(ini.ReadBool("msg", "STATE", false));
  EXPECT_FALSE(ini.ReadBool("Msg", "remnantmsg", true));
  EXPECT_EQ(ini.ReadString("Msg", "BuildTime", ""), "1899-12-30");
  EXPECT_EQ(ini.ReadString(Ansi("关于"), "msgconent", ""), Ansi("内容 = <b>"));
  EXPECT_EQ(ini.ReadString("a]b", "k", ""), "v");
}

// Each spelling is cleaned the same way on write and on lookup, so rewriting finds the existing
// key and EraseSection finds the section.
TEST_F(IniFileTest, NamesReadBackUnderTheSpellingTheyWereWrittenWith) {
  // A name is cleaned the same way when it is written and when it is looked for.
  struct Case {
    const char* section;
    const char* key;
  } cases[] = {
      {" a.htm ", "msgtitle"},
      {"\ta.htm", " msgtitle\t"},
      {"a.htm\r\n", "msgtitle\n"},
      {" \xB9\xD8\xD3\xDA.htm", "k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    platform::RemoveFile(path_);
    IniFile ini(path_);
    ini.WriteString(c.section, c.key, "v");
    EXPECT_EQ(ini.ReadString(c.section, c.key, "absent"), "v");
    EXPECT_TRUE(ini.SectionExists(c.section));
    ini.WriteString(c.section, c.key, "w");
    EXPECT_EQ(ini.ReadSectionKeys(c.section).size(), 1u) << "rewritten, not added twice";
    ini.EraseSection(c.section);
    EXPECT_FALSE(ini.SectionExists(c.section));
  }
}

TEST_F(IniFileTest, WriteStringsSetsAKeySetInOrder) {
  // a.htm already has msgid and a key that is not in the set.
  Put("[a.htm]\r\nmsgid=old\r\nextra=kept\r\n[b.htm]\r\nmsgid=2\r\n");
  IniFile ini(path_);
  ini.WriteStrings("a.htm", {{"msgid", "1"}, {"msgaddress", "http://h/a.htm"}, {"msgstate", "0"}});
  ini.WriteStrings("c.htm", {{"msgid", "3"}, {"msgstate", "0"}});
  // msgid is replaced in place and "extra" stays, the new keys follow it in the order given, and
  // c.htm is added after the last section.
  EXPECT_EQ(Get(),
            "[a.htm]\r\nmsgid=1\r\nextra=kept\r\nmsgaddress=http://h/a.htm\r\nmsgstate=0\r\n"
            "[b.htm]\r\nmsgid=2\r\n[c.htm]\r\nmsgid=3\r\nmsgstate=0\r\n");
  // The empty second key is refused before anything is saved, so "ok" from the same set is not
  // written either.
  EXPECT_THROW(ini.WriteStrings("c.htm", {{"ok", "1"}, {"", "2"}}), std::invalid_argument);
  EXPECT_EQ(ini.ReadString("c.htm", "ok", "none"), "none") << "nothing of a refused set is written";
}

TEST_F(IniFileTest, TwoByteCharactersAreNotCaseFolded) {
  // 0xB0 0x41 and 0xB0 0x61 are two different CP936 characters whose second bytes are 'A'
  // and 'a'.
  Put("[\xB0\x41]\r\nk=upper\r\n[\xB0\x61]\r\nk=lower\r\n");
  IniFile ini(path_);
  // The lowercase lookup must reach the second section; folding the second byte would stop it at
  // the first.
  EXPECT_EQ(ini.ReadString("\xB0\x61", "k", ""), "lower");
  EXPECT_EQ(ini.ReadString("\xB0\x41", "K", ""), "upper");
}

// Sections, keys and values holding characters whose second byte equals ']', '[', '=' or a
// letter are kept whole, in a file whose folder and name hold them too; a line "[" followed by
// such a character is no section header.
TEST_F(IniFileTest, DoubleByteCharactersAreKeptWhole) {
  // Each row gives one double-byte character in the ANSI code page, used in the folder name, the
  // file name, the section, the key and the value.
  for (const qv::testing::DoubleByteCase& c : qv::testing::DoubleByteTable()) {
    SCOPED_TRACE(c.utf8);
    const std::string ch = c.ansi;
    const std::string folder = root_ + "/" + ch;
    ASSERT_TRUE(platform::CreateDirectories(folder));
    const std::string path = folder + "/" + ch + ".ini";
    {
      IniFile ini(path);
      ini.WriteString(ch, ch + "k" + ch, "v" + ch);
      ini.WriteString("x" + ch, "K", ch);
      // The ASCII "k" is looked for as "K" between two copies of the character, so case folding
      // touches only the plain letter.
      EXPECT_EQ(ini.ReadString(ch, ch + "K" + ch, ""), "v" + ch);
      EXPECT_EQ(ini.ReadString("X" + ch, "k", ""), ch);
      EXPECT_EQ(ini.ReadSectionKeys(ch), (std::vector<std::string>{ch + "k" + ch}));
    }
    // The header line has no ']' of its own, so k=v must stay in [s].
    platform::WriteWholeFile(path, "[s]\r\n[x" + ch + "\r\nk=v\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("s", "k", ""), "v");
    // The lead byte alone must not form a section name.
    EXPECT_FALSE(ini.SectionExists("x" + ch.substr(0, 1)));
  }
}

TEST_F(IniFileTest, EraseSectionRemovesEveryCopy) {
  Put("[A]\r\na=1\r\n[B]\r\nb=1\r\n[a]\r\na=2\r\n");
  IniFile ini(path_);
  ini.EraseSection("a");
  EXPECT_EQ(Get(), "[B]\r\nb=1\r\n");
  ini.EraseSection("missing");
  EXPECT_EQ(Get(), "[B]\r\nb=1\r\n");
}

TEST_F(IniFileTest, FailedWritesLeaveTheFile) {
  IniFile ini(path_);
  // Both keys are refused before any save, so no file is created.
  EXPECT_THROW(ini.WriteString("S", "", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("S", "a=b", "v"), std::invalid_argument);
  EXPECT_FALSE(platform::FileExists(path_));
  // A key starting with '[' would write a line that reads as a section header ("[a=b]", or
  // "[Msg] x=1" after a line break became a blank): the value would be lost and the keys after
  // it would move to that section.
  Put("[S]\r\nkeep=me\r\n");
  // Cleaning happens first: " [x]" loses its leading blank and the CR in the second key becomes a
  // blank, so every key starts with '['.
  for (const char* key : {"[a", "[Msg]\rBuildTime", " [x]"}) {
    SCOPED_TRACE(key);
    EXPECT_THROW(ini.WriteString("S", key, "b]"), std::invalid_argument);
    EXPECT_EQ(Get(), "[S]\r\nkeep=me\r\n");
  }
  // A section or key name whose last byte opens a double-byte character cannot be read back:
  // the character would take the closing ']' or the '=' as its second byte.
  for (const auto& [section, key] : {std::pair<std::string, std::string>{"S\x81", "k"},
                                     {"S", "k\xDF"},
                                     {"S", "\xFE"},
                                     {"\xB1\xEA\xB1", "k"},
                                     {"S\xDF \t", "k"},
                                     {"S", "k\xDF\r\n"}}) {
    // Trailing blanks and line breaks are cleaned off first, so "S\xDF \t" and "k\xDF\r\n" still
    // end in the byte that opens a character.
    SCOPED_TRACE(section + "/" + key);
    EXPECT_THROW(ini.WriteString(section, key, "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteStrings(section, {{"ok", "1"}, {key, "v"}}), std::invalid_argument);
    EXPECT_EQ(Get(), "[S]\r\nkeep=me\r\n");
  }
  ::unlink(path_.c_str());

  // The folder does not exist, so the save itself fails.
  IniFile nowhere(root_ + "/no/such/dir/cfg.ini");
  EXPECT_THROW(nowhere.WriteString("S", "k", "v"), platform::OsError);

#ifndef _WIN32  // file modes and size limits of POSIX
  if (::geteuid() != 0) {  // root reads everything
    Put("[S]\r\nkeep=me\r\n");
    // With mode 0200 the file can be written but not read, and a file that cannot be read is never
    // replaced.
    ASSERT_EQ(::chmod(path_.c_str(), 0200), 0);
    EXPECT_THROW(ini.WriteString("S", "k", "v"), platform::OsError);
    // Mode is restored so that Get can read the unchanged bytes.
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    EXPECT_EQ(Get(), "[S]\r\nkeep=me\r\n");
  }

  // A write that fails part-way, for root too: the old bytes stay and no temporary file is
  // left beside them.
  const std::string old_bytes = "[S]\r\nkeep=" + std::string(3000, 'k') + "\r\n";
  Put(old_bytes);
  {
    // The 1000-byte limit is below the size of the rewritten file, so writing the temporary fails
    // partway; the limit ends with the scope.
    const qv::testing::FileSizeLimit limit(1000);
    EXPECT_THROW(ini.WriteString("S", "k", "v"), platform::OsError);
  }
  EXPECT_EQ(Get(), old_bytes);
  // Only cfg.ini is left, so the partial temporary was removed.
  ASSERT_EQ(platform::ListDirectory(root_).size(), 1u);
#endif

  // A write the disk refuses, on every system: the same.
  const std::string kept_bytes = "[S]\r\nkeep=" + std::string(3000, 'q') + "\r\n";
  Put(kept_bytes);
  // Arms an injected ENOSPC failure for write; checking qv_fault_fired afterwards proves the save
  // failed there and not for another reason.
  ASSERT_EQ(qv_fault_arm("write", 1, ENOSPC), 0);
  EXPECT_THROW(ini.WriteString("S", "k", "v"), platform::OsError);
  EXPECT_EQ(qv_fault_fired(), 1);
  ASSERT_EQ(qv_fault_reset(), 0);
  EXPECT_EQ(Get(), kept_bytes);
  const auto entries = platform::ListDirectory(root_);
  ASSERT_EQ(entries.size(), 1u);
  // The one entry is the original name, so the temporary was neither left behind nor renamed over
  // it.
  EXPECT_EQ(entries[0].name, "cfg.ini");
}

}  // namespace
}  // namespace qv::notifier
