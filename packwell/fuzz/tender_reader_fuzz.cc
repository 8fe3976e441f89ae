// libFuzzer target for tender files: the input is a whole tender file (header and archive),
// read with a header length taken from its fifth byte (one the header tests never look at;
// '.' gives 64), and unpacked as unzipTBFile does into a scratch folder. Any file that lands outside the target folder aborts the run.
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "packwell/fuzz/fuzz_support.h"
#include "packwell/tender_files.h"
#include "packwell/zip_unpack.h"
#include "platform/files.h"

using qv::packwell::fuzzing::AcceptAll;
using qv::packwell::fuzzing::Scratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  const std::string& dir = Scratch();
  const std::string tender = dir + "/in.tbf";
  const std::string target = dir + "/out/";
  const std::string archive = target + "tbftmp.zip";
  platform::DeleteTree(target);
  platform::CreateDirectories(target);
  // Header lengths from the shortest that can pass the tests up to the longest.
  const int64_t header = size > 4 ? 18 + data[4] % 83 : packwell::kDefaultTenderHeader;
  platform::WriteWholeFile(tender, std::string(reinterpret_cast<const char*>(data), size));
  if (packwell::ReadTenderFile(header, tender, archive) == 0) {
    AcceptAll events;
    try {
      packwell::UnpackArchive(packwell::UnpackJob{archive, target, std::vector<std::string>{"*.*"},
                                                  false, false},
                              events);
    } catch (const std::exception&) {
      // Damaged input is refused with an error: that is the expected way out.
    }
  }
  for (const auto& e : platform::ListDirectory(dir)) {
    if (e.name != "in.tbf" && e.name != "out") abort();
  }
  return 0;
}
