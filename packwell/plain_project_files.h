// The plain project files: a zip archive with nothing around it. ZipQvGcFile_2014 and
// IZipFileList write one, through the call's temporary archive (CallFrame) and a check that
// every expected file has an entry of its own; UnzipQvgcFile_2014 and IUnzipFile read one.
// The packs write the save log while it is on. Results: 0 success, 1 failure, 2 (unpacking)
// the target folder does not exist, −(i+1) (ZipQvGcFile_2014) expected file i is not in the
// archive. These functions throw only what the frame of the export turns into 1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packwell/call_frame.h"
#include "packwell/save_log.h"

namespace qv::packwell {

// The folder that holds the save log of a pack of `source`, and the entries' base: the
// part before the last "/temp/" (the platform's separator, letters compared without regard to
// case) when that starts after the first character, else the whole folder; with a trailing
// separator unless empty. The path keeps its own spelling.
std::string WorkFolderOf(std::string_view source);

// Lists `archive` through `window` and looks for an entry of its own for every expected file:
// one whose stored path is the end of the file's path (letters without regard to case); a
// matched entry cannot match again. Sets the window's MissingIndex to −(i+1) for the first
// expected file i without one. Fails for an empty list.
bool CheckArchive2014(Tmain& window, const SaveLog& log, const std::vector<std::string>& expected,
                      const std::string& archive, const std::string& base_folder);

int ZipQvGcFile2014(Environment& env, SaveLog& log, const std::string& output,
                    const std::string& folder, const std::vector<std::string>& expected,
                    std::function<void(double)> progress, bool write_log, bool subfolders);

int IZipFileList(Environment& env, const SaveLog& log, const std::string& output,
                 const std::string& work_folder, const std::vector<std::string>& files, bool show,
                 int32_t keep_existing);

// `entries`: empty takes every entry.
int UnzipQvgcFile2014(Environment& env, SaveLog& log, const std::string& project,
                      const std::string& target, const std::vector<std::string>& entries,
                      std::function<void(double)> progress, bool write_log, bool subfolders,
                      bool keep_folders);

int IUnzipFile(Environment& env, const std::string& archive, const std::string& target,
               bool subfolders, bool keep_folders);

}  // namespace qv::packwell
