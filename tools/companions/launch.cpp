#include "tools/companions/launch.h"

#include <fcntl.h>
#include <spawn.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

std::string launchProgram(const std::string& prog, const std::string& arg) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, prog.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? "" : std::strerror(rc);
}

std::string browserSetting() {
  const char* b = std::getenv("QUORBANEL_BROWSER");
  return b && *b ? b : "xdg-open";
}
