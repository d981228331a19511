// Speed of the command-line companions on generated stores: import of 100,000 CSV rows
// into an empty store and into large ones, the offline check, the duplicate search and
// the labels export (whole, and restricted to target lists of 100,000) and the overview
// page (whole, and of a 100,000-record list) at 1,000,000 records, beside the floor of
// reading the record file once; the check also beside reading every file it reads, timed
// in the same run. The stores
// are the shared generated ones (bench/generated.h); CSV rows and import targets live
// beside them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/floors.h"
#include "bench/generated.h"
#include "tools/companions/tools.h"

namespace fs = std::filesystem;

namespace {
std::string base() {
  const char* d = std::getenv("QUORBANEL_BENCH_DIR");
  std::string dir = std::string(d && *d ? d : "/tmp/quorbanel-bench") + "/tools";
  fs::create_directories(dir);
  return dir;
}

void sh(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) std::abort();
}

std::string store(int n) { return generatedStore(n); }

// The CSV export of a generated store of 100,000 records (51 columns, about 34 MB).
std::string rows() { return generatedCsv(100000); }

// The first `n` rows of the CSV export, with its header.
std::string someRows(long n) {
  std::string csv = base() + "/rows" + std::to_string(n) + ".csv";
  if (!fs::exists(csv)) sh("head -n " + std::to_string(n + 1) + " " + rows() + " > " + csv);
  return csv;
}

// Runs a companion with its standard output thrown away; returns its status.
int quiet(ToolMain tool, std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("tool")};
  for (auto& s : args) argv.push_back(s.data());
  std::fflush(stdout);
  int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  int status = tool(static_cast<int>(argv.size()), argv.data(), systemFs());
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  return status;
}

void importInto(benchmark::State& state, int records, long rowCount) {
  std::string csv = rowCount == 100000 ? rows() : someRows(rowCount);
  std::string from = records ? store(records) : "", dir = base() + "/target";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    if (records) sh("cp -r " + from + " " + dir + " && cat " + dir + "/db/* > /dev/null");
    else sh(std::string(QB_INIT) + " " + dir + " >/dev/null");
    state.ResumeTiming();
    if (quiet(importMain, {csv, dir}) != 0) state.SkipWithError("import failed");
  }
  fs::remove_all(dir);
}

void BM_ImportIntoEmpty(benchmark::State& s) { importInto(s, 0, 100000); }
void BM_ImportInto900k(benchmark::State& s) { importInto(s, 900000, 100000); }
// 1,000,000 records and 100,000 more would pass the 1,048,575-record limit: this fills
// the store up to it.
void BM_ImportInto1MUpToTheLimit(benchmark::State& s) { importInto(s, 1000000, 48575); }

// The check beside its floor: every file it reads, read once.
void BM_Check1M(benchmark::State& state) {
  std::string dir = store(1000000);
  std::vector<std::string> files;
  for (const char* f : {"nad", "name", "post", "fone", "del", "keys"}) files.push_back(dir + "/db/contacts." + f);
  timeAgainstFloor(
      state,
      [&] {
        if (quiet(checkMain, {dir}) != 0) state.SkipWithError("check found problems");
      },
      [&] { readFiles(files); });
}

void BM_Dupes1M(benchmark::State& state) {
  std::string dir = store(1000000);
  for (auto _ : state) quiet(dupesMain, {dir});
}

// Target lists of the 1,000,000-record store for the export: every tenth record, when
// live, in a shuffled order, as a regional list may hold them, and an ascending profile list
// of as many that shares half of them. Written beside the stores; returns their paths.
std::vector<std::string> exportLists() {
  std::string first = base() + "/geolst.dat", second = base() + "/keylst.dat";
  if (!fs::exists(second)) {
    int fd = open((store(1000000) + "/db/contacts.nad").c_str(), O_RDONLY);
    std::vector<int> region, profile;
    for (int r = 1; r <= 1000000 && region.size() < 100000; r += 10) {
      unsigned char flag = 0x80;
      if (pread(fd, &flag, 1, static_cast<off_t>(r) * 2048) != 1) std::abort();
      if (!(flag & 0x80)) region.push_back(r);
    }
    close(fd);
    for (int r : region) profile.push_back(r % 20 == 1 ? r : r + 4);
    std::sort(profile.begin(), profile.end());
    std::shuffle(region.begin(), region.end(), std::mt19937(5));
    for (auto [path, nums] : {std::pair{first, region}, std::pair{second, profile}}) {
      std::string bytes;
      auto put = [&](unsigned v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(v >> shift);
      };
      put(static_cast<unsigned>(nums.size() + 1));
      for (int r : nums) put(static_cast<unsigned>(r));
      FILE* f = std::fopen((path + ".part").c_str(), "wb");
      if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
      fs::rename(path + ".part", path);
    }
  }
  return {first, second};
}

void exportLabels(benchmark::State& state, size_t lists) {
  std::string dir = store(1000000);
  std::vector<std::string> args = {"--format", "labels"}, paths = exportLists();
  for (size_t i = 0; i < lists; ++i) args.insert(args.end(), {"--list", paths[i]});
  args.push_back(dir);
  for (auto _ : state)
    if (quiet(exportMain, args) != 0) state.SkipWithError("export failed");
}

void BM_ExportLabels1M(benchmark::State& s) { exportLabels(s, 0); }
void BM_ExportLabelsOneList100k(benchmark::State& s) { exportLabels(s, 1); }
void BM_ExportLabelsTwoLists100k(benchmark::State& s) { exportLabels(s, 2); }

// quorbanel-overview's page of the whole store and of a 100,000-record list (the
// regional list above); the page's size is the counter "bytes".
void overviewPage(benchmark::State& state, size_t lists) {
  std::string dir = store(1000000), out = base() + "/overview.html";
  std::vector<std::string> args, paths = exportLists();
  for (size_t i = 0; i < lists; ++i) args.insert(args.end(), {"--list", paths[i]});
  args.insert(args.end(), {dir, out});
  for (auto _ : state)
    if (quiet(overviewMain, args) != 0) state.SkipWithError("overview failed");
  state.counters["bytes"] = static_cast<double>(fs::file_size(out));
  fs::remove(out);
}

void BM_Overview1M(benchmark::State& s) { overviewPage(s, 0); }
void BM_OverviewList100k(benchmark::State& s) { overviewPage(s, 1); }

// The floor: reading the record file of 1,000,000 records once from the page cache.
void BM_ReadRecordFile1M(benchmark::State& state) {
  std::string path = store(1000000) + "/db/contacts.nad";
  std::vector<char> buf(2 << 20);
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    long total = 0;
    for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;) total += n;
    close(fd);
    benchmark::DoNotOptimize(total);
  }
}
}  // namespace

BENCHMARK(BM_ImportIntoEmpty)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportInto900k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportInto1MUpToTheLimit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadRecordFile1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Check1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Dupes1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportLabels1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportLabelsOneList100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportLabelsTwoLists100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Overview1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OverviewList100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
