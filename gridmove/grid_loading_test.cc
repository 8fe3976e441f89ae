#include "gridmove/grid_loading.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace qv::gridmove {
namespace {

using Values = std::vector<std::string_view>;

TEST(GridLoadingTest, ColumnFittingMeasuresSixPixelsPerByte) {
  EXPECT_EQ(TextExtent(""), 0);
  EXPECT_EQ(TextExtent("abc"), 18);
  EXPECT_EQ(TextExtent("\xD6\xD0\xCE\xC4"), 24);  // two double-byte characters
  EXPECT_EQ(TextExtent("ab\r\nabcd\nx"), 24);     // the widest line

  Grid g(3, 3);
  g.SetFixedRows(1);
  g.SetCell(0, 0, "wide header text");  // 16 bytes, but merged over two columns
  g.MergeCells(0, 0, 2, 1);
  g.SetCell(0, 1, "abcd");
  g.SetCell(0, 2, "ab");
  const int32_t margins = kAutoWidthInnerMargin + g.Look().grid_line_width;
  const int32_t cols[] = {0, 2, -1, 3};
  AutoColWidth(g, cols);
  EXPECT_EQ(g.ColWidth(0), 24 + margins);
  EXPECT_EQ(g.ColWidth(2), margins);  // empty column: narrower than before
  EXPECT_EQ(g.ColWidth(1), Grid::kDefaultColWidth);

  // A width beyond the 32-bit range (a text of hundreds of megabytes, or here a wide grid line)
  // saturates instead of wrapping.
  g.Look().grid_line_width = INT32_MAX - 1;
  const int32_t first[] = {0};
  AutoColWidth(g, first);
  EXPECT_EQ(g.ColWidth(0), INT32_MAX);
}

TEST(GridLoadingTest, RowLoadersRefuseTooFewValuesAndBadCheckColumns) {
  Grid g(3, 2);
  EXPECT_THROW(SendRow(g, 1, Values{"18", "1", "2"}), LoadError);
  EXPECT_THROW(SendRow(g, -1, Values{"a", "18", "1", "2", "3"}), LoadError);
  EXPECT_THROW(SendRowClb(g, 5, Values{"a", "1", "18", "1", "2", "3"}, 2), LoadError);
  EXPECT_EQ(g.RowCount(), 2);                  // nothing changed
  ASSERT_NE(g.DefaultRowHeight(), 31);
  SendRow(g, 1, Values{"31", "1", "2", "3"});  // a row of no cells still sets height and tag
  EXPECT_EQ(g.RowHeight(1), 31);
  EXPECT_NE(g.FixedIndex(0, 1), nullptr);
  // A negative check-box column names no column.
  SendRowClb(g, 1, Values{"a", "1", "18", "", "", ""}, -1);
  EXPECT_EQ(g.Cell(1, 1), "1");
  // Texts beyond the last column are not kept.
  SendRow(g, 0, Values{"a", "b", "c", "d", "18", "", "", ""});
  EXPECT_EQ(g.Cell(2, 0), "c");
}

TEST(GridLoadingTest, FootersStayUntilTheNextHead) {
  Grid g(3, 3);
  SetGridFoot(g, 2);
  EXPECT_EQ(g.FixedFooters(), 2);
  EXPECT_TRUE(g.FloatingFooterVisible());
  SetGridHead(g, 0, 1, 3, {});
  EXPECT_EQ(g.FixedFooters(), 0);
  EXPECT_FALSE(g.FloatingFooterVisible());
}

TEST(GridLoadingTest, RemoveCheckKeepsFixedCellsAndOtherGraphics) {
  Grid g(3, 3);
  g.SetFixedCols(1);
  g.SetFixedRows(1);
  g.AddCheckBox(0, 1, true);  // fixed column
  g.AddCheckBox(1, 0, true);  // fixed row
  g.AddCheckBox(1, 1, true);
  g.AddCheckBox(2, 2, false);
  g.EnsureProps(2, 1).Graphic = std::make_unique<CellGraphic>();
  g.MutableProps(2, 1)->Graphic->CellType = GraphicType::kProgress;
  g.MutableProps(2, 2)->Graphic->CellType = GraphicType::kDataCheckBox;
  g.SetCell(1, 1, "kept");
  RemoveCheck(g);
  EXPECT_NE(g.Props(0, 1)->Graphic, nullptr);
  EXPECT_NE(g.Props(1, 0)->Graphic, nullptr);
  EXPECT_EQ(g.Props(1, 1)->Graphic, nullptr);
  EXPECT_EQ(g.Props(2, 2)->Graphic, nullptr);
  EXPECT_NE(g.Props(2, 1)->Graphic, nullptr);
  EXPECT_EQ(g.Cell(1, 1), "kept");
}

TEST(GridLoadingTest, MergeEntriesOutsideTheGridFailAfterEarlierOnes) {
  Grid g(3, 2);
  const MergeTable table = {{{1, 0}, {-1, -1}, {5, 0}}};
  EXPECT_THROW(SetGridMerge(g, table), GridError);
  EXPECT_FALSE(g.Props(0, 0)->IsBaseCell == false);
  EXPECT_EQ(g.Props(0, 0)->CellSpanX, 1);
  EXPECT_THROW(SetGridMerge(g, {{{-2, 0}}}), GridError);
}

TEST(GridLoadingTest, CheckColumnValueThatIsNoBooleanLeavesNoCheckBox) {
  Grid g(3, 2);
  g.SetFixedRows(1);
  SendRowClb(g, 1, Values{"a", "1", "b", "18", "", "", ""}, 1);
  ASSERT_NE(g.Props(1, 1), nullptr);
  ASSERT_NE(g.Props(1, 1)->Graphic, nullptr);
  // The same row loaded again with a value that is no Boolean: the old box must go.
  SendRowClb(g, 1, Values{"a", "yes", "b", "18", "", "", ""}, 1);
  EXPECT_EQ(g.Props(1, 1)->Graphic, nullptr);
  EXPECT_EQ(g.Cell(1, 1), "");
  // Other graphics of the cell are not check boxes and stay.
  g.EnsureProps(1, 1).Graphic = std::make_unique<CellGraphic>();
  g.MutableProps(1, 1)->Graphic->CellType = GraphicType::kProgress;
  SendRowClb(g, 1, Values{"a", "", "b", "18", "", "", ""}, 1);
  EXPECT_NE(g.Props(1, 1)->Graphic, nullptr);
}

}  // namespace
}  // namespace qv::gridmove
