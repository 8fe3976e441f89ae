#include "packwell/zip_pack.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "packwell/ansi_text.h"
#include "packwell/deflate_ahead.h"
#include "packwell/file_search.h"
#include "packwell/zip_archive.h"
#include "packwell/zip_name_flags.h"
#include "packwell/zip_names.h"
#include "packwell/zip_read_source.h"
#include "platform/bulk_allocation.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/usable_cores.h"

namespace qv::packwell {
namespace {

constexpr int kDeflateLevel = 6;  // the normal level
// Attributes as a Unix zip tool records them: a regular file's mode in the high word and the
// archive bit (plus read-only when the file is) in the low byte.
constexpr zip_uint32_t kRegularFile = 0100000;
constexpr zip_uint32_t kDosArchive = 0x20;
constexpr zip_uint32_t kDosReadOnly = 0x01;

// libzip's report of the whole write as a fraction, turned into the current entry and both
// percentages. libzip gives every entry an equal share of the fraction; the run's percentage
// follows the bytes instead, so that a few large files do not leave it standing near the end:
// a file added by the run counts with its size, an entry kept from the archive with the bytes
// copied for it.
struct ProgressState {
  PackEvents* events = nullptr;
  std::vector<std::string> items;  // by entry index
  std::vector<int64_t> bytes;      // by entry index
  std::vector<int64_t> before;     // by entry index: the bytes of the entries before it
  int64_t total = 0;
  bool cancelled = false;
  // Runs once, after the first report has been handled: the files are read from then on.
  std::function<void()> after_first_report;

  void Weigh() {
    before.assign(bytes.size(), 0);
    total = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      before[i] = total;
      total += bytes[i];
    }
  }
};

void OnProgress(zip_t*, double fraction, void* data) {
  auto* state = static_cast<ProgressState*>(data);
  if (state->items.empty()) return;
  const double n = static_cast<double>(state->items.size());
  double position = fraction * n;
  size_t index = static_cast<size_t>(std::floor(position));
  if (index >= state->items.size()) index = state->items.size() - 1;
  const double within = std::clamp(position - static_cast<double>(index), 0.0, 1.0);
  const double done = static_cast<double>(state->before[index]) +
                      within * static_cast<double>(state->bytes[index]);
  const double whole = state->total > 0 ? done / static_cast<double>(state->total) : fraction;
  state->events->Progress(RunProgress{state->items[index],
                                      static_cast<int>(std::lround(within * 100)),
                                      static_cast<int>(std::lround(whole * 100))});
  if (state->after_first_report) std::exchange(state->after_first_report, nullptr)();
}

int OnCancel(zip_t*, void* data) {
  auto* state = static_cast<ProgressState*>(data);
  if (!state->cancelled) state->cancelled = state->events->Cancelled();
  return state->cancelled ? 1 : 0;
}

// Where each file of the run goes. An entry of the archive as it was before the run is replaced
// by a file of the same name whatever its case; the files of the run are one entry each, except
// where the file system does not tell case apart (the walk then found each name once).
class EntryIndex {
 public:
  void AddEarlier(const std::string& name, zip_uint64_t index) {
    earlier_.emplace(FoldCase(name), index);
  }
  // The entry a file of this name replaces, if any.
  std::optional<zip_uint64_t> Find(const std::string& name) const {
    if (auto added = added_.find(Key(name)); added != added_.end()) return added->second;
    if (auto earlier = earlier_.find(FoldCase(name)); earlier != earlier_.end()) {
      if (replaced_.count(earlier->second) == 0) return earlier->second;
    }
    return std::nullopt;
  }
  void Added(const std::string& name, zip_uint64_t index) {
    added_.emplace(Key(name), index);
    replaced_.insert(index);
  }

 private:
  static std::string Key(const std::string& name) {
    return platform::NamesTellCaseApart() ? name : FoldCase(name);
  }
  std::unordered_map<std::string, zip_uint64_t> earlier_;  // folded name
  std::unordered_map<std::string, zip_uint64_t> added_;
  std::set<zip_uint64_t> replaced_;
};

// Where the data of the run's new entries comes from: files are deflated by a crew of worker
// threads ahead of the write (whole, or in pieces when large); empty and store-only files are
// read while the archive is written, as plain files.
class EntrySources {
 public:
  zip_source_t* Make(const FoundFile& file, bool store, std::string* unreadable) {
    if (store || file.size <= 0) {
      return PackFileSource(file.path, file.size, file.modified, unreadable);
    }
    if (file.size > DeflateAhead::kWholeFileLimit) {
      const size_t first = crew_.AddPieces(file.path, file.size);
      last_slots_.clear();
      for (size_t i = 0; i < DeflateAhead::PieceCount(file.size); ++i) {
        last_slots_.push_back(first + i);
      }
      return PiecedFileSource(crew_, first, file.path, file.size, file.modified, unreadable);
    }
    last_slots_ = {crew_.Add(file.path, file.size)};
    return DeflatedFileSource(crew_, last_slots_.front(), file.path, file.size, file.modified,
                              unreadable);
  }
  // The source made last now fills the entry at `index`.
  void Placed(zip_uint64_t index) {
    slots_of_entry_[index] = std::move(last_slots_);
    last_slots_.clear();
  }
  // Sets the crew to the entries in the order the archive writes them (by index).
  void Start() {
    std::vector<size_t> order;
    for (const auto& [index, slots] : slots_of_entry_) {
      order.insert(order.end(), slots.begin(), slots.end());
    }
    crew_.Start(order, platform::UsableCores());
  }

 private:
  DeflateAhead crew_;
  std::vector<size_t> last_slots_;
  std::map<zip_uint64_t, std::vector<size_t>> slots_of_entry_;
};

zip_uint64_t AddFile(ZipArchive& archive, EntryIndex& entries, EntrySources& sources,
                     const FoundFile& file, std::string* unreadable) {
  zip_t* za = archive.get();
  try {
    platform::NativePath(file.path);
  } catch (const platform::CodePageError&) {
    throw ZipError("file name is not valid text: " + platform::AnsiToUtf8Lossy(file.path));
  }
  const bool store = IsStoreOnly(file.entry_name);
  zip_source_t* source = sources.Make(file, store, unreadable);
  const zip_flags_t name_flags = ZIP_FL_ENC_RAW;
  zip_int64_t index;
  if (const std::optional<zip_uint64_t> found = entries.Find(file.entry_name)) {
    index = static_cast<zip_int64_t>(*found);
    if (zip_file_replace(za, *found, source, 0) != 0) {
      zip_source_free(source);
      throw archive.Error("cannot replace '" + file.entry_name + "' in");
    }
    // The stored name takes the spelling of the file that replaced it.
    zip_file_rename(za, *found, file.entry_name.c_str(), name_flags);
  } else {
    index = zip_file_add(za, file.entry_name.c_str(), source, name_flags);
    if (index < 0) {
      zip_source_free(source);
      throw archive.Error("cannot add '" + file.entry_name + "' to");
    }
  }
  entries.Added(file.entry_name, static_cast<zip_uint64_t>(index));
  const zip_uint64_t i = static_cast<zip_uint64_t>(index);
  sources.Placed(i);
  platform::FileAttributes attributes;
  const bool read_only = platform::ReadAttributes(file.path, &attributes) &&
                         attributes.read_only;
  const zip_uint32_t mode = kRegularFile | (read_only ? 0444 : 0644);
  if (zip_set_file_compression(za, i, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                               store ? 0 : kDeflateLevel) != 0 ||
      zip_file_set_mtime(za, i, static_cast<time_t>(file.modified), 0) != 0 ||
      zip_file_set_external_attributes(
          za, i, 0, ZIP_OPSYS_UNIX,
          (mode << 16) | kDosArchive | (read_only ? kDosReadOnly : 0)) != 0) {
    throw archive.Error("cannot set up '" + file.entry_name + "' in");
  }
  return i;
}

std::string StoredName(zip_t* za, zip_uint64_t index) {
  const char* name = zip_get_name(za, index, ZIP_FL_ENC_RAW);
  return name == nullptr ? std::string() : std::string(name);
}

}  // namespace

RunEnd PackArchive(const PackJob& job, PackEvents& events) {
  const std::vector<FoundFile> files = FindPackFiles(job.patterns, job.subfolders, job.archive);
  // Declared before the archive, so the crew outlives every source that the archive frees.
  EntrySources sources;
  // Replacing starts from an empty archive that takes the old one's place only when complete,
  // so a stopped or failed run leaves an earlier archive as it was.
  ZipArchive archive(job.archive, ZIP_CREATE | (job.replace_existing ? ZIP_TRUNCATE : 0),
                     job.forced);
  zip_t* za = archive.get();
  ProgressState state;
  state.events = &events;
  std::set<std::string> cp936_names;  // added names outside ASCII
  EntryIndex entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    state.items.push_back(StoredName(za, index));
    entries.AddEarlier(state.items.back(), index);
    zip_stat_t st;
    zip_stat_init(&st);
    const bool sized = zip_stat_index(za, index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE);
    state.bytes.push_back(sized ? static_cast<int64_t>(st.comp_size) : 0);
  }
  std::string unreadable;  // the file whose source could not be opened at the write
  size_t added = 0;
  for (const FoundFile& file : files) {
    if (!events.Begin(file.path)) continue;
    const zip_uint64_t index = AddFile(archive, entries, sources, file, &unreadable);
    ++added;
    if (index >= state.items.size()) {
      state.items.resize(index + 1);
      state.bytes.resize(index + 1);
    }
    state.items[index] = file.path;
    state.bytes[index] = file.size;
    for (char c : file.entry_name) {
      if (static_cast<unsigned char>(c) >= 0x80) cp936_names.insert(file.entry_name);
    }
  }
  // A new archive of nothing is no archive: the write would delete the one it replaces and
  // leave none, so the run fails and leaves an earlier archive as it was.
  if (job.replace_existing && added == 0) throw ZipError("no file to pack");
  state.Weigh();
  // The crew starts reading the files when the write starts, after its first report, as a
  // writer without a crew would; a source opened before that is compressed where it is opened.
  state.after_first_report = [&sources] { sources.Start(); };
  zip_register_progress_callback_with_state(za, 0.001, OnProgress, nullptr, &state);
  zip_register_cancel_callback_with_state(za, OnCancel, nullptr, &state);
  {
    // libzip sets up a compressor for every entry.
    const platform::BulkAllocationScope bulk;
    try {
      if (!archive.Close()) return RunEnd::kCancelled;
    } catch (const ZipError& e) {
      if (!unreadable.empty()) throw MissingFileError(unreadable, e.what());
      throw;
    }
  }
  if (platform::FileExists(job.archive)) ClearUtf8Flags(job.archive, cp936_names);
  events.MoveBegin();
  return RunEnd::kDone;
}

}  // namespace qv::packwell
