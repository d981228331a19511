// Power cuts: a sequence of NEW, DELETE, edits of indexed and other name lines and
// REBUILDs made through the form, and imports, undeletes and repairs (of a record count
// lowered while the program was closed) made by the companions while the program is
// closed, and the power is cut at each of its file
// operations in turn (tests/support/powercut.h): every change no sync covered is lost,
// and in the second mode the last such write is torn at a 512-byte boundary. The store
// is then opened as the program opens it. Every action that completed before the cut
// must be there as it completed, the action under way at the cut either done or not
// (a journalled one, REBUILD, import, undelete or repair, wholly), and the store sound, or
// found damaged by the integrity check and made sound by REBUILD. QB_POWERCUT_SEEDS=N
// runs N sequences of the soak length instead. A snapshot and a restore are cut at each
// of their writes too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "shell/editor.h"
#include "shell/shell.h"
#include "store/bigendian.h"
#include "store/identity.h"
#include "store/layout.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "store/recovery.h"
#include "store/restore.h"
#include "store/snapshot.h"
#include "store/store.h"
#include "tabs/maint/maint.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/powercut.h"
#include "tests/support/recorder.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/store_input.h"
#include "tests/support/workdir.h"
#include "tools/companions/tools.h"

namespace {
constexpr int kActions = 13;        // actions of a sequence in the suite
constexpr int kSoakActions = 40;    // and in a soak run
constexpr int kSlotsCompared = 64;  // more than a sequence can fill

// One user action: the record is made current first (a RecNum search writes nothing).
struct Action {
  enum Kind { New, Delete, Edit, Rebuild, Import, Repair, Undelete } kind = New;
  int record = 1;
  int line = 0;
  std::string text;
};

std::string describe(const Action& a) {
  switch (a.kind) {
    case Action::New: return "NEW";
    case Action::Delete: return "DELETE record " + std::to_string(a.record);
    case Action::Edit:
      return "record " + std::to_string(a.record) + " line " + std::to_string(a.line) + " := \"" + a.text + "\"";
    case Action::Rebuild: return "REBUILD";
    case Action::Import: return "quorbanel-import";
    case Action::Repair: return "quorbanel-check --repair";
    case Action::Undelete: return "quorbanel-undelete";
  }
  return "?";
}

std::vector<Action> actions(unsigned seed, int n) {
  static const char* const kTexts[] = {"NEW", "A", "AB", "ZED", "000", "0123", "+44 1", "NE1 1AA", "Smith & Co"};
  std::mt19937 g(seed);
  std::vector<Action> v;
  for (int k = 0; k < n; ++k) {
    unsigned roll = g() % 100;
    Action a;
    a.kind = roll < 20   ? Action::New
             : roll < 38 ? Action::Delete
             : roll < 74 ? Action::Edit
             : roll < 82 ? Action::Rebuild
             : roll < 90 ? Action::Import
             : roll < 94 ? Action::Repair
                         : Action::Undelete;
    a.record = 1 + static_cast<int>(g() % 12);
    static constexpr int kLines[] = {1, 6, 7, 1, 6, 7, 0, 3, 13};
    a.line = kLines[g() % 9];
    a.text = kTexts[g() % 9];
    v.push_back(a);
  }
  return v;
}

void tab(int t) { click(30 + 57 * t, 25); }

// Runs a companion on the store through the tests' seam, its output thrown away; its exit status.
int runQuiet(ToolMain tool, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = tool(static_cast<int>(argv.size()), argv.data(), testFs());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return status;
}

// A companion run while the program is closed: the program ends, `meanwhile` runs (it
// stands for what happened to the files while nothing held them, and survives any cut),
// the tool runs on the store, the program starts again on the ADDRESS tab. Returns the
// tool's exit status.
int companion(ToolMain tool, std::vector<std::string> args, void (*meanwhile)() = nullptr) {
  closeOpenStore(shellApp());
  if (meanwhile) meanwhile();
  int status = runQuiet(tool, std::move(args));
  startShell();
  tab(0);
  return status;
}

// The record count one lower than the file bears out, as damage from outside: the
// repair that follows must set it back through the rebuild.
void lowerRecordCount() {
  int count = readStore().recordCount;
  if (count > 0) writeAt("db/contacts.nad", 0, be32(static_cast<uint32_t>(count - 1)));
}

// One of the deleted records the store holds now, chosen by `pick`, or `pick` itself when
// there is none (undelete then refuses).
int deletedRecord(int pick) {
  StoreView s = readStore();
  std::vector<int> deleted;
  for (int r = 1; r <= s.recordCount; ++r)
    if (s.flagged(r)) deleted.push_back(r);
  return deleted.empty() ? pick : deleted[static_cast<size_t>(pick) % deleted.size()];
}

// Runs an action; the companions' exit status, 0 for the others.
int run(const Action& a) {
  if (a.kind == Action::Import) {
    writeFile("import.csv",
              "Company Name,SEARCH CODE\nImported " + a.text + "," + a.text + "\nSecond " + a.text + ",B\n");
    return companion(importMain, {"quorbanel-import", "import.csv", "."});
  }
  if (a.kind == Action::Repair) return companion(checkMain, {"quorbanel-check", "--repair", "."}, lowerRecordCount);
  if (a.kind == Action::Undelete)
    return companion(undeleteMain, {"quorbanel-undelete", ".", std::to_string(deletedRecord(a.record))});
  if (a.kind == Action::Rebuild) {
    tab(7);
    runRebuild(shellApp());
    tab(0);
    return 0;
  }
  if (a.kind != Action::New) searchRow(0, std::to_string(a.record));
  if (a.kind == Action::New) clickNew();
  else if (a.kind == Action::Delete) clickDelete();
  else editLine(a.line, a.text);
  return 0;
}

// Eight records, two of them deleted for an odd seed, so that NEW reuses their slots
// before it takes new ones; for an even seed none.
unsigned startSeed = 0;
void writeStart() {
  std::vector<FixtureRecord> recs = {rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("NEW", "NE", "000"),
                                     rec("DELTA", "EF4", "444"), rec("ECHO", "GH5", "555"),  rec("FOX", "IJ6", "666"),
                                     rec("GOLF", "KL7", "777"),  rec("HOTEL", "MN8", "888")};
  recs[3].deleted = recs[6].deleted = startSeed % 2 == 1;
  writeStore(recs, 3);
}

// What a record slot holds as far as the user sees it: gone, or its flag and lines.
std::vector<std::string> records(const StoreView& s, int upTo) {
  std::vector<std::string> v;
  for (int r = 1; r <= upTo; ++r) {
    std::string t = s.live(r) ? "live" : s.flagged(r) ? "deleted" : "none";
    if (t != "none")
      for (int n = 0; n < 14; ++n) t.append("|").append(s.line(r, n));
    v.push_back(t);
  }
  return v;
}

struct Tally {
  int cuts = 0, torn = 0, rebuildsNeeded = 0, putBack = 0, rebuiltAtStart = 0, unclean = 0;
  int deferred = 0;                     // cuts after a NEW, DELETE or edit whose index writes were not yet synced
  int done[Action::Undelete + 1] = {};  // actions of each kind run uncut, a companion only when it succeeded
  std::string failures;
  int failed = 0;
};

// Runs the sequence with the power cut at operation `cut` (or never, cut < 0), on a
// fresh copy of the start store. Fills ends with the operation count after each action
// run; returns the message the next start showed. *marked says whether the journal held
// the index-update mark after the cut.
std::string runCut(const std::vector<Action>& seq, long cut, bool tear, unsigned seed, std::vector<long>& ends,
                   bool* marked) {
  closeOpenStore(shellApp());
  writeStart();
  startShell();
  tab(0);
  startRecording({cut, tear, seed});
  ends.clear();
  for (const Action& a : seq) {
    run(a);
    ends.push_back(recordedOperations());
    if (cut >= 0 && ends.back() > cut) break;
  }
  cutPower();
  std::string journal = readFile(kJournalFile);
  *marked = journal.size() >= kJournalHeader &&
            getBE32(reinterpret_cast<const unsigned char*>(journal.data()) + kJournalPendingAt) ==
                static_cast<unsigned>(kPendingIndexUpdate);
  startShell();
  clearRecorded();
  tab(0);
  return messageShown();
}

void checkCut(const std::vector<Action>& seq, const std::vector<std::vector<std::string>>& after, long cut, bool tear,
              unsigned seed, Tally& t) {
  AppState& app = shellApp();
  std::vector<long> ends;
  bool marked = false;
  std::string message = runCut(seq, cut, tear, seed, ends, &marked);
  ++t.cuts;
  t.torn += tear;
  t.putBack += message == "Unfinished work undone.";
  t.rebuiltAtStart += message == "Indexes rebuilt on start";
  t.unclean += !message.empty();
  std::string bad = journalBreaches();
  size_t done = 0;  // actions completed before the cut
  while (done < ends.size() && ends[done] <= cut) ++done;
  // The last action completed updated the indexes and the cut came before they were
  // synced (the mark is still set, and no journalled action had begun): the start's
  // rebuild alone must find every completed record through every index.
  Action::Kind last = done > 0 ? seq[done - 1].kind : Action::Rebuild;
  bool under = done < seq.size() && (seq[done].kind == Action::Import || seq[done].kind == Action::Repair ||
                                     seq[done].kind == Action::Undelete || seq[done].kind == Action::Rebuild);
  if (marked && !under && (last == Action::New || last == Action::Delete || last == Action::Edit)) {
    ++t.deferred;
    if (message != "Indexes rebuilt on start")
      bad += "a cut in the deferred index writes was not rebuilt at the start\n";
    if (!storeProblems(readStore()).empty()) bad += "the start's rebuild left: " + joined(storeProblems(readStore()));
  }
  StoreView s = readStore();
  if (!storeProblems(s).empty()) {
    if (checkIndexes(*app.store).ok())
      bad += "the store is damaged and the integrity check finds nothing:\n" + joined(storeProblems(s));
    tab(7);
    runRebuild(app);
    ++t.rebuildsNeeded;
    s = readStore();
    bad += joined(storeProblems(s));
  }
  const std::vector<std::string>& before = after[done];
  const std::vector<std::string>& next = after[std::min(done + 1, after.size() - 1)];
  std::vector<std::string> now = records(s, static_cast<int>(before.size()));
  bool journalled = done < seq.size() && (seq[done].kind == Action::Rebuild || seq[done].kind == Action::Import ||
                                          seq[done].kind == Action::Repair || seq[done].kind == Action::Undelete);
  if (journalled && now != before && now != next)
    bad += "the journalled action under way is neither undone nor done\n";
  for (size_t r = 0; r < now.size(); ++r) {
    bool same = now[r] == before[r] || (r < next.size() && now[r] == next[r]);
    if (!same)
      bad += "record " + std::to_string(r + 1) + " is \"" + now[r] + "\", completed \"" + before[r] + "\"" +
             (r < next.size() && next[r] != before[r] ? ", or done \"" + next[r] + "\"" : "") + "\n";
  }
  if (bad.empty()) return;
  if (++t.failed <= 3)
    t.failures += "cut at operation " + std::to_string(cut) + (tear ? " (torn)" : "") + ", " + std::to_string(done) +
                  " actions done, under way: " + (done < seq.size() ? describe(seq[done]) : "none") + "\n" + bad;
}

// Every cut point of one sequence, in both modes.
void cutEverywhere(unsigned seed, int n, Tally& t) {
  AppState& app = shellApp();
  std::vector<Action> seq = actions(seed, n);
  startSeed = seed;
  std::vector<long> ends;
  std::vector<std::vector<std::string>> after;  // the records after 0, 1, ... actions
  closeOpenStore(app);
  writeStart();
  after.push_back(records(readStore(), kSlotsCompared));
  startShell();
  tab(0);
  startRecording({});
  for (const Action& a : seq) {
    t.done[a.kind] += run(a) == 0;
    ends.push_back(recordedOperations());
    after.push_back(records(readStore(), kSlotsCompared));
  }
  stopRecording();
  closeOpenStore(app);
  for (long cut = 0; cut <= ends.back(); ++cut)
    for (bool tear : {false, true}) checkCut(seq, after, cut, tear, seed * 31 + static_cast<unsigned>(cut), t);
}

void report(const Tally& t, unsigned seeds) {
  std::printf(
      "power cuts: %u sequences, %d cut points (%d torn, %d in deferred index writes), %d needed a REBUILD after "
      "the start, %d put back and %d rebuilt at the start, %d starts showed a message\n",
      seeds, t.cuts, t.torn, t.deferred, t.rebuildsNeeded, t.putBack, t.rebuiltAtStart, t.unclean);
}
}  // namespace

// In memory where there is room: the cuts are simulated, the disk adds nothing but time.
const char* workBase() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

TEST(PowerCut, EveryCompletedActionSurvivesACutAtAnyWrite) {
  MemoryWorkdir w;
  Tally t;
  syncNothing(true);
  for (unsigned seed : {3u, 8u}) cutEverywhere(seed, kActions, t);
  syncNothing(false);
  report(t, 2);
  EXPECT_EQ(t.failed, 0) << t.failures;
  EXPECT_GE(t.cuts, 300);
  EXPECT_GT(t.deferred, 0);
  // The two sequences hold every kind of action, each done at least once.
  for (int kind = Action::New; kind <= Action::Undelete; ++kind)
    EXPECT_GT(t.done[kind], 0) << describe(Action{static_cast<Action::Kind>(kind), 1, 0, ""});
}

TEST(PowerCut, Soak) {
  const char* seeds = std::getenv("QB_POWERCUT_SEEDS");
  if (!seeds) GTEST_SKIP() << "QB_POWERCUT_SEEDS=N runs the soak";
  MemoryWorkdir w;
  Tally t;
  unsigned n = static_cast<unsigned>(std::strtoul(seeds, nullptr, 10));
  syncNothing(true);
  for (unsigned seed = 100; seed < 100 + n; ++seed) cutEverywhere(seed, kSoakActions, t);
  syncNothing(false);
  report(t, n);
  EXPECT_EQ(t.failed, 0) << t.failures;
}

namespace {
// The files of the working directory a snapshot takes, but the journal and the identity
// file, which the check after a restore writes.
std::map<std::string, std::string> snapshotTree() {
  std::map<std::string, std::string> files;
  for (const char* folder : {"db", "geo", "key", "letters", "notes", "dossiers", "reports", "maps"}) {
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file() && e.path() != "db/contacts.jnl" && e.path() != "db/contacts.id")
        files[e.path().string()] = readFile(e.path().string());
  }
  return files;
}

// The identity file of both states: slot 2 was taken again after the snapshot (its
// generation raised to 1), and the restore raises it above that in the restored file.
std::string identityFile(uint32_t slot2) {
  StoreIdentity id;
  id.id.fill(0x5a);
  return identityBytes(id) + std::string(12, '\0') + be32(slot2) + std::string(8, '\0');
}

// The working directory as it is when the snapshot is taken, and as it is later.
void writeOld() {
  writeStore({rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("CHARLIE", "EF3", "333")}, 2);
  writeFile(kIdentityFile, identityFile(0));
  writeFile("letters/Letter0.txt", "old letter\n");
  writeFile("notes/N000002.txt", "old notes\n");
  std::filesystem::remove("letters/Letter1.txt");
}
void writeNew() {
  writeStore({rec("ALPHA", "AB1", "111"), rec("XRAY", "XX9", "999"), rec("CHARLIE", "EF3", "333"),
              rec("YANKEE", "YY8", "888")},
             0);
  writeFile(kIdentityFile, identityFile(1));
  writeFile("letters/Letter0.txt", "new letter\n");
  writeFile("letters/Letter1.txt", "a letter the snapshot does not hold\n");
  std::filesystem::remove("notes/N000002.txt");
}
}  // namespace

TEST(PowerCut, ARestoreCutAtAnyWriteLeavesTheOldFilesOrTheSnapshotsWhole) {
  Workdir w(workBase());
  std::filesystem::create_directories("letters");
  std::filesystem::create_directories("notes");
  writeOld();
  auto old = snapshotTree();
  testing::internal::CaptureStdout();
  // A cut while the snapshot is taken leaves no snapshot or a whole one.
  startRecording({});
  ASSERT_EQ(backupMain(2, std::vector<char*>{const_cast<char*>("b"), const_cast<char*>(".")}.data(), testFs()), 0);
  stopRecording();
  long taking = recordedOperations();
  testing::internal::GetCapturedStdout();
  std::string name = listSnapshots(filesFs(), "backups").at(0).name;
  std::string snapshot = readFile("backups/" + name + kSnapshotSuffix);
  syncNothing(true);
  int cuts = 0, restored = 0, unchanged = 0;
  std::string failures;
  for (long cut = 0; cut <= taking; ++cut) {
    std::filesystem::remove_all("backups");
    startRecording({cut, false, 0, true});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<char*> args{const_cast<char*>("b"), const_cast<char*>(".")};
    backupMain(2, args.data(), testFs());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    cutPower();
    ++cuts;
    for (const SnapshotEntry& e : listSnapshots(filesFs(), "backups")) {
      SnapshotHead head;
      std::string why = readSnapshot(filesFs(), e.path, &head, {});
      if (!why.empty()) failures += "cut " + std::to_string(cut) + " of the snapshot: " + e.name + " " + why + "\n";
    }
  }
  // A cut at any write of a restore: after the next open finishes or drops it, the files
  // are the old ones or the snapshot's, and the store is sound.
  long ops = -1;
  for (long cut = -1; cut < ops || ops < 0; ++cut) {
    for (bool tear : {false, true}) {
      if (cut < 0 && tear) continue;
      std::filesystem::remove_all("backups");
      std::filesystem::create_directories("backups");
      writeFile("backups/" + name + kSnapshotSuffix, snapshot);
      writeNew();
      auto fresh = snapshotTree();
      startRecording({cut, tear, static_cast<unsigned>(cut), true});
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      std::vector<char*> args{const_cast<char*>("b"), const_cast<char*>("."), const_cast<char*>("--restore"),
                              name.data()};
      int status = backupMain(4, args.data(), testFs());
      testing::internal::GetCapturedStdout();
      std::string err = testing::internal::GetCapturedStderr();
      if (cut < 0) {
        ops = recordedOperations();
        if (status != 0) failures += "the restore failed: " + err;
        if (readFile(kIdentityFile).substr(0, 56) != identityFile(2).substr(0, 56))
          failures += "the restored identity file does not raise slot 2 above 1\n";
      }
      cutPower();
      finishRestore(filesFs(), w.root);
      auto now = snapshotTree();
      ++cuts;
      restored += now == old;
      unchanged += now == fresh;
      if (now != old && now != fresh) {
        failures += "cut " + std::to_string(cut) + ": a mix of the old and the restored files:";
        for (const auto& [path, bytes] : now)
          failures += " " + path + (old.count(path) && old[path] == bytes ? "=old" : "") +
                      (fresh.count(path) && fresh[path] == bytes ? "=new" : "");
        failures += "\n";
      }
      if (std::filesystem::exists(".restore")) failures += "cut " + std::to_string(cut) + ": .restore is left\n";
      if (!storeProblems(readStore()).empty())
        failures += "cut " + std::to_string(cut) + ": " + joined(storeProblems(readStore()));
    }
  }
  syncNothing(false);
  std::printf("backup and restore: %d cut points, %d left the restored files, %d the old ones\n", cuts, restored,
              unchanged);
  EXPECT_EQ(failures, "");
  EXPECT_GT(restored, 1);
  EXPECT_GT(unchanged, 1);
}

namespace {
// Every file of the working directory but the snapshots, the merge and erasure logs, the
// journal and the identity file (whose state number each journalled run draws anew),
// which a retry adds to or marks.
std::map<std::string, std::string> lifecycleTree() {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
    std::string p = e.path().string().substr(2);
    if (e.is_regular_file() && p.rfind("backups/", 0) != 0 && p != "reports/merges.txt" &&
        p != "reports/erasures.txt" && p != "db/contacts.jnl" && p != "db/contacts.id")
      files[p] = readFile(p);
  }
  return files;
}

// A store with a record to merge into another (notes, a dossier, lines that move its
// entries among equal keys) and one to erase.
void writeLifecycleStore() {
  std::filesystem::remove_all("notes");
  std::filesystem::remove_all("dossiers");
  std::filesystem::remove_all("reports");
  for (const char* d : {"notes", "dossiers", "reports", "geo"}) std::filesystem::create_directories(d);
  auto lines = [](std::vector<std::string> l) {
    l.resize(14);
    return FixtureRecord{l, false};
  };
  writeStore({lines({"Alpha", "SAME", "", "", "", "", "AA1 1AA", "0111"}), lines({"Beta Ltd", "SAME", "", "2 Way"}),
              lines({"BETA LIMITED", "BETA", "", "", "York", "", "AA1 1AA", "0122", "", "", "", "Ms B"}),
              lines({"Gamma", "SAME", "", "", "", "", "AA1 1AA", "0111"}), lines({"Erasable Unique", "ERASE"})});
  writeFile("notes/N000002.txt", "New Diary file for: 000002\nkeep's own\n");
  writeFile("notes/N000003.txt", "New Diary file for: 000003\nother's note\n");
  writeFile("dossiers/D000003.odt", "OTHER-DOSSIER");
  writeFile("notes/N000005.txt", "Erasable Unique notes\n");
  writeFile("geo/geolst0.txt", "Erasable Unique 000005\nAlpha 000001\n");
  writeFile("geo/geolst0.dat", be32(3) + be32(5) + be32(1));
}

void openAsTheNextStart() {
  OpenFailure failure;
  std::unique_ptr<Store> next = Store::open(filesFs(), ".", StoreAccess::kUpdate, &failure);
  ASSERT_TRUE(next);
  recoverStore(*next, false);
}
}  // namespace

// A merge, its undoing and an erasure, each cut by a power cut (whole or torn) or a kill
// at every one of its operations: the next start finds the store as before or as after,
// never between, and running the same command again gives every file exactly as the
// uncut run leaves it. No write of theirs escapes their journal.
TEST(PowerCut, MergeUnmergeAndEraseAreWholeOrNotAtAnyCut) {
  Workdir w(workBase());
  setenv("QUORBANEL_SNAPSHOTS", "off", 1);
  struct Step {
    const char* what;
    std::vector<std::string> args;
    ToolMain tool;
    void (*before)();  // from the store this step begins with
  };
  const Step steps[] = {
      {"merge", {"quorbanel-dupes", "--merge", ".", "2", "3"}, dupesMain, writeLifecycleStore},
      {"unmerge",
       {"quorbanel-dupes", "--unmerge", ".", "2"},
       dupesMain,
       [] {
         writeLifecycleStore();
         ASSERT_EQ(runQuiet(dupesMain, {"d", "--merge", ".", "2", "3"}), 0);
       }},
      {"erase", {"quorbanel-erase", ".", "5"}, eraseMain, writeLifecycleStore},
  };
  syncNothing(true);
  std::string failures;
  int cuts = 0, done = 0, undone = 0;
  for (const Step& step : steps) {
    step.before();
    const std::string storeBefore = storeSnapshot();
    startRecording({});
    ASSERT_EQ(runQuiet(step.tool, step.args), 0) << step.what;
    stopRecording();
    long ops = recordedOperations();
    if (std::string b = journalBreaches(); !b.empty()) failures += std::string(step.what) + ": " + b;
    const std::string storeAfter = storeSnapshot();
    const auto after = lifecycleTree();
    for (long cut = 0; cut < ops; ++cut)
      for (int mode = 0; mode < 3; ++mode) {  // a power cut, a torn one, a kill
        step.before();
        startRecording({cut, mode == 1, static_cast<unsigned>(cut), mode == 2});
        runQuiet(step.tool, step.args);
        cutPower();
        openAsTheNextStart();
        ++cuts;
        std::string now = storeSnapshot();
        done += now == storeAfter;
        undone += now == storeBefore;
        std::string where =
            std::string(step.what) + " cut at " + std::to_string(cut) + " (mode " + std::to_string(mode) + "): ";
        if (now != storeAfter && now != storeBefore) failures += where + "the store is neither before nor after\n";
        if (std::string p = joined(storeProblems(readStore())); !p.empty()) failures += where + p;
        runQuiet(step.tool, step.args);
        if (auto again = lifecycleTree(); again != after) {
          failures += where + "running it again does not give the uncut result:";
          for (const auto& [path, bytes] : after)
            if (!again.count(path) || again[path] != bytes) failures += " " + path;
          for (const auto& [path, bytes] : again)
            if (!after.count(path)) failures += " +" + path;
          failures += "\n";
        }
        if (failures.size() > 4000) break;
      }
  }
  syncNothing(false);
  unsetenv("QUORBANEL_SNAPSHOTS");
  std::printf("merge, unmerge and erase: %d cut points, %d left the work done, %d undone\n", cuts, done, undone);
  EXPECT_EQ(failures, "");
  EXPECT_GT(done, 3);
  EXPECT_GT(undone, 3);
}
