// quorbanel-import of 100,000 and of 1,000,000 CSV rows into an empty store, run as its
// own process for its peak resident memory, beside SQLite's .import of the same file
// into a table of the same columns with indexes on the search code, the postal code and
// the phone number, timed in the same run (bench/sqlite_import.sh; sqlite3 from Debian's
// package, the benchmark says so when it is missing). The rows are the CSV export of the
// generated store of 100,000 records; 1,000,000 rows are those rows ten times over. With
// snapshots:1 the import takes its automatic snapshot first, as it does by default.
// $QB_BENCH_IMPORT names another build's quorbanel-import to measure it on the same machine.
// BM_ImportUpdate imports the same 100,000 rows into a store of 1,000,000 records.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/generated.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
std::string base() {
  const char* d = std::getenv("QUORBANEL_BENCH_DIR");
  std::string dir = std::string(d && *d ? d : "/tmp/quorbanel-bench") + "/import";
  fs::create_directories(dir);
  return dir;
}

struct Ran {
  double seconds = 0;
  double peakMB = 0;
  int status = -1;
};

// Runs a program with its output thrown away (or written to `out`): its time and its
// peak resident memory.
Ran run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
        const std::string& out = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto t = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  Ran r;
  r.seconds = std::chrono::duration<double>(Clock::now() - t).count();
  r.peakMB = u.ru_maxrss / 1024.0;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool haveSqlite() { return std::system("command -v sqlite3 >/dev/null 2>&1") == 0; }

void BM_Import(benchmark::State& state) {
  long rows = state.range(0);
  bool snapshots = state.range(1) != 0;
  std::string file = generatedCsv(rows), dir = base() + "/target", db = base() + "/sqlite.db";
  bool sqlite = haveSqlite();
  if (!sqlite) state.SetLabel("no sqlite3 (Debian's package sqlite3): SQLite not measured");
  double ours = 0, theirs = 0, peak = 0, theirPeak = 0;
  int n = 0;
  for (auto _ : state) {
    fs::remove_all(dir);
    if (run({QB_INIT, dir}).status != 0) return state.SkipWithError("quorbanel-init failed");
    const char* other = std::getenv("QB_BENCH_IMPORT");
    Ran r = run({other && *other ? other : QB_IMPORT, file, dir},
                {std::string("QUORBANEL_SNAPSHOTS=") + (snapshots ? "on" : "off")});
    if (r.status != 0) return state.SkipWithError("the import failed");
    state.SetIterationTime(r.seconds);
    ours += r.seconds;
    peak = std::max(peak, r.peakMB);
    if (sqlite) {
      fs::remove(db);
      Ran s = run({"sh", QB_SQLITE_IMPORT, file, db});
      if (s.status != 0) return state.SkipWithError("SQLite's import failed");
      theirs += s.seconds;
      theirPeak = std::max(theirPeak, s.peakMB);
    }
    ++n;
  }
  state.counters["import_s"] = ours / n;
  state.counters["peak_MB"] = peak;
  if (sqlite) {
    state.counters["sqlite_s"] = theirs / n;
    state.counters["sqlite_peak_MB"] = theirPeak;
    state.counters["ratio"] = ours / theirs;
  }
  fs::remove_all(dir);
  fs::remove(db);
}

// quorbanel-import of the 100,000 rows into a generated store of 1,000,000 records: with
// --update (update:1), which matches every row to the store's records and updates those
// it matches, and with --skip-existing (update:0), which matches them only to leave them
// out (an import without an option would add them all, which the store's limit of
// 1,048,575 records refuses). The store is generated afresh for each run (not timed), so
// that every run meets the same records; the label gives the run's report of the matches.
void BM_ImportUpdate(benchmark::State& state) {
  bool update = state.range(0) != 0;
  std::string file = generatedCsv(100000), dir = base() + "/target1m", out = base() + "/update-report.txt";
  double seconds = 0, peak = 0;
  int n = 0;
  std::string matched;
  for (auto _ : state) {
    fs::remove_all(dir);
    std::string make =
        std::string(QB_INIT) + " " + dir + " >/dev/null && " + QB_GEN + " 1000000 " + dir + " >/dev/null";
    if (std::system(make.c_str()) != 0) {
      fs::remove_all(dir);  // two gigabytes
      return state.SkipWithError("cannot make the store of 1,000,000 records");
    }
    std::vector<std::string> args = {QB_IMPORT, file, dir};
    args.insert(args.begin() + 1, update ? "--update" : "--skip-existing");
    Ran r = run(args, {"QUORBANEL_SNAPSHOTS=off"}, out);
    if (r.status != 0) {
      fs::remove_all(dir);
      return state.SkipWithError("the import failed");
    }
    state.SetIterationTime(r.seconds);
    seconds += r.seconds;
    peak = std::max(peak, r.peakMB);
    ++n;
    std::ifstream report(out);
    for (std::string line; std::getline(report, line);)
      if (n == 1 && (line.rfind("rows ", 0) == 0 || line.rfind("imported", 0) == 0))
        matched += (matched.empty() ? "" : " | ") + line;
  }
  state.counters["import_s"] = seconds / n;
  state.counters["peak_MB"] = peak;
  state.SetLabel(matched);  // the first run's
  fs::remove_all(dir);
  fs::remove(out);
}
}  // namespace

BENCHMARK(BM_Import)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "snapshots"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_ImportUpdate)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("update")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
