// Speed of the snapshots at 1,000,000 records, in one run beside the floor that tar and
// zstd at level 1 set for the same files: a snapshot (compressed, checksummed, synced)
// against "tar | zstd -1" synced, and a restore (the snapshot of the current state
// first, every file staged and synced, the exchange, the check after) against
// "zstd -d | tar x" into a fresh folder, synced. The size of the snapshot is reported as
// a counter. Run each with --benchmark_repetitions for medians: the machine may be shared.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/generated.h"
#include "store/snapshot.h"
#include "tools/companions/tools.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kFolders = "db geo key letters notes dossiers reports maps";

std::string out() {
  const char* d = std::getenv("QUORBANEL_BENCH_DIR");
  std::string dir = std::string(d && *d ? d : "/tmp/quorbanel-bench") + "/backup";
  fs::create_directories(dir);
  return dir;
}

void sh(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) std::abort();
}

long sizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

void BM_Snapshot(benchmark::State& state) {
  std::string dir = generatedStore(1000000), folder = out() + "/snapshots";
  long bytes = 0;
  for (auto _ : state) {
    std::string name;
    if (!takeSnapshot(systemFs(), dir, folder, "bench", &name).empty()) std::abort();
    state.PauseTiming();
    bytes = sizeOf(folder + "/" + name + kSnapshotSuffix);
    fs::remove(folder + "/" + name + kSnapshotSuffix);
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_TarZstd(benchmark::State& state) {
  std::string dir = generatedStore(1000000), file = out() + "/tar.tar.zst";
  for (auto _ : state)
    sh("cd " + dir + " && tar cf - " + kFolders + " 2>/dev/null | zstd -1 -q -f -o " + file + " && sync " + file);
  state.counters["bytes"] = static_cast<double>(sizeOf(file));
}
BENCHMARK(BM_TarZstd)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_Restore(benchmark::State& state) {
  std::string dir = generatedStore(1000000), folder = dir + "/backups";
  std::string name;
  if (!takeSnapshot(systemFs(), dir, folder, "bench", &name).empty()) std::abort();
  std::vector<std::string> args{"quorbanel-backup", dir, "--restore", name};
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  std::string cwd = fs::current_path();
  for (auto _ : state) {
    std::fflush(stdout);
    int saved = dup(1);
    FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    int status = backupMain(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(null);
    if (status != 0) std::abort();
    state.PauseTiming();
    fs::current_path(cwd);
    for (const SnapshotEntry& e : listSnapshots(systemFs(), folder))
      if (e.name != name) fs::remove(e.path);
    state.ResumeTiming();
  }
  fs::remove(folder + "/" + name + kSnapshotSuffix);
}
BENCHMARK(BM_Restore)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_UntarZstd(benchmark::State& state) {
  std::string file = out() + "/tar.tar.zst", into = out() + "/untar";
  if (!fs::exists(file))
    sh("cd " + generatedStore(1000000) + " && tar cf - " + kFolders + " 2>/dev/null | zstd -1 -q -f -o " + file);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(into);
    fs::create_directories(into);
    state.ResumeTiming();
    sh("zstd -dcq " + file + " | tar xf - -C " + into + " && sync -f " + into + "/db/contacts.nad");
  }
  fs::remove_all(into);
}
BENCHMARK(BM_UntarZstd)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
}  // namespace
BENCHMARK_MAIN();
