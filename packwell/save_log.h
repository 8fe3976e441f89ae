// The save log of the plain project packs: a text file that the host creates in the work
// folder when it wants a trace of the save. The library only appends lines to it (CP936, each
// ended by CR LF) and never creates it; a line that cannot be written is lost without a word.
// The switch and the path outlive a call: they hold until a later call changes them.
#pragma once

#include <string>
#include <string_view>

namespace qv::packwell {

struct SaveLog {
  bool LogEnabled = false;
  std::string LogFile;  // ANSI path; empty: none

  // Appends `ansi_line` and CR LF when the log is on and names a file that exists.
  void WriteLog(std::string_view ansi_line) const;
};

// The library's one save log.
SaveLog& LibrarySaveLog();

}  // namespace qv::packwell
