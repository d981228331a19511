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
  if (r < 1 || r > RD) return -1;
  unsigned char b = 0;
  return preadStore(FR, &b, 1, recordAt(r)) == 1 ? b : -1;
}

// Entries the shortest index file holds after its header entry.
long indexRoom() {
  long least = -1;
  for (FILE* f : FI) {
    long n = entriesHeld(f);
    if (least < 0 || n < least) least = n;
  }
  return least;
}

// Counts that no sound store can hold: acting on them could move or write entries far
// outside the files, so the store is left alone and called corrupt.
bool countsBroken() {
  return RD < 0 || RD > kMaxRecords || DL < 0 || DL > RD || IX < 0 || IX > RD || (IX > 0 && IX > indexRoom());
}

// The record file ends before the last record's slot does: the count is beyond the
// file, and a slot after it would be taken with blank phantom records before it.
bool fileEndsBeforeLastRecord() { return RD > 0 && fileLength(FR) < recordAt(RD) + kSlot; }

// Writes the placeholder name lines of a new record into slot rd and clears its profile,
// diary and data bytes; the characters after each placeholder keep what the slot held.
bool initSlot() {
  unsigned char slot[kNewRecordClearedTo];
  long at = recordAt(rd);
  preadStore(FR, slot, kNewRecordClearedTo, at);
  for (int n = 0; n < kNameLines; ++n) {
    slot[nameLineAt(n)] = 3;
    std::memcpy(slot + nameLineAt(n) + 1, n == kPhoneLine ? "000" : "NEW", 3);
  }
  std::memset(slot + kProfileDateAt, 0, kNewRecordClearedTo - kProfileDateAt);
  bool ok = slotWritable(at, kNewRecordClearedTo) && pwriteStore(FR, slot, kNewRecordClearedTo, at);
  flushStore(FR);
  return ok;
}
}  // namespace

bool liveRec(int r) {
  int b = flagByte(r);
  return b >= 0 && !(b & kDeletedFlag);
}

int newRec() {
  if (countsBroken()) {
    notifyStore(StoreNote::kIndexCorrupt);
    return 0;
  }
  if (DL == 0 && RD >= kMaxRecords) {
    notifyStore(StoreNote::kStoreFull);
    return 0;
  }
  if (fileEndsBeforeLastRecord()) {
    notifyStore(StoreNote::kIndexCorrupt);
    return 0;
  }
  int slot = 0;
  if (DL > 0) {
    unsigned char b[4];
    preadStore(FD, b, 4, static_cast<long>(kDeletedEntry) * DL);
    slot = static_cast<int>(getBE32(b));
    int flag = flagByte(slot);  // the listed slot must be a deleted record's
    if (flag < 0 || !(flag & kDeletedFlag)) {
      notifyStore(StoreNote::kIndexCorrupt);
      return 0;
    }
  } else if (lastSlotWithRecord(RD) > 0) {
    // A record lies after the count: the count is damaged, and the slot after it may be
    // one of those records. Only a rebuild, which raises the count, makes room safely.
    notifyStore(StoreNote::kIndexCorrupt);
    return 0;
  }
  // Every file grows before anything is written, so a failed growth changes nothing.
  if (NI <= IX) extendNI();
  if (!slot && NR <= RD) extendNR();
  if (NI <= IX || (!slot && NR <= RD)) {
    notifyStore(StoreNote::kStoreFull);
    return 0;
  }
  markIndexUpdate(StoreWork::kNew);
  if (slot) {
    rd = slot;
    --DL;
    writeIntAt(FD, DL, 0);
    flushStore(FD);
    initSlot();
  } else {
    // The new slot is durable before the count that takes it in: a power cut between
    // them never leaves a count that ends in a slot of zeros, a blank record.
    rd = ++RD;
    initSlot();
    syncStoreFile(FR);
    writeIntAt(FR, RD, 0);
    flushStore(FR);
  }
  for (int i = 0; i < 3; ++i) {
    FX = FI[i];
    std::memset(SF, 0, sizeof SF);
    std::memcpy(SF, XF[i] == kPhoneLine ? "000" : "NEW", 3);
    lS = 3;
    insertionSearch();
    shiftUp(IX + 1, ix);
    putEntry(ix);
    writeIntAt(FX, IX + 1, 0);
    flushStore(FX);
  }
  ++IX;
  finishStoreAction();
  return 1;
}

int delRec() {
  int flag = flagByte(rd);
  if (flag < 0 || (flag & kDeletedFlag)) return 0;
  if (countsBroken() || !slotWritable(recordAt(rd), kSlot)) {
    notifyStore(StoreNote::kIndexCorrupt);
    return 0;
  }
  // Every deleted slot is listed, the last one too: a slot after the count is one that
  // holds nothing, so that creation never takes a slot that still holds a record.
  if (ND <= DL) extendND();
  if (ND <= DL) {
    notifyStore(StoreNote::kStoreFull);
    return 0;
  }
  markIndexUpdate(StoreWork::kDelete);
  unsigned char b = static_cast<unsigned char>(flag | kDeletedFlag);
  pwriteStore(FR, &b, 1, recordAt(rd));
  ++DL;
  writeIntAt(FD, DL, 0);
  writeIntAt(FD, rd, static_cast<long>(kDeletedEntry) * DL);
  flushStore(FD);
  flushStore(FR);
  bool lost = false;
  for (int i = 0; i < 3; ++i) {
    readKey(i);
    FX = FI[i];
    if (idxRec() == 0) {
      lost = true;
      continue;
    }
    shiftDn(ix, IX);
    writeIntAt(FX, IX - 1, 0);
    flushStore(FX);
  }
  finishStoreAction();
  if (lost) {
    notifyStore(StoreNote::kIndexCorrupt);  // the later lookups' results must not hide it
    return 0;
  }
  --IX;
  return 1;
}
