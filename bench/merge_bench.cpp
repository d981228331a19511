// quorbanel-dupes --merge-groups of 1,000 marked groups at 1,000,000 records: the
// group report of the generated store, the first 1,000 groups whose records no earlier
// one holds marked to keep their first record, merged. Between runs the store is put
// back: the index files and the deleted list copied again, the merged slots written
// back, the merge log and the notes made removed. The automatic snapshot is off, as its
// cost is backup_bench's. The store is a copy of the shared generated one (bench/generated.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench/generated.h"
#include "tools/companions/tools.h"

namespace fs = std::filesystem;

namespace {
constexpr int kGroups = 1000;
constexpr long kSlot = 2048;

std::string base() {
  const char* d = std::getenv("QUORBANEL_BENCH_DIR");
  std::string dir = std::string(d && *d ? d : "/tmp/quorbanel-bench") + "/merge";
  fs::create_directories(dir);
  return dir;
}

int run(ToolMain tool, std::vector<std::string> args, const std::string& out = "/dev/null") {
  std::vector<char*> argv{const_cast<char*>("tool")};
  for (auto& s : args) argv.push_back(s.data());
  std::fflush(stdout);
  int saved = dup(1), to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(to, 1);
  int status = tool(static_cast<int>(argv.size()), argv.data(), systemFs());
  std::fflush(stdout);
  dup2(saved, 1);
  close(to);
  close(saved);
  return status;
}

struct Setup {
  std::string from, dir, groups;
  std::vector<int> records;  // the records the groups merge, whose slots are put back
  std::vector<std::string> slots;
};

// The copy of the store, the marked report and the slots it changes, made once.
const Setup& setup() {
  static Setup s = [] {
    Setup s;
    s.from = generatedStore(1000000);
    s.dir = base() + "/store";
    if (!fs::exists(s.dir + "/db/contacts.nad")) {
      fs::remove_all(s.dir);
      if (std::system(("cp -a " + s.from + " " + s.dir).c_str()) != 0) std::abort();
    }
    s.groups = base() + "/groups.txt";
    std::string report = base() + "/report.txt";
    if (!fs::exists(report)) run(dupesMain, {s.from}, report);
    FILE* in = std::fopen(report.c_str(), "r");
    FILE* out = std::fopen(s.groups.c_str(), "w");
    if (!in || !out) std::abort();
    std::set<int> taken;
    std::vector<std::string> group;
    std::vector<int> members;
    int kept = 0;
    auto flush = [&] {
      bool free = members.size() >= 2;
      for (int r : members) free = free && !taken.count(r);
      if (free && kept < kGroups) {
        ++kept;
        group[1][0] = '*';  // the first member is kept
        for (const std::string& l : group) std::fputs(l.c_str(), out);
        for (int r : members) taken.insert(r), s.records.push_back(r);
      }
      group.clear();
      members.clear();
    };
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
      std::string l = line;
      if (l.rfind("group ", 0) == 0) flush();
      if (l.rfind("group ", 0) == 0 || !group.empty()) group.push_back(l);
      if (l.rfind("  ", 0) == 0 && l.find("... and") == std::string::npos) members.push_back(std::atoi(l.c_str()));
    }
    flush();
    std::fclose(in);
    std::fclose(out);
    if (kept < kGroups) {
      std::fprintf(stderr, "the generated store has only %d groups of likely duplicates that share no record\n",
                   kept);
      std::abort();
    }
    int fd = open((s.from + "/db/contacts.nad").c_str(), O_RDONLY);
    for (int r : s.records) {
      std::string slot(kSlot, '\0');
      if (pread(fd, slot.data(), kSlot, r * kSlot) != kSlot) std::abort();
      s.slots.push_back(slot);
    }
    close(fd);
    return s;
  }();
  return s;
}

// Puts the copy back as the generated store is.
void putBack(const Setup& s) {
  for (const char* f : {"contacts.name", "contacts.post", "contacts.fone", "contacts.del"})
    fs::copy_file(s.from + "/db/" + f, s.dir + "/db/" + f, fs::copy_options::overwrite_existing);
  int fd = open((s.dir + "/db/contacts.nad").c_str(), O_WRONLY);
  for (size_t i = 0; i < s.records.size(); ++i)
    if (pwrite(fd, s.slots[i].data(), kSlot, s.records[i] * kSlot) != kSlot) std::abort();
  close(fd);
  fs::remove(s.dir + "/reports/merges.txt");
  for (const char* folder : {"/notes", "/dossiers"}) {
    fs::remove_all(s.dir + folder);
    if (fs::exists(s.from + folder)) fs::copy(s.from + folder, s.dir + folder, fs::copy_options::recursive);
    else fs::create_directories(s.dir + folder);
  }
}
}  // namespace

void BM_MergeGroups1M(benchmark::State& state) {
  setenv("QUORBANEL_SNAPSHOTS", "off", 1);
  const Setup& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    putBack(s);
    state.ResumeTiming();
    if (run(dupesMain, {"--merge-groups", s.dir, s.groups}) > 1) std::abort();
  }
  state.counters["merges"] = static_cast<double>(s.records.size() - kGroups);
}
BENCHMARK(BM_MergeGroups1M)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

BENCHMARK_MAIN();
