// libFuzzer target for the readers of outside input: a header-prefixed project file is cut at
// a header length taken from the input, and the rest is unpacked as an archive into a scratch
// folder. Any entry that lands outside the target folder aborts the run.
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "packwell/header_files.h"
#include "packwell/fuzz/fuzz_support.h"
#include "packwell/zip_unpack.h"
#include "platform/files.h"

using qv::packwell::fuzzing::AcceptAll;
using qv::packwell::fuzzing::Scratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  const std::string& dir = Scratch();
  const std::string project = dir + "/in.gc", archive = dir + "/in.zip";
  const std::string target = dir + "/out/";
  platform::DeleteTree(target);
  platform::CreateDirectories(target);
  const size_t header = size > 0 ? data[0] % 8 : 0;
  platform::WriteWholeFile(project, std::string(reinterpret_cast<const char*>(data), size));
  if (packwell::StripHeader(static_cast<int64_t>(header), project, archive) == 0) {
    AcceptAll events;
    try {
      packwell::UnpackArchive(packwell::UnpackJob{archive, target, std::nullopt, true, true},
                              events);
      packwell::ListArchive(archive);
    } catch (const std::exception&) {
      // Damaged input is refused with an error: that is the expected way out.
    }
  }
  // Nothing but the inputs and the target folder may exist in the scratch folder.
  for (const auto& e : platform::ListDirectory(dir)) {
    if (e.name != "in.gc" && e.name != "in.zip" && e.name != "out") abort();
  }
  return 0;
}
