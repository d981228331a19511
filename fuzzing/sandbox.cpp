#include "fuzzing/sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#ifdef QB_MEMORY_FILES
#include "fuzzing/memfiles.h"
#endif
#include "shell/outside.h"
#include "shell/shell.h"
#include "store/store.h"
#include "tests/support/filebytes.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {
std::string dir;  // the working directory, removed when the process ends

// Made below $TMPDIR, so that ./fuzz can keep the many small writes in memory.
void enter() {
  if (!dir.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qbfuzz.XXXXXX";
  if (!mkdtemp(tmpl.data())) fuzzCheck(false, "cannot make the working directory");
  dir = tmpl;
  for (const char* d : {"db", "geo", "maps", "key", "letters", "targets", "notes", "dossiers", "reports", "help"})
    fs::create_directory(dir + "/" + d);
  fs::current_path(dir);
  std::atexit([] {
    closeOpenStore(shellApp());
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
  Settings& settings = shellApp().settings;  // startShell keeps them for every input
  settings.helpBase = "file:///nonexistent/";
  for (std::string* prog : {&settings.browser, &settings.textEditor, &settings.office}) *prog = kNoProgram;
  setenv("QUORBANEL_SNAPSHOTS", "off", 1);  // an input's REBUILD takes no snapshot of the tree
}
}  // namespace

void freshStoreWith(void (*make)()) {
  enter();
  closeOpenStore(shellApp());
#ifdef QB_MEMORY_FILES
  // The files are in memory: the fresh tree is the copy taken the first time.
  static bool saved = false;
  static void (*savedWith)() = nullptr;
  if (saved) {
    if (savedWith != make) fuzzCheck(false, "one process fuzzes one target, with one fresh tree");
    memoryFilesRestore();
    clearRecorded();
    return;
  }
#endif
  writeEmptyStore();
  writeFile("geo/geotargs.dat", std::string(24, '\0'));
  writeFile("geo/stats.dat", std::string(72, '\0'));
  std::string profile = std::string(64, '\0') + std::string(47, ' ');
  for (char n = '0'; n <= '4'; ++n) writeFile(std::string("key/keytarg") + n + ".dat", profile);
  if (make) make();
#ifdef QB_MEMORY_FILES
  memoryFilesSave();
  saved = true;
  savedWith = make;
#endif
  clearRecorded();
}

void freshStore() { freshStoreWith(nullptr); }

void openFuzzStore() { startShell(); }

std::vector<std::string> parts(const uint8_t* data, size_t size, size_t n) {
  std::string_view in(reinterpret_cast<const char*>(data), size), mark(kSplit, 4);
  std::vector<std::string> out;
  while (out.size() + 1 < n) {
    size_t at = in.find(mark);
    if (at == std::string_view::npos) break;
    out.emplace_back(in.substr(0, at));
    in.remove_prefix(at + mark.size());
  }
  out.emplace_back(in);
  out.resize(n);
  return out;
}

std::vector<std::string> openWith(const uint8_t* data, size_t size, std::initializer_list<const char*> files) {
  std::vector<std::string> p = parts(data, size, files.size());
  openParts(p, files);
  return p;
}

void openParts(const std::vector<std::string>& p, std::initializer_list<const char*> files) {
  freshStore();
  size_t i = 0;
  for (const char* f : files) {
    if (f && i < p.size()) writeFile(f, p[i]);
    ++i;
  }
  openFuzzStore();
}

unsigned long fileVersion() {
#ifdef QB_MEMORY_FILES
  return memoryFilesChanges();
#else
  static unsigned long calls = 0;
  return ++calls;
#endif
}

int fuzzReportFd = 2;

void fuzzCheck(bool ok, const char* what) {
  if (ok) return;
  dprintf(fuzzReportFd, "fuzz property failed: %s\n", what);
  std::abort();
}
