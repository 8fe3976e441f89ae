// The whole conversion of a generated old project through libGridmove's exports, timed (elapsed
// and processor time) from O_InitConvert to the project file: 20 file entries in 4 folders, each with 5 tables of
// 5 000 rows x 12 columns (three in the signature form, two in the text form). The rows are
// generated before the clock starts. Leaves the project folder and the project file in
// WORK_FOLDER for bench/convert_bench.sh, which packs the same folder with qvhost
// pack-project and prints the ratio.
//
// usage: convert_bench WORK_FOLDER
#include <chrono>
#include <ctime>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "tests/host_emulator/gridmove_host.h"

namespace {

using qv::platform::Ansi;

constexpr int kFolders = 4;
constexpr int kEntriesPerFolder = 5;
constexpr int kTables = 5;
constexpr int kRows = 5000;
constexpr int kCols = 12;
const char* const kTableNames[kTables] = {"jjbGrid", "clbGrid", "fybgrid", "qdGrid", "deGrid"};

// One table's row values (12 cells, height, three indexes), as the host would send them.
std::vector<std::vector<std::string>> MakeTable(std::mt19937& rng) {
  const std::vector<std::string> words = {Ansi("土方开挖"), Ansi("混凝土"), Ansi("钢筋制作"),
                                          Ansi("模板"), Ansi("砌筑"), Ansi("抹灰"),
                                          Ansi("人工费"), Ansi("材料费"), Ansi("机械费")};
  std::uniform_int_distribution<int> word(0, static_cast<int>(words.size()) - 1);
  std::uniform_int_distribution<int> number(0, 999999);
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < kRows; ++r) {
    std::vector<std::string> v;
    v.push_back(std::to_string(r + 1));
    v.push_back(std::to_string(10000000 + number(rng)));
    v.push_back(words[word(rng)] + " " + words[word(rng)]);
    v.push_back(Ansi("立方米"));
    for (int c = 4; c < kCols; ++c) {
      const int n = number(rng);
      v.push_back(std::to_string(n / 100) + "." + std::to_string(n % 100));
    }
    v.push_back("18");
    v.push_back(std::to_string(r));
    v.push_back("1");
    v.push_back("0");
    rows.push_back(std::move(v));
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: convert_bench WORK_FOLDER\n");
    return 2;
  }
  const std::string work = qv::platform::WithTrailingSeparator(argv[1]);
  const std::string project = work + "project/";
  qv::platform::DeleteTree(project);
  std::mt19937 rng(20261216);
  std::vector<std::vector<std::vector<std::string>>> tables;
  for (int t = 0; t < kTables; ++t) tables.push_back(MakeTable(rng));
  std::vector<std::vector<std::vector<const char*>>> pointers(kTables);
  for (int t = 0; t < kTables; ++t) {
    for (const auto& row : tables[t]) {
      auto& p = pointers[t].emplace_back();
      for (const std::string& s : row) p.push_back(s.c_str());
    }
  }

  qv::host::ProjectSpec spec;
  for (int f = 0; f < kFolders; ++f) {
    auto& folder = spec.folders.emplace_back();
    folder.folder_name = Ansi("单项工程") + std::to_string(f + 1);
    for (int e = 0; e < kEntriesPerFolder; ++e) {
      auto& file = folder.files.emplace_back();
      file.file_name = "entry" + std::to_string(e + 1) + (e == 0 ? "_DXGC.tmp" : ".tmp");
      file.caption = Ansi("分部") + std::to_string(e + 1);
    }
  }

  using SendRowFn = int32_t(intptr_t, int32_t, const char* const*, int32_t);
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  qv::host::Deliverable gridmove("Gridmove");
  int32_t failed = 0;
  {
    qv::host::GridmoveHost host(gridmove);
    SendRowFn* send_row = gridmove.Export<SendRowFn>("O_SendRow");
    const std::vector<int32_t> widths(kCols, 80);
    for (const auto& folder : spec.folders) {
      for (const auto& file : folder.files) {
        failed |= host.SaveZxgc();
        for (int t = 0; t < kTables; ++t) {
          failed |= host.SetGridHead(1, 1, kCols, widths);
          for (int r = 0; r < kRows; ++r) {
            const auto& values = pointers[t][static_cast<size_t>(r)];
            failed |= send_row(host.handle(), r + 1, values.data(),
                               static_cast<int32_t>(values.size()) - 1);
          }
          failed |= host.SaveGrid(kTableNames[t], false, false);
        }
        std::vector<std::string> strings(13);
        strings[1] = file.file_name;
        strings[3] = file.caption;
        failed |= host.EndZxgc(project + folder.folder_name + "/", strings);
      }
    }
    failed |= host.SaveGc(spec, qv::platform::AnsiToUtf16(project),
                          qv::platform::AnsiToUtf16(work + "converted.gc"), nullptr);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  if (failed != 0) {
    std::fprintf(stderr, "an export failed\n");
    return 1;
  }
  // Elapsed and processor seconds (all threads) of the timed part.
  std::printf("%.3f %.3f\n", seconds, cpu_seconds);
  return 0;
}
