// The two component blocks of the signature form: TGridCellPropIO with a cell's properties
// record and TGridGraphicIO with its cell graphic. Also gives the names under which the
// enumerations are streamed.
#pragma once

#include <string_view>

#include "gridmove/cell_properties.h"
#include "gridmove/filer_writer.h"

namespace qv::gridmove {

void WriteCellPropBlock(FilerWriter& writer, const CellProperties& props);
void WriteGraphicBlock(FilerWriter& writer, const CellGraphic& graphic);

std::string_view IdentOf(TextAlignment value);
std::string_view IdentOf(BrushKind value);
std::string_view IdentOf(CellEditor value);
std::string_view IdentOf(TextVAlignment value);
std::string_view IdentOf(GraphicType value);
std::string_view IdentOf(GraphicVAlign value);
std::string_view IdentOf(GraphicHAlign value);

}  // namespace qv::gridmove
