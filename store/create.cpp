#include "store/create.h"

#include <cstring>

#include "store/deleted.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/notify.h"
#include "store/record.h"
#include "store/walk.h"

namespace {
// Byte 0 of slot r, or -1 when r is not a record number or the slot lies past the end.
int flagByte(int r) {
  if (r < 1 || r > recordCount) return -1;
  unsigned char b = 0;
  return preadStore(recordFile, &b, 1, recordAt(r)) == 1 ? b : -1;
}

// Entries the shortest index file holds after its header entry.
long indexRoom() {
  long least = -1;
  for (FILE* f : indexFiles) {
    long n = entriesHeld(f);
    if (least < 0 || n < least) least = n;
  }
  return least;
}

// Counts that no sound store can hold: acting on them could move or write entries far
// outside the files, so the store is left alone and called corrupt.
bool countsBroken() {
  return recordCount < 0 || recordCount > kMaxRecords || deletedCount < 0 || deletedCount > recordCount ||
         indexCount < 0 || indexCount > recordCount || (indexCount > 0 && indexCount > indexRoom());
}

// The record file ends before the last record's slot does: the count is beyond the
// file, and a slot after it would be taken with blank phantom records before it.
bool fileEndsBeforeLastRecord() { return recordCount > 0 && fileLength(recordFile) < recordAt(recordCount) + kSlot; }

// Writes the placeholder name lines of a new record into slot currentRecord and clears its profile,
// diary and data bytes; the characters after each placeholder keep what the slot held.
bool initSlot() {
  unsigned char slot[kNewRecordClearedTo];
  long at = recordAt(currentRecord);
  preadStore(recordFile, slot, kNewRecordClearedTo, at);
  for (int n = 0; n < kNameLines; ++n) {
    slot[nameLineAt(n)] = 3;
    std::memcpy(slot + nameLineAt(n) + 1, n == kPhoneLine ? "000" : "NEW", 3);
  }
  std::memset(slot + kProfileDateAt, 0, kNewRecordClearedTo - kProfileDateAt);
  bool ok = slotWritable(at, kNewRecordClearedTo) && pwriteStore(recordFile, slot, kNewRecordClearedTo, at);
  flushStore(recordFile);
  return ok;
}
}  // namespace

bool recordIsLive(int r) {
  int b = flagByte(r);
  return b >= 0 && !(b & kDeletedFlag);
}

bool storeNewRecord() {
  if (countsBroken()) {
    notifyStore(StoreNote::kIndexCorrupt);
    return false;
  }
  if (deletedCount == 0 && recordCount >= kMaxRecords) {
    notifyStore(StoreNote::kStoreFull);
    return false;
  }
  if (fileEndsBeforeLastRecord()) {
    notifyStore(StoreNote::kIndexCorrupt);
    return false;
  }
  int slot = 0;
  if (deletedCount > 0) {
    unsigned char b[4];
    preadStore(deletedFile, b, 4, static_cast<long>(kDeletedEntry) * deletedCount);
    slot = static_cast<int>(getBE32(b));
    int flag = flagByte(slot);  // the listed slot must be a deleted record's
    if (flag < 0 || !(flag & kDeletedFlag)) {
      notifyStore(StoreNote::kIndexCorrupt);
      return false;
    }
  } else if (lastSlotWithRecord(recordCount) > 0) {
    // A record lies after the count: the count is damaged, and the slot after it may be
    // one of those records. Only a rebuild, which raises the count, makes room safely.
    notifyStore(StoreNote::kIndexCorrupt);
    return false;
  }
  // Every file grows before anything is written, so a failed growth changes nothing.
  if (indexCapacity <= indexCount) growIndexFiles();
  if (!slot && recordCapacity <= recordCount) growRecordFile();
  if (indexCapacity <= indexCount || (!slot && recordCapacity <= recordCount)) {
    notifyStore(StoreNote::kStoreFull);
    return false;
  }
  markIndexUpdate(StoreWork::kNew);
  if (slot) {
    currentRecord = slot;
    --deletedCount;
    writeIntAt(deletedFile, deletedCount, 0);
    flushStore(deletedFile);
    initSlot();
  } else {
    // The new slot is durable before the count that takes it in: a power cut between
    // them never leaves a count that ends in a slot of zeros, a blank record.
    currentRecord = ++recordCount;
    initSlot();
    syncStoreFile(recordFile);
    writeIntAt(recordFile, recordCount, 0);
    flushStore(recordFile);
  }
  for (int i = 0; i < kIndexes; ++i) {
    currentIndex = indexFiles[i];
    std::memset(searchKey, 0, sizeof searchKey);
    std::memcpy(searchKey, kIndexedLines[i] == kPhoneLine ? "000" : "NEW", 3);
    searchKeyLength = 3;
    insertionSearch();
    shiftEntriesUp(indexCount + 1, entryPos);
    writeIndexEntry(entryPos);
    writeIntAt(currentIndex, indexCount + 1, 0);
    flushStore(currentIndex);
  }
  ++indexCount;
  finishStoreAction();
  return true;
}

bool storeDeleteRecord() {
  int flag = flagByte(currentRecord);
  if (flag < 0 || (flag & kDeletedFlag)) return false;
  if (countsBroken() || !slotWritable(recordAt(currentRecord), kSlot)) {
    notifyStore(StoreNote::kIndexCorrupt);
    return false;
  }
  // Every deleted slot is listed, the last one too: a slot after the count is one that
  // holds nothing, so that creation never takes a slot that still holds a record.
  if (deletedCapacity <= deletedCount) growDeletedList();
  if (deletedCapacity <= deletedCount) {
    notifyStore(StoreNote::kStoreFull);
    return false;
  }
  markIndexUpdate(StoreWork::kDelete);
  unsigned char b = static_cast<unsigned char>(flag | kDeletedFlag);
  pwriteStore(recordFile, &b, 1, recordAt(currentRecord));
  ++deletedCount;
  writeIntAt(deletedFile, deletedCount, 0);
  writeIntAt(deletedFile, currentRecord, static_cast<long>(kDeletedEntry) * deletedCount);
  flushStore(deletedFile);
  flushStore(recordFile);
  bool lost = false;
  for (int i = 0; i < kIndexes; ++i) {
    readRecordKey(i);
    currentIndex = indexFiles[i];
    if (findRecordEntry() == 0) {
      lost = true;
      continue;
    }
    shiftEntriesDown(entryPos, indexCount);
    writeIntAt(currentIndex, indexCount - 1, 0);
    flushStore(currentIndex);
  }
  finishStoreAction();
  if (lost) {
    notifyStore(StoreNote::kIndexCorrupt);  // the later lookups' results must not hide it
    return false;
  }
  --indexCount;
  return true;
}
