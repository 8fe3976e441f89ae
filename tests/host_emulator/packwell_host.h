// The host's side of Packwell: the seventeen exports' signatures, and calls of the project-file
// entry points with their arguments built in the host's layouts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/host_emulator/host_emulator.h"

namespace qv::host {

using OwnerWindow = uint32_t;
using ProgressRoutine = void (*)(double percent);
using Texts = std::optional<std::vector<std::string>>;  // nothing: a null list

// Export signatures, one native argument per slot, as the host calls them.
namespace packwell_fn {
using qvsZipDIR = int32_t(OwnerWindow, const char*, const char*);
using qvsZipFilesShow = int32_t(OwnerWindow, const char*, List*);
using qvsExtZipFilesShow = int32_t(OwnerWindow, const char*, const char*, int32_t);
using qvsZipFile = int32_t(OwnerWindow, const char*, const char*, int32_t, int32_t);
using qvsZipFileList = int32_t(OwnerWindow, const char*, List*, int32_t, int32_t);
using qvsUnzipFile = int32_t(OwnerWindow, const char*, const char*, int32_t, List*, int32_t,
                             int32_t);
using zipTBFile = int32_t(const char*, int32_t, const char*, int32_t, const char*, int32_t);
using unzipTBFile = int32_t(const char*, const char*, const char*);
using zipqvgcFile = int32_t(OwnerWindow, const char*, const char*, const char*, const char*,
                            List*, int32_t, int32_t);
using zipqvgcFilelist = int32_t(OwnerWindow, const char*, const char*, const char*, List*,
                                int32_t, int32_t);
using unzipqvgcFile = int32_t(OwnerWindow, const char*, const char*, const char*, int32_t,
                              int32_t, List*, int32_t, intptr_t, int32_t);
using ZipQvGcFile_Old = int32_t(const char*, const char*, const char*, List*, ProgressRoutine);
using Xr_UnzipQvgcFile = int32_t(intptr_t, const char*, const char*, intptr_t, int32_t,
                                 ProgressRoutine, List*, int32_t, intptr_t, int32_t);
using ZipQvGcFile_2014 = int32_t(const char16_t*, const char16_t*, const char16_t*,
                                 const char16_t* const*, int32_t, ProgressRoutine, int32_t,
                                 intptr_t, int32_t);
using UnzipQvgcFile_2014 = int32_t(const char16_t*, const char16_t*, const char16_t*,
                                   const char16_t* const*, int32_t, ProgressRoutine, int32_t,
                                   intptr_t, int32_t, intptr_t, int32_t);
using IZipFileList = int32_t(const char*, const char*, const char* const*, int32_t, int32_t,
                             int32_t);
using IUnzipFile = int32_t(const char*, const char*, intptr_t, int32_t, intptr_t, int32_t);
}  // namespace packwell_fn

// The names of all seventeen exports.
const std::vector<std::string>& PackwellExportNames();

// Percentages that the host's progress routine heard (see Progress()).
std::vector<double>& HeardProgress();
// A progress routine that appends to HeardProgress().
ProgressRoutine RecordingProgress();

// Holds a reference to the loaded Packwell deliverable and an Arena that owns every argument it
// builds. The Deliverable must outlive this object. Copying is unavailable because Arena's copy
// operations are deleted.
class PackwellHost {
 public:
  // Only stores the reference. No export is looked up until a call method runs, so a missing
  // export surfaces as the runtime_error from Deliverable::Export at that call.
  explicit PackwellHost(const Deliverable& packwell) : packwell_(packwell) {}

  // Texts that are nullopt reach the library as a null list; show and subfolders become 0 or 1.
  int32_t ZipqvgcFile(OwnerWindow owner, std::string_view header, const std::string& output,
                      const std::string& folder, const std::string& message,
                      const Texts& expected, bool show, bool subfolders);
  // keep_existing is not a bool: its int32 value is passed through unchanged.
  int32_t ZipqvgcFilelist(OwnerWindow owner, std::string_view header, const std::string& output,
                          const std::string& message, const Texts& files, bool show,
                          int32_t keep_existing);
  // The texts go as PChars here, not Strings, so an empty message is not null.
  int32_t UnzipqvgcFile(OwnerWindow owner, const std::string& project, const std::string& target,
                        const std::string& message, int32_t header_length, bool show,
                        const Texts& entries, bool subfolders, bool keep_folders);
  // progress may be null or RecordingProgress(); no owner window is taken.
  int32_t ZipQvGcFileOld(std::string_view header, const std::string& folder,
                         const std::string& output, const Texts& expected,
                         ProgressRoutine progress);
  // The caller supplies no owner; the implementation fills the first slot with 0.
  int32_t XrUnzipQvgcFile(const std::string& project, const std::string& target,
                          int32_t header_length, ProgressRoutine progress, const Texts& entries,
                          bool subfolders, bool keep_folders);

  // Plain archives.
  int32_t QvsZipDir(OwnerWindow owner, const std::string& archive, const std::string& folder);
  // A nullopt files argument passes a null list.
  int32_t QvsZipFilesShow(OwnerWindow owner, const std::string& archive, const Texts& files);
  // ask is sent as 0 or 1 and decides whether existing files are asked about.
  int32_t QvsExtZipFilesShow(OwnerWindow owner, const std::string& archive,
                             const std::string& target, bool ask);
  // show and subfolders become the two trailing int32 flags.
  int32_t QvsZipFile(OwnerWindow owner, const std::string& archive, const std::string& folder,
                     bool show, bool subfolders);
  // keep_existing goes through unchanged after show.
  int32_t QvsZipFileList(OwnerWindow owner, const std::string& archive, const Texts& files,
                         bool show, int32_t keep_existing);
  // entries may be nullopt for a null list; ask decides the file question.
  int32_t QvsUnzipFile(OwnerWindow owner, const std::string& archive, const std::string& target,
                       bool show, const Texts& entries, bool subfolders, bool ask);

  // Tender files: the texts go in as character arrays (zipTBFile) and PChars (unzipTBFile);
  // a null `header` passes a null PChar.
  int32_t ZipTBFile(std::string_view header, const std::string& folder, const std::string& output);
  // nullopt gives a null header PChar; an empty string gives an empty one.
  int32_t UnzipTBFile(const std::string& tender_file, const std::string& target,
                      const std::optional<std::string>& header);

  // Plain project files. Paths are ANSI; the wide ones are converted as the host would.
  int32_t ZipQvGcFile2014(const std::string& output, const std::string& folder,
                          const std::vector<std::string>& expected, ProgressRoutine progress,
                          bool write_log, bool subfolders);
  // An empty entries vector becomes a null array with last index -1.
  int32_t UnzipQvgcFile2014(const std::string& project, const std::string& target,
                            const std::vector<std::string>& entries, ProgressRoutine progress,
                            bool write_log, bool subfolders, bool keep_folders);
  // The files go as a dynamic array of 8-bit Strings, not as a host list.
  int32_t IZipFileList(const std::string& output, const std::string& work_folder,
                       const std::vector<std::string>& files, bool show, int32_t keep_existing);
  // Only the two folder flags are chosen by the caller; the other slots are fixed at 0.
  int32_t IUnzipFile(const std::string& archive, const std::string& target, bool subfolders,
                     bool keep_folders);

  // Gives tests the same Deliverable, for HasExport checks or direct export calls.
  const Deliverable& library() const { return packwell_; }

 private:
  // Builds a host list of Strings in arena_, or returns null for nullopt.
  List* ListOf(const Texts& texts);
  // Returns a BSTR converted from the host code page and owned by arena_.
  const char16_t* Wide(const std::string& ansi);

  // Only a reference, so the loaded library is never unloaded or copied by this class.
  const Deliverable& packwell_;
  // Every String, list, array and BSTR the calls build is kept here until the host is destroyed,
  // never freed between calls, so memory grows with each call.
  Arena arena_;
};

}  // namespace qv::host
