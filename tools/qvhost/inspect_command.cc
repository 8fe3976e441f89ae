// qvhost inspect: what a converted project file holds, read in memory without unpacking it to
// disk: the 54-byte header, the archive's entries, the decoded index and every temporary file
// in the form `qvhost gridfile` prints.
#include <zip.h>

#include <cstdio>
#include <memory>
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

struct ArchiveEntry {
  std::string name;  // ANSI, as stored
  uint64_t size = 0;
  uint64_t compressed = 0;
  std::string bytes;
};

// The entries of a zip archive held in memory, read with libzip.
std::vector<ArchiveEntry> ReadArchive(std::string_view zip_bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(zip_bytes.data(), zip_bytes.size(), 0, &error);
  if (source == nullptr) throw std::runtime_error("cannot read the archive in memory");
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    const std::string what = zip_error_strerror(&error);
    zip_source_free(source);
    zip_error_fini(&error);
    throw std::runtime_error("the part after the header is not a zip archive: " + what);
  }
  const std::unique_ptr<zip_t, int (*)(zip_t*)> closer(archive, zip_close);
  std::vector<ArchiveEntry> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      throw std::runtime_error("cannot read archive entry " + std::to_string(i));
    }
    ArchiveEntry& e = entries.emplace_back();
    e.name = st.name;
    e.size = st.size;
    e.compressed = st.comp_size;
    if (!e.name.empty() && e.name.back() == '/') continue;  // a folder
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr) throw std::runtime_error("cannot open archive entry " + e.name);
    e.bytes.resize(st.size);
    const zip_int64_t n = zip_fread(file, e.bytes.data(), st.size);
    zip_fclose(file);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
      throw std::runtime_error("archive entry " + Printable(e.name) + " is damaged");
    }
  }
  return entries;
}

std::string Quoted(std::string_view ansi) { return "\"" + Printable(ansi) + "\""; }

void PrintIndex(const gridmove::ProjectTree& tree) {
  std::printf("head value %d, %zu folder entries\n", tree.HeadValue, tree.Folders.size());
  for (const gridmove::FolderEntry& f : tree.Folders) {
    std::printf("  folder %s: text1 %s, value64 %lld, number1 %d, number2 %d, text2 %s\n",
                Quoted(f.FolderName).c_str(), Quoted(f.Text1).c_str(),
                static_cast<long long>(f.Value64), f.Number1, f.Number2, Quoted(f.Text2).c_str());
    for (const gridmove::FileEntry& e : f.Files) {
      std::string attrs;
      for (const std::string& a : e.Attrs) attrs += (attrs.empty() ? "" : ", ") + Quoted(a);
      std::printf("    file %s: reference name %s, caption %s, flag %u, number %d\n",
                  Quoted(e.FileName).c_str(), Quoted(e.RefName).c_str(), Quoted(e.Caption).c_str(),
                  static_cast<unsigned>(e.Flag), e.Number);
      std::printf("      attrs [%s]\n", attrs.c_str());
    }
  }
}

int RunInspect(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("expected one project file");
  const std::string bytes = platform::ReadWholeFile(platform::Utf8ToAnsi(args[0]));
  const size_t h = gridmove::kProjectHeaderSize;
  if (bytes.size() < h) throw std::runtime_error("shorter than the 54-byte header");
  const std::string_view header(bytes.data(), h);
  const std::string_view magic = header.substr(0, 8);
  if ((magic != "QVRJGCWJ" && magic != "QVRJSJWJ") || header[8] != '\0') {
    throw std::runtime_error("no project-file magic at the start (QVRJGCWJ or QVRJSJWJ)");
  }
  std::printf("project file %s: %zu bytes\n", args[0].c_str(), bytes.size());
  std::printf("header (54 bytes): magic %s (%s), version %s, constant %s\n",
              Quoted(magic).c_str(), magic == "QVRJSJWJ" ? "two or more folders" : "one folder",
              Quoted(header.substr(9, 4)).c_str(), Quoted(header.substr(14, 39)).c_str());

  const std::vector<ArchiveEntry> entries = ReadArchive(std::string_view(bytes).substr(h));
  std::printf("\narchive: %zu bytes, %zu entries\n", bytes.size() - h, entries.size());
  for (const ArchiveEntry& e : entries) {
    std::printf("  %10llu %10llu  %s\n", static_cast<unsigned long long>(e.size),
                static_cast<unsigned long long>(e.compressed), Printable(e.name).c_str());
  }
  for (const ArchiveEntry& e : entries) {
    if (e.name != gridmove::kIndexFileName) continue;
    std::printf("\nindex %s:\n", std::string(gridmove::kIndexFileName).c_str());
    PrintIndex(gridmove::ParseProjectIndex(e.bytes));
  }
  for (const ArchiveEntry& e : entries) {
    if (e.name == gridmove::kIndexFileName || e.name.empty() || e.name.back() == '/') continue;
    std::printf("\n");
    try {
      PrintTempFile(Printable(e.name), e.bytes);
    } catch (const gridmove::FormatError& error) {
      std::printf("%s: not a temporary file (%s)\n", Printable(e.name).c_str(), error.what());
    }
  }
  return 0;
}

}  // namespace

Command InspectCommand() {
  return {"inspect", "PROJECT",
          "show what a converted project file holds, without unpacking it: the header, the "
          "archive's entries, the decoded index and every temporary file",
          RunInspect};
}

}  // namespace qv::tools
