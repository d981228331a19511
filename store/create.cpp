#include "store/create.h"

#include <cstring>

#include "store/deleted.h"
#include "store/identity.h"
#include "store/journal.h"
#include "store/record.h"
#include "store/walk.h"

namespace {
// Byte 0 of slot r, or -1 when r is not a record number or the slot lies past the end.
int flagByte(const Store& s, int r) {
  if (r < 1 || r > s.recordCount) return -1;
  unsigned char b = 0;
  return storeRead(s, StoreFile::kRecords, &b, 1, recordAt(r)) == 1 ? b : -1;
}

// Entries the shortest index file holds after its header entry.
long indexRoom(const Store& s) {
  long least = -1;
  for (int i = 0; i < kIndexes; ++i) {
    long n = entriesHeld(s, indexFile(i));
    if (least < 0 || n < least) least = n;
  }
  return least;
}

// Counts that no sound store can hold: acting on them could move or write entries far
// outside the files, so the store is left alone and called corrupt.
bool countsBroken(const Store& s) {
  return s.recordCount < 0 || s.recordCount > kMaxRecords || s.deletedCount < 0 || s.deletedCount > s.recordCount ||
         s.indexCount < 0 || s.indexCount > s.recordCount || (s.indexCount > 0 && s.indexCount > indexRoom(s));
}

// The record file ends before the last record's slot does: the count is beyond the
// file, and a slot after it would be taken with blank phantom records before it.
bool fileEndsBeforeLastRecord(const Store& s) {
  return s.recordCount > 0 && fileLength(s, StoreFile::kRecords) < recordAt(s.recordCount) + kSlot;
}

// Writes the placeholder name lines of a new record into slot r and clears its profile,
// diary and data bytes; the characters after each placeholder keep what the slot held.
bool initSlot(Store& s, int r) {
  unsigned char slot[kNewRecordClearedTo];
  long at = recordAt(r);
  storeRead(s, StoreFile::kRecords, slot, kNewRecordClearedTo, at);
  for (int n = 0; n < kNameLines; ++n) {
    slot[nameLineAt(n)] = 3;
    std::memcpy(slot + nameLineAt(n) + 1, newLinePlaceholder(n).data(), 3);
  }
  std::memset(slot + kProfileDateAt, 0, kNewRecordClearedTo - kProfileDateAt);
  bool ok = slotWritable(s, at, kNewRecordClearedTo) &&
            storeWrite(s, StoreFile::kRecords, slot, kNewRecordClearedTo, at);
  flushStore(s, StoreFile::kRecords);
  return ok;
}

NewRecord refuse(const Store& s, StoreNote note, WriteResult::Outcome outcome) {
  s.tell(note);
  return {{outcome}, 0, std::nullopt};
}
}  // namespace

bool recordIsLive(const Store& s, int r) {
  int b = flagByte(s, r);
  return b >= 0 && !(b & kDeletedFlag);
}

NewRecord storeNewRecord(Store& s) {
  if (countsBroken(s)) return refuse(s, StoreNote::kIndexCorrupt, WriteResult::kRefused);
  if (s.deletedCount == 0 && s.recordCount >= kMaxRecords)
    return refuse(s, StoreNote::kStoreFull, WriteResult::kStoreFull);
  if (fileEndsBeforeLastRecord(s)) return refuse(s, StoreNote::kIndexCorrupt, WriteResult::kRefused);
  int slot = 0;
  if (s.deletedCount > 0) {
    unsigned char b[4];
    storeRead(s, StoreFile::kDeleted, b, 4, static_cast<long>(kDeletedEntry) * s.deletedCount);
    slot = static_cast<int>(getBE32(b));
    int flag = flagByte(s, slot);  // the listed slot must be a deleted record's
    if (flag < 0 || !(flag & kDeletedFlag)) return refuse(s, StoreNote::kIndexCorrupt, WriteResult::kRefused);
  } else if (lastSlotWithRecord(s, s.recordCount) > 0) {
    // A record lies after the count: the count is damaged, and the slot after it may be
    // one of those records. Only a rebuild, which raises the count, makes room safely.
    return refuse(s, StoreNote::kIndexCorrupt, WriteResult::kRefused);
  }
  // Every file grows before anything is written, so a failed growth changes nothing.
  if (s.indexCapacity <= s.indexCount) growIndexFiles(s);
  if (!slot && s.recordCapacity <= s.recordCount) growRecordFile(s);
  if (s.indexCapacity <= s.indexCount || (!slot && s.recordCapacity <= s.recordCount)) {
    // A disk that refused the growth is no full store: the caller says why, from the error.
    int error = s.firstError;
    s.firstError = 0;
    if (!error) s.tell(StoreNote::kStoreFull);
    return {{WriteResult::kStoreFull, error}, 0, std::nullopt};
  }
  // A slot a deleted record held gives its new record a new UID, durable before the
  // record is written, so that the new record never carries the old one's.
  if (slot && !renewRecordIdentity(s, slot)) {
    NewRecord failed{{WriteResult::kFailed, errno}, 0, std::nullopt};
    s.tell(StoreNote::kWriteFailed, kIdentityFile);
    return failed;
  }
  if (!markIndexUpdate(s, StoreWork::kNew)) return {writeResult(s, false), 0, std::nullopt};
  NewRecord made;
  bool ok = true;
  if (slot) {
    made.record = slot;
    --s.deletedCount;
    ok = writeIntAt(s, StoreFile::kDeleted, s.deletedCount, 0);
    flushStore(s, StoreFile::kDeleted);
    ok = initSlot(s, slot) && ok;
  } else {
    // The new slot is durable before the count that takes it in: a power cut between
    // them never leaves a count that ends in a slot of zeros, a blank record.
    made.record = ++s.recordCount;
    ok = initSlot(s, made.record);
    ok = syncStoreFile(s, StoreFile::kRecords) && ok;
    ok = writeIntAt(s, StoreFile::kRecords, s.recordCount, 0) && ok;
    flushStore(s, StoreFile::kRecords);
  }
  for (int i = 0; i < kIndexes; ++i) {
    std::string_view key = newLinePlaceholder(kIndexedLines[i]);
    int at = insertionSearch(s, i, key).position;
    ok = shiftEntriesUp(s, i, s.indexCount + 1, at) && ok;
    ok = writeIndexEntry(s, i, at, key, made.record) && ok;
    ok = writeIntAt(s, indexFile(i), s.indexCount + 1, 0) && ok;
    flushStore(s, indexFile(i));
    made.left = IndexPlace{static_cast<IndexId>(i), at};
  }
  ++s.indexCount;
  ok = finishStoreAction(s, ok) && ok;
  made.result = writeResult(s, ok);
  return made;
}

Deletion storeDeleteRecord(Store& s, int r) {
  int flag = flagByte(s, r);
  if (flag < 0 || (flag & kDeletedFlag)) return {{WriteResult::kNothing}, std::nullopt, false};
  if (countsBroken(s) || !slotWritable(s, recordAt(r), kSlot)) {
    s.tell(StoreNote::kIndexCorrupt);
    return {{WriteResult::kRefused}, std::nullopt, false};
  }
  // Every deleted slot is listed, the last one too: a slot after the count is one that
  // holds nothing, so that creation never takes a slot that still holds a record.
  if (s.deletedCapacity <= s.deletedCount) growDeletedList(s);
  if (s.deletedCapacity <= s.deletedCount) {
    Deletion full{{WriteResult::kStoreFull, s.firstError}, std::nullopt, false};
    s.firstError = 0;
    if (!full.result.error) s.tell(StoreNote::kStoreFull);
    return full;
  }
  if (!markIndexUpdate(s, StoreWork::kDelete)) return {writeResult(s, false), std::nullopt, false};
  unsigned char b = static_cast<unsigned char>(flag | kDeletedFlag);
  bool ok = storeWrite(s, StoreFile::kRecords, &b, 1, recordAt(r));
  ++s.deletedCount;
  ok = writeIntAt(s, StoreFile::kDeleted, s.deletedCount, 0) && ok;
  ok = writeIntAt(s, StoreFile::kDeleted, r, static_cast<long>(kDeletedEntry) * s.deletedCount) && ok;
  flushStore(s, StoreFile::kDeleted);
  flushStore(s, StoreFile::kRecords);
  bool lost = false;
  Deletion done;
  for (int i = 0; i < kIndexes; ++i) {
    int at = 0;
    int found = findRecordEntry(s, i, readRecordKey(s, i, r), r, &at);
    done.left = IndexPlace{static_cast<IndexId>(i), at};
    if (found == 0) {
      lost = true;
      continue;
    }
    ok = shiftEntriesDown(s, i, found, s.indexCount) && ok;
    ok = writeIntAt(s, indexFile(i), s.indexCount - 1, 0) && ok;
    flushStore(s, indexFile(i));
  }
  ok = finishStoreAction(s, ok) && ok;
  done.result = writeResult(s, ok);
  if (lost) {
    s.tell(StoreNote::kIndexCorrupt);  // the later lookups' results must not hide it
    if (done.result.ok()) done.result = {WriteResult::kIndexCorrupt};
    return done;
  }
  --s.indexCount;
  done.unindexed = true;
  return done;
}
