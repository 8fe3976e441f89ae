// Byte-exact images of both save forms and of directory entries, against fixtures written from
// the format tables.
#include "gridmove/grid_save.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "gridmove/filer_writer.h"
#include "gridmove/grid_loading.h"
#include "gridmove/old_form.h"
#include "gridmove/save_text.h"
#include "gridmove/text_form.h"

// The fixtures are laid out one record or property per line; keep them that way.
// clang-format off
namespace qv::gridmove {
namespace {

using namespace std::string_literals;
using Values = std::vector<std::string_view>;

// Keeps only the low eight bits of value; the fixtures use it for numbers that fit one byte.
std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

// The grid record of Grid1 as created: 2 x 2, widths 20,44, heights 18,18, FullGrid, ID 0.
const std::string kHeader = "QVLTRA6.00\0"s;
const std::string kGrid1Record =
    "\x02\x02" "\x02\x02" "\x06\x05" "20,44" "\x06\x05" "18,18" "\x09" "\x02\x00"s;

// A TGridCellPropIO block of a record with default fields; all numbers fit one byte.
std::string PropBlock(bool base, int span_x, int span_y, int col, int row, bool graphic) {
  // The tests compare bytes exactly, so properties must appear in the order the signature form
  // writes them. Only the base flag, the spans, the owner cell and HasGraphic vary, and -1 spans
  // go in through Byte.
  return "TPF0" "\x0F" "TGridCellPropIO" "\x00"s +
         "\x19" "CellProperties.IsBaseCell" + Byte(base ? 0x09 : 0x08) +
         "\x18" "CellProperties.CellSpanX" "\x02" + Byte(span_x) +
         "\x18" "CellProperties.CellSpanY" "\x02" + Byte(span_y) +
         "\x17" "CellProperties.OwnerCol" "\x02" + Byte(col) +
         "\x17" "CellProperties.OwnerRow" "\x02" + Byte(row) +
         "\x18" "CellProperties.Alignment" "\x07\x0D" "taLeftJustify"
         "\x1A" "CellProperties.BorderColor" "\x07\x07" "clBlack"
         "\x1A" "CellProperties.BorderWidth" "\x02\x00"s +
         "\x19" "CellProperties.BrushColor" "\x07\x06" "clNone"
         "\x19" "CellProperties.BrushStyle" "\x07\x07" "bsSolid"
         "\x18" "CellProperties.FontColor" "\x07\x06" "clNone"
         "\x17" "CellProperties.FontSize" "\x02\x00"s +
         "\x18" "CellProperties.FontStyle" "\x0B\x00"s +
         "\x15" "CellProperties.Editor" "\x07\x08" "edNormal"
         "\x17" "CellProperties.ReadOnly" "\x08"
         "\x19" "CellProperties.VAlignment" "\x07\x06" "vtaTop"
         "\x17" "CellProperties.WordWrap" "\x08"
         "\x18" "CellProperties.NodeLevel" "\x02\x00"s +
         "\x0A" "HasGraphic" + Byte(graphic ? 0x09 : 0x08) + "\x00\x00"s;
}

// The graphic block that follows a property block whose HasGraphic is true; only the box state
// varies.
std::string CheckBoxBlock(bool state) {
  return "TPF0" "\x0E" "TGridGraphicIO" "\x00"
         "\x14" "CellGraphic.CellType" "\x07\x0A" "ctCheckBox"
         "\x16" "CellGraphic.CellVAlign" "\x07\x09" "vacellTop"
         "\x16" "CellGraphic.CellHAlign" "\x07\x10" "hacellBeforeText"
         "\x15" "CellGraphic.CellIndex" "\x02\x00"s +
         "\x1B" "CellGraphic.CellTransparent" "\x09"
         "\x17" "CellGraphic.CellCreated" "\x08"
         "\x17" "CellGraphic.CellBoolean" + Byte(state ? 0x09 : 0x08) +
         "\x15" "CellGraphic.CellAngle" "\x02\x00"s +
         "\x17" "CellGraphic.CellErrFrom" "\x02\x00"s +
         "\x16" "CellGraphic.CellErrLen" "\x02\x00"s + "\x00\x00"s;
}

// Builds an expected directory entry. Offset and length are each written as one low byte and seven
// zeros, so this helper only serves values below 256.
std::string Entry(std::string_view name, int offset, int length, int fixed_cols, int fixed_rows) {
  std::string e = std::string(name) + "\0"s;
  e += Byte(offset) + std::string(7, '\0');
  e += Byte(length) + std::string(7, '\0');
  // Left and current column both take fixed_cols, and current and top row both take fixed_rows,
  // matching what SaveGrid records after making the first non-fixed cell current.
  for (int v : {fixed_cols, fixed_cols, fixed_rows, fixed_rows}) e += Byte(v) + "\0\0\0"s;
  return e;
}

// Each test gets a fresh form, so changes to Grid1 do not carry over between tests.
class GridSaveTest : public ::testing::Test {
 protected:
  // Saves Grid1 into fresh streams with window id 0 and an empty failure handler. Returns the
  // image and keeps the directory for the tests that check it.
  std::string Save(std::string_view name) {
    std::string directory, data;
    SaveGrid(form_.Grid1(), name, 0, &directory, &data, {});
    last_directory_ = directory;
    return data;
  }
  TOldFrm form_;
  std::string last_directory_;
};

// The empty 2 x 2 grid writes only the header and the grid record, 11 + 21 = 32 bytes, which is
// the length in the entry.
TEST_F(GridSaveTest, EmptyGridInTheSignatureForm) {
  const std::string image = Save("jjbGrid");
  EXPECT_EQ(image, kHeader + kGrid1Record);
  EXPECT_EQ(last_directory_, Entry("jjbGrid", 0, 32, 1, 1));
}

TEST_F(GridSaveTest, MergedHeaderBlockWritesEveryCellWithItsOwnProperties) {
  Grid& g = form_.Grid1();
  const int32_t widths[] = {10, 10, 10};
  // One fixed row and three columns give a 3 x 2 grid. Row 0 gets "H" in column 0, which the block
  // then spreads over all three columns.
  SetGridHead(g, 0, 1, 3, widths);
  SendRow(g, 0, Values{"H", "", "", "18", "", "", ""});
  // Extra count 2 at row 0, column 0 makes a three-column block. Each cell keeps its own property
  // block, and the covered cells hold their offsets from the base.
  SetGridMerge(g, {{{2, 0}}});
  const std::string expected =
      kHeader + "\x02\x03" "\x02\x02" "\x06\x08" "10,10,10" "\x06\x05" "18,18" "\x09\x02\x00"s +
      "\x02\x00" "\x02\x00" "\x06\x01" "H" "\x09"s + PropBlock(true, 2, 0, 0, 0, false) +
      "\x02\x00" "\x02\x01" "\x06\x01" "H" "\x09"s + PropBlock(false, 1, 0, 1, 0, false) +
      "\x02\x00" "\x02\x02" "\x06\x01" "H" "\x09"s + PropBlock(false, 2, 0, 2, 0, false);
  EXPECT_EQ(Save("clbGrid"), expected);
  // The text form writes the column and row counts, one line per width and one line per non-empty
  // cell, with each covered cell repeating the base text.
  EXPECT_EQ(Save("other"), "3,2\r\ncw 0,10\r\ncw 1,10\r\ncw 2,10\r\n0,0,H\r\n1,0,H\r\n2,0,H\r\n");
}

TEST_F(GridSaveTest, FixedIndexPrefixInBothForms) {
  // Indexes 7, -1 and 3 tag row 1. Both forms write the tag fields ahead of the cell text, which
  // makes a 15-byte value here.
  SendRow(form_.Grid1(), 1, Values{"A", "", "18", "7", "-1", "3"});
  const std::string prefixed = "\x05" "QvSj" "\x05" "7" "\x05" "-1" "\x05" "3" "\x05\x05" "A";
  EXPECT_EQ(Save("JJBGRID"), kHeader + kGrid1Record + "\x02\x01" "\x02\x00" "\x06\x0F"s +
                                 prefixed + "\x09" + PropBlock(true, -1, -1, 0, 1, false));
  // "JJBGRID" takes the signature form and "jjbGrid1" the text form.
  EXPECT_EQ(Save("jjbGrid1"), "2,2\r\ncw 0,20\r\ncw 1,44\r\n0,1," + prefixed + "\r\n");
  // An empty text still gets the prefix.
  SendRow(form_.Grid1(), 1, Values{"", "", "18", "1", "2", "3"});
  // A cell with an empty text still gets a line, carrying the prefix alone.
  EXPECT_EQ(Save("x"), "2,2\r\ncw 0,20\r\ncw 1,44\r\n0,1,\x05QvSj\x05" "1\x05" "2\x05" "3\x05\x05\r\n");
}

TEST_F(GridSaveTest, ChineseTextIsUtf8InTheSignatureFormAndCp936InTheTextForm) {
  form_.Grid1().SetCell(1, 1, "\xD6\xD0\xCE\xC4");  // 中文
  // The signature form converts the text to UTF-8 and stores it with a four-byte length; the text
  // form copies the bytes unchanged.
  EXPECT_EQ(Save("fybgrid"), kHeader + kGrid1Record + "\x02\x01" "\x02\x01" "\x14\x06\x00\x00\x00"
                                 "\xE4\xB8\xAD\xE6\x96\x87" "\x08"s);
  EXPECT_EQ(Save("table"), "2,2\r\ncw 0,20\r\ncw 1,44\r\n1,1,\xD6\xD0\xCE\xC4\r\n");
}

TEST_F(GridSaveTest, CheckBoxInBothForms) {
  // Value "1" in check column 1 becomes a checked box, and the cell text is cleared.
  SendRowClb(form_.Grid1(), 1, Values{"", "1", "18", "", "", ""}, 1);
  EXPECT_EQ(Save("gridsc"), kHeader + kGrid1Record + "\x02\x01" "\x02\x01" "\x06\x00" "\x09"s +
                                PropBlock(true, -1, -1, 1, 1, true) + CheckBoxBlock(true));
  // The text form writes the box state as Y or N in place of the text.
  EXPECT_EQ(Save("list"), "2,2\r\ncw 0,20\r\ncw 1,44\r\n1,1,Y\r\n");
  SendRowClb(form_.Grid1(), 1, Values{"", "False", "18", "", "", ""}, 1);
  EXPECT_EQ(Save("list"), "2,2\r\ncw 0,20\r\ncw 1,44\r\n1,1,N\r\n");
}

TEST_F(GridSaveTest, NamesSelectTheFormWithoutRegardToCase) {
  const struct {
    const char* name;
    bool signature;
  } cases[] = {
      {"jjbGrid", true},     {"JJBGRID", true},   {"clbgrid", true},    {"Grid_Bzqd", true},
      {"grid_bzqd0", true},  {"FYBGRID", true},   {"fybgrid1", true},   {"fybGrid2", true},
      {"GridSc", true},      {"grid_fyjsmb", true}, {"jjbGrid1", false}, {"jjbGrid ", false},
      {"fybgrid3", false},   {"", false},         {"grid", false},
  };
  // Only the listed names select the signature form, in any case; a trailing space or another
  // suffix digit does not.
  for (const auto& c : cases) EXPECT_EQ(IsSignatureFormName(c.name), c.signature) << c.name;
}

TEST_F(GridSaveTest, TextFormKeepsEachCellOnOneLine) {
  Grid& g = form_.Grid1();
  g.SetCell(1, 0, "a\r\nb");
  g.SetCell(1, 1, "a\nb");
  // A CRLF inside a cell is replaced by two other bytes so the record stays on one line; a lone LF
  // is written as it is.
  EXPECT_EQ(Save("t"), "2,2\r\ncw 0,20\r\ncw 1,44\r\n1,0,a\x09\x08" "b\r\n1,1,a\nb\r\n");
}

TEST_F(GridSaveTest, PlaceholderAndRunningOffsets) {
  std::string directory, data = "12345";
  SavePlaceholder(&directory, data);
  EXPECT_EQ(directory, Entry("nil", 5, 0, 0, 0));
  // "nil" and its zero byte, two 8-byte fields and four 4-byte fields make 36 bytes.
  EXPECT_EQ(directory.size(), 4u + 16u + 16u);
  SaveGrid(form_.Grid1(), "abc", 0, &directory, &data, {});
  EXPECT_EQ(data, "12345" "2,2\r\ncw 0,20\r\ncw 1,44\r\n");
  // The image starts where the placeholder's offset pointed: offset 5, length 5 + 9 + 9 = 23.
  EXPECT_EQ(directory, Entry("nil", 5, 0, 0, 0) + Entry("abc", 5, 23, 1, 1));
}

TEST_F(GridSaveTest, SignatureFormRefusesMoreThan32768Rows) {
  Grid& g = form_.Grid1();
  // 32768 rows is the most the signature form accepts, and the last row number still fits the
  // two-byte integer form.
  g.SetRowCount(32768);
  g.SetCell(1, 32767, "last");
  std::string directory, data = "x";
  SaveGrid(g, "jjbGrid", 0, &directory, &data, {});
  EXPECT_NE(data.find("\x03\xFF\x7F" "\x02\x01" "\x06\x04" "last"s), std::string::npos);
  g.SetRowCount(32769);
  directory.clear();
  data = "x";
  // One more row throws; the image bytes are taken back out and no entry is written.
  EXPECT_THROW(SaveGrid(g, "jjbGrid", 0, &directory, &data, {}), GridError);
  EXPECT_EQ(data, "x");  // nothing half-written
  EXPECT_TRUE(directory.empty());
  // The text form writes the same grid.
  SaveGrid(g, "big", 0, &directory, &data, {});  // the text form has no such limit
  EXPECT_NE(data.find("1,32767,last\r\n"), std::string::npos);
}

TEST_F(GridSaveTest, CellThatCannotBeWrittenIsReportedAndLeftOut) {
  Grid& g = form_.Grid1();
  g.SetCell(0, 1, "\x81");  // a lone lead byte is no CP936 text
  g.SetCell(1, 1, "ok");
  std::vector<std::pair<int, int>> failed;
  std::string directory, data;
  // The handler gets the column and row of each cell that cannot be converted. That cell is left
  // out and the save still completes.
  SaveGrid(g, "jjbGrid", 0, &directory, &data,
           [&](int32_t c, int32_t r) { failed.emplace_back(c, r); });
  EXPECT_EQ(failed, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(data, kHeader + kGrid1Record + "\x02\x01" "\x02\x01" "\x06\x02" "ok" "\x08"s);
  // The entry's length is the image as written, without the skipped cell.
  EXPECT_EQ(directory, Entry("jjbGrid", 0, static_cast<int>(data.size()), 1, 1));
}

// A failing cell that carries a row tag leaves nothing of itself, and the next tagged cell
// carries its own tag alone.
TEST_F(GridSaveTest, TaggedCellThatCannotBeWrittenIsLeftOutWhole) {
  Grid& g = form_.Grid1();
  g.SetRowCount(3);
  g.SetCell(0, 1, "\x81");
  g.AttachFixedIndex(1, {7, -1, 3, ""});
  g.SetCell(0, 2, "ok");
  g.AttachFixedIndex(2, {4, 5, 6, ""});
  std::vector<std::pair<int, int>> failed;
  std::string directory, data;
  SaveGrid(g, "jjbGrid", 0, &directory, &data,
           [&](int32_t c, int32_t r) { failed.emplace_back(c, r); });
  EXPECT_EQ(failed, (std::vector<std::pair<int, int>>{{0, 1}}));
  // Row 1's tag appears nowhere, and row 2's cell carries only its own indexes 4, 5 and 6.
  EXPECT_EQ(data, kHeader +
                  "\x02\x02" "\x02\x03" "\x06\x05" "20,44" "\x06\x08" "18,18,18" "\x09" "\x02\x00"s +
                  "\x02\x02" "\x02\x00" "\x06\x0F" "\x05QvSj\x05" "4\x05" "5\x05" "6\x05" "\x05" "ok" "\x09"s +
                  PropBlock(true, -1, -1, 0, 2, false));
}

// Integers take the smallest of the 1-, 2- and 4-byte forms that holds them, and strings over 255
// bytes switch to a four-byte length. Text with bytes above 127 is written as UTF-8, True and
// False become Boolean bytes, and a named colour is written as its identifier.
TEST(FilerWriterTest, ValueEncodingTable) {
  const struct {
    const char* what;
    std::function<void(FilerWriter&)> write;
    std::string bytes;
  } cases[] = {
      {"int8 low", [](FilerWriter& w) { w.WriteInteger(-128); }, "\x02\x80"s},
      {"int8 high", [](FilerWriter& w) { w.WriteInteger(127); }, "\x02\x7F"s},
      {"int16 low", [](FilerWriter& w) { w.WriteInteger(-129); }, "\x03\x7F\xFF"s},
      {"int16 high", [](FilerWriter& w) { w.WriteInteger(32767); }, "\x03\xFF\x7F"s},
      {"int32", [](FilerWriter& w) { w.WriteInteger(32768); }, "\x04\x00\x80\x00\x00"s},
      {"int32 negative", [](FilerWriter& w) { w.WriteInteger(-32769); }, "\x04\xFF\x7F\xFF\xFF"s},
      {"false", [](FilerWriter& w) { w.WriteBoolean(false); }, "\x08"s},
      {"true", [](FilerWriter& w) { w.WriteBoolean(true); }, "\x09"s},
      {"empty string", [](FilerWriter& w) { w.WriteString(""); }, "\x06\x00"s},
      {"255 bytes", [](FilerWriter& w) { w.WriteString(std::string(255, 'a')); },
       "\x06\xFF"s + std::string(255, 'a')},
      {"256 bytes", [](FilerWriter& w) { w.WriteString(std::string(256, 'a')); },
       "\x0C\x00\x01\x00\x00"s + std::string(256, 'a')},
      {"utf8", [](FilerWriter& w) { w.WriteString("a\xB0\xA1"); }, "\x14\x04\x00\x00\x00" "a\xE5\x95\x8A"s},
      {"ident", [](FilerWriter& w) { w.WriteIdent("bsSolid"); }, "\x07\x07" "bsSolid"s},
      {"ident True", [](FilerWriter& w) { w.WriteIdent("True"); }, "\x09"s},
      {"ident False", [](FilerWriter& w) { w.WriteIdent("False"); }, "\x08"s},
      {"set", [](FilerWriter& w) {
         const std::string_view m[] = {"fsBold", "fsItalic"};
         w.WriteSet(m);
       }, "\x0B\x06" "fsBold" "\x08" "fsItalic" "\x00"s},
      {"named colour", [](FilerWriter& w) { w.WriteColor(0xFFFFFF); }, "\x07\x07" "clWhite"s},
      {"other colour", [](FilerWriter& w) { w.WriteColor(0x123456); }, "\x04\x56\x34\x12\x00"s},
      {"component", [](FilerWriter& w) {
         // A component is TPF0, its length-prefixed class name and a zero byte, then name-value
         // pairs, closed by two zero bytes.
         w.BeginComponent("TX");
         w.Property("P");
         w.WriteInteger(1);
         w.EndComponent();
       }, "TPF0\x02TX\x00\x01P\x02\x01\x00\x00"s},
  };
  for (const auto& c : cases) {
    std::string sink;
    FilerWriter w(&sink);
    c.write(w);
    EXPECT_EQ(sink, c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace qv::gridmove
// clang-format on
