/*
 * Works out, in memory, what a batch of removals and insertions does to each of the three sorted
 * index files, then journals and writes just the parts that differ. planIndexes reads the files
 * and fills an IndexPlan without writing anything; keepIndexes saves the bytes about to be
 * overwritten, and writeIndexes carries the plan out. They must run in that order on an otherwise
 * unchanged store, with journalSeal between the last two, since kept ranges count only once
 * sealed. Positions are 1-based: entry p starts at byte p * kEntry, after a head that begins with
 * the count.
 */
#include "store/indexbatch.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "store/index.h"
#include "store/journal.h"
#include "store/storeio.h"

namespace {
using Entry = std::array<unsigned char, kEntry>;

int recordOf(const unsigned char* e) { return static_cast<int>(getBE32(e + kEntryRec)); }
const char* keyOf(const unsigned char* e) { return reinterpret_cast<const char*>(e); }

Entry entryOf(const IndexInsert& in) {
  Entry e{};
  std::memcpy(e.data(), in.key, kKey);
  std::memcpy(e.data() + kKey, in.middle, sizeof in.middle);
  putBE32(e.data() + kEntryRec, static_cast<unsigned>(in.record));
  return e;
}

bool keyLess(const unsigned char* a, const unsigned char* b) { return compareKeys(keyOf(a), keyOf(b)) < 0; }

// The positions (0-based in v) of the first entry whose key is not less than e's, and of
// the first whose key is greater.
size_t lowerOf(const std::vector<Entry>& v, const Entry& e) {
  return static_cast<size_t>(
      std::lower_bound(v.begin(), v.end(), e,
                       [](const Entry& a, const Entry& b) { return keyLess(a.data(), b.data()); }) -
      v.begin());
}
size_t upperOf(const std::vector<Entry>& v, const Entry& e) {
  return static_cast<size_t>(
      std::upper_bound(v.begin(), v.end(), e,
                       [](const Entry& a, const Entry& b) { return keyLess(a.data(), b.data()); }) -
      v.begin());
}
}  // namespace

// On false the plan may be partly filled and must not be used.
bool planIndexes(const Store& s, const IndexChange& change, IndexPlan* plan, std::string* problem) {
  *plan = IndexPlan{};
  long count = s.indexCount;
  plan->newCount = s.indexCount;
  for (int i = 0; i < kIndexes; ++i) {
    IndexPlan::One& one = plan->index[i];
    StoreFile f = indexFile(i);
    long held = entriesHeld(s, f);
    // Past this check 0 <= count <= held, which the buffer size and the loop over the live entries
    // rely on.
    if (readHeaderCount(s, f) != count || count < 0 || held < count) {
      *problem = std::string(storeName(f)) + ": its count does not match the store's; run quorbanel-check --repair";
      return false;
    }
    // Reads the slots past the count too, because the scrub pass below looks for stale copies
    // there.
    std::vector<unsigned char> old(static_cast<size_t>(held) * kEntry);
    storeRead(s, f, old.data(), held * kEntry, kEntry);
    std::vector<Entry> kept;
    kept.reserve(static_cast<size_t>(count));
    for (long j = 0; j < count; ++j) {
      const unsigned char* e = &old[static_cast<size_t>(j) * kEntry];
      int r = recordOf(e);
      // foundAt takes positions in the old index, before anything moves, so they can serve later
      // as IndexInsert::place.
      bool out = change.remove.count(r) || change.removeIn[i].count(r);
      if (out || change.locate.count(r)) one.foundAt[r].push_back(static_cast<int>(j + 1));
      if (out) continue;
      Entry x;
      std::memcpy(x.data(), e, kEntry);
      kept.push_back(x);
    }
    std::vector<IndexInsert> ins;
    for (const IndexInsert& in : change.insert)
      if (in.index == i) ins.push_back(in);
    bool placed = std::any_of(ins.begin(), ins.end(), [](const IndexInsert& in) { return in.place > 0; });
    std::vector<Entry> now;
    if (placed) {
      // Few entries, each at its place when that keeps the order: in the order of their
      // places, so that each lands where it was.
      std::stable_sort(ins.begin(), ins.end(), [](const IndexInsert& a, const IndexInsert& b) {
        // Entries without a place sort last, in the order given. Lower places go in first because
        // a higher one counts them: with places 2 and 5, the entry at 2 must be back before 5 is
        // right.
        return (a.place > 0 ? a.place : 1 << 30) < (b.place > 0 ? b.place : 1 << 30);
      });
      now = std::move(kept);
      for (const IndexInsert& in : ins) {
        Entry e = entryOf(in);
        size_t lo = lowerOf(now, e), hi = upperOf(now, e);
        // An index from lo to hi keeps the order. With equal keys at indexes 4 to 6, lo is 4 and
        // hi is 7: place 6 gives index 5 and is used, while place 9 gives 8 and falls back to 7.
        size_t at = in.place > 0 && static_cast<size_t>(in.place - 1) >= lo && static_cast<size_t>(in.place - 1) <= hi
                        ? static_cast<size_t>(in.place - 1)
                        : hi;
        now.insert(now.begin() + static_cast<long>(at), e);
      }
    } else {
      // Many: merged in one pass, each after the entries of an equal key and after those
      // put in before it.
      std::vector<Entry> add;
      for (const IndexInsert& in : ins) add.push_back(entryOf(in));
      std::stable_sort(add.begin(), add.end(),
                       [](const Entry& a, const Entry& b) { return keyLess(a.data(), b.data()); });
      now.reserve(kept.size() + add.size());
      size_t k = 0;
      // The strict comparison lets kept entries go first on a tie: kept 5, 5, 8 with added 5, 6
      // gives 5, 5, 5, 6, 8, the new 5 third.
      for (const Entry& e : kept) {
        while (k < add.size() && keyLess(add[k].data(), e.data())) now.push_back(add[k++]);
        now.push_back(e);
      }
      while (k < add.size()) now.push_back(add[k++]);
    }
    one.oldCount = count;
    one.newCount = static_cast<long>(now.size());
    long first = 0;
    while (first < one.newCount && first < count &&
           std::memcmp(now[static_cast<size_t>(first)].data(), &old[static_cast<size_t>(first) * kEntry], kEntry) ==
               0)
      ++first;
    // Taking B from A B C D leaves A C D: one entry matches, so first is 2 and from holds C D. The
    // old D stays in slot 4 unless its record is to be scrubbed.
    one.first = first + 1;
    for (long j = first; j < one.newCount; ++j)
      one.from.insert(one.from.end(), now[static_cast<size_t>(j)].begin(), now[static_cast<size_t>(j)].end());
    // Past the new count: the copies that name a record to be scrubbed, up to the end of
    // the file (positions up to the old count that are not rewritten are past it too).
    for (long j = one.newCount; j < held; ++j) {
      const unsigned char* e = &old[static_cast<size_t>(j) * kEntry];
      // A blank slot reads as record 0; the test for a nonzero byte keeps it from being listed.
      if (change.scrub.count(recordOf(e)) && std::any_of(e, e + kEntry, [](unsigned char c) { return c != 0; }))
        one.zeroed.push_back(j + 1);
    }
    plan->newCount = static_cast<int>(one.newCount);
  }
  // The store has a single indexCount for all three, so a change that leaves them with different
  // counts is refused.
  if (plan->index[0].newCount != plan->index[1].newCount || plan->index[0].newCount != plan->index[2].newCount) {
    *problem = "the three indexes do not hold the same records; run quorbanel-check --repair";
    return false;
  }
  return true;
}

bool keepIndexes(Store& s, const IndexPlan& plan) {
  for (int i = 0; i < kIndexes; ++i) {
    const IndexPlan::One& one = plan.index[i];
    StoreFile f = indexFile(i);
    if (!journalKeep(s, f, 0, 4)) return false;
    // Zero when the index only lost entries from its end or did not change; the count word is
    // still kept, as writeIndexes always rewrites it.
    long written = one.newCount - one.first + 1;
    if (written > 0 && !journalKeep(s, f, one.first * kEntry, written * kEntry)) return false;
    for (long p : one.zeroed)
      if (!journalKeep(s, f, p * kEntry, kEntry)) return false;
  }
  return true;
}

// A failed write does not stop the rest, but the result stays false and indexCount keeps its old
// value, matching the files once the journal is rolled back.
bool writeIndexes(Store& s, const IndexPlan& plan) {
  bool ok = true;
  static const unsigned char kZeros[kEntry] = {};
  for (int i = 0; i < kIndexes; ++i) {
    const IndexPlan::One& one = plan.index[i];
    StoreFile f = indexFile(i);
    if (!one.from.empty())
      ok = storeWrite(s, f, one.from.data(), static_cast<long>(one.from.size()), one.first * kEntry) && ok;
    for (long p : one.zeroed) ok = storeWrite(s, f, kZeros, kEntry, p * kEntry) && ok;
    ok = writeIntAt(s, f, static_cast<int>(one.newCount), 0) && ok;
    flushStore(s, f);
  }
  if (ok) s.indexCount = plan.newCount;
  return ok;
}
