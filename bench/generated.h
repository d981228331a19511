// Generated stores shared by the benchmarks: one working directory per size below
// $QUORBANEL_BENCH_DIR (default /tmp/quorbanel-bench), made once with quorbanel-init
// and quorbanel-gen and kept for later runs.
#pragma once
#include <string>

// The directory of a generated store of n records, made first when it is missing or
// its making was interrupted. Exits with a message when it cannot be made.
std::string generatedStore(int n);
