// libFuzzer target for the readers behind `qvhost gridfile`: arbitrary bytes as a temporary
// file, as a directory stream and as a grid image. Bytes that do not follow a format must be
// refused with FormatError (any other exception ends the run as a finding), and a temporary
// file that reads must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gridmove/grid_image_reader.h"
#include "gridmove/temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::gridmove;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)DescribeTempFile(bytes);
    const TempFileContents file = ParseTempFile(bytes);
    std::string again;
    WriteTempFile(file.strings, file.directory, file.grid_data, &again);
    if (again != bytes) abort();
  } catch (const FormatError&) {
  }
  try {
    (void)ParseDirectory(bytes);
  } catch (const FormatError&) {
  }
  try {
    (void)DescribeGridImage(bytes);
  } catch (const FormatError&) {
  }
  return 0;
}
