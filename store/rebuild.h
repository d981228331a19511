// The index integrity check and the rebuild of the three indexes and the deleted list
// from the record file.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "store/layout.h"
#include "store/storeio.h"

// What the integrity check found.
struct IntegrityResult {
  bool indexOk[kIndexes] = {true, true, true};  // index i (0 search code, 1 post code, 2 phone) in order
  // The record count is one a store can have, its slot lies whole inside the file and no
  // slot after it holds a record.
  bool recordsOk = true;
  int count = 0;          // the header's record count
  int repairedCount = 0;  // what a rebuild sets it to (store/walk.h, repairedRecordCount)
  bool reportWritten = true;
  bool ok() const { return indexOk[0] && indexOk[1] && indexOk[2] && recordsOk; }
};
// Writes "reports/idxerr.txt" with every entry that is out of order (or an entry count
// the file cannot hold), then a line when the record count is impossible or a slot
// after it holds a record. `reportWritten` tells whether the report was written whole.
IntegrityResult checkIndexes(Store& store);

struct RebuildResult {
  enum Outcome {
    kDone,         // the indexes and the deleted list are new, with their counts
    kNoRoom,       // the files or the journal could not grow: nothing was changed
    kWriteFailed,  // a write failed: the indexes are left for a rebuild (inside a journalled
                   // operation, the caller's rollback puts them back)
  } outcome = kDone;
  int error = 0;  // the errno of the failure (ENOSPC for a full disk); 0 when done
  bool operator==(Outcome o) const { return outcome == o; }
};
// The record count in the header before a rebuild and the one it set: they differ when
// the header's count was impossible or lower than the last slot holding a record.
struct CountRepair {
  int before = 0, after = 0;
};
// Rebuilds the three indexes and the deleted list from the deleted flags and indexed
// lines of the record file, first setting the record count to repairedRecordCount
// (store/walk.h) and making a cut-off last slot whole. One pass over the records, each
// file written once. Under the index-update mark: a kill or a power cut leaves a store
// that the next start rebuilds again, the record count and the deleted list durable
// when it returns, the indexes when the store is next settled (settleIndexes).
// *repair, when given, gets the counts. Called inside a journalled operation (journalActive), it
// keeps what it overwrites in that operation's journal and leaves the commit or the
// rollback, also after a failure, to the caller.
RebuildResult rebuildIndexes(Store& store, CountRepair* repair = nullptr);

// An index entry as the rebuild sorts it: the key turned into two numbers whose unsigned
// order is the order of whole keys (signed bytes, ending where both keys end), and the
// record number, which orders entries with equal keys.
struct SortEntry {
  uint64_t hi, lo;
  int32_t rec;
};
// Inline: the checks turn every entry of the three indexes into one.
inline SortEntry sortEntryOf(const unsigned char* key, int32_t rec) {
  uint64_t w[2];
  std::memcpy(w, key, 16);
  w[0] = __builtin_bswap64(w[0]);  // the first key byte becomes the most significant
  w[1] = __builtin_bswap64(w[1]);
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kTop = 0x8080808080808080ULL;
  // The key ends at its first zero byte: every byte after it counts as zero.
  for (int i = 0; i < 2; ++i) {
    uint64_t zeros = ~(((w[i] & kLow7) + kLow7) | w[i] | kLow7);  // 0x80 in each zero byte
    if (zeros) {
      int keep = __builtin_clzll(zeros) & ~7;  // bits before the first zero byte
      w[i] = keep ? w[i] & ~(~0ULL >> keep) : 0;
      if (i == 0) w[1] = 0;
      break;
    }
  }
  return {w[0] ^ kTop, w[1] ^ kTop, rec};  // signed byte order as unsigned order
}
void sortEntryKey(const SortEntry& e, unsigned char* key);  // the 16 key bytes back
bool operator<(const SortEntry& a, const SortEntry& b);

// Visits entries 1..n of an index file, read in blocks of 64 KiB: visit(j, entry,
// outOfOrder) gets the entry number, its 32 bytes and whether its whole key sorts before
// the previous entry's (never so for entry 1), in the order the rebuild sorts them
// (that of compareKeys over 16 characters). A template, so that the visit is inlined: the
// check of a million-entry index costs little more than reading it. ahead(entry), when
// given, is shown each entry a few places before its visit, for a visit that looks
// elsewhere by the entry (its record) to fetch that memory early.
struct NoLookAhead {
  void operator()(const unsigned char*) const {}
};
template <class Visit, class Ahead = NoLookAhead>
void visitIndexEntries(const Store& store, StoreFile f, long n, Visit visit, Ahead ahead = {}) {
  constexpr long kBlockEntries = 2048, kAhead = 8;
  std::vector<unsigned char> buf(static_cast<size_t>(std::clamp(n, 0L, kBlockEntries)) * kEntry);
  SortEntry prev{};
  for (long first = 1; first <= n; first += kBlockEntries) {
    long count = std::min(kBlockEntries, n - first + 1);
    storeRead(store, f, buf.data(), count * kEntry, first * kEntry);
    for (long k = 0; k < std::min(kAhead, count); ++k) ahead(buf.data() + k * kEntry);
    for (long k = 0; k < count; ++k) {
      const unsigned char* entry = buf.data() + k * kEntry;
      if (k + kAhead < count) ahead(entry + kAhead * kEntry);
      SortEntry e = sortEntryOf(entry, 0);
      visit(first + k, entry, first + k > 1 && (e.hi < prev.hi || (e.hi == prev.hi && e.lo < prev.lo)));
      prev = e;
    }
  }
}
