// The temporary file of one file entry: twelve zero-terminated strings (the reference name,
// FileName, Caption and the nine Attrs), the directory stream's size (8 bytes) and bytes, the
// grid-data stream's size (8 bytes) and bytes; integers little-endian.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qv::gridmove {

inline constexpr size_t kTempFileStrings = 12;

// Empty when the file name contains "GCGL"; else the file name when it contains "DXGC"; else
// the reference name. Plain case-sensitive substring tests, "GCGL" first.
std::string ReferenceName(std::string_view file_name, std::string_view ref_name);

// Appends the file's bytes to `out`. `strings` are the twelve strings in file order.
void WriteTempFile(const std::array<std::string, kTempFileStrings>& strings,
                   std::string_view directory, std::string_view grid_data, std::string* out);
// Appends the file's bytes up to its grid data (the strings, the directory with its size and
// the grid data's size) to `out`: the grid data, `grid_data_size` bytes, follows them. For a
// writer that puts a large grid-data stream into the file as it lies instead of copying it.
void WriteTempFileHead(const std::array<std::string, kTempFileStrings>& strings,
                       std::string_view directory, size_t grid_data_size, std::string* out);

}  // namespace qv::gridmove
