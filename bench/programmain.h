// The main of the benchmarks that run the program's pages on a generated store: after the
// last benchmark the store is closed as the program closes it, so that the next run finds
// it closed cleanly and does not rebuild its indexes first.
#pragma once

#include <benchmark/benchmark.h>

#include "shell/shell.h"
#include "tests/support/workdir.h"

inline int runBenchmarksThenCloseStore(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  closeOpenStore(shellApp());
  return 0;
}
