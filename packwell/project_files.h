// The header-prefixed project files: a caller's header followed by a zip archive. Three entry
// points write them (zipqvgcFile, zipqvgcFilelist, ZipQvGcFile_Old) and two read them
// (unzipqvgcFile, Xr_UnzipQvgcFile). Each builds its archive in a temporary file in the
// environment's temporary folder (the old pack: in the packed folder) that is gone when the
// call returns. Results: 0 success, 1 failure, 2 (unpacking) the target folder does
// not exist. These functions throw only what the frame of the export turns into 1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packwell/call_frame.h"

namespace qv::packwell {

using TextList = std::optional<std::vector<std::string>>;  // nothing: the host passed none

// Lists `archive` through `window` and checks that every expected file's name is among the
// entries' file names. Shows "临时文件%s，压缩文件失败。" for the first one that is not. An empty
// or missing list fails without a message.
bool CheckOldArchive(Tmain& window, const TextList& expected, const std::string& archive,
                     const std::string& program_folder);

int ZipQvgcFile(Environment& env, uint32_t owner, std::string_view header,
                const std::string& output, const std::string& folder, const std::string& message,
                const TextList& expected, bool show, bool subfolders);

int ZipQvgcFileList(Environment& env, uint32_t owner, std::string_view header,
                    const std::string& output, const std::string& message, const TextList& files,
                    bool show, int32_t keep_existing);

int ZipQvGcFileOld(Environment& env, std::string_view header, const std::string& folder,
                   const std::string& output, const TextList& expected,
                   std::function<void(double)> progress);

int UnzipQvgcFile(Environment& env, uint32_t owner, const std::string& project,
                  const std::string& target, const std::string& message, int32_t header_length,
                  bool show, const TextList& entries, bool subfolders, bool keep_folders);

int XrUnzipQvgcFile(Environment& env, const std::string& project, const std::string& target,
                    int32_t header_length, std::function<void(double)> progress,
                    const TextList& entries, bool subfolders, bool keep_folders);

}  // namespace qv::packwell
