/*
 * Test helpers for the Packwell tests. They build inputs (files with chosen times, deterministic
 * bytes, archives written through libzip or byte by byte), read results back (file trees, archive
 * entries, thread counts) and run shell commands. WindowRecord parses the lines the scripted UI
 * records, picked out by LastWindow, and PutLittleEndian is the byte writer OneEntryZip uses for
 * every header field.
 */
#include "packwell/test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/files.h"
#include "platform/thread_count.h"
#include "platform/ui_script.h"

namespace qv::packwell::testing {

#ifdef _WIN32
// Every child is made writable, recursing into folders, before the base class destructor runs
// after this body and removes the tree.
ScratchFolder::~ScratchFolder() {
  std::function<void(const std::string&)> clear = [&](const std::string& dir) {
    for (const auto& e : platform::ListDirectory(dir)) {
      const std::string child = platform::JoinPath(dir, e.name);
      platform::ClearReadOnly(child);
      if (e.directory) clear(child);
    }
  };
  if (platform::DirectoryExists(path())) clear(path());
}
#else
// The quiet recursive chmod restores owner write on everything left read-only, so the base
// destructor can remove it; a failure here is ignored.
ScratchFolder::~ScratchFolder() { RunCommand("chmod -R u+w " + Quote(path()) + " 2>/dev/null"); }
#endif

void WriteFile(const std::string& path, const std::string& bytes, int64_t mtime) {
  platform::CreateDirectories(platform::ParentPath(path));
  platform::WriteWholeFile(path, bytes);
  // An mtime of 0 leaves the time the write gave the file.
  if (mtime != 0) platform::SetModificationTime(path, mtime);
}

std::string NoiseBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string noise(size, '\0');
  // The seeded mt19937 makes the bytes repeat for the same seed; each byte keeps the low 8 bits of
  // a 32-bit draw.
  for (char& c : noise) c = static_cast<char>(random());
  return noise;
}

std::string TextLines(size_t size) {
  std::string text;
  while (text.size() < size) text += "line of text " + std::to_string(text.size()) + "\n";
  return text;
}

int64_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime pick summer time for that date. For 2021-01-02 the fields hold tm_year 121 and
  // tm_mon 0, and mktime returns -1 when the moment cannot be represented.
  t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t));
}

std::string ReadFile(const std::string& path) { return platform::ReadWholeFile(path); }

bool SamePath(const std::string& a, const std::string& b) {
  // Only separators are normalised: case, "." and ".." still make paths differ.
  return platform::WithNativeSeparators(a) == platform::WithNativeSeparators(b);
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> out;
  std::function<void(const std::string&, const std::string&)> walk =
      [&](const std::string& dir, const std::string& prefix) {
        for (const auto& e : platform::ListDirectory(dir)) {
          if (e.directory) {
            // Relative names always use '/', whatever the system; folders themselves are not
            // listed, so empty ones leave no trace.
            walk(platform::JoinPath(dir, e.name), prefix + e.name + "/");
          } else {
            out.push_back(prefix + e.name);
          }
        }
      };
  // A missing folder yields an empty list rather than an error.
  if (platform::DirectoryExists(folder)) walk(folder, "");
  std::sort(out.begin(), out.end());
  return out;
}

void MakeZip(const std::string& path,
             const std::vector<std::pair<std::string, std::string>>& entries, bool stored) {
  int error = 0;
  // ZIP_TRUNCATE replaces any archive already at `path`.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (za == nullptr) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, bytes] : entries) {
    // With freep 0 libzip does not own the bytes, and it reads them only at zip_close, so
    // `entries` must outlive this call, which it does as a caller's reference.
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    if (src == nullptr || zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW) < 0) {
      zip_source_free(src);
      zip_discard(za);
      throw std::runtime_error("cannot add " + name);
    }
    // zip_file_add appends, so the new entry's index is the count minus one; without `stored`
    // libzip's default compression applies.
    if (stored) zip_set_file_compression(za, zip_get_num_entries(za, 0) - 1, ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) {
    // A failed zip_close leaves the handle open, so it is discarded here before throwing.
    zip_discard(za);
    throw std::runtime_error("cannot write " + path);
  }
}

std::vector<StoredEntry> ReadZip(const std::string& path) {
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (za == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<StoredEntry> out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    // ZIP_FL_ENC_RAW returns the name bytes as stored, with no code-page conversion.
    zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st);
    out.push_back({st.name, static_cast<int64_t>(st.size), st.comp_method,
                   static_cast<int64_t>(st.mtime)});
  }
  zip_discard(za);
  return out;
}

size_t ThreadCount() { return platform::ThreadsOfThisProcess(); }

size_t ThreadCountOnceSettled(size_t before) {
  size_t now = ThreadCount();
  // Polls up to 500 times at 10 ms, 5 s in all, stopping as soon as the count is at or below
  // `before`.
  for (int i = 0; i < 500 && now > before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = ThreadCount();
  }
  return now;
}

#ifndef _WIN32  // the tests that run outside tools run on Linux only
int RunCommand(const std::string& command, std::string* out) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (out != nullptr) *out = text;
  // -1 also covers a failed popen and a child ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

#endif

std::string WindowRecord::Last(const std::string& key) const {
  std::string value;
  const std::string prefix = "set|" + std::to_string(id) + "|" + key + "|";
  for (const auto& l : lines) {
    // A match must start the line; a later match overwrites an earlier one, and no match leaves
    // the result empty. For id 3 and key "Label1.Caption" the prefix is "set|3|Label1.Caption|".
    if (l.rfind(prefix, 0) == 0) value = l.substr(prefix.size());
  }
  return value;
}

bool WindowRecord::Has(const std::string& line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

WindowRecord LastWindow() {
  WindowRecord r;
  r.lines = platform::ui::Script()->Records();
  for (const auto& l : r.lines) {
    if (l.rfind("create|", 0) == 0 && l.substr(l.rfind('|') + 1) == "Tmain") {
      // stoi reads the digits after "create|" and stops at the next '|'; a later create of a main
      // window replaces the id, so the newest wins.
      r.id = std::stoi(l.substr(7));
    }
  }
  return r;
}

void PutLittleEndian(std::string* out, uint64_t value, int width) {
  // Bytes beyond `width` are dropped: 0x0102 in width 2 gives 0x02 then 0x01.
  for (int i = 0; i < width; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string OneEntryZip(const std::string& contents, const std::string& deflated,
                        int64_t stated_size, int records) {
  // The CRC is taken over the uncompressed contents, as a ZIP header states it, not over
  // `deflated`.
  const uint32_t crc = static_cast<uint32_t>(crc32(
      0, reinterpret_cast<const Bytef*>(contents.data()), static_cast<uInt>(contents.size())));
  // A negative stated_size states the real size; any other value lets a test declare a wrong one.
  const uint64_t size = stated_size >= 0 ? static_cast<uint64_t>(stated_size) : contents.size();
  std::string b;
  const auto fields = [&](std::string* out) {
    PutLittleEndian(out, 20, 2);
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, 8, 2);
    PutLittleEndian(out, 0x5021, 4);
    PutLittleEndian(out, crc, 4);
    PutLittleEndian(out, deflated.size(), 4);
    PutLittleEndian(out, size, 4);
    PutLittleEndian(out, 3, 2);
    PutLittleEndian(out, 0, 2);
  };
  // Local file header signature; the name "big" and the raw data follow with no extra field.
  PutLittleEndian(&b, 0x04034b50, 4);
  fields(&b);
  b += "big" + deflated;
  // Offset where the central directory starts, written into the end record.
  const size_t directory = b.size();
  for (int r = 0; r < records; ++r) {
    PutLittleEndian(&b, 0x02014b50, 4);
    PutLittleEndian(&b, 20, 2);
    fields(&b);
    PutLittleEndian(&b, 0, 2);
    PutLittleEndian(&b, 0, 2);
    PutLittleEndian(&b, 0, 2);
    PutLittleEndian(&b, 0, 4);
    // Local header offset 0, so every record leads back to the single local entry.
    PutLittleEndian(&b, 0, 4);
    // Names of the same length as the local entry's, each its own.
    b += r == 0
             ? std::string("big")
             : std::string{static_cast<char>('c' + r / 100), static_cast<char>('0' + r / 10 % 10),
                           static_cast<char>('0' + r % 10)};
  }
  const size_t directory_size = b.size() - directory;
  PutLittleEndian(&b, 0x06054b50, 4);
  PutLittleEndian(&b, 0, 4);
  // The count is written in 2 bytes, so a records value above 65535 loses its high bytes.
  PutLittleEndian(&b, records, 2);
  PutLittleEndian(&b, records, 2);
  PutLittleEndian(&b, directory_size, 4);
  PutLittleEndian(&b, directory, 4);
  PutLittleEndian(&b, 0, 2);
  return b;
}

}  // namespace qv::packwell::testing
