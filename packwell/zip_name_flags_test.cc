/*
 * Builds stored zip archives byte by byte with Build, writes them into a scratch folder, runs
 * ClearUtf8Flags on them and compares the whole file afterwards. Build records where each local
 * header, central entry and end record starts, so a test can predict exactly which flag bytes
 * should change or damage one field in place. One test clears the flag in plain and zip64 layouts
 * and runs it twice. One checks that other flag bits and unflagged entries stay as they were. A
 * table of damaged or unusual archives must each throw ZipError and leave every byte unchanged.
 */
#include "packwell/zip_name_flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "packwell/test_support.h"
#include "packwell/zip_run.h"

namespace qv::packwell {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// "小学" in CP936: also valid UTF-8, so a zip writer marks it as UTF-8.
const std::string kCp936Name = "\xD0\xA1\xD1\xA7.txt";
constexpr uint16_t kUtf8 = 0x0800;

// Appends `value` low byte first, as zip fields are stored; Put(&b, 0x0800, 2) appends 0x00 then
// 0x08.
void Put(std::string* out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
// Overwrites `width` bytes in place in the same byte order; the range must already lie inside
// `out`.
void Set(std::string* out, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) (*out)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
// Reads a two-byte field low byte first, the reverse of Put.
uint16_t Get16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

struct Entry {
  std::string name;
  uint16_t flags;
  std::string data;
};

// A stored archive laid out as zip writers lay it out: local headers with their data, the
// central directory, then (in zip64 form) the zip64 end record and its locator, and the end
// record with `comment`. Offsets of the pieces are kept for the tests to change.
struct Archive {
  std::string bytes;
  std::vector<size_t> local;    // local header of each entry
  std::vector<size_t> central;  // central entry of each entry
  size_t directory = 0;
  size_t end64 = 0;
  size_t end = 0;
};

// Local headers come first, in entry order, so a.local[i] is the offset that the central entry for
// entry i records. With `zip64` set, the end record's counts, size and offset and each entry's
// local offset are saturated, and the real values sit in the zip64 end record and in each entry's
// extra field.
Archive Build(const std::vector<Entry>& entries, const std::string& comment = "",
              bool zip64 = false) {
  Archive a;
  std::string& b = a.bytes;
  for (const Entry& e : entries) {
    a.local.push_back(b.size());
    Put(&b, 0x04034b50, 4);
    Put(&b, 20, 2);
    Put(&b, e.flags, 2);
    Put(&b, 0, 2);       // stored
    Put(&b, 0x5021, 4);  // time and date
    Put(&b, 0, 4);       // CRC (not looked at here)
    Put(&b, e.data.size(), 4);
    Put(&b, e.data.size(), 4);
    Put(&b, e.name.size(), 2);
    Put(&b, 0, 2);
    b += e.name + e.data;
  }
  a.directory = b.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    a.central.push_back(b.size());
    Put(&b, 0x02014b50, 4);
    Put(&b, 0x031e, 2);
    Put(&b, zip64 ? 45 : 20, 2);
    Put(&b, e.flags, 2);
    Put(&b, 0, 2);
    Put(&b, 0x5021, 4);
    Put(&b, 0, 4);
    Put(&b, e.data.size(), 4);
    Put(&b, e.data.size(), 4);
    Put(&b, e.name.size(), 2);
    // 12 bytes: a 2-byte id, a 2-byte length and the 8-byte local header offset written below.
    Put(&b, zip64 ? 12 : 0, 2);  // the zip64 extra field: the local header offset
    Put(&b, 0, 2);
    Put(&b, 0, 2);
    Put(&b, 0, 2);
    Put(&b, 0, 4);
    // Saturated, so the reader has to take the offset from the zip64 extra field that follows the
    // name.
    Put(&b, zip64 ? 0xFFFFFFFF : a.local[i], 4);
    b += e.name;
    if (zip64) {
      Put(&b, 1, 2);
      Put(&b, 8, 2);
      Put(&b, a.local[i], 8);
    }
  }
  const size_t dir_size = b.size() - a.directory;
  if (zip64) {
    a.end64 = b.size();
    Put(&b, 0x06064b50, 4);
    // The zip64 end record written here is 56 bytes, and its size field counts what follows the
    // first 12, so 56 - 12 = 44, with the locator straight after it.
    Put(&b, 44, 8);
    Put(&b, 45, 2);
    Put(&b, 45, 2);
    Put(&b, 0, 4);
    Put(&b, 0, 4);
    Put(&b, entries.size(), 8);
    Put(&b, entries.size(), 8);
    Put(&b, dir_size, 8);
    Put(&b, a.directory, 8);
    // The locator names disk 0, the zip64 record's offset and one disk in total.
    Put(&b, 0x07064b50, 4);
    Put(&b, 0, 4);
    Put(&b, a.end64, 8);
    Put(&b, 1, 4);
  }
  a.end = b.size();
  Put(&b, 0x06054b50, 4);
  Put(&b, 0, 2);
  Put(&b, 0, 2);
  // In zip64 form each of these fields holds its saturated value, so the zip64 end record's values
  // are used.
  Put(&b, zip64 ? 0xFFFF : entries.size(), 2);
  Put(&b, zip64 ? 0xFFFF : entries.size(), 2);
  Put(&b, zip64 ? 0xFFFFFFFF : dir_size, 4);
  Put(&b, zip64 ? 0xFFFFFFFF : a.directory, 4);
  Put(&b, comment.size(), 2);
  b += comment;
  return a;
}

// The first entry has no flag, the second is the name under test, and the third is flagged but is
// only named in the refusal cases.
const std::vector<Entry> kEntries = {
    {"plain.txt", 0, "p"},
    {kCp936Name, kUtf8, "cp936"},
    {"\xE4\xB8\xAD.txt", kUtf8, "utf-8, not ours"},
};

class ZipNameFlagsTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_ / "a.zip"; }
  testing::ScratchFolder dir_;
};

TEST_F(ZipNameFlagsTest, ClearsTheFlagOfTheNamedEntriesInBothHeaders) {
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip64" : "plain");
    const Archive a = Build(kEntries, "a comment", zip64);
    WriteFile(Path(), a.bytes);
    ClearUtf8Flags(Path(), {kCp936Name});
    std::string expected = a.bytes;
    // kUtf8 was the entry's only flag bit, so both cleared fields become 0.
    Set(&expected, a.local[1] + 6, 0, 2);
    Set(&expected, a.central[1] + 8, 0, 2);
    EXPECT_EQ(ReadFile(Path()), expected);
    // Done again, it finds nothing to do.
    ClearUtf8Flags(Path(), {kCp936Name});
    EXPECT_EQ(ReadFile(Path()), expected);
  }
}

TEST_F(ZipNameFlagsTest, KeepsOtherFlagBitsAndEntriesWithoutTheFlag) {
  // Bit 0x0002 must survive the clearing, and "b.txt" is named but has no UTF-8 flag, so neither
  // of its headers changes.
  const Archive a = Build({{kCp936Name, kUtf8 | 0x0002, "x"}, {"b.txt", 0x0002, "y"}});
  WriteFile(Path(), a.bytes);
  ClearUtf8Flags(Path(), {kCp936Name, "b.txt"});
  const std::string after = ReadFile(Path());
  EXPECT_EQ(Get16(after, a.local[0] + 6), 0x0002);
  EXPECT_EQ(Get16(after, a.central[0] + 8), 0x0002);
  EXPECT_EQ(Get16(after, a.central[1] + 8), 0x0002);
}

// Archives this pass does not fully understand: each is refused with ZipError and left byte
// for byte as it was (the first entry, which could be changed, is not).
TEST_F(ZipNameFlagsTest, RefusesWhatItDoesNotFullyUnderstandAndChangesNothing) {
  struct Case {
    const char* what;
    bool zip64;
    std::function<void(const Archive&, std::string*)> change;
  };
  const std::vector<Case> cases = {
      {"comment holding an end record that reaches the end of the file", false,
       [](const Archive& a, std::string* b) {
         // The first 20 bytes of the real end record plus a zero comment length make a complete
         // 22-byte end record. Behind "x" it becomes a 23-byte comment, and the real record's
         // comment length is set to 23, so both records reach the end of the file.
         std::string fake = b->substr(a.end, 20);
         Put(&fake, 0, 2);
         const std::string comment = "x" + fake;
         Set(b, a.end + 20, comment.size(), 2);
         *b += comment;
       }},
      {"end record cut short", false,
       [](const Archive&, std::string* b) { b->resize(b->size() - 3); }},
      {"nothing but a few bytes", false, [](const Archive&, std::string* b) { *b = "PK\x05\x06"; }},
      {"second disk", false, [](const Archive& a, std::string* b) { Set(b, a.end + 4, 1, 2); }},
      {"entries on this disk differ from the total", false,
       [](const Archive& a, std::string* b) { Set(b, a.end + 8, 2, 2); }},
      {"one entry more than the directory holds", false,
       [](const Archive& a, std::string* b) {
         // A fourth entry is read from where the directory ends, so its signature is cut. With 2
         // entries (below), bytes are left over after the last entry read.
         Set(b, a.end + 8, 4, 2);
         Set(b, a.end + 10, 4, 2);
       }},
      {"one entry less than the directory holds", false,
       [](const Archive& a, std::string* b) {
         Set(b, a.end + 8, 2, 2);
         Set(b, a.end + 10, 2, 2);
       }},
      {"directory larger than the file", false,
       [](const Archive& a, std::string* b) { Set(b, a.end + 12, 0x100000, 4); }},
      {"directory offset past the end", false,
       [](const Archive& a, std::string* b) { Set(b, a.end + 16, 0xFFFFFF00, 4); }},
      {"directory not ending at the end record", false,
       [](const Archive& a, std::string* b) { Set(b, a.end + 16, a.directory - 1, 4); }},
      {"name running past the directory", false,
       [](const Archive& a, std::string* b) { Set(b, a.central[2] + 28, 200, 2); }},
      {"extra field running past its entry", false,
       [](const Archive& a, std::string* b) {
         // The last entry's name becomes its extra field, whose length runs past it.
         Set(b, a.central[2] + 30, Get16(*b, a.central[2] + 28), 2);
         Set(b, a.central[2] + 28, 0, 2);
       }},
      {"damaged signature of a later entry", false,
       [](const Archive& a, std::string* b) { (*b)[a.central[2]] = 'Q'; }},
      {"local header naming another entry", false,
       [](const Archive& a, std::string* b) { (*b)[a.local[1] + 30] = 'X'; }},
      {"local header without the flag", false,
       [](const Archive& a, std::string* b) { Set(b, a.local[1] + 6, 0, 2); }},
      {"local header offset inside the directory", false,
       [](const Archive& a, std::string* b) { Set(b, a.central[1] + 42, a.directory + 1, 4); }},
      {"local header signature damaged", false,
       [](const Archive& a, std::string* b) { (*b)[a.local[1]] = 'Q'; }},
      {"zip64 sizes without zip64 records", false,
       [](const Archive& a, std::string* b) { Set(b, a.end + 12, 0xFFFFFFFF, 4); }},
      {"zip64 record not ending at its locator", true,
       [](const Archive& a, std::string* b) { Set(b, a.end64 + 4, 52, 8); }},
      {"zip64 locator naming two disks", true,
       [](const Archive& a, std::string* b) { Set(b, a.end - 4, 2, 4); }},
      {"zip64 end record disagreeing with the end record", true,
       [](const Archive& a, std::string* b) { Set(b, a.end + 10, 1, 2); }},
      {"zip64 end record pointing past the file", true,
       [](const Archive& a, std::string* b) { Set(b, a.end - 12, 0x7FFFFFFFFFFFull, 8); }},
      {"zip64 extra field too short for the offset", true,
       [](const Archive& a, std::string* b) {
         // The extra field's length becomes 4, while the saturated offset needs 8 bytes; 46 plus
         // the name length plus 2 skips the id and reaches the length.
         Set(b, a.central[1] + 46 + kCp936Name.size() + 2, 4, 2);
       }},
      {"zip64 entry offset without a zip64 extra field", true,
       [](const Archive& a, std::string* b) {
         (*b)[a.central[1] + 46 + kCp936Name.size()] = 0x09;  // another extra field's id
       }},
  };
  // Each case starts again from a fresh archive, so one change never carries into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Archive a = Build(kEntries, "", c.zip64);
    std::string bytes = a.bytes;
    c.change(a, &bytes);
    WriteFile(Path(), bytes);
    // Both flagged names are passed, so entries 1 and 2 could both change, and the refusal has to
    // come before any write.
    EXPECT_THROW(ClearUtf8Flags(Path(), {kCp936Name, "\xE4\xB8\xAD.txt"}), ZipError);
    EXPECT_TRUE(ReadFile(Path()) == bytes) << "the archive was changed";
  }
}

}  // namespace
}  // namespace qv::packwell
