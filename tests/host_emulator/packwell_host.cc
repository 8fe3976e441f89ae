/*
 * Builds each Packwell export's arguments in the host's layouts and calls the export through the
 * Deliverable, which looks it up by name on every call and throws when it is absent. Every String,
 * list, BSTR and array comes from the host's one Arena, so the pointers stay readable after the
 * call returns and are freed only when the PackwellHost goes. Booleans become 0 or 1 in int32
 * slots, and unused pointer-sized slots get 0 or null. Calls that take an open array pass its last
 * index, count minus one, so an empty array goes in as null with -1. Progress can be routed to a
 * shared recorder that tests read back.
 */
#include "tests/host_emulator/packwell_host.h"

#include "platform/code_page.h"

namespace qv::host {
namespace {

// Progress routines are bare function pointers with no context, so this one can only reach the
// process-wide vector; nothing here clears it, so earlier percentages stay until a caller clears
// them.
void Record(double percent) { HeardProgress().push_back(percent); }

}  // namespace

// Function-local static, built on the first call and shared afterwards; it holds the same
// seventeen names that packwell_fn gives signatures for.
const std::vector<std::string>& PackwellExportNames() {
  static const std::vector<std::string> names = {
      "qvsZipDIR",        "qvsZipFilesShow",    "qvsExtZipFilesShow", "qvsZipFile",
      "qvsZipFileList",   "qvsUnzipFile",       "zipTBFile",          "unzipTBFile",
      "zipqvgcFile",      "zipqvgcFilelist",    "unzipqvgcFile",      "ZipQvGcFile_Old",
      "Xr_UnzipQvgcFile", "ZipQvGcFile_2014",   "UnzipQvgcFile_2014", "IZipFileList",
      "IUnzipFile"};
  return names;
}

// One vector for the whole process, shared by every PackwellHost and every call that was given
// RecordingProgress().
std::vector<double>& HeardProgress() {
  static std::vector<double> heard;
  return heard;
}

// Every call returns the address of the same Record, so all recording routines append to one
// HeardProgress vector.
ProgressRoutine RecordingProgress() { return &Record; }

// A nullopt Texts becomes a null list pointer. An engaged vector, even an empty one, goes through
// Arena::StringList instead, so the two cases reach the library differently.
List* PackwellHost::ListOf(const Texts& texts) {
  return texts ? arena_.StringList(*texts) : nullptr;
}

// Each text becomes a reference-counted 8-bit String, so an empty header, path or message reaches
// the library as null, the form the host passes for an empty string.
int32_t PackwellHost::ZipqvgcFile(OwnerWindow owner, std::string_view header,
                                  const std::string& output, const std::string& folder,
                                  const std::string& message, const Texts& expected, bool show,
                                  bool subfolders) {
  auto* fn = packwell_.Export<packwell_fn::zipqvgcFile>("zipqvgcFile");
  return fn(owner, arena_.String(header), arena_.String(output), arena_.String(folder),
            arena_.String(message), ListOf(expected), show ? 1 : 0, subfolders ? 1 : 0);
}

// keep_existing is passed on as given, not narrowed to 0 or 1, so a caller can send any int32
// value.
int32_t PackwellHost::ZipqvgcFilelist(OwnerWindow owner, std::string_view header,
                                      const std::string& output, const std::string& message,
                                      const Texts& files, bool show, int32_t keep_existing) {
  auto* fn = packwell_.Export<packwell_fn::zipqvgcFilelist>("zipqvgcFilelist");
  return fn(owner, arena_.String(header), arena_.String(output), arena_.String(message),
            ListOf(files), show ? 1 : 0, keep_existing);
}

// Unlike the packing calls, the paths and the message go in as zero-terminated PChars, so an empty
// text is a pointer to an empty string rather than null. The ninth, pointer-sized slot is always
// 0.
int32_t PackwellHost::UnzipqvgcFile(OwnerWindow owner, const std::string& project,
                                    const std::string& target, const std::string& message,
                                    int32_t header_length, bool show, const Texts& entries,
                                    bool subfolders, bool keep_folders) {
  auto* fn = packwell_.Export<packwell_fn::unzipqvgcFile>("unzipqvgcFile");
  return fn(owner, arena_.PChar(project), arena_.PChar(target), arena_.PChar(message),
            header_length, show ? 1 : 0, ListOf(entries), subfolders ? 1 : 0, 0,
            keep_folders ? 1 : 0);
}

// There is no owner slot; a null progress routine reaches the library as null.
int32_t PackwellHost::ZipQvGcFileOld(std::string_view header, const std::string& folder,
                                     const std::string& output, const Texts& expected,
                                     ProgressRoutine progress) {
  auto* fn = packwell_.Export<packwell_fn::ZipQvGcFile_Old>("ZipQvGcFile_Old");
  return fn(arena_.String(header), arena_.String(folder), arena_.String(output),
            ListOf(expected), progress);
}

// The first, fourth and ninth slots are fixed at 0. The paths are PChars as in UnzipqvgcFile, and
// header_length is passed unchanged (the tests' project files use 54, the length of the header
// they write before the archive).
int32_t PackwellHost::XrUnzipQvgcFile(const std::string& project, const std::string& target,
                                      int32_t header_length, ProgressRoutine progress,
                                      const Texts& entries, bool subfolders, bool keep_folders) {
  auto* fn = packwell_.Export<packwell_fn::Xr_UnzipQvgcFile>("Xr_UnzipQvgcFile");
  return fn(0, arena_.PChar(project), arena_.PChar(target), 0, header_length, progress,
            ListOf(entries), subfolders ? 1 : 0, 0, keep_folders ? 1 : 0);
}

// Converts the host code page text to UTF-16 and stores it as a BSTR in the arena, so the pointer
// is to the characters, with the byte length just before them, and it lives as long as this host.
const char16_t* PackwellHost::Wide(const std::string& ansi) {
  return arena_.Bstr(platform::AnsiToUtf16(ansi));
}

int32_t PackwellHost::QvsZipDir(OwnerWindow owner, const std::string& archive,
                                const std::string& folder) {
  auto* fn = packwell_.Export<packwell_fn::qvsZipDIR>("qvsZipDIR");
  return fn(owner, arena_.String(archive), arena_.String(folder));
}

// files becomes a host list of Strings, or a null list when nullopt.
int32_t PackwellHost::QvsZipFilesShow(OwnerWindow owner, const std::string& archive,
                                      const Texts& files) {
  auto* fn = packwell_.Export<packwell_fn::qvsZipFilesShow>("qvsZipFilesShow");
  return fn(owner, arena_.String(archive), ListOf(files));
}

// ask becomes 0 or 1 in the last slot.
int32_t PackwellHost::QvsExtZipFilesShow(OwnerWindow owner, const std::string& archive,
                                         const std::string& target, bool ask) {
  auto* fn = packwell_.Export<packwell_fn::qvsExtZipFilesShow>("qvsExtZipFilesShow");
  return fn(owner, arena_.String(archive), arena_.String(target), ask ? 1 : 0);
}

// show and subfolders become the two trailing int32 flags, in that order.
int32_t PackwellHost::QvsZipFile(OwnerWindow owner, const std::string& archive,
                                 const std::string& folder, bool show, bool subfolders) {
  auto* fn = packwell_.Export<packwell_fn::qvsZipFile>("qvsZipFile");
  return fn(owner, arena_.String(archive), arena_.String(folder), show ? 1 : 0,
            subfolders ? 1 : 0);
}

// keep_existing is passed raw, after the 0 or 1 for show.
int32_t PackwellHost::QvsZipFileList(OwnerWindow owner, const std::string& archive,
                                     const Texts& files, bool show, int32_t keep_existing) {
  auto* fn = packwell_.Export<packwell_fn::qvsZipFileList>("qvsZipFileList");
  return fn(owner, arena_.String(archive), ListOf(files), show ? 1 : 0, keep_existing);
}

// The entry list sits between show and subfolders; nullopt gives a null list.
int32_t PackwellHost::QvsUnzipFile(OwnerWindow owner, const std::string& archive,
                                   const std::string& target, bool show, const Texts& entries,
                                   bool subfolders, bool ask) {
  auto* fn = packwell_.Export<packwell_fn::qvsUnzipFile>("qvsUnzipFile");
  return fn(owner, arena_.String(archive), arena_.String(target), show ? 1 : 0,
            ListOf(entries), subfolders ? 1 : 0, ask ? 1 : 0);
}

int32_t PackwellHost::ZipTBFile(std::string_view header, const std::string& folder,
                                const std::string& output) {
  // Character arrays end at their last element; the texts carry no terminator of their own.
  auto array = [&](std::string_view text) -> std::pair<const char*, int32_t> {
    // An empty text goes in as a null array with last index -1, the form of an empty dynamic
    // array.
    if (text.empty()) return {nullptr, -1};
    // The copy holds exactly the text's bytes and has no zero after them, so only the index bounds
    // it; an embedded zero byte, as in the tests' "AB\0CD" header, is copied like any other byte.
    char* copy = arena_.DynArray(std::vector<char>(text.begin(), text.end()));
    // For example, "TBWJ" (4 bytes) gives {copy, 3}, the index of its last character.
    return {copy, static_cast<int32_t>(text.size()) - 1};
  };
  auto [h, hh] = array(header);
  auto [f, fh] = array(folder);
  auto [o, oh] = array(output);
  auto* fn = packwell_.Export<packwell_fn::zipTBFile>("zipTBFile");
  // Six slots: a pointer, then its last index, for header, folder and output in turn.
  return fn(h, hh, f, fh, o, oh);
}

// nullopt passes a null PChar, while an engaged empty string passes a pointer to an empty text;
// the tests use both.
int32_t PackwellHost::UnzipTBFile(const std::string& tender_file, const std::string& target,
                                  const std::optional<std::string>& header) {
  auto* fn = packwell_.Export<packwell_fn::unzipTBFile>("unzipTBFile");
  return fn(arena_.PChar(tender_file), arena_.PChar(target),
            header ? arena_.PChar(*header) : nullptr);
}

int32_t PackwellHost::ZipQvGcFile2014(const std::string& output, const std::string& folder,
                                      const std::vector<std::string>& expected,
                                      ProgressRoutine progress, bool write_log, bool subfolders) {
  std::vector<const char16_t*> items;
  // Each path becomes its own BSTR. The pointers are then copied into a reference-counted dynamic
  // array, so an empty list gives a null array.
  for (const std::string& e : expected) items.push_back(Wide(e));
  const char16_t* const* array = arena_.DynArray(items);
  auto* fn = packwell_.Export<packwell_fn::ZipQvGcFile_2014>("ZipQvGcFile_2014");
  // The third wide slot is always null and the eighth slot 0. For two listed files the index slot
  // is 1; for none it is -1.
  return fn(Wide(output), Wide(folder), nullptr, array, static_cast<int32_t>(items.size()) - 1,
            progress, write_log ? 1 : 0, 0, subfolders ? 1 : 0);
}

int32_t PackwellHost::UnzipQvgcFile2014(const std::string& project, const std::string& target,
                                        const std::vector<std::string>& entries,
                                        ProgressRoutine progress, bool write_log,
                                        bool subfolders, bool keep_folders) {
  std::vector<const char16_t*> items;
  for (const std::string& e : entries) items.push_back(Wide(e));
  const char16_t* const* array = arena_.DynArray(items);
  auto* fn = packwell_.Export<packwell_fn::UnzipQvgcFile_2014>("UnzipQvgcFile_2014");
  // Extra slots are filled as fixed values: the third wide pointer is null, and the eighth and
  // tenth pointer-sized slots are 0.
  return fn(Wide(project), Wide(target), nullptr, array, static_cast<int32_t>(items.size()) - 1,
            progress, write_log ? 1 : 0, 0, subfolders ? 1 : 0, 0, keep_folders ? 1 : 0);
}

int32_t PackwellHost::IZipFileList(const std::string& output, const std::string& work_folder,
                                   const std::vector<std::string>& files, bool show,
                                   int32_t keep_existing) {
  std::vector<const char*> items;
  // Unlike the 2014 calls, the elements are 8-bit Strings, so an empty path in the list becomes a
  // null element.
  for (const std::string& f : files) items.push_back(arena_.String(f));
  const char* const* array = arena_.DynArray(items);
  auto* fn = packwell_.Export<packwell_fn::IZipFileList>("IZipFileList");
  // The output and work-folder paths are Strings too. The count slot carries the last index, -1
  // for no files.
  return fn(arena_.String(output), arena_.String(work_folder), array,
            static_cast<int32_t>(items.size()) - 1, show ? 1 : 0, keep_existing);
}

int32_t PackwellHost::IUnzipFile(const std::string& archive, const std::string& target,
                                 bool subfolders, bool keep_folders) {
  auto* fn = packwell_.Export<packwell_fn::IUnzipFile>("IUnzipFile");
  // The third and fifth, pointer-sized slots are always 0.
  return fn(arena_.String(archive), arena_.String(target), 0, subfolders ? 1 : 0, 0,
            keep_folders ? 1 : 0);
}

}  // namespace qv::host
