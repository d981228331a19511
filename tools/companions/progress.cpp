#include "tools/companions/progress.h"

#include <unistd.h>

#include <cstdio>

Progress::Progress(const char* w) : what(w), terminal(isatty(STDERR_FILENO) == 1) {
  start = last = std::chrono::steady_clock::now();
}

void Progress::step(long done, long total) {
  if (!terminal || total <= 0 || (done & 1023) != 0) return;
  auto now = std::chrono::steady_clock::now();
  if (now - start < std::chrono::seconds(1) || now - last < std::chrono::milliseconds(100)) return;
  last = now;
  constexpr int kWidth = 40;
  int filled = static_cast<int>(kWidth * (done > total ? total : done) / total);
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = 0;
  std::fprintf(stderr, "\r%s [%s] %3ld%%", what, bar, 100 * (done > total ? total : done) / total);
  std::fflush(stderr);
  drawn = true;
}

void Progress::done() {
  if (!drawn) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn = false;
}
