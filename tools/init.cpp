// quorbanel-init [--demo | --sender-LINE TEXT ...] DIR: makes a working directory the
// program can start in. Creates the directories and, only where each is missing, a new
// store and the default data (map, regions, letters, help pages). The new store holds
// one record, record 1, the sender: the user's own business, with the lines the
// --sender options give and visible placeholders ("YOUR BUSINESS", "Your name") for the
// others. With --demo the store is the demo store instead, which needs a directory
// without a store. Never overwrites an existing file; says on standard output what it
// created.
// The default data comes from share/quorbanel beside an installed quorbanel-init
// (bin/../share/quorbanel), else from the copy of data/ built into the program, so that
// a working directory is complete wherever the program was copied or its source tree went.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/identity.h"
#include "store/layout.h"
#include "store/optouts.h"
#include "store/paths.h"
#include "store/postcode.h"
#include "store/sender.h"
#include "store/storefs.h"
#include "tools/companions/source.h"
#include "tools/companions/text.h"
#include "tools/demo.h"
#include "tools/shipped.h"

namespace fs = std::filesystem;

namespace {
int failures = 0;
bool madeStore = false;  // the record file was made here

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

// The installed data folder beside the program's bin/, or "" when there is none.
fs::path installedData() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  fs::path share = exe.parent_path().parent_path() / "share" / "quorbanel";
  return fs::is_directory(share, ec) ? share : fs::path();
}

// A default data file: the installed copy when there is one, else the built-in one,
// else the fallback.
std::string shipped(const std::string& name, const std::string& fallback) {
  if (fs::path share = installedData(); !share.empty()) {
    std::ifstream in(share / name, std::ios::binary);
    if (in) return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  for (int i = 0; i < kShippedCount; ++i)
    if (name == kShippedFiles[i].name)
      return {reinterpret_cast<const char*>(kShippedFiles[i].bytes), kShippedFiles[i].size};
  return fallback;
}

// The keys file of a new store: every name empty but the last key, "Opt-outs", with the
// values a person's refusals are ticked by, which every output obeys.
std::string defaultKeys() {
  std::string keys(kKeysBytes, '\0');
  auto put = [&](long at, const char* text) {
    std::string t = text;
    keys[static_cast<size_t>(at)] = static_cast<char>(t.size());
    keys.replace(static_cast<size_t>(at) + 1, t.size(), t);
  };
  constexpr int kLast = kKeyCount - 1;
  put(keyNameAt(kLast), kOptOutKeyName);
  for (int v = 0; v < static_cast<int>(std::size(kOptOutValueNames)); ++v)
    put(keyValueAt(kLast, v), kOptOutValueNames[v]);
  return keys;
}
}  // namespace

namespace {
// The options that give the sender record's lines, by line.
constexpr const char* kSenderOption[kNameLines] = {
    "--sender-company", "--sender-code",     "--sender-premises", "--sender-street",  "--sender-town",
    "--sender-county",  "--sender-postcode", "--sender-phone",    "--sender-mobile",  "--sender-email",
    "--sender-web",     "--sender-contact",  "--sender-title",    "--sender-crossref"};

constexpr const char* kUsage =
    "usage: quorbanel-init [--demo | --sender-company TEXT --sender-contact TEXT ...] DIR\n";
constexpr const char* kHelp =
    "Makes the working directory DIR with the directories and the default data the program\n"
    "needs, and a new store whose record 1 is the sender: your own business, whose contact\n"
    "name and job title close every merged letter. Its lines are placeholders (\"YOUR\n"
    "BUSINESS\", \"Your street\", \"Your town\", \"Your name\", \"Your job title\") until\n"
    "you fill them in on the ADDRESS tab, or the options below give them. Never\n"
    "overwrites a file that is there.\n"
    "  --sender-company TEXT   the Company Name (and, unless --sender-code, the search code\n"
    "                          made from it)\n"
    "  --sender-code --sender-premises --sender-street --sender-town --sender-county\n"
    "  --sender-postcode --sender-phone --sender-mobile --sender-email --sender-web\n"
    "  --sender-contact --sender-title --sender-crossref TEXT\n"
    "                          the other lines; a line no option gives keeps its placeholder\n"
    "                          or stays empty\n"
    "  --demo                  the demo store instead: about two hundred fictional businesses\n"
    "Exit status: 0 made, 1 a file could not be made or DIR already holds a store (with\n"
    "--demo or --sender options), 2 a wrong command line.\n";

// The sender record's slot: the placeholders, with the lines the options gave in their
// place (UTF-8, as the import takes them). "" or why a line cannot take its value.
std::string senderSlot(const std::string (&given)[kNameLines], const bool (&has)[kNameLines], std::string& slot) {
  slot.assign(kSlot, '\0');
  for (int n = 0; n < kNameLines; ++n) {
    std::string text(kSenderPlaceholder[n]);
    if (has[n]) {
      Converted c = toLine(given[n], n);
      if (c.changes & kCut)
        return std::string(kSenderOption[n]) + ": \"" + given[n] + "\" is longer than the " +
               std::to_string(kLineLimits[n]) + " characters of " + kLineLabel[n];
      text = c.text;
      if (n == kPostCodeLine && !postcodeStandardForm(text).empty()) text = postcodeStandardForm(text);
      if (c.changes)
        std::printf("record 1 %s %s: \"%s\" -> \"%s\"\n", kLineLabel[n], changeWords(c.changes).c_str(),
                    given[n].c_str(), latin1ToUtf8(text).c_str());
    } else if (n == kSearchCodeLine && has[kCompanyLine]) {
      text = deriveCode(toLine(given[kCompanyLine], kCompanyLine).text);
    }
    slot[nameLineAt(n)] = static_cast<char>(text.size());
    slot.replace(nameLineAt(n) + 1, text.size(), text);
  }
  return "";
}
}  // namespace

int main(int argc, char** argv) {
  bool demo = false, sender = false;
  std::string given[kNameLines];
  bool has[kNameLines] = {};
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (a == "--demo") {
      demo = true;
      continue;
    }
    int line = -1;
    for (int n = 0; n < kNameLines; ++n)
      if (a == kSenderOption[n] || a.rfind(std::string(kSenderOption[n]) + "=", 0) == 0) line = n;
    if (line >= 0) {
      bool joined = a.size() > std::strlen(kSenderOption[line]);
      if (!joined && i + 1 == argc) {
        std::fprintf(stderr, "quorbanel-init: %s needs a TEXT\n%s", kSenderOption[line], kUsage);
        return 2;
      }
      given[line] = joined ? a.substr(std::strlen(kSenderOption[line]) + 1) : argv[++i];
      has[line] = sender = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "quorbanel-init: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 1 || (demo && sender)) {
    if (demo && sender) std::fprintf(stderr, "quorbanel-init: the demo has its own sender; no --sender option\n");
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string senderRecord;
  if (std::string why = senderSlot(given, has, senderRecord); !why.empty()) {
    std::fprintf(stderr, "quorbanel-init: %s\n", why.c_str());
    return 2;
  }
  fs::path dir = args[0];
  std::error_code ec;
  if ((demo || sender) && fs::exists(dir / kRecordFile, ec)) {
    std::fprintf(stderr, "%s already holds a store; %s\n", dir.c_str(),
                 demo ? "the demo goes into a new directory"
                      : "its record 1, the sender, is filled in on the ADDRESS tab of the program");
    return 1;
  }
  for (const char* d : {"", "db", "geo", "maps", "key", "letters", "targets", "notes", "dossiers", "reports", "help",
                        "help/software"}) {
    fs::path p = *d ? dir / d : dir;  // the directory itself named as given, without a "/" added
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
  // A new store of one record, the sender, as NEW and typing would leave it. A store
  // file that is missing beside the others is made in its empty layout, as before, for
  // quorbanel-check --repair to rebuild from the records.
  std::vector<std::pair<std::string, std::string>> store = storeFiles({senderRecord});
  bool whole = std::none_of(store.begin(), store.end(), [&](const auto& f) { return fs::exists(dir / f.first, ec); });
  for (const auto& [rel, bytes] : store) {
    if (whole) create(dir, rel, bytes);
    else if (rel == kRecordFile) create(dir, rel, std::string(kSlot, '\0'));
    else create(dir, rel, std::string(rel == kDeletedFile ? kDeletedEntry : kEntry, '\0'));
  }
  madeStore = whole;
  create(dir, kKeysFile, shipped("contacts.keys", defaultKeys()));
  // The store's identity, which its journal names, so that a journal is only ever put
  // back onto the store it was written for, and which the records' UIDs are made of.
  create(dir, kIdentityFile, identityBytes(newIdentity(systemFs())));
  create(dir, kMapFile, shipped("uk.map", ""));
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
  for (int i = 0; i < kShippedCount; ++i) {
    std::string name = kShippedFiles[i].name;
    if (name.starts_with("help/") && name.ends_with(".png"))
      create(dir, "help/software/" + name.substr(5), shipped(name, ""));
  }
  if (madeStore && !demo && !failures)
    for (int n = 0; n < kNameLines; ++n)
      if (senderLineToFill(n) &&
          senderRecord.compare(nameLineAt(n) + 1, kSenderPlaceholder[n].size(), kSenderPlaceholder[n]) == 0 &&
          static_cast<unsigned char>(senderRecord[nameLineAt(n)]) == kSenderPlaceholder[n].size()) {
        std::printf(
            "record 1 is the sender, your own business, whose contact and job title close every letter:\n"
            "fill in its lines (\"YOUR BUSINESS\", \"Your name\" ...) on the ADDRESS tab\n");
        break;
      }
  return failures ? 1 : 0;
}
