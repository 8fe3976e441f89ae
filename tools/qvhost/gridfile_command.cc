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

int RunGridFile(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("expected one temporary file");
  const std::string bytes = platform::ReadWholeFile(platform::AnsiPath(args[0]));
  PrintTempFile(args[0], bytes);
  return 0;
}

}  // namespace

void PrintTempFile(const std::string& title, std::string_view bytes) {
  const std::vector<std::string> lines = gridmove::DescribeTempFile(bytes);
  std::printf("temporary file %s: %zu bytes\n", title.c_str(), bytes.size());
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

Command GridFileCommand() {
  return {"gridfile", "FILE",
          "show a temporary file of the old-project converter: its strings, directory entries "
          "and every grid image decoded (signature form records and blocks, text form lines)",
          RunGridFile};
}

}  // namespace qv::tools
