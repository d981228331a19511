// Store operations on generated stores of 10,000 and 1,000,000 records: index search by
// each index, NEW, DELETE, saving a plain name line, and saving a name line whose entry
// crosses the whole index. The writing ones run with the store's syncs (synced:1, as the
// program runs) and without them (synced:0), to show what durability costs; synced runs
// with settled:1 start each action from a settled store (the indexes synced and the
// index-update mark cleared, as after a second's idle: the action syncs the mark again),
// with settled:0 in a run of actions under one mark. BM_Settle times the settling itself,
// which the program does off the user's path.
// Each reports its floor measured in the same run (the same entries read once by a
// plain bisection; a memory move of the bytes the operation moved) as `ratio`; a synced
// run also counts its syncs (`syncs`), times one fdatasync of a page in the same folder
// (`sync_us`) and gives `ratio_synced` over the move and that many syncs, and the
// peak resident memory during the operation (`peak_MB`, and `grow_KB` over the resident
// memory just before it). Stores live in $QUORBANEL_BENCH_DIR (default
// /tmp/quorbanel-bench), made once with quorbanel-init and quorbanel-gen.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/generated.h"
#include "shell/editor.h"
#include "shell/fields.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/create.h"
#include "store/crosscheck.h"
#include "store/index.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "store/store.h"
#include "store/storeio.h"
#include "tabs/tabs.h"
#include "tests/support/forwardfs.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
int openN = 0;  // records of the store that is open, 0 for none

// The system's seam, whose syncs can be turned off for a run.
class BenchFs final : public ForwardingFs {
 public:
  using ForwardingFs::ForwardingFs;
  bool syncs = true;
  long count = 0;  // syncs made
  int sync(int fd) override {
    count += syncs;
    return syncs ? ForwardingFs::sync(fd) : 0;
  }
  int syncDir(const char* path) override { return syncs ? ForwardingFs::syncDir(path) : 0; }
};
BenchFs& benchFs() {
  static BenchFs fs(systemFs());
  return fs;
}

// The syncs of a run: the system's own, or none; and whether each action starts from a
// settled store.
struct Syncing {
  bool settled;
  explicit Syncing(benchmark::State& state, int arg) : settled(state.range(arg) && state.range(arg + 1)) {
    benchFs().syncs = state.range(arg) != 0;
  }
  ~Syncing() { benchFs().syncs = true; }
  // Before an action, outside its time: as after a second's idle, when settled.
  void settle() const {
    if (settled) settleStore(shellApp());
  }
};

// Opens the generated store of n records as start-up does, making it first if needed.
void useStore(int n) {
  if (openN == n) return;
  if (openN) closeOpenStore(shellApp());
  fs::current_path(generatedStore(n));
  registerTabs(shellApp());
  loadAtStart(shellApp(), benchFs());
  openN = n;
  shellApp().tab = 0;  // the ADDRESS tab, where searches show their messages
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Peak resident memory: the kernel's high-water mark is reset to the present before an
// operation, so ru_maxrss afterwards is the peak during it.
long residentKB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
void resetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
long peakKB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// One fdatasync of a page written into a file beside the store: the floor of each sync
// an action makes.
double pageSync() {
  static int fd = open("sync.floor", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  static char page[4096];
  ++page[0];
  auto t = Clock::now();
  if (pwrite(fd, page, sizeof page, 0) != static_cast<ssize_t>(sizeof page) || fdatasync(fd) != 0) std::abort();
  return since(t);
}

struct Tally {
  double op = 0, floor = 0, syncFloor = 0;
  long peak = 0, grow = 0, bytes = 0, count = 0, syncs = 0;
  // Times one operation with its peak memory, and the syncs it made.
  template <class F> void run(benchmark::State& state, F&& f) {
    long synced = benchFs().count;
    long before = residentKB();
    resetPeak();
    auto t = Clock::now();
    f();
    double s = since(t);
    long p = peakKB();
    state.SetIterationTime(s);
    op += s;
    peak = std::max(peak, p);
    grow = std::max(grow, p - before);
    ++count;
    for (long k = benchFs().count - synced; k > 0; --k) {
      ++syncs;
      syncFloor += pageSync();
    }
  }
  void report(benchmark::State& state) {
    state.counters["floor_us"] = floor / count * 1e6;
    state.counters["ratio"] = floor > 0 ? op / floor : 0;
    state.counters["peak_MB"] = peak / 1024.0;
    state.counters["grow_KB"] = static_cast<double>(grow);
    if (bytes) state.counters["moved_MB"] = bytes / count / 1048576.0;
    if (syncs) {
      state.counters["syncs"] = static_cast<double>(syncs) / count;
      state.counters["sync_us"] = syncFloor / syncs * 1e6;
      state.counters["ratio_synced"] = op / (floor + syncFloor);
    }
  }
};

// The floor of a move: the same number of bytes moved by one entry in memory.
std::vector<char>& scratch() {
  static std::vector<char> s(33L << 20, 1);
  return s;
}
double memoryMove(long bytes) {
  std::vector<char>& s = scratch();
  bytes = std::min<long>(bytes, static_cast<long>(s.size()) - kEntry);
  auto t = Clock::now();
  std::memmove(s.data() + kEntry, s.data(), bytes);
  benchmark::ClobberMemory();
  return since(t);
}

// The floor of a search: a plain bisection for the key reading one entry per probe.
double bisection(int index, const std::string& key) {
  int fd = shellApp().store->fd[static_cast<int>(indexFile(index))];
  char e[kEntry];
  auto t = Clock::now();
  long lo = 1, hi = shellApp().store->indexCount;
  while (lo < hi) {
    long mid = (lo + hi) / 2;
    if (pread(fd, e, kEntry, mid * kEntry) != kEntry) break;
    if (std::memcmp(e, key.data(), std::max<size_t>(key.size(), 1)) < 0) lo = mid + 1;
    else hi = mid;
  }
  benchmark::DoNotOptimize(lo);
  return since(t);
}

// Bytes that NEW (insert) or DELETE (remove) moves in each index, found without writing.
std::array<long, 3> movedBytes(bool insert) {
  int tab = shellApp().tab;
  shellApp().tab = 4;  // no messages
  std::array<long, 3> bytes{};
  const Store& store = *shellApp().store;
  for (int i = 0; i < 3; ++i) {
    if (insert) {
      int at = insertionSearch(store, i, i == 2 ? "000" : "NEW").position;
      bytes[i] = (store.indexCount + 1L - at) * kEntry;
    } else if (int at = findRecordEntry(store, i, readRecordKey(store, i, shellApp().record), shellApp().record)) {
      bytes[i] = static_cast<long>(store.indexCount - at) * kEntry;
    }
  }
  shellApp().tab = tab;
  return bytes;
}

// The floor of NEW or DELETE: the three indexes' moves, each done in memory.
void addFloor(Tally& t, const std::array<long, 3>& bytes) {
  for (long b : bytes) {
    t.bytes += b;
    t.floor += memoryMove(b);
  }
}

void BM_Search(benchmark::State& state) {
  int index = static_cast<int>(state.range(0));
  useStore(static_cast<int>(state.range(1)));
  std::mt19937 rng(42);
  std::vector<std::string> keys;
  const Store& store = *shellApp().store;
  while (keys.size() < 1024) {  // keys of random live records, in the index's key form
    int r = 1 + static_cast<int>(rng() % store.recordCount);
    if (!recordIsLive(store, r)) continue;
    keys.push_back(readRecordKey(store, index, r).substr(0, 16));
  }
  Tally t;
  size_t k = 0;
  for (auto _ : state) {
    const std::string& key = keys[k++ % keys.size()];
    SearchHit hit;
    t.run(state, [&] { hit = indexSearch(store, index, key); });
    if (hit.outcome != SearchOutcome::kExact) state.SkipWithError("a stored key was not found");
    recorded.clear();
    t.floor += bisection(index, key);
  }
  t.report(state);
}

void BM_New(benchmark::State& state) {
  useStore(static_cast<int>(state.range(0)));
  Syncing syncs(state, 1);
  Tally t;
  for (auto _ : state) {
    std::array<long, 3> moved = movedBytes(true);
    syncs.settle();
    t.run(state, [] {
      NewRecord made = storeNewRecord(*shellApp().store);
      if (!made.result.ok()) std::abort();
      shellApp().record = made.record;
    });
    addFloor(t, moved);
    storeDeleteRecord(*shellApp().store,
                      shellApp().record);  // back to the store as it was: the slot returns to the deleted list
    recorded.clear();
  }
  t.report(state);
}

void BM_Delete(benchmark::State& state) {
  useStore(static_cast<int>(state.range(0)));
  Syncing syncs(state, 1);
  Tally t;
  for (auto _ : state) {
    NewRecord made = storeNewRecord(*shellApp().store);
    if (!made.result.ok()) std::abort();
    shellApp().record = made.record;
    std::array<long, 3> moved = movedBytes(false);
    syncs.settle();
    t.run(state, [] {
      if (!storeDeleteRecord(*shellApp().store, shellApp().record).unindexed) std::abort();
    });
    addFloor(t, moved);
    recorded.clear();
  }
  t.report(state);
}

// Saving the search code of the record at one end of the index with a key that sorts
// at the other end: its entry crosses every other entry. The direction alternates.
void BM_MoveAcross(benchmark::State& state) {
  useStore(static_cast<int>(state.range(0)));
  Syncing syncs(state, 1);
  shellApp().record = readEntryRecord(*shellApp().store, kNameIndex, 1);
  Tally t;
  bool toTop = true;
  Editor& ed = shellApp().editor;
  for (auto _ : state) {
    const char* key = toTop ? "ZZZZZZZZZZZZZZZZ" : "0";
    std::strcpy(ed.buffer, key);
    ed.length = static_cast<int>(std::strlen(key));
    syncs.settle();
    t.run(state, [&ed] {
      moveRecordEntry(*shellApp().store, kNameIndex, shellApp().record, std::string_view(ed.buffer, ed.length));
      ed.openPanel = ed.pendingEdit = 1;  // what the form then does: write the line
      ed.fieldOffset = static_cast<long>(shellApp().record) * kSlot + 32;
      ed.limit = 16;
      saveOpenField(ed, *shellApp().store, StoreFile::kRecords, 1);
    });
    long moved = (shellApp().store->indexCount - 1L) * kEntry;
    t.bytes += moved;
    t.floor += memoryMove(moved);
    toTop = !toTop;
    recorded.clear();
  }
  t.report(state);
}
// Saving a plain name line (Street) of a record in the middle of the store, as the form
// saves it: one write into the record's slot. Its floor is the same write without sync.
void BM_SaveLine(benchmark::State& state) {
  useStore(static_cast<int>(state.range(0)));
  Syncing syncs(state, 1);
  shellApp().record = shellApp().store->recordCount / 2;
  while (!recordIsLive(*shellApp().store, shellApp().record)) ++shellApp().record;
  Tally t;
  int k = 0;
  Editor& ed = shellApp().editor;
  for (auto _ : state) {
    std::snprintf(ed.buffer, 31, "%d High Street", k++);
    ed.length = static_cast<int>(std::strlen(ed.buffer));
    syncs.settle();
    t.run(state, [&ed] {
      ed.openPanel = ed.pendingEdit = 1;
      ed.fieldOffset = recordAt(shellApp().record) + nameLineAt(3);
      ed.limit = 30;
      saveOpenField(ed, *shellApp().store, StoreFile::kRecords, 1);
    });
    auto f = Clock::now();
    pwrite(shellApp().store->fd[0], ed.buffer, static_cast<size_t>(ed.length),
           recordAt(shellApp().record) + nameLineAt(3) + 1);
    t.floor += since(f);
    recorded.clear();
  }
  t.report(state);
}

// The check a start runs after an unclean end: the order of the indexes, which writes
// the integrity report (checkIndexes, what MAINT's INTEGRITY runs), then every entry
// against the records (indexDifferences); full:0 times the order alone, the whole of
// the check before it compared the entries.
void BM_StartCheck(benchmark::State& state) {
  useStore(static_cast<int>(state.range(0)));
  Store& store = *shellApp().store;
  for (auto _ : state) {
    IntegrityResult order = checkIndexes(store);
    long differences = state.range(1) ? indexDifferences(store) : 0;
    if (!order.ok() || differences) state.SkipWithError("the generated store is not sound");
  }
}
// The settling that follows a NEW once the program is idle: the index writes synced and
// the mark cleared. Off the user's path.
void BM_Settle(benchmark::State& state) {
  useStore(static_cast<int>(state.range(0)));
  Tally t;
  for (auto _ : state) {
    settleStore(shellApp());
    std::array<long, 3> moved = movedBytes(true);
    NewRecord made = storeNewRecord(*shellApp().store);
    if (!made.result.ok()) std::abort();
    t.run(state, [] { settleStore(shellApp()); });
    for (long b : moved) t.bytes += b;
    storeDeleteRecord(*shellApp().store, made.record);
    recorded.clear();
  }
  t.report(state);
}
}  // namespace

BENCHMARK(BM_StartCheck)
    ->ArgsProduct({{1000000}, {1, 0}})
    ->ArgNames({"n", "full"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Search)
    ->ArgsProduct({{0, 1, 2}, {10000, 1000000}})
    ->ArgNames({"index", "n"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// n, synced, settled: unsynced, synced in a run of actions, synced from a settled store.
void writingArgs(benchmark::internal::Benchmark* b) {
  constexpr std::pair<int, int> kRuns[] = {{0, 0}, {1, 0}, {1, 1}};
  for (int n : {10000, 1000000})
    for (auto [synced, settled] : kRuns) b->Args({n, synced, settled});
  b->ArgNames({"n", "synced", "settled"});
}
BENCHMARK(BM_New)->Apply(writingArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)->Apply(writingArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLine)->Apply(writingArgs)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveAcross)->Apply(writingArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Settle)->Arg(10000)->Arg(1000000)->ArgName("n")->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
