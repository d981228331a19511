// REGIONS and TARGETS over a generated store of 1,000,000 records in a temporary
// directory: regional LIST for a region holding a tenth of the records, STATIS, profile
// LIST (empty and two-key profiles) and the key statistics report, each beside the
// page-cache floor of reading the bytes it needs, measured in the same run.
//
// QB_BENCH_DIR may name a working directory made by the store generator; otherwise the
// benchmark writes its own store there first (records spread evenly over 100 post areas).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "store/index.h"
#include "store/record.h"
#include "tabs/regions/regions.h"
#include "tabs/targets/targets.h"
#include "tests/support/fixtures.h"
#include "tests/support/workdir.h"

namespace {
constexpr int kRecords = 1000000;
constexpr int kAreasUsed = 100;

std::string areaCode(int a) { return {static_cast<char>('A' + a / 10), static_cast<char>('A' + a % 10)}; }

void putBe32(unsigned char* b, uint32_t v) {
  b[0] = static_cast<unsigned char>(v >> 24);
  b[1] = static_cast<unsigned char>(v >> 16);
  b[2] = static_cast<unsigned char>(v >> 8);
  b[3] = static_cast<unsigned char>(v);
}

// A store of kRecords records: post codes over kAreasUsed areas, value words on keys 0
// and 1, SICs, one record in 500 deleted; the post index sorted by code.
void generate() {
  std::mt19937 rng(7);
  FILE* f = std::fopen("db/contacts.nad", "wb");
  std::vector<unsigned char> slot(kSlot);
  putBe32(slot.data(), kRecords);
  std::fwrite(slot.data(), 1, kSlot, f);
  std::vector<std::pair<std::string, int>> post;
  post.reserve(kRecords);
  for (int r = 1; r <= kRecords; ++r) {
    std::fill(slot.begin(), slot.end(), 0);
    bool deleted = r % 500 == 0;
    slot[0] = static_cast<unsigned char>(8 | (deleted ? 0x80 : 0));
    std::memcpy(slot.data() + 1, "COMPANY", 7);
    std::string pc = areaCode(static_cast<int>(rng() % kAreasUsed)) + std::to_string(rng() % 30) + " " +
                     std::to_string(rng() % 10) + "AB";
    slot[192] = static_cast<unsigned char>(pc.size());
    std::memcpy(slot.data() + 193, pc.data(), pc.size());
    for (int k = 0; k < 4; ++k) {
      unsigned w = 1u << (rng() % 8) | 1u << (rng() % 8);
      slot[456 + 2 * k] = static_cast<unsigned char>(w >> 8);
      slot[457 + 2 * k] = static_cast<unsigned char>(w);
    }
    putBe32(slot.data() + 488, 10000 + rng() % 89999);
    std::fwrite(slot.data(), 1, kSlot, f);
    if (!deleted) post.push_back({(pc + std::string(16, '\0')).substr(0, 16), r});
  }
  std::fclose(f);
  std::stable_sort(post.begin(), post.end(), [](auto& a, auto& b) { return a.first < b.first; });
  FILE* p = std::fopen("db/contacts.post", "wb");
  FILE* n = std::fopen("db/contacts.name", "wb");
  unsigned char e[32] = {};
  putBe32(e, static_cast<uint32_t>(post.size()));
  std::fwrite(e, 1, 32, p);
  std::fwrite(e, 1, 32, n);
  for (auto& [key, r] : post) {
    std::memset(e, 0, 32);
    std::memcpy(e, key.data(), 16);
    putBe32(e + 28, static_cast<uint32_t>(r));
    std::fwrite(e, 1, 32, p);
    std::fwrite(e, 1, 32, n);
  }
  std::fclose(p);
  std::fclose(n);
  std::filesystem::copy_file("db/contacts.name", "db/contacts.fone", std::filesystem::copy_options::overwrite_existing);
  std::string keys(9216, '\0');
  for (int k = 0; k < 4; ++k) {
    keys.replace(32 * k, 5, lenText("KEY" + std::to_string(k)));
    for (int v = 0; v < 8; ++v) keys.replace(512 * (k + 1) + 32 * v, 6, lenText("VAL" + std::to_string(k) + std::to_string(v)));
  }
  writeFile("db/contacts.keys", keys);
}

struct Store {
  Workdir w;
  std::string dir;
  Store() {
    const char* given = std::getenv("QB_BENCH_DIR");
    if (given && *given) {
      dir = given;
      std::filesystem::current_path(dir);
    } else {
      writeEmptyStore();
      generate();
      dir = w.root;
    }
    // A region of ten of the hundred areas: a tenth of the records.
    std::string line = "TENTH          ";
    for (int a = 40; a < 50; ++a) line += " " + areaCode(a);
    writeFile("geo/regions.txt", line + "\nALL             AA AB AC\n");
    initLoad();
  }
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

// Reads the run of post-index entries of the region's ten areas, one read per run.
void BM_FloorRegionEntries(benchmark::State& state) {
  store();
  int fd = open("db/contacts.post", O_RDONLY);
  std::vector<unsigned char> all(static_cast<size_t>(IX + 1) * 32);
  pread(fd, all.data(), all.size(), 0);
  long first = 0, last = 0;  // entries of areas 40..49 ("EA".."EJ")
  for (long i = 1; i <= IX; ++i) {
    bool in = all[32 * i] == 'E';
    if (in && !first) first = i;
    if (in) last = i;
  }
  std::vector<unsigned char> run((last - first + 1) * 32);
  for (auto _ : state) benchmark::DoNotOptimize(pread(fd, run.data(), run.size(), first * 32));
  state.counters["entries"] = static_cast<double>(last - first + 1);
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
  T4T = 0;
  T4R[0] = 1;
  for (auto _ : state) {
    T4B = 0;
    T4but0();
  }
  state.counters["listed"] = static_cast<double>(std::filesystem::file_size("geo/geolst0.dat") / 4 - 1);
}

void BM_Statis(benchmark::State& state) {
  store();
  for (auto _ : state) T4but6();
  state.counters["region0"] = T4S[0];
}

void BM_ProfileListEmpty(benchmark::State& state) {
  store();
  writeFile("key/keytarg0.dat", std::string(64, '\0') + std::string(47, ' '));
  T5T = 0;
  T5get(0);
  for (auto _ : state) T5list();
  state.counters["listed"] = static_cast<double>(std::filesystem::file_size("key/keylst0.dat") / 4 - 1);
}

void BM_ProfileListTwoKeys(benchmark::State& state) {
  store();
  writeFile("key/keytarg0.dat", be32(0x03) + be32(0x10) + std::string(56, '\0') + std::string(47, ' '));
  T5T = 0;
  T5get(0);
  for (auto _ : state) T5list();
  state.counters["listed"] = static_cast<double>(std::filesystem::file_size("key/keylst0.dat") / 4 - 1);
}

void BM_KeyStatistics(benchmark::State& state) {
  store();
  T5T = 0;
  for (auto _ : state) T5stat();
}
}  // namespace

BENCHMARK(BM_FloorRecordFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloorRegionEntries)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RegionalList)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FloorRegionalWrite)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Statis)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProfileListEmpty)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloorProfileWrite)->Unit(benchmark::kMillisecond)->Iterations(5);  // the empty profile's list
BENCHMARK(BM_ProfileListTwoKeys)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeyStatistics)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  closeFiles();
  return 0;
}
