// Disk full and write errors: each store operation runs in a child process whose writes
// cannot reach past a limit (RLIMIT_FSIZE, SIGXFSZ ignored, so such a write fails with
// EFBIG as on a full disk). The operation either completes, leaving what it leaves
// without a limit, or changes nothing; a failed write is named on standard error and
// the page says NOT WRITTEN and why. A full disk itself (ENOSPC, after part of a write)
// is a seam of the test's.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "shell/editor.h"
#include "shell/outside.h"
#include "shell/shell.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tests/support/filebytes.h"
#include "tests/support/forwardfs.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/store_input.h"
#include "tests/support/workdir.h"

namespace {
constexpr const char* kStore[5] = {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath};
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
  AppState& app = shellApp();
  StoreView s = readStore();
  std::string bad;
  if (app.store->recordCount != s.recordCount)
    bad += "RD in memory " + std::to_string(app.store->recordCount) + ", on disk " + std::to_string(s.recordCount) +
           "\n";
  for (int i = 0; i < 3; ++i)
    if (app.store->indexCount != s.count[i])
      bad += "IX in memory " + std::to_string(app.store->indexCount) + ", index " + std::to_string(i) + " " +
             std::to_string(s.count[i]) + "\n";
  if (app.store->deletedCount != s.deletedCount)
    bad += "DL in memory " + std::to_string(app.store->deletedCount) + ", on disk " + std::to_string(s.deletedCount) +
           "\n";
  if (app.store->recordCapacity != fileSize(kRecordPath) / 2048 - 1) bad += "NR is not the record file's capacity\n";
  if (app.store->indexCapacity != fileSize(kNameIndexPath) / 32 - 1) bad += "NI is not the name index's capacity\n";
  if (app.store->deletedCapacity != fileSize(kDeletedPath) / 4 - 1) bad += "ND is not the deleted list's capacity\n";
  const Op* word = textAt(390, 107);  // the REBUILD row's status word
  return bad + "message: " + messageShown() + "\n" + (word ? "rebuild: " + word->s + "\n" : "");
}

std::vector<std::string> saveStore() {
  std::vector<std::string> files;
  for (const char* f : kStore) files.push_back(readFile(f));
  return files;
}

// The store as saved, without the journal a child left: each child starts on the same store.
void restoreStore(const std::vector<std::string>& files) {
  for (int i = 0; i < 5; ++i) writeFile(kStore[i], files[i]);
  std::remove("db/contacts.jnl");
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    v.push_back(text.substr(at, nl - at));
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
  std::function<void()> setup;  // writes the store
  std::function<void()> act;    // the operation, from the ADDRESS page
  std::function<long()> limit;  // the file size limit of the full disk
  const char* refusal;          // what the child reports when it must fail; null: it completes
};

// A file that cannot grow past the limit is named with the reason (a file-size limit:
// EFBIG; a full disk says DISK FULL), never as a store at its record limit.
constexpr const char* kNotGrown = "message: NOT WRITTEN: TOO BIG\n";

std::string slots(int n) { return std::string(2048L * n, '\0'); }

const std::vector<FixtureRecord> kThree = {rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"),
                                           rec("CHARLIE", "EF3", "333")};

void go(int r) { searchRow(0, std::to_string(r)); }

void rebuild() {
  click(30 + 57 * 7, 25);      // MAINT
  click(30, 56 + 20 * 2 + 5);  // REBUILD
}

// The store with its three indexes cut back to their header entries, as a rebuild finds
// a store whose indexes were lost.
void lostIndexes() {
  writeStore(kThree);
  for (const char* f : kIndexPaths) writeFile(f, be32(0) + std::string(28, '\0'));
}

const Case kCases[] = {
    {"NEW when the record file cannot grow", [] { writeStore(kThree, 4); }, [] { clickNew(); },
     [] { return fileSize(kRecordPath); }, kNotGrown},
    {"NEW when the indexes cannot grow",
     [] {
       writeStore(kThree);
       writeAt(kRecordPath, fileSize(kRecordPath), slots(4));
     },
     [] { clickNew(); }, [] { return fileSize(kPhoneIndexPath); }, kNotGrown},
    {"NEW into a listed slot when the indexes cannot grow",
     [] {
       std::vector<FixtureRecord> r = kThree;
       r[1].deleted = true;
       writeStore(r);
     },
     [] { clickNew(); }, [] { return fileSize(kPhoneIndexPath); }, kNotGrown},
    {"DELETE when the deleted list cannot grow", [] { writeStore(kThree, 4); },
     [] {
       go(1);
       clickDelete();
     },
     [] { return fileSize(kDeletedPath); }, kNotGrown},
    {"DELETE of the last record on a full disk", [] { writeStore(kThree); },
     [] {
       go(3);
       clickDelete();
     },
     [] { return fileSize(kRecordPath); }, nullptr},
    {"NEW with room everywhere on a full disk",
     [] {
       writeStore(kThree, 4);
       writeAt(kRecordPath, fileSize(kRecordPath), slots(2));
       writeAt(kDeletedPath, fileSize(kDeletedPath), std::string(64, '\0'));
     },
     [] { clickNew(); }, [] { return fileSize(kRecordPath); }, nullptr},
    {"saving an indexed line on a full disk", [] { writeStore(kThree); },
     [] {
       go(2);
       editLine(1, "AARDVARK");
     },
     [] { return fileSize(kRecordPath); }, nullptr},
    {"REBUILD when the indexes cannot grow to hold the entries", lostIndexes, rebuild,
     [] { return fileSize(kNameIndexPath); }, kNotGrown},
    {"REBUILD on a full disk with room in every file",
     [] {
       lostIndexes();
       for (const char* f : kIndexPaths) writeAt(f, 32, std::string(512, '\0'));
     },
     rebuild, [] { return fileSize(kRecordPath); }, nullptr},
};

TEST(DiskFull, EachOperationCompletesOrChangesNothing) {
  setenv("QUORBANEL_SNAPSHOTS", "off", 1);  // the store's own writes; a snapshot that fails is tested with the tool
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    c.setup();
    std::vector<std::string> files = saveStore();
    std::string before = storeContent(readStore());
    std::string faultsBefore = joined(storeProblems(readStore()));  // a refusal keeps even these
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
    EXPECT_EQ(joined(storeProblems(s)), c.refusal ? faultsBefore : "");
    EXPECT_EQ(storeContent(s), c.refusal ? before : after);
    EXPECT_EQ(errFaults(full.err), "");
    if (c.refusal) {
      EXPECT_NE(full.err, "");
      EXPECT_EQ(full.report, c.refusal);
    } else {
      EXPECT_EQ(full.err, "");
      EXPECT_EQ(full.report, free.report);
    }
  }
  unsetenv("QUORBANEL_SNAPSHOTS");
}
}  // namespace

namespace {
// The files an output operation writes whole, the operation, and where its page shows
// the outcome: the text drawn there when every file was written and when one was not.
struct Output {
  const char* what;
  std::vector<const char*> files;  // a target list's two files come first, as a pair
  bool pair;
  std::function<void()> act;  // from the ADDRESS page
  int x, y;                   // the baseline's start, or kLine: the message line
  const char* written;        // null: nothing drawn there
  const char* failed;
};

constexpr int kLine = -1;
void tab(int t) { click(30 + 57 * t, 25); }
void rowButtonClick(int i) { click(24 + 57 * i + 10, 370); }

void outputStore() {
  writeStore(kThree, 4);
  writeFile("geo/geotargs.dat", std::string(24, '\0'));
  writeFile("geo/regions.txt", "NORTH           AB CD EF\n");
  writeFile("letters/Letter0.txt", "We write to you about our new range.\n");
  writeFile("geo/geolst1.dat", be32(4) + be32(1) + be32(2) + be32(3));
  writeFile("key/keylst1.dat", be32(3) + be32(3) + be32(1));
  writeFile("key/keytarg0.dat", std::string(64, '\0') + std::string(47, ' '));
}

constexpr const char* kTooBig = "NOT WRITTEN: TOO BIG";  // a write past the limit fails with EFBIG

const Output kOutputs[] = {
    {"regional LIST",
     {"geo/geolst0.txt", "geo/geolst0.dat", "geo/geotargs.dat"},
     true,
     [] {
       tab(4);
       click(60, 70);      // region 0
       rowButtonClick(0);  // LIST
     },
     kLine,
     kLine,
     nullptr,
     kTooBig},
    {"region STATIS",
     {"geo/stats.dat"},
     false,
     [] {
       tab(4);
       rowButtonClick(6);
     },
     kLine,
     kLine,
     nullptr,
     kTooBig},
    {"profile LIST",
     {"key/keylst0.txt", "key/keylst0.dat"},
     true,
     [] {
       tab(5);
       rowButtonClick(0);
     },
     kLine,
     kLine,
     nullptr,
     kTooBig},
    {"profile SAVE",
     {"key/keytarg0.dat"},
     false,
     [] {
       tab(5);
       rowButtonClick(1);
     },
     kLine,
     kLine,
     nullptr,
     kTooBig},
    {"key statistics",
     {"key/KeyStats0.txt"},
     false,
     [] {
       tab(5);
       rowButtonClick(6);
     },
     kLine,
     kLine,
     nullptr,
     kTooBig},
    {"merged letters",
     {"targets/bmail11.txt"},
     false,
     [] {
       tab(6);
       for (int column : {0, 1, 2}) click(24 + 57 * column + 20, 80 + 25 * (column ? 1 : 0) + 10);
       click(100, 370);                   // MERGE
       click(24 + 57 * 3 + 20, 80 + 10);  // BMAIL
     },
     335,
     94,
     "Click to view.",
     kTooBig},
    {"index and deleted listings",
     {"reports/namecode.txt", "reports/postcode.txt", "reports/phonenum.txt", "reports/deleteds.txt"},
     false,
     [] {
       tab(7);
       click(30, 56 + 20 * 3 + 5);
     },
     390,
     127,
     "DONE",
     "ERRORS"},
    {"records listing",
     {"reports/records.txt"},
     false,
     [] {
       tab(7);
       click(30, 56 + 20 * 8 + 5);
     },
     390,
     227,
     "DONE",
     "ERRORS"},
    {"integrity report",
     {"reports/idxerr.txt"},
     false,
     [] {
       tab(7);
       click(30, 56 + 5);
     },
     390,
     67,
     "OK",
     "ERRORS"},
    {"clip file", {"clip.txt"}, false, [] { click(200, 350); }, kLine, kLine, nullptr, kTooBig},  // COPY
};

// What the page drew where the output shows its outcome.
std::string shownAt(const Output& o) {
  if (o.x == kLine) return messageShown();
  const Op* t = textAt(o.x, o.y);
  return t ? t->s : "";
}

// A list number file's count word is never more than its entries: 1 + the whole words
// after it (or the file has no count at all).
std::string countFault(const std::string& path) {
  std::string b = readFile(path);
  if (b.size() < 4 || path.find("lst") == std::string::npos) return "";  // list number files only
  long count = static_cast<long>(static_cast<unsigned char>(b[0])) << 24 | static_cast<unsigned char>(b[1]) << 16 |
               static_cast<unsigned char>(b[2]) << 8 | static_cast<unsigned char>(b[3]);
  long words = static_cast<long>(b.size() / 4);
  return count <= words ? ""
                        : path + " counts " + std::to_string(count - 1) + " entries and holds " +
                              std::to_string(words - 1) + "\n";
}

// What an older run left at an output's name: text, or for the selections file, which
// LIST reads too, the selections outputStore writes.
std::string previous(const char* file) {
  if (std::string(file) == "geo/geotargs.dat") return std::string(24, '\0');
  return std::string("previous ") + file + "\n";
}

// Each file is written in full, or the file that was there (or none) is left as it was
// and named once on standard error; the two files of a list are both new or both old,
// and the selections of a regional list are kept only with a list; the page shows the
// failure; the store is never touched, and a list number file never
// counts entries it does not hold.
TEST(DiskFull, OutputsAreWholeOrLeaveThePreviousFileAndSaySo) {
  setenv("QUORBANEL_EDITOR", "true", 1);  // the listings open in a program that does nothing
  shellApp().settings = readSettings();
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.what);
    Workdir w;
    outputStore();
    std::string before = storeContent(readStore());
    Outcome free = limited(kNoLimit, [&] {
      o.act();
      return shownAt(o);
    });
    ASSERT_TRUE(free.clean);
    EXPECT_EQ(free.err, "");
    EXPECT_EQ(free.report, o.written ? o.written : "");
    std::vector<std::string> whole;
    long longest = 0;
    for (const char* f : o.files) {
      whole.push_back(readFile(f));
      ASSERT_FALSE(whole.back().empty()) << f;
      longest = std::max(longest, static_cast<long>(whole.back().size()));
    }
    bool there = false;  // an older file at the name, or none: by turns
    for (long limit : {0L, 3L, 4L, 9L, 60L, longest / 2, longest - 1}) {
      there = !there;
      {
        SCOPED_TRACE("limit " + std::to_string(limit) + (there ? ", previous files there" : ", no files there"));
        outputStore();  // afresh: the selections file, for one, is rewritten by LIST
        for (const char* f : o.files) {
          std::remove(f);
          if (there) writeFile(f, previous(f));
        }
        Outcome full = limited(limit, [&] {
          o.act();
          return shownAt(o);
        });
        ASSERT_TRUE(full.clean);
        EXPECT_EQ(storeContent(readStore()), before);
        bool anyKept = false;
        std::vector<bool> kept;
        for (size_t i = 0; i < o.files.size(); ++i) {
          std::string got = readFile(o.files[i]);
          kept.push_back(got == (there ? previous(o.files[i]) : ""));
          if (!kept.back()) {
            EXPECT_EQ(got.size(), whole[i].size()) << o.files[i] << " is neither the old file nor the new one";
            EXPECT_EQ(countFault(o.files[i]), "");
          }
          anyKept = anyKept || kept.back();
          // What a list's page writes after the list (the selections file) is written
          // only with a list: a list that stayed as it was keeps it too, unnamed.
          bool afterList = o.pair && i >= 2 && kept[0];
          EXPECT_TRUE(!afterList || kept.back()) << o.files[i] << " written without its list";
          size_t naming = 0;
          for (const std::string& l : lines(full.err)) naming += l.find(o.files[i]) != std::string::npos;
          EXPECT_EQ(naming, kept.back() && !afterList ? 1U : 0U) << o.files[i];
        }
        if (o.pair) {
          EXPECT_EQ(kept[0], kept[1]) << "the two files of a list disagree";
        }
        EXPECT_EQ(full.report, anyKept ? o.failed : (o.written ? o.written : ""));
      }
    }
  }
}

// A symbolic link planted at an output's name, as an archive of someone else's working
// directory can bring one, is replaced by the output; the file it points at is kept.
TEST(Outputs, ASymbolicLinkAtTheNameIsReplacedNeverFollowed) {
  setenv("QUORBANEL_EDITOR", "true", 1);
  shellApp().settings = readSettings();
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.what);
    Workdir w;
    outputStore();
    writeFile("victim", "someone's own file\n");
    for (const char* f : o.files) {
      std::remove(f);
      ASSERT_EQ(symlink(w.path("victim").c_str(), f), 0) << f;
    }
    Outcome run = limited(kNoLimit, [&] {
      o.act();
      return shownAt(o);
    });
    ASSERT_TRUE(run.clean);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.report, o.written ? o.written : "");
    EXPECT_EQ(readFile("victim"), "someone's own file\n");
    for (const char* f : o.files) {
      struct stat st;
      ASSERT_EQ(lstat(f, &st), 0) << f;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << f << " is still a link";
      EXPECT_GT(st.st_size, 0) << f;
    }
  }
}
}  // namespace

namespace {
// A disk with `room` bytes free: a write within a file's length goes through; one that
// makes a file longer takes what room is left and then fails with ENOSPC, as a real
// full disk does in the middle of a block.
class FullDiskFs : public ForwardingFs {
 public:
  using ForwardingFs::ForwardingFs;
  long room = -1;  // -1: no limit yet
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    struct stat st;
    if (room < 0 || base().fstat(fd, &st) != 0 || at + static_cast<off_t>(n) <= st.st_size)
      return base().pwrite(fd, buf, n, at);
    size_t fits = static_cast<size_t>(std::max<off_t>(0, st.st_size - at) + room);
    if (fits == 0) {
      errno = ENOSPC;
      return -1;
    }
    ssize_t put = base().pwrite(fd, buf, std::min(n, fits), at);
    if (put > 0) room -= std::max<long>(0, at + put - st.st_size);
    return put;
  }
};
}  // namespace

// NEW, DELETE and REBUILD when a file must grow on a full disk: the page says "NOT
// WRITTEN: DISK FULL" (never "Store full.", which is a store at its record limit), and
// every store file is as it was, a block that was begun cut off again.
TEST(DiskFull, AFullDiskIsNamedAndNoGrowthIsLeftBegun) {
  setenv("QUORBANEL_SNAPSHOTS", "off", 1);
  struct Grow {
    const char* what;
    std::function<void()> setup, act;
    std::vector<long> rooms;  // bytes free: none, and less than the blocks the files grow by
  };
  const std::vector<long> indexRooms = {0, 100, 700};  // one 512-byte index block and part of the next
  const Grow cases[] = {
      {"NEW, the record file", [] { writeStore(kThree, 4); }, [] { clickNew(); }, {0, 20000}},
      {"NEW, the indexes",
       [] {
         writeStore(kThree);
         writeAt(kRecordPath, fileSize(kRecordPath), slots(4));
       },
       [] { clickNew(); }, indexRooms},
      {"DELETE, the deleted list",
       [] { writeStore(kThree, 4); },
       [] {
         go(1);
         clickDelete();
       },
       {0, 40}},
      {"REBUILD, the indexes", lostIndexes, rebuild, indexRooms},
  };
  for (const Grow& c : cases) {
    for (long room : c.rooms) {
      SCOPED_TRACE(std::string(c.what) + ", room " + std::to_string(room));
      Workdir w;
      c.setup();
      std::vector<std::string> files = saveStore();
      FullDiskFs disk(testFs());
      setTestFs(&disk);
      startShell();
      click(30, 25);
      disk.room = room;
      testing::internal::CaptureStderr();
      c.act();
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(messageShown(), "NOT WRITTEN: DISK FULL");
      EXPECT_NE(err.find("Cannot write db/"), std::string::npos) << err;
      for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(readFile(kStore[i]) == files[i]) << kStore[i];
      closeOpenStore(shellApp());
      setTestFs(nullptr);
    }
  }
  unsetenv("QUORBANEL_SNAPSHOTS");
}
