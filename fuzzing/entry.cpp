// The libFuzzer entry points: QB_FUZZ_TARGET names the target that runs every input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzzing/fuzz.h"
#include "fuzzing/sandbox.h"

namespace {
FuzzFn chosen = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Before libFuzzer closes standard error (-close_fd_mask=2): the properties report on a
  // copy, as libFuzzer and the sanitizers do.
  int copy = dup(2);
  if (copy >= 0) fuzzReportFd = copy;
  const char* name = std::getenv("QB_FUZZ_TARGET");
  for (const FuzzTarget& t : kFuzzTargets)
    if (name && std::strcmp(name, t.name) == 0) chosen = t.run;
  if (!chosen) {
    std::fprintf(stderr, "QB_FUZZ_TARGET must name a target:");
    for (const FuzzTarget& t : kFuzzTargets) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return chosen(data, size); }
