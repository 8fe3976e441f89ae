#include "gridmove/project_file.h"

#include <gtest/gtest.h>

#include "gridmove/grid_image_reader.h"

namespace qv::gridmove {
namespace {

using namespace std::string_literals;

TEST(ProjectFileTest, HeaderIsTheMagicVersionAndConstant) {
  const std::string constant(ProjectFileConstant());
  ASSERT_EQ(constant.size(), 39u);
  for (size_t g = 0; g < 39; g += 3) EXPECT_LE(std::stoi(constant.substr(g, 3)), 255);
  const std::string one = "QVRJGCWJ\0"s + "9.01\0"s + constant + "\0"s;
  const std::string many = "QVRJSJWJ\0"s + "9.01\0"s + constant + "\0"s;
  ASSERT_EQ(one.size(), kProjectHeaderSize);
  EXPECT_EQ(BuildProjectHeader(0), one);
  EXPECT_EQ(BuildProjectHeader(1), one);
  EXPECT_EQ(BuildProjectHeader(2), many);
  EXPECT_EQ(BuildProjectHeader(7), many);
}

// The index, written out from the format table by hand.
TEST(ProjectFileTest, IndexBytes) {
  ProjectTree tree;
  tree.HeadValue = -2;
  FolderEntry& f = tree.Folders.emplace_back();
  f.FolderName = "F";
  f.Text1 = "";
  f.Value64 = 0x0102030405060708;
  f.Number1 = 7;
  f.Text2 = "t2";
  f.Number2 = -1;
  FileEntry& gcgl = f.Files.emplace_back();
  gcgl.FileName = "a_GCGL_DXGC";
  gcgl.RefName = "r";
  gcgl.Caption = "c";
  gcgl.Attrs[0] = "x";
  gcgl.Attrs[8] = "y";
  gcgl.Flag = 0xFE;
  gcgl.Number = 0x11223344;
  FileEntry& dxgc = f.Files.emplace_back();
  dxgc.FileName = "b_DXGC";
  dxgc.RefName = "r";
  FileEntry& plain = f.Files.emplace_back();
  plain.FileName = "gcgl";  // the test is case-sensitive
  plain.RefName = "r";
  tree.Folders.emplace_back();  // an empty folder entry

  std::string out;
  WriteProjectIndex(tree, &out);
  const std::string nine_empty_attrs(9 * 4, '\0');
  const std::string expected =
      "\xFE\xFF\xFF\xFF"
      "\x02\0\0\0"
      "\x01\0\0\0F"
      "\0\0\0\0"
      "\x08\x07\x06\x05\x04\x03\x02\x01"
      "\x07\0\0\0"
      "\xFF\xFF\xFF\xFF"
      "\x02\0\0\0t2"
      "\x03\0\0\0"
      // a_GCGL_DXGC: "GCGL" wins, the reference name is empty
      "\x0B\0\0\0a_GCGL_DXGC"
      "\0\0\0\0"
      "\x01\0\0\0c"
      "\x09\0\0\0"
      "\x01\0\0\0x"s +
      std::string(7 * 4, '\0') +
      "\x01\0\0\0y"
      "\xFE"
      "\x44\x33\x22\x11"
      // b_DXGC: its own name
      "\x06\0\0\0b_DXGC"
      "\x06\0\0\0b_DXGC"
      "\0\0\0\0"
      "\x09\0\0\0"s +
      nine_empty_attrs + "\0"s + "\0\0\0\0"s +
      // gcgl: the reference name as given
      "\x04\0\0\0gcgl"
      "\x01\0\0\0r"
      "\0\0\0\0"
      "\x09\0\0\0"s +
      nine_empty_attrs + "\0"s + "\0\0\0\0"s +
      // the empty folder entry
      std::string(4 + 4 + 8 + 4 + 4 + 4 + 4, '\0');
  EXPECT_EQ(out, expected);

  // Read back: the reference names as written, everything else as given.
  const ProjectTree back = ParseProjectIndex(out);
  ASSERT_EQ(back.Folders.size(), 2u);
  EXPECT_EQ(back.HeadValue, -2);
  EXPECT_EQ(back.Folders[0].Value64, 0x0102030405060708);
  ASSERT_EQ(back.Folders[0].Files.size(), 3u);
  EXPECT_EQ(back.Folders[0].Files[0].RefName, "");
  EXPECT_EQ(back.Folders[0].Files[1].RefName, "b_DXGC");
  EXPECT_EQ(back.Folders[0].Files[0].Attrs[8], "y");
  EXPECT_EQ(back.Folders[0].Files[0].Flag, 0xFE);
  EXPECT_EQ(back.Folders[0].Files[0].Number, 0x11223344);
  // Every cut is an error, and so are bytes after the end and wild counts.
  for (size_t n = 0; n < out.size(); ++n) {
    EXPECT_THROW(ParseProjectIndex(out.substr(0, n)), FormatError) << n;
  }
  EXPECT_THROW(ParseProjectIndex(out + "x"), FormatError);
  EXPECT_THROW(ParseProjectIndex("\0\0\0\0\xFF\xFF\xFF\x7F"s), FormatError);
}

}  // namespace
}  // namespace qv::gridmove
