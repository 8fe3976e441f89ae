#include "packwell/zip_unpack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "packwell/ansi_text.h"
#include "packwell/inflate_ahead.h"
#include "packwell/large_entry.h"
#include "packwell/zip_archive.h"
#include "packwell/zip_names.h"
#include "platform/code_page.h"
#include "platform/confined_folder.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/path_rules.h"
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
  std::vector<std::string> folders;  // the folders from the target to the file
  std::string name;                  // the file's name in the last of them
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

std::string EntryText(const std::string& name, const ZipArchive& archive) {
  return "entry '" + platform::AnsiToUtf8Lossy(name) + "' of '" +
         platform::AnsiToUtf8Lossy(archive.path()) + "'";
}

// Refuses an archive whose entries cannot each have bytes of their own: the local entries
// (their headers and data) and the central records cannot add up to more than the file holds.
// Entries that share their data (one local entry named by many records) fail this, so an
// archive of a few kilobytes cannot unpack as gigabytes of the same bytes read over and over.
void CheckEntriesApart(const ZipArchive& archive) {
  constexpr uint64_t kLocalHeader = 30, kCentralRecord = 46, kEndRecord = 22;
  const int64_t file_size = platform::FileSize(archive.path());
  if (file_size < 0) return;  // libzip met no fault reading it: nothing to compare with
  uint64_t needed = kEndRecord;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count && needed <= static_cast<uint64_t>(file_size); ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_RAW, &st) != 0 ||
        !(st.valid & ZIP_STAT_COMP_SIZE)) {
      continue;  // its reading reports the fault
    }
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    const uint64_t name_size = name != nullptr ? std::strlen(name) : 0;
    // Sizes beyond any file read as too large rather than wrapping round.
    needed += kLocalHeader + kCentralRecord + name_size +
              std::min<uint64_t>(st.comp_size, uint64_t{1} << 62);
  }
  if (needed > static_cast<uint64_t>(file_size)) {
    throw ZipError("cannot read '" + platform::AnsiToUtf8Lossy(archive.path()) +
                   "': entries overlap or reach past its end");
  }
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
      throw ZipError(EntryText(name, archive) + " would be written outside the target folder");
    }
    if (path->empty() || !Wanted(job, patterns, *path)) continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, 0, &st) != 0) {
      throw archive.Error("cannot read entry '" + *path + "' of");
    }
    std::vector<std::string> parts = EntryPathParts(*path);
    // Every name is checked before anything is written: a run never stops half-way at a
    // name that cannot be made.
    for (const std::string& part : parts) {
      if (!platform::CanNameFile(part)) {
        throw ZipError(EntryText(name, archive) + " has a name that cannot be written here");
      }
    }
    std::string file = std::move(parts.back());
    parts.pop_back();
    if (!job.keep_folders) parts.clear();
    std::string output = job.target;
    for (const std::string& folder : parts) output += folder + platform::PathSeparator();
    output += file;
    selected.push_back(Selected{index, std::move(output), std::move(parts), std::move(file),
                                (st.valid & ZIP_STAT_SIZE) ? static_cast<int64_t>(st.size) : 0,
                                (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0,
                                StoredReadOnly(archive.get(), index), DeflatedEntry(st)});
  }
  // A file where another entry needs a folder (or the other way round) cannot be written.
  std::set<std::string> files, folders;
  for (const Selected& s : selected) {
    std::string folder;
    for (const std::string& part : s.folders) {
      folder += part + '/';
      folders.insert(folder);
    }
    files.insert(folder + s.name + '/');
  }
  for (const std::string& file : files) {
    if (folders.contains(file)) {
      throw ZipError(EntryText(file.substr(0, file.size() - 1), archive) +
                     " is both a file and a folder");
    }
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
  // Frees what the crew holds for entry `k` (an entry that is skipped, or written); one not
  // yet read ahead never will be.
  void Drop(size_t k) {
    if (tickets_[k]) crew_.Release(*tickets_[k]);
    tickets_[k].reset();
    if (next_ <= k) next_ = k + 1;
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

ZipError SizeMismatch(const ZipArchive& archive, const Selected& s) {
  zip_error_t error;
  zip_error_init_with_code(&error, ZIP_ER_INCONS);
  ZipError failure("cannot read '" + platform::AnsiToUtf8Lossy(s.output) + "' from '" +
                   platform::AnsiToUtf8Lossy(archive.path()) + "': " + zip_error_strerror(&error) +
                   " (the data is not of the stated size)");
  zip_error_fini(&error);
  return failure;
}

// The folders of the target that the entries are written into, entered one by one without
// following a link: a link placed in the target (before the run or during it) fails the entry
// that would be written through it, and nothing is written outside the target.
class TargetFolders {
 public:
  explicit TargetFolders(const std::string& target) : root_(target) {}

  // The folder of these components below the target, made where missing.
  const platform::ConfinedFolder& Enter(const std::vector<std::string>& folders) {
    size_t same = 0;
    while (same < open_.size() && same < folders.size() && names_[same] == folders[same]) {
      ++same;
    }
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(same), open_.end());
    names_.resize(same);
    for (size_t i = same; i < folders.size(); ++i) {
      open_.push_back((open_.empty() ? root_ : open_.back()).Enter(folders[i]));
      names_.push_back(folders[i]);
    }
    return open_.empty() ? root_ : open_.back();
  }

 private:
  platform::ConfinedFolder root_;
  std::vector<platform::ConfinedFolder> open_;  // the folders entered, one per level
  std::vector<std::string> names_;
};

RunEnd UnpackEntries(const UnpackJob& job, UnpackEvents& events) {
  const ZipArchive archive(job.archive, ZIP_RDONLY);
  CheckEntriesApart(archive);
  const std::vector<Selected> selected = Select(job, archive);
  int64_t total = 0, done = 0;
  for (const Selected& s : selected) total += s.size;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::optional<TargetFolders> folders;  // opened at the first entry written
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
    if (!folders) folders.emplace(job.target);
    const platform::ConfinedFolder& folder = folders->Enter(s.folders);
    // Every file is written under a temporary name in its folder and takes its own name only
    // when complete: a run that fails or is stopped (or killed) leaves no part of a file
    // under an entry's name.
    std::unique_ptr<platform::FileWriter> writer;
    switch (folder.Look(s.name)) {
      case platform::ConfinedFolder::Kind::kNone:
        writer = std::make_unique<platform::FileWriter>(folder, s.name,
                                                        platform::FileWriter::Target::kNewName);
        // Nothing older is at stake: the new file is not forced to the disk.
        writer->SkipForcing();
        break;
      case platform::ConfinedFolder::Kind::kFile:
      case platform::ConfinedFolder::Kind::kLink: {
        const ExistingFile answer = events.FileExists(s.output);
        if (answer == ExistingFile::kCancel) return RunEnd::kCancelled;
        if (answer == ExistingFile::kSkip) {
          ahead.Drop(k);
          done += s.size;
          continue;
        }
        // An existing file is replaced only by a complete one. The run replaces a read-only
        // file too (it was told to overwrite), but never anything through a link: the writer
        // refuses a link.
        folder.ClearReadOnly(s.name);
        writer = std::make_unique<platform::FileWriter>(folder, s.name,
                                                        platform::FileWriter::Target::kReplace);
        break;
      }
      default:
        throw ZipError("cannot create '" + platform::AnsiToUtf8Lossy(s.output) +
                       "': something other than a file has its name");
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
      // Data that goes on past the stated size is damage, whichever way it was read.
      if (static_cast<int64_t>(n) > s.size - written) throw SizeMismatch(archive, s);
      writer->Write(piece, n);
      written += static_cast<int64_t>(n);
      events.Progress(RunProgress{s.output, Percent(written, s.size), Percent(done + written, total)});
      if (events.Cancelled()) return RunEnd::kCancelled;
    }
    if (written != s.size) throw SizeMismatch(archive, s);
    ahead.Drop(k);
    // Set on the open file: a rename keeps it, and no second path lookup is needed.
    if (s.mtime != 0) writer->SetModificationTime(s.mtime);
    writer->Commit();
    done += s.size;
    if (s.read_only) folder.SetReadOnly(s.name);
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
