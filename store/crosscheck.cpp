#include "store/crosscheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "store/index.h"
#include "store/rebuild.h"
#include "store/storeio.h"

namespace {
constexpr unsigned char kNotHeld = 0, kLive = 1, kDeleted = 2;

struct Scan {
  std::vector<unsigned char> state;  // by record: kNotHeld, kLive, kDeleted
  // 16 bytes per record for each index, one index after the other: an index's comparison
  // looks its records' keys up in the order of its entries, which is no order of the
  // records, so each index's keys are kept together to stay in the processor's cache.
  std::vector<unsigned char> keys;
  RecordTally tally;
  unsigned char* key(int i, int r) { return &keys[(static_cast<size_t>(i) * state.size() + r) * kKey]; }
};

void compareIndex(const Store& store, int recordCount, Scan& s, int i, const DifferenceVisit& visit) {
  const StoreFile f = indexFile(i);
  unsigned char head[4];
  storeRead(store, f, head, 4, 0);  // what a file too short for its count lacks reads as zeros
  int count = static_cast<int>(getBE32(head));
  long held = entriesHeld(store, f);
  if (count < 0 || count > held) visit({IndexDifference::kCountPastFile, f, 0, 0, count, held < 0 ? 0 : held});
  if (count != s.tally.live && count >= 0) visit({IndexDifference::kCountNotLive, f, 0, 0, count, s.tally.live});
  std::vector<bool> seen(s.state.size(), false);
  unsigned char prev[kKey] = {};
  visitIndexEntries(
      store, f, std::max(0L, std::min<long>(count, held)),
      [&](long j, const unsigned char* entry, bool outOfOrder) {
        if (outOfOrder) visit({IndexDifference::kOrder, f, j, 0, 0, 0, entry, prev});
        std::memcpy(prev, entry, kKey);
        int r = static_cast<int>(getBE32(entry + kEntryRec));
        if (r < 1 || r > recordCount) {
          visit({IndexDifference::kNumber, f, j, r, 0, 0, entry});
          return;
        }
        if (s.state[r] != kLive) {
          visit({s.state[r] == kDeleted ? IndexDifference::kDeletedRecord : IndexDifference::kAbsentRecord, f, j, r,
                 0, 0, entry});
          return;
        }
        if (seen[r]) {
          visit({IndexDifference::kSecondEntry, f, j, r, 0, 0, entry});
          return;
        }
        seen[r] = true;
        const unsigned char* want = s.key(i, r);
        // Whole keys, to their end. The record's key is padded with zeros, so bytes that
        // match outright are equal keys; only a difference needs the comparison that
        // stops at the key's end.
        if (std::memcmp(entry, want, kKey) != 0 &&
            compareKeys(reinterpret_cast<const char*>(entry), reinterpret_cast<const char*>(want), kKey) != 0)
          visit({IndexDifference::kWrongKey, f, j, r, 0, 0, entry, want});
      },
      [&](const unsigned char* ahead) {  // the key of an entry further on, fetched while this one is compared
        int r = static_cast<int>(getBE32(ahead + kEntryRec));
        if (r >= 1 && r <= recordCount) __builtin_prefetch(s.key(i, r));
      });
  for (int r = 1; r <= recordCount; ++r)
    if (s.state[r] == kLive && !seen[r]) visit({IndexDifference::kMissingEntry, f, 0, r});
}

void compareDeleted(const Store& store, int recordCount, const Scan& s, const DifferenceVisit& visit) {
  const StoreFile f = StoreFile::kDeleted;
  if (store.deletedCount < 0 || store.deletedCount > store.deletedCapacity)
    visit({IndexDifference::kCountPastFile, f, 0, 0, store.deletedCount, std::max(0, store.deletedCapacity)});
  long n = std::max(0L, std::min<long>(store.deletedCount, store.deletedCapacity));
  std::vector<unsigned char> e(static_cast<size_t>(n) * kDeletedEntry);
  storeRead(store, f, e.data(), n * kDeletedEntry, kDeletedEntry);
  std::vector<bool> listed(s.state.size(), false);
  for (long j = 1; j <= n; ++j) {
    int r = static_cast<int>(getBE32(e.data() + (j - 1) * kDeletedEntry));
    if (r < 1 || r > recordCount) visit({IndexDifference::kNumber, f, j, r});
    else if (s.state[r] == kLive) visit({IndexDifference::kListedLive, f, j, r});
    else if (listed[r]) visit({IndexDifference::kListedTwice, f, j, r});
    else listed[r] = true;
  }
  for (int r = 1; r <= recordCount; ++r)
    if (s.state[r] == kDeleted && !listed[r]) visit({IndexDifference::kNotListed, f, 0, r});
}
}  // namespace

RecordTally compareIndexesWithRecords(const Store& store, int recordCount, const DifferenceVisit& visit,
                                      const SlotVisit* eachSlot) {
  recordCount = std::max(recordCount, 0);
  Scan s{std::vector<unsigned char>(static_cast<size_t>(recordCount) + 1, kNotHeld),
         std::vector<unsigned char>((static_cast<size_t>(recordCount) + 1) * kIndexes * kKey, 0),
         {}};
  long bytes = fileLength(store, StoreFile::kRecords);
  long held = bytes / kSlot + (bytes % kSlot ? 1 : 0) - 1;  // slots begun inside the file
  int last = static_cast<int>(std::min<long>(recordCount, held));
  if (last > 0)
    visitSlots(
        store, 1, last,
        [&](int r, const unsigned char* slot, long n) {
          if (n == kSlot) {  // only whole slots are held
            if (slot[0] & kDeletedFlag) {
              s.state[r] = kDeleted;
              ++s.tally.deleted;
            } else {
              s.state[r] = kLive;
              ++s.tally.live;
              for (int i = 0; i < kIndexes; ++i) slotKey(slot, i, s.key(i, r));
            }
          }
          return eachSlot && (*eachSlot)(r, slot, n);
        },
        eachSlot ? SlotReading::kCopied : SlotReading::kInPlace, slotParts(0, nameLineAt(kPhoneLine + 1)));
  for (int i = 0; i < kIndexes; ++i) compareIndex(store, recordCount, s, i, visit);
  compareDeleted(store, recordCount, s, visit);
  return s.tally;
}

long indexDifferences(const Store& store) {
  long slots = fileLength(store, StoreFile::kRecords) / kSlot - 1;
  int count = store.recordCount;
  if (count < 0 || count > kMaxRecords) count = static_cast<int>(std::clamp<long>(slots, 0, kMaxRecords));
  long found = 0;
  compareIndexesWithRecords(store, count, [&](const IndexDifference&) { ++found; });
  return found;
}
