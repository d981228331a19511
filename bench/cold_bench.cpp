// The generated store of 1,000,000 records with its files out of the page cache: start-up
// to the first drawn page (the real program under its own Xvfb, until its tab bar is on
// the screen), and, in process as the program runs them, start-up with the first page
// drawn into the recording screen, the first search by search code with its record shown,
// the first trawl (no match), the first NEW (synced) and the start-up after a run cut
// short inside an index update, which rebuilds the indexes. Before each cold run every
// file of the working directory is written back and dropped from the page cache
// (posix_fadvise POSIX_FADV_DONTNEED: dropping the whole cache needs root); each is also
// timed warm, the files in the cache, in the same run. Medians of the iterations as
// cold_ms and warm_ms; `resident_MB` tells how much of the store's files the cache still
// held after the drop (mincore), which should be next to nothing.
#include <benchmark/benchmark.h>
// benchmark before Xlib, whose macros clash with its names
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/floors.h"
#include "bench/generated.h"
#include "bench/programmain.h"
#include "shell/editor.h"
#include "shell/message.h"
#include "shell/shell.h"
#include "store/create.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/record.h"
#include "store/store.h"
#include "tabs/address/address.h"
#include "tabs/tabs.h"
#include "tests/e2e/xharness.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {
constexpr int kRecords = 1000000;

std::string storeDir() {
  static std::string dir = generatedStore(kRecords);
  return dir;
}

std::vector<std::string> filesUnder(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink))
    if (e.is_regular_file()) files.push_back(e.path());
  return files;
}

// Writes back and drops every file under dir (following the link to the store's db/).
void evict(const std::string& dir) {
  for (const std::string& p : filesUnder(dir)) {
    int fd = open(p.c_str(), O_RDONLY);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

// Bytes of the files under dir that the page cache holds.
double residentMB(const std::string& dir) {
  long pages = 0, page = sysconf(_SC_PAGESIZE);
  for (const std::string& p : filesUnder(dir)) {
    int fd = open(p.c_str(), O_RDONLY);
    long len = fd < 0 ? 0 : lseek(fd, 0, SEEK_END);
    if (len > 0) {
      void* m = mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_SHARED, fd, 0);
      std::vector<unsigned char> in(static_cast<size_t>((len + page - 1) / page));
      if (m != MAP_FAILED && mincore(m, static_cast<size_t>(len), in.data()) == 0)
        for (unsigned char b : in) pages += b & 1;
      if (m != MAP_FAILED) munmap(m, static_cast<size_t>(len));
    }
    if (fd >= 0) close(fd);
  }
  return static_cast<double>(pages * page) / 1e6;
}

// Runs `op` cold and warm in each iteration (`ready` before each, untimed; the eviction
// after it for the cold one) and reports both medians.
void coldAndWarm(benchmark::State& state, const std::string& dir, const std::function<void()>& ready,
                 const std::function<void()>& op) {
  std::vector<double> cold, warm;
  double resident = 0;
  for (auto _ : state) {
    ready();
    evict(dir);
    resident = residentMB(dir);
    double ms = msOf(op);
    state.SetIterationTime(ms / 1e3);
    cold.push_back(ms);
    ready();
    warm.push_back(msOf(op));
  }
  state.counters["cold_ms"] = median(cold);
  state.counters["warm_ms"] = median(warm);
  state.counters["resident_MB"] = resident;
}

// The store opened in process as start-up opens it.
void openStore() {
  closeOpenStore(shellApp());
  fs::current_path(storeDir());
  registerTabs(shellApp());
  loadAtStart(shellApp(), systemFs());
}

// The real program on the generated store: a working directory of its own whose db/ is a
// link to the store's.
void BM_StartToFirstPage(benchmark::State& state) {
  closeOpenStore(shellApp());
  e2e::App app([](e2e::App& a) {
    fs::remove_all(a.path("db"));
    fs::create_directory_symlink(storeDir() + "/db", a.path("db"));
  });
  if (const char* p = std::getenv("QB_BENCH_PROGRAM")) app.program = p;
  bool up = true;
  coldAndWarm(
      state, app.dir, [] {},
      [&] {
        up = app.start({"QUORBANEL_SNAPSHOTS=off"}) && up;
        app.closeWindow();
        up = app.waitExit() && up;
      });
  if (!up) state.SkipWithError("the program did not start or end");
}

void BM_StartInProcess(benchmark::State& state) {
  coldAndWarm(
      state, storeDir(), [] { closeOpenStore(shellApp()); },
      [] {
        openStore();
        showCurrentTab(shellApp());
      });
  clearRecorded();
}

// A search by search code for a live record's key, as Return on the S Code row runs it.
void BM_FirstSearch(benchmark::State& state) {
  openStore();
  const Store& store = *shellApp().store;
  int r = kRecords / 3;
  while (!recordIsLive(store, r)) ++r;
  std::string key = readRecordKey(store, kNameIndex, r);
  coldAndWarm(
      state, storeDir(),
      [&] {
        openStore();
        showCurrentTab(shellApp());
        Editor& ed = shellApp().editor;
        std::memset(ed.buffer, 0, sizeof ed.buffer);
        std::memcpy(ed.buffer, key.data(), key.size());
        ed.length = static_cast<int>(key.size());
        clearRecorded();
      },
      [] { searchForEditText(shellApp(), kNameIndex); });
  // Keys repeat among generated records: the search shows the first record with the key.
  if (readRecordKey(*shellApp().store, kNameIndex, shellApp().record) != key)
    state.SkipWithError("the search did not find the key");
  clearRecorded();
}

void BM_FirstTrawl(benchmark::State& state) {
  coldAndWarm(
      state, storeDir(),
      [] {
        openStore();
        shellApp().record = 1;
        Editor& ed = shellApp().editor;
        std::memset(ed.buffer, 0, sizeof ed.buffer);
        std::strcpy(ed.buffer, "no such text");
        ed.length = 12;
        clearRecorded();
      },
      [] { trawl(shellApp()); });
  if (shellApp().record != 1) state.SkipWithError("the trawl matched a record");
  clearRecorded();
}

// NEW with the store's syncs, as the program runs it; deleted again before the next run.
void BM_FirstNew(benchmark::State& state) {
  int made = 0;
  coldAndWarm(
      state, storeDir(),
      [&] {
        openStore();
        if (made) storeDeleteRecord(*shellApp().store, made);
        made = 0;
      },
      [&] {
        NewRecord n = storeNewRecord(*shellApp().store);
        if (!n.result.ok()) std::abort();
        made = n.record;
      });
  openStore();
  if (made) storeDeleteRecord(*shellApp().store, made);
  clearRecorded();
}

// Start-up after a run that ended inside an index update: the start rebuilds the indexes.
void BM_StartRebuildAfterCut(benchmark::State& state) {
  auto cut = [] {
    closeOpenStore(shellApp());
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      openStore();
      _exit(markIndexUpdate(*shellApp().store, StoreWork::kEdit) ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  };
  bool rebuilt = true;
  coldAndWarm(state, storeDir(), cut, [&] {
    openStore();
    rebuilt = rebuilt && shellApp().startNote == kMsgRebuiltAtStart;
    showCurrentTab(shellApp());
  });
  if (!rebuilt) state.SkipWithError("the start did not rebuild");
  clearRecorded();
}
}  // namespace

BENCHMARK(BM_StartToFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstTrawl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstNew)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartRebuildAfterCut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return runBenchmarksThenCloseStore(argc, argv); }
