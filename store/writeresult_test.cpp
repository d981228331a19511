// Every write of the store says what it did: each operation runs once with each of its
// writes, length changes and syncs failing in turn, over the files in memory, and returns
// a failure with the reason (the errno the disk gave), the listener is told which file,
// and the next opening finds a sound store.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "store/create.h"
#include "store/dates.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/keys.h"
#include "store/layout.h"
#include "store/record.h"
#include "store/storeio.h"
#include "tests/support/failingfs.h"
#include "tests/support/store_check.h"
#include "tests/support/store_fixtures.h"
#include "tests/support/teststore.h"
#include "tests/support/workdir.h"

namespace {
struct Operation {
  const char* what;
  std::function<WriteResult(Store&)> run;
  int spare = 2;  // empty slots the files have beyond the three records: 0 makes NEW grow them
};

const Operation kOperations[] = {
    {"a name line",
     [](Store& s) { return writeField(s, StoreFile::kRecords, recordAt(2) + nameLineAt(3), true, "ELM", 3); }},
    {"a record's bytes", [](Store& s) { return writeRecordBytes(s, recordAt(1) + kDiaryAt, "NOTE", 4); }},
    {"a key's name", [](Store& s) { return writeField(s, StoreFile::kKeys, keyNameAt(2), true, "REGION", 6); }},
    {"a value word", [](Store& s) { return writeValueWord(s, 3, 5, 0x0101); }},
    {"a date", [](Store& s) { return writeDate(s, recordAt(1) + kProfileDateAt, 0x07E5010C); }},
    {"an indexed line, its entry first",  // as the ADDRESS form saves it
     [](Store& s) {
       EntryMove move = moveRecordEntry(s, kNameIndex, 1, "ZULU");
       if (move.result.outcome == WriteResult::kFailed) return move.result;
       return writeField(s, StoreFile::kRecords, recordAt(1) + nameLineAt(kIndexedLines[kNameIndex]), true, "ZULU",
                         4);
     }},
    {"a new record", [](Store& s) { return storeNewRecord(s).result; }},
    {"a new record that grows the files", [](Store& s) { return storeNewRecord(s).result; }, 0},
    {"a deletion", [](Store& s) { return storeDeleteRecord(s, 2).result; }},
};

// Whether a note named the file: as the seam opened it, or by its store name.
bool named(const StoreNotes& notes, const std::string& file) {
  for (const auto& [note, name] : notes.heard)
    if (note == StoreNote::kWriteFailed && (name == file || "./" + name == file)) return true;
  return false;
}
}  // namespace

TEST(WriteResults, EachFailedWriteOfAnOperationIsItsResult) {
  for (const Operation& op : kOperations)
    for (int error : {EIO, ENOSPC}) {
      SCOPED_TRACE(std::string(op.what) + (error == EIO ? ", I/O error" : ", disk full"));
      long writes = -1;  // how many the operation makes, once one run had none fail
      for (long k = 0; writes < 0 && k < 200; ++k) {
        SCOPED_TRACE("write " + std::to_string(k) + " fails");
        MemoryWorkdir w;
        writeStore({rec("ALPHA", "AB1", "111"), rec("BRAVO", "CD2", "222"), rec("CHARLIE", "EF3", "333")}, op.spare);
        FailingFs failing(filesFs(), -1);
        failing.error = error;
        setTestFs(&failing);
        {
          TestStore t;
          ASSERT_TRUE(t.store);
          t.notes.clear();
          failing.failAt(k);
          WriteResult r = op.run(*t);
          if (failing.opsSeen <= k) {  // fewer writes than k + 1: this run had none fail
            EXPECT_TRUE(r.ok()) << r.outcome;
            EXPECT_EQ(t.notes.count(StoreNote::kWriteFailed), 0);
            writes = k;
          } else if (r.ok()) {
            // A write the operation could do without, told all the same: the clearing of
            // the index-update mark (which then stays for a rebuild), or the growth of an
            // index file that the entries written after it grow anyway.
            EXPECT_TRUE(failing.failedFile == kJournalFile ? indexUpdatePending(*t) : op.spare == 0)
                << failing.failedFile;
            EXPECT_TRUE(named(t.notes, failing.failedFile));
          } else {
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(r.outcome == WriteResult::kFailed || r.outcome == WriteResult::kStoreFull) << r.outcome;
            EXPECT_EQ(r.error, error);
            EXPECT_TRUE(named(t.notes, failing.failedFile)) << failing.failedFile;
          }
          failing.failAt(-1);
        }
        setTestFs(nullptr);
        TestStore after;  // as the next start opens it
        ASSERT_TRUE(after.store);
        after.close();
        EXPECT_EQ(joined(storeProblems(readStore())), "");
      }
      EXPECT_GT(writes, 0) << "the operation writes";
    }
}
