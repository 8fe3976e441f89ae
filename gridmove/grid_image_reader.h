// Reading back what the converter writes: the temporary file, its directory entries, the
// project index and the grid images in both forms, decoded into readable lines (UTF-8, control bytes shown as \xNN)
// so that a person can see what a table became. Used by qvhost and by round-trip tests.
//
// Every reader checks lengths before it reads and throws FormatError on bytes that do not
// follow the format.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gridmove/grid_save.h"
#include "gridmove/project_file.h"
#include "gridmove/temp_file.h"

namespace qv::gridmove {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TempFileContents {
  std::array<std::string, kTempFileStrings> strings;  // ANSI
  std::string directory;
  std::string grid_data;
};

TempFileContents ParseTempFile(std::string_view bytes);
// The index "FileHeadStruc". File entries come back with the reference name as written in
// their RefName.
ProjectTree ParseProjectIndex(std::string_view bytes);
std::vector<DirectoryEntry> ParseDirectory(std::string_view directory);

// The lines of a grid image: the signature form's header, grid record, cell records and
// component blocks, or the text form's lines.
std::vector<std::string> DescribeGridImage(std::string_view image);

// The lines of a whole temporary file: its twelve strings, the stream sizes, then each
// directory entry with its grid image decoded. An entry whose image lies outside the grid data
// or cannot be read says so in its lines; bytes that are not a temporary file throw
// FormatError.
std::vector<std::string> DescribeTempFile(std::string_view bytes);

// ANSI text for a terminal: UTF-8, control bytes as \xNN, unconvertible bytes as '?'.
std::string Printable(std::string_view ansi);

}  // namespace qv::gridmove
