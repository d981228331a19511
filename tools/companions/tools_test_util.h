// Running a companion in-process the way its program runs, with its output captured.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/workdir.h"
#include "tools/companions/tools.h"

struct ToolRun {
  int status;
  std::string out, err;
};

// The tool's store goes through fs, the tests' own seam unless another is given.
inline ToolRun runTool(ToolMain tool, std::vector<std::string> args, StoreFs& fs = testFs()) {
  std::vector<char*> argv{const_cast<char*>("tool")};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = tool(static_cast<int>(argv.size()) - 1, argv.data(), fs);
  std::fflush(stdout);
  ToolRun r{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  return r;
}

// The same in a child process whose writes cannot pass `limit` bytes of a file (SIGXFSZ
// ignored: such a write fails with EFBIG, as on a full disk); `out` holds what it printed
// on standard output and standard error together.
inline ToolRun runToolLimited(ToolMain tool, std::vector<std::string> args, long limit) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {-1, "", "no pipe"};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit rl;
    getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_FSIZE, &rl);
    close(pipefd[0]);
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    std::vector<char*> argv{const_cast<char*>("tool")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = tool(static_cast<int>(argv.size()) - 1, argv.data(), testFs());
    std::fflush(nullptr);
    _exit(status);
  }
  close(pipefd[1]);
  ToolRun r{-1, "", ""};
  char b[4096];
  for (ssize_t n; (n = read(pipefd[0], b, sizeof b)) > 0;) r.out.append(b, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}
