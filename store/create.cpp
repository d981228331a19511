#include "store/create.h"

#include <cstring>

#include "store/deleted.h"
#include "store/index.h"
#include "store/notify.h"
#include "store/record.h"

namespace {
constexpr unsigned char kDeletedFlag = 0x80;  // bit 7 of the length byte of name line 0
constexpr int kZeroFrom = 448, kZeroTo = 1792;  // profile, diary and data bytes a new record clears

// Byte 0 of slot r, or -1 when r is not a record number or the slot lies past the end.
int flagByte(int r) {
  if (r < 1 || r > RD) return -1;
  unsigned char b = 0;
  return preadStore(FR, &b, 1, static_cast<long>(r) * kSlot) == 1 ? b : -1;
}

bool putCount(FILE* f, int v, long offset) {
  unsigned char b[4];
  putBE32(b, static_cast<unsigned>(v));
  return pwriteStore(f, b, 4, offset);
}

// Entries the shortest index file holds after its header entry.
long indexRoom() {
  long least = -1;
  for (FILE* f : FI) {
    long n = fileLength(f) / kEntry - 1;
    if (least < 0 || n < least) least = n;
  }
  return least;
}

// Counts that no sound store can hold: acting on them could move or write entries far
// outside the files, so the store is left alone and called corrupt.
bool countsBroken() {
  return RD < 0 || RD > kMaxRecords || DL < 0 || DL > RD || IX < 0 || IX > RD || (IX > 0 && IX > indexRoom());
}

// Writes the placeholder name lines of a new record into slot rd and clears bytes
// 448..1791; the characters after each placeholder keep what the slot held.
bool initSlot() {
  unsigned char slot[kZeroTo];
  long at = static_cast<long>(rd) * kSlot;
  preadStore(FR, slot, kZeroTo, at);
  for (int n = 0; n < 14; ++n) {
    slot[32 * n] = 3;
    std::memcpy(slot + 32 * n + 1, n == 7 ? "000" : "NEW", 3);
  }
  std::memset(slot + kZeroFrom, 0, kZeroTo - kZeroFrom);
  bool ok = pwriteStore(FR, slot, kZeroTo, at);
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
  int slot = 0;
  if (DL > 0) {
    unsigned char b[4];
    preadStore(FD, b, 4, 4L * DL);
    slot = static_cast<int>(getBE32(b));
    int flag = flagByte(slot);  // the listed slot must be a deleted record's
    if (flag < 0 || !(flag & kDeletedFlag)) {
      notifyStore(StoreNote::kIndexCorrupt);
      return 0;
    }
  } else if (RD >= kMaxRecords) {
    notifyStore(StoreNote::kStoreFull);
    return 0;
  }
  // Every file grows before anything is written, so a failed growth changes nothing.
  if (NI <= IX) extendNI();
  if (!slot && NR <= RD) extendNR();
  if (NI <= IX || (!slot && NR <= RD)) {
    notifyStore(StoreNote::kStoreFull);
    return 0;
  }
  if (slot) {
    rd = slot;
    --DL;
    putCount(FD, DL, 0);
    flushStore(FD);
  } else {
    rd = ++RD;
    putCount(FR, RD, 0);
    flushStore(FR);
  }
  initSlot();
  for (int i = 0; i < 3; ++i) {
    FX = FI[i];
    std::memset(SF, 0, sizeof SF);
    std::memcpy(SF, i == 2 ? "000" : "NEW", 3);
    lS = 3;
    insertionSearch();
    shiftUp(IX + 1, ix);
    putEntry(ix);
    putCount(FX, IX + 1, 0);
    flushStore(FX);
  }
  ++IX;
  return 1;
}

int delRec() {
  int flag = flagByte(rd);
  if (flag < 0 || (flag & kDeletedFlag)) return 0;
  if (countsBroken()) {
    notifyStore(StoreNote::kIndexCorrupt);
    return 0;
  }
  bool listed = rd < RD;
  if (listed && ND <= DL) extendND();
  if (listed && ND <= DL) {
    notifyStore(StoreNote::kStoreFull);
    return 0;
  }
  unsigned char b = static_cast<unsigned char>(flag | kDeletedFlag);
  pwriteStore(FR, &b, 1, static_cast<long>(rd) * kSlot);
  if (listed) {
    ++DL;
    putCount(FD, DL, 0);
    putCount(FD, rd, 4L * DL);
    flushStore(FD);
  } else {
    putCount(FR, --RD, 0);
  }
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
    putCount(FX, IX - 1, 0);
    flushStore(FX);
  }
  if (lost) {
    notifyStore(StoreNote::kIndexCorrupt);  // the later lookups' results must not hide it
    return 0;
  }
  --IX;
  return 1;
}
