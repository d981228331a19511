#include "bench/floors.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {
using Clock = std::chrono::steady_clock;
alignas(4096) char floorBuf[1 << 20];
}  // namespace

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double msOf(const std::function<void()>& f) {
  auto t = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void timeAgainstFloor(benchmark::State& state, const std::function<void()>& op, const std::function<void()>& floor) {
  std::vector<double> ops, floors;
  for (auto _ : state) {
    double ms = msOf(op);
    state.SetIterationTime(ms / 1e3);
    ops.push_back(ms);
    floors.push_back(msOf(floor));
  }
  double o = median(ops), f = median(floors);
  state.counters["ms"] = o;
  state.counters["floor_ms"] = f;
  state.counters["ratio"] = f > 0 ? o / f : 0;
}

long readFiles(const std::vector<std::string>& paths) {
  long total = 0;
  for (const std::string& p : paths) {
    int fd = open(p.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    for (ssize_t got; (got = read(fd, floorBuf, sizeof floorBuf)) > 0;) total += got;
    close(fd);
  }
  return total;
}

void catFile(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char cat[] = "cat";
  std::string file = path;
  char* argv[] = {cat, file.data(), nullptr};
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
      status != 0)
    std::abort();
  posix_spawn_file_actions_destroy(&actions);
}

void writeSynced(const std::string& path, long n) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  for (long left = n; left > 0;) {
    ssize_t put = write(fd, floorBuf, static_cast<size_t>(std::min<long>(left, sizeof floorBuf)));
    if (put <= 0) std::abort();
    left -= put;
  }
  if (fdatasync(fd) != 0) std::abort();
  close(fd);
  unlink(path.c_str());
}
