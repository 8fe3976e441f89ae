/*
 * Joins a header onto an archive and cuts it off again, copying in kChunk pieces; every thrown
 * error or short copy becomes false or 1, and no writer reaches Commit then.
 */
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
    // With -1 the copy runs to the archive's end; any count but its size is a failure.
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
    // A project of exactly header_length bytes holds no archive, so with length 0 an empty project
    // fails too.
    if (reader.size() <= header_length) return 1;
    return CopyRest(reader, header_length, archive) ? 0 : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

bool CopyRest(platform::FileReader& reader, int64_t offset, const std::string& archive) {
  try {
    reader.Seek(offset);
    platform::FileWriter writer(archive);
    writer.SkipForcing();  // the call's temporary archive, removed when the call ends
    const int64_t rest = reader.size() - offset;
    if (platform::CopyStream(reader, writer, rest, kChunk) != rest) return false;
    writer.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qv::packwell
