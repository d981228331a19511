// A progress bar on standard error for the command-line companions: drawn only when
// standard error is a terminal and the work has taken more than a second.
#pragma once
#include <chrono>

struct Progress {
  explicit Progress(const char* what);  // what is being done, shown before the bar
  ~Progress() { done(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void step(long done, long total);  // cheap when nothing needs drawing
  void done();                       // clears the bar

 private:
  const char* what;
  bool terminal;
  bool drawn = false;
  std::chrono::steady_clock::time_point start, last;
};
