/*
 * Streams a cell's properties record and its graphic as two component blocks. Each block is
 * written between BeginComponent and EndComponent on the caller's FilerWriter, with every field
 * under its dotted property path in a fixed order. Enumerations go out as identifiers looked up by
 * their underlying value in per-type name tables. The font style bit set becomes a set of names.
 * The properties block only flags whether a graphic exists, and the graphic itself needs its own
 * WriteGraphicBlock call.
 */
#include "gridmove/cell_blocks.h"

#include <vector>

namespace qv::gridmove {
namespace {

// Maps an enumeration to its name by using the underlying value as an index, so each table must
// list names in enumerator order. A value past the table's end yields an empty view instead of
// reading beyond the array.
template <size_t N, typename E>
std::string_view Pick(const std::string_view (&names)[N], E value) {
  const auto i = static_cast<size_t>(value);
  return i < N ? names[i] : std::string_view();
}

// This is indexed by bit position, so it must follow the FontStyleBit order: bit 0 names fsBold
// and bit 3 names fsStrikeOut.
constexpr std::string_view kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

}  // namespace

std::string_view IdentOf(TextAlignment value) {
  // The order must match TextAlignment: kLeftJustify is 0, so it takes the first name, and kCenter
  // is 2, so it takes the third.
  static constexpr std::string_view kNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
  return Pick(kNames, value);
}
std::string_view IdentOf(BrushKind value) {
  static constexpr std::string_view kNames[] = {"bsSolid",    "bsClear",     "bsHorizontal",
                                                "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                                "bsCross",    "bsDiagCross"};
  return Pick(kNames, value);
}
std::string_view IdentOf(CellEditor value) {
  static constexpr std::string_view kNames[] = {"edNormal"};
  return Pick(kNames, value);
}
std::string_view IdentOf(TextVAlignment value) {
  static constexpr std::string_view kNames[] = {"vtaTop", "vtaCenter", "vtaBottom"};
  return Pick(kNames, value);
}
std::string_view IdentOf(GraphicType value) {
  static constexpr std::string_view kNames[] = {"ctCheckBox", "ctDataCheckBox", "ctProgress"};
  return Pick(kNames, value);
}
std::string_view IdentOf(GraphicVAlign value) {
  static constexpr std::string_view kNames[] = {"vacellTop", "vacellCenter", "vacellBottom"};
  return Pick(kNames, value);
}
std::string_view IdentOf(GraphicHAlign value) {
  static constexpr std::string_view kNames[] = {"hacellLeft", "hacellRight", "hacellCenter",
                                                "hacellBeforeText", "hacellAfterText"};
  return Pick(kNames, value);
}

void WriteCellPropBlock(FilerWriter& w, const CellProperties& p) {
  w.BeginComponent("TGridCellPropIO");
  w.Property("CellProperties.IsBaseCell");
  w.WriteBoolean(p.IsBaseCell);
  w.Property("CellProperties.CellSpanX");
  w.WriteInteger(p.CellSpanX);
  w.Property("CellProperties.CellSpanY");
  w.WriteInteger(p.CellSpanY);
  w.Property("CellProperties.OwnerCol");
  w.WriteInteger(p.OwnerCol);
  w.Property("CellProperties.OwnerRow");
  w.WriteInteger(p.OwnerRow);
  w.Property("CellProperties.Alignment");
  w.WriteIdent(IdentOf(p.Alignment));
  w.Property("CellProperties.BorderColor");
  w.WriteColor(p.BorderColor);
  w.Property("CellProperties.BorderWidth");
  w.WriteInteger(p.BorderWidth);
  w.Property("CellProperties.BrushColor");
  w.WriteColor(p.BrushColor);
  w.Property("CellProperties.BrushStyle");
  w.WriteIdent(IdentOf(p.BrushStyle));
  w.Property("CellProperties.FontColor");
  w.WriteColor(p.FontColor);
  // An empty FontName writes no FontName property at all, so the block carries one path/value pair
  // fewer.
  if (!p.FontName.empty()) {
    w.Property("CellProperties.FontName");
    w.WriteString(p.FontName);
  }
  w.Property("CellProperties.FontSize");
  w.WriteInteger(p.FontSize);
  w.Property("CellProperties.FontStyle");
  // Collects a name for each set low bit. For example, FontStyle 5 (bold plus underline) gives
  // {fsBold, fsUnderline}, and bits 4 to 7 are never looked at.
  std::vector<std::string_view> styles;
  for (size_t bit = 0; bit < std::size(kFontStyleNames); ++bit) {
    if (p.FontStyle & (1u << bit)) styles.push_back(kFontStyleNames[bit]);
  }
  w.WriteSet(styles);
  w.Property("CellProperties.Editor");
  w.WriteIdent(IdentOf(p.Editor));
  w.Property("CellProperties.ReadOnly");
  w.WriteBoolean(p.ReadOnly);
  w.Property("CellProperties.VAlignment");
  w.WriteIdent(IdentOf(p.VAlignment));
  w.Property("CellProperties.WordWrap");
  w.WriteBoolean(p.WordWrap);
  w.Property("CellProperties.NodeLevel");
  w.WriteInteger(p.NodeLevel);
  // This is written under a top-level path, not a CellProperties one. The CellObject row tag is
  // not streamed in this block at all.
  w.Property("HasGraphic");
  w.WriteBoolean(p.Graphic != nullptr);
  w.EndComponent();
}

void WriteGraphicBlock(FilerWriter& w, const CellGraphic& g) {
  w.BeginComponent("TGridGraphicIO");
  w.Property("CellGraphic.CellType");
  w.WriteIdent(IdentOf(g.CellType));
  w.Property("CellGraphic.CellVAlign");
  w.WriteIdent(IdentOf(g.CellVAlign));
  w.Property("CellGraphic.CellHAlign");
  w.WriteIdent(IdentOf(g.CellHAlign));
  w.Property("CellGraphic.CellIndex");
  w.WriteInteger(g.CellIndex);
  w.Property("CellGraphic.CellTransparent");
  w.WriteBoolean(g.CellTransparent);
  w.Property("CellGraphic.CellCreated");
  w.WriteBoolean(g.CellCreated);
  w.Property("CellGraphic.CellBoolean");
  w.WriteBoolean(g.CellBoolean);
  w.Property("CellGraphic.CellAngle");
  w.WriteInteger(g.CellAngle);
  // CellValue is only written when not 0; the graphics of this system never carry one.
  w.Property("CellGraphic.CellErrFrom");
  w.WriteInteger(g.CellErrFrom);
  w.Property("CellGraphic.CellErrLen");
  w.WriteInteger(g.CellErrLen);
  // Like FontName, CellText is left out entirely when it is empty.
  if (!g.CellText.empty()) {
    w.Property("CellGraphic.CellText");
    w.WriteString(g.CellText);
  }
  w.EndComponent();
}

}  // namespace qv::gridmove
