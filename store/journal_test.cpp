#include "store/journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "store/index.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "tests/support/filebytes.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"

namespace {
// Runs `work` on the open store in a child that then ends without closing it, as a
// killed program ends. On the disk: the child's writes must outlive it.
void cutShort(const std::function<void(Store&)>& work) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    TestStore t;
    work(*t);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void writeThree() {
  writeStore({rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("CHARLIE", "EF3", "333")}, 2);
}

void scribble(Store& s, StoreFile f, long at, long n) {
  std::string junk(static_cast<size_t>(n), 'x');
  storeWrite(s, f, junk.data(), n, at);
}

constexpr StoreFile kName = StoreFile::kNameIndex, kDel = StoreFile::kDeleted, kNad = StoreFile::kRecords;
}  // namespace

TEST(Journal, RollbackPutsBackKeptBytesAndCutsWhatGrew) {
  MemoryWorkdir w;
  writeThree();
  TestStore t;
  Store& s = *t;
  const std::string name = readFile(kNameIndexPath), del = readFile(kDeletedPath);
  ASSERT_TRUE(journalBegin(s, StoreWork::kRebuild));
  ASSERT_TRUE(journalKeep(s, kName, 0, 64));
  ASSERT_TRUE(journalKeep(s, kName, 32, 64));  // overlapping: the oldest bytes win
  ASSERT_TRUE(journalSeal(s));
  EXPECT_TRUE(journalCovers(s, kName, 0, 96));
  EXPECT_FALSE(journalCovers(s, kName, 0, 97));
  EXPECT_TRUE(journalCovers(s, kDel, 100, 8));  // beyond its length when the work began
  EXPECT_FALSE(journalCovers(s, kDel, 0, 4));
  scribble(s, kName, 0, 96);
  appendZeros(s, kName, 512);
  appendZeros(s, kDel, 64);
  ASSERT_TRUE(journalRollback(s));
  EXPECT_EQ(readFile(kNameIndexPath), name);
  EXPECT_EQ(readFile(kDeletedPath), del);
  EXPECT_EQ(fileSize("db/contacts.jnl"), 128);
}

TEST(Journal, CommitKeepsTheWritesAndEmptiesTheJournal) {
  MemoryWorkdir w;
  writeThree();
  TestStore t;
  Store& s = *t;
  ASSERT_TRUE(journalBegin(s, StoreWork::kImport));
  ASSERT_TRUE(journalKeep(s, kName, 0, 32));
  ASSERT_TRUE(journalSeal(s));
  EXPECT_GT(fileSize("db/contacts.jnl"), 128);
  scribble(s, kName, 0, 4);
  ASSERT_TRUE(journalCommit(s));
  EXPECT_EQ(bytesAt(kNameIndexPath, 0, 4), "xxxx");
  EXPECT_EQ(fileSize("db/contacts.jnl"), 128);
  t.close();
  TestStore reader(StoreAccess::kReadOnly);
  EXPECT_FALSE(readJournalState(*reader).unclean);
  EXPECT_FALSE(readJournalState(*reader).rollback);
}

// What the next opening finds and does after a run that ended without closing the store
// (the program's start shows it as a message: shell_test).
TEST(Journal, TheNextOpeningPutsRightWhatACutShortRunLeft) {
  struct Case {
    const char* what;
    std::function<void(Store&)> work;     // in the run cut short
    Recovery recovery;                    // what the next opening did
    bool checked, checkOk;                // whether it checked the indexes, and what it found
    bool unclean, rollback, indexUpdate;  // what readJournalState says in between
  };
  const Case cases[] = {
      {"a clean close", [](Store& s) { closeStore(s); }, Recovery::kNothing, false, true, false, false, false},
      {"ended between actions", [](Store&) {}, Recovery::kNothing, true, true, true, false, false},
      {"ended with an index out of order", [](Store&) { writeEntry(kNameIndexPath, 1, "ZZZ", 1); },
       Recovery::kNothing, true, false, true, false, false},
      {"cut inside a journalled operation", importCutShort, Recovery::kPutBack, true, true, true, true, false},
      {"cut inside an index update", indexUpdateCutShort, Recovery::kRebuilt, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeThree();
    const std::string before = storeContent(readStore());
    cutShort(c.work);
    {
      TestStore reader(StoreAccess::kReadOnly);
      JournalState s = readJournalState(*reader);
      EXPECT_TRUE(s.exists);
      EXPECT_EQ(s.unclean, c.unclean);
      EXPECT_EQ(s.rollback, c.rollback);
      EXPECT_EQ(s.indexUpdate, c.indexUpdate);
    }
    TestStore t;
    EXPECT_EQ(t.start.recovery, c.recovery);
    EXPECT_EQ(t.start.checked, c.checked);
    EXPECT_EQ(t.start.check.ok(), c.checkOk);
    StoreView v = readStore();
    if (c.rollback) {
      EXPECT_EQ(storeContent(v), before);
    }
    if (c.checkOk) {
      EXPECT_EQ(joined(storeProblems(v)), "");
    }
    EXPECT_EQ(t->indexCount, 3);
    EXPECT_EQ(t->recordCount, 3);
    t.close();
    TestStore reader(StoreAccess::kReadOnly);
    EXPECT_FALSE(readJournalState(*reader).unclean);  // this opening closed cleanly
  }
}

// Only a journal whose kept bytes are whole is put back; one that is not leaves the
// records alone and the indexes are rebuilt from them.
TEST(Journal, ADamagedJournalIsNotPutBack) {
  Workdir w;
  writeThree();
  cutShort([](Store& s) {
    journalBegin(s, StoreWork::kImport);
    journalKeep(s, kName, 0, 64);
    journalSeal(s);
    scribble(s, kName, 32, 16);  // the first entry's key, garbled
  });
  writeAt("db/contacts.jnl", 128 + 24 + 5, "!");
  TestStore t;
  EXPECT_EQ(t.start.recovery, Recovery::kRebuilt);
  EXPECT_EQ(joined(storeProblems(readStore())), "");
}

// An import's records and the rebuild inside it are one operation: a rollback puts back
// both, the records written and the indexes rebuilt.
TEST(Journal, ARebuildInsideAnOperationIsPartOfIt) {
  MemoryWorkdir w;
  writeThree();
  TestStore t;
  Store& s = *t;
  const std::string before = storeContent(readStore());
  ASSERT_TRUE(journalBegin(s, StoreWork::kImport));
  ASSERT_TRUE(journalKeep(s, kNad, 0, 4));
  ASSERT_TRUE(journalSeal(s));
  std::string slot = slotBytes(rec("DELTA", "GH4", "444"));
  appendZeros(s, kNad, 2048);
  storeWrite(s, kNad, slot.data(), 2048, 4 * 2048);
  writeIntAt(s, kNad, 4, 0);
  ASSERT_EQ(rebuildIndexes(s), RebuildResult::kDone);
  EXPECT_EQ(s.indexCount, 4);
  EXPECT_TRUE(journalActive(s));  // the caller commits
  ASSERT_TRUE(journalRollback(s));
  EXPECT_EQ(storeContent(readStore()), before);
}
