// ADDRESS tab benchmarks on generated stores: a trawl that matches nothing, against the
// floor of reading the record file once and against `cat` of it, all timed in every
// iteration of the same run (medians), on the generated stores shared by the benchmarks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/floors.h"
#include "bench/generated.h"
#include "shell/editor.h"
#include "shell/shell.h"
#include "store/record.h"
#include "store/store.h"
#include "tabs/address/address.h"
#include "tabs/tabs.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
// The generated store of n records, open as start-up opens it.
struct Store {
  explicit Store(long n) {
    fs::current_path(generatedStore(static_cast<int>(n)));
    registerTabs(shellApp());
    loadAtStart(shellApp(), systemFs());
  }
  ~Store() { closeOpenStore(shellApp()); }
};

Store* current = nullptr;
long currentSize = 0;

void useStore(long n) {
  if (currentSize == n) return;
  delete current;
  current = new Store(n);
  currentSize = n;
}

// The floor: every byte of the record file read once, in 64 KiB blocks (of 16 KiB to
// 4 MiB, the fastest here).
double readOnce() {
  int fd = open("db/contacts.nad", O_RDONLY);
  static std::vector<unsigned char> buf(64 << 10);
  auto t0 = Clock::now();
  unsigned sum = 0;
  for (long off = 0;; off += static_cast<long>(buf.size())) {
    ssize_t got = pread(fd, buf.data(), buf.size(), off);
    if (got <= 0) break;
    sum += buf[0];
  }
  benchmark::DoNotOptimize(sum);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  close(fd);
  return s;
}

long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_TrawlNoMatch(benchmark::State& state) {
  useStore(state.range(0));
  readOnce();  // into the page cache
  const char want[] = "no such text";
  std::vector<double> trawls, floors, cats;
  long peakBefore = peakKiB();
  int before = shellApp().record = 1;
  for (auto _ : state) {
    Editor& ed = shellApp().editor;
    std::memset(ed.buffer, 0, sizeof ed.buffer);
    std::memcpy(ed.buffer, want, sizeof want - 1);
    ed.length = static_cast<int>(sizeof want - 1);
    ed.openPanel = 0;
    ed.openRow = 4;
    clearRecorded();
    auto t0 = Clock::now();
    trawl(shellApp());
    double t = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(t);
    trawls.push_back(t);
    floors.push_back(readOnce());
    cats.push_back(msOf([] { catFile("db/contacts.nad"); }) / 1e3);
    if (shellApp().record != before) state.SkipWithError("the trawl matched a record");
  }
  double trawled = median(trawls), floor = median(floors), cat = median(cats);
  state.counters["records"] = shellApp().store->recordCount;
  state.counters["trawl_s"] = trawled;
  state.counters["floor_s"] = floor;
  state.counters["ratio_to_floor"] = trawled / floor;
  state.counters["cat_s"] = cat;
  state.counters["ratio_to_cat"] = trawled / cat;
  state.counters["peak_growth_KiB"] = static_cast<double>(peakKiB() - peakBefore);
  state.counters["peak_KiB"] = static_cast<double>(peakKiB());
}
BENCHMARK(BM_TrawlNoMatch)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  delete current;
  benchmark::Shutdown();
  return 0;
}
