#include "shell/outside.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/message.h"
#include "store/charset.h"

extern char** environ;

namespace {
int childPipe[2] = {-1, -1};  // a byte is written to [1] whenever a started program ends

std::string setting(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Whether an executable of that name is in one of the PATH's directories.
bool onPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = end > at ? dirs.substr(at, end - at) : ".";
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

void onChildEnd(int) {
  int saved = errno;
  char c = 0;
  [[maybe_unused]] ssize_t n = write(childPipe[1], &c, 1);  // a full pipe says it already
  errno = saved;
}

bool controlChar(unsigned char c) { return c < 32 || (c >= 127 && c < 160); }

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

bool equalsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != b[i]) return false;
  return true;
}
}  // namespace

Settings readSettings() {
  std::string cwd = "/";
  if (char* d = getcwd(nullptr, 0)) {
    cwd = d;
    std::free(d);
  }
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  Settings s;
  s.helpBase = setting("QUORBANEL_HELP_URL", "file://" + cwd + "help/");
  if (s.helpBase.back() != '/') s.helpBase += '/';
  s.browser = setting("QUORBANEL_BROWSER", "xdg-open");
  s.textEditor = setting("QUORBANEL_EDITOR", onPath("gedit") ? "gedit" : "xdg-open");
  s.office = setting("QUORBANEL_OFFICE", "libreoffice");
  return s;
}

bool startProgram(const std::string& prog, const std::string& arg) {
  reapChildren();
  // A program named by its path that is not there to run fails as its start would,
  // without a child process made first.
  if (prog.find('/') != std::string::npos && access(prog.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "Cannot start %s: %s\n", prog.c_str(), std::strerror(errno));
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, prog.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) std::fprintf(stderr, "Cannot start %s: %s\n", prog.c_str(), std::strerror(rc));
  return rc == 0;
}

bool startProgramOnField(const std::string& prog, const std::string& arg) {
  if (arg.empty() || arg[0] == '-') return false;
  return startProgram(prog, arg);
}

bool openWith(const Settings& settings, Program program, const std::string& arg) {
  struct Setting {
    const std::string& value;
    const char* variable;
  };
  const Setting programs[] = {{settings.browser, "QUORBANEL_BROWSER"},
                              {settings.textEditor, "QUORBANEL_EDITOR"},
                              {settings.office, "QUORBANEL_OFFICE"}};
  const Setting& s = programs[static_cast<int>(program)];
  if (startProgram(s.value, arg)) return true;
  showMessage(kMsgCannotStart, s.variable);
  return false;
}

std::string webAddress(const std::string& field) {
  if (field.empty() || field[0] == '-') return {};
  for (char c : field)
    if (controlChar(static_cast<unsigned char>(c))) return {};
  size_t sep = field.find("://");
  size_t n = 0;
  while (n < field.size() && isSchemeChar(field[n])) ++n;
  if (sep == std::string::npos || sep != n || n == 0) return "https://" + latin1ToUtf8(field);
  std::string scheme = field.substr(0, n);
  return equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https") ? latin1ToUtf8(field) : std::string();
}

std::string mailAddress(const std::string& field) {
  size_t at = field.find('@');
  if (at == 0 || at == std::string::npos || at + 1 >= field.size() || field.find('@', at + 1) != std::string::npos)
    return {};
  if (field[0] == '-') return {};
  for (char c : field)
    if (controlChar(static_cast<unsigned char>(c)) || std::strchr(" ?&/,;%#<>\"\\", c)) return {};
  return "mailto:" + latin1ToUtf8(field);
}

void helpPage(const Settings& settings, const char* page) {
  std::string url = settings.helpBase + page;
  std::printf("%s %s\n", settings.browser.c_str(), url.c_str());
  std::fflush(stdout);
  openWith(settings, Program::kBrowser, url);
}

int watchChildren() {
  if (childPipe[0] < 0 && pipe2(childPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa {};
    sa.sa_handler = onChildEnd;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
  }
  return childPipe[0];
}

void reapChildren() {
  char drain[64];
  if (childPipe[0] >= 0)
    while (read(childPipe[0], drain, sizeof drain) > 0) {
    }
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}
