// Tmain, the progress window of every call: its state, its two layouts, the zip runs that the
// entry points use (PackFolder, PackFolderAll, PackList, PackListAsked, Unpack,
// UnpackAllAsked), the deferred job of the compact layout, and the progress events of the
// zip writer and reader. Drawing is the UI service's job; the window holds no drawing code.
//
// Runs never throw: each returns 0 for success (an unpack that the file question's Cancel
// stopped included) and 1 for a failure that the zip layer or the file system reported and for
// a run stopped by closing the window. A pack that fails or is stopped leaves an earlier
// archive as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "packwell/zip_pack.h"
#include "packwell/zip_unpack.h"
#include "platform/ui.h"

namespace qv::packwell {

// Names collected by a listing run; a name that is already there is not added again.
class NameList {
 public:
  void Add(const std::string& name);
  const std::vector<std::string>& items() const { return items_; }
  void Remove(size_t index);

 private:
  std::vector<std::string> items_;
  std::set<std::string> seen_;
};

class Tmain : private PackEvents, private UnpackEvents {
 public:
  // Creates the window hidden, in the full layout, owned by `owner` (0: none).
  // `timer_interval_ms` is how long after showing the timer starts a deferred job.
  Tmain(platform::ui::Service& ui, uint32_t owner, int timer_interval_ms);
  ~Tmain() override;
  Tmain(const Tmain&) = delete;
  Tmain& operator=(const Tmain&) = delete;

  // --- Window state -------------------------------------------------------------------------
  bool AskOverwrite = false;  // unpack runs ask before overwriting an existing file
  bool JobIsPack = false;
  std::function<void(double)> ProgressCallback;  // receives every whole-run percentage
  std::string BasePrefix;                        // cut from the names a listing run collects
  int32_t MissingIndex = 0;
  bool PumpMessages = true;  // progress events process pending window messages
  // The archive packed is the call's temporary one, removed when the call ends: it is put in
  // place without being forced to the disk.
  bool ScratchArchive = false;
  std::vector<std::string> WantedFiles;  // full paths a folder pack may add; empty = all
  std::optional<std::vector<std::string>> JobFiles;
  std::optional<NameList> ListedEntries;
  std::string JobTarget, JobSource, JobArchive;
  int32_t JobNoAsk = 0;
  int32_t Outcome = 0;
  bool JobRecurse = false;
  bool JobByFolder = false;
  bool KeepFolders = false;
  bool ListOnly = false;

  // --- Runs ---------------------------------------------------------------------------------
  int PackFolder(const std::string& archive, const std::string& folder, bool subfolders);
  int PackFolderAll(const std::string& archive, const std::string& folder);
  int PackList(const std::string& archive, const std::vector<std::string>& files,
               int32_t keep_existing);
  int PackListAsked(const std::string& archive, const std::vector<std::string>& files);
  // `entries`: null takes "*.*" (every entry with subfolder matching on, those stored without
  // a folder with it off), an empty list none.
  int Unpack(const std::string& archive, const std::string& target, bool subfolders,
             const std::vector<std::string>* entries);
  int UnpackAllAsked(const std::string& archive, const std::string& target);
  void UseCompactLayout(std::string_view message, int mode);

  // --- Appearance ---------------------------------------------------------------------------
  // Shows the window, not modally.
  void Show();
  // Shows the window and processes its messages until it is closed; in the compact layout the
  // timer starts the deferred job, whose run closes the window.
  void ShowModal();
  void Close();
  bool compact() const { return compact_; }
  int32_t window_id() const { return window_->id(); }

  // --- Events -------------------------------------------------------------------------------
  void FormShow();
  void Timer1Timer();
  bool ZipBegin(const std::string& path);  // false skips the file
  void ZipProgress(int file_percent, int total_percent);
  void UnZipProgress(int file_percent, int total_percent);
  void ZipTmpFileMoveBegin();
  bool UnZipBegin(const std::string& path);  // false skips the entry
  void Label1MouseMove();

 private:
  // PackEvents and UnpackEvents, answered by the events above.
  bool Begin(const std::string& path) override;
  void Progress(const RunProgress& progress) override;
  bool Cancelled() override;
  void MoveBegin() override;
  ExistingFile FileExists(const std::string& path) override;

  void OnEvent(const platform::ui::Event& event);
  void Pump();
  void SetLabel1(const std::string& text);
  void SetGauges(int file_percent, int total_percent);
  void CloseIfCompact();
  // Runs one pack; throws, also when the window was closed during it. A file that cannot be
  // read at the write is named in the missing-file notice, a file the pack cannot take (not a
  // regular file, a name without a CP936 form) in a notice that says why.
  void RunPack(const std::string& archive, std::vector<std::string> patterns, bool subfolders,
               bool replace_existing);
  bool ArchiveMayBeReplaced(const std::string& archive);
  int RunUnpack(const std::string& archive, const std::string& target,
                std::optional<std::vector<std::string>> patterns, bool subfolders,
                bool keep_folders);
  int PackFolderRun(const std::string& archive, const std::string& folder, bool subfolders);
  int PackListKept(const std::string& archive, const std::vector<std::string>& files);
  // WantedFiles by their folded form; each holds the wanted paths (trimmed, the OS's
  // separators) that fold to it.
  using WantedByFold = std::unordered_map<std::string, std::vector<std::string>>;
  WantedByFold FoldedWantedFiles() const;
  void SetVisible(std::string_view control, bool visible);
  void Place(std::string_view control, int left, int top);

  platform::ui::Service& ui_;
  std::unique_ptr<platform::ui::Window> window_;
  uint32_t owner_;
  int timer_interval_ms_;
  // The file question within one unpack run: whether it is still asked, and the answer that
  // holds for every existing file once it is not.
  bool run_asks_ = false;
  ExistingFile standing_answer_ = ExistingFile::kOverwrite;
  bool timer_enabled_ = false;
  bool compact_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool animating_ = false;
  bool cancel_requested_ = false;
  bool pack_progress_on_ = true;
  bool packing_ = false;
  std::string label1_;
  std::string progress_item_;
  int gauge1_ = -1, gauge2_ = -1;
  bool gauge1_visible_ = true;
  WantedByFold wanted_;  // WantedFiles folded, during a pack run
};

// Shows a text in a plain information box with an OK button.
void ShowNotice(std::string_view ansi_text);

}  // namespace qv::packwell
