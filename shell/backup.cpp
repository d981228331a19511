#include "shell/backup.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/snapshot.h"

extern char** environ;

std::string backupProgram() {
  if (const char* v = std::getenv("QUORBANEL_BACKUP"); v && *v) return v;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string beside = std::string(self, static_cast<size_t>(n));
    beside = beside.substr(0, beside.rfind('/') + 1) + "quorbanel-backup";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "quorbanel-backup";
}

bool startCloseSnapshot() {
  if (!autoSnapshotsOn()) return true;
  char* here = getcwd(nullptr, 0);
  if (!here) return false;
  std::string prog = backupProgram(), daily = "--daily", dir = here;
  std::free(here);
  char* argv[] = {prog.data(), daily.data(), dir.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
  pid_t pid;
  int rc = posix_spawnp(&pid, prog.c_str(), &fa, &at, argv, environ);
  posix_spawnattr_destroy(&at);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) std::fprintf(stderr, "Cannot start %s: %s\n", prog.c_str(), std::strerror(rc));
  return rc == 0;
}
