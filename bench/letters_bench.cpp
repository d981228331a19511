// LETTERS and MAINT over the generated store of 1,000,000 records (bench/generated.h):
// the integrity check, the rebuild, TO TEXT, the records listing, a merged
// mailshot of 100,000 records and the intersection of two lists of 100,000 entries.
// Each operation reports its own time (ms), the page-cache floor of the bytes it must
// read and write (floor_ms, measured in the same run just before it) and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/floors.h"
#include "bench/generated.h"
#include "bench/programmain.h"
#include "shell/outside.h"
#include "shell/shell.h"
#include "store/index.h"
#include "store/record.h"
#include "store/store.h"
#include "tabs/letters/letters.h"
#include "tabs/letters/output.h"
#include "tabs/maint/maint.h"
#include "tabs/maint/reports.h"
#include "tabs/tabs.h"
#include "tests/support/filebytes.h"
#include "tests/support/letters_fixtures.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int kRecords = 1000000;
constexpr int kListed = 100000;

struct Store {
  Store() {
    fs::current_path(generatedStore(kRecords));
    registerTabs(shellApp());
    loadAtStart(shellApp(), systemFs());
    shellApp().settings.textEditor = "true";  // the records listing of a large store opens nothing anyway
    // Live records for the lists: a region list of every tenth record in random order,
    // and an ascending profile list of as many that holds half of them.
    std::vector<int> region, profile;
    std::vector<unsigned char> flag(1);
    for (int r = 1; r <= shellApp().store->recordCount && static_cast<int>(region.size()) < kListed; r += 10) {
      storeRead(*shellApp().store, StoreFile::kRecords, flag.data(), 1, static_cast<long>(r) * kSlot);
      if (!(flag[0] & 0x80)) region.push_back(r);
    }
    for (int r : region) profile.push_back(r % 20 == 1 ? r : r + 4);  // half of them in common
    std::sort(profile.begin(), profile.end());
    std::shuffle(region.begin(), region.end(), std::mt19937(5));
    writeList("geo/geolst0.dat", {region.begin(), region.end()});
    writeList("key/keylst0.dat", {profile.begin(), profile.end()});
    std::string letter;
    for (int i = 0; i < 20; ++i) letter += "This is line " + std::to_string(i) + " of a letter of a usual length.\n";
    writeFile("letters/Letter0.txt", letter);
  }
};

Store& store() {
  static Store s;
  return s;
}

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Best of three runs of a floor.
double floorMs(const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto t = Clock::now();
    f();
    best = std::min(best, msSince(t));
  }
  return best;
}

// Floor buffers live in static storage: on this kind of machine a read into a freshly
// mapped heap block can run several times slower, which would flatter the ratios.
alignas(4096) char floorBuf[1 << 20];

long readWhole(const char* path) {
  int fd = open(path, O_RDONLY);
  long total = 0;
  for (ssize_t got; (got = pread(fd, floorBuf, sizeof floorBuf, total)) > 0;) total += got;
  close(fd);
  return total;
}

// Writes n bytes to a fresh file in blocks, as an output or index of that size needs.
void writeBytes(const char* path, long n) {
  FILE* f = std::fopen(path, "w");
  for (long left = n; left > 0; left -= static_cast<long>(sizeof floorBuf))
    std::fwrite(floorBuf, 1, std::min<long>(left, static_cast<long>(sizeof floorBuf)), f);
  std::fclose(f);
}

// The name lines of each listed record, one read each: what generation must read.
void readListed(const std::vector<int>& recs) {
  unsigned char lines[448];
  for (int r : recs)
    storeRead(*shellApp().store, StoreFile::kRecords, lines, sizeof lines, static_cast<long>(r) * kSlot);
}

std::vector<int> listOf(const char* path) {
  std::string f = readFile(path);
  std::vector<int> v;
  for (size_t at = 4; at + 4 <= f.size(); at += 4)
    v.push_back(static_cast<unsigned char>(f[at]) << 24 | static_cast<unsigned char>(f[at + 1]) << 16 |
                static_cast<unsigned char>(f[at + 2]) << 8 | static_cast<unsigned char>(f[at + 3]));
  return v;
}

// Runs op under the benchmark, with the floor measured first.
void measure(benchmark::State& state, const std::function<void()>& floor, const std::function<void()>& op) {
  double f = floorMs(floor);
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    op();
    total += msSince(t);
    ++n;
  }
  state.counters["ms"] = total / n;
  state.counters["floor_ms"] = f;
  state.counters["ratio"] = total / n / f;
}

long indexBytes() {
  return fs::file_size("db/contacts.name") + fs::file_size("db/contacts.post") + fs::file_size("db/contacts.fone");
}

// The integrity check beside reading the three index files and writing its report, synced
// as the report is, each iteration timing both.
void BM_Integrity(benchmark::State& state) {
  store();
  runIntegrityCheck(shellApp());
  long report = static_cast<long>(fs::file_size("reports/idxerr.txt"));
  timeAgainstFloor(
      state, [] { runIntegrityCheck(shellApp()); },
      [report] {
        readFiles({"db/contacts.name", "db/contacts.post", "db/contacts.fone"});
        writeSynced("floor.txt", report);
      });
  state.counters["index_MB"] = indexBytes() / 1e6;
}

// REBUILD against reading the record file once and writing the three indexes once
// (unsynced: the rebuild leaves their syncs to the program's idle settling, whose time
// after one rebuild is settle_ms), each iteration timing both; the medians.
void BM_Rebuild(benchmark::State& state) {
  store();
  long before = 0;
  {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    before = u.ru_maxrss;
  }
  long entries = 32L * shellApp().store->indexCount;
  std::vector<double> reads;
  timeAgainstFloor(
      state, [] { runRebuild(shellApp()); },
      [entries, &reads] {
        reads.push_back(msOf([] { readWhole("db/contacts.nad"); }));
        for (int i = 0; i < 3; ++i) writeBytes("floor.bin", entries);
      });
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
  state.counters["rss_before_MB"] = before / 1024.0;
  state.counters["read_nad_ms"] = median(reads);
  state.counters["vs_read_nad"] = state.counters["ms"] / median(reads);
  state.counters["settle_ms"] = msOf([] { settleStore(shellApp()); });
  state.counters["entries"] = shellApp().store->indexCount;
}

void BM_ToText(benchmark::State& state) {
  store();
  writeIndexListings(shellApp());  // the sizes of the listings the floor writes
  long out = 0;
  for (const char* p :
       {"reports/namecode.txt", "reports/postcode.txt", "reports/phonenum.txt", "reports/deleteds.txt"})
    out += static_cast<long>(fs::file_size(p));
  // The floor: the listings' bytes written and synced, as each listing is; reading the
  // index files they come from is shown beside it (read_ms).
  timeAgainstFloor(
      state, [] { writeIndexListings(shellApp()); },
      [] {
        for (const char* p :
             {"reports/namecode.txt", "reports/postcode.txt", "reports/phonenum.txt", "reports/deleteds.txt"})
          writeSynced("floor.txt", static_cast<long>(fs::file_size(p)));
      });
  state.counters["read_ms"] = msOf([] {
    readFiles({"db/contacts.name", "db/contacts.post", "db/contacts.fone", "db/contacts.del"});
  });
  state.counters["out_MB"] = out / 1e6;
}

void BM_RecordsListing(benchmark::State& state) {
  store();
  writeRecordsListing(*shellApp().store, shellApp().settings);
  long out = static_cast<long>(fs::file_size("reports/records.txt"));
  measure(
      state,
      [out] {
        readWhole("db/contacts.nad");
        writeBytes("floor.txt", out);
      },
      [] { writeRecordsListing(*shellApp().store, shellApp().settings); });
  state.counters["out_MB"] = out / 1e6;
}

void choose(int region, int profile, int medium, bool merge) {
  LettersPage& letters = shellPages().letters;
  for (int& s : letters.choices) s = 0;
  letters.choices[0] = 1;  // TEXT 0
  letters.choices[1] = region < 0 ? 0 : 1 << region;
  letters.choices[2] = profile < 0 ? 0 : 1 << profile;
  letters.choices[3] = 1 << medium;
  letters.litButtons = merge ? 2 : 0;
}

void BM_BmailMerge100k(benchmark::State& state) {
  store();
  choose(0, -1, 0, true);
  generateOutput(*shellApp().store, shellPages().letters);
  long out = static_cast<long>(fs::file_size("targets/bmail0N.txt"));
  std::vector<int> recs = listOf("geo/geolst0.dat");
  measure(
      state,
      [&] {
        readListed(recs);
        writeBytes("floor.txt", out);
      },
      [] { generateOutput(*shellApp().store, shellPages().letters); });
  state.counters["records"] = static_cast<double>(recs.size());
  state.counters["out_MB"] = out / 1e6;
}

void BM_BothLists100k(benchmark::State& state) {
  store();
  choose(0, 0, 3, false);  // PHONE: the least output per record
  generateOutput(*shellApp().store, shellPages().letters);
  long out = static_cast<long>(fs::file_size("targets/phone00.txt"));
  std::vector<int> region = listOf("geo/geolst0.dat"), profile = listOf("key/keylst0.dat"), common;
  std::vector<char> in(shellApp().store->recordCount + 1);
  for (int r : profile) in[r] = 1;
  for (int r : region)
    if (in[r]) common.push_back(r);
  measure(
      state,
      [&] {
        readWhole("geo/geolst0.dat");
        readWhole("key/keylst0.dat");
        readListed(common);
        writeBytes("floor.txt", out);
      },
      [] { generateOutput(*shellApp().store, shellPages().letters); });
  state.counters["region"] = static_cast<double>(region.size());
  state.counters["profile"] = static_cast<double>(profile.size());
  state.counters["written"] = static_cast<double>(common.size());
}
}  // namespace

BENCHMARK(BM_Integrity)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Rebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ToText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_RecordsListing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BmailMerge100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BothLists100k)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return runBenchmarksThenCloseStore(argc, argv); }
