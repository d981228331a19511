// Speed of quorbanel-print: 10,000 labels and 1,000 merged letters with the sender's
// letterhead to PDF, each address checked against its record for the post town and the
// county, and one letter of a 5 MB line, beside the floor of reading the same mailshot
// without drawing it. The mailshots are written by the LETTERS tab's own generation from
// the demo store, its records listed over and over (the labels from region list 1, the
// letters from list 2), into its targets/, and kept below $QUORBANEL_BENCH_DIR (default
// /tmp/quorbanel-bench) for later runs. The settings folder is the bench's own, so that
// no calibration of the user's moves the print.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/mailshot_fixtures.h"
#include "tools/companions/mailshot.h"
#include "tools/companions/tools.h"

namespace fs = std::filesystem;

namespace {
constexpr int kLabels = 10000, kLetters = 1000;

std::string base() {
  const char* d = std::getenv("QUORBANEL_BENCH_DIR");
  return std::string(d && *d ? d : "/tmp/quorbanel-bench") + "/print";
}

// A mailshot of n entries (merged with letter text 0 or not), made once.
std::string mailshot(int n, bool merge) {
  std::string demo = base() + "/demo", name = std::string(merge ? "merged" : "blocks") + std::to_string(n) + ".txt";
  std::string file = demo + "/targets/" + name;
  setenv("XDG_CONFIG_HOME", (base() + "/config").c_str(), 1);
  if (fs::exists(file)) return file;
  fs::create_directories(base());
  if (!fs::exists(demo + "/db") &&
      std::system((std::string(QB_INIT) + " --demo " + demo + " >/dev/null").c_str()) != 0)
    std::abort();
  std::vector<int32_t> list;
  for (int k = 0; k < n; ++k) list.push_back(2 + k % 199);  // every record but the sender's
  if (!generateMailshot(demo, list, merge, "targets/" + name, merge ? 2 : 1)) std::abort();
  return file;
}

// Runs quorbanel-print with its standard output thrown away.
void print(benchmark::State& state, std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("quorbanel-print")};
  for (auto& s : args) argv.push_back(s.data());
  std::fflush(stdout);
  int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  int status = printMain(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  if (status != 0) state.SkipWithError("quorbanel-print failed");
}

void BM_Labels10k(benchmark::State& state) {
  std::string in = mailshot(kLabels, false), out = base() + "/labels.pdf";
  for (auto _ : state) print(state, {"labels", in, out});
  state.counters["pages"] = static_cast<double>((kLabels + 20) / 21);
}

void BM_LabelsByPostcode10k(benchmark::State& state) {
  std::string in = mailshot(kLabels, false), out = base() + "/sorted.pdf";
  for (auto _ : state) print(state, {"labels", "--sort", "postcode", in, out});
}

void BM_Letters1k(benchmark::State& state) {
  std::string in = mailshot(kLetters, true), out = base() + "/letters.pdf";
  for (auto _ : state) print(state, {"letters", in, out});
}

void BM_WindowLetters1k(benchmark::State& state) {
  std::string in = mailshot(kLetters, true), out = base() + "/window.pdf";
  for (auto _ : state) print(state, {"letters", "--window", in, out});
}

// One merged letter whose text is a single line of 5 MB, which is wrapped at 80
// characters onto about a thousand pages.
void BM_LetterOfOne5MbLine(benchmark::State& state) {
  std::string in = base() + "/longline.txt", out = base() + "/longline.pdf";
  if (!fs::exists(in)) {
    fs::create_directories(base());
    std::string line;
    while (line.size() < (5u << 20)) line += "word ";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) std::abort();
    std::fprintf(f, "# MAILSHOT LIST GEO 1 KEY -1 ON x\n\n1 Jan 2027\n\nMr A\n1 Road\nTown\n\n\n\n\n\n\nDear A\n\n");
    std::fwrite(line.data(), 1, line.size(), f);
    std::fprintf(f, "\n\nYours\n\f");
    std::fclose(f);
  }
  for (auto _ : state) print(state, {"letters", "--no-letterhead", "--as-written", in, out});
}

// The floor: the same files read entry by entry, nothing drawn.
void read(benchmark::State& state, const std::string& in, bool (*next)(Mailshot&, std::vector<std::string>&),
          long want) {
  for (auto _ : state) {
    Mailshot m;
    if (!mailshotOpen(m, in.c_str()).empty()) state.SkipWithError("no mailshot");
    long n = 0;
    for (std::vector<std::string> lines; next(m, lines);) ++n;
    mailshotClose(m);
    if (n != want) state.SkipWithError("wrong count");
  }
}

void BM_ReadAddresses10k(benchmark::State& state) { read(state, mailshot(kLabels, false), nextAddress, kLabels); }
void BM_ReadLetters1k(benchmark::State& state) { read(state, mailshot(kLetters, true), nextLetter, kLetters); }
}  // namespace

BENCHMARK(BM_Labels10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelsByPostcode10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Letters1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLetters1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterOfOne5MbLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAddresses10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLetters1k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
