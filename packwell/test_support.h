// Helpers for the Packwell tests: a scratch folder, small files, archives made directly with
// libzip (including ones no writer of ours would make), running the outside zip tools, and
// what the scripted UI recorded of the progress window.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace qv::packwell::testing {

// A scratch folder that is made writable again before it goes, since tests leave read-only
// files and folders in it.
class ScratchFolder : public qv::testing::ScratchFolder {
 public:
  ~ScratchFolder();
};

// Writes a file, creating its folders; sets its modification time when `mtime` is not 0.
void WriteFile(const std::string& path, const std::string& bytes, int64_t mtime = 0);
std::string ReadFile(const std::string& path);
// Contents larger than a read buffer: `size` random bytes (fixed seed), and numbered lines of
// text of at least `size` bytes.
std::string NoiseBytes(size_t size, unsigned seed);
std::string TextLines(size_t size);
// The moment a local date and time names, in the zone the process runs in (summer time as
// the zone has it then).
int64_t LocalMoment(int year, int month, int day, int hour, int minute, int second);
// Whether two paths name the same place but for how their separators are written ('/' and
// the system's own on Windows).
bool SamePath(const std::string& a, const std::string& b);
// Every file below `folder` as its relative path ('/'), sorted.
std::vector<std::string> FilesBelow(const std::string& folder);

// An archive with exactly these entries (raw names; deflated, or stored when `stored`),
// written by libzip.
void MakeZip(const std::string& path,
             const std::vector<std::pair<std::string, std::string>>& entries,
             bool stored = false);

// Appends `value` in `width` bytes, lowest first.
void PutLittleEndian(std::string* out, uint64_t value, int width);
// An archive of one deflated entry "big" whose raw data is `deflated`, stated as `contents`
// (its size, or `stated_size` when given, and its CRC); `records` central records (named
// apart) all lead to the one local entry.
std::string OneEntryZip(const std::string& contents, const std::string& deflated,
                        int64_t stated_size = -1, int records = 1);

struct StoredEntry {
  std::string name;  // raw stored bytes
  int64_t size;
  int method;  // 0 stored, 8 deflated
  int64_t mtime;
};
// The entries of an archive as libzip reads them; throws when it cannot be opened.
std::vector<StoredEntry> ReadZip(const std::string& path);

// The threads of this process now (workers of a run must all be gone when it returns).
size_t ThreadCount();
// The threads of this process once those a run joined have left the listing: a joined thread
// can stay listed a moment after the join returns (under a user-mode emulator it does, since
// the emulator wakes the joiner before its own thread ends). Waits up to 5 s for the count to
// come down to `before` and returns it; a worker left running still shows.
size_t ThreadCountOnceSettled(size_t before);

// Runs a shell command line; returns its exit status and puts its standard output in *out.
int RunCommand(const std::string& command, std::string* out = nullptr);
// A path quoted for the shell.
std::string Quote(const std::string& text);

// What the scripted UI recorded, seen from its newest progress window.
struct WindowRecord {
  int id = 0;  // 0: no progress window was made
  std::vector<std::string> lines;
  // The value last set on a property ("Control.Property", or ".Property" for the window).
  std::string Last(const std::string& key) const;
  bool Has(const std::string& line) const;
  bool Shown() const { return Has("show|" + std::to_string(id)); }
  bool Hidden() const { return Has("hide|" + std::to_string(id)); }
};
WindowRecord LastWindow();

}  // namespace qv::packwell::testing
