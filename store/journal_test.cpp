#include "store/journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "shell/shell.h"
#include "store/deleted.h"
#include "store/index.h"
#include "store/rebuild.h"
#include "store/record.h"
#include "store/storefiles.h"
#include "tests/support/filebytes.h"
#include "tests/support/input.h"
#include "tests/support/recorder.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/workdir.h"

namespace {
// Runs `work` on the open store in a child that then ends without closing it, as a
// killed program ends.
void cutShort(const std::function<void()>& work) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    startShell();
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Starts the program's state and draws the first page: what the message line says.
std::string startMessage() {
  closeStoreFiles();
  startShell();
  click(30, 25);
  const Op* m = textAt(329, 378);
  return m ? m->s : "";
}

void writeThree() {
  writeStore({rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("CHARLIE", "EF3", "333")}, 2);
}

void scribble(FILE* f, long at, long n) {
  std::string junk(static_cast<size_t>(n), 'x');
  pwriteStore(f, junk.data(), n, at);
}
}  // namespace

TEST(Journal, RollbackPutsBackKeptBytesAndCutsWhatGrew) {
  Workdir w;
  writeThree();
  startShell();
  const std::string name = readFile(kNameIndexPath), del = readFile(kDeletedPath);
  ASSERT_TRUE(journalBegin(StoreWork::kRebuild));
  ASSERT_TRUE(journalKeep(nameIndexFile, 0, 64));
  ASSERT_TRUE(journalKeep(nameIndexFile, 32, 64));  // overlapping: the oldest bytes win
  ASSERT_TRUE(journalSeal());
  EXPECT_TRUE(journalCovers(nameIndexFile, 0, 96));
  EXPECT_FALSE(journalCovers(nameIndexFile, 0, 97));
  EXPECT_TRUE(journalCovers(deletedFile, 100, 8));  // beyond its length when the work began
  EXPECT_FALSE(journalCovers(deletedFile, 0, 4));
  scribble(nameIndexFile, 0, 96);
  appendZeros(nameIndexFile, 512);
  appendZeros(deletedFile, 64);
  ASSERT_TRUE(journalRollback());
  EXPECT_EQ(readFile(kNameIndexPath), name);
  EXPECT_EQ(readFile(kDeletedPath), del);
  EXPECT_EQ(fileSize("db/contacts.jnl"), 128);
}

TEST(Journal, CommitKeepsTheWritesAndEmptiesTheJournal) {
  Workdir w;
  writeThree();
  startShell();
  ASSERT_TRUE(journalBegin(StoreWork::kImport));
  ASSERT_TRUE(journalKeep(nameIndexFile, 0, 32));
  ASSERT_TRUE(journalSeal());
  EXPECT_GT(fileSize("db/contacts.jnl"), 128);
  scribble(nameIndexFile, 0, 4);
  ASSERT_TRUE(journalCommit());
  EXPECT_EQ(bytesAt(kNameIndexPath, 0, 4), "xxxx");
  EXPECT_EQ(fileSize("db/contacts.jnl"), 128);
  closeStoreFiles();
  EXPECT_FALSE(readJournalState().unclean);
  EXPECT_FALSE(readJournalState().rollback);
}

// What the next start finds and does after a run that ended without closing the store.
TEST(Journal, TheNextStartPutsRightWhatACutShortRunLeft) {
  struct Case {
    const char* what;
    std::function<void()> work;           // in the run cut short
    const char* message;                  // on the first page of the next start
    bool unclean, rollback, indexUpdate;  // what readJournalState says in between
  };
  const Case cases[] = {
      {"a clean close", [] { closeStoreFiles(); }, "", false, false, false},
      {"ended between actions", [] {}, "Not closed cleanly: OK.", true, false, false},
      {"ended with an index out of order", [] { writeEntry(kNameIndexPath, 1, "ZZZ", 1); }, "INDEX ERRORS: REBUILD",
       true, false, false},
      {"cut inside a journalled operation",
       [] {
         journalBegin(StoreWork::kImport);
         journalKeep(nameIndexFile, 0, 4 * 32);
         journalKeep(recordFile, 2048, 2048);
         journalSeal();
         scribble(nameIndexFile, 0, 4 * 32);
         scribble(recordFile, 2048, 100);
         appendZeros(recordFile, 4096);
       },
       "Unfinished work undone.", true, true, false},
      {"cut inside an index update",
       [] {
         markIndexUpdate(StoreWork::kEdit);
         writeEntry(kPostIndexPath, 2, "QQ9", 2);  // half moved: a key no record has
       },
       "Indexes rebuilt on start", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir w;
    writeThree();
    const std::string before = storeContent(readStore());
    cutShort(c.work);
    JournalState s = readJournalState();
    EXPECT_TRUE(s.exists);
    EXPECT_EQ(s.unclean, c.unclean);
    EXPECT_EQ(s.rollback, c.rollback);
    EXPECT_EQ(s.indexUpdate, c.indexUpdate);
    EXPECT_EQ(startMessage(), c.message);
    StoreView v = readStore();
    if (c.rollback) {
      EXPECT_EQ(storeContent(v), before);
    }
    if (c.message != std::string("INDEX ERRORS: REBUILD")) {
      EXPECT_EQ(joined(storeProblems(v)), "");
    }
    EXPECT_EQ(indexCount, 3);
    EXPECT_EQ(recordCount, 3);
    closeStoreFiles();
    EXPECT_FALSE(readJournalState().unclean);  // this start closed cleanly
  }
}

// Only a journal whose kept bytes are whole is put back; one that is not leaves the
// records alone and the indexes are rebuilt from them.
TEST(Journal, ADamagedJournalIsNotPutBack) {
  Workdir w;
  writeThree();
  cutShort([] {
    journalBegin(StoreWork::kImport);
    journalKeep(nameIndexFile, 0, 64);
    journalSeal();
    scribble(nameIndexFile, 32, 16);  // the first entry's key, garbled
  });
  writeAt("db/contacts.jnl", 128 + 24 + 5, "!");
  EXPECT_EQ(startMessage(), "Indexes rebuilt on start");
  EXPECT_EQ(joined(storeProblems(readStore())), "");
}

// An import's records and the rebuild inside it are one operation: a rollback puts back
// both, the records written and the indexes rebuilt.
TEST(Journal, ARebuildInsideAnOperationIsPartOfIt) {
  Workdir w;
  writeThree();
  startShell();
  const std::string before = storeContent(readStore());
  ASSERT_TRUE(journalBegin(StoreWork::kImport));
  ASSERT_TRUE(journalKeep(recordFile, 0, 4));
  ASSERT_TRUE(journalSeal());
  std::string slot = slotBytes(rec("DELTA", "GH4", "444"));
  appendZeros(recordFile, 2048);
  pwriteStore(recordFile, slot.data(), 2048, 4 * 2048);
  writeIntAt(recordFile, 4, 0);
  ASSERT_EQ(rebuildIndexes(), RebuildResult::kDone);
  EXPECT_EQ(indexCount, 4);
  EXPECT_TRUE(journalActive());  // the caller commits
  ASSERT_TRUE(journalRollback());
  EXPECT_EQ(storeContent(readStore()), before);
}
