// Disk full and write errors: each store operation runs in a child process whose writes
// cannot reach past a limit (RLIMIT_FSIZE, SIGXFSZ ignored, so such a write fails with
// EFBIG as on a full disk). The operation either completes, leaving what it leaves
// without a limit, or changes nothing; a failed write is named on standard error and
// the ADDRESS tab says "Store full.".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "shell/editor.h"
#include "shell/shell.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tests/support/fixtures.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/store_input.h"
#include "tests/support/workdir.h"

namespace {
constexpr const char* kStore[5] = {kNad, kNameIx, kPostIx, kFoneIx, kDel};
constexpr long kNoLimit = -1;

std::string readAll(int fd) {
  std::string s;
  char b[4096];
  for (ssize_t n; (n = read(fd, b, sizeof b)) > 0;) s.append(b, static_cast<size_t>(n));
  close(fd);
  return s;
}

struct Outcome {
  std::string err;     // the child's standard error
  std::string report;  // what its action returned
  bool clean = false;  // it ended normally
};

// Starts the program's state in a child, lowers its file size limit and runs act there.
Outcome limited(long limit, const std::function<std::string()>& act) {
  int err[2], out[2];
  if (pipe(err) != 0 || pipe(out) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(out[0]);
    signal(SIGXFSZ, SIG_IGN);
    if (limit != kNoLimit) {
      rlimit rl;
      getrlimit(RLIMIT_FSIZE, &rl);
      rl.rlim_cur = static_cast<rlim_t>(limit);
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    startShell();
    click(30, 25);  // the ADDRESS page
    std::string r = act();
    ssize_t put = write(out[1], r.data(), r.size());
    _exit(put == static_cast<ssize_t>(r.size()) ? 0 : 3);
  }
  close(err[1]);
  close(out[1]);
  Outcome o;
  o.report = readAll(out[0]);
  o.err = readAll(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  o.clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return o;
}

// Whether the counts and capacities in memory are those on disk, and what the message
// line shows: the part of a child's report that every case checks.
std::string stateReport() {
  StoreView s = readStore();
  std::string bad;
  if (RD != s.RD) bad += "RD in memory " + std::to_string(RD) + ", on disk " + std::to_string(s.RD) + "\n";
  for (int i = 0; i < 3; ++i)
    if (IX != s.count[i]) bad += "IX in memory " + std::to_string(IX) + ", index " + std::to_string(i) + " " + std::to_string(s.count[i]) + "\n";
  if (DL != s.DL) bad += "DL in memory " + std::to_string(DL) + ", on disk " + std::to_string(s.DL) + "\n";
  if (NR != fileSize(kNad) / 2048 - 1) bad += "NR is not the record file's capacity\n";
  if (NI != fileSize(kNameIx) / 32 - 1) bad += "NI is not the name index's capacity\n";
  if (ND != fileSize(kDel) / 4 - 1) bad += "ND is not the deleted list's capacity\n";
  const Op* m = textAt(329, 378);
  return bad + "message: " + (m ? m->s : "") + "\n";
}

std::vector<std::string> saveStore() {
  std::vector<std::string> files;
  for (const char* f : kStore) files.push_back(readFile(f));
  return files;
}

void restoreStore(const std::vector<std::string>& files) {
  for (int i = 0; i < 5; ++i) writeFile(kStore[i], files[i]);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) v.push_back(text.substr(at, nl - at));
  return v;
}

// Every line on standard error names a store file, each file at most once.
std::string errFaults(const std::string& err) {
  std::string bad;
  std::set<std::string> named;
  for (const std::string& l : lines(err)) {
    std::string file;
    for (const char* f : kStore)
      if (l.find(f) != std::string::npos) file = f;
    if (file.empty()) bad += "stderr line names no store file: " + l + "\n";
    else if (!named.insert(file).second) bad += "stderr names " + file + " twice\n";
  }
  return bad;
}

struct Case {
  const char* what;
  std::function<void()> setup;        // writes the store
  std::function<void()> act;          // the operation, on the ADDRESS page
  std::function<long()> limit;        // the file size limit of the full disk
  bool fails;                         // whether it must fail (else complete)
};

std::string slots(int n) { return std::string(2048L * n, '\0'); }

const std::vector<FixRec> kThree = {rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("CHARLIE", "EF3", "333")};

void go(int r) { searchRow(0, std::to_string(r)); }

const Case kCases[] = {
    {"NEW when the record file cannot grow", [] { writeStore(kThree, 4); }, [] { clickNew(); },
     [] { return fileSize(kNad); }, true},
    {"NEW when the indexes cannot grow",
     [] {
       writeStore(kThree);
       writeAt(kNad, fileSize(kNad), slots(4));
     },
     [] { clickNew(); }, [] { return fileSize(kFoneIx); }, true},
    {"NEW into a listed slot when the indexes cannot grow",
     [] {
       std::vector<FixRec> r = kThree;
       r[1].deleted = true;
       writeStore(r);
     },
     [] { clickNew(); }, [] { return fileSize(kFoneIx); }, true},
    {"DELETE when the deleted list cannot grow", [] { writeStore(kThree, 4); },
     [] {
       go(1);
       clickDelete();
     },
     [] { return fileSize(kDel); }, true},
    {"DELETE of the last record on a full disk", [] { writeStore(kThree); },
     [] {
       go(3);
       clickDelete();
     },
     [] { return fileSize(kNad); }, false},
    {"NEW with room everywhere on a full disk",
     [] {
       writeStore(kThree, 4);
       writeAt(kNad, fileSize(kNad), slots(2));
       writeAt(kDel, fileSize(kDel), std::string(64, '\0'));
     },
     [] { clickNew(); }, [] { return fileSize(kNad); }, false},
    {"saving an indexed line on a full disk", [] { writeStore(kThree); },
     [] {
       go(2);
       editLine(1, "AARDVARK");
     },
     [] { return fileSize(kNad); }, false},
};

TEST(DiskFull, EachOperationCompletesOrChangesNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    c.setup();
    std::vector<std::string> files = saveStore();
    std::string before = storeContent(readStore());
    Outcome free = limited(kNoLimit, [&] {
      c.act();
      return stateReport();
    });
    std::string after = storeContent(readStore());
    ASSERT_TRUE(free.clean);
    ASSERT_NE(before, after) << "the operation changes the store when nothing stops it";
    restoreStore(files);
    long limit = c.limit();
    Outcome full = limited(limit, [&] {
      c.act();
      return stateReport();
    });
    ASSERT_TRUE(full.clean);
    StoreView s = readStore();
    EXPECT_EQ(joined(storeProblems(s)), "");
    EXPECT_EQ(storeContent(s), c.fails ? before : after);
    EXPECT_EQ(errFaults(full.err), "");
    if (c.fails) {
      EXPECT_NE(full.err, "");
      EXPECT_EQ(full.report, "message: Store full.\n");
    } else {
      EXPECT_EQ(full.err, "");
      EXPECT_EQ(full.report, free.report);
    }
  }
}
}  // namespace
