// quorbanel-overview DIR [OUT.html] [--list FILE [--list FILE2]] [--open]: the page of
// a store, written beside its name and renamed into place like every other output.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "store/wholefiles.h"
#include "tools/companions/launch.h"
#include "tools/companions/listed.h"
#include "tools/companions/overview/overview.h"
#include "tools/companions/report.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"

namespace {
constexpr const char* kTool = "quorbanel-overview";
constexpr const char* kUsage = "usage: quorbanel-overview [--list FILE [--list FILE2]] [--open] DIR [OUT.html]\n";
constexpr const char* kHelp =
    "Writes one HTML page of the store in the working directory DIR to OUT.html (by default\n"
    "DIR/reports/overview.html): every live record, or those of --list, in a list that sorts\n"
    "by any column and filters as you type, a map of the post areas shaded by their records,\n"
    "the records per region, key value, SIC division and year of the first date, and how\n"
    "many have no postal code in any region, no phone, no e-mail or an opt-out (a value of\n"
    "a key named \"Opt-outs\"). The page needs no other file and no network: open it in any\n"
    "browser, offline. It stays quick up to 100,000 records; for a bigger store, write the\n"
    "page of a mailing's list.\n"
    "--list FILE shows only the records of a target list's number file (geo/geolstN.dat or\n"
    "key/keylstN.dat) in its order; a second --list keeps those both lists hold, as the\n"
    "LETTERS tab does. A relative FILE, like OUT.html, names a file where the command is\n"
    "given. --open opens the page with the browser setting (QUORBANEL_BROWSER, or xdg-open).\n"
    "The store is read while the program may have it open, without changing it. OUT.html\n"
    "takes its name only when it is complete, and is never a file in the store's db/ folder.\n"
    "Exit status: 0 written, 2 wrong usage, the store or a list could not be read or\n"
    "OUT.html not written, 4 written but the browser could not be started.\n";
enum Status { kWritten = 0, kFailed = 2, kNotOpened = 4 };

std::string nowText() {
  std::time_t t = std::time(nullptr);
  char b[64];
  std::strftime(b, sizeof b, "%-d %b %Y at %H:%M", std::localtime(&t));
  return b;
}

// A nonce for the page's own script and style: with it, the page runs only them.
std::string pageNonce() {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::random_device random;
  std::string s;
  for (int i = 0; i < 22; ++i) s += kDigits[random() & 63];
  return s;
}

// A file:// address of an absolute path, as a browser takes it: every byte but the
// unreserved ones and "/" percent-encoded.
std::string fileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string u = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      u += static_cast<char>(c);
    } else {
      u += '%';
      u += kHex[c >> 4];
      u += kHex[c & 15];
    }
  }
  return u;
}

struct Options {
  std::vector<const char*> args, lists;
  bool open = false;
};

// Parses the command line; returns -1 to go on, or the status to end with.
int parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return kWritten;
    }
    if (a == "--open") {
      o.open = true;
    } else if (a == "--list" || a.rfind("--list=", 0) == 0) {
      const char* path = a == "--list" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 7;
      if (!path || !*path || o.lists.size() == 2) {
        reportLine(stderr, "%s: %s\n", kTool,
                   path && *path ? "at most two --list, whose common records are shown" : "--list needs a FILE");
        std::fprintf(stderr, "%s", kUsage);
        return kFailed;
      }
      o.lists.push_back(path);
    } else if (a.size() > 1 && a[0] == '-') {
      reportLine(stderr, "%s: unknown option %s\n", kTool, argv[i]);
      std::fprintf(stderr, "%s", kUsage);
      return kFailed;
    } else {
      o.args.push_back(argv[i]);
    }
  }
  if (o.args.empty() || o.args.size() > 2) {
    std::fprintf(stderr, "%s", kUsage);
    return kFailed;
  }
  return -1;
}
}  // namespace

int overviewMain(int argc, char** argv, StoreFs& fs) {
  Options o;
  if (int status = parseOptions(argc, argv, o); status >= 0) return status;
  std::vector<Listed> lists;
  if (std::string problem = readLists(fs, kTool, o.lists, lists); !problem.empty()) {
    reportLine(stderr, "%s: %s\n", kTool, problem.c_str());
    return kFailed;
  }
  // The page names the store's directory and is opened in the browser by absolute names.
  const char* dir = o.args[0];
  std::string dirPath = absolutePath(dir);
  std::string shown = o.args.size() == 2 ? o.args[1] : std::string(dir) + "/reports/overview.html";
  std::string outPath = o.args.size() == 2 ? absolutePath(o.args[1]) : dirPath + "/reports/overview.html";
  if (dirPath.empty() || outPath.empty()) {
    reportLine(stderr, "%s: cannot write %s: the current directory has no name: %s\n", kTool, shown.c_str(),
               std::strerror(errno));
    return kFailed;
  }
  OverviewSource source;
  std::string problem = openOverviewStore(fs, dir, source);
  if (problem.empty()) problem = outputProblem(*source.store, outPath, shown.c_str());
  if (!problem.empty()) {
    reportLine(stderr, "%s: %s\n", kTool, problem.c_str());
    return kFailed;
  }
  char real[PATH_MAX];
  PageInfo info{realpath(dir, real) ? real : dirPath, nowText(), {}, pageNonce()};
  for (const char* l : o.lists) info.lists.push_back(l);
  OverviewStore store = readOverviewStore(source);
  keepRecords(*source.store, kTool, lists);
  TextOut file(fs, outPath.c_str(), FailureLine::kLeftToCaller);
  if (!file.ok()) {
    reportLine(stderr, "%s: cannot write %s: %s\n", kTool, shown.c_str(), std::strerror(file.error()));
    return kFailed;
  }
  std::string buf;
  OverviewPage page(store, info, buf);
  readOverviewRecords(source, lists, [&](const OverviewRecord& r) {
    page.add(r);
    if (buf.size() >= (1u << 20)) {
      file.put(buf.data(), buf.size());
      buf.clear();
    }
  });
  source.store.reset();
  page.finish();
  file.put(buf.data(), buf.size());
  if (!file.close()) {
    reportLine(stderr, "%s: cannot write %s: %s\n", kTool, shown.c_str(), std::strerror(file.error()));
    return kFailed;
  }
  long n = page.counts().records;
  reportLine(stdout, "%s: %ld record%s\n", shown.c_str(), n, n == 1 ? "" : "s");
  if (o.open) {
    std::string browser = browserSetting();
    if (std::string why = launchProgram(browser, fileUrl(outPath)); !why.empty()) {
      reportLine(stderr, "%s: cannot start %s: %s\n", kTool, browser.c_str(), why.c_str());
      return kNotOpened;
    }
  }
  return kWritten;
}
