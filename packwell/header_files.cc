#include "packwell/header_files.h"

#include <exception>

#include "platform/file_stream.h"

namespace qv::packwell {
namespace {

constexpr size_t kChunk = 1 << 20;

}  // namespace

bool JoinHeader(std::string_view header, const std::string& output, const std::string& archive) {
  try {
    platform::FileReader reader(archive);
    platform::FileWriter writer(output);
    writer.Write(header.data(), header.size());
    if (platform::CopyStream(reader, writer, -1, kChunk) != reader.size()) return false;
    writer.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int StripHeader(int64_t header_length, const std::string& project, const std::string& archive) {
  try {
    if (header_length < 0) return 1;
    platform::FileReader reader(project);
    if (reader.size() <= header_length) return 1;
    reader.Seek(header_length);
    platform::FileWriter writer(archive);
    const int64_t rest = reader.size() - header_length;
    if (platform::CopyStream(reader, writer, rest, kChunk) != rest) return 1;
    writer.Commit();
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace qv::packwell
