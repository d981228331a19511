// The floors the whole-store passes are measured against, and their timing beside the
// operation in the same run: each iteration times the operation and then its floor, and
// the benchmark reports the medians of both (ms, floor_ms) and their ratio.
#pragma once
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// Times op and floor once per iteration; reports ms, floor_ms and ratio (medians), and
// sets the iteration time to the operation's (the benchmark uses manual time).
void timeAgainstFloor(benchmark::State& state, const std::function<void()>& op, const std::function<void()>& floor);

// Median of a set of timings.
double median(std::vector<double> v);

// Milliseconds that f takes.
double msOf(const std::function<void()>& f);

// Reads whole files once in blocks of 1 MiB into a buffer in static storage (on this kind
// of machine a read into a freshly mapped heap block can run several times slower, which
// would flatter the ratios). Returns the bytes read.
long readFiles(const std::vector<std::string>& paths);

// `cat` of a file to /dev/null, the program itself.
void catFile(const std::string& path);

// Writes n bytes to a new file at path in blocks of 1 MiB and syncs it (fdatasync), as a
// durable output of that size needs at least; the file is removed again.
void writeSynced(const std::string& path, long n);
