#include "shell/outside.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

std::string helpBase;
std::string browser;
std::string editor;
std::string office;

static std::string setting(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

void readSettings() {
  std::string cwd = "/";
  if (char* d = getcwd(nullptr, 0)) {
    cwd = d;
    std::free(d);
  }
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  helpBase = setting("QUORBANEL_HELP_URL", "file://" + cwd + "help/");
  if (helpBase.back() != '/') helpBase += '/';
  browser = setting("QUORBANEL_BROWSER", "xdg-open");
  editor = setting("QUORBANEL_EDITOR", "gedit");
  office = setting("QUORBANEL_OFFICE", "libreoffice");
}

bool startProgram(const std::string& prog, const std::string& arg) {
  reapChildren();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, prog.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0;
}

bool startField(const std::string& prog, const std::string& arg) {
  if (arg.empty() || arg[0] == '-') return false;
  return startProgram(prog, arg);
}

void helpPage(const char* page) {
  std::string url = helpBase + page;
  std::printf("%s %s\n", browser.c_str(), url.c_str());
  std::fflush(stdout);
  startProgram(browser, url);
}

void reapChildren() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}
