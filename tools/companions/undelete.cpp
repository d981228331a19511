// quorbanel-undelete: brings back a deleted record while its slot has not been reused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/layout.h"
#include "store/record.h"
#include "store/snapshot.h"
#include "store/storeio.h"
#include "tools/companions/report.h"
#include "tools/companions/tools.h"
#include "tools/companions/toolstore.h"

namespace {
constexpr const char* kUsage = "usage: quorbanel-undelete DIR N\n";
constexpr const char* kHelp =
    "Brings back deleted record N of the store in the working directory DIR while its slot has\n"
    "not been reused: clears its deleted flag, takes it off the deleted list and gives it its\n"
    "three index entries, all of it or (after a failure, a kill or a power cut) none. The\n"
    "program must not be running on DIR. A store whose record count the record file does\n"
    "not bear out is refused: quorbanel-check --repair DIR sets it.\n"
    "Exit status: 0 brought back, 1 refused (the record is not deleted or its slot was\n"
    "reused), 2 the store could not be read or written.\n";

// Inserts record n's entry into each index at the place found for it (after the entries
// with an equal key, as record creation inserts); the files have room for it.
bool insertEntries(Store& s, int n, const int (&at)[kIndexes]) {
  bool ok = true;
  for (int i = 0; i < kIndexes; ++i) {
    std::string key = readRecordKey(s, i, n);
    ok = shiftEntriesUp(s, i, s.indexCount + 1, at[i]) && ok;
    ok = writeIndexEntry(s, i, at[i], key, n) && ok;
    ok = writeIntAt(s, indexFile(i), s.indexCount + 1, 0) && ok;
    flushStore(s, indexFile(i));
  }
  if (ok) ++s.indexCount;
  return ok;
}

// Takes every mention of record n off the deleted list, keeping the order of the rest.
bool unlist(Store& s, int n) {
  long count = std::max(0, std::min(s.deletedCount, s.deletedCapacity));
  std::vector<unsigned char> list(kDeletedEntry * count);
  storeRead(s, StoreFile::kDeleted, list.data(), kDeletedEntry * count, kDeletedEntry);
  long kept = 0;
  for (long i = 0; i < count; ++i) {
    if (static_cast<int>(getBE32(list.data() + kDeletedEntry * i)) == n) continue;
    std::memmove(list.data() + kDeletedEntry * kept++, list.data() + kDeletedEntry * i, kDeletedEntry);
  }
  if (kept == count) return true;
  bool ok = storeWrite(s, StoreFile::kDeleted, list.data(), kDeletedEntry * kept, kDeletedEntry) &&
            writeIntAt(s, StoreFile::kDeleted, static_cast<int>(kept), 0);
  flushStore(s, StoreFile::kDeleted);
  if (ok) s.deletedCount = static_cast<int>(kept);
  return ok;
}

// Brings back deleted record n (1..recordCount): off the deleted list, its flag cleared
// and its three entries inserted, as one journalled operation, so that a failure, a kill
// or a power cut leaves it deleted and the store as it was, or wholly back. False when it
// failed; *putBack then says whether the store is as it was.
bool bringBack(Store& s, int n, unsigned char flag, bool* putBack) {
  *putBack = true;
  int at[kIndexes];  // where each entry goes, found before anything moves
  for (int i = 0; i < kIndexes; ++i) at[i] = insertionSearch(s, i, readRecordKey(s, i, n)).position;
  snapshotBeforeWork(s.fs, s.dir, "undelete");
  if (!journalBegin(s, StoreWork::kUndelete)) {
    s.tell(StoreNote::kWriteFailed, kJournalFile);
    return false;
  }
  // Growth lies past the lengths the journal noted: a rollback cuts it off again.
  if (s.indexCapacity <= s.indexCount) growIndexFiles(s);
  bool ok = true;
  for (int i = 0; i < kIndexes; ++i)  // each grew, not only the first
    ok = ok && entriesHeld(s, indexFile(i)) > s.indexCount;
  ok = ok && journalKeep(s, StoreFile::kDeleted, 0, kDeletedEntry * (s.deletedCount + 1L)) &&
       journalKeep(s, StoreFile::kRecords, recordAt(n), 1);
  for (int i = 0; i < kIndexes && ok; ++i)  // the count, and the entries that move up to make room
    ok = journalKeep(s, indexFile(i), 0, 4) &&
         journalKeep(s, indexFile(i), kEntry * static_cast<long>(at[i]), kEntry * (s.indexCount + 2L - at[i]));
  ok = ok && journalSeal(s) && unlist(s, n);
  flag &= static_cast<unsigned char>(~kDeletedFlag);
  ok = ok && storeWrite(s, StoreFile::kRecords, &flag, 1, recordAt(n));
  flushStore(s, StoreFile::kRecords);
  ok = ok && insertEntries(s, n, at) && journalCommit(s);
  if (!ok && journalActive(s)) *putBack = journalRollback(s);
  return ok;
}
}  // namespace

int undeleteMain(int argc, char** argv, StoreFs& fs) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  char* end = nullptr;
  long n = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
  if (argc != 3 || argv[1][0] == '-' || !end || *end || end == argv[2]) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string problem;
  std::unique_ptr<Store> store = openTools(fs, argv[1], StoreAccess::kUpdate, &problem);
  if (store) problem = recordsWritableProblem(*store, argv[1]);
  if (!problem.empty()) {
    reportLine(stderr, "quorbanel-undelete: %s\n", problem.c_str());
    return 2;
  }
  Store& s = *store;
  const int recordCount = s.recordCount;
  long slots = fileLength(s, StoreFile::kRecords) / kSlot - 1;
  unsigned char flag = 0;
  if (n >= 1 && n <= recordCount) storeRead(s, StoreFile::kRecords, &flag, 1, recordAt(static_cast<int>(n)));
  int status = 0;
  if (n < 1 || n > slots || n > kMaxRecords) {
    reportLine(stderr, "quorbanel-undelete: there is no record %ld (the store has %d)\n", n, recordCount);
    status = 1;
  } else if (!(flag & kDeletedFlag)) {
    // The slots after the count hold nothing but zeros: the check above refuses a store
    // where one holds a record.
    reportLine(stderr,
               n <= recordCount
                   ? "quorbanel-undelete: record %ld is not deleted: it is live, or its slot has been reused "
                     "by a newer record\n"
                   : "quorbanel-undelete: there is no deleted record %ld: its slot was never used or has been "
                     "cleared\n",
               n);
    status = 1;
  } else if (s.indexCount < 0 || s.indexCount > recordCount || s.deletedCount < 0 ||
             s.deletedCount > s.deletedCapacity) {
    reportLine(
        stderr,
        "quorbanel-undelete: the index or deleted-list counts are damaged; run quorbanel-check --repair %s first\n",
        argv[1]);
    status = 2;
  } else if (bool putBack; bringBack(s, static_cast<int>(n), flag, &putBack)) {
    reportLine(stdout, "record %ld is back\n", n);
  } else {
    if (putBack)
      reportLine(
          stderr,
          "quorbanel-undelete: writing the store failed; record %ld is still deleted and the store is as it was\n",
          n);
    else reportLine(stderr, "quorbanel-undelete: writing the store failed; run quorbanel-check %s\n", argv[1]);
    status = 2;
  }
  store.reset();
  return status;
}
