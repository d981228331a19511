// Runs every kept fuzz input (the seeds in fuzzing/corpus and the crash inputs in
// fuzzing/regressions) through its target, so that a fixed fault stays fixed. A target
// that fails aborts its test's process.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzzing/fuzz.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const FuzzTarget& t : kFuzzTargets) names.push_back(t.name);
  return names;
}

class Replay : public testing::TestWithParam<std::string> {};

TEST_P(Replay, KeptInputsRunClean) {
  FuzzFn run = nullptr;
  for (const FuzzTarget& t : kFuzzTargets)
    if (GetParam() == t.name) run = t.run;
  ASSERT_NE(run, nullptr);
  int inputs = 0;
  for (const char* kept : {"corpus", "regressions"}) {
    fs::path dir = fs::path(QB_FUZZ_DIR) / kept / GetParam();
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      SCOPED_TRACE(e.path().string());
      EXPECT_EQ(run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no seeds for target " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(targetNames()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// Every folder of kept inputs belongs to a target, so none is silently skipped.
TEST(Replay, EveryKeptFolderNamesATarget) {
  std::vector<std::string> names = targetNames();
  for (const char* kept : {"corpus", "regressions"}) {
    fs::path dir = fs::path(QB_FUZZ_DIR) / kept;
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      EXPECT_NE(std::find(names.begin(), names.end(), e.path().filename().string()), names.end()) << e.path();
  }
}
}  // namespace
