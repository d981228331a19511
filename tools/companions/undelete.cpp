// quorbanel-undelete: brings back a deleted record while its slot has not been reused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/record.h"
#include "tools/companions/report.h"
#include "tools/companions/toolstore.h"
#include "tools/companions/tools.h"

namespace {
constexpr const char* kUsage = "usage: quorbanel-undelete DIR N\n";
constexpr const char* kHelp =
    "Brings back deleted record N of the store in the working directory DIR while its slot has\n"
    "not been reused: clears its deleted flag, takes it off the deleted list and gives it its\n"
    "three index entries. The program must not be running on DIR.\n"
    "Exit status: 0 brought back, 1 refused (the record is not deleted or its slot was\n"
    "reused), 2 the store could not be read or written.\n";

// Inserts record currentRecord's entry into each index after the entries with an equal key, as
// record creation inserts.
bool insertEntries() {
  if (indexCapacity <= indexCount) growIndexFiles();
  if (indexCapacity <= indexCount) return false;
  bool ok = true;
  for (int i = 0; i < kIndexes; ++i) {
    readRecordKey(i);
    currentIndex = indexFiles[i];
    insertionSearch();
    shiftEntriesUp(indexCount + 1, entryPos);
    ok = writeIndexEntry(entryPos) && ok;
    ok = writeIntAt(currentIndex, indexCount + 1, 0) && ok;
    flushStore(currentIndex);
  }
  ++indexCount;
  return ok;
}

// Takes every mention of record n off the deleted list, keeping the order of the rest.
bool unlist(int n) {
  long count = std::max(0, std::min(deletedCount, deletedCapacity));
  std::vector<unsigned char> list(kDeletedEntry * count);
  preadStore(deletedFile, list.data(), kDeletedEntry * count, kDeletedEntry);
  long kept = 0;
  for (long i = 0; i < count; ++i) {
    if (static_cast<int>(getBE32(list.data() + kDeletedEntry * i)) == n) continue;
    std::memmove(list.data() + kDeletedEntry * kept++, list.data() + kDeletedEntry * i, kDeletedEntry);
  }
  if (kept == count) return true;
  bool ok = pwriteStore(deletedFile, list.data(), kDeletedEntry * kept, kDeletedEntry) &&
            writeIntAt(deletedFile, static_cast<int>(kept), 0);
  flushStore(deletedFile);
  if (ok) deletedCount = static_cast<int>(kept);
  return ok;
}

// Lists slot r as a deleted record, marking it deleted if it is not.
bool listDeleted(int r) {
  unsigned char flag = 0;
  preadStore(recordFile, &flag, 1, recordAt(r));
  flag |= kDeletedFlag;
  if (deletedCapacity <= deletedCount) growDeletedList();
  if (deletedCapacity <= deletedCount) return false;
  bool ok = pwriteStore(recordFile, &flag, 1, recordAt(r));
  ok = writeIntAt(deletedFile, r, static_cast<long>(kDeletedEntry) * (deletedCount + 1)) && writeIntAt(deletedFile, deletedCount + 1, 0) && ok;
  flushStore(deletedFile);
  if (ok) ++deletedCount;
  return ok;
}
}  // namespace

int undeleteMain(int argc, char** argv) {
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
  std::string problem = openTools(argv[1], StoreAccess::kUpdate);
  if (problem.empty()) problem = recordFileProblem();
  if (!problem.empty()) {
    reportLine(stderr, "quorbanel-undelete: %s\n", problem.c_str());
    closeStoreFiles();
    return 2;
  }
  long slots = fileLength(recordFile) / kSlot - 1;
  unsigned char flag = 0;
  if (n >= 1 && n <= slots) preadStore(recordFile, &flag, 1, recordAt(static_cast<int>(n)));
  int status = 0;
  if (n < 1 || n > slots || n > kMaxRecords) {
    reportLine(stderr, "quorbanel-undelete: there is no record %ld (the store has %d)\n", n, recordCount);
    status = 1;
  } else if (!(flag & kDeletedFlag)) {
    reportLine(stderr,
                 n <= recordCount ? "quorbanel-undelete: record %ld is not deleted: it is live, or its slot has been reused "
                           "by a newer record\n"
                         : "quorbanel-undelete: there is no deleted record %ld: its slot was never used or has been "
                           "cleared\n",
                 n);
    status = 1;
  } else if (indexCount < 0 || indexCount > recordCount || deletedCount < 0 || deletedCount > deletedCapacity) {
    reportLine(stderr, "quorbanel-undelete: the index or deleted-list counts are damaged; run quorbanel-check --repair %s first\n", argv[1]);
    status = 2;
  } else {
    bool ok = true;
    currentRecord = static_cast<int>(n);
    if (n > recordCount) {
      // The record was the last one when deleted: the record count comes back up to it,
      // and the slots between, deleted last records too, join the deleted list.
      for (int r = recordCount + 1; r < n && ok; ++r) ok = listDeleted(r);
      ok = ok && writeIntAt(recordFile, currentRecord, 0);
      flushStore(recordFile);
      if (ok) recordCount = currentRecord;
    }
    ok = ok && unlist(currentRecord);
    flag &= static_cast<unsigned char>(~kDeletedFlag);
    ok = ok && pwriteStore(recordFile, &flag, 1, recordAt(currentRecord));
    flushStore(recordFile);
    ok = ok && insertEntries();
    if (ok) {
      reportLine(stdout, "record %d is back\n", currentRecord);
    } else {
      reportLine(stderr, "quorbanel-undelete: writing the store failed; run quorbanel-check %s\n", argv[1]);
      status = 2;
    }
  }
  closeStoreFiles();
  return status;
}
