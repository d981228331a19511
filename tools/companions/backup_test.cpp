// quorbanel-backup: snapshots hold every file, damage is found, restores are refused
// while the store is in use and put everything back after a snapshot of the current
// state, rotation keeps what it says, the automatic snapshots come before the work, and
// erased records leave the snapshots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "store/create.h"
#include "store/snapshot.h"
#include "store/store.h"
#include "tabs/maint/maint.h"
#include "tests/support/filebytes.h"
#include "tests/support/forwardfs.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"
#include "tools/companions/tools.h"
#include "tools/companions/tools_test_util.h"

namespace fs = std::filesystem;

namespace {
// Every file below dir that a snapshot takes, by path, with its bytes.
std::map<std::string, std::string> treeOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const char* folder : {"db", "geo", "key", "letters", "notes", "dossiers", "reports", "maps"}) {
    if (!fs::exists(dir + "/" + folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir + "/" + folder))
      if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = readFile(e.path().string());
  }
  return files;
}

// A store of four records (the third deleted) and user files in every folder.
void writeWorkingDirectory() {
  std::vector<FixtureRecord> recs = {rec("ALPHA", "AB1 1", "111"), rec("ZEBRAFINCH", "ZF9 9", "999"),
                                     rec("GAMMA", "GA3", "333"), rec("DELTA", "DE4", "444")};
  recs[1].lines[0] = "ZEBRAFINCH UNIQUE LTD";
  recs[2].deleted = true;
  writeStore(recs, 2);
  for (const char* d : {"geo", "key", "letters", "notes", "dossiers", "reports"}) fs::create_directories(d);
  writeFile("geo/geolst0.txt", "ALPHA 000001\nZEBRAFINCH UNIQUE LTD 000002\n");
  writeFile("geo/geolst0.dat", be32(3) + be32(1) + be32(2));
  writeFile("key/keytarg0.dat", std::string(111, 'k'));
  writeFile("letters/Letter0.txt", "Dear Sir,\n");
  writeFile("notes/N000002.txt", "ZEBRAFINCH notes\n");
  writeFile("dossiers/D000002.odt", "ZEBRAFINCH dossier");
  writeFile("reports/records.txt", "ZEBRAFINCH UNIQUE LTD\n");
  writeFile("db/extra.bin", "whatever else the store's folder holds");
}

std::vector<SnapshotEntry> snapshots(const std::string& dir = ".") {
  return listSnapshots(filesFs(), dir + "/backups");
}

// The bytes of one member of a snapshot.
std::string memberOf(const std::string& path, const std::string& member) {
  std::string bytes;
  bool in = false;
  SnapshotHead head;
  readSnapshot(filesFs(), path, &head,
               {[&](const SnapshotMember& m) { return in = m.path == member; },
                [&](const unsigned char* p, size_t n) {
                  bytes.append(reinterpret_cast<const char*>(p), n);
                  return true;
                },
                [] { return true; }});
  return bytes;
}

struct NoAutoSnapshots {
  NoAutoSnapshots() { setenv("QUORBANEL_SNAPSHOTS", "off", 1); }
  ~NoAutoSnapshots() { unsetenv("QUORBANEL_SNAPSHOTS"); }
};
}  // namespace

TEST(ToolsBackup, ASnapshotRestoredIntoAFreshFolderHoldsEveryFileByteForByte) {
  Workdir w;
  writeWorkingDirectory();
  std::map<std::string, std::string> before = treeOf(".");
  ToolRun r = runTool(backupMain, {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(snapshots().size(), 1u);
  EXPECT_EQ(runTool(backupMain, {".", "--verify"}).status, 0);
  // The archive is a plain tar file that other tools read too.
  std::string listing = w.path("listing.txt");
  ASSERT_EQ(std::system(("tar --zstd -tf '" + snapshots()[0].path + "' > '" + listing + "'").c_str()), 0);
  EXPECT_NE(readFile(listing).find("db/contacts.nad\n"), std::string::npos);

  Workdir fresh;  // a working directory of quorbanel-init's, with files of its own
  ASSERT_EQ(std::system((std::string(QB_INIT) + " . >/dev/null").c_str()), 0);
  writeFile("letters/only-here.txt", "not in the snapshot");
  r = runTool(backupMain, {".", "--to", w.path("backups"), "--restore", snapshots(w.root)[0].name});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no problems"), std::string::npos) << r.out;
  std::map<std::string, std::string> after = treeOf(".");
  // The check's open after the restore makes the journal, and the identity of a store that
  // had none when the snapshot was taken.
  after.erase("db/contacts.jnl");
  after.erase("db/contacts.id");
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fs::exists(".restore"));
}

TEST(ToolsBackup, VerifyFindsADamagedSnapshot) {
  struct Damage {
    const char* what;
    void (*apply)(const std::string& path);
  };
  const Damage kDamage[] = {
      {"a byte changed in the middle",
       [](const std::string& p) {
         std::string b = readFile(p);
         b[b.size() / 2] ^= 0x55;
         writeFile(p, b);
       }},
      {"cut short", [](const std::string& p) { writeFile(p, readFile(p).substr(0, readFile(p).size() * 2 / 3)); }},
      {"empty", [](const std::string& p) { writeFile(p, ""); }},
  };
  for (const Damage& d : kDamage) {
    SCOPED_TRACE(d.what);
    Workdir w;
    writeWorkingDirectory();
    ASSERT_EQ(runTool(backupMain, {"."}).status, 0);
    std::string path = snapshots()[0].path, name = snapshots()[0].name;
    d.apply(path);
    ToolRun r = runTool(backupMain, {".", "--verify"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(name + ": "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("OK"), std::string::npos) << r.out;
    // A restore from it changes nothing.
    std::map<std::string, std::string> before = treeOf(".");
    EXPECT_EQ(runTool(backupMain, {".", "--restore", name}).status, 2);
    std::map<std::string, std::string> now = treeOf(".");
    EXPECT_EQ(now, before);
  }
}

TEST(ToolsBackup, SnapshotAndRestoreAreRefusedWhileTheStoreIsInUse) {
  Workdir w;
  writeWorkingDirectory();
  ASSERT_EQ(runTool(backupMain, {"."}).status, 0);
  std::string name = snapshots()[0].name;
  writeFile("letters/Letter0.txt", "changed");
  OpenFailure failure;
  std::unique_ptr<Store> held =
      Store::open(testFs(), ".", StoreAccess::kUpdate, &failure);  // as the program holds it
  ASSERT_TRUE(held);
  std::map<std::string, std::string> before = treeOf(".");
  for (std::vector<std::string> args : {std::vector<std::string>{"."}, {".", "--restore", name}}) {
    ToolRun r = runTool(backupMain, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is in use"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(snapshotUnderWay(testFs(), "."));  // a refused snapshot leaves the marker free
  held.reset();
  EXPECT_EQ(snapshots().size(), 1u);
  EXPECT_EQ(treeOf("."), before);
}

// A program started while a snapshot is taken tells it from another holder of the store by
// the marker: held from before the store's lock until after it, free before and after.
TEST(ToolsBackup, TheSnapshotMarkerIsHeldWhileTheStoreIsLockedForASnapshot) {
  struct Watching : ForwardingFs {
    using ForwardingFs::ForwardingFs;
    std::vector<std::string> seen;  // at each lock and rename: the marker held, the store free
    void look(const char* when) {
      OpenFailure failure;
      bool storeFree = Store::open(base(), ".", StoreAccess::kUpdate, &failure) != nullptr;
      seen.push_back(std::string(when) + (snapshotUnderWay(base(), ".") ? " marker held" : " marker free") +
                     (storeFree ? ", store free" : ", store held"));
    }
    int rename(const char* from, const char* to) override {
      if (std::string(to).find(kSnapshotSuffix) != std::string::npos) look("snapshot in place:");
      return ForwardingFs::rename(from, to);
    }
  };
  Workdir w;
  writeWorkingDirectory();
  Watching watching(testFs());
  watching.look("before:");
  ToolRun r = runTool(backupMain, {".", "--daily"}, watching);
  ASSERT_EQ(r.status, 0) << r.err;
  watching.look("after:");
  EXPECT_EQ(watching.seen,
            (std::vector<std::string>{"before: marker free, store free", "snapshot in place: marker held, store held",
                                      "after: marker free, store free"}));
}

TEST(ToolsBackup, RestoreTakesASnapshotFirstAndChecksTheStoreAfter) {
  Workdir w;
  writeWorkingDirectory();
  writeAt("db/contacts.name", 0, be32(0));  // an index emptied: the store has problems
  ASSERT_EQ(runTool(backupMain, {"."}).status, 0);
  std::string damaged = snapshots()[0].name;
  writeWorkingDirectory();
  writeFile("letters/new.txt", "written after");
  std::map<std::string, std::string> current = treeOf(".");
  ToolRun r = runTool(backupMain, {".", "--restore", damaged});
  EXPECT_EQ(r.status, 1) << r.out << r.err;  // restored, and the check says what is wrong
  EXPECT_NE(r.out.find("checking the restored store"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("problem"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("removed, not in the snapshot: letters/new.txt"), std::string::npos) << r.out;
  EXPECT_EQ(be32At(readFile("db/contacts.name"), 0), 0);
  // The snapshot taken first holds the state before the restore, file for file.
  std::vector<SnapshotEntry> all = snapshots();
  ASSERT_EQ(all.size(), 2u);
  ASSERT_NE(all[1].name.find("_restore"), std::string::npos);
  for (const auto& [path, bytes] : current) EXPECT_EQ(memberOf(all[1].path, path), bytes) << path;
}

// A snapshot holds the store's identity file with its journal, and a restore puts both
// back together. A journal pending in the store that is restored over goes with the old
// files, never onto the snapshot's; a journal pending in a snapshot (the one a restore
// takes of the current state first) is put back onto the files it was sealed from.
TEST(ToolsBackup, ARestoredStoreHoldsTheJournalAndIdentityOfItsSnapshot) {
  NoAutoSnapshots off;
  Workdir w;
  writeWorkingDirectory();
  ASSERT_EQ(runTool(checkMain, {"--repair", "."}).status, 0);  // opened once: the store has its identity
  const std::string sound = storeSnapshot(), identity = readFile("db/contacts.id");
  ASSERT_EQ(runTool(backupMain, {"."}).status, 0);
  std::string clean = snapshots()[0].name;
  std::fflush(nullptr);
  if (pid_t pid = fork(); pid == 0) {  // an import killed after it wrote part of its work
    TestStore t;
    importCutShort(*t);
    _exit(0);
  } else {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ToolRun r = runTool(backupMain, {".", "--restore", clean});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no problems"), std::string::npos) << r.out;
  EXPECT_EQ(storeSnapshot(), sound);
  EXPECT_EQ(readFile("db/contacts.id"), identity);
  std::vector<SnapshotEntry> all = snapshots();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(memberOf(all[1].path, "db/contacts.jnl").size(), 128u);  // the cut import's kept bytes
  r = runTool(backupMain, {".", "--restore", all[1].name});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");  // nothing set aside
  EXPECT_EQ(storeSnapshot(), sound);
  for (const auto& e : fs::directory_iterator("db"))
    EXPECT_EQ(e.path().filename().string().find("set-aside"), std::string::npos) << e.path();
}

namespace {
// The UID (the csv export's last column) of each live record, by its company name.
std::map<std::string, std::string> csvUids() {
  ToolRun r = runTool(exportMain, {"."});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> uids;
  std::string& out = r.out;
  for (size_t at = out.find("\r\n"); at != std::string::npos && at + 2 < out.size();) {
    size_t end = out.find("\r\n", at + 2);
    std::string line = out.substr(at + 2, end - at - 2);
    size_t close = line.rfind('"'), open = line.rfind('"', close - 1);
    uids[line.substr(1, line.find('"', 1) - 1)] = line.substr(open + 1, close - open - 1);
    at = end;
  }
  return uids;
}

void deleteRecord(int r) {
  TestStore t;
  ASSERT_TRUE(t.store);
  EXPECT_TRUE(storeDeleteRecord(*t, r).result.ok());
}

void importCompanies(const std::string& names) {
  writeFile("in.csv", "Company Name\n" + names);
  ToolRun r = runTool(importMain, {"in.csv", "."});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}
}  // namespace

// Records made after a snapshot, in slots deleted records held and in new ones, have UIDs
// that the records of the snapshot's store never get after a restore: not the restored
// records themselves, nor the ones made again in those slots. A slot that was not taken
// again keeps its record's UID.
TEST(ToolsBackup, ARestoreNeverGivesAgainAUidGivenSinceItsSnapshot) {
  NoAutoSnapshots off;
  Workdir w;
  std::vector<FixtureRecord> recs = {rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"),
                                     rec("CHARLIE", "EF3", "333")};
  for (FixtureRecord& f : recs) f.lines[0] = f.lines[1];  // named as the import names them
  recs[1].deleted = true;
  writeStore(recs, 2);
  std::map<std::string, std::string> before = csvUids();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_TRUE(fs::exists(kIdentityFile));
  ASSERT_EQ(runTool(backupMain, {"."}).status, 0);
  std::string name = snapshots()[0].name;

  // Since the snapshot: slot 2 (BRAVO's) and slot 3 (CHARLIE's) taken again, slot 4 added.
  deleteRecord(3);
  importCompanies("DELTA\nECHO\nFOXTROT\n");
  std::map<std::string, std::string> since = csvUids();
  ASSERT_EQ(since.size(), 4u);
  std::set<std::string> given;
  for (const auto& [company, uid] : before) given.insert(uid);
  for (const auto& [company, uid] : since) given.insert(uid);
  ASSERT_EQ(given.size(), 5u) << "ALPHA's, CHARLIE's, and one for each record made since";

  ToolRun r = runTool(backupMain, {".", "--restore", name});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no problems"), std::string::npos) << r.out;
  std::map<std::string, std::string> restored = csvUids();
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored["ALPHA"], before["ALPHA"]) << "its slot was not taken again";
  std::set<std::string> made;  // the UIDs of the records made since the snapshot
  for (const char* company : {"DELTA", "ECHO", "FOXTROT"}) made.insert(since[company]);
  EXPECT_EQ(made.count(restored["CHARLIE"]), 0u) << "ECHO's UID given to CHARLIE";

  // BRAVO brought back, then the same slots taken again: every UID is one never given.
  ASSERT_EQ(runTool(undeleteMain, {".", "2"}).status, 0);
  std::string bravo = csvUids()["BRAVO"];
  EXPECT_EQ(made.count(bravo), 0u) << "DELTA's UID given to BRAVO";
  given.insert(bravo);
  given.insert(restored["CHARLIE"]);
  deleteRecord(2);
  deleteRecord(3);
  importCompanies("GOLF\nHOTEL\nINDIA\n");
  std::map<std::string, std::string> again = csvUids();
  ASSERT_EQ(again.size(), 4u);
  for (const char* company : {"GOLF", "HOTEL", "INDIA"})
    EXPECT_TRUE(given.insert(again[company]).second) << company << " was given " << again[company];
  EXPECT_EQ(again["ALPHA"], before["ALPHA"]);
  EXPECT_EQ(runTool(checkMain, {"."}).status, 0);
}

TEST(ToolsBackup, RotationKeepsTheConfiguredNumbers) {
  Workdir w;
  fs::create_directories("backups");
  // Two snapshots a day from 1 to 40 March 2026 (to 9 April).
  std::vector<std::string> names;
  for (int d = 0; d < 40; ++d) {
    std::tm tm{};
    tm.tm_year = 126, tm.tm_mon = 2, tm.tm_mday = 1 + d, tm.tm_hour = 12;
    std::mktime(&tm);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
    for (const char* t : {"_090000_import", "_180000_close"}) names.push_back(std::string(day) + t);
  }
  writeFile("backups/notes.txt", "not a snapshot");
  struct Case {
    KeepRule keep;
    std::set<std::string> kept;
  };
  // 9 April 2026 is a Thursday: ISO week 15 began on 6 April, 14 on 30 March, 13 on 23 March.
  const Case kCases[] = {
      {{7, 4, 3},
       {"2026-04-09_180000_close", "2026-04-09_090000_import", "2026-04-08_180000_close", "2026-04-07_180000_close",
        "2026-04-06_180000_close", "2026-04-05_180000_close", "2026-04-04_180000_close", "2026-04-03_180000_close",
        "2026-03-29_180000_close", "2026-03-22_180000_close"}},
      {{2, 0, 0}, {"2026-04-09_180000_close", "2026-04-08_180000_close"}},
      {{0, 2, 1}, {"2026-04-09_180000_close", "2026-04-05_180000_close"}},
  };
  for (const Case& c : kCases) {
    for (const std::string& n : names) writeFile("backups/" + n + kSnapshotSuffix, "");
    rotateSnapshots(filesFs(), "backups", c.keep);
    std::set<std::string> now;
    for (const SnapshotEntry& e : snapshots()) now.insert(e.name);
    EXPECT_EQ(now, c.kept) << c.keep.daily << " " << c.keep.weekly << " " << c.keep.last;
  }
  EXPECT_TRUE(fs::exists("backups/notes.txt"));
}

TEST(ToolsBackup, TheAutomaticSnapshotsAreTakenBeforeTheWork) {
  struct Work {
    const char* reason;
    int (*run)();
  };
  const Work kWork[] = {
      {"import",
       [] {
         writeFile("in.csv", "Company Name,SEARCH CODE\nNew One,NEWONE\n");
         return runTool(importMain, {"in.csv", "."}).status;
       }},
      {"repair",
       [] {
         writeAt("db/contacts.post", 0, be32(0));
         return runTool(checkMain, {"--repair", "."}).status;
       }},
      {"undelete",
       [] {
         return runTool(undeleteMain, {".", "3"}).status;
       }},
      {"rebuild",
       [] {
         AppState& app = startShell();
         runRebuild(app);
         closeOpenStore(app);
         return 0;
       }},
  };
  for (const Work& work : kWork) {
    SCOPED_TRACE(work.reason);
    Workdir w;
    writeWorkingDirectory();
    writeAt("db/contacts.name", 0, be32(1));  // damage the REBUILD and the repair mend
    std::string records = readFile("db/contacts.nad"), names = readFile("db/contacts.name"),
                deleted = readFile("db/contacts.del");
    EXPECT_EQ(work.run(), 0);
    std::vector<SnapshotEntry> all = snapshots();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NE(all[0].name.find(std::string("_") + work.reason), std::string::npos) << all[0].name;
    EXPECT_EQ(memberOf(all[0].path, "db/contacts.nad"), records);
    EXPECT_EQ(memberOf(all[0].path, "db/contacts.name"), names);
    EXPECT_EQ(memberOf(all[0].path, "db/contacts.del"), deleted);
    EXPECT_NE(readFile("db/contacts.name"), names);  // the work did write
  }
  {
    // A snapshot that cannot be written is said, and the work goes on.
    Workdir w;
    writeWorkingDirectory();
    writeFile("backups", "a file where the folder would be");
    ToolRun r = runTool(undeleteMain, {".", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("No snapshot taken before the undelete: backups is not a folder"), std::string::npos)
        << r.err;
  }
  Workdir w;
  writeWorkingDirectory();
  NoAutoSnapshots off;
  EXPECT_EQ(runTool(undeleteMain, {".", "3"}).status, 0);
  EXPECT_TRUE(snapshots().empty());
}

TEST(ToolsBackup, ErasedRecordsLeaveTheSnapshotsAndDoNotComeBack) {
  Workdir w;
  writeWorkingDirectory();
  ASSERT_EQ(runTool(backupMain, {"."}).status, 0);
  std::string name = snapshots()[0].name, path = snapshots()[0].path;
  // Record 2 is erased (here by hand, as the erasure leaves it) and logged.
  writeStore({rec("ALPHA", "AB1 1", "111"), FixtureRecord{{}, true},
              FixtureRecord{{"", "GAMMA", "", "", "", "", "GA3", "333"}, true}, rec("DELTA", "DE4", "444")},
             2);
  fs::remove("notes/N000002.txt");
  fs::remove("dossiers/D000002.odt");
  fs::remove("reports/records.txt");
  writeFile("geo/geolst0.txt", "ALPHA 000001\n");
  writeFile("geo/geolst0.dat", be32(2) + be32(1));
  writeFile("reports/erasures.txt", "# erased records\n2026-03-01 10:00:00 2\n");

  ToolRun r = runTool(backupMain, {".", "--list"});
  EXPECT_NE(r.out.find(name), std::string::npos);
  EXPECT_NE(r.out.find(" 1 (2;"), std::string::npos) << r.out;
  // A restore of the older snapshot does not bring it back.
  r = runTool(backupMain, {".", "--restore", name});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile("reports/erasures.txt"), "# erased records\n2026-03-01 10:00:00 2\n");
  StoreView s = readStore();
  EXPECT_TRUE(storeProblems(s).empty()) << joined(storeProblems(s));
  EXPECT_TRUE(s.flagged(2));
  for (const auto& [file, bytes] : treeOf(".")) EXPECT_EQ(bytes.find("ZEBRAFINCH"), std::string::npos) << file;

  r = runTool(backupMain, {".", "--purge-erased"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(name + ": rewritten without 1 erased records"), std::string::npos) << r.out;
  EXPECT_EQ(runTool(backupMain, {".", "--verify", name}).status, 0);
  r = runTool(backupMain, {".", "--list"});
  EXPECT_EQ(r.out.find(" 1 (2;"), std::string::npos) << r.out;
  // No byte of the record is left in the purged snapshot, and its store is sound.
  std::string dump = w.path("dump");
  ASSERT_EQ(std::system(("zstd -dcq '" + path + "' > '" + dump + "'").c_str()), 0);
  EXPECT_EQ(readFile(dump).find("ZEBRAFINCH"), std::string::npos);
  EXPECT_EQ(readFile(dump).find("ZF9 9"), std::string::npos);
  Workdir fresh;
  ASSERT_EQ(std::system((std::string(QB_INIT) + " . >/dev/null").c_str()), 0);
  r = runTool(backupMain, {".", "--to", w.path("backups"), "--restore", name});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(storeProblems(readStore()).empty());
  EXPECT_EQ(bytesAt("geo/geolst0.dat", 0, 8), be32(2) + be32(1));
}
