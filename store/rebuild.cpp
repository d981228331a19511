#include "store/rebuild.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "store/deleted.h"
#include "store/index.h"
#include "store/journal.h"
#include "store/record.h"
#include "store/walk.h"
#include "store/wholefiles.h"

namespace {
constexpr int kProgressEvery = 4096;  // records between two reports of the pass's progress
constexpr const char* kIndexName[kIndexes] = {"Namecode", "Postcode", "Phone No"};
constexpr long kBlockEntries = 2048;  // entries per read or write: 64 KiB

// Writes a file's count and flushes it; false when the write failed.
bool writeCount(Store& s, StoreFile f, int n) {
  bool ok = writeIntAt(s, f, n, 0);
  flushStore(s, f);
  return ok;
}

// Entries written in order from entry 1 of an index (or numbers from entry 1 of the
// deleted list), a block at a time.
struct Sink {
  Store& s;
  StoreFile f;
  long width;  // bytes per entry
  long at;     // file offset of the next block
  std::vector<unsigned char> buf;
  long used = 0;
  bool ok = true;
  // Room for `entries` entries at most: a small store gets a small buffer.
  Sink(Store& store, StoreFile file, long w, long entries)
      : s(store),
        f(file),
        width(w),
        at(w),
        buf(static_cast<size_t>(std::clamp(entries, 1L, kBlockEntries) * kEntry)) {}
  unsigned char* next() {  // the next entry, zero bytes
    if (used + width > static_cast<long>(buf.size())) drain();
    unsigned char* e = buf.data() + used;
    used += width;
    return e;
  }
  void drain() {
    if (used) ok = storeWrite(s, f, buf.data(), used, at) && ok;
    std::memset(buf.data(), 0, static_cast<size_t>(used));
    at += used;
    used = 0;
  }
};

// What the pass over the record file builds: the search-code index in memory, the
// post-code and phone entries and the deleted list straight into their files.
struct Pass {
  std::vector<SortEntry> name;
  Sink post, fone, del;
  int dl = 0;
};

void indexSlot(Pass& p, int r, const unsigned char* slot) {
  if (slot[0] & kDeletedFlag) {
    putBE32(p.del.next(), static_cast<unsigned>(r));
    ++p.dl;
    return;
  }
  unsigned char key[kKey];
  slotKey(slot, kNameIndex, key);
  p.name.push_back(sortEntryOf(key, r));
  unsigned char* e = p.post.next();
  slotKey(slot, kPostIndex, e);
  putBE32(e + kEntryRec, static_cast<unsigned>(r));
  e = p.fone.next();
  slotKey(slot, kPhoneIndex, e);
  putBE32(e + kEntryRec, static_cast<unsigned>(r));
}

constexpr unsigned kEnd = 0x80;  // a zero key byte (the end of the key) in sort order

// Key byte d (0..15) of an entry, in sort order.
unsigned keyByte(const SortEntry& e, int d) {
  return static_cast<unsigned>((d < 8 ? e.hi >> (56 - 8 * d) : e.lo >> (120 - 8 * d)) & 0xFF);
}

// Sorts in place, a key byte at a time: one counting pass spreads the entries into runs
// by byte d with a cycle of exchanges, then each run is sorted on the next byte; short
// runs, and runs whose keys are equal, are left to a comparison sort.
void sortEntries(SortEntry* a, size_t n, int d) {
  if (n < 64 || d >= kKey) {
    std::sort(a, a + n);
    return;
  }
  size_t start[257] = {}, next[256];
  for (size_t i = 0; i < n; ++i) ++start[keyByte(a[i], d) + 1];
  for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
  std::copy(start, start + 256, next);
  for (int b = 0; b < 256; ++b)
    while (next[b] < start[b + 1]) {
      unsigned to = keyByte(a[next[b]], d);
      if (to == static_cast<unsigned>(b)) ++next[b];
      else std::swap(a[next[b]], a[next[to]++]);
    }
  for (int b = 0; b < 256; ++b) {
    SortEntry* run = a + start[b];
    size_t len = start[b + 1] - start[b];
    if (len < 2) continue;
    if (b == kEnd)  // the keys end here, so they are equal: record numbers decide
      std::sort(run, run + len, [](const SortEntry& x, const SortEntry& y) { return x.rec < y.rec; });
    else sortEntries(run, len, d + 1);
  }
}

// Sorts the entries of an index and writes them from entry 1 of its file.
bool writeSorted(Store& s, StoreFile f, std::vector<SortEntry>& all) {
  sortEntries(all.data(), all.size(), 0);
  Sink out(s, f, kEntry, static_cast<long>(all.size()));
  for (const SortEntry& s : all) {
    unsigned char* e = out.next();
    sortEntryKey(s, e);
    putBE32(e + kEntryRec, static_cast<unsigned>(s.rec));
  }
  out.drain();
  return out.ok;
}

// Sorts entries 1..n of an index file in memory and writes them back in place.
bool sortIndex(Store& s, StoreFile f, int n) {
  std::vector<SortEntry> all;
  all.reserve(static_cast<size_t>(n));
  std::vector<unsigned char> buf(static_cast<size_t>(std::clamp<long>(n, 0, kBlockEntries)) * kEntry);
  for (long first = 1; first <= n; first += kBlockEntries) {
    long count = std::min<long>(kBlockEntries, n - first + 1);
    storeRead(s, f, buf.data(), count * kEntry, first * kEntry);
    for (long k = 0; k < count; ++k) {
      const unsigned char* e = buf.data() + k * kEntry;
      all.push_back(sortEntryOf(e, static_cast<int32_t>(getBE32(e + kEntryRec))));
    }
  }
  return writeSorted(s, f, all);
}

// Pads a file that the rebuild made longer to whole growth blocks, as growth leaves it.
// The length a file of `head` bytes and blocks of `block` needs for `used` bytes.
long blocksFor(long head, long block, long used) { return head + (used - head + block - 1) / block * block; }

// Appends zeros until the file is `want` bytes long; false when the disk refused them.
bool growTo(Store& s, StoreFile f, long want) {
  for (long len = fileLength(s, f), last = -1; len < want; last = len, len = fileLength(s, f))
    if (len == last || !appendZeros(s, f, std::min(want - len, 32768L))) return false;
  return true;
}

bool padTo(Store& s, StoreFile f, long head, long block, long used) {
  return growTo(s, f, blocksFor(head, block, used));
}

// Cuts a file back to `len` bytes, dropping what this rebuild appended beyond it.
void cutTo(Store& s, StoreFile f, long len) {
  if (fileLength(s, f) > len && !resizeStore(s, f, len)) s.tell(StoreNote::kWriteFailed, storeName(f));
}
}  // namespace

void sortEntryKey(const SortEntry& e, unsigned char* key) {
  constexpr uint64_t kTop = 0x8080808080808080ULL;
  uint64_t w[2] = {__builtin_bswap64(e.hi ^ kTop), __builtin_bswap64(e.lo ^ kTop)};
  std::memcpy(key, w, 16);
}

bool operator<(const SortEntry& a, const SortEntry& b) {
  if (a.hi != b.hi) return a.hi < b.hi;
  if (a.lo != b.lo) return a.lo < b.lo;
  return a.rec < b.rec;
}

IntegrityResult checkIndexes(Store& s) {
  IntegrityResult result;
  bool* ok = result.indexOk;
  TextOut out(s.fs, s.path(kIntegrityReport));
  for (int i = 0; i < kIndexes; ++i) {
    StoreFile f = indexFile(i);
    int c = readHeaderCount(s, f);
    long held = entriesHeld(s, f);
    bool err = false;
    if (c < 0 || c > held) {
      out.put(kIndexName[i]);
      out.put("s Index: entry count ");
      out.num(c);
      out.put(" does not fit the file.\n");
      err = true;
    }
    visitIndexEntries(
        s, f, c < 0 ? 0 : std::min<long>(c, held), [&](long j, const unsigned char* key, bool outOfOrder) {
          if (!outOfOrder) return;
          out.put(kIndexName[i]);
          out.put(" Entry ");
          out.num(j);
          out.put("  \"");
          out.put(reinterpret_cast<const char*>(key), strnlen(reinterpret_cast<const char*>(key), kKey));
          out.put("\" out of order.\n");
          err = true;
        });
    if (!err) {
      out.put(kIndexName[i]);
      out.put("s Index: ");
      out.num(c);
      out.put(" entries OK.\n");
    }
    ok[i] = !err;
  }
  result.count = readHeaderCount(s, StoreFile::kRecords);
  result.repairedCount = repairedRecordCount(s, result.count);
  if (result.repairedCount == result.count && result.count > 0 &&
      fileLength(s, StoreFile::kRecords) < recordAt(result.count) + kSlot) {
    result.recordsOk = false;  // the rebuild makes the last slot whole
    out.put("Records: the file ends inside slot ");
    out.num(result.count);
    out.put(".\n");
  } else if (result.repairedCount != result.count) {
    result.recordsOk = false;
    if (result.count < 0 || result.count > result.repairedCount) {
      out.put("Records: count ");
      out.num(result.count);
      out.put(" does not fit the file; ");
      if (result.repairedCount > 0) {
        out.put("the last record is in slot ");
        out.num(result.repairedCount);
        out.put(".\n");
      } else {
        out.put("it holds no record.\n");
      }
    } else {
      out.put("Records: slot ");
      out.num(result.repairedCount);
      out.put(" after the count ");
      out.num(result.count);
      out.put(" holds a record.\n");
    }
  }
  result.reportWritten = out.close();
  return result;
}

RebuildResult rebuildIndexes(Store& s, CountRepair* repair) {
  // Everything the rebuild overwrites is kept in the journal first, so that a kill or a
  // power cut leaves the store as it was or wholly rebuilt. Inside an operation that is
  // journalled already (an import) it keeps its ranges in that one, which the caller
  // commits or rolls back with the rest.
  const bool inner = journalActive(s);
  if (!inner && !journalBegin(s, StoreWork::kRebuild)) {
    int error = errno ? errno : EIO;
    s.tell(StoreNote::kWriteFailed, kJournalFile);
    return {RebuildResult::kNoRoom, error};
  }
  const int header = readHeaderCount(s, StoreFile::kRecords);
  const int n = repairedRecordCount(s, header);
  if (repair) *repair = {header, n};
  // The file ends inside the last record's slot: it is made whole with zeros, so that the
  // record can be written like any other.
  const bool cutSlot = n > 0 && fileLength(s, StoreFile::kRecords) < recordAt(n) + kSlot;
  // Room for an entry of every record is taken before anything is written, so that a
  // full disk stops the rebuild while the store is still as it was: what was appended
  // is cut off again and the counts are never touched.
  constexpr StoreFile kFiles[4] = {StoreFile::kNameIndex, StoreFile::kPostIndex, StoreFile::kPhoneIndex,
                                   StoreFile::kDeleted};
  long before[4], room[4];
  bool grown = true;
  for (int i = 0; i < 4; ++i) {
    before[i] = fileLength(s, kFiles[i]);
    room[i] = i < kIndexes ? blocksFor(kEntry, kIndexGrowth, kEntry * (n + 1L))
                           : blocksFor(kDeletedEntry, kDeletedGrowth, kDeletedEntry * (n + 1L));
    grown = grown && growTo(s, kFiles[i], room[i]);
  }
  if (cutSlot) grown = grown && growTo(s, StoreFile::kRecords, recordAt(n) + kSlot);
  bool kept = grown;
  for (int i = 0; i < kIndexes && kept; ++i) kept = journalKeep(s, indexFile(i), 0, kEntry * (n + 1L));
  kept = kept && journalKeep(s, StoreFile::kDeleted, 0, kDeletedEntry * (n + 1L));
  if (n != header) kept = kept && journalKeep(s, StoreFile::kRecords, 0, 4);
  kept = kept && journalSeal(s);
  if (!kept) {
    // The first failure: a file's growth (noted by the store), else the journal's own.
    int error = s.firstError ? s.firstError : errno ? errno : EIO;
    s.firstError = 0;
    if (grown) s.tell(StoreNote::kWriteFailed, kJournalFile);
    if (!inner) journalRollback(s);
    readIndexCapacity(s);
    readDeletedCapacity(s);
    return {RebuildResult::kNoRoom, error};
  }
  if (n != header) {
    writeIntAt(s, StoreFile::kRecords, n, 0);
    flushStore(s, StoreFile::kRecords);
  }
  s.recordCount = n;
  readRecordCapacity(s);
  // Until the new contents are all in place the indexes and the deleted list carry a
  // count no file can hold: creation and deletion refuse to work on the half-built store.
  for (StoreFile f : kFiles) writeCount(s, f, -1);
  s.indexCount = s.deletedCount = -1;
  Pass pass{{},
            Sink(s, StoreFile::kPostIndex, kEntry, n),
            Sink(s, StoreFile::kPhoneIndex, kEntry, n),
            Sink(s, StoreFile::kDeleted, kDeletedEntry, n)};
  pass.name.reserve(static_cast<size_t>(n));
  unsigned char pad[kSlot];
  if (n > 0)
    visitSlots(s, 1, n, [&](int r, const unsigned char* slot, long got) {
      indexSlot(pass, r, wholeSlot(slot, got, pad));
      if (s.progress && (r % kProgressEvery == 0 || r == n)) s.progress(r, n);
      return false;
    });
  int liveEntries = static_cast<int>(pass.name.size());
  bool ok = true;
  for (Sink* sink : {&pass.post, &pass.fone, &pass.del}) {
    sink->drain();
    ok = sink->ok && ok;
  }
  ok = writeSorted(s, StoreFile::kNameIndex, pass.name) && ok;
  std::vector<SortEntry>().swap(pass.name);  // one index in memory at a time
  for (int i = kPostIndex; i < kIndexes; ++i) ok = sortIndex(s, indexFile(i), liveEntries) && ok;
  for (int i = 0; i < kIndexes; ++i)
    ok = padTo(s, indexFile(i), kEntry, kIndexGrowth, kEntry * (liveEntries + 1L)) && ok;
  ok = padTo(s, StoreFile::kDeleted, kDeletedEntry, kDeletedGrowth, kDeletedEntry * (pass.dl + 1L)) && ok;
  // The room taken for deleted records that have no entries is given back; a file never
  // ends shorter than it began.
  for (int i = 0; i < kIndexes; ++i)
    cutTo(s, indexFile(i), std::max(before[i], blocksFor(kEntry, kIndexGrowth, kEntry * (liveEntries + 1L))));
  cutTo(s, StoreFile::kDeleted,
        std::max(before[3], blocksFor(kDeletedEntry, kDeletedGrowth, kDeletedEntry * (pass.dl + 1L))));
  if (ok) {  // a count that failed leaves the -1 of a half-built store: put back, as any failed write
    for (int i = 0; i < kIndexes; ++i) ok = writeCount(s, indexFile(i), liveEntries) && ok;
    ok = writeCount(s, StoreFile::kDeleted, pass.dl) && ok;
  }
  int error = 0;
  if (ok) {
    if (!inner) ok = journalCommit(s);
    if (!ok) error = errno ? errno : EIO;
  } else {
    error = s.firstError ? s.firstError : EIO;
    for (StoreFile f : kFiles) flushStore(s, f);  // each file that failed is named
    if (!inner) journalRollback(s);
  }
  // What the files hold now, rebuilt or put back as they were.
  readStoreCounts(s);
  s.firstError = 0;
  return ok ? RebuildResult{} : RebuildResult{RebuildResult::kWriteFailed, error};
}
