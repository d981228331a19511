// The index integrity check and the rebuild of the three indexes and the deleted list
// from the record file.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "store/layout.h"
#include "store/record.h"

// Writes "reports/idxerr.txt" with every entry that is out of order (or an entry count
// the file cannot hold); ok[i] tells whether index i (0 search code, 1 post code, 2
// phone) was found in order. currentIndex is left at the phone index. Returns whether the report
// was written.
bool checkIndexes(bool ok[3]);


enum class RebuildResult {
  kDone,         // the indexes and the deleted list are new, with their counts
  kNoRoom,       // the files could not grow: nothing was changed
  kWriteFailed,  // a write failed: the counts are left at -1 for the check to report
};
// Rebuilds the three indexes and the deleted list from the deleted flags and indexed
// lines of the record file.
RebuildResult rebuildIndexes();

// An index entry as the rebuild sorts it: the key turned into two numbers whose unsigned
// order is the order of whole keys (signed bytes, ending where both keys end), and the
// record number, which orders entries with equal keys.
struct SortEntry {
  uint64_t hi, lo;
  int32_t rec;
};
SortEntry makeSortEntry(const unsigned char* key, int32_t rec);
void entryKey(const SortEntry& e, unsigned char* key);  // the 16 key bytes back
bool operator<(const SortEntry& a, const SortEntry& b);

// Visits entries 1..n of an index file, read in blocks of 64 KiB: visit(j, entry,
// outOfOrder) gets the entry number, its 32 bytes and whether its whole key sorts before
// the previous entry's (never so for entry 1), in the order the rebuild sorts them
// (that of compareKeys over 16 characters). A template, so that the visit is inlined: the
// check of a million-entry index costs little more than reading it.
template <class Visit>
void visitIndexEntries(FILE* f, long n, Visit visit) {
  constexpr long kBlockEntries = 2048;
  std::vector<unsigned char> buf(kBlockEntries * kEntry);
  SortEntry prev{};
  for (long first = 1; first <= n; first += kBlockEntries) {
    long count = std::min(kBlockEntries, n - first + 1);
    preadStore(f, buf.data(), count * kEntry, first * kEntry);
    for (long k = 0; k < count; ++k) {
      const unsigned char* entry = buf.data() + k * kEntry;
      SortEntry e = makeSortEntry(entry, 0);
      visit(first + k, entry, first + k > 1 && (e.hi < prev.hi || (e.hi == prev.hi && e.lo < prev.lo)));
      prev = e;
    }
  }
}
