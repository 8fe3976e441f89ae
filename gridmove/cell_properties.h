// What a grid keeps about a cell beyond its text: the cell properties record (created on first
// need), the cell graphic (check boxes here) and the row tag TFixedIndexStruc that ties a grid
// row to the host's data. The field names are the grid's own property names, because the
// savers write them under those names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv::gridmove {

// Colours as the grid stores them: a 24-bit RGB value or one of the special values.
inline constexpr int32_t kClBlack = 0;
inline constexpr int32_t kClNone = 0x1FFFFFFF;
inline constexpr int32_t kClDefault = 0x20000000;

enum class TextAlignment : uint8_t { kLeftJustify, kRightJustify, kCenter };
enum class BrushKind : uint8_t {
  kSolid,
  kClear,
  kHorizontal,
  kVertical,
  kFDiagonal,
  kBDiagonal,
  kCross,
  kDiagCross
};
enum class CellEditor : uint8_t { kNormal };
enum class TextVAlignment : uint8_t { kTop, kCenter, kBottom };
// Font style bits, in the order the set is written.
enum FontStyleBit : uint8_t { kFsBold = 1, kFsItalic = 2, kFsUnderline = 4, kFsStrikeOut = 8 };

enum class GraphicType : uint8_t { kCheckBox, kDataCheckBox, kProgress };
enum class GraphicVAlign : uint8_t { kTop, kCenter, kBottom };
enum class GraphicHAlign : uint8_t { kLeft, kRight, kCenter, kBeforeText, kAfterText };

// The row tag: attached as the CellObject of column 0 of a loaded row.
struct TFixedIndexStruc {
  int32_t Index1 = 0;
  int32_t Index2 = 0;
  int32_t Index3 = 0;
  std::string IndexText;
};

// A cell graphic. The system only makes check boxes.
struct CellGraphic {
  GraphicType CellType = GraphicType::kCheckBox;
  GraphicVAlign CellVAlign = GraphicVAlign::kTop;
  GraphicHAlign CellHAlign = GraphicHAlign::kBeforeText;
  int32_t CellIndex = 0;
  bool CellTransparent = false;
  bool CellCreated = false;
  bool CellBoolean = false;
  int32_t CellAngle = 0;
  int32_t CellErrFrom = 0;
  int32_t CellErrLen = 0;
  std::string CellText;

  bool IsCheckBox() const {
    return CellType == GraphicType::kCheckBox || CellType == GraphicType::kDataCheckBox;
  }
};

// The cell properties record. A new record is a base cell of its own (spans -1) with no
// colours, at the coordinates of its cell; everything else zero, empty or false.
struct CellProperties {
  CellProperties(int32_t col, int32_t row) : OwnerCol(col), OwnerRow(row) {}

  bool IsBaseCell = true;
  int32_t CellSpanX = -1;
  int32_t CellSpanY = -1;
  int32_t OwnerCol;
  int32_t OwnerRow;
  TextAlignment Alignment = TextAlignment::kLeftJustify;
  int32_t BorderColor = kClBlack;
  int32_t BorderWidth = 0;
  int32_t BrushColor = kClNone;
  BrushKind BrushStyle = BrushKind::kSolid;
  std::unique_ptr<TFixedIndexStruc> CellObject;
  int32_t FontColor = kClNone;
  std::string FontName;
  int32_t FontSize = 0;
  uint8_t FontStyle = 0;  // FontStyleBit flags
  CellEditor Editor = CellEditor::kNormal;
  bool ReadOnly = false;
  TextVAlignment VAlignment = TextVAlignment::kTop;
  bool WordWrap = false;
  int32_t NodeLevel = 0;
  // Control: always null in this system, so it is not kept.
  std::unique_ptr<CellGraphic> Graphic;
};

}  // namespace qv::gridmove
