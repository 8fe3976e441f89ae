/*
 * Each function makes a CallFrame from the environment and owner, gets a window through
 * ShownWindow, sets AskOverwrite where asked, and returns the window's pack or unpack run result
 * unchanged.
 */
#include "packwell/plain_archives.h"

namespace qv::packwell {
namespace {

// The window is shown only when `show` is set, and callers keep the frame in scope until the run
// returns.
Tmain& ShownWindow(CallFrame& frame, bool show) {
  Tmain& window = frame.NewWindow(true);
  if (show) window.Show();
  return window;
}

}  // namespace

int QvsZipDir(Environment& env, uint32_t owner, const std::string& archive,
              const std::string& folder) {
  CallFrame frame(env, owner);
  return ShownWindow(frame, true).PackFolderAll(archive, folder);
}

int QvsZipFilesShow(Environment& env, uint32_t owner, const std::string& archive,
                    const TextList& files) {
  CallFrame frame(env, owner);
  Tmain& window = ShownWindow(frame, true);
  // A missing list returns 1 without a run, though the window was already made and shown.
  return files ? window.PackListAsked(archive, *files) : 1;
}

int QvsExtZipFilesShow(Environment& env, uint32_t owner, const std::string& archive,
                       const std::string& target, bool ask) {
  CallFrame frame(env, owner);
  Tmain& window = ShownWindow(frame, true);
  // The flag is set before the run so it covers every entry the run writes.
  window.AskOverwrite = ask;
  return window.UnpackAllAsked(archive, target);
}

int QvsZipFile(Environment& env, uint32_t owner, const std::string& archive,
               const std::string& folder, bool show, bool subfolders) {
  CallFrame frame(env, owner);
  return ShownWindow(frame, show).PackFolder(archive, folder, subfolders);
}

int QvsZipFileList(Environment& env, uint32_t owner, const std::string& archive,
                   const TextList& files, bool show, int32_t keep_existing) {
  CallFrame frame(env, owner);
  Tmain& window = ShownWindow(frame, show);
  // A missing list returns 1 without a run, as in QvsZipFilesShow.
  return files ? window.PackList(archive, *files, keep_existing) : 1;
}

int QvsUnzipFile(Environment& env, uint32_t owner, const std::string& archive,
                 const std::string& target, bool show, const TextList& entries, bool subfolders,
                 bool ask) {
  CallFrame frame(env, owner);
  Tmain& window = ShownWindow(frame, show);
  window.AskOverwrite = ask;
  // A missing entry list is passed as a null pointer.
  return window.Unpack(archive, target, subfolders, entries ? &*entries : nullptr);
}

}  // namespace qv::packwell
