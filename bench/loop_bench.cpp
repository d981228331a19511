// How quickly the real program answers input, under its own Xvfb: the time from one key
// press (sent through XTest) to its character read back on the screen, the time for 30
// key presses queued at once to be drawn, and how often the idle program wakes up
// (context switches of its process over 10 s, from /proc/PID/status). Runs the program
// of this build, or the one named by $QB_BENCH_PROGRAM (to measure an older build on
// the same machine). Run: build/bench/loop_bench.
#include <benchmark/benchmark.h>
// benchmark before Xlib, whose macros clash with its names
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/screen.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The program on the demo store, its window up; the ADDRESS tab's S Code row is open.
struct Running {
  e2e::App app{e2e::demoStore};
  bool up = false;
  Running() {
    if (const char* p = std::getenv("QB_BENCH_PROGRAM")) app.program = p;
    up = app.start();
  }
};

// White pixels in the character cell `k` of a field whose text starts at x, baseline y.
int inkAt(e2e::App& app, int x, int y, int k) { return app.countColour(x + 6 * k, y - 11, 6, 13, kText); }

// Polls the screen as fast as the round trips allow until done() holds; the time it took.
double untilDrawn(const std::function<bool()>& done, Clock::time_point from) {
  for (auto end = from + 10s; Clock::now() < end;)
    if (done()) return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One key typed into the S Code row (text at 377, baseline 270) until its
// character is drawn, then BackSpace until it is gone again; the median of 100.
void KeyPressToCharacterDrawn(benchmark::State& state) {
  Running r;
  if (!r.up) return state.SkipWithError("the program did not start");
  r.app.click(420, 266);  // the S Code row, and the pointer on the window, where keys go
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      auto t0 = Clock::now();
      r.app.key(XK_w);
      double t = untilDrawn([&] { return inkAt(r.app, 377, 270, 0) > 0; }, t0);
      if (t < 0) return state.SkipWithError("the character was never drawn");
      ms.push_back(t);
      r.app.key(XK_BackSpace);
      if (untilDrawn([&] { return inkAt(r.app, 377, 270, 0) == 0; }, Clock::now()) < 0)
        return state.SkipWithError("the character was never removed");
    }
  }
  state.counters["median_ms"] = median(ms);
  state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(KeyPressToCharacterDrawn)->Iterations(1)->Unit(benchmark::kMillisecond);

// Thirty key presses sent at once into record 1's Company Name line (opened by a click
// at its first character, overwriting), until the thirtieth character is drawn; then
// Escape restores the line. The median of 10.
void ThirtyQueuedKeysDrawn(benchmark::State& state) {
  Running r;
  if (!r.up) return state.SkipWithError("the program did not start");
  constexpr int kLineX = 124, kLineY = 88, kKeys = 30;
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      r.app.click(kLineX + 1, kLineY - 3);
      if (untilDrawn([&] { return r.app.pixel(kLineX - 3, kLineY - 12) == kBox; }, Clock::now()) < 0)
        return state.SkipWithError("the name line did not open");
      if (inkAt(r.app, kLineX, kLineY, kKeys - 1) != 0) return state.SkipWithError("the line is longer than 29");
      auto t0 = Clock::now();
      for (int k = 0; k < kKeys; ++k) r.app.key(XK_w);
      double t = untilDrawn([&] { return inkAt(r.app, kLineX, kLineY, kKeys - 1) > 0; }, t0);
      if (t < 0) return state.SkipWithError("the last character was never drawn");
      ms.push_back(t);
      r.app.key(XK_Escape);
      if (untilDrawn([&] { return inkAt(r.app, kLineX, kLineY, kKeys - 1) == 0; }, Clock::now()) < 0)
        return state.SkipWithError("Escape did not restore the line");
    }
  }
  state.counters["median_ms"] = median(ms);
  state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(ThirtyQueuedKeysDrawn)->Iterations(1)->Unit(benchmark::kMillisecond);

// Voluntary and involuntary context switches of the process so far.
long contextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  long n = 0;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("voluntary_ctxt_switches:", 0) == 0 || l.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      n += std::stol(l.substr(l.find(':') + 1));
  return n;
}

// Wake-ups of the program, left alone for 10 s after its first page has been drawn.
void IdleWakeUps(benchmark::State& state) {
  Running r;
  if (!r.up) return state.SkipWithError("the program did not start");
  std::this_thread::sleep_for(1s);
  long before = contextSwitches(r.app.pid);
  for (auto _ : state) std::this_thread::sleep_for(10s);
  long after = contextSwitches(r.app.pid);
  state.counters["wakeups_per_s"] = static_cast<double>(after - before) / 10.0;
}
BENCHMARK(IdleWakeUps)->Iterations(1)->Unit(benchmark::kSecond);

// The same while a program it started (the editor, after COPY) still runs, and then
// ends: the program wakes to reap it, and at no other time.
void IdleWakeUpsWithAStartedProgram(benchmark::State& state) {
  e2e::App app(e2e::demoStore);
  if (const char* p = std::getenv("QB_BENCH_PROGRAM")) app.program = p;
  std::string editor = app.path(".bin/slow-editor");
  writeFile(editor, "#!/bin/sh\nsleep 5\n");
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  if (!app.start({"QUORBANEL_EDITOR=" + editor})) return state.SkipWithError("the program did not start");
  app.click(215, 350);  // COPY
  std::this_thread::sleep_for(1s);
  long before = contextSwitches(app.pid);
  for (auto _ : state) std::this_thread::sleep_for(10s);
  long after = contextSwitches(app.pid);
  state.counters["wakeups_per_s"] = static_cast<double>(after - before) / 10.0;
}
BENCHMARK(IdleWakeUpsWithAStartedProgram)->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace

BENCHMARK_MAIN();
