#include "tools/companions/launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {
// What the started program's descriptors become: standard input from /dev/null, so
// that it never reads the terminal the companion was started from.
struct QuietInput {
  posix_spawn_file_actions_t actions;
  QuietInput() {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  ~QuietInput() { posix_spawn_file_actions_destroy(&actions); }
  QuietInput(const QuietInput&) = delete;
  QuietInput& operator=(const QuietInput&) = delete;
};
}  // namespace

std::string launchProgram(const std::string& prog, const std::string& arg) {
  std::string program = prog, argument = arg;  // writable copies, as the argument vector wants
  char* argv[] = {program.data(), argument.data(), nullptr};
  QuietInput input;
  pid_t child;
  int error = posix_spawnp(&child, argv[0], &input.actions, nullptr, argv, environ);
  return error == 0 ? "" : std::strerror(error);
}

std::string browserSetting() {
  const char* b = std::getenv("QUORBANEL_BROWSER");
  return b && *b ? b : "xdg-open";
}
