#include "store/index.h"

#include <algorithm>
#include <cstring>

#include "store/journal.h"
#include "store/notify.h"
#include "store/record.h"

FILE* FN = nullptr;
FILE* FP = nullptr;
FILE* FC = nullptr;
FILE* FX = nullptr;
FILE* FI[3] = {nullptr, nullptr, nullptr};
int IX = 0;
int NI = 0;

long entriesHeld(FILE* f) { return fileLength(f) / kEntry - 1; }

void getNI() { NI = static_cast<int>(entriesHeld(FN)); }

void extendNI() {
  while (NI <= IX) {
    int before = NI;
    for (FILE* f : FI) appendZeros(f, kIndexGrowth);
    getNI();
    if (NI <= before) return;
  }
}

char SF[33];
int lS = 0;
char XE[17];
int ix = 0;
int SR = 0;
int HL = 0;

namespace {
// Entries are read straight from the file descriptor in blocks. A walk that steps to
// the neighbour of what it last read gets a block four times larger each time, so a
// long run of equal keys costs a few reads instead of one per entry. Nothing read
// outlives the operation that reads it.
struct Walk {
  FILE* f;
  long lo = 0, n = 0;  // entries lo .. lo+n-1 are in buf
  long grow = 1;
  static constexpr long kMax = 2048;  // entries per block at most (64 KiB)
  unsigned char buf[kMax * kEntry];

  explicit Walk(FILE* file) : f(file) {}

  const unsigned char* at(long i) {
    if (i >= lo && i < lo + n) return buf + (i - lo) * kEntry;
    bool up = n > 0 && i == lo + n, down = n > 0 && i == lo - 1;
    grow = up || down ? std::min(grow * 4, kMax) : 1;
    if (down) {
      lo = std::max(0L, i - grow + 1);
      n = i - lo + 1;
    } else {
      lo = i;
      n = grow;
    }
    preadStore(f, buf, n * kEntry, lo * kEntry);
    return buf + (i - lo) * kEntry;
  }
  // Compares SF with the key of entry i, leaving that key in XE. The header entry
  // (position 0) never matches and counts as smaller than every search key.
  int cmp(long i) {
    if (i <= 0) return 1;
    std::memcpy(XE, at(i), kKey);
    XE[kKey] = 0;
    return StrCmp(SF, XE);
  }
  int rec(long i) { return static_cast<int>(getBE32(at(i) + kEntryRec)); }
};

// Line number of a name-line offset within its slot.
int lineOf(long offset) { return static_cast<int>(offset % kSlot / kNameLineBytes); }

// Reads a name line's text (length byte, at most 16 characters) into SF as a key.
void lineToSF(long offset) {
  unsigned char b[1 + kKey] = {};
  long got = preadStore(FR, b, sizeof b, offset);
  int n = got > 0 ? b[0] : 0;
  if (n > kKey) n = kKey;
  std::memset(SF, 0, sizeof SF);
  std::memcpy(SF, b + 1, n);
  lS = n;
  if (lineOf(offset) == kPhoneLine) prFone();
}

alignas(4096) unsigned char moveBuf[1 << 20];  // scratch for block moves; holds nothing between calls
constexpr long kMoveEntries = sizeof moveBuf / kEntry;
}  // namespace

void setSearchKey(const char* text, int n) {
  n = std::clamp(n, 0, 32);
  std::memcpy(SF, text, n);
  SF[n] = 0;
  SF[kKey] = 0;
  lS = n;
}

void prFone() {
  char keep[33];
  int n = 0;
  for (int i = 0; i < std::min(lS, 32); ++i)
    if ((SF[i] >= '0' && SF[i] <= '9') || SF[i] == '+') keep[n++] = SF[i];
  for (int i = 0; i < n; ++i) SF[i] = keep[n - 1 - i];
  SF[n] = 0;
  lS = n;
}

int StrCmp(const char* a, const char* b) {
  for (int k = 0; k < std::min(lS, kKey); ++k) {
    signed char x = static_cast<signed char>(a[k]), y = static_cast<signed char>(b[k]);
    if (x != y) return x > y ? 1 : -1;
    if (x == 0) return 0;
  }
  return 0;
}

void getIndexEntry() {
  std::memset(XE, 0, sizeof XE);
  if (ix >= 0) preadStore(FX, XE, kKey, static_cast<long>(ix) * kEntry);
  XE[kKey] = 0;
}

int getRecNum() {
  if (ix < 1 || ix > IX) return 0;
  unsigned char b[4] = {};
  preadStore(FX, b, 4, static_cast<long>(ix) * kEntry + kEntryRec);
  int r = static_cast<int>(getBE32(b));
  return r >= 1 && r <= RD ? r : 0;
}

// Entries are moved in blocks of up to 1 MiB, from the far end of the range so that
// nothing is overwritten before it is read: the file ends exactly as after moving
// the entries one at a time.
void shiftUp(int a, int b) {
  if (a <= b || b < 0) return;
  for (long hi = a; hi > b;) {
    long lo = std::max(static_cast<long>(b), hi - kMoveEntries);
    long bytes = (hi - lo) * kEntry;
    preadStore(FX, moveBuf, bytes, lo * kEntry);
    if (!pwriteStore(FX, moveBuf, bytes, (lo + 1) * kEntry)) return;
    hi = lo;
  }
}

void shiftDn(int a, int b) {
  if (a >= b || a < 0) return;
  for (long lo = a + 1L; lo <= b;) {
    long hi = std::min(b + 1L, lo + kMoveEntries);
    long bytes = (hi - lo) * kEntry;
    preadStore(FX, moveBuf, bytes, lo * kEntry);
    if (!pwriteStore(FX, moveBuf, bytes, (lo - 1) * kEntry)) return;
    lo = hi;
  }
}

namespace {
// Entries of FX that a search walks: IX, or those the file holds when it ends before
// entry IX, so that a damaged count never walks through entries that are not there.
int walkable() {
  long held = entriesHeld(FX);
  return IX <= held ? IX : static_cast<int>(std::max(held, 0L));
}
}  // namespace

void search() {
  lS = std::clamp(lS, 0, 32);
  for (int i = lS; i <= kKey; ++i) SF[i] = 0;
  Walk w(FX);
  const int n = walkable();
  SR = 1;
  ix = n / 2;
  int s = ix;
  for (;;) {
    s /= 2;
    if (s == 0) break;
    int c = w.cmp(ix);
    if (c == 0) {
      SR = 0;
      break;
    }
    ix += c > 0 ? s : -s;
  }
  bool up = false, down = false;
  while (SR == 1 && !(up && down)) {
    int c = w.cmp(ix);
    if (c == 0) {
      SR = 0;
    } else if (c > 0) {
      if (++ix > n) SR = 2;
      up = true;
    } else {
      if (--ix <= 0) {
        ix = 1;
        SR = 3;
      }
      down = true;
    }
  }
  if (SR == 0 && HL == 0) {
    while (ix > 1 && w.cmp(ix - 1) == 0) --ix;
  } else if (SR <= 1) {
    while (ix <= n && w.cmp(ix) >= 0) ++ix;
  }
  constexpr StoreNote kResult[4] = {StoreNote::kExactMatch, StoreNote::kNearestMatch, StoreNote::kHitTop,
                                    StoreNote::kHitBottom};
  notifyStore(kResult[SR]);
}

int idxRec() {
  HL = 0;
  search();
  if (SR != 0) {
    notifyStore(StoreNote::kIndexCorrupt);
    ix = 0;
    return 0;
  }
  Walk w(FX);
  const int n = walkable();
  while (ix <= n && w.rec(ix) != rd) ++ix;
  if (ix > n) {
    notifyStore(StoreNote::kIndexCorrupt);
    ix = 0;
    return 0;
  }
  if (w.cmp(ix) != 0) {
    notifyStore(StoreNote::kIndexCorrupt);
    return 0;
  }
  return ix;
}

void insertionSearch() {
  lS = std::clamp(lS, 0, kKey);
  for (int i = lS; i <= kKey; ++i) SF[i] = 0;
  lS = kKey;
  HL = 1;
  search();
}

bool putEntry(int i) {
  unsigned char r[4];
  putBE32(r, static_cast<unsigned>(rd));
  long at = static_cast<long>(i) * kEntry;
  return i >= 0 && pwriteStore(FX, SF, kKey, at) && pwriteStore(FX, r, 4, at + kEntryRec);
}

void readKey(int i) { lineToSF(recordAt(rd) + nameLineAt(XF[i])); }

void slotKey(const unsigned char* slot, int i, unsigned char* key) {
  const unsigned char* line = slot + nameLineAt(XF[i]);
  int n = std::min<int>(line[0], kKey);
  std::memset(key, 0, kKey);
  if (XF[i] != kPhoneLine) {
    std::memcpy(key, line + 1, n);
    return;
  }
  std::memcpy(SF, line + 1, n);
  lS = n;
  prFone();
  std::memcpy(key, SF, lS);
}

void shiftIX(int offset, const char* text, int n) {
  if (offset < 0 || !FX) return;
  lineToSF(offset);
  if (idxRec() == 0) return;
  markIndexUpdate(StoreWork::kEdit);  // cleared once the line itself is saved and synced
  int old = ix;
  setSearchKey(text, n);
  if (lineOf(offset) == kPhoneLine) prFone();
  insertionSearch();
  int p = ix, t = old;
  if (p < old) {
    shiftUp(old, p);
    t = p;
  } else if (p > old) {
    t = p - 1;
    shiftDn(old, t);
  }
  putEntry(t);
  flushStore(FX);
}
