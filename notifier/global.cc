/*
 * Provides the notifier's start-up facts: the fixed captions, the auto-mode switch, the working
 * file paths and the single-instance test. InitPaths resolves the update folder once, reusing an
 * existing one in any letter case, and derives every file path from it. AlreadyRunning takes the
 * notifier's own named lock and leaves it with the caller, while HostRunning probes the estimating
 * program's lock.
 */
#include "notifier/global.h"

#include <algorithm>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/window_messages.h"

namespace qv::notifier {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Folds ASCII letters only, and other bytes must match exactly, so "-a" matches "-A"
           // and "UPDATE" matches "update".
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// The name of the existing update folder, in whatever case it was created.
std::string FindUpdateFolder(std::string_view app_dir) {
  try {
    for (const platform::DirectoryEntry& entry : platform::ListDirectory(app_dir)) {
      // The first matching directory entry wins; a plain file named update is passed over.
      if (entry.directory && EqualsNoCase(entry.name, "update")) return entry.name;
    }
  } catch (const platform::OsError&) {
    // A folder that cannot be listed has no update folder to find; it gets created below.
  }
  return "update";
}

}  // namespace

std::string MainCaption() { return platform::Ansi("Qavel消息"); }
std::string ApplicationTitle() { return platform::Ansi("Qavel在线消息服务程序"); }
std::string ErrorBoxText() { return platform::Ansi("消息服务出错，请稍后再试。"); }

bool ParseAutoMode(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& a) { return EqualsNoCase(a, "-A"); });
}

NotifierPaths InitPaths(std::string_view app_dir) {
  NotifierPaths p;
  p.app_dir = platform::WithTrailingSeparator(app_dir);
  // Joining the found name keeps the existing folder's own spelling, for example "Update", in
  // every derived path.
  const std::string update = platform::JoinPath(p.app_dir, FindUpdateFolder(p.app_dir));
  platform::CreateDirectories(update);
  p.update_dir = platform::WithTrailingSeparator(update);
  p.cfg_ini = p.update_dir + "cfg.ini";
  p.html_cfg_ini = p.update_dir + "Htmlcfg.ini";
  p.new_msg_xml = p.update_dir + "NewMsg.xml";
  p.msg_list_xml = p.update_dir + "MsgList.xml";
  p.msg_html = p.update_dir + "msg.html";
  p.bullet_image = platform::JoinPath(platform::JoinPath(p.app_dir, "bg"), "jt.jpg");
  return p;
}

bool AlreadyRunning(bool auto_mode, std::unique_ptr<platform::NamedLock>* instance_lock) {
  try {
    *instance_lock = platform::AcquireNamedLock(kSingleInstanceLock);
  } catch (const platform::OsError&) {
    // Without a lock to look at nothing shows another copy; this one runs.
    return false;
  }
  // A null lock means another copy holds it; a non-null one stays with the caller.
  if (*instance_lock) return false;
  // Auto mode ends quietly; only user mode posts the hand-over to the running copy's main window,
  // found by class and caption.
  if (!auto_mode) {
    platform::PostWindowMessage(kMainFormClass, MainCaption(),
                                platform::WindowMessage{kHandOverMessage, 0, 0});
  }
  return true;
}

bool HostRunning() { return platform::NamedLockHeld(kHostLock); }

}  // namespace qv::notifier
