/*
 * Checks the Grid rules that the loaders and savers rely on. Counts over the cell cap are refused
 * before anything changes, and fixed counts and indexes must stay in bounds. Cells and records
 * survive resizing, property records are made only on demand, and merged blocks share their base
 * text. Check boxes and row tags replace earlier ones.
 */
#include "gridmove/grid.h"

#include <gtest/gtest.h>

namespace qv::gridmove {
namespace {

TEST(GridTest, GridsBeyondTheCellCapAreRefusedBeforeAnyAllocation) {
  Grid g(2, 2);
  g.SetCell(1, 1, "kept");
  // With two columns, kMaxCells / 2 rows is the cap, so one more row is refused, as are the far
  // larger counts below.
  const auto rows_at_cap = static_cast<int32_t>(Grid::kMaxCells / 2);
  EXPECT_THROW(g.SetRowCount(rows_at_cap + 1), GridError);
  EXPECT_THROW(g.SetColCount(static_cast<int32_t>(Grid::kMaxCells)), GridError);
  EXPECT_THROW(g.SetRowCount(INT32_MAX), GridError);
  // After each refusal the counts and cells are unchanged.
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.ColCount(), 2);
  EXPECT_EQ(g.Cell(1, 1), "kept");
  // Growing row by row keeps every cell where it was.
  for (int32_t rows = 3; rows < 200; ++rows) g.SetRowCount(rows);
  EXPECT_EQ(g.Cell(1, 1), "kept");
  g.EnsureProps(0, 150);
  g.SetRowCount(400);
  EXPECT_NE(g.Props(0, 150), nullptr);
  EXPECT_EQ(g.Props(1, 399), nullptr);
}

TEST(GridTest, RejectsFixedCountsAndWidthsOutsideTheGrid) {
  Grid g(3, 2);
  // A fixed count must stay below the count: 3 fixed columns of 3, or 2 fixed rows of 2, are
  // refused.
  EXPECT_THROW(g.SetFixedCols(3), GridError);
  EXPECT_THROW(g.SetFixedRows(2), GridError);
  EXPECT_THROW(g.SetFixedCols(-1), GridError);
  EXPECT_THROW(g.SetColWidth(3, 10), GridError);
  g.SetFixedCols(2);
  g.SetFixedRows(1);
  g.SetColWidth(2, 10);
  EXPECT_EQ(g.ColWidth(2), 10);
  EXPECT_EQ(g.ColWidth(0), Grid::kDefaultColWidth);
  EXPECT_EQ(g.RowHeight(1), Grid::kDefaultRowHeight);
  EXPECT_THROW(g.Cell(3, 0), GridError);
  EXPECT_THROW(g.SetCell(0, 2, "x"), GridError);
}

TEST(GridTest, ResizingKeepsCellsAndRecords) {
  Grid g(2, 2);
  g.SetCell(1, 1, "b");
  g.AttachFixedIndex(1, {1, 2, 3, ""});
  g.SetRowCount(5);
  g.SetColCount(4);
  EXPECT_EQ(g.Cell(1, 1), "b");
  ASSERT_NE(g.FixedIndex(0, 1), nullptr);
  EXPECT_EQ(g.FixedIndex(0, 1)->Index3, 3);
  EXPECT_EQ(g.Props(3, 4), nullptr);
  EXPECT_EQ(g.RowHeight(4), Grid::kDefaultRowHeight);
  // Shrinking to one column keeps the property record of column 0, where the row tag lives.
  g.SetColCount(1);
  EXPECT_EQ(g.ColCount(), 1);
  EXPECT_NE(g.Props(0, 1), nullptr);
  // With one column, 2^30 rows still exceeds the cell cap.
  EXPECT_THROW(g.SetRowCount(int32_t{1} << 30), GridError);  // too many cells
}

TEST(GridTest, PropertiesAreCreatedOnFirstNeedWithTheirDefaults) {
  Grid g(2, 2);
  EXPECT_FALSE(g.HasAnyProps());
  EXPECT_EQ(g.Props(1, 1), nullptr);
  // The first EnsureProps creates the record. Spans of -1 mark a cell in no block, and the owner
  // is the cell itself.
  const CellProperties& p = g.EnsureProps(1, 0);
  EXPECT_TRUE(g.HasAnyProps());
  EXPECT_TRUE(p.IsBaseCell);
  EXPECT_EQ(p.CellSpanX, -1);
  EXPECT_EQ(p.CellSpanY, -1);
  EXPECT_EQ(p.OwnerCol, 1);
  EXPECT_EQ(p.OwnerRow, 0);
  EXPECT_EQ(p.BrushColor, kClNone);
  EXPECT_EQ(p.FontColor, kClNone);
  EXPECT_EQ(p.BorderColor, kClBlack);
  EXPECT_EQ(p.BrushStyle, BrushKind::kSolid);
  EXPECT_EQ(p.CellObject, nullptr);
  EXPECT_EQ(p.Graphic, nullptr);
  EXPECT_EQ(g.Props(0, 0), nullptr);
}

TEST(GridTest, MergedBlockTextGoesToTheBaseCell) {
  Grid g(4, 4);
  g.SetCell(2, 2, "hidden");
  // A 2 x 2 block at (1,1): the base stores the extra counts 1,1, and each covered cell stores its
  // offset from the base.
  g.MergeCells(1, 1, 2, 2);
  const struct {
    int col, row;
    bool base;
    int span_x, span_y;
  } cells[] = {{1, 1, true, 1, 1}, {2, 1, false, 1, 0}, {1, 2, false, 0, 1}, {2, 2, false, 1, 1}};
  for (const auto& c : cells) {
    const CellProperties* p = g.Props(c.col, c.row);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->IsBaseCell, c.base);
    EXPECT_EQ(p->CellSpanX, c.span_x);
    EXPECT_EQ(p->CellSpanY, c.span_y);
  }
  // Writing to any cell of the block writes the base text, which every cell of the block then
  // reads.
  g.SetCell(2, 2, "block");
  EXPECT_EQ(g.Cell(1, 1), "block");
  EXPECT_EQ(g.Cell(2, 1), "block");
  EXPECT_TRUE(g.InMultiColumnBlock(1, 2));
  EXPECT_FALSE(g.InMultiColumnBlock(3, 3));

  // Splitting restores each cell's own text and plain, unmerged properties.
  g.SplitAllCells();
  EXPECT_EQ(g.Cell(2, 2), "hidden");  // its own text was kept under the block
  EXPECT_TRUE(g.Props(2, 2)->IsBaseCell);
  EXPECT_EQ(g.Props(2, 2)->CellSpanX, -1);
  EXPECT_THROW(g.MergeCells(3, 3, 2, 1), GridError);  // beyond the last column
}

TEST(GridTest, CheckBoxesAndRowTagsReplaceEarlierOnes) {
  Grid g(2, 2);
  g.AddCheckBox(1, 1, false);
  // A second box replaces the first rather than stacking, and AttachFixedIndex likewise replaces
  // the earlier tag.
  g.AddCheckBox(1, 1, true);
  const CellGraphic* graphic = g.Props(1, 1)->Graphic.get();
  ASSERT_NE(graphic, nullptr);
  EXPECT_TRUE(graphic->CellBoolean);
  EXPECT_EQ(graphic->CellType, GraphicType::kCheckBox);
  EXPECT_EQ(graphic->CellHAlign, GraphicHAlign::kBeforeText);
  EXPECT_EQ(graphic->CellVAlign, GraphicVAlign::kTop);
  EXPECT_TRUE(graphic->CellTransparent);
  g.AttachFixedIndex(1, {1, 1, 1, ""});
  g.AttachFixedIndex(1, {4, 5, 6, ""});
  EXPECT_EQ(g.FixedIndex(0, 1)->Index1, 4);
  // ClearCell drops the whole property record, tag included.
  g.ClearCell(0, 1);
  EXPECT_EQ(g.Props(0, 1), nullptr);
}

}  // namespace
}  // namespace qv::gridmove
