// quorbanel-init [--demo] DIR: makes a working directory the program can start in.
// Creates the directories and, only where each is missing, an empty store and the
// default data (map, regions, letters, help pages). With --demo the store is the demo
// store instead, which needs a directory without a store. Never overwrites an existing
// file; says on standard output what it created.
// The default data comes from share/quorbanel beside an installed quorbanel-init
// (bin/../share/quorbanel), else from the data/ folder of the source tree it was built from.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/identity.h"
#include "store/layout.h"
#include "store/storefs.h"
#include "tools/demo.h"

namespace fs = std::filesystem;

namespace {
int failures = 0;

// Writes a file that does not exist yet.
void create(const fs::path& dir, const std::string& rel, const std::string& bytes) {
  fs::path p = dir / rel;
  std::error_code ec;
  if (fs::exists(p, ec)) return;
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "Cannot write %s\n", p.c_str());
    ++failures;
    return;
  }
  std::printf("created %s\n", rel.c_str());
}

fs::path dataDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path share = exe.parent_path().parent_path() / "share" / "quorbanel";
    if (fs::is_directory(share, ec)) return share;
  }
  return QB_DATA_DIR;
}

// The shipped copy of a default data file when there is one, else the fallback.
std::string shipped(const std::string& name, const std::string& fallback) {
  std::ifstream in(dataDir() / name, std::ios::binary);
  if (!in) return fallback;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string blankMap() {
  std::string map(kMapBytes, '\0');
  for (long i = kCoastAt; i < kCoastAt + 2L * kCoast; ++i) map[i] = 127;  // every coastline point a pen-up marker
  return map;
}
}  // namespace

int main(int argc, char** argv) {
  bool demo = argc == 3 && std::string(argv[1]) == "--demo";
  if ((argc != 2 && !demo) || argv[argc - 1][0] == '-') {
    std::fprintf(stderr, "usage: quorbanel-init [--demo] DIR\n");
    return 2;
  }
  fs::path dir = argv[argc - 1];
  std::error_code ec;
  if (demo && fs::exists(dir / kRecordFile, ec)) {
    std::fprintf(stderr, "%s already holds a store; the demo goes into a new directory\n", dir.c_str());
    return 1;
  }
  for (const char* d : {"", "db", "geo", "maps", "key", "letters", "targets", "notes", "dossiers", "reports", "help",
                        "help/software"}) {
    fs::path p = dir / d;
    if (fs::is_directory(p, ec)) continue;
    if (!fs::create_directories(p, ec)) {
      std::fprintf(stderr, "Cannot create %s\n", p.c_str());
      return 1;
    }
    std::printf("created %s/\n", p.c_str());
  }
  if (demo) {
    std::time_t now = std::time(nullptr);
    std::tm today = *std::localtime(&now);
    for (const auto& [rel, bytes] : demoFiles(today.tm_year + 1900, today.tm_mon + 1)) create(dir, rel, bytes);
  }
  // An empty store: each file only its header, whose count is 0.
  create(dir, kRecordFile, std::string(kSlot, '\0'));
  for (const char* ix : {kNameIndexFile, kPostIndexFile, kPhoneIndexFile}) create(dir, ix, std::string(kEntry, '\0'));
  create(dir, kDeletedFile, std::string(kDeletedEntry, '\0'));
  create(dir, kKeysFile, shipped("contacts.keys", std::string(kKeysBytes, '\0')));
  // The store's identity, which its journal names, so that a journal is only ever put
  // back onto the store it was written for.
  create(dir, kIdentityFile, identityBytes(newIdentity(systemFs())));
  create(dir, kMapFile, shipped("uk.map", blankMap()));
  create(dir, "geo/regions.txt", shipped("regions.txt", ""));
  // An empty target profile: no value sets, the SIC, selector and both dates blank.
  std::string profile = std::string(64, '\0') + std::string(47, ' ');
  for (int n = 0; n < 5; ++n) create(dir, "key/keytarg" + std::to_string(n) + ".dat", profile);
  for (int n = 0; n < 5; ++n) {
    std::string letter = "Letter" + std::to_string(n) + ".txt";
    std::string text = shipped("letters/" + letter, "");
    if (!text.empty()) create(dir, "letters/" + letter, text);
  }
  // The help page and its pictures.
  std::string help = shipped("help/qrbn.html", "");
  if (!help.empty()) create(dir, "help/software/qrbn.html", help);
  for (const fs::directory_entry& e : fs::directory_iterator(dataDir() / "help", ec))
    if (e.path().extension() == ".png")
      create(dir, "help/software/" + e.path().filename().string(),
             shipped("help/" + e.path().filename().string(), ""));
  return failures ? 1 : 0;
}
