// Process-wide state of the notifier and its start-up rules: the mode switch, the single
// instance and the hand-over to a running copy, the working folder with its file paths, and the
// fixed names by which the program, its main window and the estimating program are found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/named_lock.h"

namespace qv::notifier {

// Lock held by the running copy for its whole life.
inline constexpr std::string_view kSingleInstanceLock = "QVQDXXTS";
// Lock held by the estimating program while it runs.
inline constexpr std::string_view kHostLock = "QVZELTRA_2014";
inline constexpr std::string_view kMainFormClass = "Tf_qvmsgmainform";
inline constexpr std::string_view kMsgInfoFormClass = "Tf_msginfo";

// Window messages of the main window.
inline constexpr int32_t kCloseMessage = 0x0010;    // close request
inline constexpr int32_t kHostCheckMessage = 2025;  // end when the estimating program is gone
inline constexpr int32_t kHandOverMessage = 5024;   // a start in user mode asks for the list

// Fixed texts (ANSI).
std::string MainCaption();       // caption of the main window
std::string ApplicationTitle();  // title of the program's taskbar entry and error boxes
std::string ErrorBoxText();      // what the error box says, whatever failed

// Absolute paths of the working files, built once at start-up.
struct NotifierPaths {
  std::string app_dir;       // folder of the program file, with a trailing separator
  std::string update_dir;    // the update folder, with a trailing separator
  std::string cfg_ini;       // polling state
  std::string html_cfg_ini;  // per-message data of the list page
  std::string new_msg_xml;   // the fetched message list
  std::string msg_list_xml;  // the kept list of shown messages
  std::string msg_html;      // the list page
  std::string bullet_image;  // image before each message on the list page (never written)
};

// The state every part of the program shares.
struct AppState {
  // Background mode: invisible main window, ends when the estimating program is gone. Cleared
  // for good by the hand-over message.
  bool auto_mode = false;
  NotifierPaths paths;
};

// True when an argument (after the program name) is "-A" in any case; the scan stops there.
bool ParseAutoMode(const std::vector<std::string>& arguments);

// Paths for a program folder `app_dir`. The update folder is the existing sub-folder whose
// name equals "update" without regard to case, else "update", created with any missing
// parents; a failure to create it is left to the file operations that follow.
NotifierPaths InitPaths(std::string_view app_dir);

// The single-instance test. When no other copy runs, returns false and keeps the instance
// lock in *instance_lock for the life of the process. Otherwise returns true; in user mode it
// first asks the running copy's main window (when it can be found) to take over.
bool AlreadyRunning(bool auto_mode, std::unique_ptr<platform::NamedLock>* instance_lock);

// True while the estimating program runs. The probe holds nothing afterwards.
bool HostRunning();

}  // namespace qv::notifier
