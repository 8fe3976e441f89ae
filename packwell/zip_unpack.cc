#include "packwell/zip_unpack.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "packwell/ansi_text.h"
#include "packwell/zip_archive.h"
#include "packwell/zip_names.h"
#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/files.h"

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

struct Selected {
  zip_uint64_t index;
  std::string output;  // full ANSI path
  int64_t size;
  time_t mtime;
  bool read_only;
};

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
                                StoredReadOnly(archive.get(), index)});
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

int Percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 100;
  return static_cast<int>(part * 100 / whole);
}

}  // namespace

RunEnd UnpackArchive(const UnpackJob& job, UnpackEvents& events) {
  const ZipArchive archive(job.archive, ZIP_RDONLY);
  const std::vector<Selected> selected = Select(job, archive);
  int64_t total = 0, done = 0;
  for (const Selected& s : selected) total += s.size;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::string made_folder = job.target;  // the last folder known to exist
  for (const Selected& s : selected) {
    if (events.Cancelled()) return RunEnd::kCancelled;
    if (!events.Begin(s.output)) {
      done += s.size;
      continue;
    }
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
    EntryFile entry(archive, s.index, s.output);
    int64_t written = 0;
    events.Progress(RunProgress{s.output, 0, Percent(done, total)});
    while (size_t n = entry.Read(buffer.get(), kChunk)) {
      writer->Write(buffer.get(), n);
      written += static_cast<int64_t>(n);
      events.Progress(RunProgress{s.output, Percent(written, s.size), Percent(done + written, total)});
      if (events.Cancelled()) return RunEnd::kCancelled;
    }
    // Set on the open file: a rename keeps it, and no second path lookup is needed.
    if (s.mtime != 0) writer->SetModificationTime(s.mtime);
    writer->Commit();
    done += s.size;
    if (s.read_only) platform::SetReadOnly(s.output);
  }
  return RunEnd::kDone;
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
