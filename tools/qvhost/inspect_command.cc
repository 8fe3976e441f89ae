// qvhost inspect: what a converted project file holds, read in memory without unpacking it to
// disk: the 54-byte header, the archive's entries, the decoded index and every temporary file
// in the form `qvhost gridfile` prints. What the system would not have written (a header of
// another form, no archive, an index that does not match the entries) is named after all that,
// and the command fails.
#include <zip.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "gridmove/grid_image_reader.h"
#include "gridmove/project_file.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "tools/qvhost/command.h"
#include "tools/qvhost/temp_file_view.h"

namespace qv::tools {
namespace {

using gridmove::Printable;

// One entry of the archive as ReadArchive finds it: name, size and compressed come from libzip's
// stat of the entry, while bytes stays empty for a folder entry (a name ending in '/'), which is
// listed but never opened.
struct ArchiveEntry {
  std::string name;  // ANSI, as stored
  uint64_t size = 0;
  uint64_t compressed = 0;
  std::string bytes;
};

// The entries of a zip archive held in memory, read with libzip.
std::vector<ArchiveEntry> ReadArchive(std::string_view zip_bytes) {
  // The error record has to be initialised before libzip can fill it; on a failed open its message
  // is copied into a string before zip_error_fini releases it.
  zip_error_t error;
  zip_error_init(&error);
  // With the last flag 0, libzip does not take ownership of zip_bytes, so the caller's bytes must
  // outlive the archive; the archive is closed before this function returns.
  zip_source_t* source = zip_source_buffer_create(zip_bytes.data(), zip_bytes.size(), 0, &error);
  if (source == nullptr) throw std::runtime_error("cannot read the archive in memory");
  // ZIP_CHECKCONS makes libzip check the central directory when opening, so a damaged archive
  // fails here. When the open fails, the source still belongs to the caller, hence
  // zip_source_free; when it succeeds, the archive owns the source.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    const std::string what = zip_error_strerror(&error);
    zip_source_free(source);
    zip_error_fini(&error);
    throw std::runtime_error("the part after the header is not a zip archive: " + what);
  }
  // zip_close runs when the function leaves, including through the throws below; the archive was
  // opened read-only, so closing writes nothing.
  const std::unique_ptr<zip_t, int (*)(zip_t*)> closer(archive, zip_close);
  std::vector<ArchiveEntry> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // ZIP_FL_ENC_RAW keeps the name bytes exactly as stored, without converting them to UTF-8,
    // which is what ArchiveEntry::name expects.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      throw std::runtime_error("cannot read archive entry " + std::to_string(i));
    }
    ArchiveEntry& e = entries.emplace_back();
    e.name = st.name;
    e.size = st.size;
    e.compressed = st.comp_size;
    // A folder entry keeps its place and sizes in the listing but gets no bytes.
    if (!e.name.empty() && e.name.back() == '/') continue;  // a folder
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr) throw std::runtime_error("cannot open archive entry " + e.name);
    // The buffer is sized from the stat; zip_fread returns -1 on error, and both -1 and a short
    // count are reported as a damaged entry.
    e.bytes.resize(st.size);
    const zip_int64_t n = zip_fread(file, e.bytes.data(), st.size);
    zip_fclose(file);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
      throw std::runtime_error("archive entry " + Printable(e.name) + " is damaged");
    }
  }
  return entries;
}

// Wraps the Printable form of the text in double quotes, so that an empty or blank-ended text
// stays visible in the output.
std::string Quoted(std::string_view ansi) { return "\"" + Printable(ansi) + "\""; }

// Prints the index as a two-level tree: each folder entry with its fields, then each of its file
// entries, with the file's attributes on a line of their own.
void PrintIndex(const gridmove::ProjectTree& tree) {
  std::printf("head value %d, %zu folder entries\n", tree.HeadValue, tree.Folders.size());
  for (const gridmove::FolderEntry& f : tree.Folders) {
    std::printf("  folder %s: text1 %s, value64 %lld, number1 %d, number2 %d, text2 %s\n",
                Quoted(f.FolderName).c_str(), Quoted(f.Text1).c_str(),
                static_cast<long long>(f.Value64), f.Number1, f.Number2, Quoted(f.Text2).c_str());
    for (const gridmove::FileEntry& e : f.Files) {
      std::string attrs;
      // The separator goes only between items: on the first pass attrs is empty, so ["a","b"]
      // gives "a", "b" with no leading comma.
      for (const std::string& a : e.Attrs) attrs += (attrs.empty() ? "" : ", ") + Quoted(a);
      std::printf("    file %s: reference name %s, caption %s, flag %u, number %d\n",
                  Quoted(e.FileName).c_str(), Quoted(e.RefName).c_str(), Quoted(e.Caption).c_str(),
                  static_cast<unsigned>(e.Flag), e.Number);
      std::printf("      attrs [%s]\n", attrs.c_str());
    }
  }
}

// What the system would not have written: each is reported after everything that can be
// shown, and the command then fails.
using Problems = std::vector<std::string>;

// Expects the header's layout: magic at 0–7, zero at 8, version at 9–12, zero at 13, a 39-byte
// constant at 14–52 and zero at 53. The caller has already made sure all 54 bytes exist. Each
// check adds its own problem, so one header can give up to three.
void CheckHeader(std::string_view header, Problems* problems) {
  if (header[8] != '\0' || header[13] != '\0' || header[53] != '\0') {
    problems->push_back("the header's separator bytes (at 8, 13 and 53) are not all zero");
  }
  if (header.substr(9, 4) != "9.01") {
    problems->push_back("the header's version is " + Quoted(header.substr(9, 4)) + ", not \"9.01\"");
  }
  if (header.substr(14, 39) != gridmove::ProjectFileConstant()) {
    problems->push_back("the header's constant is not this system's");
  }
}

// The index against the archive: the magic must fit its folder count, and the entries must be
// exactly the index and the temporary file of every file entry it lists.
void CheckIndex(std::string_view magic, const gridmove::ProjectTree& tree,
                const std::vector<ArchiveEntry>& entries, Problems* problems) {
  // The expected magic is taken from the header the library would build for this many folder
  // entries, so the one-folder and several-folder forms are told apart by the same code that
  // writes them.
  if (magic != gridmove::BuildProjectHeader(tree.Folders.size()).substr(0, 8)) {
    problems->push_back("the magic " + Quoted(magic) + " does not fit " +
                        std::to_string(tree.Folders.size()) + " folder entries");
  }
  // Only file names are gathered; folder entries in the archive are neither required nor reported
  // as unlisted.
  std::set<std::string> files;
  for (const ArchiveEntry& e : entries) {
    if (!e.name.empty() && e.name.back() != '/') files.insert(e.name);
  }
  // The index file is counted as listed from the start, so it is never reported as an unlisted
  // archive file. Each listed path joins folder and file name with '/'.
  std::set<std::string> listed = {std::string(gridmove::kIndexFileName)};
  for (const gridmove::FolderEntry& f : tree.Folders) {
    for (const gridmove::FileEntry& e : f.Files) {
      const std::string path = f.FolderName + "/" + e.FileName;
      // insert returns false for a path that is already listed; a duplicate is reported once for
      // each repeat and is not looked up in the archive again.
      if (!listed.insert(path).second) {
        problems->push_back("the index lists " + Quoted(path) + " twice");
      } else if (files.count(path) == 0) {
        problems->push_back("the index lists " + Quoted(path) + ", which the archive lacks");
      }
    }
  }
  // The other direction: every archive file the index does not name. Because a std::set is used,
  // these reports come out in sorted order.
  for (const std::string& name : files) {
    if (listed.count(name) == 0) {
      problems->push_back("the archive holds " + Quoted(name) + ", which the index does not list");
    }
  }
}

// Only a wrong size or a wrong magic stops the command before it prints anything. A project file
// with nothing after its header is collected as a problem; other archive errors are thrown by
// ReadArchive and end the command through main's handler.
int RunInspect(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("expected one project file");
  const std::string bytes = platform::ReadWholeFile(platform::Utf8ToAnsi(args[0]));
  const size_t h = gridmove::kProjectHeaderSize;
  // A file of exactly 54 bytes passes this check and is then reported below as having no archive.
  if (bytes.size() < h) throw std::runtime_error("shorter than the 54-byte header");
  const std::string_view header(bytes.data(), h);
  const std::string_view magic = header.substr(0, 8);
  // Checked before anything is printed, so a file of another kind gives only this error.
  if (magic != "QVRJGCWJ" && magic != "QVRJSJWJ") {
    throw std::runtime_error("no project-file magic at the start (QVRJGCWJ or QVRJSJWJ)");
  }
  std::printf("project file %s: %zu bytes\n", args[0].c_str(), bytes.size());
  std::printf("header (54 bytes): magic %s (%s), version %s, constant %s\n",
              Quoted(magic).c_str(), magic == "QVRJSJWJ" ? "two or more folders" : "one folder",
              Quoted(header.substr(9, 4)).c_str(), Quoted(header.substr(14, 39)).c_str());
  // Problems are collected here and printed only after the whole listing, each turning the exit
  // code to 1.
  Problems problems;
  CheckHeader(header, &problems);

  std::vector<ArchiveEntry> entries;
  if (bytes.size() == h) {
    problems.push_back("no archive follows the header");
  } else {
    entries = ReadArchive(std::string_view(bytes).substr(h));
  }
  // With no entries there is no listing header; a zero-entry archive then gets the missing-index
  // problem below.
  if (!entries.empty()) {
    std::printf("\narchive: %zu bytes, %zu entries\n", bytes.size() - h, entries.size());
  }
  for (const ArchiveEntry& e : entries) {
    std::printf("  %10llu %10llu  %s\n", static_cast<unsigned long long>(e.size),
                static_cast<unsigned long long>(e.compressed), Printable(e.name).c_str());
  }
  bool indexed = false;
  // Every entry with the index name is parsed and checked, so duplicates of it are each reported
  // separately.
  for (const ArchiveEntry& e : entries) {
    if (e.name != gridmove::kIndexFileName) continue;
    indexed = true;
    std::printf("\nindex %s:\n", std::string(gridmove::kIndexFileName).c_str());
    // If parsing throws, both the printing and CheckIndex are skipped, and the reason is recorded
    // as a single problem.
    try {
      const gridmove::ProjectTree tree = gridmove::ParseProjectIndex(e.bytes);
      PrintIndex(tree);
      CheckIndex(magic, tree, entries, &problems);
    } catch (const gridmove::FormatError& error) {
      problems.push_back(std::string("the index cannot be read: ") + error.what());
    }
  }
  // The size test keeps a header-only file from being reported twice, since that case already has
  // its own problem.
  if (!indexed && bytes.size() > h) {
    problems.push_back("the archive holds no index " + std::string(gridmove::kIndexFileName));
  }
  for (const ArchiveEntry& e : entries) {
    // The index, folder entries and empty names are not shown as temporary files.
    if (e.name == gridmove::kIndexFileName || e.name.empty() || e.name.back() == '/') continue;
    std::printf("\n");
    // An entry that cannot be decoded is noted on stdout but not added to the problems, so it does
    // not change the exit code.
    try {
      PrintTempFile(Printable(e.name), e.bytes);
    } catch (const gridmove::FormatError& error) {
      std::printf("%s: not a temporary file (%s)\n", Printable(e.name).c_str(), error.what());
    }
  }
  // stdout is flushed first so that, when both streams go to the same place, the problems appear
  // after the listing.
  std::fflush(stdout);
  for (const std::string& p : problems) std::fprintf(stderr, "qvhost inspect: %s\n", p.c_str());
  // Exit code 0 means the file passed every check above; main maps thrown errors to 1 as well.
  return problems.empty() ? 0 : 1;
}

}  // namespace

Command InspectCommand() {
  return {"inspect", "PROJECT",
          "show what a converted project file holds, without unpacking it: the header, the "
          "archive's entries, the decoded index and every temporary file",
          RunInspect};
}

}  // namespace qv::tools
