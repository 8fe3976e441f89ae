#include "packwell/zip_name_flags.h"

#include <cstdint>
#include <string_view>

#include "packwell/zip_run.h"
#include "platform/file_stream.h"

namespace qv::packwell {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint16_t kUtf8Flag = 0x0800;
constexpr size_t kEndSize = 22;
constexpr size_t kMaxComment = 0xFFFF;

uint64_t Get(std::string_view bytes, size_t at, int width) {
  if (at + static_cast<size_t>(width) > bytes.size()) throw ZipError("archive directory is cut");
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

std::string ReadAt(platform::FileReader& file, int64_t offset, size_t size) {
  std::string out(size, '\0');
  file.Seek(offset);
  size_t got = 0;
  while (got < size) {
    const size_t n = file.Read(out.data() + got, size - got);
    if (n == 0) throw ZipError("archive is cut");
    got += n;
  }
  return out;
}

struct Directory {
  int64_t offset;
  uint64_t size;
};

Directory FindDirectory(platform::FileReader& file) {
  const int64_t tail_size = std::min<int64_t>(file.size(), kEndSize + kMaxComment);
  const int64_t tail_at = file.size() - tail_size;
  const std::string tail = ReadAt(file, tail_at, static_cast<size_t>(tail_size));
  for (int64_t i = tail_size - static_cast<int64_t>(kEndSize); i >= 0; --i) {
    const size_t at = static_cast<size_t>(i);
    if (Get(tail, at, 4) != kEndSignature) continue;
    Directory d{static_cast<int64_t>(Get(tail, at + 16, 4)), Get(tail, at + 12, 4)};
    if (d.offset != 0xFFFFFFFF && d.size != 0xFFFFFFFF) return d;
    // Zip64: the locator right before the end record points at the zip64 end record.
    const int64_t locator_at = tail_at + i - 20;
    const std::string locator = ReadAt(file, locator_at, 20);
    if (Get(locator, 0, 4) != kEnd64LocatorSignature) break;
    const std::string end64 = ReadAt(file, static_cast<int64_t>(Get(locator, 8, 8)), 56);
    if (Get(end64, 0, 4) != kEnd64Signature) break;
    return Directory{static_cast<int64_t>(Get(end64, 48, 8)), Get(end64, 40, 8)};
  }
  throw ZipError("archive has no end record");
}

// The local header offset of a central entry, from its zip64 field when it is there.
int64_t LocalOffset(std::string_view dir, size_t at) {
  const uint64_t offset = Get(dir, at + 42, 4);
  if (offset != 0xFFFFFFFF) return static_cast<int64_t>(offset);
  const size_t name_len = Get(dir, at + 28, 2), extra_len = Get(dir, at + 30, 2);
  size_t e = at + 46 + name_len;
  const size_t end = e + extra_len;
  while (e + 4 <= end) {
    const uint64_t id = Get(dir, e, 2), len = Get(dir, e + 2, 2);
    if (id == 1) {
      size_t field = e + 4;
      if (Get(dir, at + 24, 4) == 0xFFFFFFFF) field += 8;  // uncompressed size
      if (Get(dir, at + 20, 4) == 0xFFFFFFFF) field += 8;  // compressed size
      return static_cast<int64_t>(Get(dir, field, 8));
    }
    e += 4 + len;
  }
  throw ZipError("archive entry without its offset");
}

std::string Flags(uint64_t flags) {
  return std::string{static_cast<char>(flags & 0xFF), static_cast<char>((flags >> 8) & 0xFF)};
}

}  // namespace

void ClearUtf8Flags(const std::string& archive, const std::set<std::string>& names) {
  if (names.empty()) return;
  platform::FileReader file(archive);
  const Directory d = FindDirectory(file);
  const std::string dir = ReadAt(file, d.offset, static_cast<size_t>(d.size));
  for (size_t at = 0; at + 46 <= dir.size();) {
    if (Get(dir, at, 4) != kCentralSignature) throw ZipError("archive directory is damaged");
    const size_t name_len = Get(dir, at + 28, 2);
    const size_t entry_size = 46 + name_len + Get(dir, at + 30, 2) + Get(dir, at + 32, 2);
    const uint64_t flags = Get(dir, at + 8, 2);
    if ((flags & kUtf8Flag) != 0 && at + 46 + name_len <= dir.size() &&
        names.count(dir.substr(at + 46, name_len)) != 0) {
      const int64_t local = LocalOffset(dir, at);
      const std::string header = ReadAt(file, local, 8);
      if (Get(header, 0, 4) != kLocalSignature) throw ZipError("archive entry is damaged");
      platform::WriteAt(archive, d.offset + static_cast<int64_t>(at) + 8,
                        Flags(flags & ~kUtf8Flag));
      platform::WriteAt(archive, local + 6, Flags(Get(header, 6, 2) & ~kUtf8Flag));
    }
    at += entry_size;
  }
}

}  // namespace qv::packwell
