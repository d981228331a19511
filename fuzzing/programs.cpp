// The fuzz build's outside programs: the sandbox names a program that cannot exist
// (fuzzing/sandbox.cpp), and starting it fails as the C library's call would, with
// ENOENT, without making a child process first. posix_spawnp is wrapped by the linker
// (fuzzing/CMakeLists.txt); any other program goes on to the C library.
#include <errno.h>
#include <spawn.h>

#include <cstring>

#include "fuzzing/sandbox.h"

extern "C" {
int __real_posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attr, char* const argv[], char* const envp[]);

int __wrap_posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (file && std::strcmp(file, kNoProgram) == 0) return ENOENT;
  return __real_posix_spawnp(pid, file, actions, attr, argv, envp);
}
}
