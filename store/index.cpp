#include "store/index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "store/journal.h"
#include "store/notify.h"
#include "store/record.h"

FILE* nameIndexFile = nullptr;
FILE* postIndexFile = nullptr;
FILE* phoneIndexFile = nullptr;
FILE* currentIndex = nullptr;
FILE* indexFiles[kIndexes] = {nullptr, nullptr, nullptr};
int indexCount = 0;
int indexCapacity = 0;

long entriesHeld(FILE* f) { return fileLength(f) / kEntry - 1; }

void readIndexCapacity() { indexCapacity = static_cast<int>(entriesHeld(nameIndexFile)); }

void growIndexFiles() {
  while (indexCapacity <= indexCount) {
    int before = indexCapacity;
    for (FILE* f : indexFiles) appendZeros(f, kIndexGrowth);
    readIndexCapacity();
    if (indexCapacity <= before) return;
  }
}

char searchKey[33];
int searchKeyLength = 0;
char lastEntryKey[17];
int entryPos = 0;
int searchOutcome = kSearchExact;
int searchMode = kFirstMatch;

namespace {
// Entries are read straight from the file descriptor in blocks. A walk that steps to
// the neighbour of what it last read gets a block four times larger each time, so a
// long run of equal keys costs a few reads instead of one per entry. Nothing read
// outlives the operation that reads it. The blocks go to one scratch area that a walk
// takes for as long as it lives (a second walk alive at the same time gets its own),
// so that a search, made three times by every NEW, sets up no 64 KiB of stack.
constexpr long kWalkMax = 2048;  // entries per block at most (64 KiB)
alignas(64) unsigned char walkScratch[kWalkMax * kEntry];
bool walkScratchTaken = false;

struct Walk {
  FILE* f;
  long lo = 0, n = 0;  // entries lo .. lo+n-1 are in buf
  long grow = 1;
  static constexpr long kMax = kWalkMax;
  std::unique_ptr<unsigned char[]> own;  // only while another walk holds the scratch
  unsigned char* buf;

  explicit Walk(FILE* file) : f(file) {
    if (std::exchange(walkScratchTaken, true)) own.reset(new unsigned char[kMax * kEntry]);
    buf = own ? own.get() : walkScratch;
  }
  ~Walk() {
    if (!own) walkScratchTaken = false;
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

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
  // Compares searchKey with the key of entry i, leaving that key in lastEntryKey. The header entry
  // (position 0) never matches and counts as smaller than every search key.
  int cmp(long i) {
    if (i <= 0) return 1;
    std::memcpy(lastEntryKey, at(i), kKey);
    lastEntryKey[kKey] = 0;
    return compareKeys(searchKey, lastEntryKey);
  }
  int rec(long i) { return static_cast<int>(getBE32(at(i) + kEntryRec)); }
};

// Line number of a name-line offset within its slot.
int lineOf(long offset) { return static_cast<int>(offset % kSlot / kNameLineBytes); }

// Reads a name line's text (length byte, at most 16 characters) into searchKey as a key.
void lineToSearchKey(long offset) {
  unsigned char b[1 + kKey] = {};
  long got = preadStore(recordFile, b, sizeof b, offset);
  int n = got > 0 ? b[0] : 0;
  if (n > kKey) n = kKey;
  std::memset(searchKey, 0, sizeof searchKey);
  std::memcpy(searchKey, b + 1, n);
  searchKeyLength = n;
  if (lineOf(offset) == kPhoneLine) makePhoneKey();
}

alignas(4096) unsigned char moveBuf[1 << 20];  // scratch for block moves; holds nothing between calls
constexpr long kMoveEntries = sizeof moveBuf / kEntry;
}  // namespace

void setSearchKey(const char* text, int n) {
  n = std::clamp(n, 0, 32);
  std::memcpy(searchKey, text, n);
  searchKey[n] = 0;
  searchKey[kKey] = 0;
  searchKeyLength = n;
}

void makePhoneKey() {
  char keep[33];
  int n = 0;
  for (int i = 0; i < std::min(searchKeyLength, 32); ++i)
    if ((searchKey[i] >= '0' && searchKey[i] <= '9') || searchKey[i] == '+') keep[n++] = searchKey[i];
  for (int i = 0; i < n; ++i) searchKey[i] = keep[n - 1 - i];
  searchKey[n] = 0;
  searchKeyLength = n;
}

int compareKeys(const char* a, const char* b) {
  for (int k = 0; k < std::min(searchKeyLength, kKey); ++k) {
    signed char x = static_cast<signed char>(a[k]), y = static_cast<signed char>(b[k]);
    if (x != y) return x > y ? 1 : -1;
    if (x == 0) return 0;
  }
  return 0;
}

void readEntryKey() {
  std::memset(lastEntryKey, 0, sizeof lastEntryKey);
  if (entryPos >= 0) preadStore(currentIndex, lastEntryKey, kKey, static_cast<long>(entryPos) * kEntry);
  lastEntryKey[kKey] = 0;
}

int readEntryRecord() {
  if (entryPos < 1 || entryPos > indexCount) return 0;
  unsigned char b[4] = {};
  preadStore(currentIndex, b, 4, static_cast<long>(entryPos) * kEntry + kEntryRec);
  int r = static_cast<int>(getBE32(b));
  return r >= 1 && r <= recordCount ? r : 0;
}

// Entries are moved in blocks of up to 1 MiB, from the far end of the range so that
// nothing is overwritten before it is read: the file ends exactly as after moving
// the entries one at a time.
bool shiftEntriesUp(int a, int b) {
  if (a <= b || b < 0) return true;
  for (long hi = a; hi > b;) {
    long lo = std::max(static_cast<long>(b), hi - kMoveEntries);
    long bytes = (hi - lo) * kEntry;
    preadStore(currentIndex, moveBuf, bytes, lo * kEntry);
    if (!pwriteStore(currentIndex, moveBuf, bytes, (lo + 1) * kEntry)) return false;
    hi = lo;
  }
  return true;
}

bool shiftEntriesDown(int a, int b) {
  if (a >= b || a < 0) return true;
  for (long lo = a + 1L; lo <= b;) {
    long hi = std::min(b + 1L, lo + kMoveEntries);
    long bytes = (hi - lo) * kEntry;
    preadStore(currentIndex, moveBuf, bytes, lo * kEntry);
    if (!pwriteStore(currentIndex, moveBuf, bytes, (lo - 1) * kEntry)) return false;
    lo = hi;
  }
  return true;
}

namespace {
// Entries of currentIndex that a search walks: indexCount, or those the file holds when it ends before
// entry indexCount, so that a damaged count never walks through entries that are not there.
int walkable() {
  long held = entriesHeld(currentIndex);
  return indexCount <= held ? indexCount : static_cast<int>(std::max(held, 0L));
}
}  // namespace

void indexSearch() {
  searchKeyLength = std::clamp(searchKeyLength, 0, 32);
  for (int i = searchKeyLength; i <= kKey; ++i) searchKey[i] = 0;
  Walk w(currentIndex);
  const int n = walkable();
  searchOutcome = kSearchNearest;
  entryPos = n / 2;
  int s = entryPos;
  for (;;) {
    s /= 2;
    if (s == 0) break;
    int c = w.cmp(entryPos);
    if (c == 0) {
      searchOutcome = kSearchExact;
      break;
    }
    entryPos += c > 0 ? s : -s;
  }
  bool up = false, down = false;
  while (searchOutcome == kSearchNearest && !(up && down)) {
    int c = w.cmp(entryPos);
    if (c == 0) {
      searchOutcome = kSearchExact;
    } else if (c > 0) {
      if (++entryPos > n) searchOutcome = kSearchHitTop;
      up = true;
    } else {
      if (--entryPos <= 0) {
        entryPos = 1;
        searchOutcome = kSearchHitBottom;
      }
      down = true;
    }
  }
  if (searchOutcome == kSearchExact && searchMode == kFirstMatch) {
    while (entryPos > 1 && w.cmp(entryPos - 1) == 0) --entryPos;
  } else if (searchOutcome <= kSearchNearest) {
    while (entryPos <= n && w.cmp(entryPos) >= 0) ++entryPos;
  }
  constexpr StoreNote kResult[4] = {StoreNote::kExactMatch, StoreNote::kNearestMatch, StoreNote::kHitTop,
                                    StoreNote::kHitBottom};
  notifyStore(kResult[searchOutcome]);
}

int findRecordEntry() {
  searchMode = kFirstMatch;
  indexSearch();
  if (searchOutcome != kSearchExact) {
    notifyStore(StoreNote::kIndexCorrupt);
    entryPos = 0;
    return 0;
  }
  Walk w(currentIndex);
  const int n = walkable();
  while (entryPos <= n && w.rec(entryPos) != currentRecord) ++entryPos;
  if (entryPos > n) {
    notifyStore(StoreNote::kIndexCorrupt);
    entryPos = 0;
    return 0;
  }
  if (w.cmp(entryPos) != 0) {
    notifyStore(StoreNote::kIndexCorrupt);
    return 0;
  }
  return entryPos;
}

void insertionSearch() {
  searchKeyLength = std::clamp(searchKeyLength, 0, kKey);
  for (int i = searchKeyLength; i <= kKey; ++i) searchKey[i] = 0;
  searchKeyLength = kKey;
  searchMode = kInsertionPoint;
  indexSearch();
}

bool writeIndexEntry(int i) {
  unsigned char r[4];
  putBE32(r, static_cast<unsigned>(currentRecord));
  long at = static_cast<long>(i) * kEntry;
  return i >= 0 && pwriteStore(currentIndex, searchKey, kKey, at) && pwriteStore(currentIndex, r, 4, at + kEntryRec);
}

void readRecordKey(int i) { lineToSearchKey(recordAt(currentRecord) + nameLineAt(kIndexedLines[i])); }

void slotKey(const unsigned char* slot, int i, unsigned char* key) {
  const unsigned char* line = slot + nameLineAt(kIndexedLines[i]);
  int n = std::min<int>(line[0], kKey);
  std::memset(key, 0, kKey);
  if (kIndexedLines[i] != kPhoneLine) {
    std::memcpy(key, line + 1, n);
    return;
  }
  std::memcpy(searchKey, line + 1, n);
  searchKeyLength = n;
  makePhoneKey();
  std::memcpy(key, searchKey, searchKeyLength);
}

void moveRecordEntry(int offset, const char* text, int n) {
  if (offset < 0 || !currentIndex) return;
  lineToSearchKey(offset);
  if (findRecordEntry() == 0) return;
  markIndexUpdate(StoreWork::kEdit);  // cleared once the line itself is saved and synced
  int old = entryPos;
  setSearchKey(text, n);
  if (lineOf(offset) == kPhoneLine) makePhoneKey();
  insertionSearch();
  int p = entryPos, t = old;
  if (p < old) {
    shiftEntriesUp(old, p);
    t = p;
  } else if (p > old) {
    t = p - 1;
    shiftEntriesDown(old, t);
  }
  writeIndexEntry(t);
  flushStore(currentIndex);
}
