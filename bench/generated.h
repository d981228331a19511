// Generated stores shared by the benchmarks: one working directory per size below
// $QUORBANEL_BENCH_DIR (default /tmp/quorbanel-bench), made once with quorbanel-init
// and quorbanel-gen and kept for later runs.
#pragma once
#include <string>

// The directory of a generated store of n records, made first when it is missing or
// its making was interrupted. Exits with a message when it cannot be made.
std::string generatedStore(int n);

// A CSV file of `rows` rows (a multiple of 100,000): quorbanel-export's CSV of the generated
// store of 100,000 records, its rows repeated to make up the number; made once, beside the
// stores.
std::string generatedCsv(long rows);
