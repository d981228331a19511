// REGIONS and TARGETS over the generated store of 1,000,000 records (bench/generated.h):
// regional LIST for a region holding a tenth of the records, STATIS, profile
// LIST (empty and two-key profiles) and the key statistics report, each beside the
// page-cache floor of reading the bytes it needs, measured in the same run (the profile
// lists and the key statistics time their floor in every iteration and report the
// medians and their ratio).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/floors.h"
#include "bench/generated.h"
#include "bench/programmain.h"
#include "shell/shell.h"
#include "store/index.h"
#include "store/record.h"
#include "store/store.h"
#include "tabs/regions/regions.h"
#include "tabs/tabs.h"
#include "tabs/targets/targets.h"
#include "tests/support/filebytes.h"
#include "tests/support/workdir.h"

namespace {

// Keys 0..3 with sixteen values each, as the generated records use them.
void writeBenchKeys() {
  std::string keys(9216, '\0');
  for (int k = 0; k < 4; ++k) {
    keys.replace(32 * k, 5, lenText("KEY" + std::to_string(k)));
    for (int v = 0; v < 16; ++v) {
      std::string name = "VALUE " + std::to_string(k) + "." + std::to_string(v);
      keys.replace(512 * (k + 1) + 32 * v, name.size() + 1, lenText(name));
    }
  }
  writeFile("db/contacts.keys", keys);
}

// The post-index run of one post-area code: entries first..last.
struct Run {
  std::string code;
  long first, last;
};

// A region of the largest post areas that together hold a tenth of the entries.
std::vector<Run> tenthRegion() {
  std::string all = readFile("db/contacts.post");
  std::vector<Run> runs;
  for (long i = 1; i <= shellApp().store->indexCount; ++i) {
    std::string c = all.substr(32 * i, 2);
    if (runs.empty() || runs.back().code != c) runs.push_back({c, i, i});
    else runs.back().last = i;
  }
  std::sort(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.last - a.first > b.last - b.first; });
  std::vector<Run> region;
  long held = 0;
  for (size_t i = 0; i < runs.size() && region.size() < 21 && held * 10 < shellApp().store->indexCount; ++i) {
    region.push_back(runs[i]);
    held += runs[i].last - runs[i].first + 1;
  }
  return region;
}

struct Store {
  std::string dir = generatedStore(1000000);
  Store() {
    std::filesystem::current_path(dir);
    writeBenchKeys();
    registerTabs(shellApp());
    loadAtStart(shellApp(), systemFs());
    region = tenthRegion();
    std::string line = "TENTH          ";
    for (const Run& r : region) line += " " + r.code;
    writeFile("geo/regions.txt", line + "\n");
    closeOpenStore(shellApp());
    registerTabs(shellApp());
    loadAtStart(shellApp(), systemFs());
  }
  std::vector<Run> region;
};

Store& store() {
  static Store s;
  return s;
}

// Reads the whole record file in blocks of 1 MiB: the bytes every record walk needs lie
// in every slot, so no walk can read less.
void BM_FloorRecordFile(benchmark::State& state) {
  store();
  int fd = open("db/contacts.nad", O_RDONLY);
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    long total = 0;
    for (ssize_t got; (got = pread(fd, buf.data(), buf.size(), total)) > 0;) total += got;
    benchmark::DoNotOptimize(total);
  }
  close(fd);
}

// Reads the post-index entries of the region's areas, one read per area.
void BM_FloorRegionEntries(benchmark::State& state) {
  const std::vector<Run>& region = store().region;
  int fd = open("db/contacts.post", O_RDONLY);
  std::vector<unsigned char> run(static_cast<size_t>(shellApp().store->indexCount + 1) * 32);
  long entries = 0;
  for (const Run& r : region) entries += r.last - r.first + 1;
  for (auto _ : state)
    for (const Run& r : region)
      benchmark::DoNotOptimize(pread(fd, run.data(), (r.last - r.first + 1) * 32, r.first * 32));
  state.counters["entries"] = static_cast<double>(entries);
  close(fd);
}

// Writes the two files of the list last written again, under other names, created anew
// the same way: the floor for the output side of a list.
void writeFloor(benchmark::State& state, const char* txt, const char* dat) {
  std::string t = readFile(txt), d = readFile(dat);
  for (auto _ : state) {
    for (auto [name, bytes] : {std::pair{"floor.txt", &t}, std::pair{"floor.dat", &d}}) {
      FILE* f = std::fopen(name, "w");
      std::fwrite(bytes->data(), 1, bytes->size(), f);
      std::fclose(f);
    }
  }
  state.counters["bytes"] = static_cast<double>(t.size() + d.size());
}

void BM_FloorRegionalWrite(benchmark::State& state) { writeFloor(state, "geo/geolst0.txt", "geo/geolst0.dat"); }
void BM_FloorProfileWrite(benchmark::State& state) { writeFloor(state, "key/keylst0.txt", "key/keylst0.dat"); }

void BM_RegionalList(benchmark::State& state) {
  store();
  RegionsPage& regions = shellPages().regions;
  regions.target = 0;
  regions.sets[0] = 1;
  for (auto _ : state) {
    regions.litButtons = 0;
    regionsList(shellApp(), regions);
  }
  state.counters["listed"] = static_cast<double>(std::filesystem::file_size("geo/geolst0.dat") / 4 - 1);
}

void BM_Statis(benchmark::State& state) {
  store();
  for (auto _ : state) writeRegionStats(shellApp(), shellPages().regions);
  state.counters["region0%"] = shellPages().regions.shares[0];
}

// One pass over the records: the floor of the key statistics and the profile lists.
void onePass() { readFiles({"db/contacts.nad"}); }

// A profile LIST beside one pass over the records and the writing of its two files,
// synced as the list's are (the empty profile lists every live record).
void profileList(benchmark::State& state, const std::string& profile) {
  store();
  writeFile("key/keytarg0.dat", profile);
  TargetsPage& targets = shellPages().targets;
  targets.profileNumber = 0;
  targets.profile = loadTargetProfile(*shellApp().store, 0);
  writeProfileList(*shellApp().store, targets);
  long txt = static_cast<long>(std::filesystem::file_size("key/keylst0.txt"));
  long dat = static_cast<long>(std::filesystem::file_size("key/keylst0.dat"));
  timeAgainstFloor(
      state, [&] { writeProfileList(*shellApp().store, targets); },
      [&] {
        onePass();
        writeSynced("floor.txt", txt);
        writeSynced("floor.dat", dat);
      });
  state.counters["pass_ms"] = msOf(onePass);
  state.counters["listed"] = static_cast<double>(dat / 4 - 1);
}

void BM_ProfileListEmpty(benchmark::State& state) {
  profileList(state, std::string(64, '\0') + std::string(47, ' '));
}
void BM_ProfileListTwoKeys(benchmark::State& state) {
  profileList(state, be32(0x03) + be32(0x10) + std::string(56, '\0') + std::string(47, ' '));
}

// The key statistics report beside one pass over the records (its output is 2 KB).
void BM_KeyStatistics(benchmark::State& state) {
  store();
  shellPages().targets.profileNumber = 0;
  timeAgainstFloor(
      state, [] { writeKeyStats(*shellApp().store, shellPages().targets); }, onePass);
}
}  // namespace

BENCHMARK(BM_FloorRecordFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloorRegionEntries)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RegionalList)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FloorRegionalWrite)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Statis)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProfileListEmpty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_FloorProfileWrite)->Unit(benchmark::kMillisecond)->Iterations(5);  // the empty profile's list
BENCHMARK(BM_ProfileListTwoKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_KeyStatistics)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char** argv) { return runBenchmarksThenCloseStore(argc, argv); }
