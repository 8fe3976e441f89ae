// libFuzzer target for the zip reader as its callers run it: entry patterns, flat unpacking
// and subfolders off. The first byte holds the switches (patterns given, subfolders, keep
// folders, skip existing files), the second the length of a pattern block (patterns separated
// by '|'), and the rest is the archive. The target folder lies two levels down in the run's
// scratch folder; after every run the whole scratch tree is walked: nothing but the archive
// and what lies below the target may be there, no link anywhere, and every path the reader
// announced lies below the target. The scratch folder goes at the end of the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "packwell/zip_unpack.h"
#include "platform/files.h"
#include "tests/support/fuzz_input.h"

namespace {

using qv::packwell::ExistingFile;

void Check(bool ok) {
  if (!ok) abort();
}

bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path.find("/../") == std::string::npos && path.find("/./") == std::string::npos;
}

class Events : public qv::packwell::UnpackEvents {
 public:
  Events(std::string target, bool skip) : target_(std::move(target)), skip_(skip) {}
  bool Begin(const std::string& path) override {
    Check(Below(path, target_));
    return true;
  }
  void Progress(const qv::packwell::RunProgress& p) override {
    Check(p.file_percent >= 0 && p.file_percent <= 100);
    Check(p.total_percent >= 0 && p.total_percent <= 100);
  }
  bool Cancelled() override { return false; }
  ExistingFile FileExists(const std::string& path) override {
    Check(Below(path, target_));
    return skip_ ? ExistingFile::kSkip : ExistingFile::kOverwrite;
  }

 private:
  std::string target_;
  bool skip_;
};

// Every path below `folder` (links are not followed, and refused).
void Walk(const std::string& folder, std::vector<std::string>* out) {
  for (const auto& e : qv::platform::ListDirectory(folder)) {
    const std::string path = folder + "/" + e.name;
    Check(!e.link && !qv::platform::IsSymbolicLink(path));
    out->push_back(path);
    if (e.directory) Walk(path, out);
  }
}

std::vector<std::string> Patterns(std::string_view block) {
  std::vector<std::string> out;
  for (size_t start = 0; start <= block.size();) {
    const size_t end = std::min(block.find('|', start), block.size());
    out.emplace_back(block.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const size_t block = std::min<size_t>(data[1], size - 2);
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string& root = qv::testing::RunScratch().path();
  const std::string archive = root + "/in.zip";
  const std::string work = root + "/a/b";
  const std::string target = work + "/target/";
  qv::platform::DeleteTree(root + "/a");
  Check(qv::platform::CreateDirectories(target));
  qv::platform::WriteWholeFile(archive, rest.substr(block));

  qv::packwell::UnpackJob job{archive, target, std::nullopt, (flags & 2) != 0, (flags & 4) != 0};
  if ((flags & 1) != 0) job.patterns = Patterns(rest.substr(0, block));
  Events events(target, (flags & 8) != 0);
  for (int pass = 0; pass < 2; ++pass) {  // the second pass meets every file it writes
    try {
      qv::packwell::UnpackArchive(job, events);
    } catch (const qv::packwell::ZipError&) {
      // Damaged or unsafe archives are refused with an error.
    }
  }

  std::vector<std::string> paths;
  Walk(root, &paths);
  for (const std::string& p : paths) {
    Check(p == archive || p == root + "/a" || p == work || p + "/" == target || Below(p, target));
  }
  qv::platform::DeleteTree(root + "/a");
  return 0;
}
