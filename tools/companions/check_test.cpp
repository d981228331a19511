// quorbanel-check, quorbanel-dupes and quorbanel-undelete on small hand-written stores.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "store/journal.h"
#include "store/record.h"
#include "store/recovery.h"
#include "store/store.h"
#include "store/storeio.h"
#include "tests/support/failingfs.h"
#include "tests/support/filebytes.h"
#include "tests/support/forwardfs.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"
#include "tools/companions/tools.h"
#include "tools/companions/tools_test_util.h"

namespace {
std::vector<FixtureRecord> sample() {
  std::vector<FixtureRecord> r = {rec("ALPHA", "AA1 1AA", "0111 111111"), rec("BRAVO", "BB1 1BB", "0122 222222"),
                                  rec("CHARLIE", "CC1 1CC", "0133 333333"), rec("DELTA", "DD1 1DD", "0144 444444")};
  r[2].deleted = true;
  return r;
}

int heldLock = -1;  // a descriptor holding the store's lock, as the running program does
}  // namespace

TEST(ToolsCheck, EachKindOfDamageIsFound) {
  struct Case {
    const char* name;
    void (*damage)();
    const char* report;
  };
  const Case cases[] = {
      {"record file shorter than its count", [] { writeAt(kRecordPath, 0, be32(9)); },
       "counts 9 records but holds 4"},
      {"index count past its file", [] { writeAt(kPostIndexPath, 0, be32(7)); },
       "db/contacts.post: counts 7 entries but holds 3"},
      {"entries out of order", [] { writeEntry(kNameIndexPath, 1, "ZULU", 1); },
       "db/contacts.name entry 2: key \"BRAVO\" out of order after \"ZULU\""},
      {"entry with the wrong key", [] { writeEntry(kNameIndexPath, 1, "AARDVARK", 1); },
       "key \"AARDVARK\" but record 1 gives \"ALPHA\""},
      {"record number out of range", [] { writeEntry(kPhoneIndexPath, 1, phoneKey("0111 111111"), 77); },
       "record number 77 outside 1..4"},
      {"entry for a deleted record", [] { writeEntry(kNameIndexPath, 3, "CHARLIE", 3); },
       "entry 3: record 3 is deleted"},
      {"live record without entry", [] { writeEntry(kPostIndexPath, 1, "AA1 1AA", 2); }, "record 1 has no entry"},
      {"length byte above its limit", [] { writeAt(kRecordPath, 2 * 2048 + 32 * 4, "\x28"); },
       "record 2: Town has length byte 40, above 30"},
      {"diary length byte", [] { writeAt(kRecordPath, 2048 + 516, "\x50"); },
       "record 1: diary entry 1 has length byte 80, above 59"},
      {"deleted list names a live record", [] { writeFile(kDeletedPath, be32(1) + be32(2)); },
       "record 2 is live: a new record would overwrite it"},
      {"deleted slot not listed", [] { writeFile(kDeletedPath, be32(0)); },
       "record 3: deleted but not in the deleted list"},
      {"keys file length byte", [] { writeAt("db/contacts.keys", 32, "\x20"); },
       "key 2 name has length byte 32, above 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    writeStore(sample());
    ToolRun clean = runTool(checkMain, {"."});
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_NE(clean.out.find("4 records (3 live, 1 deleted), index counts 3, deleted list 1: no problems"),
              std::string::npos)
        << clean.out;
    c.damage();
    ToolRun r = runTool(checkMain, {"."});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
  }
}

TEST(ToolsCheck, RepairRebuildsAndUnreadableIsTwo) {
  Workdir w;
  std::vector<FixtureRecord> recs = sample();
  writeStore(recs);
  writeEntry(kNameIndexPath, 1, "ZULU", 4);
  writeFile(kDeletedPath, be32(2) + be32(3) + be32(3));
  ToolRun r = runTool(checkMain, {"--repair", "."});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("rebuilt the indexes"), std::string::npos);
  for (int i = 0; i < 3; ++i) {
    std::string want = indexBytes(recs, i), got = readFile(kIndexPaths[i]);
    EXPECT_EQ(got.substr(0, want.size()), want) << kIndexPaths[i];
    EXPECT_EQ(got.find_first_not_of('\0', want.size()), std::string::npos);  // spare room grown, zeros
  }
  EXPECT_EQ(readFile(kDeletedPath).substr(0, 8), be32(1) + be32(3));
  std::remove(kPhoneIndexPath);
  EXPECT_EQ(runTool(checkMain, {"."}).status, 2);
  EXPECT_EQ(runTool(checkMain, {"no-such-dir"}).status, 2);
}

// Keys sort as signed characters, so a key that begins with a byte above 0x7F ("\xC9" is
// an E with an accent) comes first; an index that begins with it is in order, before
// and after a repair.
TEST(ToolsCheck, AnIndexBeginningWithAnAccentedKeyIsInOrder) {
  Workdir w;
  writeStore({rec("ABBEY", "AB1 1AA", "0111 111111"), rec("\xC9"
                                                          "COLE",
                                                          "\xC9X1 1AA", "0122 222222")});
  ASSERT_EQ(bytesAt(kNameIndexPath, 32, 1), "\xC9");  // entry 1
  ASSERT_EQ(bytesAt(kPostIndexPath, 32, 1), "\xC9");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"."}, {"--repair", "."}}) {
    ToolRun r = runTool(checkMain, args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("2 records (2 live, 0 deleted), index counts 2, deleted list 0: no problems"),
              std::string::npos)
        << r.out;
  }
}

// An index or the deleted list that is gone or empty is made again and filled by the
// rebuild: the files end as a rebuild of a whole store leaves them, in growth blocks.
TEST(ToolsCheck, RepairMakesMissingOrEmptyFilesAgain) {
  const std::vector<const char*> all = {kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath};
  struct Case {
    std::vector<const char*> files;
    bool missing;   // removed, else emptied
    int count = 4;  // the record count in the header, which the rebuild sets back to 4
  };
  std::vector<Case> cases;
  for (const char* f : all) cases.push_back({{f}, true});
  for (const char* f : all) cases.push_back({{f}, false});
  cases.push_back({all, true});
  cases.push_back({{kPhoneIndexPath}, true, 9});  // a count past the end of the file too
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.files[0]) + (c.missing ? " missing" : " empty") + " of " +
                 std::to_string(c.files.size()) + ", count " + std::to_string(c.count));
    Workdir w;
    std::vector<FixtureRecord> recs = sample();
    writeStore(recs);
    writeAt(kRecordPath, 0, be32(c.count));
    for (const char* f : c.files) {
      if (c.missing) std::remove(f);
      else writeFile(f, "");
    }
    ToolRun r = runTool(checkMain, {"--repair", "."});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* f : c.files)
      EXPECT_NE(
          r.out.find(std::string("made again in its empty layout: ") + f + (c.missing ? " (missing)" : " (empty)")),
          std::string::npos)
          << r.out;
    EXPECT_NE(r.out.find("rebuilt the indexes"), std::string::npos) << r.out;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readFile(kIndexPaths[i]), indexBytes(recs, i, 13)) << kIndexPaths[i];
    EXPECT_EQ(readFile(kDeletedPath), be32(1) + be32(3) + std::string(60, '\0'));
    EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(4));
    EXPECT_EQ(runTool(checkMain, {"."}).status, 0);
  }
}

// Nothing is made while the program holds the store, nor beside a missing record file.
TEST(ToolsCheck, RepairMakesNothingItCannotRebuild) {
  struct Case {
    const char* name;
    void (*damage)();
    const char* report;
  };
  const Case cases[] = {
      {"record file missing", [] { std::remove(kRecordPath); }, "db/contacts.nad: No such file"},
      {"store in use",
       [] {
         heldLock = open(kRecordPath, O_RDWR | O_CLOEXEC);
         ASSERT_EQ(flock(heldLock, LOCK_EX | LOCK_NB), 0);
       },
       "in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    writeStore(sample());
    std::remove(kPhoneIndexPath);
    c.damage();
    std::string before[3] = {readFile(kNameIndexPath), readFile(kPostIndexPath), readFile(kDeletedPath)};
    ToolRun r = runTool(checkMain, {"--repair", "."});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    if (heldLock >= 0) close(heldLock), heldLock = -1;
    EXPECT_EQ(fileSize(kPhoneIndexPath), -1);
    EXPECT_EQ(readFile(kNameIndexPath), before[0]);
    EXPECT_EQ(readFile(kPostIndexPath), before[1]);
    EXPECT_EQ(readFile(kDeletedPath), before[2]);
  }
}

// A count above any store's: the repair takes the count from the file, the last slot that
// holds a record, and says so; the entries come out as they were.
TEST(ToolsCheck, RepairSetsAnImpossibleRecordCountFromTheFile) {
  Workdir w;
  std::vector<FixtureRecord> recs = sample();
  writeStore(recs);
  std::string before[3] = {readFile(kNameIndexPath), readFile(kPostIndexPath), readFile(kPhoneIndexPath)};
  writeAt(kRecordPath, 0, be32(2000000));
  ToolRun r = runTool(checkMain, {"--repair", "."});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("db/contacts.nad: record count 2000000 outside 0..1048575"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("set the record count from 2000000 to 4, the last slot that holds a record\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(4));
  for (int i = 0; i < 3; ++i) {
    std::string got = readFile(kIndexPaths[i]);
    EXPECT_EQ(got.substr(0, before[i].size()), before[i]) << kIndexPaths[i];
    // Room for one entry a record, in zeros.
    EXPECT_EQ(got.find_first_not_of('\0', before[i].size()), std::string::npos);
  }
}

namespace {
// A process that opens the store for writing, does `work` and ends without closing it, as
// a crash, a kill or a power cut ends the program: the journal keeps its marks.
void endUncleanly(void (*work)(Store&)) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    OpenFailure failure;
    std::unique_ptr<Store> store = Store::open(testFs(), ".", StoreAccess::kUpdate, &failure);
    if (!store) _exit(3);
    recoverStore(*store, false);
    work(*store);
    _exit(0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
}  // namespace

// A store the last holder did not close is said to be so, with the work it cut short
// (which counts as a problem until it is put right); --repair puts it right, as the next
// start of the program would, and says what it did. While the program holds the store the
// mark is its own, and the check says the store is in use instead.
TEST(ToolsCheck, SaysTheStoreWasNotClosedCleanlyAndRepairPutsItRight) {
  const std::string unclean =
      "the store was not closed cleanly: the program or a tool that wrote it ended (a crash, "
      "a kill or a power cut) without closing it";
  struct Case {
    const char* what;
    void (*work)(Store&);
    const char* cutShort;  // the problem the check counts, or null
    const char* putRight;  // what --repair says it did, or null
    const char* mends;     // what the check says --repair does for the problems, or null
  };
  const Case cases[] = {
      {"ended while holding the store", [](Store&) {}, nullptr, nullptr, nullptr},
      {"ended in an index update", [](Store& s) { markIndexUpdate(s, StoreWork::kNew); },
       "db/contacts.jnl: NEW was cut short while it moved index entries; the indexes wait to be rebuilt from the records",
       "put right: NEW, cut short while it moved index entries: the indexes were rebuilt from the records\n",
       "mends 1 of them: it puts right the work cut short, as the next start of the program would\n"},
      {"ended in an import",
       [](Store& s) {
         if (!journalBegin(s, StoreWork::kImport) || !journalKeep(s, StoreFile::kRecords, 0, 4) || !journalSeal(s))
           _exit(4);
         writeIntAt(s, StoreFile::kRecords, 3, 0);  // the import's count, written before its records
         syncStoreFile(s, StoreFile::kRecords);
       },
       "db/contacts.jnl: quorbanel-import was cut short; until it is undone the store may hold part of it",
       "put right: quorbanel-import, cut short, was undone\n",
       "mends 8 of them: it puts right the work cut short, as the next start of the program would, and rebuilds the "
       "indexes and the deleted list from the records and pads a short keys file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeStore(sample());
    EXPECT_EQ(runTool(checkMain, {"."}).out.find("not closed cleanly"), std::string::npos);  // never held
    endUncleanly(c.work);
    ToolRun r = runTool(checkMain, {"."});
    EXPECT_EQ(r.status, c.cutShort ? 1 : 0) << r.out;
    EXPECT_NE(r.out.find(unclean + "; quorbanel-check --repair ., or the next start of the program, puts right what "
                                   "was cut short and checks the store\n"),
              std::string::npos)
        << r.out;
    if (c.cutShort) {
      EXPECT_NE(r.out.find(c.cutShort), std::string::npos) << r.out;
      // What --repair does for it: a rebuild only for what the store holds wrong besides.
      EXPECT_NE(r.out.find(std::string("quorbanel-check --repair . ") + c.mends), std::string::npos) << r.out;
    }
    {
      SCOPED_TRACE("the program holds the store");
      heldLock = open(kRecordPath, O_RDWR | O_CLOEXEC);
      ASSERT_EQ(flock(heldLock, LOCK_EX | LOCK_NB), 0);
      ToolRun held = runTool(checkMain, {"."});
      close(heldLock);
      heldLock = -1;
      EXPECT_NE(held.out.find("the store in . is in use: the program (or another tool) has it open"),
                std::string::npos)
          << held.out;
      EXPECT_EQ(held.out.find("not closed cleanly"), std::string::npos) << held.out;
    }
    ToolRun repaired = runTool(checkMain, {"--repair", "."});
    EXPECT_EQ(repaired.status, 0) << repaired.out;
    EXPECT_NE(repaired.out.find(unclean + "\n"), std::string::npos) << repaired.out;
    if (c.putRight) {
      EXPECT_NE(repaired.out.find(c.putRight), std::string::npos) << repaired.out;
    }
    EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(4));
    ToolRun after = runTool(checkMain, {"."});
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_EQ(after.out.find("not closed cleanly"), std::string::npos) << after.out;
  }
}

// An import cut short, its journal sealed: the records' header count written, and the
// store left so.
void importCut(Store& s) {
  if (!journalBegin(s, StoreWork::kImport) || !journalKeep(s, StoreFile::kRecords, 0, 4) || !journalSeal(s)) _exit(4);
  writeIntAt(s, StoreFile::kRecords, 3, 0);
  syncStoreFile(s, StoreFile::kRecords);
}

// A journal that will not be put back (another store's) or cannot be (a disk that
// refuses the writes) is a problem that the check counts, naming the journal, why and
// what to do, while it waits: never "no problems". A writing tool stops at the one that
// cannot be put back; --repair says what it could not undo, sets it aside and checks.
TEST(ToolsCheck, AJournalThatIsNotPutBackIsAProblemUntilRepairSetsItAside) {
  std::string foreign;
  {
    Workdir a;
    writeStore(sample());
    endUncleanly(importCut);
    foreign = readFile("db/contacts.jnl");
  }
  {
    SCOPED_TRACE("another store's journal");
    Workdir w;
    writeStore(sample());
    EXPECT_EQ(runTool(checkMain, {"--repair", "."}).status, 0);  // held once: it has an identity
    const std::string files = storeSnapshot();
    writeFile("db/contacts.jnl", foreign);
    ToolRun r = runTool(checkMain, {"."});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("db/contacts.jnl: it will not be put back: it was written for another store"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("quorbanel-check --repair ., sets it aside without changing the store"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("quorbanel-check --repair . mends 1 of them: it sets the journal aside without changing the "
                         "store\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("no problems"), std::string::npos) << r.out;
    ToolRun repaired = runTool(checkMain, {"--repair", "."});
    EXPECT_EQ(repaired.status, 0) << repaired.out;
    EXPECT_NE(repaired.out.find("db/contacts.jnl was not put back: it was written for another store"),
              std::string::npos)
        << repaired.out;
    EXPECT_NE(repaired.out.find("It is set aside as db/contacts.jnl.set-aside-"), std::string::npos) << repaired.out;
    EXPECT_EQ(storeSnapshot(), files);
    EXPECT_EQ(runTool(checkMain, {"."}).status, 0);
  }
  {
    SCOPED_TRACE("a journal whose old bytes cannot be written");
    Workdir w;
    writeStore(sample());
    endUncleanly(importCut);
    OneFileFailsFs failing(filesFs(), "db/contacts.nad");
    writeFile("in.csv", "Company Name\nNEW LTD\n");
    ToolRun import = runTool(importMain, {"in.csv", "."}, failing);
    EXPECT_EQ(import.status, 2);
    EXPECT_NE(
        import.err.find("db/contacts.jnl could not be put back: quorbanel-import was cut short and its old bytes "
                        "cannot be written (cannot write db/contacts.nad: Input/output error)"),
        std::string::npos)
        << import.err;
    EXPECT_NE(import.err.find("quorbanel-check --repair ., which sets the journal aside"), std::string::npos)
        << import.err;
    ToolRun undelete = runTool(undeleteMain, {".", "3"}, failing);
    EXPECT_EQ(undelete.status, 2);
    EXPECT_NE(undelete.err.find("db/contacts.jnl could not be put back"), std::string::npos) << undelete.err;
    // The journal still waits, though the tool closed the store cleanly.
    ToolRun r = runTool(checkMain, {"."});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("db/contacts.jnl: quorbanel-import was cut short; until it is undone the store may hold "
                         "part of it"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("no problems"), std::string::npos) << r.out;
    ToolRun repaired = runTool(checkMain, {"--repair", "."}, failing);
    EXPECT_NE(repaired.out.find("could not undo quorbanel-import, cut short: cannot write db/contacts.nad: "
                                "Input/output error\n"),
              std::string::npos)
        << repaired.out;
    EXPECT_NE(repaired.out.find("set aside: db/contacts.jnl is kept as db/contacts.jnl.set-aside-"),
              std::string::npos)
        << repaired.out;
    EXPECT_NE(repaired.out.find("3 records (2 live, 1 deleted)"), std::string::npos) << repaired.out;  // then checked
    EXPECT_FALSE(inspectJournal(*TestStore(StoreAccess::kReadOnly)).state.rollback);
  }
}

// The journal's name holding a link, a folder or a pipe stops every tool as the other
// store files' names do; the check does not wait on the pipe, and no byte goes through
// the link.
TEST(ToolsStore, ALinkFolderOrPipeAtTheJournalsNameStopsTheTools) {
  struct Case {
    const char* what;
    void (*make)();
    const char* problem;
  };
  const Case cases[] = {
      {"a link", [] { ASSERT_EQ(symlink("../victim.txt", "db/contacts.jnl"), 0); },
       "is a symbolic link, not a store file"},
      {"a folder", [] { ASSERT_EQ(mkdir("db/contacts.jnl", 0777), 0); }, "is a directory, not a store file"},
      {"a pipe", [] { ASSERT_EQ(mkfifo("db/contacts.jnl", 0600), 0); }, "is not a regular file, not a store file"},
  };
  for (const Case& c : cases)
    for (const char* tool : {"check", "check --repair", "import"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + tool);
      Workdir w;
      writeStore(sample());
      writeFile("victim.txt", "the user's own\n");
      writeFile("in.csv", "Company Name\nNEW LTD\n");
      c.make();
      std::string t = tool;
      ToolRun r = t == "check"    ? runTool(checkMain, {"."})
                  : t == "import" ? runTool(importMain, {"in.csv", "."})
                                  : runTool(checkMain, {"--repair", "."});
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(std::string("./db/contacts.jnl ") + c.problem), std::string::npos) << r.err;
      EXPECT_EQ(readFile("victim.txt"), "the user's own\n");
    }
}

TEST(ToolsDupes, GroupsOnASmallStore) {
  Workdir w;
  std::vector<FixtureRecord> recs(7);
  auto set = [&](int r, std::vector<std::string> l) {
    l.resize(14);
    recs[r - 1] = FixtureRecord{l, false};
  };
  set(1, {"Acme Widgets Ltd", "ACME", "", "", "", "", "LS1 1AA", "0113 496 0000", "", "sales@acme.example", "",
          "J Smith"});
  set(2,
      {"ACME WIDGETS", "ACME2", "", "", "", "", "ls1 1aa", "0113-4960000", "", "Sales@Acme.example", "", "Jo Smith"});
  set(3,
      {"Other Co", "OTHER", "", "", "", "", "YO1 7HH", "01904 000000", "", "info@other.example", "", "Mr A Brown"});
  set(4, {"Brown Associates", "BROWN", "", "", "", "", "YO1 7HH", "01904 999999", "", "", "", "A Brown"});
  set(5, {"Unrelated plc", "UNREL", "", "", "", "", "EH1 1AA", "000", "", "", "", ""});
  set(6, {"Also NEW", "NEW", "", "", "", "", "", "000", "", "", "", ""});
  set(7, {"Gone Ltd", "GONE", "", "", "", "", "LS1 1AA", "0113 496 0000", "", "", "", ""});
  recs[6].deleted = true;
  writeStore(recs);
  ToolRun r = runTool(dupesMain, {"."});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.out.find("group 1: 2 records: same phone number; same e-mail address; same postal code, similar company\n"
                 "        1  Acme Widgets Ltd | J Smith | LS1 1AA | 0113 496 0000 | sales@acme.example\n"
                 "        2  ACME WIDGETS | Jo Smith | ls1 1aa | 0113-4960000 | Sales@Acme.example\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("group 2: 2 records: same postal code, similar contact\n        3  Other Co"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 groups of likely duplicates"), std::string::npos);
  EXPECT_EQ(r.out.find("Gone Ltd"), std::string::npos);  // deleted records take no part
}

TEST(ToolsUndelete, ListedSlotComesBackReusedSlotIsRefused) {
  Workdir w;
  std::vector<FixtureRecord> recs = sample();
  recs.push_back(rec("ECHO", "EE1 1EE", "0155 555555"));
  recs[4].deleted = true;  // record 5, deleted as the last record by an older DELETE: recordCount went down to 4
  writeStore(recs);
  writeAt(kRecordPath, 0, be32(4));
  writeFile(kDeletedPath, be32(1) + be32(3));
  // A record after the count: refused until the repair takes the count up to it.
  ToolRun refused = runTool(undeleteMain, {".", "3"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("slot 5 after the record count 4 holds a record; run quorbanel-check --repair . first"),
            std::string::npos)
      << refused.err;
  ToolRun repaired = runTool(checkMain, {"--repair", "."});
  EXPECT_EQ(repaired.status, 0) << repaired.out;
  EXPECT_EQ(readFile(kDeletedPath).substr(0, 12), be32(2) + be32(3) + be32(5));
  ToolRun back = runTool(undeleteMain, {".", "3"});
  EXPECT_EQ(back.status, 0) << back.err;
  recs[2].deleted = false;
  EXPECT_EQ(bytesAt(kRecordPath, 3 * 2048, 1), "\x0f");  // "Company CHARLIE": flag cleared
  EXPECT_EQ(bytesAt(kDeletedPath, 0, 8), be32(1) + be32(5));
  std::vector<FixtureRecord> live(recs.begin(), recs.begin() + 4);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(readFile(kIndexPaths[i]).substr(0, 5 * 32), indexBytes(live, i).substr(0, 5 * 32)) << kIndexPaths[i];
  ToolRun again = runTool(undeleteMain, {".", "3"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("record 3 is not deleted"), std::string::npos);
  ToolRun last = runTool(undeleteMain, {".", "5"});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(bytesAt(kRecordPath, 0, 4), be32(5));
  EXPECT_EQ(runTool(checkMain, {"."}).status, 0);
  EXPECT_EQ(runTool(undeleteMain, {".", "9"}).status, 1);
  EXPECT_EQ(runTool(undeleteMain, {".", "x"}).status, 2);
}

// A record count that does not fit the record file: import and undelete would write into
// a slot after it that holds a record (or cannot trust the count at all), so both refuse,
// name the repair and change nothing; --repair sets the count from the file, after which
// every record the file held is indexed, its bytes as they were, and undelete works.
TEST(ToolsStore, ADamagedRecordCountIsRefusedByImportAndUndeleteUntilRepaired) {
  struct Case {
    const char* what;
    void (*damage)();
    const char* problem;  // after "db/contacts.nad: "
  };
  const Case cases[] = {
      {"count too low", [] { writeAt(kRecordPath, 0, be32(3)); }, "slot 5 after the record count 3 holds a record"},
      {"count 0", [] { writeAt(kRecordPath, 0, be32(0)); }, "slot 5 after the record count 0 holds a record"},
      {"count -1", [] { writeAt(kRecordPath, 0, be32(0xFFFFFFFFu)); }, "the record count -1 is outside 0..1048575"},
      {"count beyond the file", [] { writeAt(kRecordPath, 0, be32(9)); },
       "the header counts 9 records but the file holds 5 slots"},
      {"file cut inside the last slot", [] { ASSERT_EQ(truncate(kRecordPath, 5 * 2048 + 100), 0); },
       "the header counts 5 records but the file holds 4 slots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    std::vector<FixtureRecord> recs = sample();
    recs.push_back(rec("ECHO", "EE1 1EE", "0155 555555"));  // slots 1..5, slot 3 deleted
    writeStore(recs);
    writeFile("in.csv", "Company Name\nNEW LTD\n");
    c.damage();
    const std::string records = readFile(kRecordPath), before = storeSnapshot();
    const std::string advice =
        std::string("db/contacts.nad: ") + c.problem + "; run quorbanel-check --repair . first";
    ToolRun import = runTool(importMain, {"in.csv", "."});
    EXPECT_EQ(import.status, 2);
    EXPECT_NE(import.err.find("quorbanel-import: " + advice + "; nothing imported\n"), std::string::npos)
        << import.err;
    ToolRun undelete = runTool(undeleteMain, {".", "3"});
    EXPECT_EQ(undelete.status, 2);
    EXPECT_NE(undelete.err.find("quorbanel-undelete: " + advice + "\n"), std::string::npos) << undelete.err;
    EXPECT_TRUE(storeSnapshot() == before) << "the store changed";
    ToolRun repair = runTool(checkMain, {"--repair", "."});
    EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
    std::string after = readFile(kRecordPath);
    EXPECT_EQ(after.substr(0, 4), be32(5));
    EXPECT_TRUE(after.compare(4, records.size() - 4, records, 4) == 0) << "a record was overwritten";
    EXPECT_EQ(after.find_first_not_of('\0', records.size()), std::string::npos);  // a cut slot padded with zeros
    ToolRun check = runTool(checkMain, {"."});
    EXPECT_NE(check.out.find("5 records (4 live, 1 deleted), index counts 4, deleted list 1: no problems"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(runTool(undeleteMain, {".", "3"}).status, 0);
  }
}

// Undelete and import are each one journalled operation: a write or a sync that fails at
// any point of either leaves the store as it was, byte for byte, and says so; a run that
// says it is done is done (a failure to give back spare room aside, which changes no
// entry), also once the next start has put right what the journal says.
TEST(ToolsStore, AFailureAtAnyWriteOfUndeleteOrImportLeavesTheStoreAsItWas) {
  struct Run {
    const char* what;
    ToolMain main;
    std::vector<std::string> args;
    const char* failed;  // what standard error says of a failure
  };
  const Run runs[] = {
      {"undelete", undeleteMain, {".", "3"}, "record 3 is still deleted and the store is as it was"},
      {"import", importMain, {"in.csv", "."}, "nothing imported: the store is as it was"},
  };
  for (const Run& run : runs) {
    std::string before, done;
    for (long k = -1;; ++k) {  // -1: nothing fails, which gives the store as the run leaves it
      SCOPED_TRACE(std::string(run.what) + ", failing operation " + std::to_string(k));
      Workdir w;
      writeStore(sample());  // record 3 deleted, and no spare room: the indexes grow
      writeFile("in.csv", "Company Name\nFirst\nSecond\n");
      before = storeSnapshot();
      FailingFs failing(testFs(), k);
      ToolRun r = runTool(run.main, run.args, failing);
      if (k >= 0 && failing.opsSeen <= k) break;  // the run is over before operation k
      {
        OpenFailure failure;  // the next start
        std::unique_ptr<Store> next = Store::open(testFs(), ".", StoreAccess::kUpdate, &failure);
        ASSERT_TRUE(next);
        recoverStore(*next, false);
      }
      std::string now = storeSnapshot(), content = storeContent(readStore());
      if (k < 0) {
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_NE(now, before);
        done = content;
      } else if (r.status == 0) {
        EXPECT_TRUE(content == done) << "said to be done, but the store is not";
        EXPECT_EQ(joined(storeProblems(readStore())), "");
      } else {
        EXPECT_NE(r.err.find(run.failed), std::string::npos) << r.err;
        EXPECT_TRUE(now == before) << "said to have failed, but the store changed";
      }
    }
  }
}

// A folder in a store file's place is named as one by every tool, which changes nothing:
// read as a file it gave a count of 1048575 records and three million problems.
TEST(ToolsStore, AFolderInAStoreFilesPlaceIsNamedByEveryTool) {
  struct Tool {
    const char* name;
    ToolMain main;
    std::vector<std::string> args;  // "DIR" for the working directory
  };
  const Tool tools[] = {
      {"check", checkMain, {"DIR"}},
      {"check --repair", checkMain, {"--repair", "DIR"}},
      {"export", exportMain, {"DIR"}},
      {"import", importMain, {"in.csv", "DIR"}},
      {"import --dry-run", importMain, {"--dry-run", "in.csv", "DIR"}},
      {"dupes", dupesMain, {"DIR"}},
      {"undelete", undeleteMain, {"DIR", "3"}},
  };
  for (const char* file : {kRecordPath, kNameIndexPath, kPostIndexPath, kPhoneIndexPath, kDeletedPath,
                           "db/contacts.keys", "db/contacts.jnl"}) {
    for (const Tool& t : tools) {
      SCOPED_TRACE(std::string(t.name) + " with " + file);
      Workdir w;
      writeFile("in.csv", "Company Name\nNEW LTD\n");
      writeStore(sample());
      std::remove(file);
      mkdir(file, 0777);
      std::vector<std::string> args = t.args;
      for (std::string& a : args)
        if (a == "DIR") a = w.root;
        else if (a == "in.csv") a = w.path("in.csv");
      ToolRun r = runTool(t.main, args);
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(w.path(file) + " is a directory, not a store file"), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

// Text from the store, from a file or from the command line reaches the terminal with its
// control characters written out, in the reports of every tool.
TEST(ToolsReports, ControlCharactersAreWrittenOutByEveryTool) {
  Workdir w;
  const std::string esc = "\x1b]0;owned\x07";
  std::vector<FixtureRecord> recs = {rec(esc + "Acme", "AA1 1AA", "0111 111111"),
                                     rec(esc + "Acme", "AA1 1AA", "0111 111111")};
  writeStore(recs);
  writeEntry(kNameIndexPath, 1, esc.substr(0, 9), 1);  // a key that no record gives, holding the escape
  struct Run {
    const char* what;
    ToolMain main;
    std::vector<std::string> args;
    const char* shown;  // what the report shows in the escape's place
  };
  const Run runs[] = {
      {"check", checkMain, {"."}, "\\x1b]0;owne"},
      {"dupes", dupesMain, {"."}, "\\x1b]0;owned\\x07Acme"},
      {"export", exportMain, {"--list", "list" + esc + ".dat", "."}, "list\\x1b]0;owned\\x07.dat"},
      {"undelete", undeleteMain, {"no" + esc, "1"}, "no\\x1b]0;owned\\x07"},
      {"import", importMain, {"in" + esc + ".csv", "."}, "in\\x1b]0;owned\\x07.csv"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.what);
    ToolRun got = runTool(r.main, r.args);
    std::string all = got.out + got.err;
    EXPECT_NE(all.find(r.shown), std::string::npos) << all;
    EXPECT_FALSE(std::any_of(all.begin(), all.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 && c != '\n';
    })) << all;
  }
}

// The check says which of its problems --repair mends and what to do about the others;
// after the repair only those are left, with the same advice.
TEST(ToolsCheck, SaysWhichProblemsRepairMendsAndWhatToDoAboutTheRest) {
  Workdir w;
  writeStore(sample());
  writeEntry(kNameIndexPath, 1, "ZULU", 1);         // order, and a key record 1 does not give
  writeAt(kRecordPath, 2 * 2048 + 32 * 4, "\x28");  // record 2's Town: length byte 40
  writeAt("db/contacts.keys", 32, "\x20");          // key 2's name: length byte 32
  ToolRun r = runTool(checkMain, {"."});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("4 problems\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("quorbanel-check --repair . mends 2 of them: it rebuilds the indexes"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("--repair cannot mend 1 of them (length byte): the line, diary entry or data value reads as "
                       "empty until it is typed again in the program"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("--repair cannot mend 1 of them (keys file length byte): type the key name or value again on "
                       "the PROFILE tab"),
            std::string::npos)
      << r.out;
  ToolRun repaired = runTool(checkMain, {"--repair", "."});
  EXPECT_EQ(repaired.status, 1);
  std::string after = repaired.out.substr(repaired.out.find("checking again"));
  EXPECT_NE(after.find("2 problems\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("mends"), std::string::npos) << after;
  EXPECT_NE(after.find("--repair cannot mend 1 of them (length byte)"), std::string::npos) << after;
  EXPECT_NE(after.find("--repair cannot mend 1 of them (keys file length byte)"), std::string::npos) << after;
  // A record count the file cannot hold is among what --repair mends.
  writeAt(kRecordPath, 0, be32(9));
  ToolRun counted = runTool(checkMain, {"."});
  EXPECT_NE(counted.out.find("db/contacts.nad: counts 9 records but holds 4\n"), std::string::npos) << counted.out;
  EXPECT_NE(counted.out.find("quorbanel-check --repair . mends 1 of them"), std::string::npos) << counted.out;
}

// A keys file too short for the program to start is padded by --repair with zeros, the
// empty names of its layout, after which the program can open the store.
TEST(ToolsCheck, RepairPadsAShortKeysFileWithEmptyNames) {
  Workdir w;
  writeStore(sample());
  std::string head = readFile("db/contacts.keys").substr(0, 100);
  truncate("db/contacts.keys", 100);
  ToolRun r = runTool(checkMain, {"."});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("db/contacts.keys: holds 100 bytes, not 9216"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("quorbanel-check --repair . mends 1 of them"), std::string::npos) << r.out;
  ToolRun repaired = runTool(checkMain, {"--repair", "."});
  EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
  EXPECT_NE(repaired.out.find("padded with zeros to 9216 bytes, the empty names of its layout: db/contacts.keys "
                              "(held 100 bytes)"),
            std::string::npos)
      << repaired.out;
  EXPECT_EQ(readFile("db/contacts.keys"), head + std::string(9116, '\0'));
  OpenFailure failure;
  std::unique_ptr<Store> store = Store::open(testFs(), ".", StoreAccess::kUpdate, &failure);
  EXPECT_TRUE(store && keysFileWhole(*store, &failure));
}

// --postcodes lists the postal codes that are not in the standard form, are no UK
// postcode, or are of a post area the map does not have, and changes nothing.
TEST(ToolsCheck, PostcodesListsWhatIsNotAStandardUkPostcodeOfTheMap) {
  Workdir w;
  std::vector<FixtureRecord> recs = {rec("ONE", "LS1 1AA", "1"),    rec("TWO", "ls11aa", "2"),
                                     rec("THREE", "LS1  1AA", "3"), rec("FOUR", "12345", "4"),
                                     rec("FIVE", "JE2 3AB", "5"),   rec("SIX", "", "6"),
                                     rec("GONE", "xx", "7")};
  recs[6].deleted = true;
  writeStore(recs);
  writeFile("maps/uk.map", readFile(QB_MAP));
  std::string before = storeSnapshot();
  ToolRun r = runTool(checkMain, {"--postcodes", "."});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "record 2: POSTAL CODE \"ls11aa\" is not in the standard form \"LS1 1AA\"\n"
            "record 3: POSTAL CODE \"LS1  1AA\" is not in the standard form \"LS1 1AA\"\n"
            "record 4: POSTAL CODE \"12345\" is not a UK postcode\n"
            "record 5: POSTAL CODE \"JE2 3AB\": the map has no post area JE\n"
            "postal codes of 6 records: 2 not in the standard form, 1 not UK postcodes, 1 of post areas not on the "
            "map\n");
  EXPECT_EQ(storeSnapshot(), before);
  writeStore({rec("ONE", "LS1 1AA", "1"), rec("TWO", "", "2")});
  writeFile("maps/uk.map", readFile(QB_MAP));
  r = runTool(checkMain, {"--postcodes", "."});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(runTool(checkMain, {"--postcodes", "--repair", "."}).status, 2);
}
