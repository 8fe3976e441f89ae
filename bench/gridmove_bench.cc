// Loading a 100 000 x 20 grid of realistic bill-of-quantities texts and saving it in both forms.
//
// Loading goes through the library's export O_SendRow (PChar open arrays, as the host calls
// it). Saving calls the converter's save logic directly into an in-memory stream, since the
// exports do not hand the stream back; that is the same code O_SaveGrid runs. The signature
// form holds at most 32768 rows, so it is measured on the first 32768 rows of the same table.
//
// Each save is compared with writing the same number of bytes to memory: appending its finished
// image, in 64-byte pieces (about one cell record), to an empty string. The ratios are printed
// after the benchmark table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gridmove/grid_loading.h"
#include "gridmove/grid_save.h"
#include "gridmove/old_form.h"
#include "tests/host_emulator/host_emulator.h"

namespace {

constexpr int kCols = 20;
constexpr int kRows = 100000;
constexpr int kSignatureRows = 32768;

// One table row as the host sends it: 20 texts, the height and the three indexes.
std::vector<std::string> RowValues(int row) {
  static const char* const kNames[] = {
      "\xCD\xDA\xD2\xBB\xB0\xE3\xCD\xC1\xB7\xBD",                      // 挖一般土方
      "\xBB\xEC\xC4\xFD\xCD\xC1\xB5\xE6\xB2\xE3 C15",                  // 混凝土垫层 C15
      "\xD5\xD2\xC6\xBD\xB2\xE3 1:3\xCB\xAE\xC4\xE0\xC9\xB0\xBD\xAC",  // 找平层 1:3水泥砂浆
      "\xB8\xD6\xBD\xEE\xD6\xC6\xB0\xB2 \xA6\xD5"
      "10",  // 钢筋制安 φ10
  };
  static const char* const kUnits[] = {"m3", "m2", "t", "m", "\xB8\xF6"};  // 个
  const int k = row % 4;
  std::vector<std::string> v;
  v.push_back(std::to_string(row));
  v.push_back("0101010" + std::to_string(10 + row % 90));
  v.push_back(kNames[k]);
  v.push_back(kUnits[row % 5]);
  v.push_back(std::to_string(row % 997) + "." + std::to_string(row % 100));
  v.push_back(std::to_string(100 + row % 350) + ".50");
  v.push_back(std::to_string((row % 997) * (100 + row % 350)) + ".25");
  v.push_back(k == 0 ? "A+B*2" : "");
  v.push_back(k == 1 ? "j*s" : "");
  v.push_back("");
  for (int c = 10; c < kCols; ++c) v.push_back(c % 3 == 0 ? "" : std::to_string(row * c % 1000));
  v.push_back("18");
  v.push_back(std::to_string(row));
  v.push_back(std::to_string(row % 7));
  v.push_back("-1");
  return v;
}

struct Table {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<const char*>> pchars;
};

const Table& TheTable() {
  static const Table table = [] {
    Table t;
    for (int r = 1; r <= kRows; ++r) {
      t.rows.push_back(RowValues(r));
      auto& p = t.pchars.emplace_back();
      for (const std::string& s : t.rows.back()) p.push_back(s.c_str());
    }
    return t;
  }();
  return table;
}

const std::vector<int32_t>& Widths() {
  static const std::vector<int32_t> widths(kCols, 60);
  return widths;
}

void BM_LoadThroughSendRow(benchmark::State& state) {
  const Table& table = TheTable();
  const qv::host::Deliverable lib("Gridmove");
  auto init = lib.Export<intptr_t(int32_t)>("O_InitConvert");
  auto free_convert = lib.Export<void(intptr_t)>("O_FreeConvert");
  auto head = lib.Export<int32_t(intptr_t, int32_t, int32_t, int32_t, const int32_t*, int32_t)>(
      "O_SetGridHead");
  auto send = lib.Export<int32_t(intptr_t, int32_t, const char* const*, int32_t)>("O_SendRow");
  for (auto _ : state) {
    state.PauseTiming();
    const intptr_t handle = init(0);
    head(handle, 1, 1, kCols, Widths().data(), kCols - 1);
    state.ResumeTiming();
    for (int r = 0; r < kRows; ++r) {
      const auto& p = table.pchars[static_cast<size_t>(r)];
      if (send(handle, r + 1, p.data(), static_cast<int32_t>(p.size()) - 1) != 0) {
        state.SkipWithError("O_SendRow failed");
        break;
      }
    }
    state.PauseTiming();
    free_convert(handle);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                benchmark::Counter::kIsRate);
}

// A converter whose Grid1 holds the first `rows` rows of the table.
std::unique_ptr<qv::gridmove::TOldFrm> LoadedForm(int rows) {
  auto form = std::make_unique<qv::gridmove::TOldFrm>();
  qv::gridmove::Grid& grid = form->Grid1();
  qv::gridmove::SetGridHead(grid, 1, 1, kCols, Widths());
  const Table& table = TheTable();
  std::vector<std::string_view> views;
  for (int r = 0; r < rows; ++r) {
    views.assign(table.rows[static_cast<size_t>(r)].begin(),
                 table.rows[static_cast<size_t>(r)].end());
    qv::gridmove::SendRow(grid, r + 1, views);
  }
  return form;
}

std::string SaveImage(qv::gridmove::Grid& grid, const char* name) {
  std::string directory, data;
  qv::gridmove::SaveGrid(grid, name, 0, &directory, &data, {});
  return data;
}

void Save(benchmark::State& state, int rows, const char* name) {
  const auto form = LoadedForm(rows);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string image = SaveImage(form->Grid1(), name);
    bytes = image.size();
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * rows,
                                                benchmark::Counter::kIsRate);
  state.counters["image MB"] = static_cast<double>(bytes) / 1e6;
}

// Writes the finished image again, 64 bytes at a time, into an empty string.
void RawWrite(benchmark::State& state, int rows, const char* name) {
  const auto form = LoadedForm(rows);
  const std::string image = SaveImage(form->Grid1(), name);
  for (auto _ : state) {
    std::string sink;
    for (size_t at = 0; at < image.size(); at += 64) sink.append(image, at, 64);
    benchmark::DoNotOptimize(sink.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

void BM_SaveTextForm(benchmark::State& state) { Save(state, kRows, "table"); }
void BM_RawWriteTextForm(benchmark::State& state) { RawWrite(state, kRows, "table"); }
void BM_SaveSignatureForm(benchmark::State& state) { Save(state, kSignatureRows - 1, "jjbGrid"); }
void BM_RawWriteSignatureForm(benchmark::State& state) {
  RawWrite(state, kSignatureRows - 1, "jjbGrid");
}

BENCHMARK(BM_LoadThroughSendRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTextForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteTextForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSignatureForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSignatureForm)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* form : {"TextForm", "SignatureForm"}) {
      const auto save = times_.find(std::string("BM_Save") + form);
      const auto raw = times_.find(std::string("BM_RawWrite") + form);
      if (save == times_.end() || raw == times_.end() || raw->second <= 0) continue;
      std::printf("%s: save time / raw memory write of the same bytes = %.2f\n", form,
                  save->second / raw->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
