// The archive is read and checked in full before a byte is written: its end record (and zip64
// records), every central entry with its extra fields, and the local header of every entry
// that changes. Anything this pass does not fully understand is refused with ZipError and the
// archive is left exactly as it was, rather than patched on a guess.
#include "packwell/zip_name_flags.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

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
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kEnd64FixedSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxComment = 0xFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
constexpr uint32_t kMax32 = 0xFFFFFFFF;

[[noreturn]] void Refuse(const std::string& what) {
  throw ZipError("archive not understood, names left as they are: " + what);
}

uint64_t Get(std::string_view bytes, size_t at, size_t width) {
  if (at > bytes.size() || bytes.size() - at < width) Refuse("a record is cut");
  uint64_t v = 0;
  for (size_t i = width; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// `size` bytes at `offset`, all of them inside the file.
std::string ReadAt(platform::FileReader& file, uint64_t offset, uint64_t size) {
  if (offset > static_cast<uint64_t>(file.size()) ||
      size > static_cast<uint64_t>(file.size()) - offset) {
    Refuse("a record lies beyond the end of the file");
  }
  std::string out(static_cast<size_t>(size), '\0');
  size_t got = 0;
  while (got < out.size()) {
    const size_t n =
        file.ReadAt(static_cast<int64_t>(offset + got), out.data() + got, out.size() - got);
    if (n == 0) Refuse("the file ended while it was read");
    got += n;
  }
  return out;
}

// Where the central directory is, as the end records give it.
struct Directory {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
};

// The one end record whose comment runs exactly to the end of the file. Two such places (a
// comment that holds an end record of its own) are refused: either could be the real one.
uint64_t FindEndRecord(platform::FileReader& file) {
  const uint64_t file_size = static_cast<uint64_t>(file.size());
  if (file_size < kEndSize) Refuse("no end record");
  const uint64_t tail_size = std::min<uint64_t>(file_size, kEndSize + kMaxComment);
  const uint64_t tail_at = file_size - tail_size;
  const std::string tail = ReadAt(file, tail_at, tail_size);
  std::vector<uint64_t> found;
  for (size_t at = 0; at + kEndSize <= tail.size(); ++at) {
    if (Get(tail, at, 4) == kEndSignature && at + kEndSize + Get(tail, at + 20, 2) == tail.size()) {
      found.push_back(tail_at + at);
    }
  }
  if (found.empty()) Refuse("no end record");
  if (found.size() > 1) Refuse("more than one end record");
  return found.front();
}

// A 16- or 32-bit field of the end record that the zip64 end record holds instead when it is
// saturated; otherwise both must agree.
uint64_t Widened(uint64_t narrow, uint64_t saturated, uint64_t wide, const char* what) {
  if (narrow != saturated && narrow != wide)
    Refuse(std::string("zip64 end record disagrees on ") + what);
  return wide;
}

Directory ReadEnd(platform::FileReader& file, uint64_t* directory_end) {
  const uint64_t end_at = FindEndRecord(file);
  const std::string end = ReadAt(file, end_at, kEndSize);
  if (Get(end, 4, 2) != 0 || Get(end, 6, 2) != 0) Refuse("archive spans several disks");
  const uint64_t disk_entries = Get(end, 8, 2), entries = Get(end, 10, 2);
  if (disk_entries != entries) Refuse("archive spans several disks");
  Directory d{Get(end, 16, 4), Get(end, 12, 4), entries};

  const bool zip64 = end_at >= kLocatorSize &&
                     Get(ReadAt(file, end_at - kLocatorSize, 4), 0, 4) == kEnd64LocatorSignature;
  if (!zip64) {
    if (d.entries == kMax16 || d.size == kMax32 || d.offset == kMax32) {
      Refuse("zip64 fields without a zip64 end record");
    }
    *directory_end = end_at;
    return d;
  }
  const uint64_t locator_at = end_at - kLocatorSize;
  const std::string locator = ReadAt(file, locator_at, kLocatorSize);
  if (Get(locator, 4, 4) != 0 || Get(locator, 16, 4) != 1) Refuse("archive spans several disks");
  const uint64_t end64_at = Get(locator, 8, 8);
  const std::string end64 = ReadAt(file, end64_at, kEnd64FixedSize);
  if (Get(end64, 0, 4) != kEnd64Signature) Refuse("zip64 end record missing");
  // The record's size counts what follows its first 12 bytes; it must end at the locator.
  const uint64_t record_size = Get(end64, 4, 8);
  if (record_size < kEnd64FixedSize - 12 || end64_at + 12 + record_size != locator_at) {
    Refuse("zip64 end record does not end at its locator");
  }
  if (Get(end64, 16, 4) != 0 || Get(end64, 20, 4) != 0 || Get(end64, 24, 8) != Get(end64, 32, 8)) {
    Refuse("archive spans several disks");
  }
  d.entries = Widened(d.entries, kMax16, Get(end64, 32, 8), "the entry count");
  d.size = Widened(d.size, kMax32, Get(end64, 40, 8), "the directory size");
  d.offset = Widened(d.offset, kMax32, Get(end64, 48, 8), "the directory offset");
  *directory_end = end64_at;
  return d;
}

// One central entry, with the values its zip64 extra field widens.
struct CentralEntry {
  size_t at = 0;  // in the directory
  size_t size = 0;
  uint16_t flags = 0;
  std::string_view name;
  uint64_t local_offset = 0;
};

// Reads the zip64 extra field of an entry: the fields the fixed part saturates, in order.
void ReadExtras(std::string_view extra, bool wide_sizes[2], uint64_t* local_offset,
                bool wide_offset, bool wide_disk) {
  bool seen = false;
  size_t at = 0;
  while (at < extra.size()) {
    const uint64_t id = Get(extra, at, 2), len = Get(extra, at + 2, 2);
    if (extra.size() - at - 4 < len) Refuse("an extra field runs past its entry");
    if (id == kZip64ExtraId) {
      if (seen) Refuse("two zip64 extra fields in one entry");
      seen = true;
      const std::string_view field = extra.substr(at + 4, len);
      size_t f = 0;
      f += wide_sizes[0] ? 8 : 0;
      f += wide_sizes[1] ? 8 : 0;
      if (wide_offset) {
        *local_offset = Get(field, f, 8);
        f += 8;
      }
      if (wide_disk && Get(field, f, 4) != 0) Refuse("archive spans several disks");
      f += wide_disk ? 4 : 0;
      if (f > field.size()) Refuse("zip64 extra field too short");
    }
    at += 4 + len;
  }
  if ((wide_offset || wide_disk) && !seen) Refuse("zip64 extra field missing");
}

std::vector<CentralEntry> ReadCentral(std::string_view dir, uint64_t count) {
  std::vector<CentralEntry> entries;
  size_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (Get(dir, at, 4) != kCentralSignature) Refuse("directory entry damaged");
    const size_t name_len = Get(dir, at + 28, 2), extra_len = Get(dir, at + 30, 2),
                 comment_len = Get(dir, at + 32, 2);
    CentralEntry e;
    e.at = at;
    e.size = kCentralSize + name_len + extra_len + comment_len;
    if (dir.size() - at < e.size) Refuse("directory entry runs past the directory");
    e.flags = static_cast<uint16_t>(Get(dir, at + 8, 2));
    e.name = dir.substr(at + kCentralSize, name_len);
    e.local_offset = Get(dir, at + 42, 4);
    const uint64_t disk = Get(dir, at + 34, 2);
    if (disk != 0 && disk != kMax16) Refuse("archive spans several disks");
    bool wide_sizes[2] = {Get(dir, at + 24, 4) == kMax32, Get(dir, at + 20, 4) == kMax32};
    ReadExtras(dir.substr(at + kCentralSize + name_len, extra_len), wide_sizes, &e.local_offset,
               e.local_offset == kMax32, disk == kMax16);
    entries.push_back(e);
    at += e.size;
  }
  if (at != dir.size()) Refuse("directory holds more than its entries");
  return entries;
}

// Where a 16-bit flags field is rewritten, and with what.
struct Patch {
  uint64_t offset;
  uint16_t flags;
};

// The local header of `e` must be a local header of the same name with the same UTF-8 flag,
// wholly before the directory.
void CheckLocal(platform::FileReader& file, const CentralEntry& e, uint64_t directory_offset) {
  if (e.local_offset > directory_offset || directory_offset - e.local_offset < kLocalSize) {
    Refuse("local header outside the entries");
  }
  const std::string header = ReadAt(file, e.local_offset, kLocalSize);
  if (Get(header, 0, 4) != kLocalSignature) Refuse("local header missing");
  const uint64_t name_len = Get(header, 26, 2), extra_len = Get(header, 28, 2);
  if (directory_offset - e.local_offset - kLocalSize < name_len + extra_len) {
    Refuse("local header runs into the directory");
  }
  if (ReadAt(file, e.local_offset + kLocalSize, name_len) != e.name) {
    Refuse("local header names another entry");
  }
  if ((Get(header, 6, 2) & kUtf8Flag) != (e.flags & kUtf8Flag)) {
    Refuse("local header disagrees on the UTF-8 flag");
  }
}

std::string Flags(uint16_t flags) {
  return std::string{static_cast<char>(flags & 0xFF), static_cast<char>(flags >> 8)};
}

}  // namespace

void ClearUtf8Flags(const std::string& archive, const std::set<std::string>& names) {
  if (names.empty()) return;
  std::vector<Patch> patches;
  {
    platform::FileReader file(archive);
    uint64_t directory_end = 0;
    const Directory d = ReadEnd(file, &directory_end);
    if (d.offset > directory_end || directory_end - d.offset != d.size) {
      Refuse("directory does not end where the end record begins");
    }
    const std::string dir = ReadAt(file, d.offset, d.size);
    for (const CentralEntry& e : ReadCentral(dir, d.entries)) {
      if ((e.flags & kUtf8Flag) == 0 || names.count(std::string(e.name)) == 0) continue;
      CheckLocal(file, e, d.offset);
      const uint16_t cleared = static_cast<uint16_t>(e.flags & ~kUtf8Flag);
      patches.push_back({d.offset + e.at + 8, cleared});
      const std::string local_flags = ReadAt(file, e.local_offset + 6, 2);
      patches.push_back(
          {e.local_offset + 6, static_cast<uint16_t>(Get(local_flags, 0, 2) & ~kUtf8Flag)});
    }
  }
  for (const Patch& p : patches) {
    platform::WriteAt(archive, static_cast<int64_t>(p.offset), Flags(p.flags));
  }
}

}  // namespace qv::packwell
