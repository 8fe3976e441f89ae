#include "packwell/zip_unpack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "packwell/ansi_text.h"
#include "packwell/inflate_ahead.h"
#include "packwell/large_entry.h"
#include "packwell/zip_archive.h"
#include "packwell/zip_names.h"
#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/usable_cores.h"

namespace qv::packwell {
namespace {

constexpr size_t kChunk = 1 << 18;

bool HasHighBytes(const char* text) {
  for (; *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) >= 0x80) return true;
  }
  return false;
}

// The entry's name in CP936. A name flagged UTF-8 is the one libzip hands back unchanged under
// the strict reading too; every other name is taken as the CP936 bytes it is.
std::string EntryName(const ZipArchive& archive, zip_uint64_t index) {
  const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
  if (raw == nullptr) throw archive.Error("cannot read an entry name of");
  if (!HasHighBytes(raw)) return raw;
  const char* strict = zip_get_name(archive.get(), index, ZIP_FL_ENC_STRICT);
  if (strict == nullptr || std::strcmp(raw, strict) != 0) return raw;
  try {
    return platform::Utf8ToAnsi(raw);
  } catch (const platform::CodePageError&) {
    throw ZipError("entry name without a CP936 form in '" +
                   platform::AnsiToUtf8Lossy(archive.path()) + "'");
  }
}

// What an entry read raw needs: its stored size and CRC, and whether the crew inflates it
// whole (or it is read piece by piece).
struct RawDeflate {
  int64_t compressed;
  uint32_t crc;
  bool whole;
};

struct Selected {
  zip_uint64_t index;
  std::string output;  // full ANSI path
  int64_t size;
  time_t mtime;
  bool read_only;
  // Set for a deflated entry that is read raw and inflated here.
  std::optional<RawDeflate> raw;
};

// A deflated, unencrypted entry whose sizes and CRC the directory gives.
std::optional<RawDeflate> DeflatedEntry(const zip_stat_t& st) {
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                   ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & kNeeded) != kNeeded || st.comp_method != ZIP_CM_DEFLATE ||
      st.encryption_method != ZIP_EM_NONE) {
    return std::nullopt;
  }
  const zip_uint64_t limit = static_cast<zip_uint64_t>(InflateAhead::kWholeEntryLimit);
  return RawDeflate{static_cast<int64_t>(st.comp_size), static_cast<uint32_t>(st.crc),
                    st.size <= limit && st.comp_size <= limit};
}

// Whether the entry's stored attributes mark it read-only: the DOS read-only bit, or for an
// entry made on Unix a mode without the owner's write bit.
bool StoredReadOnly(zip_t* za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  const zip_uint32_t mode = attributes >> 16;
  if (opsys == ZIP_OPSYS_UNIX && mode != 0) return (mode & 0200) == 0;
  return (attributes & 0x01) != 0;
}

bool Wanted(const UnpackJob& job, const std::vector<EntryPattern>& patterns,
            const std::string& path) {
  if (!job.patterns) return true;
  for (const EntryPattern& p : patterns) {
    if (p.Matches(path, job.subfolders)) return true;
  }
  return false;
}

std::vector<Selected> Select(const UnpackJob& job, const ZipArchive& archive) {
  std::vector<EntryPattern> patterns;
  if (job.patterns) {
    for (const std::string& p : *job.patterns) patterns.emplace_back(p);
  }
  std::vector<Selected> selected;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    const std::string name = EntryName(archive, index);
    const std::optional<std::string> path = SafeEntryPath(name);
    if (!path) {
      throw ZipError("entry '" + platform::AnsiToUtf8Lossy(name) + "' of '" +
                     platform::AnsiToUtf8Lossy(archive.path()) +
                     "' would be written outside the target folder");
    }
    if (path->empty() || !Wanted(job, patterns, *path)) continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, 0, &st) != 0) {
      throw archive.Error("cannot read entry '" + *path + "' of");
    }
    std::string relative = job.keep_folders ? *path : FileNamePart(*path);
    for (char& c : relative) {
      if (c == '/') c = platform::PathSeparator();
    }
    selected.push_back(Selected{index, job.target + relative,
                                (st.valid & ZIP_STAT_SIZE) ? static_cast<int64_t>(st.size) : 0,
                                (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0,
                                StoredReadOnly(archive.get(), index), DeflatedEntry(st)});
  }
  return selected;
}

class EntryFile {
 public:
  EntryFile(const ZipArchive& archive, zip_uint64_t index, const std::string& output)
      : archive_(archive), output_(output) {
    file_ = zip_fopen_index(archive.get(), index, 0);
    if (file_ == nullptr) throw archive.Error("cannot read '" + Name() + "' from");
  }
  ~EntryFile() {
    if (file_ != nullptr) zip_fclose(file_);
  }
  EntryFile(const EntryFile&) = delete;
  EntryFile& operator=(const EntryFile&) = delete;

  size_t Read(char* buffer, size_t size) {
    const zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0) {
      throw ZipError("cannot read '" + Name() + "' from '" +
                     platform::AnsiToUtf8Lossy(archive_.path()) +
                     "': " + zip_file_strerror(file_));
    }
    return static_cast<size_t>(n);
  }

 private:
  std::string Name() const { return platform::AnsiToUtf8Lossy(output_); }
  const ZipArchive& archive_;
  std::string output_;
  zip_file_t* file_ = nullptr;
};

// The raw deflate data of an entry in a buffer of the crew's, or nothing when it cannot be
// read: the entry then goes the streaming way, which meets the same fault at its turn and
// reports it as ever.
std::optional<Buffer> ReadRaw(const ZipArchive& archive, const Selected& s, InflateAhead& crew) {
  zip_file_t* file = zip_fopen_index(archive.get(), s.index, ZIP_FL_COMPRESSED);
  if (file == nullptr) return std::nullopt;
  const size_t size = static_cast<size_t>(s.raw->compressed);
  Buffer raw = crew.TakeBuffer(size);
  size_t got = 0;
  while (got < size) {
    const zip_int64_t n = zip_fread(file, raw.get() + got, size - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  zip_fclose(file);
  if (got != size) {
    crew.GiveBack(std::move(raw));
    return std::nullopt;
  }
  return raw;
}

// Hands the entries after the current one to the crew while the bytes held stay within the
// budget; the current entry is always handed over (nothing before it is held any more).
class ReadAhead {
 public:
  ReadAhead(const ZipArchive& archive, const std::vector<Selected>& selected)
      : archive_(archive), selected_(selected), crew_(platform::UsableCores(), 2 * kBudget),
        tickets_(selected.size()) {}

  // The ticket of entry `k`, if the crew has it, after reading ahead as far as allowed.
  std::optional<size_t> Reach(size_t k) {
    while (next_ < selected_.size()) {
      const Selected& s = selected_[next_];
      if (s.raw && s.raw->whole) {
        const int64_t need = s.raw->compressed + s.size;
        if (next_ > k && crew_.held() + need > kBudget) break;
        if (std::optional<Buffer> raw = ReadRaw(archive_, s, crew_)) {
          tickets_[next_] = crew_.Submit(std::move(*raw), static_cast<size_t>(s.raw->compressed),
                                         s.size, s.raw->crc);
        }
      }
      ++next_;
    }
    return tickets_[k];
  }
  InflateAhead& crew() { return crew_; }
  // Frees what the crew holds for entry `k` (an entry that is skipped, or written).
  void Drop(size_t k) {
    if (tickets_[k]) crew_.Release(*tickets_[k]);
    tickets_[k].reset();
  }

 private:
  // Enough to keep the crew busy; small enough that the inflated data is written while still
  // in the processor's caches and that the same memory serves entry after entry (a larger
  // read-ahead cost more time than it saved, in page faults and cache misses).
  static constexpr int64_t kBudget = int64_t{4} << 20;
  const ZipArchive& archive_;
  const std::vector<Selected>& selected_;
  InflateAhead crew_;
  std::vector<std::optional<size_t>> tickets_;
  size_t next_ = 0;
};

// Never above 100: a damaged entry can hold more data than its stated size.
int Percent(int64_t part, int64_t whole) {
  if (whole <= 0 || part >= whole) return 100;
  return static_cast<int>(part * 100 / whole);
}

RunEnd UnpackEntries(const UnpackJob& job, UnpackEvents& events) {
  const ZipArchive archive(job.archive, ZIP_RDONLY);
  const std::vector<Selected> selected = Select(job, archive);
  int64_t total = 0, done = 0;
  for (const Selected& s : selected) total += s.size;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::string made_folder = job.target;  // the last folder known to exist
  ReadAhead ahead(archive, selected);  // its crew is joined whichever way the run ends
  std::optional<LargeEntry::Crew> large_crew;  // started at the first large entry
  for (size_t k = 0; k < selected.size(); ++k) {
    const Selected& s = selected[k];
    if (events.Cancelled()) return RunEnd::kCancelled;
    if (!events.Begin(s.output)) {
      ahead.Drop(k);
      done += s.size;
      continue;
    }
    // Reads ahead only once an entry is wanted: a run that only lists names reads no data.
    const std::optional<size_t> ticket = ahead.Reach(k);
    const std::string folder = platform::ParentPath(s.output);
    if (folder != made_folder) {
      if (!platform::DirectoryExists(folder) && !platform::CreateDirectories(folder)) {
        throw ZipError("cannot create folder '" + platform::AnsiToUtf8Lossy(folder) + "'");
      }
      made_folder = folder;
    }
    // Creating the file tells whether the name is taken; only then is it looked at further.
    std::unique_ptr<platform::FileWriter> writer = platform::FileWriter::TryCreateNew(s.output);
    if (writer == nullptr && platform::FileExists(s.output)) {
      const ExistingFile answer = events.FileExists(s.output);
      if (answer == ExistingFile::kCancel) return RunEnd::kCancelled;
      if (answer == ExistingFile::kSkip) {
        ahead.Drop(k);
        done += s.size;
        continue;
      }
      // An existing file is replaced only by a complete one. The run replaces a read-only
      // file too (it was told to overwrite), but never anything through a link.
      if (!platform::IsSymbolicLink(s.output)) platform::ClearReadOnly(s.output);
      writer = std::make_unique<platform::FileWriter>(s.output,
                                                      platform::FileWriter::Target::kReplace);
    } else if (writer == nullptr) {
      // Something other than a file has the name: fails as creating it does.
      writer = std::make_unique<platform::FileWriter>(s.output,
                                                      platform::FileWriter::Target::kNewFile);
    }
    const InflateAhead::Result* inflated = ticket ? &ahead.crew().Wait(*ticket) : nullptr;
    if (inflated != nullptr && !inflated->good) {
      // Damaged data: the streaming read meets the fault and reports it as it always has.
      ahead.Drop(k);
      inflated = nullptr;
    }
    std::optional<LargeEntry> large;
    if (inflated == nullptr && s.raw && !s.raw->whole) {
      if (!large_crew) large_crew.emplace(kChunk);
      large.emplace(archive, LargeEntry::Facts{s.index, s.output, s.size, s.raw->compressed,
                                               s.raw->crc},
                    *large_crew);
    }
    std::optional<EntryFile> entry;
    if (inflated == nullptr && !large) entry.emplace(archive, s.index, s.output);
    int64_t written = 0;
    events.Progress(RunProgress{s.output, 0, Percent(done, total)});
    // The same pieces, progress reports and questions whether the data was inflated by the
    // crew or is read here.
    while (true) {
      size_t n;
      const char* piece = buffer.get();
      if (inflated != nullptr) {
        n = static_cast<size_t>(std::min<int64_t>(s.size - written, kChunk));
        piece = inflated->data.get() + written;
      } else if (large) {
        n = large->Read(piece);
      } else {
        n = entry->Read(buffer.get(), kChunk);
      }
      if (n == 0) break;
      writer->Write(piece, n);
      written += static_cast<int64_t>(n);
      events.Progress(RunProgress{s.output, Percent(written, s.size), Percent(done + written, total)});
      if (events.Cancelled()) return RunEnd::kCancelled;
    }
    ahead.Drop(k);
    // Set on the open file: a rename keeps it, and no second path lookup is needed.
    if (s.mtime != 0) writer->SetModificationTime(s.mtime);
    writer->Commit();
    done += s.size;
    if (s.read_only) platform::SetReadOnly(s.output);
  }
  return RunEnd::kDone;
}

}  // namespace

RunEnd UnpackArchive(const UnpackJob& job, UnpackEvents& events) {
  try {
    return UnpackEntries(job, events);
  } catch (const platform::OsError& e) {
    // An output that cannot be made or written, a name the file system has no form for
    // among them, fails the run as every other refusal of the archive does.
    throw ZipError(e.what());
  }
}

std::vector<std::string> ListArchive(const std::string& path) {
  const ZipArchive archive(path, ZIP_RDONLY);
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    names.push_back(EntryName(archive, static_cast<zip_uint64_t>(i)));
  }
  return names;
}

}  // namespace qv::packwell
