#include "store/index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "store/journal.h"
#include "store/record.h"

long entriesHeld(const Store& s, StoreFile f) { return fileLength(s, f) / kEntry - 1; }

void readIndexCapacity(Store& s) { s.indexCapacity = static_cast<int>(entriesHeld(s, StoreFile::kNameIndex)); }

void growIndexFiles(Store& s) {
  while (s.indexCapacity <= s.indexCount) {
    int before = s.indexCapacity;
    // The three grow together or not at all: when one cannot, those that did are cut
    // back (appendZeros cuts back the one that failed).
    long lengths[kIndexes];
    int grown = 0;
    for (int i = 0; i < kIndexes; ++i) lengths[i] = fileLength(s, indexFile(i));
    while (grown < kIndexes && appendZeros(s, indexFile(grown), kIndexGrowth)) ++grown;
    for (int i = 0; grown < kIndexes && i < grown; ++i) resizeStore(s, indexFile(i), lengths[i]);
    readIndexCapacity(s);
    if (grown < kIndexes || s.indexCapacity <= before) return;
  }
}

namespace {
// A key as a search compares it: 16 bytes, zero after its characters, and how many of
// them a comparison looks at.
struct Key {
  char bytes[kKey + 1] = {};
  int length = 0;
};

Key prefixKey(std::string_view text) {
  Key k;
  k.length = static_cast<int>(std::min<size_t>(text.size(), kSearchTextMax));
  std::memcpy(k.bytes, text.data(), static_cast<size_t>(std::min(k.length, kKey)));
  return k;
}

// The whole key, zero-padded to 16: compared to its end.
Key wholeKey(std::string_view text) {
  Key k = prefixKey(text.substr(0, std::min<size_t>(text.size(), kKey)));
  k.length = kKey;
  return k;
}

// Entries are read straight from the index file in blocks. A walk that steps to the
// neighbour of what it last read gets a block four times larger each time, so a long
// run of equal keys costs a few reads instead of one per entry. Nothing read outlives
// the operation that reads it. The blocks go to the store's scratch, which a walk takes
// for as long as it lives (a second walk alive at the same time gets its own), so that
// a search, made three times by every NEW, sets up no 64 KiB of its own.
struct Walk {
  const Store& s;
  StoreFile f;
  long lo = 0, n = 0;  // entries lo .. lo+n-1 are in buf
  long grow = 1;
  static constexpr long kMax = 2048;     // entries per block at most (64 KiB)
  std::unique_ptr<unsigned char[]> own;  // only while another walk holds the scratch
  unsigned char* buf;

  Walk(const Store& store, int index) : s(store), f(indexFile(index)) {
    Store::Scratch& scratch = s.scratch;
    if (std::exchange(scratch.entriesTaken, true)) {
      own.reset(new unsigned char[kMax * kEntry]);
      buf = own.get();
    } else {
      if (!scratch.entries) scratch.entries.reset(new unsigned char[kMax * kEntry]);
      buf = scratch.entries.get();
    }
  }
  ~Walk() {
    if (!own) s.scratch.entriesTaken = false;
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
    storeRead(s, f, buf, n * kEntry, lo * kEntry);
    return buf + (i - lo) * kEntry;
  }
  // Compares the key with the key of entry i. The header entry (position 0) never
  // matches and counts as smaller than every search key.
  int cmp(const Key& key, long i) {
    if (i <= 0) return 1;
    char entry[kKey + 1];
    std::memcpy(entry, at(i), kKey);
    entry[kKey] = 0;
    return compareKeys(key.bytes, entry, key.length);
  }
  int rec(long i) { return static_cast<int>(getBE32(at(i) + kEntryRec)); }
};

// Entries of index i that a search walks: indexCount, or those the file holds when it ends
// before entry indexCount, so that a damaged count never walks through entries that are not there.
int walkable(const Store& s, int i) {
  long held = entriesHeld(s, indexFile(i));
  return s.indexCount <= held ? s.indexCount : static_cast<int>(std::max(held, 0L));
}

SearchHit search(const Store& s, int i, const Key& key, SearchKind mode) {
  Walk w(s, i);
  const int n = walkable(s, i);
  SearchHit hit{n / 2, SearchOutcome::kNearest};
  int& pos = hit.position;
  int step = pos;
  for (;;) {
    step /= 2;
    if (step == 0) break;
    int c = w.cmp(key, pos);
    if (c == 0) {
      hit.outcome = SearchOutcome::kExact;
      break;
    }
    pos += c > 0 ? step : -step;
  }
  bool up = false, down = false;
  while (hit.outcome == SearchOutcome::kNearest && !(up && down)) {
    int c = w.cmp(key, pos);
    if (c == 0) {
      hit.outcome = SearchOutcome::kExact;
    } else if (c > 0) {
      if (++pos > n) hit.outcome = SearchOutcome::kPastLastEntry;
      up = true;
    } else {
      if (--pos <= 0) {
        pos = 1;
        hit.outcome = SearchOutcome::kBeforeFirstEntry;
      }
      down = true;
    }
  }
  if (hit.outcome == SearchOutcome::kExact && mode == SearchKind::kFirstMatch) {
    while (pos > 1 && w.cmp(key, pos - 1) == 0) --pos;
  } else if (hit.outcome == SearchOutcome::kExact || hit.outcome == SearchOutcome::kNearest) {
    while (pos <= n && w.cmp(key, pos) >= 0) ++pos;
  }
  constexpr StoreNote kNotes[4] = {StoreNote::kExactMatch, StoreNote::kNearestMatch, StoreNote::kPastLastEntry,
                                   StoreNote::kBeforeFirstEntry};
  s.tell(kNotes[static_cast<int>(hit.outcome)]);
  return hit;
}

// Name line of a name-line offset within its slot.
int nameLineOf(long offset) { return static_cast<int>(offset % kSlot / kNameLineBytes); }

// The key a name line gives as the record file holds it: its length byte, at most 16
// characters (zeros where the file ends), made a phone key for the phone line.
std::string lineKey(const Store& s, long offset) {
  unsigned char b[1 + kKey] = {};
  long got = storeRead(s, StoreFile::kRecords, b, sizeof b, offset);
  int n = got > 0 ? std::min<int>(b[0], kKey) : 0;
  std::string key(reinterpret_cast<const char*>(b + 1), static_cast<size_t>(n));
  return nameLineOf(offset) == kPhoneLine ? makePhoneKey(key) : key;
}

}  // namespace

std::string searchText(std::string_view text) { return std::string(text.substr(0, kSearchTextMax)); }

namespace {
// The digits and '+' of the first n characters of text, in reverse order, into out (room
// for n); returns how many.
int reversedDigits(const char* text, int n, char* out) {
  int k = 0;
  for (int i = n - 1; i >= 0; --i)
    if ((text[i] >= '0' && text[i] <= '9') || text[i] == '+') out[k++] = text[i];
  return k;
}
}  // namespace

std::string makePhoneKey(std::string_view text) {
  char key[kSearchTextMax];
  int n = static_cast<int>(std::min<size_t>(text.size(), kSearchTextMax));
  return std::string(key, static_cast<size_t>(reversedDigits(text.data(), n, key)));
}

std::string indexKey(int i, std::string_view line) {
  return kIndexedLines[i] == kPhoneLine ? makePhoneKey(line) : searchText(line);
}

int compareKeys(const char* a, const char* b, int length) {
  for (int k = 0; k < std::min(length, kKey); ++k) {
    signed char x = static_cast<signed char>(a[k]), y = static_cast<signed char>(b[k]);
    if (x != y) return x > y ? 1 : -1;
    if (x == 0) return 0;
  }
  return 0;
}

SearchHit indexSearch(const Store& s, int i, std::string_view key, SearchKind kind) {
  return search(s, i, prefixKey(key), kind);
}

SearchHit insertionSearch(const Store& s, int i, std::string_view key) {
  return search(s, i, wholeKey(key), SearchKind::kInsertionPoint);
}

std::string readEntryKey(const Store& s, int i, int position) {
  char key[kKey + 1] = {};
  if (position >= 0) storeRead(s, indexFile(i), key, kKey, static_cast<long>(position) * kEntry);
  return key;
}

int readEntryRecord(const Store& s, int i, int position) {
  if (position < 1 || position > s.indexCount) return 0;
  unsigned char b[4] = {};
  storeRead(s, indexFile(i), b, 4, static_cast<long>(position) * kEntry + kEntryRec);
  int r = static_cast<int>(getBE32(b));
  return r >= 1 && r <= s.recordCount ? r : 0;
}

// A shift is one move of the entries between its ends through the seam: the file ends as
// after moving the entries one at a time.
bool shiftEntriesUp(Store& s, int i, int a, int b) {
  if (a <= b || b < 0) return true;
  return storeMove(s, indexFile(i), static_cast<long>(b) * kEntry, (b + 1L) * kEntry,
                   static_cast<long>(a - b) * kEntry);
}

bool shiftEntriesDown(Store& s, int i, int a, int b) {
  if (a >= b || a < 0) return true;
  return storeMove(s, indexFile(i), (a + 1L) * kEntry, static_cast<long>(a) * kEntry,
                   static_cast<long>(b - a) * kEntry);
}

bool writeIndexEntry(Store& s, int i, int position, std::string_view key, int record) {
  Key k = wholeKey(key);
  unsigned char r[4];
  putBE32(r, static_cast<unsigned>(record));
  long at = static_cast<long>(position) * kEntry;
  StoreFile f = indexFile(i);
  return position >= 0 && storeWrite(s, f, k.bytes, kKey, at) && storeWrite(s, f, r, 4, at + kEntryRec);
}

int findRecordEntry(const Store& s, int i, std::string_view key, int r, int* left) {
  int stopped = 0;
  int found = 0;
  Key k = prefixKey(key);
  SearchHit hit = search(s, i, k, SearchKind::kFirstMatch);
  if (hit.outcome != SearchOutcome::kExact) {
    s.tell(StoreNote::kIndexCorrupt);
  } else {
    Walk w(s, i);
    const int n = walkable(s, i);
    stopped = hit.position;
    while (stopped <= n && w.rec(stopped) != r) ++stopped;
    if (stopped > n) {
      s.tell(StoreNote::kIndexCorrupt);
      stopped = 0;
    } else if (w.cmp(k, stopped) != 0) {
      s.tell(StoreNote::kIndexCorrupt);
    } else {
      found = stopped;
    }
  }
  if (left) *left = stopped;
  return found;
}

std::string readRecordKey(const Store& s, int i, int r) {
  return lineKey(s, recordAt(r) + nameLineAt(kIndexedLines[i]));
}

void slotKey(const unsigned char* slot, int i, unsigned char* key) {
  const unsigned char* line = slot + nameLineAt(kIndexedLines[i]);
  int n = std::min<int>(line[0], kKey);
  std::memset(key, 0, kKey);
  if (kIndexedLines[i] != kPhoneLine) {
    std::memcpy(key, line + 1, n);
    return;
  }
  reversedDigits(reinterpret_cast<const char*>(line + 1), n, reinterpret_cast<char*>(key));
}

EntryMove moveRecordEntry(Store& s, int i, int r, std::string_view newText) {
  EntryMove move;
  if (i < 0 || i >= kIndexes || r < 0 || s.fd[static_cast<int>(indexFile(i))] < 0)
    return {{WriteResult::kNothing}, std::nullopt};
  int old = 0;
  int found = findRecordEntry(s, i, readRecordKey(s, i, r), r, &old);
  move.left = IndexPlace{static_cast<IndexId>(i), old};
  if (found == 0) {
    move.result = {WriteResult::kRefused};
    return move;
  }
  // Cleared once the line itself is saved and synced.
  if (!markIndexUpdate(s, StoreWork::kEdit)) {
    move.result = writeResult(s, false);
    return move;
  }
  std::string key = indexKey(i, newText);
  int p = insertionSearch(s, i, key).position;
  move.left->entry = p;
  int t = old;
  bool ok = true;
  if (p < old) {
    ok = shiftEntriesUp(s, i, old, p);
    t = p;
  } else if (p > old) {
    t = p - 1;
    ok = shiftEntriesDown(s, i, old, t);
  }
  ok = writeIndexEntry(s, i, t, key, r) && ok;
  flushStore(s, indexFile(i));
  if (!ok) keepIndexUpdate(s);  // the line is not saved after it; a rebuild puts the index right
  move.result = writeResult(s, ok);
  return move;
}
