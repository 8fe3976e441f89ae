/*
 * Checks the zip naming rules with tables of cases: which names are stored uncompressed, when an
 * archive path gets the default extension, how a stored entry name becomes a relative extraction
 * path or is refused, and how patterns match entry names. Each failure prints its input, so the
 * failing row is named.
 */
#include "packwell/zip_names.h"

#include <gtest/gtest.h>

#include "platform/path_rules.h"

namespace qv::packwell {
namespace {

TEST(ZipNamesTest, StoreOnlyExtensionsIgnoreCase) {
  // Only the last extension counts, whatever its case.
  for (const char* name : {"a.rar", "b.Zip", "c.ZTV", "d.gz", "e.Z", "f.pk_", "g.uu"}) {
    EXPECT_TRUE(IsStoreOnly(name)) << name;
  }
  // "c.uue.txt" ends in .txt and "zip" has no dot, so neither is store-only.
  for (const char* name : {"a.txt", "b.zipx", "noext", "c.uue.txt", "zip"}) {
    EXPECT_FALSE(IsStoreOnly(name)) << name;
  }
}

TEST(ZipNamesTest, ArchiveWithoutExtensionGetsZtv) {
  EXPECT_EQ(WithArchiveExtension("/x/out"), "/x/out.ztv");
  // A dot in a folder name is not an extension, so "/x.d/out" still gets ".ztv".
  EXPECT_EQ(WithArchiveExtension("/x.d/out"), "/x.d/out.ztv");
  EXPECT_EQ(WithArchiveExtension("/x/out.zip"), "/x/out.zip");
}

TEST(ZipNamesTest, SafeEntryPaths) {
  // A colon is refused only where it names a drive or a stream; elsewhere it is a character.
  const bool colons = platform::ColonIsPathSyntax();
  struct Case {
    const char* stored;
    const char* path;  // null: refused
  } cases[] = {
      {"a.txt", "a.txt"},
      {"sub/b.txt", "sub/b.txt"},
      {"sub\\b.txt", "sub/b.txt"},
      {"./sub//c.txt", "sub/c.txt"},
      {"folder/", ""},
      {"../evil.txt", nullptr},
      {"a/../../evil.txt", nullptr},
      {"a\\..\\..\\evil.txt", nullptr},
      {"/etc/passwd", nullptr},
      {"\\abs.txt", nullptr},
      {"C:/win.ini", colons ? nullptr : "C:/win.ini"},
      {"c:evil", colons ? nullptr : "c:evil"},
      {"report 10:30.txt", colons ? nullptr : "report 10:30.txt"},
      {"file.txt:stream", colons ? nullptr : "file.txt:stream"},
      {"../c:evil", nullptr},
      {"..", nullptr},
  };
  // Expected paths use forward slashes with "." and empty parts dropped; a folder entry such as
  // "folder/" gives the empty path.
  for (const Case& c : cases) {
    const auto got = SafeEntryPath(c.stored);
    if (c.path == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.stored;
    } else {
      // ASSERT ends the test here, so an empty result is never dereferenced below.
      ASSERT_TRUE(got.has_value()) << c.stored;
      EXPECT_EQ(*got, c.path) << c.stored;
    }
  }
}

TEST(ZipNamesTest, EntryPatterns) {
  struct Case {
    const char* pattern;
    const char* entry;
    bool subfolders;
    bool match;
  } cases[] = {
      {"*.*", "a.txt", false, true},
      {"*.*", "sub/a.txt", false, false},
      {"*.*", "sub/a.txt", true, true},
      {"A.TXT", "a.txt", false, true},
      {"a.txt", "sub/A.txt", true, true},
      {"a.txt", "sub/a.txt", false, false},
      {"sub/*.txt", "SUB/a.txt", false, true},
      {"sub\\a.txt", "sub/a.txt", false, true},
      {"sub/*.*", "sub/deep/a.txt", false, false},
      {"sub/*.*", "sub/deep/a.txt", true, true},
      {"sub/*.*", "subway/a.txt", true, false},
      {"sub/*.*", "a.txt", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryPattern(c.pattern).Matches(c.entry, c.subfolders), c.match)
        << c.pattern << " " << c.entry << " " << c.subfolders;
  }
}

}  // namespace
}  // namespace qv::packwell
