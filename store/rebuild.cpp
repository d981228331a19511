#include "store/rebuild.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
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

// What a pass over the record file gathers: the entries of some of the indexes and the
// deleted records, in memory, so that each file is then written once.
struct Pass {
  std::vector<SortEntry> entries[kIndexes];
  std::vector<int32_t> deleted;
  long live = 0;  // records not deleted
};

// One pass over records 1..n gathering the entries of indexes first..last-1 (and the
// deleted records and the live count when `first` is 0). The first pass tells the
// store's progress listener how far it has got.
void gather(const Store& s, int n, Pass& p, int first, int last) {
  for (int i = first; i < last; ++i) p.entries[i].reserve(static_cast<size_t>(std::max(n, 0)));
  unsigned char pad[kSlot], key[kKey];
  if (n > 0)
    visitSlots(s, 1, n, [&](int r, const unsigned char* got, long bytes) {
      if (first == 0 && s.progress && (r % kProgressEvery == 0 || r == n)) s.progress(r, n);
      const unsigned char* slot = wholeSlot(got, bytes, pad);
      if (slot[0] & kDeletedFlag) {
        if (first == 0) p.deleted.push_back(r);
        return false;
      }
      p.live += first == 0;
      for (int i = first; i < last; ++i) {
        slotKey(slot, i, key);
        p.entries[i].push_back(sortEntryOf(key, r));
      }
      return false;
    });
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

// Sorts the gathered entries of indexes first..last-1, side by side when there are
// several (the sorts share nothing); one that gets no thread of its own is sorted here.
void sortGathered(Pass& p, int first, int last) {
  std::vector<std::thread> sorts;
  for (int i = first + 1; i < last; ++i) {
    std::vector<SortEntry>& e = p.entries[i];
    try {
      sorts.emplace_back([&e] { sortEntries(e.data(), e.size(), 0); });
    } catch (const std::system_error&) {
      sortEntries(e.data(), e.size(), 0);
    }
  }
  sortEntries(p.entries[first].data(), p.entries[first].size(), 0);
  for (std::thread& t : sorts) t.join();
}

// Writes the sorted entries of an index from entry 1 of its file.
bool writeSorted(Store& s, StoreFile f, const std::vector<SortEntry>& all) {
  Sink out(s, f, kEntry, static_cast<long>(all.size()));
  for (const SortEntry& s : all) {
    unsigned char* e = out.next();
    sortEntryKey(s, e);
    putBE32(e + kEntryRec, static_cast<unsigned>(s.rec));
  }
  out.drain();
  return out.ok;
}

// Writes the deleted records' numbers from entry 1 of the deleted list.
bool writeDeleted(Store& s, const std::vector<int32_t>& deleted) {
  Sink out(s, StoreFile::kDeleted, kDeletedEntry, static_cast<long>(deleted.size()));
  for (int32_t r : deleted) putBE32(out.next(), static_cast<unsigned>(r));
  out.drain();
  return out.ok;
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
  // The indexes and the deleted list are made again from the record file alone, so a
  // rebuild cut short by a kill or a power cut is done again at the next start: the
  // index-update mark, synced before the first write, says so, and the old indexes need
  // no copy. Inside an operation that is journalled already (an import) the rebuild keeps
  // what it overwrites in that journal, which the caller commits or rolls back with the
  // rest, so that a rolled-back operation leaves the indexes as they were.
  const bool inner = journalActive(s);
  if (!inner && (s.journal.fd < 0 || journalStuck(s))) {  // no mark could be kept, or nothing may be written
    s.tell(StoreNote::kWriteFailed, kJournalFile);
    return {RebuildResult::kNoRoom, journalStuck(s) ? EROFS : EIO};
  }
  const int header = readHeaderCount(s, StoreFile::kRecords);
  const int n = repairedRecordCount(s, header);
  if (repair) *repair = {header, n};
  // The file ends inside the last record's slot: it is made whole with zeros, so that the
  // record can be written like any other.
  const bool cutSlot = n > 0 && fileLength(s, StoreFile::kRecords) < recordAt(n) + kSlot;
  // The first pass over the record file writes nothing. It gathers every index at once;
  // inside an import, whose memory must stay small whatever its size, one index is
  // gathered per pass instead (the passes after the first come once it is written).
  const int perPass = inner ? 1 : kIndexes;
  Pass pass;
  gather(s, n, pass, 0, perPass);
  sortGathered(pass, 0, perPass);
  const long live = pass.live, dl = static_cast<long>(pass.deleted.size());
  // Room for every entry is taken before anything is written, so that a full disk stops
  // the rebuild while the store is still as it was: what was appended is cut off again
  // and the counts are never touched.
  constexpr StoreFile kFiles[4] = {StoreFile::kNameIndex, StoreFile::kPostIndex, StoreFile::kPhoneIndex,
                                   StoreFile::kDeleted};
  long before[4], room[4];
  const long recordsBefore = fileLength(s, StoreFile::kRecords);
  bool grown = true;
  for (int i = 0; i < 4; ++i) {
    before[i] = fileLength(s, kFiles[i]);
    room[i] = i < kIndexes ? blocksFor(kEntry, kIndexGrowth, kEntry * (live + 1))
                           : blocksFor(kDeletedEntry, kDeletedGrowth, kDeletedEntry * (dl + 1));
    grown = grown && growTo(s, kFiles[i], room[i]);
  }
  if (cutSlot) grown = grown && growTo(s, StoreFile::kRecords, recordAt(n) + kSlot);
  bool kept = grown;
  if (inner) {
    for (int i = 0; i < kIndexes && kept; ++i) kept = journalKeep(s, indexFile(i), 0, kEntry * (live + 1));
    kept = kept && journalKeep(s, StoreFile::kDeleted, 0, kDeletedEntry * (dl + 1));
    if (n != header) kept = kept && journalKeep(s, StoreFile::kRecords, 0, 4);
    kept = kept && journalSeal(s);
  } else {
    kept = kept && markIndexUpdate(s, StoreWork::kRebuild);  // a cut from here on rebuilds again
  }
  if (!kept) {
    // The first failure: a file's growth (noted by the store), else the journal's own.
    int error = s.firstError ? s.firstError : errno ? errno : EIO;
    s.firstError = 0;
    if (grown && inner) s.tell(StoreNote::kWriteFailed, kJournalFile);
    if (!inner) {  // what grew is cut off again (inside an operation, its rollback does it)
      for (int i = 0; i < 4; ++i) cutTo(s, kFiles[i], before[i]);
      cutTo(s, StoreFile::kRecords, recordsBefore);
      syncStoreFiles(s);
    }
    readIndexCapacity(s);
    readDeletedCapacity(s);
    readRecordCapacity(s);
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
  bool ok = true;
  for (int i = 0; i < kIndexes; ++i) {
    if (i % perPass == 0 && i > 0) {
      gather(s, n, pass, i, std::min(i + perPass, kIndexes));
      sortGathered(pass, i, std::min(i + perPass, kIndexes));
    }
    ok = writeSorted(s, indexFile(i), pass.entries[i]) && ok;
    std::vector<SortEntry>().swap(pass.entries[i]);
  }
  ok = writeDeleted(s, pass.deleted) && ok;
  for (int i = 0; i < kIndexes; ++i) ok = padTo(s, indexFile(i), kEntry, kIndexGrowth, kEntry * (live + 1)) && ok;
  ok = padTo(s, StoreFile::kDeleted, kDeletedEntry, kDeletedGrowth, kDeletedEntry * (dl + 1)) && ok;
  // The room of entries that are no longer there is given back; a file never ends
  // shorter than it began.
  for (int i = 0; i < kIndexes; ++i)
    cutTo(s, indexFile(i), std::max(before[i], blocksFor(kEntry, kIndexGrowth, kEntry * (live + 1))));
  cutTo(s, StoreFile::kDeleted,
        std::max(before[3], blocksFor(kDeletedEntry, kDeletedGrowth, kDeletedEntry * (dl + 1))));
  if (ok) {  // a count that failed leaves the -1 of a half-built store
    for (int i = 0; i < kIndexes; ++i) ok = writeCount(s, indexFile(i), static_cast<int>(live)) && ok;
    ok = writeCount(s, StoreFile::kDeleted, static_cast<int>(dl)) && ok;
  }
  int error = 0;
  if (ok && !inner) {
    // The deleted list and the record count are durable now; the indexes, which a
    // rebuild at the next start would make again, are synced when the program settles.
    indexesMadeWhole(s);
    ok = finishStoreAction(s);
    if (!ok) error = s.firstError ? s.firstError : EIO;
  } else if (!ok) {
    error = s.firstError ? s.firstError : EIO;
    for (StoreFile f : kFiles) flushStore(s, f);  // each file that failed is named
    if (!inner) keepIndexUpdate(s);               // the mark stays: the next start rebuilds them
  }
  readStoreCounts(s);
  s.firstError = 0;
  return ok ? RebuildResult{} : RebuildResult{RebuildResult::kWriteFailed, error};
}
