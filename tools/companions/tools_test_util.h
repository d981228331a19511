// Running a companion in-process the way its program runs, with its output captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct ToolRun {
  int status;
  std::string out, err;
};

inline ToolRun runTool(int (*tool)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("tool")};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = tool(static_cast<int>(argv.size()) - 1, argv.data());
  std::fflush(stdout);
  ToolRun r{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  return r;
}
