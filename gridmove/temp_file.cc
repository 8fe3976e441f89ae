/*
 * Builds the bytes of a temporary file entry. Each of the twelve strings is written with a zero
 * terminator, then the directory stream preceded by its 64-bit size, then the grid data's size.
 * WriteTempFile also appends the grid data itself, while WriteTempFileHead stops before it.
 * ReferenceName chooses the text that the caller passes in as the first string.
 */
#include "gridmove/temp_file.h"

#include "gridmove/coding.h"
#include "platform/ansi_chars.h"

namespace qv::gridmove {

std::string ReferenceName(std::string_view file_name, std::string_view ref_name) {
  // The GCGL test comes first, so a name holding both marks, such as "DXGC_GCGL", gives an empty
  // reference.
  if (platform::FindText(file_name, "GCGL") != std::string_view::npos) return "";
  if (platform::FindText(file_name, "DXGC") != std::string_view::npos) {
    return std::string(file_name);
  }
  return std::string(ref_name);
}

void WriteTempFileHead(const std::array<std::string, kTempFileStrings>& strings,
                       std::string_view directory, size_t grid_data_size, std::string* out) {
  for (const std::string& s : strings) {
    out->append(s);
    out->push_back('\0');
  }
  // The size comes before the bytes, so a reader knows where the directory ends and the grid-data
  // size begins.
  PutFixed64(out, directory.size());
  out->append(directory);
  PutFixed64(out, grid_data_size);
}

void WriteTempFile(const std::array<std::string, kTempFileStrings>& strings,
                   std::string_view directory, std::string_view grid_data, std::string* out) {
  WriteTempFileHead(strings, directory, grid_data.size(), out);
  out->append(grid_data);
}

}  // namespace qv::gridmove
