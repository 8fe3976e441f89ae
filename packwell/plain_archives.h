// The plain archives that the host packs and unpacks for itself: a folder or a list of files
// into a zip archive, a zip archive into a folder. Each call installs the host's window as
// owner, shows the progress window (always or by flag) and returns its run's result: 0
// success, 1 failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packwell/call_frame.h"
#include "packwell/project_files.h"

namespace qv::packwell {

int QvsZipDir(Environment& env, uint32_t owner, const std::string& archive,
              const std::string& folder);
// A missing list fails.
int QvsZipFilesShow(Environment& env, uint32_t owner, const std::string& archive,
                    const TextList& files);
int QvsExtZipFilesShow(Environment& env, uint32_t owner, const std::string& archive,
                       const std::string& target, bool ask);
int QvsZipFile(Environment& env, uint32_t owner, const std::string& archive,
               const std::string& folder, bool show, bool subfolders);
// A missing list fails.
int QvsZipFileList(Environment& env, uint32_t owner, const std::string& archive,
                   const TextList& files, bool show, int32_t keep_existing);
// `entries`: missing takes every entry.
int QvsUnzipFile(Environment& env, uint32_t owner, const std::string& archive,
                 const std::string& target, bool show, const TextList& entries, bool subfolders,
                 bool ask);

}  // namespace qv::packwell
