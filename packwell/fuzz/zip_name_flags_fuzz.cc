// libFuzzer target for the pass that clears the UTF-8 flag of entry names in a finished
// archive, over arbitrary archives. The first byte gives the length of a name to clear (taken
// from the bytes after it); every name libzip lists is cleared too. The pass either refuses
// with ZipError, leaving the file byte for byte as it was, or changes nothing but the flag
// bit of some flags fields: libzip then reads the archive as before, and a second pass finds
// nothing more to change.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "packwell/zip_name_flags.h"
#include "packwell/zip_run.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "tests/support/fuzz_input.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

struct Listing {
  bool opened = false;
  std::vector<std::string> names;  // raw
  std::vector<zip_uint64_t> sizes;
  std::vector<zip_uint32_t> crcs;
  bool operator==(const Listing&) const = default;
};

Listing List(const std::string& path) {
  Listing out;
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (za == nullptr) return out;
  out.opened = true;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    out.names.emplace_back(name == nullptr ? "" : name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) == 0) {
      out.sizes.push_back(st.size);
      out.crcs.push_back(st.crc);
    }
  }
  zip_discard(za);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t name_size = std::min<size_t>(data[0] % 32, size - 1);
  const std::string name(reinterpret_cast<const char*>(data + 1), name_size);
  const std::string bytes(reinterpret_cast<const char*>(data + 1 + name_size),
                          size - 1 - name_size);
  const std::string path = qv::testing::RunScratch() / "a.zip";
  qv::platform::WriteWholeFile(path, bytes);

  const Listing before = List(path);
  std::set<std::string> names(before.names.begin(), before.names.end());
  names.insert(name);
  try {
    qv::packwell::ClearUtf8Flags(path, names);
  } catch (const qv::packwell::ZipError&) {
    Check(qv::platform::ReadWholeFile(path) == bytes);
    return 0;
  }
  const std::string after = qv::platform::ReadWholeFile(path);
  Check(after.size() == bytes.size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != bytes[i]) Check(after[i] == static_cast<char>(bytes[i] & ~0x08));
  }
  Check(List(path) == before);
  qv::packwell::ClearUtf8Flags(path, names);
  Check(qv::platform::ReadWholeFile(path) == after);
  return 0;
}
