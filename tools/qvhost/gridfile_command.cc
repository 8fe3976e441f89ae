// qvhost gridfile: a temporary file of the converter in readable form: its twelve strings, its
// directory entries and each grid image decoded.
#include <cstdio>
#include <string>

#include "gridmove/grid_image_reader.h"
#include "platform/files.h"
#include "tools/qvhost/command.h"
#include "tools/qvhost/temp_file_view.h"

namespace qv::tools {
namespace {

constexpr const char* kStringNames[gridmove::kTempFileStrings] = {
    "reference name", "file name", "caption", "attr 1", "attr 2", "attr 3",
    "attr 4",         "attr 5",    "attr 6",  "attr 7", "attr 8", "attr 9"};

int RunGridFile(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("expected one temporary file");
  const std::string bytes = platform::ReadWholeFile(platform::AnsiPath(args[0]));
  PrintTempFile(args[0], bytes);
  return 0;
}

}  // namespace

void PrintTempFile(const std::string& title, std::string_view bytes) {
  const gridmove::TempFileContents file = gridmove::ParseTempFile(bytes);
  std::printf("temporary file %s: %zu bytes\n", title.c_str(), bytes.size());
  for (size_t i = 0; i < file.strings.size(); ++i) {
    std::printf("  %-15s \"%s\"\n", kStringNames[i], gridmove::Printable(file.strings[i]).c_str());
  }
  std::printf("directory: %zu bytes\ngrid data: %zu bytes\n", file.directory.size(),
              file.grid_data.size());
  const auto entries = gridmove::ParseDirectory(file.directory);
  for (size_t i = 0; i < entries.size(); ++i) {
    const gridmove::DirectoryEntry& e = entries[i];
    std::printf(
        "\nentry %zu \"%s\": offset %lld, length %lld, left col %d, current cell (%d, %d), "
        "top row %d\n",
        i, gridmove::Printable(e.name).c_str(), static_cast<long long>(e.offset),
        static_cast<long long>(e.length), e.left_col, e.current_col, e.current_row, e.top_row);
    if (e.length == 0) continue;
    if (e.offset < 0 || e.length < 0 ||
        static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.length) > file.grid_data.size()) {
      std::printf("  image outside the grid data\n");
      continue;
    }
    const std::string_view image =
        std::string_view(file.grid_data)
            .substr(static_cast<size_t>(e.offset), static_cast<size_t>(e.length));
    try {
      for (const std::string& line : gridmove::DescribeGridImage(image)) {
        std::printf("  %s\n", line.c_str());
      }
    } catch (const gridmove::FormatError& error) {
      std::printf("  image not readable: %s\n", error.what());
    }
  }
}

Command GridFileCommand() {
  return {"gridfile", "FILE",
          "show a temporary file of the old-project converter: its strings, directory entries "
          "and every grid image decoded (signature form records and blocks, text form lines)",
          RunGridFile};
}

}  // namespace qv::tools
