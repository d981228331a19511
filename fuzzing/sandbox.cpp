#include "fuzzing/sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shell/outside.h"
#include "shell/shell.h"
#include "store/store.h"
#include "tests/support/filebytes.h"
#include "tests/support/memoryfs.h"
#include "tests/support/recorder.h"
#include "tests/support/workdir.h"

namespace {
// The working directory's files, in memory: made once and never destroyed, as the store
// may still be open when the process ends.
MemoryFs& memory() {
  static MemoryFs& m = *new MemoryFs;
  return m;
}

void enter() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  MemoryFs& m = memory();
  setFilesFs(&m);  // the fixtures, the checks and the store all take their files from it
  for (const char* d : {"db", "geo", "maps", "key", "letters", "targets", "notes", "dossiers", "reports", "help"})
    m.mkdir(d, 0755);
  std::atexit([] { closeOpenStore(shellApp()); });
  Settings& settings = shellApp().settings;  // startShell keeps them for every input
  settings.helpBase = "file:///nonexistent/";
  for (std::string* prog : {&settings.browser, &settings.textEditor, &settings.office}) *prog = kNoProgram;
  setenv("QUORBANEL_SNAPSHOTS", "off", 1);  // an input's REBUILD takes no snapshot of the tree
}
}  // namespace

void freshStoreWith(void (*make)()) {
  enter();
  closeOpenStore(shellApp());
  // The fresh tree is the copy taken the first time.
  static bool saved = false;
  static void (*savedWith)() = nullptr;
  if (saved) {
    if (savedWith != make) fuzzCheck(false, "one process fuzzes one target, with one fresh tree");
    memory().restore();
    clearRecorded();
    return;
  }
  writeEmptyStore();
  writeFile("geo/geotargs.dat", std::string(24, '\0'));
  writeFile("geo/stats.dat", std::string(72, '\0'));
  std::string profile = std::string(64, '\0') + std::string(47, ' ');
  for (char n = '0'; n <= '4'; ++n) writeFile(std::string("key/keytarg") + n + ".dat", profile);
  if (make) make();
  memory().save();
  saved = true;
  savedWith = make;
  clearRecorded();
}

void freshStore() { freshStoreWith(nullptr); }

void openFuzzStore() { startShell(); }

std::vector<std::string> parts(const uint8_t* data, size_t size, size_t n) {
  std::string_view in(reinterpret_cast<const char*>(data), size), mark(kSplit, 4);
  std::vector<std::string> out;
  // Only the first n - 1 marks split: with n = 2, a second mark stays in the last part. Missing
  // parts come back empty.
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

unsigned long fileVersion() { return memory().changes(); }

int fuzzReportFd = 2;

void fuzzCheck(bool ok, const char* what) {
  if (ok) return;
  // Written straight to the descriptor, since abort need not flush buffered streams.
  dprintf(fuzzReportFd, "fuzz property failed: %s\n", what);
  std::abort();
}
