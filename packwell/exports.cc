// The library's seventeen exports. Each converts its arguments from the host's forms, runs
// the call's logic and lets no failure out: a failure becomes result 1.
#include <cstdint>
#include <optional>

#include "boundary/arrays.h"
#include "boundary/callbacks.h"
#include "boundary/export.h"
#include "boundary/host_objects.h"
#include "boundary/strings.h"
#include "boundary/window_handle.h"
#include "packwell/call_frame.h"
#include "packwell/plain_archives.h"
#include "packwell/plain_project_files.h"
#include "packwell/project_files.h"
#include "packwell/save_log.h"
#include "packwell/tender_files.h"

using qv::boundary::HostList;
using qv::boundary::ProgressCallback;
using qv::boundary::ReadBstrAsAnsi;
using qv::boundary::ReadCharArray;
using qv::boundary::ReadFlag;
using qv::boundary::ReadPChar;
using qv::boundary::ReadString;
using qv::boundary::WindowHandle;
using qv::packwell::LibraryEnvironment;
using qv::packwell::TextList;

namespace {

// The result of every export whose conversion or call throws; each body sits in a try with catch
// (...), so no C++ exception crosses the exported function into the host.
constexpr int32_t kFailure = 1;

// A wide string array's items as ANSI texts.
std::vector<std::string> ReadWideArray(const char16_t* const* first, int32_t high) {
  // Each item of the host's open array, given as its first pointer and its high bound, goes
  // through ReadBstrAsAnsi, so the wide texts of the 2014 exports reach the packing code as the
  // ANSI strings it takes.
  std::vector<std::string> texts;
  for (const char16_t* text : qv::boundary::ReadOpenArray(first, high)) {
    texts.push_back(ReadBstrAsAnsi(text));
  }
  return texts;
}

// A null host list gives nullopt rather than an empty list, so a call can tell a list the host
// left out from one with no items.
TextList ReadList(const HostList* list) {
  if (list == nullptr) return std::nullopt;
  return qv::boundary::ReadStringList(list);
}

}  // namespace

// --- Plain archives for the host ----------------------------------------------------------------

QV_EXPORT int32_t QV_STDCALL qvsZipDIR(WindowHandle owner, const char* archive,
                                       const char* folder) {
  // The arguments are read inside the try as well: a text that cannot be converted makes the
  // export return kFailure, just as a failure of the call does.
  try {
    return qv::packwell::QvsZipDir(LibraryEnvironment(), owner, ReadString(archive),
                                   ReadString(folder));
  } catch (...) {
    return kFailure;
  }
}

// The host's file list may be null; it then reaches the call as nullopt through ReadList.
QV_EXPORT int32_t QV_STDCALL qvsZipFilesShow(WindowHandle owner, const char* archive,
                                             HostList* files) {
  try {
    return qv::packwell::QvsZipFilesShow(LibraryEnvironment(), owner, ReadString(archive),
                                         ReadList(files));
  } catch (...) {
    return kFailure;
  }
}

// ask, like the other int32 switches, is turned into a flag by ReadFlag before the call sees it.
QV_EXPORT int32_t QV_STDCALL qvsExtZipFilesShow(WindowHandle owner, const char* archive,
                                                const char* target, int32_t ask) {
  try {
    return qv::packwell::QvsExtZipFilesShow(LibraryEnvironment(), owner, ReadString(archive),
                                            ReadString(target), ReadFlag(ask));
  } catch (...) {
    return kFailure;
  }
}

// show and subfolders arrive as int32 and are turned into flags by ReadFlag; the folder is
// converted with ReadString like the archive.
QV_EXPORT int32_t QV_STDCALL qvsZipFile(WindowHandle owner, const char* archive,
                                        const char* folder, int32_t show, int32_t subfolders) {
  try {
    return qv::packwell::QvsZipFile(LibraryEnvironment(), owner, ReadString(archive),
                                    ReadString(folder), ReadFlag(show), ReadFlag(subfolders));
  } catch (...) {
    return kFailure;
  }
}

// keep_existing is handed on as the raw int32, unlike show, which goes through ReadFlag; the call
// gets the host's integer itself.
QV_EXPORT int32_t QV_STDCALL qvsZipFileList(WindowHandle owner, const char* archive,
                                            HostList* files, int32_t show,
                                            int32_t keep_existing) {
  try {
    return qv::packwell::QvsZipFileList(LibraryEnvironment(), owner, ReadString(archive),
                                        ReadList(files), ReadFlag(show), keep_existing);
  } catch (...) {
    return kFailure;
  }
}

// The environment is put in front of the host's arguments; a null entries list reaches the call as
// nullopt.
QV_EXPORT int32_t QV_STDCALL qvsUnzipFile(WindowHandle owner, const char* archive,
                                          const char* target, int32_t show, HostList* entries,
                                          int32_t subfolders, int32_t ask) {
  try {
    return qv::packwell::QvsUnzipFile(LibraryEnvironment(), owner, ReadString(archive),
                                      ReadString(target), ReadFlag(show), ReadList(entries),
                                      ReadFlag(subfolders), ReadFlag(ask));
  } catch (...) {
    return kFailure;
  }
}

// --- Tender files ---------------------------------------------------------------------------

QV_EXPORT int32_t QV_STDCALL zipTBFile(const char* header, int32_t header_high,
                                       const char* folder, int32_t folder_high,
                                       const char* output, int32_t output_high) {
  // Neither tender export takes an owner window; here the three texts come as character arrays
  // with their high bounds, read by ReadCharArray.
  try {
    return qv::packwell::ZipTBFile(LibraryEnvironment(), ReadCharArray(header, header_high),
                                   ReadCharArray(folder, folder_high),
                                   ReadCharArray(output, output_high));
  } catch (...) {
    return kFailure;
  }
}

QV_EXPORT int32_t QV_STDCALL unzipTBFile(const char* tender_file, const char* target,
                                         const char* header) {
  try {
    // The texts are read with ReadPChar, not ReadCharArray as in zipTBFile, so they come as plain
    // pointers without bounds.
    return qv::packwell::UnzipTBFile(LibraryEnvironment(), ReadPChar(tender_file),
                                     ReadPChar(target), ReadPChar(header));
  } catch (...) {
    return kFailure;
  }
}

// --- Header-prefixed project files ----------------------------------------------------------

QV_EXPORT int32_t QV_STDCALL zipqvgcFile(WindowHandle owner, const char* header,
                                         const char* output, const char* folder,
                                         const char* message, HostList* expected, int32_t show,
                                         int32_t subfolders) {
  // expected may be null and is then passed as nullopt; show and subfolders become flags through
  // ReadFlag.
  try {
    return qv::packwell::ZipQvgcFile(LibraryEnvironment(), owner, ReadString(header),
                                     ReadString(output), ReadString(folder), ReadString(message),
                                     ReadList(expected), ReadFlag(show), ReadFlag(subfolders));
  } catch (...) {
    return kFailure;
  }
}

QV_EXPORT int32_t QV_STDCALL zipqvgcFilelist(WindowHandle owner, const char* header,
                                             const char* output, const char* message,
                                             HostList* files, int32_t show,
                                             int32_t keep_existing) {
  try {
    // keep_existing is again passed on as the raw int32, as in qvsZipFileList.
    return qv::packwell::ZipQvgcFileList(LibraryEnvironment(), owner, ReadString(header),
                                         ReadString(output), ReadString(message),
                                         ReadList(files), ReadFlag(show), keep_existing);
  } catch (...) {
    return kFailure;
  }
}

// The pointer-sized reserved argument is not read; header_length is passed on as the host's
// integer, not through a reader.
QV_EXPORT int32_t QV_STDCALL unzipqvgcFile(WindowHandle owner, const char* project,
                                           const char* target, const char* message,
                                           int32_t header_length, int32_t show,
                                           HostList* entries, int32_t subfolders,
                                           intptr_t /*reserved*/, int32_t keep_folders) {
  try {
    return qv::packwell::UnzipQvgcFile(LibraryEnvironment(), owner, ReadPChar(project),
                                       ReadPChar(target), ReadPChar(message), header_length,
                                       ReadFlag(show), ReadList(entries), ReadFlag(subfolders),
                                       ReadFlag(keep_folders));
  } catch (...) {
    return kFailure;
  }
}

QV_EXPORT int32_t QV_STDCALL ZipQvGcFile_Old(const char* header, const char* folder,
                                             const char* output, HostList* expected,
                                             ProgressCallback progress) {
  try {
    // ProgressRoutine wraps the host's callback in a std::function that calls it with the percent;
    // a null callback gives an empty function.
    return qv::packwell::ZipQvGcFileOld(LibraryEnvironment(), ReadString(header),
                                        ReadString(folder), ReadString(output),
                                        ReadList(expected),
                                        qv::packwell::ProgressRoutine(progress));
  } catch (...) {
    return kFailure;
  }
}

// None of the three reserved arguments is read, and no owner handle is passed on, unlike in
// unzipqvgcFile; header_length stays the host's integer.
QV_EXPORT int32_t QV_STDCALL Xr_UnzipQvgcFile(intptr_t /*reserved*/, const char* project,
                                              const char* target, intptr_t /*reserved*/,
                                              int32_t header_length, ProgressCallback progress,
                                              HostList* entries, int32_t subfolders,
                                              intptr_t /*reserved*/, int32_t keep_folders) {
  try {
    return qv::packwell::XrUnzipQvgcFile(LibraryEnvironment(), ReadPChar(project),
                                         ReadPChar(target), header_length,
                                         qv::packwell::ProgressRoutine(progress),
                                         ReadList(entries), ReadFlag(subfolders),
                                         ReadFlag(keep_folders));
  } catch (...) {
    return kFailure;
  }
}

// --- Plain project files --------------------------------------------------------------------

QV_EXPORT int32_t QV_STDCALL ZipQvGcFile_2014(const char16_t* output, const char16_t* folder,
                                              const char16_t* /*reserved*/,
                                              const char16_t* const* expected,
                                              int32_t expected_high, ProgressCallback progress,
                                              int32_t write_log, intptr_t /*reserved*/,
                                              int32_t subfolders) {
  // The 2014 exports take wide texts, converted by ReadBstrAsAnsi, and also hand the library's
  // save log to the call, with write_log converted by ReadFlag.
  try {
    return qv::packwell::ZipQvGcFile2014(
        LibraryEnvironment(), qv::packwell::LibrarySaveLog(), ReadBstrAsAnsi(output),
        ReadBstrAsAnsi(folder), ReadWideArray(expected, expected_high),
        qv::packwell::ProgressRoutine(progress), ReadFlag(write_log), ReadFlag(subfolders));
  } catch (...) {
    return kFailure;
  }
}

QV_EXPORT int32_t QV_STDCALL UnzipQvgcFile_2014(
    const char16_t* project, const char16_t* target, const char16_t* /*reserved*/,
    const char16_t* const* entries, int32_t entries_high, ProgressCallback progress,
    int32_t write_log, intptr_t /*reserved*/, int32_t subfolders, intptr_t /*reserved*/,
    int32_t keep_folders) {
  try {
    // entries comes as a wide open array with its high bound and becomes a vector of ANSI texts
    // through ReadWideArray; unlike the HostList exports, there is no null-to-nullopt case here.
    return qv::packwell::UnzipQvgcFile2014(
        LibraryEnvironment(), qv::packwell::LibrarySaveLog(), ReadBstrAsAnsi(project),
        ReadBstrAsAnsi(target), ReadWideArray(entries, entries_high),
        qv::packwell::ProgressRoutine(progress), ReadFlag(write_log), ReadFlag(subfolders),
        ReadFlag(keep_folders));
  } catch (...) {
    return kFailure;
  }
}

QV_EXPORT int32_t QV_STDCALL IZipFileList(const char* output, const char* work_folder,
                                          const char* const* files, int32_t files_high,
                                          int32_t show, int32_t keep_existing) {
  try {
    // The narrow open array of file names is read into a vector here, inside the try, each item
    // through ReadString, so a bad item fails the export with kFailure.
    std::vector<std::string> list;
    for (const char* file : qv::boundary::ReadOpenArray(files, files_high)) {
      list.push_back(ReadString(file));
    }
    // keep_existing again reaches the call as the raw int32.
    return qv::packwell::IZipFileList(LibraryEnvironment(), qv::packwell::LibrarySaveLog(),
                                      ReadString(output), ReadString(work_folder), list,
                                      ReadFlag(show), keep_existing);
  } catch (...) {
    return kFailure;
  }
}

QV_EXPORT int32_t QV_STDCALL IUnzipFile(const char* archive, const char* target,
                                        intptr_t /*reserved*/, int32_t subfolders,
                                        intptr_t /*reserved*/, int32_t keep_folders) {
  try {
    // The smallest unpacking export: no owner, progress or entry list, only the archive, the
    // target and two flags.
    return qv::packwell::IUnzipFile(LibraryEnvironment(), ReadString(archive),
                                    ReadString(target), ReadFlag(subfolders),
                                    ReadFlag(keep_folders));
  } catch (...) {
    return kFailure;
  }
}
