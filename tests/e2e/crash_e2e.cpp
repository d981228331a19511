// Crash safety: the real program is killed with SIGKILL again and again while it
// creates, edits and deletes records and while it rebuilds the indexes, at random
// moments: while idle after an operation completed, at a random delay after the click,
// and the moment its first write to the store is seen. After each kill it starts again;
// after at most one REBUILD the store must be sound, and every record whose save had
// completed before a kill must be there as it was saved. QB_CRASH_SEED=N repeats a run.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/screen.h"
#include "tests/e2e/xharness.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"

using namespace e2e;

namespace {
constexpr int kRecords = 5000;  // enough that moving index entries and a rebuild take a while
constexpr int kKills = 200;
constexpr auto kBudget = 200s;  // a bound for slow machines and sanitizer builds
constexpr const char* kFiles[5] = {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath};
constexpr int kIndexed[3] = {1, 6, 7};

// What the test knows of a record: its name lines, or that it is deleted.
struct Known {
  bool live = true;
  std::vector<std::string> lines;
};

std::string threeChars(std::mt19937& g, int line) {
  std::string s;
  for (int i = 0; i < 3; ++i)
    s += line == 7             ? static_cast<char>('0' + g() % 10)
         : i == 2 && line == 6 ? static_cast<char>('0' + g() % 10)
                               : static_cast<char>('A' + g() % 4);
  return s;
}

// A store of kRecords records whose indexed lines are three characters long, so that a
// new text of three characters typed over one replaces it.
void writeBigStore(App& a, std::map<int, Known>& known) {
  std::mt19937 g(7);
  std::vector<FixtureRecord> recs;
  for (int r = 1; r <= kRecords; ++r) {
    FixtureRecord f = rec(threeChars(g, 1), threeChars(g, 6), threeChars(g, 7));
    f.lines[0] = "Company " + std::to_string(r);
    recs.push_back(f);
    known[r] = {true, f.lines};
  }
  inStore(a, [&] { writeStore(recs, 8); });
}

long long stamp(const App& a) {  // changes with every write to a store file
  long long s = 0;
  for (const char* f : kFiles) {
    struct stat st;
    if (stat(a.path(f).c_str(), &st) == 0) s += st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000LL + st.st_size;
  }
  return s;
}

// The count word of a store file, or one record's name line, read straight from disk:
// cheap enough to poll for an operation's last write.
int headCount(const App& a, const char* file) {
  std::string b = bytesAt(a.path(file), 0, 4);
  return b.size() < 4 ? -1 : be32At(b, 0);
}

std::string nameLine(const App& a, int r, int n) {
  std::string b = bytesAt(a.path(kRecordPath), 2048L * r + 32 * n, 32);
  return b.empty() ? "" : b.substr(1, static_cast<unsigned char>(b[0]) & 0x7F);
}

// The MAINT page (its first button's grey) with DONE drawn in green on the REBUILD row.
bool greenDone(App& a) { return a.pixel(26, 57) == kPanel && a.countColour(390, 97, 25, 12, kGood) > 0; }

struct Killer {
  Killer(App& a, unsigned seed, std::map<int, Known> k) : app(a), g(seed), known(std::move(k)) {}
  App& app;
  std::mt19937 g;
  std::map<int, Known> known;
  int kills = 0, rebuilds = 0, lost = 0, idle = 0, blind = 0, mid = 0;
  std::string faults;

  StoreView store() { return readStore(app.dir); }

  void restart() { ASSERT_TRUE(app.start()) << app.err(); }

  // Kills the program now and waits for it to be gone.
  void kill() {
    ::kill(app.pid, SIGKILL);
    ASSERT_TRUE(app.waitExit());
    ++kills;
  }

  // After a restart: at most one REBUILD makes the store sound; every known record is
  // there as it was saved. Returns whether it rebuilt (the program is then on MAINT).
  bool check() {
    StoreView s = store();
    bool rebuilt = false;
    if (!storeProblems(s).empty()) {
      ++rebuilds;
      rebuilt = true;
      app.click(30 + 57 * 7, 25);
      app.click(30, 101);
      if (!waitFor(
              app, [&] { return greenDone(app); }, 20s))
        faults += "the REBUILD did not finish\n";
      s = store();
      std::string bad = joined(storeProblems(s));
      if (!bad.empty()) faults += "after a REBUILD:\n" + bad;
    }
    for (auto& [r, k] : known) {
      bool live = s.live(r);
      bool same = live == k.live;
      for (int n = 0; same && k.live && n < 14; ++n) same = s.line(r, n) == k.lines[n];
      if (!same) {
        ++lost;
        faults += "record " + std::to_string(r) + " is not as it was saved\n";
      }
    }
    return rebuilt;
  }

  // Takes record r as the store now holds it: the outcome of an operation on it that a
  // kill may have cut short.
  void adopt(int r) {
    StoreView s = store();
    Known k;
    k.live = s.live(r);
    for (int n = 0; n < 14; ++n) k.lines.push_back(s.line(r, n));
    if (k.live || known.count(r)) known[r] = k;
  }

  // How the kill comes: 0 once the operation has completed (its effect is on disk),
  // 1 at a random delay after the input, 2 at the first write seen.
  void killAfter(int how, const std::function<bool()>& done) {
    if (how == 0) {
      ASSERT_TRUE(waitFor(app, done, 20s));
      std::this_thread::sleep_for(std::chrono::milliseconds(g() % 40));
      ++idle;
    } else if (how == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(g() % 150));
      ++blind;
    } else {
      long long before = stamp(app);
      for (auto end = std::chrono::steady_clock::now() + 2s;
           stamp(app) == before && std::chrono::steady_clock::now() < end;) {
      }
      ++mid;
    }
    kill();
  }

  void cycle() {
    int how = static_cast<int>(g() % 3);
    StoreView s = store();
    int ix = s.count[2];
    unsigned pick = g() % 100;
    int cur = 1;  // the record the form shows after start-up
    if (pick < 35 || !known[cur].live) {
      // NEW, then at times an indexed line of the new record typed over its "NEW"/"000".
      int slot = s.deletedCount > 0 ? s.del.back() : s.recordCount + 1;
      app.click(155, 350);
      bool edit = g() % 10 < 3;
      if (!edit || how != 0) {
        killAfter(how, [&] { return headCount(app, kFiles[3]) == ix + 1; });
        how == 0 ? adoptNew(slot) : adopt(slot);
        return;
      }
      ASSERT_TRUE(waitFor(
          app, [&] { return headCount(app, kFiles[3]) == ix + 1; }, 20s));
      adoptNew(slot);
      editLine(slot, static_cast<int>(g() % 3));
    } else if (pick < 55) {
      editLine(cur, static_cast<int>(g() % 3));
    } else if (pick < 85) {
      app.click(33, 350);  // DELETE
      killAfter(how, [&] { return headCount(app, kFiles[3]) == ix - 1; });
      if (how == 0) known[cur].live = false;
      else adopt(cur);
    } else {
      app.click(30 + 57 * 7, 25);
      app.click(30, 101);
      killAfter(how, [&] { return greenDone(app); });
    }
  }

  void adoptNew(int slot) {
    Known k;
    k.lines.assign(14, "NEW");
    k.lines[7] = "000";
    known[slot] = k;
  }

  // Types a new three-character text over indexed line kIndexed[i] of record r, the
  // current one, and saves it with Return.
  void editLine(int r, int i) {
    int line = kIndexed[i];
    std::string text = threeChars(g, line);
    std::string old = known[r].lines[line];
    app.click(124, 84 + 18 * line);
    app.type(text);
    app.key(XK_Return);
    int how = static_cast<int>(g() % 3);
    killAfter(how, [&] { return nameLine(app, r, line) == text; });
    if (how == 0) {
      known[r].lines[line] = text;
      return;
    }
    std::string now = nameLine(app, r, line);
    if (now == text || now == old) known[r].lines[line] = now;  // else check() reports it
  }
};

TEST(Crash, KillsAtRandomMomentsLoseNoSavedRecord) {
  std::map<int, Known> known;
  App app([&](App& a) { writeBigStore(a, known); });
  unsigned seed = std::random_device{}();
  if (const char* s = std::getenv("QB_CRASH_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  Killer run(app, seed, known);
  auto end = std::chrono::steady_clock::now() + kBudget;
  run.restart();
  while (run.kills < kKills && std::chrono::steady_clock::now() < end) {
    // A restart that needed its REBUILD is killed straight after it, as after any other
    // completed operation; otherwise an operation is made and the program killed.
    if (run.check()) {
      run.kill();
      ++run.idle;
    } else {
      run.cycle();
    }
    if (HasFatalFailure() || !run.faults.empty()) break;
    run.restart();
    if (HasFatalFailure()) break;
  }
  if (run.faults.empty() && !HasFatalFailure()) run.check();
  std::printf(
      "crash test (QB_CRASH_SEED=%u): %d kills (%d idle, %d at a random delay, %d at the first write), "
      "%d rebuilds needed, %d records lost\n",
      seed, run.kills, run.idle, run.blind, run.mid, run.rebuilds, run.lost);
  EXPECT_EQ(run.faults, "") << "QB_CRASH_SEED=" << seed;
  EXPECT_EQ(run.lost, 0);
  EXPECT_GE(run.kills, kKills);
}
}  // namespace
