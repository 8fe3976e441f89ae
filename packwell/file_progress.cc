#include "packwell/file_progress.h"

#include <chrono>
#include <exception>

#include "packwell/ansi_text.h"
#include "packwell/file_ext_dlg.h"
#include "packwell/tmain_layout.h"
#include "packwell/zip_names.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/path_rules.h"

namespace qv::packwell {
namespace {

using platform::Ansi;

std::string Bool(bool value) { return value ? "1" : "0"; }

std::string Replace(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace

void NameList::Add(const std::string& name) {
  if (seen_.insert(name).second) items_.push_back(name);
}

void NameList::Remove(size_t index) {
  seen_.erase(items_[index]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ShowNotice(std::string_view ansi_text) {
  platform::ui::ShowNotice(ansi_text, "Packwell", platform::ui::Icon::kInformation);
}

Tmain::Tmain(platform::ui::Service& ui, uint32_t owner, int timer_interval_ms)
    : ui_(ui),
      window_(ui.NewWindow(layout::kFormClass)),
      owner_(owner),
      timer_interval_ms_(timer_interval_ms) {
  platform::ui::Window& w = *window_;
  ApplyFormLook(w, owner, layout::kLook);
  w.Set("", "BorderStyle", "bsDialog");
  w.Set("", "Position", "poScreenCenter");
  for (const layout::Control& c : layout::kControls) {
    PlaceControl(w, c.name, c.rect);
    if (!c.caption.empty()) w.Set(c.name, "Caption", Ansi(c.caption));
    if (c.bold) w.Set(c.name, "Bold", "1");
    if (c.colour != 0) w.Set(c.name, "Color", std::to_string(c.colour));
    if (c.word_wrap) w.Set(c.name, "WordWrap", "1");
    if (c.kind == layout::ControlKind::kLabel && !c.auto_size) w.Set(c.name, "AutoSize", "0");
    w.Set(c.name, "Visible", Bool(c.visible));
  }
  w.Set("Animate1", "Clip", layout::kAnimationClip);
  w.Set("Animate1", "StopFrame", std::to_string(layout::kAnimationStopFrame));
  label1_ = Ansi(layout::kControls[1].caption);
  w.SetEventHandler([this](const platform::ui::Event& e) { OnEvent(e); });
}

Tmain::~Tmain() {
  window_->SetEventHandler(nullptr);
  if (shown_ && !closed_) Close();
}

// --- Appearance ------------------------------------------------------------------------------

void Tmain::Show() {
  shown_ = true;
  closed_ = false;
  window_->Show();
  FormShow();
}

void Tmain::FormShow() {
  timer_enabled_ = true;
  animating_ = true;
  window_->Set("Animate1", "Active", "1");
}

void Tmain::ShowModal() {
  Show();
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timer_interval_ms_);
  // Without a timer to wait for, only the window's own events (its close box) can end the
  // showing: the wait for them is long, and an event ends it at once.
  constexpr std::chrono::milliseconds kEventWait{60000};
  while (!closed_) {
    ui_.ProcessMessages();
    if (closed_) break;
    if (!timer_enabled_) {
      ui_.WaitMessages(kEventWait);
      continue;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        due - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Timer1Timer();
      continue;
    }
    ui_.WaitMessages(left);
  }
}

void Tmain::Close() {
  // FormClose: the file lists go and the animation stops.
  closed_ = true;
  WantedFiles.clear();
  JobFiles.reset();
  if (animating_) window_->Set("Animate1", "Active", "0");
  animating_ = false;
  if (shown_) window_->Hide();
  shown_ = false;
}

void Tmain::CloseIfCompact() {
  if (compact_) Close();
}

void Tmain::SetVisible(std::string_view control, bool visible) {
  window_->Set(control, "Visible", Bool(visible));
}

void Tmain::Place(std::string_view control, int left, int top) {
  window_->Set(control, "Left", std::to_string(left));
  window_->Set(control, "Top", std::to_string(top));
}

void Tmain::UseCompactLayout(std::string_view message, int mode) {
  for (std::string_view name : layout::kCompactHidden) SetVisible(name, false);
  gauge1_visible_ = false;
  Place("Label5", layout::kCompactLabel5.left, layout::kCompactLabel5.top);
  SetVisible("Label5", true);
  window_->Set("Label5", "Caption", message);
  window_->Set("", "Width", std::to_string(layout::kCompactOuterWidth));
  window_->Set("", "Height", std::to_string(layout::kCompactOuterHeight));
  Place("Gauge2", layout::kCompactGauge2.left, layout::kCompactGauge2.top);
  window_->Set("Gauge2", "Width", std::to_string(layout::kCompactGauge2.width));
  window_->Set("Gauge2", "Height", std::to_string(layout::kCompactGauge2.height));
  Place("Animate1", layout::kCompactAnimate1.left, layout::kCompactAnimate1.top);
  SetVisible("Animate1", true);
  compact_ = true;
  JobFiles.emplace();
  JobNoAsk = 0;
  JobRecurse = false;
  JobByFolder = false;
  JobIsPack = mode == 1;
  JobArchive.clear();
}

// --- Events ----------------------------------------------------------------------------------

void Tmain::OnEvent(const platform::ui::Event& event) {
  if (event.control.empty() && event.name == "Close") {
    // Closing the window stops the run that is going on, which then fails.
    cancel_requested_ = true;
    Close();
  } else if (event.control == "Label1" && event.name == "MouseMove") {
    Label1MouseMove();
  } else if (event.control == "Timer1" && event.name == "Timer") {
    Timer1Timer();
  }
}

void Tmain::Pump() {
  if (PumpMessages) ui_.ProcessMessages();
}

void Tmain::SetLabel1(const std::string& text) {
  label1_ = text;
  window_->Set("Label1", "Caption", text);
}

void Tmain::SetGauges(int file_percent, int total_percent) {
  if (file_percent != gauge1_) {
    gauge1_ = file_percent;
    if (gauge1_visible_) window_->Set("Gauge1", "Progress", std::to_string(file_percent));
  }
  if (total_percent != gauge2_) {
    gauge2_ = total_percent;
    window_->Set("Gauge2", "Progress", std::to_string(total_percent));
  }
}

void Tmain::Timer1Timer() {
  if (!timer_enabled_ || !compact_) return;
  if (JobIsPack && JobByFolder) {
    PackFolder(JobTarget, JobSource, JobRecurse);
  } else if (JobIsPack) {
    PackList(JobTarget, JobFiles ? *JobFiles : std::vector<std::string>(), JobNoAsk);
  } else {
    const bool some = JobFiles && !JobFiles->empty();
    Unpack(JobArchive, JobTarget, JobRecurse, some ? &*JobFiles : nullptr);
  }
}

Tmain::WantedByFold Tmain::FoldedWantedFiles() const {
  WantedByFold folded;
  for (const std::string& wanted : WantedFiles) {
    const std::string trimmed = Trim(wanted);
    folded[FoldPath(trimmed)].push_back(platform::WithNativeSeparators(trimmed));
  }
  return folded;
}

namespace {

// A file found by the folded form of a wanted path is that file when its name is the wanted
// one, or when the file system does not tell the case of names apart, or when no file has
// the wanted name exactly: on a file system that tells case apart, a stale "A.TXT" beside
// the wanted "a.txt" is another file and is not packed.
bool IsWanted(const std::vector<std::string>& wanted, std::string_view path) {
  if (!platform::NamesTellCaseApart()) return true;
  const std::string native = platform::WithNativeSeparators(path);
  for (const std::string& w : wanted) {
    if (w == native) return true;
  }
  for (const std::string& w : wanted) {
    if (!platform::FileExists(w)) return true;
  }
  return false;
}

}  // namespace

bool Tmain::ZipBegin(const std::string& path) {
  bool take = true;
  if (!WantedFiles.empty()) {
    // A run folds the list once; a call from outside a run folds it for itself.
    if (!packing_) wanted_ = FoldedWantedFiles();
    const auto it = wanted_.find(FoldPath(path));
    take = it != wanted_.end() && IsWanted(it->second, path);
  }
  if (Outcome == 1) return false;
  if (platform::FileExists(path) && Outcome == 0) {
    SetLabel1(path);
    Pump();
    return take;
  }
  ShowNotice(Replace(Ansi("没有找到临时文件%s,，保存文件失败。"), path));
  Outcome = 1;
  return false;
}

void Tmain::ZipProgress(int file_percent, int total_percent) {
  if (!pack_progress_on_) return;
  if (ProgressCallback) ProgressCallback(static_cast<double>(total_percent));
  SetGauges(file_percent, total_percent);
  Pump();
}

void Tmain::UnZipProgress(int file_percent, int total_percent) {
  if (ProgressCallback) ProgressCallback(static_cast<double>(total_percent));
  SetGauges(file_percent, total_percent);
  Pump();
}

void Tmain::ZipTmpFileMoveBegin() {
  SetGauges(100, 100);
  pack_progress_on_ = false;
}

bool Tmain::UnZipBegin(const std::string& path) {
  bool take = false;
  if (!ListOnly) {
    SetLabel1(path);
    Pump();
    take = true;
  }
  if (ListedEntries) {
    const std::string trimmed = Trim(path);
    const size_t cut = BasePrefix.size() < trimmed.size() ? BasePrefix.size() : trimmed.size();
    ListedEntries->Add(Trim(std::string_view(trimmed).substr(cut)));
  }
  return take;
}

void Tmain::Label1MouseMove() {
  Pump();
  window_->Set("Label1", "Hint", label1_);
}

bool Tmain::Begin(const std::string& path) { return packing_ ? ZipBegin(path) : UnZipBegin(path); }

void Tmain::Progress(const RunProgress& progress) {
  if (packing_) {
    if (!pack_progress_on_) return;
    if (progress.item != progress_item_) {
      progress_item_ = progress.item;
      SetLabel1(progress.item);
    }
    ZipProgress(progress.file_percent, progress.total_percent);
  } else {
    UnZipProgress(progress.file_percent, progress.total_percent);
  }
}

bool Tmain::Cancelled() { return cancel_requested_; }

void Tmain::MoveBegin() { ZipTmpFileMoveBegin(); }

ExistingFile Tmain::FileExists(const std::string& path) {
  // UnZipFileExists: asked while the run asks, else the standing answer.
  TDlg* dialog = CurrentDialog();
  if (!run_asks_ || dialog == nullptr) return standing_answer_;
  const TDlg::Reply reply = dialog->Ask(path);
  if (reply.answer != ExistingFile::kCancel && reply.remember) {
    run_asks_ = false;
    standing_answer_ = reply.answer;
  }
  return reply.answer;
}

// --- Runs ------------------------------------------------------------------------------------

void Tmain::RunPack(const std::string& archive, std::vector<std::string> patterns,
                    bool subfolders, bool replace_existing) {
  packing_ = true;
  progress_item_.clear();
  wanted_ = FoldedWantedFiles();
  struct Reset {
    bool* flag;
    ~Reset() { *flag = false; }
  } reset{&packing_};
  try {
    const PackJob job{archive, std::move(patterns), subfolders, replace_existing,
                      !ScratchArchive};
    const RunEnd end = PackArchive(job, *this);
    // A pack stopped by closing its window wrote nothing, and the caller must not take the
    // archive for a finished one.
    if (end == RunEnd::kCancelled && cancel_requested_) throw ZipError("pack stopped");
  } catch (const MissingFileError& e) {
    ShowNotice(Replace(Ansi("没有找到临时文件%s,，保存文件失败。"), e.path()));
    throw;
  } catch (const UnfitFileError& e) {
    ShowNotice(Replace(e.reason() == UnfitFileError::Reason::kNotRegular
                           ? Ansi("%s不是普通文件，压缩文件失败。")
                           : Ansi("文件%s的名称含有无法保存的字符，压缩文件失败。"),
                       e.path()));
    throw;
  }
}

bool Tmain::ArchiveMayBeReplaced(const std::string& archive) {
  if (!platform::FileExists(archive)) return true;
  platform::ui::MessageBoxRequest question;
  question.text = Ansi("压缩文件已经存在... 是否要覆盖它？");
  question.caption = Ansi("确认");
  question.buttons = platform::ui::Buttons::kYesNo;
  question.icon = platform::ui::Icon::kQuestion;
  question.default_answer = platform::ui::Answer::kNo;
  return ui_.ShowMessage(question) == platform::ui::Answer::kYes;
}

int Tmain::PackFolder(const std::string& archive, const std::string& folder, bool subfolders) {
  timer_enabled_ = false;
  Outcome = PackFolderRun(archive, folder, subfolders);
  CloseIfCompact();
  return Outcome;
}

int Tmain::PackFolderAll(const std::string& archive, const std::string& folder) {
  return PackFolderRun(archive, folder, true);
}

int Tmain::PackFolderRun(const std::string& archive, const std::string& folder,
                         bool subfolders) {
  try {
    const std::string target = WithArchiveExtension(archive);
    if (folder.empty() || !platform::DirectoryExists(folder)) throw ZipError("no folder to pack");
    // The new archive replaces an existing one only when it is complete.
    RunPack(target, {platform::WithTrailingSeparator(folder) + "*.*"}, subfolders, true);
    return 0;
  } catch (...) {
    return 1;
  }
}

int Tmain::PackList(const std::string& archive, const std::vector<std::string>& files,
                    int32_t keep_existing) {
  timer_enabled_ = false;
  Outcome = keep_existing != 0 ? PackListKept(archive, files) : PackListAsked(archive, files);
  CloseIfCompact();
  return Outcome;
}

int Tmain::PackListAsked(const std::string& archive, const std::vector<std::string>& files) {
  try {
    const std::string target = WithArchiveExtension(archive);
    if (!ArchiveMayBeReplaced(target)) return 1;
    RunPack(target, files, true, true);
    // A list of which no file was found leaves no archive, which is no finished pack.
    return platform::FileExists(target) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

int Tmain::PackListKept(const std::string& archive, const std::vector<std::string>& files) {
  try {
    const std::string target = WithArchiveExtension(archive);
    RunPack(target, files, true, false);
    return platform::FileExists(target) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

int Tmain::RunUnpack(const std::string& archive, const std::string& target,
                     std::optional<std::vector<std::string>> patterns, bool subfolders,
                     bool keep_folders) {
  try {
    if (target.empty()) throw ZipError("no target folder");
    const std::string folder = platform::WithTrailingSeparator(target);
    if (!platform::DirectoryExists(folder)) {
      // Only the last level is made: a target whose parent is missing is an error.
      const std::string parent = platform::ParentPath(folder);
      if ((!parent.empty() && !platform::DirectoryExists(parent)) ||
          !platform::CreateDirectories(folder)) {
        throw ZipError("cannot create the target folder");
      }
    }
    UnpackJob job{archive, folder, std::move(patterns), subfolders, keep_folders};
    TDlg dialog(ui_, owner_);  // the current dialog for the length of the run
    run_asks_ = AskOverwrite;
    standing_answer_ = ExistingFile::kOverwrite;
    // An unpack stopped by closing its window left the target half written: a failure. The
    // Cancel answer of the file question ends the run as a success.
    if (UnpackArchive(job, *this) == RunEnd::kCancelled && cancel_requested_) return 1;
    return 0;
  } catch (...) {
    return 1;
  }
}

int Tmain::Unpack(const std::string& archive, const std::string& target, bool subfolders,
                  const std::vector<std::string>* entries) {
  timer_enabled_ = false;
  // Without a list the run takes "*.*", which, like any pattern without a folder, reaches
  // into stored folders only when subfolder matching is on.
  std::optional<std::vector<std::string>> patterns =
      entries != nullptr ? *entries : std::vector<std::string>{"*.*"};
  Outcome = RunUnpack(archive, target, std::move(patterns), subfolders, KeepFolders);
  CloseIfCompact();
  return Outcome;
}

int Tmain::UnpackAllAsked(const std::string& archive, const std::string& target) {
  return RunUnpack(archive, target, std::nullopt, true, true);
}

}  // namespace qv::packwell
