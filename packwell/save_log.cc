/*
 * Appends lines to the save log and keeps the library's one SaveLog instance.
 */
#include "packwell/save_log.h"

#include "platform/append_file.h"

namespace qv::packwell {

void SaveLog::WriteLog(std::string_view ansi_line) const {
  if (!LogEnabled || LogFile.empty()) return;
  std::string line(ansi_line);
  // CR LF is added here, so callers pass a line without an ending.
  line += "\r\n";
  platform::AppendToExistingFile(LogFile, line);
}

SaveLog& LibrarySaveLog() {
  static SaveLog log;
  return log;
}

}  // namespace qv::packwell
