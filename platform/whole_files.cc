// Whole-file reads, writes and copies, built on the streamed reader and writer so that every
// one of them gets the same rules: only regular files are read, and a file is written beside
// its final name, forced to the disk and put in place only when complete.
#include <string>

#include "platform/file_stream.h"
#include "platform/files.h"

namespace qv::platform {

std::string ReadWholeFile(std::string_view path) {
  FileReader reader(path);
  std::string data;
  data.reserve(static_cast<size_t>(reader.size()));
  char buffer[1 << 16];
  while (const size_t n = reader.Read(buffer, sizeof buffer)) data.append(buffer, n);
  return data;
}

void WriteWholeFile(std::string_view path, std::string_view bytes) {
  FileWriter writer(path);
  writer.Write(bytes.data(), bytes.size());
  writer.Commit();
}

bool CopyFileBytes(std::string_view from, std::string_view to, bool fail_if_exists) {
  try {
    FileReader reader(from);
    // A copy onto the source itself (by another path or through a link) would empty it.
    if (SameFile(from, to)) return false;
    if (fail_if_exists && (FileExists(to) || DirectoryExists(to) || IsSymbolicLink(to))) {
      return false;
    }
    FileWriter writer(to, fail_if_exists ? FileWriter::Target::kNewName
                                         : FileWriter::Target::kReplace);
    CopyStream(reader, writer, -1, 1 << 20);
    writer.Commit();
    return true;
  } catch (const OsError&) {
    return false;
  }
}

}  // namespace qv::platform
